#include "MarrowbyFeatures/RootView/LoginWallSheet.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace marrowby {

QWidget* placeholderSignInSheet(const LoginWall& wall) {
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Sign in"), sheet);
    title->setFont(Theme::display(20, FontWeight::bold));
    QString reason = QStringLiteral("Sign in to your account to go on.");
    if (wall.kind) reason += QStringLiteral(" (%1)").arg(QString::fromStdString(*wall.kind));
    auto* text = new QLabel(reason, sheet);
    text->setObjectName(QStringLiteral("reason"));
    text->setWordWrap(true);
    auto* close = new GlassButtonStyle(QStringLiteral("Close"), sheet);
    close->setObjectName(QStringLiteral("close"));
    QObject::connect(close, &QPushButton::clicked, sheet, [sheet] {
        if (auto* dialog = qobject_cast<QDialog*>(sheet->window())) dialog->reject();
    });
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    return sheet;
}

LoginWallSheet::LoginWallSheet(AppModel& model, QWidget* window)
    : QObject(window), m_model(model), m_window(window) {
    connect(&model, &AppModel::loginWallChanged, this, &LoginWallSheet::follow);
    follow();
}

void LoginWallSheet::follow() {
    const auto& wall = m_model.loginWall();
    if (!wall) {
        close();
        return;
    }
    if (m_dialog && m_wallId == wall->id) return;
    m_wallId = wall->id;
    if (!m_dialog) {
        m_dialog = new QDialog(m_window);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setWindowTitle(QStringLiteral("Sign in"));
        new QVBoxLayout(m_dialog);
        m_dialog->layout()->setContentsMargins(0, 0, 0, 0);
        connect(m_dialog, &QDialog::finished, this, [this] {
            // The user closed it: clear the wall, which closes the others.
            if (m_dialog) m_dialog->deleteLater();
            m_dialog = nullptr;
            m_wallId.clear();
            m_model.setLoginWall(std::nullopt);
        });
    }
    // A new wall replaces the content.
    QLayout* layout = m_dialog->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(placeholderSignInSheet(*wall));
    if (!m_dialog->isVisible()) m_dialog->open();
}

void LoginWallSheet::close() {
    if (!m_dialog) return;
    QPointer<QDialog> dialog = m_dialog;
    m_dialog = nullptr;
    m_wallId.clear();
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

}  // namespace marrowby
