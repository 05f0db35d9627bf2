#include "MarrowbyCore/Accounts/AccountsClient.h"

#include "MarrowbyCore/Accounts/PKCE.h"
#include "MarrowbyCore/JSON/JSON.h"

#include <unicode/uchar.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace marrowby {

namespace {

using nlohmann::json;

bool isFormCharacter(char32_t c) {
    if (c == '-' || c == '.' || c == '_' || c == '~') return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) !=
           0;
}

std::string formEncode(std::string_view text) {
    return URLs::percentEncode(text, isFormCharacter);
}

// The card-data client's query encoding with ":" and "/" left readable.
std::string queryEncode(std::string_view text) {
    return URLs::percentEncode(
        text, [](char32_t c) { return URLs::isUnreserved(c) || c == ',' || c == ':' || c == '/'; });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding, as the authorization response is encoded: "+" is a space, %XX a byte; absent
// on a malformed escape.
std::optional<std::string> formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i] == '+' ? ' ' : text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

using Items = std::vector<QueryItem>;

}  // namespace

std::vector<QueryItem> AccountsClient::callbackItems(std::string_view text) {
    const std::size_t question = text.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = text.substr(question + 1);
    query = query.substr(0, query.find('#'));
    Items items;
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos) {
            auto name = formDecode(item.substr(0, eq));
            auto value = formDecode(item.substr(eq + 1));
            if (!name || !value) return {};
            items.push_back({std::move(*name), std::move(*value)});
        } else if (!formDecode(item)) {
            return {};
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return items;
}

namespace {

const std::string* queryValue(std::string_view name, const Items& items) {
    for (const QueryItem& item : items) {
        if (item.name == name) return &item.value;
    }
    return nullptr;
}

// A body that is not a JSON object reads as one without keys.
json errorObject(std::string_view body) {
    json value = json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return json::object();
    return value;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string statusCode(int status) {
    return "http_" + std::to_string(status);
}

std::optional<std::int64_t> integerMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

TokenPair tokenResponse(std::string_view body) {
    const json object = errorObject(body);
    auto access = stringMember(object, "access_token");
    auto refresh = stringMember(object, "refresh_token");
    if (!access || access->empty() || !refresh || refresh->empty()) {
        throw AccountError::invalidResponse("token response");
    }
    TokenPair pair;
    auto userId = stringMember(object, "user_id");
    pair.userId = userId ? std::move(*userId) : subjectClaim(*access);
    pair.accessToken = std::move(*access);
    pair.refreshToken = std::move(*refresh);
    pair.expiresIn = integerMember(object, "expires_in").value_or(900);
    pair.scope = stringMember(object, "scope");
    return pair;
}

AccountError tokenRefusal(int status, std::string_view body) {
    const json object = errorObject(body);
    const std::string code = stringMember(object, "error").value_or(statusCode(status));
    std::string detail = stringMember(object, "error_description")
                             .value_or(stringMember(object, "detail").value_or(std::string()));
    if (code == "invalid_grant") {
        return AccountError::signedOut(stringMember(object, "reason").value_or(std::move(detail)));
    }
    return AccountError::server(status, code,
                                detail.empty() ? std::nullopt : std::optional(std::move(detail)));
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

}  // namespace

AccountsClient::AccountsClient(AccountsConfig config, std::shared_ptr<HttpClient> http)
    : m_config(std::move(config)), m_http(std::move(http)) {}

AuthorizationRequest AccountsClient::authorizationURL(std::string verifier, std::string state,
                                                      bool signup) const {
    std::vector<QueryItem> items{
        {"client_id", m_config.clientID},       {"response_type", "code"},
        {"redirect_uri", m_config.redirectURI}, {"code_challenge", PKCE::challenge(verifier)},
        {"code_challenge_method", "S256"},      {"state", state}};
    if (signup) items.push_back({"screen", "signup"});
    return {url(m_config.issuer, AccountsConfig::authorizePath, items), std::move(state),
            std::move(verifier)};
}

std::string AccountsClient::handleCallback(std::string_view callbackURL,
                                           std::string_view expectedState) const {
    const std::string& redirect = m_config.redirectURI;
    const bool exact = callbackURL == redirect;
    if (!exact && !(callbackURL.starts_with(redirect) && callbackURL.size() > redirect.size() &&
                    callbackURL[redirect.size()] == '?')) {
        throw AccountError::invalidResponse("unexpected callback");
    }
    const Items items = exact ? Items{} : callbackItems(callbackURL);

    if (const std::string* iss = queryValue("iss", items)) {
        if (AccountsConfig::normalize(*iss) != m_config.issuer) {
            throw AccountError::issuerMismatch();
        }
    }
    const std::string* state = queryValue("state", items);
    if (const std::string* error = queryValue("error", items)) {
        if (state && *state != expectedState) throw AccountError::stateMismatch();
        if (*error == "access_denied") throw AccountError::accessDenied();
        const std::string* description = queryValue("error_description", items);
        throw AccountError::authorization(description ? *description : *error);
    }
    if (!state || expectedState.empty() || *state != expectedState) {
        throw AccountError::stateMismatch();
    }
    const std::string* code = queryValue("code", items);
    if (!code || code->empty()) throw AccountError::invalidResponse("no code");
    return *code;
}

TokenPair AccountsClient::exchange(const std::string& code, const std::string& verifier,
                                   std::stop_token stop) const {
    return postToken({{"grant_type", "authorization_code"},
                      {"client_id", m_config.clientID},
                      {"code", code},
                      {"redirect_uri", m_config.redirectURI},
                      {"code_verifier", verifier}},
                     std::move(stop));
}

TokenPair AccountsClient::refresh(const std::string& refreshToken, std::stop_token stop) const {
    return postToken({{"grant_type", "refresh_token"},
                      {"client_id", m_config.clientID},
                      {"refresh_token", refreshToken}},
                     std::move(stop));
}

TokenPair AccountsClient::postToken(const FormFields& fields, std::stop_token stop) const {
    const HttpResponse response =
        send(formRequest(url(m_config.issuer, AccountsConfig::tokenPath), fields), std::move(stop));
    if (response.status == 200) return tokenResponse(response.body);
    throw tokenRefusal(response.status, response.body);
}

void AccountsClient::revoke(const std::string& refreshToken, std::stop_token stop) const {
    const HttpResponse response = send(formRequest(url(m_config.issuer, AccountsConfig::revokePath),
                                                   {{"token", refreshToken},
                                                    {"token_type_hint", "refresh_token"},
                                                    {"client_id", m_config.clientID}}),
                                       std::move(stop));
    if (response.status != 200) throw AccountError::server(response.status, "revoke", std::nullopt);
}

HttpResponse AccountsClient::authorizedRequest(std::string method, std::string_view path,
                                               const std::string& accessToken,
                                               std::stop_token stop) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = url(m_config.apiBase, path);
    request.timeout = requestTimeout;
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + accessToken}};
    HttpResponse response = send(request, std::move(stop));
    if (!isSuccess(response.status)) throw error(response.status, response.body);
    return response;
}

