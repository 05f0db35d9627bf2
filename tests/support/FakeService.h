// A loopback stand-in for the card-data service: answers canned or computed responses on
// 127.0.0.1 and records every request it receives.
//
//     FakeService fake;
//     fake.on("GET", "/api/cards", FakeResponse{200, {{"ETag", "\"v1\""}}, "[]"});
//     ... point the code under test at fake.baseURL() ...
//     EXPECT_EQ(fake.requests().at(0).query, ...);
//
// Routes match the method and the decoded path exactly; a later registration for the same pair
// wins. Anything without a route answers 404 "not found".
#pragma once

#include "MarrowbyCore/HTTP/HttpClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowby::testsupport {

// Form decoding as a server does it: "+" is a space, %XX a byte; a malformed escape stays as it is.
std::string formDecode(std::string_view text);

struct FakeRequest {
    std::string method;
    std::string path;      // percent-decoded, without the query
    std::string target;    // the request target exactly as sent: path and query, still encoded
    std::string rawQuery;  // what follows the first '?' in `target`, still encoded; "" if none
    // The query as a form-reading server sees it, in the order sent: split on '&', then at the
    // first '='; '+' reads as a space and %XX escapes are decoded. Check `rawQuery` to see how a
    // value was encoded.
    std::vector<std::pair<std::string, std::string>> query;
    // Header names keep the case they were sent in. They come ordered by name (case-insensitively),
    // repeated names in the order sent, and headers with an empty value are missing: the server
    // library keeps neither.
    std::vector<HttpHeader> headers;
    std::string body;
    int remotePort = 0;  // the client's port: equal ports mean one reused connection

    // The first header of that name, compared case-insensitively.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// Sent as given: the body is never compressed or re-encoded. A body without a Content-Type header
// goes out as text/plain; Content-Length is always set.
struct FakeResponse {
    int status = 200;
    std::vector<HttpHeader> headers;
    std::string body;
    // Held back this long before answering; stop() cuts every pending delay short.
    std::chrono::milliseconds delay{0};
    // Spaces sent after `body`, produced as the client takes them; see FakeService::padded().
    std::size_t padding = 0;
    // With padding: sent chunked, without Content-Length, so the client learns the size only
    // by reading.
    bool chunked = false;
    // With padding: the answer goes out one byte at a time, each this long after the one
    // before, so it keeps flowing but slowly; stop() ends it.
    std::chrono::milliseconds trickle{0};
};

// How the latest answer with padding went out.
struct PaddedAnswer {
    std::size_t size = 0;     // body and padding
    std::size_t written = 0;  // what went into the socket before the answer ended
    bool ended = false;       // the server is done with it: all sent, or the client went away
};

class FakeService {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    // Listens on a free port of 127.0.0.1 and returns once connections are accepted.
    FakeService();
    ~FakeService();  // stop()
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    [[nodiscard]] std::string baseURL() const;  // "http://127.0.0.1:PORT/"
    [[nodiscard]] int port() const;

    // Handlers run on the server's worker threads, possibly several at once.
    void on(std::string method, std::string path, Handler handler);
    void on(std::string method, std::string path, FakeResponse response);

    // Every request received so far, in arrival order (unrouted ones included).
    [[nodiscard]] std::vector<FakeRequest> requests() const;

    // The latest answer with padding; all zero before there is one.
    [[nodiscard]] PaddedAnswer padded() const;

    // Releases pending delays, closes the listener and joins the server's threads. Idempotent.
    // An idle keep-alive connection of a client that is still alive holds this up for up to a
    // second, so let clients go first (declare the FakeService before them).
    void stop();

    // A port on 127.0.0.1 where nothing listens (bound, then closed again).
    static int closedPort();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace marrowby::testsupport
