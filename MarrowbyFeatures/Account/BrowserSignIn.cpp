/*
 * Turns a sign-in in the user's browser into a call that blocks a worker thread until there is an
 * outcome. run queues start onto the GUI thread and sleeps on a shared Waiter; start registers a
 * route for the callback under the URL's state value, shows the waiting dialog and hands the page
 * to the browser. A delivered callback, a cancelled dialog and a failed start meet in finish,
 * where the first one counts and wakes the worker. A shutdown wakes the worker directly and then
 * ends the GUI part. run returns the callback's URL or throws an AccountError.
 */
#include "MarrowbyFeatures/Account/BrowserSignIn.h"

#include "MarrowbyCore/Accounts/AccountsClient.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyFeatures/Account/SignInChannel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Components/AddressField.h"
#include "MarrowbyFeatures/Support/SheetFocus.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>

namespace marrowby {

namespace {

const char* const kFallback = "Something went wrong. Please try again.";

// The runs still in progress: start adds each one, finish and the destructor take it out. There is
// no lock, so it belongs to the GUI thread.
std::set<BrowserSignIn*>& sessions() {
    static std::set<BrowserSignIn*> live;
    return live;
}

// Gives the value of the first item called state, so an item state=abc yields "abc". Without one
// the result is empty, and the run is then routed under an empty key.
std::string stateOf(const std::string& url) {
    for (const QueryItem& item : AccountsClient::callbackItems(url)) {
        if (item.name == "state") return item.value;
    }
    return {};
}

// Where the worker waits for the run's outcome.
struct Waiter {
    // Guards the outcome alone; the two members marked for the GUI thread are used without it.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<SessionOutcome> outcome;
    QPointer<BrowserSignIn> driver;  // GUI thread only
    bool stopped = false;            // GUI thread only

