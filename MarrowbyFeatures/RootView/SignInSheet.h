// The answer to the service's demand for an account: why an account helps, and the browser
// sign-in for an existing or a new account. The content of the window's sign-in dialog.
#pragma once

#include "MarrowbyCore/API/ServerError.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace marrowby {

class AppModel;
class UrlOpener;

// 500 wide. The primary button is its dialog's default button; "Not now" and Escape reject the
// dialog. It asks to be closed (closeRequested) when the account becomes signed in by any route.
class SignInSheet final : public QWidget {
    Q_OBJECT
public:
    SignInSheet(AppModel& model, UrlOpener* urls, LoginWall wall, QWidget* parent = nullptr);

    static constexpr int sheetWidth = 500;

    [[nodiscard]] const LoginWall& wall() const { return m_wall; }
    [[nodiscard]] const QString& failure() const { return m_failure; }
    [[nodiscard]] QPushButton* primaryButton() const { return m_primary; }
    [[nodiscard]] QPushButton* createButton() const { return m_create; }
    [[nodiscard]] QPushButton* notNowButton() const { return m_notNow; }
    [[nodiscard]] QLabel* failureLabel() const { return m_failureLabel; }
    [[nodiscard]] QAbstractButton* termsLink() const { return m_terms; }
    [[nodiscard]] QAbstractButton* privacyLink() const { return m_privacy; }

    // The button actions.
    void signIn(bool signup);
    void openLink(bool terms);

signals:
    void closeRequested();

private:
    void follow();
    void setFailure(const QString& text);

    AppModel& m_model;
    UrlOpener* m_urls;
    LoginWall m_wall;
    QString m_failure;
    QPushButton* m_primary;
    QPushButton* m_create;
    QPushButton* m_notNow;
    QLabel* m_failureLabel;
    QAbstractButton* m_terms;
    QAbstractButton* m_privacy;
};

}  // namespace marrowby