AccountProfile AccountsClient::profile(const std::string& accessToken, std::stop_token stop) const {
    const HttpResponse response = authorizedRequest("GET", "/v1/me", accessToken, std::move(stop));
    try {
        return JSON::decode<AccountProfile>(response.body);
    } catch (const DecodeError&) {
        throw AccountError::invalidResponse("/v1/me");
    }
}

void AccountsClient::signOutEverywhere(const std::string& accessToken, std::stop_token stop) const {
    static_cast<void>(
        authorizedRequest("POST", "/v1/me/sessions/revoke", accessToken, std::move(stop)));
}

void AccountsClient::deleteAccount(const std::string& accessToken, std::stop_token stop) const {
    static_cast<void>(authorizedRequest("DELETE", "/v1/me", accessToken, std::move(stop)));
}

HttpResponse AccountsClient::send(const HttpRequest& request, std::stop_token stop) const {
    HttpResponse response;
    try {
        response = m_http->send(request, std::move(stop));
    } catch (const TransportError& failure) {
        throw AccountError::network(failure.what());
    }
    if (response.status == 0) throw AccountError::invalidResponse("not HTTP");
    return response;
}

HttpRequest AccountsClient::formRequest(std::string url, const FormFields& fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.timeout = requestTimeout;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json"}};
    request.body = formBody(fields);
    return request;
}

std::string AccountsClient::formBody(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += formEncode(name);
        body += '=';
        body += formEncode(value);
    }
    return body;
}

std::string AccountsClient::url(std::string_view base, std::string_view path,
                                const std::vector<QueryItem>& query) {
    std::string out(base);
    out += path;
    char separator = '?';
    for (const QueryItem& item : query) {
        out += separator;
        out += queryEncode(item.name);
        out += '=';
        out += queryEncode(item.value);
        separator = '&';
    }
    return out;
}

AccountError AccountsClient::error(int status, std::string_view body) {
    const json object = errorObject(body);
    std::string code = stringMember(object, "error").value_or(statusCode(status));
    std::optional<std::string> detail = stringMember(object, "detail");
    if (!detail) detail = stringMember(object, "message");
    if (status == 401) return AccountError::unauthorized(detail.value_or(std::move(code)));
    return AccountError::server(status, std::move(code), std::move(detail));
}

}  // namespace marrowby
