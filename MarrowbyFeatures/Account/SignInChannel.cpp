#include "MarrowbyFeatures/Account/SignInChannel.h"

#include "MarrowbyCore/Accounts/AccountsClient.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyFeatures/Account/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace marrowby {

namespace signInChannel {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A folder of this user that nobody else may enter; never a symlink.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

// Makes each missing level of the absolute folder `native` (0700). False, with the reason in
// `error`, when one cannot be made.
bool makeFolders(const QByteArray& native, QString* error) {
    struct stat info {};
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native[end] != '/') continue;
        const QByteArray level = native.left(end);
        if (::stat(level.constData(), &info) != 0 && ::mkdir(level.constData(), 0700) != 0 &&
            errno != EEXIST) {
            if (error) *error = QStringLiteral("cannot make %1").arg(QFile::decodeName(level));
            return false;
        }
    }
    return true;
}

// The user's cache folder: XDG_CACHE_HOME when absolute, else ~/.cache; missing levels are made
// 0700 when `create`. Refused unless it is a folder of this user that nobody else may write in,
// since whoever can write there can put a folder of our name in it first.
QString cacheHome(bool create, QString* error) {
    const QByteArray variable = qgetenv("XDG_CACHE_HOME");
    const QString folder = variable.startsWith('/') ? QFile::decodeName(variable)
                                                    : QDir::homePath() + QStringLiteral("/.cache");
    const QByteArray native = QFile::encodeName(folder);
    if (create && !makeFolders(native, error)) return {};
    struct stat info {};
    // A symlink to a folder of one's own is a common setup; stat() follows it.
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 022) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a cache folder of this user only").arg(folder);
        return {};
    }
    return folder;
}

QString privateFolder(const QString& parent, const QString& name, bool create, QString* error) {
    const QString folder = parent + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(folder);
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = QStringLiteral("cannot make %1").arg(folder);
        return {};
    }
    if (!isPrivateFolder(native)) {
        if (error) *error = QStringLiteral("%1 is not a private folder").arg(folder);
        return {};
    }
    return folder;
}

QByteArray frame(char kind, const QByteArray& payload) {
    QByteArray message;
    message.reserve(payload.size() + 5);
    message.append(kind);
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    message.append(length, 4);
    message.append(payload);
    return message;
}

}  // namespace

bool hasScheme(std::string_view text, std::string_view scheme) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon != scheme.size() || scheme.empty()) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        if (lower(text[i]) != lower(scheme[i])) return false;
    }
    return true;
}

QString socketFolder(const QString& appId, bool create, QString* error) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime)) {
        return privateFolder(QFile::decodeName(runtime), appId, create, error);
    }
    const QString cache = cacheHome(create, error);
    if (cache.isEmpty()) return {};
    return privateFolder(cache, appId, create, error);
}

QString socketPath(const QString& appId, bool create, QString* error) {
    const QString folder = socketFolder(appId, create, error);
    if (folder.isEmpty()) return {};
    const QString path = folder + QStringLiteral("/instance");
    // Never shortened: a cut path would name another file.
    constexpr auto limit = static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
    if (QFile::encodeName(path).size() >= limit) {
        if (error) {
            *error = QStringLiteral("the socket path %1 is longer than a local socket's %2 bytes")
                         .arg(path)
                         .arg(limit - 1);
        }
        return {};
    }
    return path;
}

std::optional<char> send(const QString& path, char kind, const QByteArray& payload, int timeoutMs) {
    if (path.isEmpty() || payload.size() > maxPayload) return std::nullopt;
    const localSocket::Connected connected =
        localSocket::connectTo(QFile::encodeName(path), timeoutMs);
    if (connected.peer != localSocket::Peer::answered) return std::nullopt;
    if (!localSocket::sendAll(connected.socket, frame(kind, payload), timeoutMs)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> answer = localSocket::receive(connected.socket, 1, timeoutMs);
    if (!answer) return std::nullopt;
    return answer->at(0);
}

QString storeFolder() {
    try {
        return QFile::decodeName(LocalStore::defaultPath().parent_path().c_str());
    } catch (const StoreError&) {
        return {};
    }
}

InstanceClaim InstanceClaim::take(const QString& folder) {
    InstanceClaim claim;
    if (!folder.startsWith(QLatin1Char('/'))) return claim;
    const QByteArray native = QFile::encodeName(folder);
    if (!makeFolders(native, nullptr)) return claim;
    const QByteArray path = native + "/instance.lock";
    // Nothing of ours there is a link: one put in its place is refused, not followed.
    const int fd =
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return claim;
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        claim.m_lock = SocketHandle(fd);
        claim.m_state = State::claimed;
        return claim;
    }
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) claim.m_state = State::heldElsewhere;
    return claim;
}

std::optional<QByteArray> callbackArgument(int argc, char** argv, std::string_view scheme) {
    for (int i = 1; i < argc; ++i) {
        if (hasScheme(argv[i], scheme)) return QByteArray(argv[i]);
    }
    return std::nullopt;
}

