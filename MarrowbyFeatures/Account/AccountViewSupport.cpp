/*
 * Builds the labels, buttons and fonts the account views share, and starts a sign-in whose future
 * is held by the model's runner and not by a view.
 */
#include "MarrowbyFeatures/Account/AccountViewSupport.h"

#include "MarrowbyCore/Accounts/AccountError.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace marrowby {

QString accountSiteHost() {
    return QString::fromStdString(AccountError::serviceHost());
}

QLabel* accountLabel(const QString& text, const QFont& font, const QColor& colour, bool wrap,
                     QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Error messages and the host name pass through here; as plain text, angle brackets in them
    // are shown and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    if (wrap) {
        label->setWordWrap(true);
        // With Minimum the wrapped height is a lower bound, so a tight layout cannot cut off
        // lines.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    return label;
}

QPushButton* accountTextButton(const QString& text, const QColor& colour, bool leftAligned,
                               QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(systemFont(12));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 0; "
                       "background: transparent; %2}")
            .arg(colour.name(), leftAligned ? QStringLiteral("text-align: left; ") : QString()));
    return button;
}

QFont systemFont(qreal size, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

void startAccountSignIn(AppModel& model, bool signup, std::function<void()> after) {
    TaskRunner* runner = model.runner();
    // The callback is optional, and calling an empty std::function throws, hence the check. The
    // chained future is tracked, so the runner's hold covers the callback as well.
    QFuture<void> done = runner->later(model.signIn(signup), [after = std::move(after)] {
        if (after) after();
    });
    runner->track(done);
}

}  // namespace marrowby
