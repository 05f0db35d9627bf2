/*
 * Supplies two small builders for the home page: a left-aligned row, and a page that puts a
 * failure's message above a retry button.
 */
#include "MarrowbyFeatures/Home/HomeLayout.h"

#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace marrowby {

QLayout* homeFlow(QWidget* parent, int spacing, int lineSpacing) {
    Q_UNUSED(lineSpacing);
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

QWidget* makeHomeCooldown(const LoadFailure& failure, std::function<void()> retry,
                          QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 40, 24, 0);
    column->addWidget(new QLabel(QString::fromStdString(failure.message()), view));
    auto* again = new GlassButtonStyle(QStringLiteral("Try again"), view);
    // With `view` as the context, the connection ends when the view is destroyed. `retry` is
    // copied into the handler and called without a test, so it must not be empty.
    QObject::connect(again, &QAbstractButton::clicked, view, [retry] { retry(); });
    column->addWidget(again, 0, Qt::AlignLeft);
    return view;
}

}  // namespace marrowby
