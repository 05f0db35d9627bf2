// The browser sign-in: opens the service's page in the user's browser, waits for the callback
// the desktop hands back through the running instance's socket, and gives it to the account
// model. Also the one text shown for a failed account action.
#pragma once

#include "MarrowbyCore/Accounts/AccountError.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>

class QUrl;
class QWidget;

namespace marrowby {

class Failure;
class SignInCallbackServer;
class TesmiraAccount;
class ToastCenter;

// How a browser session ended without a callback: the session's error code and its text.
struct SessionError {
    int code = 0;
    std::string description;
};
// The session's code for "the user cancelled".
inline constexpr int sessionCancelledCode = 1;

using SessionOutcome = std::variant<std::string, AccountError>;

// A session's end in the account's terms: a callback wins over an error; code 1 is cancelled;
// another error is authorization() with its text; neither is authorization("no callback").
[[nodiscard]] SessionOutcome sessionOutcome(const std::optional<std::string>& callback,
                                            const std::optional<SessionError>& error);
// The run's failure when the page could not be handed to the browser.
[[nodiscard]] AccountError sessionStartFailure();

// The text shown for a failed account action: an AccountError's own text, else the user-facing
// text of the failure when it has one, else "Something went wrong. Please try again.".
[[nodiscard]] std::string accountErrorMessage(const std::exception_ptr& error);
[[nodiscard]] std::string accountErrorMessage(const Failure& failure);

// The windows a sign-in may be presented over.
struct AnchorWindows {
    QWidget* active = nullptr;  // the window with keyboard focus
    QWidget* main = nullptr;    // the most recently activated main or card window
    QList<QWidget*> windows;    // main and card windows in the order they were made
};
// The active window, else the main one, else the first visible one; null when there is none.
[[nodiscard]] QWidget* chooseAnchor(const AnchorWindows& windows);

// One run: a member of liveSessions() from before the page opens until its one outcome. Lives
// on the GUI thread.
class BrowserSignIn final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Hands the page to the browser: false when refused at once; otherwise it reports later,
        // on the GUI thread, whether the browser took it (UrlOpener::open).
        std::function<bool(const QUrl&, std::function<void(bool opened)>)> open;
        std::function<AnchorWindows()> windows;  // the windows to choose the anchor from
        QPointer<SignInCallbackServer> server;   // routes callbacks by state
    };
    using Done = std::function<void(const SessionOutcome&)>;

    // GUI thread: chooses the anchor, shows the waiting dialog (which offers the page's address
    // to copy) and opens the page. A page refused, or not taken by the browser, turns the dialog
    // to saying so while the run still waits for the callback of the address pasted elsewhere.
    // `done` runs once, on the GUI thread: at once when the callback cannot be received, or with
    // the session's end. An end other than a callback or a cancellation leaves the dialog up,
    // saying it, until the user closes it. Null once the run has ended.
    static QPointer<BrowserSignIn> start(const Environment& env, const std::string& url,
                                         const std::string& scheme, Done done);

    // The web authenticator: runs on the calling worker, which it blocks until the outcome.
    // The GUI work runs queued in `gui`'s thread. A stop ends it promptly with cancelled().
    [[nodiscard]] static std::string run(QPointer<QObject> gui, const Environment& env,
                                         const std::string& url, const std::string& scheme,
                                         std::stop_token stop);

    [[nodiscard]] static const std::set<BrowserSignIn*>& liveSessions();

    [[nodiscard]] QWidget* anchor() const { return m_anchor; }
    [[nodiscard]] QDialog* dialog() const { return m_dialog; }
    [[nodiscard]] const std::string& state() const { return m_state; }

    // The callback arrived.
    void deliver(const std::string& callback);
    // Ends the run with `outcome` unless it has ended.
    void finish(const SessionOutcome& outcome);

private:
    BrowserSignIn(QWidget* anchor, bool ownsAnchor, std::string state, std::string scheme,
                  QPointer<SignInCallbackServer> server, Done done);
    ~BrowserSignIn() override;
    void showDialog(const QString& address);
    // The dialog says the failure under `heading`, still with the address, and offers Close.
    void sayFailure(const AccountError& failure, const QString& heading);

    QPointer<QWidget> m_anchor;
    bool m_ownsAnchor;
    std::string m_state;
    std::string m_scheme;
    QPointer<SignInCallbackServer> m_server;
    Done m_done;
    QPointer<QDialog> m_dialog;
    bool m_finished = false;
};

// Makes the browser sign-in the account's web authenticator, its GUI work run in `gui`'s thread.
void installBrowserSignIn(TesmiraAccount& account, BrowserSignIn::Environment env,
                          QPointer<QObject> gui);

// Each callback that reached no sign-in (its own has ended) is said as a warning toast, after
// `present` has brought the window forward: the user is in the browser.
void sayDroppedCallbacks(SignInCallbackServer& server, ToastCenter& toasts,
                         std::function<void()> present);

}  // namespace marrowby
