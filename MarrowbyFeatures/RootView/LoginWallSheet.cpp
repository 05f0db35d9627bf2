/*
 * Keeps one dialog in step with the model's sign-in wall. follow runs at construction and on each
 * loginWallChanged: it creates the dialog for a first wall, swaps the content for a different one
 * and closes it when the wall is gone. A dismissal by the user travels the other way, through the
 * dialog's finished signal into the model.
 */
#include "MarrowbyFeatures/RootView/LoginWallSheet.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/SignInSheet.h"
#include "MarrowbyFeatures/Support/SheetFocus.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace marrowby {

LoginWallSheet::LoginWallSheet(AppModel& model, QWidget* window, UrlOpener* urls)
    : QObject(window), m_model(model), m_window(window), m_urls(urls) {
    connect(&model, &AppModel::loginWallChanged, this, &LoginWallSheet::follow);
    follow();
}

void LoginWallSheet::follow() {
    const auto& wall = m_model.loginWall();
    if (!wall) {
        close();
        return;
    }
    // A repeated signal for the same wall must not rebuild the sheet under the user.
    if (m_dialog && m_wallId == wall->id) return;
    m_wallId = wall->id;
    if (!m_dialog) {
        m_dialog = new QDialog(m_window);
        m_dialog->setWindowModality(Qt::WindowModal);
        returnFocusWhenHidden(m_dialog);
        m_dialog->setWindowTitle(QStringLiteral("Sign in"));
        new QVBoxLayout(m_dialog);
        m_dialog->layout()->setContentsMargins(0, 0, 0, 0);
        connect(m_dialog, &QDialog::finished, this, [this] {
            // The user closed it: clear the wall, which closes the others.
            if (m_dialog) m_dialog->deleteLater();
            // Forgotten before the model is told: the change signal leads back into follow, whose
            // close then finds no dialog and returns.
            m_dialog = nullptr;
            m_wallId.clear();
            m_model.setLoginWall(std::nullopt);
        });
    }
    // A new wall replaces the content.
    QLayout* layout = m_dialog->layout();
    // takeAt hands over the layout item but not its widget, so both are deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* sheet = new SignInSheet(m_model, m_urls, *wall);
    connect(sheet, &SignInSheet::closeRequested, m_dialog, &QDialog::reject);
    connect(sheet->notNowButton(), &QPushButton::clicked, m_dialog, &QDialog::reject);
    layout->addWidget(sheet);
    if (!m_dialog->isVisible()) m_dialog->open();
}

SignInSheet* LoginWallSheet::sheet() const {
    return m_dialog ? m_dialog->findChild<SignInSheet*>() : nullptr;
}

void LoginWallSheet::close() {
    if (!m_dialog) return;
    QPointer<QDialog> dialog = m_dialog;
    m_dialog = nullptr;
    m_wallId.clear();
    // Cut first, so the finished handler cannot run for a close that came from the model. Deletion
    // is deferred because the call may come from inside one of the dialog's own widgets.
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

}  // namespace marrowby
