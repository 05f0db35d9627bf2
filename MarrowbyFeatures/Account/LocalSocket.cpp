#include "MarrowbyFeatures/Account/LocalSocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace marrowby {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

Clock::time_point deadlineAfter(int timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

// False for a path that does not fit: a cut one would name another file.
bool addressOf(const QByteArray& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address->sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Whether `fd` became ready for `events` (or failed, which the next call tells) in time.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = remainingMs(deadline);
        if (left == 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0) return true;
        if (ready < 0 && errno == EINTR) continue;
        return false;
    }
}

bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Moves `size` bytes by repeating `step` (one non-blocking send or receive from the offset it is
// given), waiting for `events` while the socket has no room or nothing yet. False when the peer
// closed, the socket failed or the time ran out first.
template <class Step>
bool transferAll(int fd, qsizetype size, short events, int timeoutMs, Step step) {
    const auto deadline = deadlineAfter(timeoutMs);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && wouldBlock() && waitFor(fd, events, deadline)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

using Result = LocalListener::Result;

Result bindInPlace(int fd, const QByteArray& path) {
    sockaddr_un address;
    if (!addressOf(path, &address)) return Result::failed;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return Result::listening;
    }
    // Another instance bound there since the probe.
    return errno == EADDRINUSE ? Result::taken : Result::failed;
}

// Made in a folder of its own that nobody else may enter, narrowed there and moved in: no
// moment, whatever the umask, when another user could connect.
Result bindThroughPrivateFolder(int fd, const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray folder = path.left(slash + 1) + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return Result::failed;
    const QByteArray made = folder + "/s";
    Result result = Result::failed;
    sockaddr_un address;
    if (addressOf(made, &address) &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::chmod(made.constData(), 0600) == 0) {
        // Never over a socket another instance made since the probe.
        if (::renameat2(AT_FDCWD, made.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) ==
            0) {
            result = Result::listening;
        } else if (errno == EEXIST) {
            result = Result::taken;
        } else if ((errno == EINVAL || errno == ENOSYS) &&
                   ::rename(made.constData(), path.constData()) == 0) {
            result = Result::listening;
        }
    }
    ::unlink(made.constData());
    ::rmdir(folder.constData());
    return result;
}

}  // namespace

void SocketHandle::close() {
    if (m_fd < 0) return;
    // Linux releases the descriptor even when close() is interrupted: never retried.
    ::close(m_fd);
    m_fd = -1;
}

namespace localSocket {

Connected connectTo(const QByteArray& path, int timeoutMs) {
    Connected result;
    sockaddr_un address;
    if (!addressOf(path, &address)) return result;
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) return result;
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        // A blocking connect waits only while the listener's queue is full, and no longer than
        // the send timeout (zero would mean forever).
        const int left = std::max(remainingMs(deadline), 1);
        const timeval limit{left / 1000, (left % 1000) * 1000};
        ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            result.peer = Peer::answered;
            result.socket = std::move(socket);
            return result;
        }
        if (errno == EINTR && remainingMs(deadline) > 0) continue;
        // Both come only from waiting on a full queue: someone listens there.
        if (wouldBlock() || errno == EINTR) result.peer = Peer::busy;
        return result;
    }
}