Handover forward(int argc, char** argv, std::string_view scheme, const QString& appId,
                 InstanceClaim& claim) {
    const std::optional<QByteArray> callback = callbackArgument(argc, argv, scheme);
    if (callback && callback->size() > maxPayload) return Handover::refused;
    const QString folder = storeFolder();
    claim = InstanceClaim::take(folder);
    // The code is useless to anyone but the process holding the verifier: without another copy
    // the callback ends here.
    const auto tookClaim = [&] {
        if (!callback) return Handover::none;
        claim = InstanceClaim();
        return Handover::refused;
    };
    if (claim.state() == InstanceClaim::State::claimed) return tookClaim();
    const auto handOver = [&](const QString& path, int timeoutMs) {
        return callback ? send(path, callbackKind, *callback, timeoutMs)
                        : send(path, activateKind, QByteArray(), timeoutMs);
    };
    if (claim.state() == InstanceClaim::State::unavailable) {
        // Nothing tells whether a copy runs: only one that answers at once counts.
        const QString path = socketPath(appId, false);
        struct stat info {};
        if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 ||
            !S_ISSOCK(info.st_mode)) {
            return callback ? Handover::refused : Handover::none;
        }
        const auto answer = handOver(path, callback ? readTimeoutMs : 500);
        if (answer) return Handover::answered;
        return callback ? Handover::refused : Handover::none;
    }
    // Another copy holds the claim: it is running, starting and about to listen, or ending. Its
    // socket may be out of reach (another runtime folder, a path too long): then only its end
    // lets this launch start.
    const QString path = socketPath(appId, true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(handOverTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (!path.isEmpty() && left > 0 &&
            handOver(path, static_cast<int>(std::min<long long>(left, readTimeoutMs)))) {
            return Handover::answered;
        }
        claim = InstanceClaim::take(folder);
        if (claim.state() == InstanceClaim::State::claimed) return tookClaim();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "Tesmira: another copy is running but did not answer\n");
    return Handover::unanswered;
}

}  // namespace signInChannel

SignInCallbackServer::SignInCallbackServer(QString path, std::string scheme, QObject* parent)
    : QObject(parent),
      m_path(std::move(path)),
      m_scheme(std::move(scheme)),
      m_listener(new LocalListener(this)) {
    m_listener->onConnection = [this](SocketHandle socket) { accept(std::move(socket)); };
}

SignInCallbackServer::~SignInCallbackServer() = default;

bool SignInCallbackServer::listen() {
    if (m_listener->isListening()) return true;
    if (m_path.isEmpty()) return false;
    // Someone answering there is another instance; a socket nobody answers on was left by one
    // that died and is taken over. In a folder nobody else may enter the socket is the user's
    // alone as it is made; elsewhere it is narrowed before it appears.
    const bool privateParent =
        signInChannel::isPrivateFolder(QFile::encodeName(QFileInfo(m_path).absolutePath()));
    return m_listener->listen(QFile::encodeName(m_path), privateParent, 200) ==
           LocalListener::Result::listening;
}

bool SignInCallbackServer::isListening() const {
    return m_listener->isListening();
}

void SignInCallbackServer::route(const std::string& state, Delivery delivery) {
    m_routes[state] = std::move(delivery);
}

void SignInCallbackServer::unroute(const std::string& state) {
    m_routes.erase(state);
}

void SignInCallbackServer::accept(SocketHandle socket) {
    auto* connection = new LocalConnection(std::move(socket), this);
    // A peer that never finishes its message is let go.
    auto* timeout = new QTimer(connection);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, connection, &LocalConnection::abort);
    connect(connection, &LocalConnection::readyRead, this,
            [this, connection] { read(connection); });
    timeout->start(signInChannel::readTimeoutMs);
}

void SignInCallbackServer::read(LocalConnection* connection) {
    const QByteArray& received = connection->received();
    if (received.size() < 5) return;
    const quint32 length = qFromBigEndian<quint32>(received.constData() + 1);
    if (length > signInChannel::maxPayload) {
        connection->abort();
        return;
    }
    if (received.size() < 5 + static_cast<qint64>(length)) return;
    const char answer = handle(received.at(0), received.mid(5, length));
    connection->reply(QByteArray(1, answer));
}

char SignInCallbackServer::handle(char kind, const QByteArray& payload) {
    if (kind == signInChannel::activateKind) {
        if (onActivate)
            QTimer::singleShot(0, this, [this] {
                if (onActivate) onActivate();
            });
        return signInChannel::accepted;
    }
    const auto refuse = [this] {
        emit callbackDropped();
        return signInChannel::dropped;
    };
    if (kind != signInChannel::callbackKind) return refuse();
    const std::string text = payload.toStdString();
    if (!signInChannel::hasScheme(text, m_scheme)) return refuse();
    // Valid UTF-8 only: the check later compares text.
    QString decoded = QString::fromUtf8(payload);
    if (decoded.toUtf8() != payload) return refuse();
    std::optional<std::string> state;
    for (const QueryItem& item : AccountsClient::callbackItems(text)) {
        if (item.name == "state") {
            state = item.value;
            break;
        }
    }
    if (!state) return refuse();
    const auto it = m_routes.find(*state);
    if (it == m_routes.end()) return refuse();
    // The sign-in ends and unroutes itself; deliver after answering the sender.
    Delivery delivery = it->second;
    QTimer::singleShot(0, this, [delivery, text] { delivery(text); });
    return signInChannel::accepted;
}

}  // namespace marrowby
