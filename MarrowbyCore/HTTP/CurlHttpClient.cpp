#include "MarrowbyCore/HTTP/CurlHttpClient.h"

#include "MarrowbyCore/HTTP/CurlLibrary.h"
#include "MarrowbyCore/HTTP/URL.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowby {

namespace {

void initCurlOnce() {
    // curl_global_init must run once before any other curl call; call_once keeps that true even
    // when clients are created on several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        const CurlLibrary* lib = nullptr;
        try {
            lib = &curl();
        } catch (const std::runtime_error& error) {
            throw TransportError(TransportError::Kind::other, 0, error.what());
        }
        if (const CURLcode code = lib->globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            throw TransportError(TransportError::Kind::other, static_cast<int>(code),
                                 std::string("curl_global_init: ") + lib->easyStrerror(code));
        }
    });
}

// The single place that turns a curl failure into a TransportError. `detail` is curl's error
// buffer, which describes the failure and never carries header values.
TransportError transportError(CURLcode code, bool stopRequested, const std::string& detail) {
    TransportError::Kind kind = TransportError::Kind::other;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2_STREAM:
            kind = TransportError::Kind::offline;
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            if (stopRequested) kind = TransportError::Kind::cancelled;
            break;
        default:
            break;
    }
    std::string message = curl().easyStrerror(code);
    if (!detail.empty()) message += ": " + detail;
    return TransportError(kind, static_cast<int>(code), std::move(message));
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl().easyCleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr const char* kTooLarge = "The service sent an answer too large to read.";

// Everything the callbacks of one transfer write to.
struct Transfer {
    CURL* handle = nullptr;
    std::stop_token stop;
    std::size_t maxBody = 0;
    std::string url;  // of the latest request sent, redirects included
    bool tooLarge = false;
    bool downgraded = false;
    std::vector<HttpHeader> headers;
    std::string body;
};

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto* transfer = static_cast<Transfer*>(userdata);
    const size_t length = size * count;
    // Counted after content decoding, so a small compressed answer cannot unpack past the cap.
    if (length > transfer->maxBody - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0;  // curl reports CURLE_WRITE_ERROR
    }
    try {
        transfer->body.append(data, length);
        return length;
    } catch (...) {
        return 0;
    }
}

// Runs before every request of the transfer, the redirected ones included, once connected and
// before anything is sent.
int onPrerequest(void* userdata, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(userdata);
    char* url = nullptr;
    if (curl().easyGetinfo(transfer->handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK ||
        url == nullptr) {
        return CURL_PREREQFUNC_ABORT;
    }
    try {
        if (transfer->url != url) {
            if (!URLs::mayRedirect(transfer->url, url)) {
                transfer->downgraded = true;
                return CURL_PREREQFUNC_ABORT;
            }
            transfer->url = url;
        }
        return CURL_PREREQFUNC_OK;
    } catch (...) {
        return CURL_PREREQFUNC_ABORT;
    }
}

std::string_view trimmed(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto* transfer = static_cast<Transfer*>(userdata);
    const size_t length = size * count;
    const std::string_view line(data, length);
    try {
        // Every status line opens a new answer (redirect, 100 Continue, proxy CONNECT); only the
        // last answer's headers are kept.
        if (line.starts_with("HTTP/")) {
            transfer->headers.clear();
        } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // Obsolete line folding continues the previous value.
            if (!transfer->headers.empty()) {
                std::string& value = transfer->headers.back().value;
                value += ' ';
                value += trimmed(line);
            }
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            transfer->headers.push_back({std::string(trimmed(line.substr(0, colon))),
                                         std::string(trimmed(line.substr(colon + 1)))});
        }
        return length;
    } catch (...) {
        return 0;
    }
}

int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(userdata)->stop.stop_requested() ? 1 : 0;
}

template <class Value>
void setOption(CURL* handle, CURLoption option, Value value) {
    if (const CURLcode code = curl().easySetopt(handle, option, value); code != CURLE_OK) {
        throw transportError(code, false, "could not configure the request");
    }
}