    // The first outcome stays: a shutdown and the user's own ending can arrive together, and the
    // later one is dropped. The worker relies on this when it reads the outcome without the lock.
    void settle(const SessionOutcome& value) {
        {
            std::lock_guard lock(mutex);
            if (outcome) return;
            outcome = value;
        }
        // Notified after the lock is released, so the woken worker does not run straight into a
        // held mutex.
        changed.notify_all();
    }
};

}  // namespace

// A callback wins even if an error came with it. Otherwise the cancel code becomes a cancellation,
// another error keeps its description, and having neither counts as a failure.
SessionOutcome sessionOutcome(const std::optional<std::string>& callback,
                              const std::optional<SessionError>& error) {
    if (callback) return *callback;
    if (error) {
        if (error->code == sessionCancelledCode) return AccountError::cancelled();
        return AccountError::authorization(error->description);
    }
    return AccountError::authorization("no callback");
}

AccountError sessionStartFailure() {
    return AccountError::authorization("the sign-in window couldn't open");
}

std::string accountErrorMessage(const std::exception_ptr& error) {
    return accountErrorMessage(Failure(error));
}

// Goes from the most specific text to the most general: the account error's own description, then
// a text meant for users if it is not empty, then the fixed sentence.
std::string accountErrorMessage(const Failure& failure) {
    if (auto account = failure.as<AccountError>()) return account->errorDescription();
    if (auto text = failure.userFacingText(); text && !text->empty()) return *text;
    return kFallback;
}

// The active window comes first, then the main one, then the first visible one in the list. Only
// the listed windows are tested for visibility; null means the caller must supply a window.
QWidget* chooseAnchor(const AnchorWindows& windows) {
    if (windows.active) return windows.active;
    if (windows.main) return windows.main;
    for (QWidget* window : windows.windows) {
        if (window && window->isVisible()) return window;
    }
    return nullptr;
}

BrowserSignIn::BrowserSignIn(QWidget* anchor, bool ownsAnchor, std::string state,
                             std::string scheme, QPointer<SignInCallbackServer> server, Done done)
    : m_anchor(anchor),
      m_ownsAnchor(ownsAnchor),
      m_state(std::move(state)),
      m_scheme(std::move(scheme)),
      m_server(std::move(server)),
      m_done(std::move(done)) {}

BrowserSignIn::~BrowserSignIn() {
    // finish has usually removed the entry already, and erasing a missing one does nothing; this
    // covers a driver destroyed without finishing.
    sessions().erase(this);
}

const std::set<BrowserSignIn*>& BrowserSignIn::liveSessions() {
    return sessions();
}

// Must run on the GUI thread. The returned pointer becomes null once the driver has deleted
// itself, so callers have to test it before use.
QPointer<BrowserSignIn> BrowserSignIn::start(const Environment& env, const std::string& url,
                                             const std::string& scheme, Done done) {
    QWidget* anchor = chooseAnchor(env.windows ? env.windows() : AnchorWindows{});
    const bool owns = anchor == nullptr;
    // Never shown: the dialog needs a window to belong to.
    if (owns) anchor = new QWidget;
    // The driver has no parent and is not deleted by the caller: it lives until finish calls
    // deleteLater.
    auto* driver =
        new BrowserSignIn(anchor, owns, stateOf(url), scheme, env.server, std::move(done));
    sessions().insert(driver);

    // While another instance holds the socket this process cannot receive the callback.
    SignInCallbackServer* server = env.server.data();
    const bool listening = server && server->listen();
    if (listening) {
        // The server keeps the handler by itself, so it holds a guarded pointer and does nothing
        // once the driver is gone.
        QPointer<BrowserSignIn> guard(driver);
        // The route is in place before the browser is asked to open the page, so even a very quick
        // callback finds its run.
        server->route(driver->m_state, [guard](const std::string& callback) {
            if (guard) guard->deliver(callback);
        });
    }
    const QUrl page(QString::fromStdString(url), QUrl::StrictMode);
    // Shown even when listening failed, because finish writes the failure into this dialog. The
    // address is fully encoded, so it can be copied as it stands.
    driver->showDialog(page.toString(QUrl::FullyEncoded));
    QPointer<BrowserSignIn> guard(driver);
    // Nothing can bring the callback back.
    if (!listening) {
        driver->finish(sessionStartFailure());
        return guard;
    }
    // No browser took the page: the address pasted into one still brings the callback, so the
    // run waits on, its dialog saying why.
    const auto opened = [guard](bool taken) {
        // The report may come long after start has returned. A finished run is left alone, or its
        // closing message would be overwritten.
        if (!taken && guard && !guard->m_finished)
            guard->sayFailure(sessionStartFailure(), QStringLiteral("Your browser didn't open"));
    };
    bool handed = false;
    if (env.open) {
        try {
            handed = env.open(page, opened);
        } catch (...) {
            handed = false;
        }
    }
    // With no opener, one that throws or one that returns false, the failure is reported here.
    // After a true return it is up to the opener to call opened.
    if (!handed) opened(false);
    return guard;
}

void BrowserSignIn::showDialog(const QString& address) {
    auto* dialog = new QDialog(m_anchor);
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("signInWait"));
    dialog->setWindowTitle(QStringLiteral("Sign in"));
    dialog->setWindowModality(Qt::WindowModal);
    returnFocusWhenHidden(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Waiting for your browser…"), dialog);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::display(15, FontWeight::semibold));
    auto* text = new QLabel(QStringLiteral("Finish signing in on %1 in your browser, then come "
                                           "back here.")
                                .arg(QString::fromStdString(AccountError::serviceHost())),
                            dialog);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);  // the host comes from the configuration
    text->setWordWrap(true);
    text->setMinimumWidth(300);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    text->setPalette(palette);
    // Any browser will do, as a command-line sign-in offers.
    auto* hint =
        new QLabel(QStringLiteral("No browser opened? Copy this address into one:"), dialog);
    hint->setObjectName(QStringLiteral("addressHint"));
    hint->setWordWrap(true);
    hint->setPalette(palette);
    auto* field = new AddressField(address, dialog);
    auto* cancel = new GlassButtonStyle(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(hint);
    layout->addWidget(field);
    layout->addLayout(row);
    // Cancel, Escape and closing the dialog are the user cancelling the session.
    connect(dialog, &QDialog::rejected, this, [this] {
        // Takes the same way as other session errors, so the cancel code turns into
        // AccountError::cancelled, which finish treats as silent.
        finish(sessionOutcome(std::nullopt, SessionError{sessionCancelledCode, "cancelled"}));
    });
    // Its window closed under it: no callback can be waited for any more.
    connect(dialog, &QObject::destroyed, this, [this] { finish(AccountError::cancelled()); });
    // open returns at once, unlike exec, so start can go on to hand over the page and the GUI
    // thread stays free for the callback.
    dialog->open();
}

// Rewrites the waiting dialog in place. It serves two cases: a browser that did not open, where
// the run goes on and the button still cancels it, and a failed run, where the button only closes
// the dialog.
void BrowserSignIn::sayFailure(const AccountError& failure, const QString& heading) {
    QDialog* dialog = m_dialog;
    if (!dialog) return;
    // The parts are found by the object names given in showDialog; renaming one there silently
    // leaves its text unchanged here.
    if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("title"))) title->setText(heading);
    if (auto* text = dialog->findChild<QLabel*>(QStringLiteral("text"))) {
        text->setText(QString::fromStdString(failure.errorDescription()));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, Theme::down());
        text->setPalette(palette);
    }
    if (auto* cancel = dialog->findChild<QAbstractButton*>(QStringLiteral("cancel")))
        cancel->setText(QStringLiteral("Close"));
}

void BrowserSignIn::deliver(const std::string& callback) {
    // A callback with another scheme is ignored and does not fail the run, which keeps waiting.
    if (!signInChannel::hasScheme(callback, m_scheme)) return;
    finish(sessionOutcome(callback, std::nullopt));
}