bool sendAll(const SocketHandle& socket, const QByteArray& data, int timeoutMs) {
    return transferAll(socket.fd(), data.size(), POLLOUT, timeoutMs, [&](qsizetype sent) {
        return ::send(socket.fd(), data.constData() + sent,
                      static_cast<std::size_t>(data.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

std::optional<QByteArray> receive(const SocketHandle& socket, qsizetype size, int timeoutMs) {
    QByteArray data(size, Qt::Uninitialized);
    const bool whole = transferAll(socket.fd(), size, POLLIN, timeoutMs, [&](qsizetype got) {
        return ::recv(socket.fd(), data.data() + got, static_cast<std::size_t>(size - got),
                      MSG_DONTWAIT);
    });
    if (!whole) return std::nullopt;
    return data;
}

}  // namespace localSocket

LocalListener::LocalListener(QObject* parent) : QObject(parent) {}

LocalListener::~LocalListener() {
    close();
}

LocalListener::Result LocalListener::listen(const QByteArray& path, bool privateFolder,
                                            int probeMs) {
    if (isListening()) return Result::listening;
    sockaddr_un address;
    if (!addressOf(path, &address)) return Result::failed;
    // Asked first: a socket someone answers on is another instance's and stays.
    if (localSocket::connectTo(path, probeMs).peer != localSocket::Peer::none) {
        return Result::taken;
    }
    // Left by an instance that died, or no socket at all.
    ::unlink(path.constData());
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) return Result::failed;
    const Result bound = privateFolder ? bindInPlace(socket.fd(), path)
                                       : bindThroughPrivateFolder(socket.fd(), path);
    if (bound != Result::listening) return bound;
    struct stat info {};
    if (::listen(socket.fd(), 32) != 0 || ::lstat(path.constData(), &info) != 0) {
        ::unlink(path.constData());
        return Result::failed;
    }
    m_socket = std::move(socket);
    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_notifier = new QSocketNotifier(m_socket.fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalListener::acceptPending);
    return Result::listening;
}

void LocalListener::close() {
    if (!isListening()) return;
    // Possibly inside its own signal: deleted in a later turn.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    struct stat info {};
    if (::lstat(m_path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_dev == m_device && info.st_ino == m_inode) {
        ::unlink(m_path.constData());
    }
    m_socket.close();
}

void LocalListener::acceptPending() {
    // A bounded batch per turn; the notifier comes back for the rest.
    for (int i = 0; i < 16 && isListening(); ++i) {
        const int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued and the notifier would fire again at once: pause
                // instead of spinning.
                m_notifier->setEnabled(false);
                QTimer::singleShot(100, this, [this] {
                    if (m_notifier) m_notifier->setEnabled(true);
                });
            }
            return;
        }
        SocketHandle connection(fd);
        if (onConnection) onConnection(std::move(connection));
    }
}

LocalConnection::LocalConnection(SocketHandle socket, QObject* parent)
    : QObject(parent),
      m_socket(std::move(socket)),
      m_reader(new QSocketNotifier(m_socket.fd(), QSocketNotifier::Read, this)),
      m_writer(new QSocketNotifier(m_socket.fd(), QSocketNotifier::Write, this)) {
    m_writer->setEnabled(false);
    connect(m_reader, &QSocketNotifier::activated, this, &LocalConnection::readSome);
    connect(m_writer, &QSocketNotifier::activated, this, &LocalConnection::writeSome);
}

LocalConnection::~LocalConnection() {
    // Before the descriptor closes with its member.
    m_reader->setEnabled(false);
    m_writer->setEnabled(false);
}

void LocalConnection::reply(const QByteArray& answer) {
    if (!isOpen() || m_replying) return;
    m_replying = true;
    m_reader->setEnabled(false);
    m_unwritten = answer;
    writeSome();
}

void LocalConnection::abort() {
    if (!isOpen()) return;
    m_reader->setEnabled(false);
    m_writer->setEnabled(false);
    m_socket.close();
    emit closed();
    deleteLater();
}

void LocalConnection::readSome() {
    // Larger than any message of the channel: one usually arrives in one read.
    char buffer[16 * 1024];
    ssize_t n = 0;
    do {
        n = ::recv(m_socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        m_received.append(buffer, n);
        emit readyRead();
        return;
    }
    if (n < 0 && wouldBlock()) return;
    // The peer left before a whole message, or its end failed.
    abort();
}

void LocalConnection::writeSome() {
    while (!m_unwritten.isEmpty()) {
        const ssize_t n =
            ::send(m_socket.fd(), m_unwritten.constData(),
                   static_cast<std::size_t>(m_unwritten.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            m_unwritten.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && wouldBlock()) {
            m_writer->setEnabled(true);
            return;
        } else {
            break;  // the peer is gone; nothing more to say
        }
    }
    // Whatever was written stays readable for the peer after the close.
    abort();
}

}  // namespace marrowby
