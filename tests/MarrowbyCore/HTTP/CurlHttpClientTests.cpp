#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/HTTP/URL.h"

#include "FakeService.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace marrowby {

// Readable failure output; gtest finds it through ADL.
inline void PrintTo(const HttpHeader& h, std::ostream* os) {
    *os << h.name << ": " << h.value;
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;
using ::testing::Pair;
using testsupport::FakeRequest;
using testsupport::FakeResponse;
using testsupport::FakeService;
using Seconds = std::chrono::duration<double>;

std::string gzip(const std::string& data) {
    z_stream stream{};
    // 15 window bits plus 16 asks for the gzip wrapper rather than raw zlib.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::set<std::string> lowercaseNames(const std::vector<HttpHeader>& headers) {
    std::set<std::string> names;
    for (const HttpHeader& h : headers) {
        std::string name = h.name;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.insert(name);
    }
    return names;
}

// Accepts one connection on 127.0.0.1, keeps the request head byte for byte and answers 204.
class RawCapture {
public:
    RawCapture() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("RawCapture: cannot listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serveOnce(); });
    }
    ~RawCapture() {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;

    int port() const { return m_port; }
    const std::string& received() {
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }

private:
    void serveOnce() {
        // Bounded so a client that never connects fails the test instead of hanging it.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1) return;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        char buffer[4096];
        while (m_received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            m_received.append(buffer, static_cast<size_t>(n));
        }
        const std::string_view answer =
            "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        static_cast<void>(::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL));
        ::close(connection);
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_received;
};

class CurlHttpClientTest : public ::testing::Test {
protected:
    HttpRequest request(std::string method, const std::string& target) const {
        HttpRequest r;
        r.method = std::move(method);
        r.url = fake.baseURL() + target;
        return r;
    }

    // Sends and returns the failure; fails the test when the request succeeds.
    TransportError failure(const HttpRequest& r, std::stop_token stop = {}) {
        try {
            const HttpResponse response = client.send(r, stop);
            ADD_FAILURE() << "expected a transport error, got status " << response.status;
        } catch (const TransportError& e) {
            return e;
        }
        return TransportError(TransportError::Kind::other, -1, "no error");
    }

    FakeService fake;  // outlives the client, so the client's idle connections close first
    CurlHttpClient client;
};

TEST_F(CurlHttpClientTest, SendsMethodPathQueryAndHeadersAsGiven) {
    fake.on("GET", "/api/cards", FakeResponse{200, {{"Content-Type", "application/json"}}, "[]"});
    HttpRequest r = request("GET", "api/cards?q=pika%20chu&set=SV7&q=a%2Bb&flag");
    r.headers = {{"Accept", "application/json"},
                 {"Authorization", "Bearer token-123"},
                 {"X-Client-Build", "42"}};

    const HttpResponse response = client.send(r, {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "[]");
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    const FakeRequest& got = seen[0];
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.path, "/api/cards");
    EXPECT_EQ(got.rawQuery, "q=pika%20chu&set=SV7&q=a%2Bb&flag");
    EXPECT_THAT(got.query, ElementsAre(Pair("q", "pika chu"), Pair("set", "SV7"), Pair("q", "a+b"),
                                       Pair("flag", "")));
    EXPECT_THAT(got.headers,
                ::testing::IsSupersetOf({HttpHeader{"Accept", "application/json"},
                                         HttpHeader{"Authorization", "Bearer token-123"},
                                         HttpHeader{"X-Client-Build", "42"}}));
    // Nothing of curl's own beyond what HTTP needs: no Accept: */*, no Content-Type, no Expect.
    EXPECT_EQ(lowercaseNames(got.headers),
              (std::set<std::string>{"host", "accept-encoding", "accept", "authorization",
                                     "x-client-build"}));
}

// FakeService sees headers after its server library parsed them (sorted, empty values dropped);
// this looks at the bytes on the wire.
TEST_F(CurlHttpClientTest, WritesHeadersInOrderWithEmptyValuesAndNothingOfItsOwn) {
    RawCapture wire;
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(wire.port()) + "/api/me";
    r.headers = {{"X-Zeta", "1"}, {"X-Empty", ""}, {"Authorization", "Bearer t"}, {"X-Alpha", "2"}};

    EXPECT_EQ(client.send(r, {}).status, 204);

    std::vector<std::string> lines;
    std::string_view rest = wire.received();
    for (size_t end; (end = rest.find("\r\n")) != std::string_view::npos && end > 0;
         rest.remove_prefix(end + 2)) {
        lines.emplace_back(rest.substr(0, end));
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "GET /api/me HTTP/1.1");
    std::erase_if(lines, [](const std::string& line) {
        return line.starts_with("GET ") || line.starts_with("Host:") ||
               line.starts_with("Accept-Encoding:");
    });
    EXPECT_THAT(lines,
                ElementsAre("X-Zeta: 1", "X-Empty:", "Authorization: Bearer t", "X-Alpha: 2"));
}

struct BodyCase {
    const char* method;
    std::string body;
    std::optional<std::string> contentType;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.method << " with " << c.body.size() << " bytes, Content-Type "
        << c.contentType.value_or("(none)");
}

class CurlHttpClientBodyTest : public CurlHttpClientTest,
                               public ::testing::WithParamInterface<BodyCase> {};

TEST_P(CurlHttpClientBodyTest, SendsTheBodyWithOnlyTheGivenContentType) {
    const BodyCase& c = GetParam();
    fake.on(c.method, "/api/items/7", FakeResponse{200, {}, "done"});
    HttpRequest r = request(c.method, "api/items/7");
    r.body = c.body;
    if (c.contentType) r.setHeader("Content-Type", *c.contentType);

    const HttpResponse response = client.send(r, {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "done");
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].body, c.body);
    EXPECT_EQ(seen[0].header("Content-Type"), c.contentType);
    EXPECT_EQ(seen[0].header("Expect"), std::nullopt);
}

// Bodies past 1 KB are where curl would otherwise wait for a 100 Continue.
INSTANTIATE_TEST_SUITE_P(
    Methods, CurlHttpClientBodyTest,
    ::testing::Values(BodyCase{"POST", R"({"name":"Binder"})", "application/json"},
                      BodyCase{"POST", std::string(4096, 'p'), "application/json"},
                      BodyCase{"POST", "a=1&b=2", std::nullopt}, BodyCase{"POST", "", std::nullopt},
                      BodyCase{"PATCH", std::string(2048, 'q'), "application/merge-patch+json"},
                      BodyCase{"PUT", R"({"quantity":3})", "application/json"},
                      BodyCase{"DELETE", R"({"ids":[1,2]})", "application/json"},
                      BodyCase{"DELETE", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.method) + std::to_string(info.index); });

TEST_F(CurlHttpClientTest, GzipBodyArrivesDecoded) {
    std::string json = "[";
    for (int i = 0; i < 500; ++i) json += R"({"id":)" + std::to_string(i) + R"(,"name":"Card"},)";
    json.back() = ']';
    fake.on(
        "GET", "/packed",
        FakeResponse{
            200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, gzip(json)});

    const HttpResponse response = client.send(request("GET", "packed"), {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, json);
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_THAT(fake.requests()[0].header("Accept-Encoding"), Optional(HasSubstr("gzip")));
}

TEST_F(CurlHttpClientTest, RedirectAnswersWithTheFinalHeadersOnly) {
    fake.on("GET", "/old",
            FakeResponse{302, {{"Location", "/new"}, {"ETag", "\"old\""}, {"X-Old", "1"}}, ""});
    fake.on("GET", "/new", FakeResponse{200, {{"ETag", "\"new\""}}, "fresh"});

    const HttpResponse response = client.send(request("GET", "old"), {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "fresh");
    EXPECT_EQ(response.header("ETag"), "\"new\"");
    EXPECT_EQ(response.header("X-Old"), std::nullopt);
    EXPECT_EQ(response.header("Location"), std::nullopt);
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, "/new");
}

TEST_F(CurlHttpClientTest, AGetFollowsToAnotherPortWithoutItsAuthorization) {
    FakeService elsewhere;
    CurlHttpClient own;  // lets go of its connections before `elsewhere` stops
    elsewhere.on("GET", "/moved", FakeResponse{200, {}, "over here"});
    fake.on("GET", "/old", FakeResponse{302, {{"Location", elsewhere.baseURL() + "moved"}}, ""});
    HttpRequest r = request("GET", "old");
    r.setHeader("Authorization", "Bearer secret");

    const HttpResponse response = own.send(r, {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "over here");
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_EQ(elsewhere.requests()[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(fake.requests().at(0).header("Authorization"), "Bearer secret");
}

// Whatever carries a body, or is not a GET, gets its 3xx as the answer: the body never goes on.
TEST_F(CurlHttpClientTest, RequestsWithABodyOrAnotherMethodFollowNoRedirect) {
    FakeService elsewhere;
    struct Case {
        const char* method;
        std::string body;
        int status;
    };
    const Case cases[] = {{"POST", "refresh_token=r", 307},
                          {"POST", "", 308},
                          {"PUT", R"({"a":1})", 307},
                          {"PATCH", R"({"a":1})", 308},
                          {"DELETE", "", 307},
                          {"GET", "with a body", 307},
                          {"POST", "x=1", 302},
                          {"POST", "x=1", 303}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.status);
        fake.on(c.method, "/token",
                FakeResponse{c.status, {{"Location", elsewhere.baseURL() + "token"}}, "moved"});
        HttpRequest r = request(c.method, "token");
        r.body = c.body;

        const HttpResponse response = client.send(r, {});

        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, "moved");
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(CurlHttpClientRedirects, NeverFromHttpsDownToHttp) {
    struct Case {
        const char* from;
        const char* to;
        bool follows;
    };
    for (const Case& c : {Case{"https://a.example/x", "https://b.example/y", true},
                          Case{"https://a.example/x", "http://a.example/x", false},
                          Case{"HTTPS://a.example/x", "http://b.example:443/", false},
                          Case{"https://a.example/x", "HTTP://a.example/x", false},
                          Case{"http://a.example/x", "https://a.example/x", true},
                          Case{"http://a.example/x", "http://b.example/y", true},
                          Case{"http://a.example/x", "file:///etc/passwd", false},
                          Case{"https://a.example/x", "ftp://a.example/x", false},
                          Case{"https://a.example/x", "not a url", false}}) {
        EXPECT_EQ(URLs::mayRedirect(c.from, c.to), c.follows) << c.from << " -> " << c.to;
    }
}

TEST_F(CurlHttpClientTest, AnAnswerPastTheBodyCapFails) {
    const std::string packed = gzip(std::string(100000, 'a'));
    struct Case {
        const char* name;
        FakeResponse answer;
        std::size_t cap;
    };
    const Case cases[] = {
        {"declared length", FakeResponse{200, {}, std::string(5000, 'x')}, 4999},
        {"decoded past the cap", FakeResponse{200, {{"Content-Encoding", "gzip"}}, packed}, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.on("GET", "/big", c.answer);
        HttpRequest r = request("GET", "big");
        r.maxBodyBytes = c.cap;

        const TransportError e = failure(r);

        EXPECT_EQ(e.kind(), TransportError::Kind::tooLarge);
        EXPECT_STREQ(e.what(), "The service sent an answer too large to read.");

        r.maxBodyBytes = c.cap + 1;  // exactly at the cap is fine
        EXPECT_EQ(client.send(r, {}).body.size(), c.cap + 1);
    }
}

TEST_F(CurlHttpClientTest, TheDefaultCapIs64MiB) {
    constexpr std::size_t kCap = std::size_t{64} << 20;
    fake.on("GET", "/bomb",
            FakeResponse{200, {{"Content-Encoding", "gzip"}}, gzip(std::string(kCap + 1, '0'))});
    EXPECT_EQ(failure(request("GET", "bomb")).kind(), TransportError::Kind::tooLarge);
}

TEST_F(CurlHttpClientTest, ErrorStatusIsAnAnswerNotAFailure) {
    const HttpResponse response = client.send(request("GET", "missing"), {});
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "not found");
}

TEST_F(CurlHttpClientTest, ResponseHeaderLookupIgnoresCase) {
    fake.on("GET", "/limits", FakeResponse{200, {{"X-RateLimit-Remaining", "5"}}, ""});
    const HttpResponse response = client.send(request("GET", "limits"), {});
    EXPECT_EQ(response.header("x-ratelimit-remaining"), "5");
    EXPECT_EQ(response.header("X-RATELIMIT-REMAINING"), "5");
    EXPECT_EQ(response.header("X-RateLimit"), std::nullopt);
}

TEST_F(CurlHttpClientTest, ClosedPortIsOfflineAndKeepsHeadersOutOfTheMessage) {
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(FakeService::closedPort()) + "/api/cards";
    r.setHeader("Authorization", "Bearer secret-token-value");

    const TransportError e = failure(r);

    EXPECT_EQ(e.kind(), TransportError::Kind::offline);
    EXPECT_EQ(e.code(), CURLE_COULDNT_CONNECT);
    EXPECT_THAT(e.what(), Not(HasSubstr("secret-token-value")));
}

TEST_F(CurlHttpClientTest, SilentServerTimesOutAsOffline) {
    fake.on("GET", "/slow", FakeResponse{200, {}, "late", std::chrono::seconds(5)});
    HttpRequest r = request("GET", "slow");
    r.timeout = std::chrono::seconds(1);

    const auto start = std::chrono::steady_clock::now();
    const TransportError e = failure(r);
    const Seconds elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(e.kind(), TransportError::Kind::offline);
    EXPECT_EQ(e.code(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(elapsed.count(), 4.0);
}

// An answer that keeps flowing, a byte every 100 ms, never trips the idle timeout: only a
// deadline ends it, as a timeout, long before its last byte.
TEST_F(CurlHttpClientTest, ADeadlineEndsAnAnswerThatTrickles) {
    struct Case {
        const char* name;
        std::size_t bytes;
        std::optional<std::chrono::milliseconds> deadline;
    };
    const Case cases[] = {
        {"no deadline: read to the end", 15, std::nullopt},
        {"deadline", 60, std::chrono::seconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeResponse trickling{200, {}, "", {}, c.bytes};
        trickling.trickle = std::chrono::milliseconds(100);
        fake.on("GET", "/trickle", trickling);
        HttpRequest r = request("GET", "trickle");
        r.timeout = std::chrono::seconds(1);
        r.deadline = c.deadline;

        if (!c.deadline) {
            EXPECT_EQ(client.send(r, {}).body, std::string(c.bytes, ' '));
            continue;
        }
        const TransportError e = failure(r);
        EXPECT_EQ(e.kind(), TransportError::Kind::offline);
        EXPECT_EQ(e.code(), CURLE_OPERATION_TIMEDOUT);
        EXPECT_LT(fake.padded().written, c.bytes);
    }
}

TEST_F(CurlHttpClientTest, StopDuringAStallCancels) {
    fake.on("GET", "/slow", FakeResponse{200, {}, "late", std::chrono::seconds(10)});
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });

    const auto start = std::chrono::steady_clock::now();
    const TransportError e = failure(request("GET", "slow"), stop.get_token());
    const Seconds elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
    EXPECT_LT(elapsed.count(), 5.0);
}

TEST_F(CurlHttpClientTest, StopBeforeSendingCancelsWithoutContact) {
    std::stop_source stop;
    stop.request_stop();
    const TransportError e = failure(request("GET", "api/cards"), stop.get_token());
    EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CurlHttpClientTest, SequentialRequestsReuseOneConnection) {
    fake.on("GET", "/ping", FakeResponse{200, {}, "pong"});
    client.send(request("GET", "ping"), {});
    client.send(request("GET", "ping"), {});
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

TEST_F(CurlHttpClientTest, ParallelRequestsEachGetTheirOwnAnswer) {
    fake.on("GET", "/echo", [](const FakeRequest& r) {
        return FakeResponse{200, {{"X-Echo", r.query.at(0).second}}, r.query.at(0).second};
    });
    constexpr int kThreads = 8;
    constexpr int kRequests = 25;
    std::vector<std::vector<std::string>> mismatches(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRequests; ++i) {
                    const std::string id = std::to_string(t) + "-" + std::to_string(i);
                    try {
                        const HttpResponse response =
                            client.send(request("GET", "echo?id=" + id), {});
                        if (response.body != id || response.header("X-Echo") != id) {
                            mismatches[t].push_back(id + ": got " + response.body);
                        }
                    } catch (const std::exception& e) {
                        mismatches[t].push_back(id + ": " + e.what());
                    }
                }
            });
        }
    }
    for (const auto& own : mismatches) EXPECT_THAT(own, ::testing::IsEmpty());
    EXPECT_EQ(fake.requests().size(), size_t{kThreads * kRequests});
}

struct RefusedCase {
    const char* name;
    std::string url;       // sent as is when not empty
    std::string location;  // otherwise the fake redirects here
    CURLcode code;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlHttpClientRefusalTest : public CurlHttpClientTest,
                                  public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CurlHttpClientRefusalTest, FailsAsOther) {
    const RefusedCase& c = GetParam();
    HttpRequest r;
    if (c.url.empty()) {
        fake.on("GET", "/hop", FakeResponse{302, {{"Location", c.location}}, ""});
        r = request("GET", "hop");
    } else {
        r.url = c.url;
    }

    const TransportError e = failure(r);

    EXPECT_EQ(e.kind(), TransportError::Kind::other);
    EXPECT_EQ(e.code(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CurlHttpClientRefusalTest,
    ::testing::Values(
        RefusedCase{"FileScheme", "file:///etc/passwd", "", CURLE_UNSUPPORTED_PROTOCOL},
        RefusedCase{"FtpScheme", "ftp://127.0.0.1:1/x", "", CURLE_UNSUPPORTED_PROTOCOL},
        RefusedCase{"Malformed", "http://127.0.0.1:99999999/", "", CURLE_URL_MALFORMAT},
        RefusedCase{"RedirectToFile", "", "file:///etc/passwd", CURLE_UNSUPPORTED_PROTOCOL},
        RefusedCase{"RedirectLoop", "", "/hop", CURLE_TOO_MANY_REDIRECTS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurlHttpClientTest, RejectsHeadersThatWouldSplitTheRequest) {
    fake.on("GET", "/ping", FakeResponse{200, {}, "pong"});
    for (const HttpHeader& bad : {HttpHeader{"X-Note", "a\r\nX-Injected: 1"},
                                  HttpHeader{"Bad Name", "v"}, HttpHeader{"", "v"}}) {
        HttpRequest r = request("GET", "ping");
        r.headers.push_back(bad);
        EXPECT_EQ(failure(r).kind(), TransportError::Kind::other) << bad.name;
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST(CurlHttpClientHeaders, NamesCompareWithoutCase) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    for (const Case& c : {Case{"Content-Type", "content-type", true}, Case{"ETAG", "etag", true},
                          Case{"", "", true}, Case{"Accept", "Accept-Encoding", false},
                          Case{"X-A", "X_A", false}, Case{"\xC4", "\xE4", false}}) {
        EXPECT_EQ(headerNameEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    }
}

TEST(CurlHttpClientHeaders, SetHeaderReplacesEverySpellingInPlace) {
    HttpRequest r;
    r.headers = {{"accept", "text/html"},
                 {"Authorization", "Bearer a"},
                 {"ACCEPT", "*/*"},
                 {"X-Trace", "1"}};

    r.setHeader("Accept", "application/json");

    EXPECT_EQ(r.headers, (std::vector<HttpHeader>{{"Accept", "application/json"},
                                                  {"Authorization", "Bearer a"},
                                                  {"X-Trace", "1"}}));
    EXPECT_EQ(r.header("aCCept"), "application/json");

    r.setHeader("If-None-Match", "\"v1\"");
    EXPECT_EQ(r.headers.back(), (HttpHeader{"If-None-Match", "\"v1\""}));
}

TEST(CurlHttpClientHeaders, RemoveHeaderDropsEverySpelling) {
    HttpRequest r;
    r.headers = {{"authorization", "a"}, {"Accept", "b"}, {"AUTHORIZATION", "c"}};
    r.removeHeader("Authorization");
    EXPECT_EQ(r.headers, (std::vector<HttpHeader>{{"Accept", "b"}}));
    EXPECT_EQ(r.header("Authorization"), std::nullopt);
}

TEST(FakeService, DecodesQueryItemsInOrderAndKeepsTheRawQuery) {
    FakeService fake;
    CurlHttpClient client;
    HttpRequest r;
    r.url = fake.baseURL() + "search?b=2&a=x+y&a=x%2By&&empty=&bad=%zz&%C3%A9=%E2%82%AC";
    client.send(r, {});

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/search");
    EXPECT_EQ(seen[0].rawQuery, "b=2&a=x+y&a=x%2By&&empty=&bad=%zz&%C3%A9=%E2%82%AC");
    EXPECT_THAT(seen[0].query,
                ElementsAre(Pair("b", "2"), Pair("a", "x y"), Pair("a", "x+y"), Pair("empty", ""),
                            Pair("bad", "%zz"), Pair("\xC3\xA9", "\xE2\x82\xAC")));
}

TEST(FakeService, LaterRegistrationWinsAndUnroutedIsNotFound) {
    FakeService fake;
    CurlHttpClient client;
    fake.on("GET", "/card", FakeResponse{200, {}, "first"});
    fake.on("GET", "/card", FakeResponse{201, {}, "second"});
    HttpRequest r;
    r.url = fake.baseURL() + "card";

    EXPECT_EQ(client.send(r, {}).body, "second");
    r.method = "POST";
    EXPECT_EQ(client.send(r, {}).status, 404);
    r.url = fake.baseURL() + "card/1";
    r.method = "GET";
    EXPECT_EQ(client.send(r, {}).status, 404);
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST(FakeService, StopReleasesPendingDelays) {
    FakeService fake;
    fake.on("GET", "/stall", FakeResponse{200, {}, "late", std::chrono::seconds(60)});
    std::jthread caller([&fake] {
        CurlHttpClient client;
        HttpRequest r;
        r.url = fake.baseURL() + "stall";
        try {
            client.send(r, {});
        } catch (const TransportError&) {
            // Either outcome is fine; the call only has to end.
        }
    });
    while (fake.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto start = std::chrono::steady_clock::now();
    fake.stop();
    caller.join();
    const Seconds elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed.count(), 10.0);
}

}  // namespace
}  // namespace marrowby