// Ends the run once, whatever ended it. The order matters: mark it finished, stop receiving,
// settle dialog and anchor, and report last.
void BrowserSignIn::finish(const SessionOutcome& outcome) {
    if (m_finished) return;
    m_finished = true;
    sessions().erase(this);
    if (m_server) m_server->unroute(m_state);
    // A failure is said where the sign-in started, whichever control started it; a
    // cancellation says nothing.
    const auto* failure = std::get_if<AccountError>(&outcome);
    // A failure is said only if a dialog is left to say it in; success and cancellation just take
    // the dialog away.
    const bool said = m_dialog && failure && !(*failure == AccountError::cancelled());
    if (m_dialog) {
        // From here on, hiding, closing or destroying the dialog must not call back into this
        // driver, which is about to be deleted while a dialog with a message stays open.
        m_dialog->disconnect(this);
        if (said) {
            sayFailure(*failure, QStringLiteral("Couldn't sign in"));
            // The dialog is its own receiver, so it cleans up after the user closes it, when the
            // driver no longer exists.
            connect(m_dialog, &QDialog::finished, m_dialog, &QObject::deleteLater);
        } else {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }
    if (m_anchor) {
        if (m_ownsAnchor) {
            // The hidden anchor carries the dialog until the user closes it.
            if (said) {
                // The dialog is the anchor's child, so deleting the anchor now would take the
                // message with it; the anchor waits for the dialog to go first.
                connect(m_dialog, &QObject::destroyed, m_anchor, &QObject::deleteLater);
            } else {
                m_anchor->deleteLater();
            }
        } else if (std::holds_alternative<std::string>(outcome)) {
            // Back from the browser: the window the sign-in started from comes forward (a
            // Wayland compositor may refuse).
            m_anchor->raise();
            m_anchor->activateWindow();
        }
    }
    // Moved into a local and called last, so the callback runs when the driver's state is settled,
    // and only once.
    Done done = std::move(m_done);
    deleteLater();
    if (done) done(outcome);
}

// Blocks its thread until an outcome is there, so it must not be called on the GUI thread: the
// queued start would never run and the wait would not end.
std::string BrowserSignIn::run(QPointer<QObject> gui, const Environment& env,
                               const std::string& url, const std::string& scheme,
                               std::stop_token stop) {
    // Shared, because on shutdown this function returns while lambdas queued for the GUI thread
    // still use the waiter.
    auto waiter = std::make_shared<Waiter>();
    const bool queued =
        gui && QMetaObject::invokeMethod(
                   gui.data(),
                   [waiter, env, url, scheme] {
                       if (waiter->stopped) return;
                       waiter->driver = start(
                           env, url, scheme,
                           [waiter](const SessionOutcome& outcome) { waiter->settle(outcome); });
                   },
                   Qt::QueuedConnection);
    if (!queued) throw sessionStartFailure();
    {
        // Shutdown: answer at once, and end the run's GUI part when the GUI thread gets to it.
        std::stop_callback onStop(stop, [waiter, gui] {
            // Runs on the thread that requests the stop, or right here if the stop was requested
            // already. The worker is released first and does not depend on the GUI thread getting
            // to the second part.
            waiter->settle(AccountError::cancelled());
            if (gui) {
                QMetaObject::invokeMethod(
                    gui.data(),
                    [waiter] {
                        waiter->stopped = true;
                        if (waiter->driver) waiter->driver->finish(AccountError::cancelled());
                    },
                    Qt::QueuedConnection);
            }
        });
        // The lock must come after onStop. A stop requested earlier runs the callback inside
        // onStop's constructor, and settle would block on a mutex this thread already held. On
        // leaving, the lock goes first, so onStop's destructor can wait for a running callback
        // that still needs the mutex.
        std::unique_lock lock(waiter->mutex);
        // The predicate covers an outcome settled before the wait began, and wake-ups without a
        // cause.
        waiter->changed.wait(lock, [&] { return waiter->outcome.has_value(); });
    }
    const SessionOutcome outcome = *waiter->outcome;
    // A cancellation is thrown like other errors, so callers who want to stay quiet about it must
    // compare with AccountError::cancelled.
    if (const auto* error = std::get_if<AccountError>(&outcome)) throw *error;
    return std::get<std::string>(outcome);
}

void installBrowserSignIn(TesmiraAccount& account, BrowserSignIn::Environment env,
                          QPointer<QObject> gui) {
    // The environment and the guarded GUI object are kept inside the authenticator for later
    // sign-ins; if that object is gone by then, run throws the start failure.
    account.setWebAuthenticator([env = std::move(env), gui](const std::string& url,
                                                            const std::string& scheme,
                                                            std::stop_token stop) {
        return BrowserSignIn::run(gui, env, url, scheme, std::move(stop));
    });
}

void sayDroppedCallbacks(SignInCallbackServer& server, ToastCenter& toasts,
                         std::function<void()> present) {
    // The toast center is the connection's context, so the connection ends with it and the
    // captured reference is not used afterwards.
    QObject::connect(
        &server, &SignInCallbackServer::callbackDropped, &toasts,
        [&toasts, present = std::move(present)] {
            // Called before the toast is shown, so that a window it brings forward is there in
            // time; it may be empty.
            if (present) present();
            // Keyed: a page reloaded in the browser says it once.
            toasts.show(QString::fromStdString(AccountError::stateMismatch().errorDescription()),
                        true, QStringLiteral("droppedSignInCallback"));
        });
}

}  // namespace marrowby