bool isToken(std::string_view s) {
    static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void append(Slist& list, const std::string& line) {
    curl_slist* grown = curl().slistAppend(list.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    static_cast<void>(list.release());
    list.reset(grown);
}

}  // namespace

// DNS answers and TLS sessions live in one share object. Connections do not: libcurl does not
// support a shared connection cache used by concurrent threads, so each easy handle keeps its
// own and idle handles go back to a pool, which hands their open connections to the next request.
struct CurlHttpClient::Shared {
    static constexpr size_t kMaxIdleHandles = 16;

    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;  // one per kind of shared data
    std::mutex poolMutex;
    std::vector<CURL*> idle;

    Shared() {
        idle.reserve(kMaxIdleHandles);  // release() runs in a destructor and must not allocate
        share = curl().shareInit();
        if (share == nullptr) {
            throw TransportError(TransportError::Kind::other, 0, "curl_share_init failed");
        }
        curl().shareSetopt(share, CURLSHOPT_USERDATA, this);
        curl().shareSetopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl().shareSetopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl().shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl().shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() {
        // Handles first: they still refer to the share.
        for (CURL* handle : idle) curl().easyCleanup(handle);
        curl().shareCleanup(share);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    EasyHandle acquire() {
        {
            std::lock_guard lock(poolMutex);
            if (!idle.empty()) {
                EasyHandle handle(idle.back());
                idle.pop_back();
                return handle;
            }
        }
        EasyHandle handle(curl().easyInit());
        if (!handle) throw TransportError(TransportError::Kind::other, 0, "curl_easy_init failed");
        // curl_easy_reset keeps the share, so this holds for the handle's whole life.
        setOption(handle.get(), CURLOPT_SHARE, share);
        return handle;
    }

    void release(EasyHandle handle) noexcept {
        // Drops the options, which point into the finished request, but keeps the connections.
        curl().easyReset(handle.get());
        std::lock_guard lock(poolMutex);
        if (idle.size() < kMaxIdleHandles) idle.push_back(handle.release());
    }

    // One request's hold on a pooled handle; gives it back on every way out of send().
    class Lease {
    public:
        explicit Lease(Shared& shared) : m_shared(shared), m_handle(shared.acquire()) {}
        ~Lease() { m_shared.release(std::move(m_handle)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        CURL* get() const { return m_handle.get(); }

    private:
        Shared& m_shared;
        EasyHandle m_handle;
    };

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* userptr) {
        static_cast<Shared*>(userptr)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* userptr) {
        static_cast<Shared*>(userptr)->locks[static_cast<size_t>(data)].unlock();
    }
};

CurlHttpClient::CurlHttpClient() = default;

CurlHttpClient::Shared& CurlHttpClient::shared() {
    // A failed global setup throws out of call_once, so the next request tries again.
    std::call_once(m_sharedOnce, [this] {
        initCurlOnce();
        m_shared = std::make_unique<Shared>();
    });
    return *m_shared;
}

CurlHttpClient::~CurlHttpClient() = default;

HttpResponse CurlHttpClient::send(const HttpRequest& request, std::stop_token stop) {
    if (stop.stop_requested()) {
        throw TransportError(TransportError::Kind::cancelled, 0, "cancelled before sending");
    }
    if (!isToken(request.method)) {
        throw TransportError(TransportError::Kind::other, 0, "invalid request method");
    }

    // Exactly the request's headers, in order; the empty entries switch off what curl would
    // otherwise add on its own (a form Content-Type, Accept: */*, Expect: 100-continue).
    const std::string& method = request.method;
    const bool sendsBody = method == "POST" || method == "PUT" || method == "PATCH" ||
                           (!request.body.empty() && method != "HEAD");
    Slist headers;
    for (const HttpHeader& h : request.headers) {
        if (!isToken(h.name) || !isFieldValue(h.value)) {
            throw TransportError(TransportError::Kind::other, 0, "invalid request header");
        }
        // "Name;" is how curl spells a header with an empty value; "Name:" would delete it.
        append(headers, h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    if (!request.header("Content-Type")) append(headers, "Content-Type:");
    if (!request.header("Accept")) append(headers, "Accept:");
    if (sendsBody && !request.header("Expect")) append(headers, "Expect:");

    Transfer transfer;
    transfer.stop = stop;
    transfer.maxBody = request.maxBodyBytes;
    transfer.url = request.url;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Declared after everything its options point into, so it is reset before they go away.
    const Shared::Lease easy(shared());
    CURL* handle = easy.get();
    transfer.handle = handle;
    // A 307 or 308 would send the body again, with its secrets, to wherever Location points.
    const bool followsRedirects = method == "GET" && request.body.empty();

    setOption(handle, CURLOPT_HTTPHEADER, headers.get());
    setOption(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(handle, CURLOPT_URL, request.url.c_str());
    setOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_FOLLOWLOCATION, followsRedirects ? 1L : 0L);
    setOption(handle, CURLOPT_MAXREDIRS, 10L);
    setOption(handle, CURLOPT_PREREQFUNCTION, &onPrerequest);
    setOption(handle, CURLOPT_PREREQDATA, &transfer);
    // The declared length is refused before the body is read; onBody counts what arrives.
    if (request.maxBodyBytes > 0 &&
        request.maxBodyBytes < static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())) {
        setOption(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    }
    setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_ACCEPT_ENCODING, "");

    // An idle timeout rather than a total one: a large answer that keeps flowing may take as
    // long as it needs, a silent peer fails after `timeout`.
    const long timeoutMs = std::max<long>(1, static_cast<long>(request.timeout.count()));
    setOption(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    setOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(handle, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (timeoutMs + 999) / 1000));
    // The total limit comes only on request: a peer that trickles a byte a second never trips
    // the idle timeout.
    if (request.deadline) {
        setOption(handle, CURLOPT_TIMEOUT_MS,
                  std::max<long>(1, static_cast<long>(request.deadline->count())));
    }

    setOption(handle, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(handle, CURLOPT_WRITEDATA, &transfer);
    setOption(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(handle, CURLOPT_HEADERDATA, &transfer);
    setOption(handle, CURLOPT_NOPROGRESS, 0L);
    setOption(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
    setOption(handle, CURLOPT_XFERINFODATA, &transfer);

    if (method == "HEAD") {
        setOption(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !sendsBody) {
        setOption(handle, CURLOPT_HTTPGET, 1L);
    } else if (method != "POST") {
        setOption(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sendsBody) {
        setOption(handle, CURLOPT_POST, 1L);
        setOption(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(request.body.size()));
        setOption(handle, CURLOPT_POSTFIELDS, request.body.data());
    }

    const CURLcode code = curl().easyPerform(handle);
    if (code != CURLE_OK) {
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            throw TransportError(TransportError::Kind::tooLarge, static_cast<int>(code), kTooLarge);
        }
        if (transfer.downgraded) {
            throw TransportError(TransportError::Kind::other, static_cast<int>(code),
                                 "refused a redirect from https to http");
        }
        throw transportError(code, stop.stop_requested(), errorBuffer);
    }

    long status = 0;
    curl().easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);

    HttpResponse response;
    response.status = static_cast<int>(status);
    response.headers = std::move(transfer.headers);
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace marrowby
