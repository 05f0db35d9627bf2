// The settings window's content: the General, Account, Updates and About tabs over the app's
// toasts.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QTabWidget;

namespace marrowby {

class AppModel;
class ToastOverlay;
class UrlOpener;

// Fixed at 600 × 620. The selected tab is the model's settingsTab, both ways. The Account and
// Updates tabs come from the factories (an empty page for a null one; the Account tab says it is
// still to come). The About tab's links go to `site` when a test run names one. The window around
// it is the shell's.
class DesktopSettingsView final : public QWidget {
    Q_OBJECT

public:
    DesktopSettingsView(AppModel* model, UrlOpener* urls, std::function<QWidget*()> updatesTab,
                        std::function<QWidget*()> accountTab, QWidget* parent = nullptr,
                        const std::optional<QUrl>& site = std::nullopt);

    [[nodiscard]] QTabWidget* tabs() const { return m_tabs; }
    [[nodiscard]] ToastOverlay* toasts() const { return m_toasts; }

private:
    AppModel* m_model;
    QTabWidget* m_tabs;
    ToastOverlay* m_toasts;
};

}  // namespace marrowby
