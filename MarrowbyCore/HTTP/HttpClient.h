// The HTTP seam of the core: requests, answers, transport failures and the client interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

// Header names compare without regard to ASCII letter case.
bool headerNameEquals(std::string_view a, std::string_view b);

// Only a GET without a body follows redirects, never from https to http and without its
// Authorization once the host changes; any other request gets a 3xx as its answer, so its body
// never goes to an address the caller did not choose.
struct HttpRequest {
    std::string method = "GET";
    std::string url;  // absolute
    std::vector<HttpHeader> headers;
    std::string body;
    // Fails the request after this long without progress: no connection, or an answer that
    // stops flowing. An answer that keeps flowing may take as long as it needs.
    std::chrono::milliseconds timeout{60000};
    // Fails the request once the whole exchange has taken this long, however steadily it flows:
    // for a caller that must hear back in time. None by default.
    std::optional<std::chrono::milliseconds> deadline;
    // An answer whose body (after content decoding) would pass this fails as tooLarge.
    std::size_t maxBodyBytes = std::size_t{64} << 20;

    // Replaces every header of that name with one new value.
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 0;  // 0 when the answer was not an HTTP answer
    std::vector<HttpHeader> headers;
    std::string body;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// A request that got no HTTP answer. `offline` covers the failures that mean the service could
// not be reached (no route, refused, timed out, connection dropped); `tooLarge` an answer past
// the request's body cap.
class TransportError final : public std::exception {
public:
    enum class Kind { offline, cancelled, tooLarge, other };

    TransportError(Kind kind, int code, std::string message);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int code() const { return m_code; }  // the transport's own code, 0 if none
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    Kind m_kind;
    int m_code;
    std::string m_message;
};

// Sends one request and blocks until its answer; thread-safe. Throws TransportError, with the
// cancelled kind once `stop` is requested.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse send(const HttpRequest& request, std::stop_token stop) = 0;
};

}  // namespace marrowby
