// The sign-in sheet a page window shows while the model holds a sign-in wall: a window-modal
// dialog opened with open(). Closing it in any window clears the wall, which closes it in all.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

#include <QDialog>
class QWidget;

namespace marrowby {

class AppModel;
class SignInSheet;
class UrlOpener;

class LoginWallSheet final : public QObject {
    Q_OBJECT
public:
    // Follows the model's wall for `window` (its parent), opening at once if one is set. The
    // sheet's links open through `urls`.
    LoginWallSheet(AppModel& model, QWidget* window, UrlOpener* urls = nullptr);

    [[nodiscard]] QDialog* dialog() const { return m_dialog; }
    // The sheet of the current wall.
    [[nodiscard]] SignInSheet* sheet() const;

private:
    void follow();
    void close();

    AppModel& m_model;
    QWidget* m_window;
    UrlOpener* m_urls;
    QPointer<QDialog> m_dialog;
    std::string m_wallId;
};

}  // namespace marrowby
