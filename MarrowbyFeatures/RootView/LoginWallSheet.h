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
struct LoginWall;

// Stand-in for the account views' sign-in sheet: the reason and Close.
[[nodiscard]] QWidget* placeholderSignInSheet(const LoginWall& wall);

class LoginWallSheet final : public QObject {
    Q_OBJECT
public:
    // Follows the model's wall for `window` (its parent), opening at once if one is set.
    LoginWallSheet(AppModel& model, QWidget* window);

    [[nodiscard]] QDialog* dialog() const { return m_dialog; }

private:
    void follow();
    void close();

    AppModel& m_model;
    QWidget* m_window;
    QPointer<QDialog> m_dialog;
    std::string m_wallId;
};

}  // namespace marrowby
