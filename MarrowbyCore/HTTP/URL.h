// URL text as the core builds it: paths joined to a base, percent-encoded segments and query
// items, and references resolved against a base.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

struct QueryItem {
    std::string name;
    std::string value;
};

namespace URLs {

// The one percent-encoder: the UTF-8 code points `keep` accepts stay as their bytes; every other
// byte, those of ill-formed sequences included, becomes %XX (upper-case hex).
using KeepRule = bool (*)(char32_t);
std::string percentEncode(std::string_view text, KeepRule keep);

// The RFC 3986 unreserved characters: ASCII letters and digits and "-._~".
bool isUnreserved(char32_t c);

// Keeps the RFC 3986 unreserved characters; everything else becomes %XX (upper-case hex), so a
// slug or an id stays one path segment whatever it holds.
std::string encodeSegment(std::string_view text);

// The same for a query name or value, except that "," stays raw ("ids=12,34").
std::string encodeQueryComponent(std::string_view text);

// The base, exactly one "/", then the path (its own "/" separators kept).
std::string appendPath(std::string_view base, std::string_view path);

// Appends "?name=value&..." in the given order; no "?" without items.
std::string withQuery(std::string url, const std::vector<QueryItem>& items);

// The path of an absolute URL ("/v1/search" of "https://host/v1/search?q=a"); "" when none.
std::string path(std::string_view url);

// Resolves a reference against a base by RFC 3986; absent when either does not parse or the
// result's scheme is not http or https.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);

// Whether a redirect from `from` may go on to `to`: http or https only, and never from https
// down to http.
bool mayRedirect(std::string_view from, std::string_view to);

}  // namespace URLs
}  // namespace marrowby
