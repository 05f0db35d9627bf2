// The local socket through which a second launch of the application reaches the running one:
// the browser's sign-in callback (the desktop starts the application with the callback URL as
// its argument) and the request to bring a window forward.
#pragma once

#include "MarrowbyFeatures/Account/LocalSocket.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

class LocalConnection;
class LocalListener;
class SocketHandle;

// The wire format, one message per connection: a kind byte, the payload's length as 4 bytes
// big-endian, the payload. The instance answers one byte and closes.
namespace signInChannel {

inline constexpr char callbackKind = 'U';
inline constexpr char activateKind = 'A';
inline constexpr char accepted = '1';
inline constexpr char dropped = '0';
// A callback URL is short; anything longer is refused by both ends.
inline constexpr qsizetype maxPayload = 8 * 1024;
// The longest a connection may take to deliver its message.
inline constexpr int readTimeoutMs = 2000;

// Whether the text's scheme (before the first ":") is `scheme`, ignoring ASCII case.
[[nodiscard]] bool hasScheme(std::string_view text, std::string_view scheme);

// The private folder of the socket: "<runtime>/<appId>" when XDG_RUNTIME_DIR is an absolute
// folder of this user with mode 0700, else "<cache>/<appId>" in the user's cache folder
// (XDG_CACHE_HOME when absolute, else ~/.cache), which must belong to this user and be writable
// by nobody else. Made (0700, with any missing cache levels) when `create`; a folder that is a
// symlink, belongs to someone else or is open to others is refused. Empty with the reason in
// `error` on failure.
[[nodiscard]] QString socketFolder(const QString& appId, bool create, QString* error = nullptr);
// The socket's full path in that folder; empty when the folder is refused or the path would not
// fit a local socket address (107 bytes).
[[nodiscard]] QString socketPath(const QString& appId, bool create, QString* error = nullptr);

// Sends one message to the instance listening at `path` and waits briefly for its answer. The
// answer byte, or nothing when no instance answered. Needs no event loop.
[[nodiscard]] std::optional<char> send(const QString& path, char kind, const QByteArray& payload,
                                       int timeoutMs = readTimeoutMs);

// The folder of the store this process opens (the data folder, beside its file), which holds the
// claim. Empty when the user has no home folder.
[[nodiscard]] QString storeFolder();

// The claim of the one copy on a store: a lock on "instance.lock" in the store's folder, so that
// any two processes that would open the store compete for it, whatever their runtime folder. One
// process at a time holds it, from before it opens the store until it ends (the descriptor is not
// passed on to programs it starts, nor across an exec).
class InstanceClaim final {
public:
    enum class State {
        claimed,        // this process is the running copy
        heldElsewhere,  // another process is, or is starting or ending
        unavailable,    // no folder or lock: nothing can be told
    };

    // Takes the claim in `folder` without waiting, making the folder (0700, with any missing
    // levels) when it is missing.
    [[nodiscard]] static InstanceClaim take(const QString& folder);
    [[nodiscard]] State state() const { return m_state; }

private:
    SocketHandle m_lock;  // the locked file, open as long as the claim lasts
    State m_state = State::unavailable;
};

// How long a launch that lost the claim waits for the copy that holds it to answer (it listens
// only once its application object is made) or to end.
inline constexpr int handOverTimeoutMs = 10'000;

// The first argument of the callback scheme, if any.
[[nodiscard]] std::optional<QByteArray> callbackArgument(int argc, char** argv,
                                                         std::string_view scheme);

// What a launch's forward() came to.
enum class Handover {
    none,        // this launch holds the claim: it starts as usual
    answered,    // the copy holding the claim took the callback or the wish to see a window
    refused,     // a callback no copy can take, or one too long (exit code 1)
    unanswered,  // another copy held the claim all along and never answered (exit code 1)
};

// What main() does before anything else (before the store is opened). It takes the claim on the
// store into `claim`; when it got it, nothing more happens (start up as usual), unless an
// argument of the callback scheme came with no copy to take it: the code is of no use to a
// process without the verifier. While another process holds the claim, this launch hands its
// callback, or its wish to see a window, to that one as soon as it listens, and takes the claim
// as soon as it is free; after handOverTimeoutMs of neither it gives up. Never starts a second
// copy on a claimed store, and never prints the URL.
[[nodiscard]] Handover forward(int argc, char** argv, std::string_view scheme, const QString& appId,
                               InstanceClaim& claim);

}  // namespace signInChannel

// The running instance's end: listens at the socket, hands each callback to the sign-in that is
// waiting for its state and every activation request to `onActivate`. GUI thread only; it never
// blocks it.
class SignInCallbackServer final : public QObject {
    Q_OBJECT
public:
    using Delivery = std::function<void(const std::string& callback)>;

    SignInCallbackServer(QString path, std::string scheme, QObject* parent = nullptr);
    ~SignInCallbackServer() override;

    // Listens, taking over a stale socket nobody answers on. False while another instance holds
    // it, or when the socket cannot be made.
    bool listen();
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] const QString& path() const { return m_path; }

    // A callback whose "state" item is `state` goes to `delivery`, until unroute().
    void route(const std::string& state, Delivery delivery);
    void unroute(const std::string& state);
    [[nodiscard]] std::size_t routes() const { return m_routes.size(); }

    std::function<void()> onActivate;

signals:
    // A callback that went to no sign-in (tests watch it).
    void callbackDropped();

private:
    void accept(SocketHandle socket);
    void read(LocalConnection* connection);
    // The answer byte for a complete message.
    char handle(char kind, const QByteArray& payload);

    QString m_path;
    std::string m_scheme;
    LocalListener* m_listener;
    std::map<std::string, Delivery> m_routes;
};

}  // namespace marrowby
