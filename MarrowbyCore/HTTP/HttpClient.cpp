#include "MarrowbyCore/HTTP/HttpClient.h"

#include <algorithm>
#include <utility>

namespace marrowby {

namespace {

// Locale-free on purpose: header names are ASCII tokens, and std::tolower would consult the
// global locale.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<std::string> firstHeader(const std::vector<HttpHeader>& headers,
                                       std::string_view name) {
    for (const HttpHeader& h : headers) {
        if (headerNameEquals(h.name, name)) return h.value;
    }
    return std::nullopt;
}

}  // namespace

bool headerNameEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

void HttpRequest::setHeader(std::string_view name, std::string value) {
    // The new value takes the place of the first old one so the order of the others holds.
    auto first = std::find_if(headers.begin(), headers.end(),
                              [&](const HttpHeader& h) { return headerNameEquals(h.name, name); });
    if (first == headers.end()) {
        headers.push_back({std::string(name), std::move(value)});
        return;
    }
    *first = {std::string(name), std::move(value)};
    headers.erase(
        std::remove_if(std::next(first), headers.end(),
                       [&](const HttpHeader& h) { return headerNameEquals(h.name, name); }),
        headers.end());
}

void HttpRequest::removeHeader(std::string_view name) {
    std::erase_if(headers, [&](const HttpHeader& h) { return headerNameEquals(h.name, name); });
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    return firstHeader(headers, name);
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    return firstHeader(headers, name);
}

TransportError::TransportError(Kind kind, int code, std::string message)
    : m_kind(kind), m_code(code), m_message(std::move(message)) {}

}  // namespace marrowby
