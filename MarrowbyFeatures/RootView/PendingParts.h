// TEMP: stand-ins for the URL opener, toast views and settings content that are being built on
// the shell-parts branch; removed when that branch is merged.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace marrowby {

class AppModel;
class ToastCenter;

class UrlOpener {
public:
    virtual ~UrlOpener();
    virtual bool open(const QUrl& url);
};

class ToastOverlay final : public QWidget {
    Q_OBJECT
public:
    ToastOverlay(ToastCenter* center, QWidget* host);
};

class ToastAnnouncer final {
public:
    static void install(ToastCenter* center);
};

class DesktopSettingsView final : public QWidget {
    Q_OBJECT
public:
    DesktopSettingsView(AppModel* model, UrlOpener* urls, std::function<QWidget*()> updatesTab,
                        std::function<QWidget*()> accountTab, QWidget* parent = nullptr);
};

}  // namespace marrowby
