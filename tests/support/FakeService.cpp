#include "FakeService.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace marrowby::testsupport {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::pair<std::string, std::string>> decodeQuery(std::string_view raw) {
    std::vector<std::pair<std::string, std::string>> items;
    while (!raw.empty()) {
        const size_t amp = raw.find('&');
        const std::string_view item = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            items.emplace_back(formDecode(item), std::string());
        } else {
            items.emplace_back(formDecode(item.substr(0, eq)), formDecode(item.substr(eq + 1)));
        }
    }
    return items;
}

// The server library files the peer's address among the request headers; they were never sent.
bool isAddedByServer(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

FakeRequest capture(const httplib::Request& req) {
    FakeRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    const size_t question = req.target.find('?');
    if (question != std::string::npos) r.rawQuery = req.target.substr(question + 1);
    r.query = decodeQuery(r.rawQuery);
    for (const auto& [name, value] : req.headers) {
        if (!isAddedByServer(name)) r.headers.push_back({name, value});
    }
    r.body = req.body;
    r.remotePort = req.remote_port;
    return r;
}

// The library listens with a backlog of 5, so a burst of parallel connects loses SYNs and waits a
// second for the retry; listen() again on the bound socket raises it.
class Server : public httplib::Server {
public:
    void raiseBacklog() {
        if (::listen(svr_sock_, SOMAXCONN) != 0) {
            throw std::runtime_error("FakeService: listen() failed");
        }
    }
};

struct Route {
    std::string method;
    std::string path;
    FakeService::Handler handler;
};

}  // namespace

// Form decoding: '+' is a space, %XX a byte; a malformed escape stays as it is.
std::string formDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 &&
                   hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> FakeRequest::header(std::string_view name) const {
    for (const HttpHeader& h : headers) {
        if (headerNameEquals(h.name, name)) return h.value;
    }
    return std::nullopt;
}

struct FakeService::State {
    Server server;
    int port = 0;
    std::thread thread;
    std::atomic<bool> listenReturned{false};

    mutable std::mutex mutex;
    std::condition_variable stopped;  // wakes delayed answers
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<FakeRequest> requests;
    PaddedAnswer padded;

    void handle(const httplib::Request& req, httplib::Response& res) {
        FakeRequest request = capture(req);
        // Left in place, this makes the library compress answers on its own (and compress again
        // a body that is already encoded). The request object is the library's own, not const.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        Handler handler;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            for (auto route = routes.rbegin(); route != routes.rend(); ++route) {
                if (route->method == request.method && route->path == request.path) {
                    handler = route->handler;
                    break;
                }
            }
        }
        FakeResponse response = handler ? handler(request) : FakeResponse{404, {}, "not found"};
        if (response.delay > std::chrono::milliseconds::zero()) {
            std::unique_lock lock(mutex);
            stopped.wait_for(lock, response.delay, [&] { return stopping; });
        }
        res.status = response.status;
        if (response.padding > 0) {
            pad(std::move(response), res);
            return;
        }
        for (const HttpHeader& h : response.headers) res.set_header(h.name, h.value);
        res.body = std::move(response.body);
    }

    // The body, then the padding, in slices written as the socket takes them; a write that
    // fails (the client closed) ends the answer.
    void pad(FakeResponse response, httplib::Response& res) {
        std::string type = "text/plain";
        for (const HttpHeader& h : response.headers) {
            if (headerNameEquals(h.name, "Content-Type")) {
                type = h.value;
            } else {
                res.set_header(h.name, h.value);
            }
        }
        const std::size_t size = response.body.size() + response.padding;
        {
            std::lock_guard lock(mutex);
            padded = PaddedAnswer{size, 0, false};
        }
        auto body = std::make_shared<std::string>(std::move(response.body));
        const auto trickle = response.trickle;
        const auto slice = [this, body, size, trickle](std::size_t offset,
                                                       httplib::DataSink& sink) {
            static const std::string spaces(64 * 1024, ' ');
            if (trickle > std::chrono::milliseconds::zero()) {
                std::unique_lock lock(mutex);
                if (stopped.wait_for(lock, trickle, [&] { return stopping; })) return false;
            }
            const std::size_t most =
                trickle > std::chrono::milliseconds::zero() ? 1 : spaces.size();
            const std::size_t count = std::min(most, size - offset);
            std::string bytes;
            if (offset < body->size()) bytes = body->substr(offset, count);
            bytes.append(count - bytes.size(), ' ');
            if (!sink.write(bytes.data(), bytes.size())) return false;
            std::lock_guard lock(mutex);
            padded.written = offset + count;
            return true;
        };
        const auto ended = [this](bool) {
            std::lock_guard lock(mutex);
            padded.ended = true;
        };
        if (response.chunked) {
            res.set_chunked_content_provider(
                type,
                [slice, size](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    return slice(offset, sink);
                },
                ended);
        } else {
            res.set_content_provider(
                size, type,
                [slice](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return slice(offset, sink);
                },
                ended);
        }
    }
};

FakeService::FakeService() : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // Keep-alive connections each hold a worker; leave room for parallel tests and pooled
    // clients.
    s.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.server.set_keep_alive_max_count(100000);
    // Headers and body go out in separate writes; without this, Nagle and delayed ACKs add
    // 40 ms to many answers.
    s.server.set_tcp_nodelay(true);
    // Bounds how long stop() waits for a client that still holds an idle connection open.
    s.server.set_keep_alive_timeout(1);
    const auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
        s.handle(req, res);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Put(".*", handler);
    s.server.Patch(".*", handler);
    s.server.Delete(".*", handler);
    s.server.Options(".*", handler);

    s.port = s.server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("FakeService: could not bind 127.0.0.1");
    s.server.raiseBacklog();
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listenReturned = true;
    });
    // The socket already accepts into its backlog; waiting for the loop keeps stop() from racing
    // ahead of it (stop() does nothing before the server runs).
    while (!s.server.is_running() && !s.listenReturned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeService::~FakeService() {
    stop();
}

std::string FakeService::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_state->port) + "/";
}

int FakeService::port() const {
    return m_state->port;
}

void FakeService::on(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

void FakeService::on(std::string method, std::string path, FakeResponse response) {
    on(std::move(method), std::move(path),
       [response = std::move(response)](const FakeRequest&) { return response; });
}

std::vector<FakeRequest> FakeService::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

PaddedAnswer FakeService::padded() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->padded;
}

void FakeService::stop() {
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.stopped.notify_all();
    s.server.stop();
    if (s.thread.joinable()) s.thread.join();
}

int FakeService::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("FakeService: socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("FakeService: could not find a free port");
    return ntohs(address.sin_port);
}

}  // namespace marrowby::testsupport
