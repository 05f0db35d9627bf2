// Unix-domain stream sockets for the instance channel: a listener and its connections driven by
// the event loop of the thread they live on, and a client whose calls block for a bounded time.
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QSocketNotifier;

namespace marrowby {

// A descriptor (a socket, or a lock file), closed with its owner.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : m_fd(fd) {}
    SocketHandle(SocketHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept {
        if (this != &other) {
            close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() { close(); }

    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    void close();

private:
    int m_fd = -1;
};

// The client end. Each call waits at most its timeout and needs no event loop; nothing raises
// SIGPIPE.
namespace localSocket {

// What a connection attempt found at a path: a listener that took it, one whose queue stayed
// full for the whole timeout, or nobody (no file, a dead instance's socket, anything else).
enum class Peer { answered, busy, none };

struct Connected {
    Peer peer = Peer::none;
    SocketHandle socket;  // open when answered
};

[[nodiscard]] Connected connectTo(const QByteArray& path, int timeoutMs);
// Whether all of `data` went out before the timeout.
[[nodiscard]] bool sendAll(const SocketHandle& socket, const QByteArray& data, int timeoutMs);
// Exactly `size` bytes; nothing when the peer closed first or the time ran out.
[[nodiscard]] std::optional<QByteArray> receive(const SocketHandle& socket, qsizetype size,
                                                int timeoutMs);

}  // namespace localSocket

// The listening end. Lives on one thread and never blocks it: each connection is accepted
// when the event loop sees it and handed to onConnection, non-blocking and closed on exec like
// every descriptor here.
class LocalListener final : public QObject {
    Q_OBJECT
public:
    enum class Result { listening, taken, failed };

    explicit LocalListener(QObject* parent = nullptr);
    // Closes, and removes the socket it made when that is still the one at its path.
    ~LocalListener() override;

    // Listens at `path` unless another listener answers there within `probeMs`; a socket or
    // file nobody answers on is replaced. Only the user can connect: in a folder nobody else
    // may enter (`privateFolder`) the socket is made in place, elsewhere in a private folder
    // beside it, narrowed to the user and then moved in.
    Result listen(const QByteArray& path, bool privateFolder, int probeMs);
    [[nodiscard]] bool isListening() const { return m_socket.isOpen(); }
    void close();

    // Without it a connection is closed at once.
    std::function<void(SocketHandle)> onConnection;

private:
    void acceptPending();

    SocketHandle m_socket;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_path;
    // The file this listener made, so that a later one's is never removed.
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

// One accepted connection on the listener's thread: what arrived so far, then an answer written
// as the peer takes it. Once closed (an abort, the answer written, the peer gone) it emits
// closed() and deletes itself in a later turn.
class LocalConnection final : public QObject {
    Q_OBJECT
public:
    LocalConnection(SocketHandle socket, QObject* parent);
    ~LocalConnection() override;

    [[nodiscard]] const QByteArray& received() const { return m_received; }
    [[nodiscard]] bool isOpen() const { return m_socket.isOpen(); }
    // Stops reading, writes `answer` and closes.
    void reply(const QByteArray& answer);
    // Closes now, whatever is unread or unwritten.
    void abort();

signals:
    // More arrived in received().
    void readyRead();
    void closed();

private:
    void readSome();
    void writeSome();

    SocketHandle m_socket;
    QSocketNotifier* m_reader;
    QSocketNotifier* m_writer;
    QByteArray m_received;
    QByteArray m_unwritten;
    bool m_replying = false;
};

}  // namespace marrowby
