#include "MarrowbyCore/HTTP/URL.h"

#include "MarrowbyCore/HTTP/CurlLibrary.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <memory>

namespace marrowby::URLs {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl().urlCleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl().urlGet(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl().free(text);
    return out;
}

std::optional<std::string> scheme(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
    if (!url) return std::nullopt;
    const std::string copy(text);
    if (curl().urlSet(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return part(url.get(), CURLUPART_SCHEME);
}

}  // namespace

std::string percentEncode(std::string_view text, KeepRule keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Unicode::CodePoint c = Unicode::codePointAt(text, at);
        if (c.value >= 0 && keep(static_cast<char32_t>(c.value))) {
            out.append(text.substr(at, c.next - at));
        } else {
            for (; at < c.next; ++at) {
                const auto byte = static_cast<unsigned char>(text[at]);
                out += '%';
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            }
        }
        at = c.next;
    }
    return out;
}

bool isUnreserved(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string encodeSegment(std::string_view text) {
    return percentEncode(text, isUnreserved);
}

std::string encodeQueryComponent(std::string_view text) {
    return percentEncode(text, [](char32_t c) { return isUnreserved(c) || c == ','; });
}

std::string appendPath(std::string_view base, std::string_view path) {
    std::string out(base);
    while (!out.empty() && out.back() == '/') out.pop_back();
    std::size_t start = 0;
    while (start < path.size() && path[start] == '/') ++start;
    out += '/';
    out += path.substr(start);
    return out;
}

std::string withQuery(std::string url, const std::vector<QueryItem>& items) {
    char separator = '?';
    for (const auto& item : items) {
        url += separator;
        url += encodeQueryComponent(item.name);
        url += '=';
        url += encodeQueryComponent(item.value);
        separator = '&';
    }
    return url;
}

std::string path(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::size_t start = url.find('/', scheme + 3);
    if (start == std::string_view::npos) return {};
    const std::size_t end = url.find_first_of("?#", start);
    return std::string(url.substr(start, end == std::string_view::npos ? end : end - start));
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
    if (!url) return std::nullopt;
    const std::string baseText(base);
    const std::string referenceText(reference);
    if (!baseText.empty() &&
        curl().urlSet(url.get(), CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // With a base set, curl resolves a relative reference against it; an absolute one replaces it.
    if (curl().urlSet(url.get(), CURLUPART_URL, referenceText.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = part(url.get(), CURLUPART_SCHEME);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    return part(url.get(), CURLUPART_URL);
}

bool mayRedirect(std::string_view from, std::string_view to) {
    const auto target = scheme(to);
    if (!target || (*target != "http" && *target != "https")) return false;
    return *target == "https" || scheme(from) != "https";
}

}  // namespace marrowby::URLs
