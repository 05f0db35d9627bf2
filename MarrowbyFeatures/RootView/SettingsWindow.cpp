/*
 * Wraps the settings view in a top-level window that cannot be resized and gives it a menu bar of
 * its own.
 */
#include "MarrowbyFeatures/RootView/SettingsWindow.h"

#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/MarrowbyCommands.h"
#include "MarrowbyFeatures/Settings/DesktopSettingsView.h"

#include <QLayout>

namespace marrowby {

SettingsWindow::SettingsWindow(AppContext& context, QWidget* parent) : QMainWindow(parent) {
    // Closing deletes the window and its children, so a pointer kept elsewhere dangles unless it
    // tracks the object.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Settings"));
    auto* view = new DesktopSettingsView(context.model(), context.urls(), context.updatesTab(),
                                         context.accountTab(), this, context.launch().site);
    view->setFixedSize(contentSize);
    setCentralWidget(view);
    // No window state here: the page, find and card items stay off.
    m_commands = new MarrowbyCommands(context, this, nullptr, nullptr);
    // The window follows its layout's size hint, so it fits the fixed view plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace marrowby
