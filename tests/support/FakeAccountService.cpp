#include "FakeAccountService.h"

#include "FakeService.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace marrowby::testsupport {

namespace {

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Unpadded Base64URL, written here with OpenSSL so the fake checks the client independently.
std::string base64url(const unsigned char* bytes, std::size_t length) {
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes,
                                        static_cast<int>(length));
    out.resize(static_cast<std::size_t>(written));
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

std::string base64url(std::string_view text) {
    return base64url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string s256(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("FakeAccountService: SHA-256 failed");
    }
    return base64url(digest, length);
}

std::string value(const std::vector<std::pair<std::string, std::string>>& items,
                  std::string_view name) {
    for (const auto& [key, v] : items) {
        if (key == name) return v;
    }
    return {};
}

FakeResponse json(int status, std::string body) {
    return {status, {{"Content-Type", "application/json"}}, std::move(body), {}};
}

FakeResponse invalidGrant(std::string_view description) {
    return json(400, R"({"error": "invalid_grant", "error_description": ")" +
                         std::string(description) + "\"}");
}

}  // namespace

struct FakeAccountService::State {
    std::shared_ptr<const Clock> clock;
    std::string issuer;
    AccountsConfig config;

    mutable std::mutex mutex;
    std::string userID = "user-1";
    std::map<std::string, std::string> profiles{
        {"user-1", R"({"id": "user-1", "email": "ada@example.com", "name": "Ada"})"}};
    std::chrono::seconds accessLifetime{3600};
    bool sendsUserID = true;
    std::string lastChallenge;
    int counter = 0;

    struct Grant {
        std::string challenge;
        std::string redirectURI;
        std::string clientID;
        std::string userID;
    };
    struct Token {
        int session = 0;
        std::string userID;
        std::chrono::system_clock::time_point expiry;  // access tokens only
        bool spent = false;                            // refresh tokens only
    };
    std::map<std::string, Grant> codes;
    std::map<std::string, Token> accessTokens;
    std::map<std::string, Token> refreshTokens;
    std::map<int, bool> sessionsAlive;
    std::map<std::pair<std::string, std::string>, std::deque<FakeResponse>> scripted;

    std::optional<FakeResponse> scriptedAnswer(const FakeRequest& request) {
        std::lock_guard lock(mutex);
        const auto it = scripted.find({request.method, request.path});
        if (it == scripted.end() || it->second.empty()) return std::nullopt;
        FakeResponse response = std::move(it->second.front());
        it->second.pop_front();
        return response;
    }

    // Call with `mutex` held.
    std::string tokenAnswer(int session, const std::string& user) {
        const auto now = clock->wallNow();
        const auto expiry = now + accessLifetime;
        const auto exp =
            std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch()).count();
        ++counter;
        const std::string access =
            base64url(R"({"alg":"none","typ":"JWT"})") + "." +
            base64url(R"({"sub":")" + user + R"(","exp":)" + std::to_string(exp) + R"(,"jti":)" +
                      std::to_string(counter) + "}") +
            "." + base64url("unsigned");
        const std::string refresh = "rt-" + std::to_string(counter) + "-" + user;
        accessTokens[access] = {session, user, expiry, false};
        refreshTokens[refresh] = {session, user, {}, false};
        std::string body = R"({"access_token": ")" + access + R"(", "refresh_token": ")" + refresh +
                           R"(", "token_type": "Bearer", "expires_in": )" +
                           std::to_string(accessLifetime.count());
        if (sendsUserID) body += R"(, "user_id": ")" + user + "\"";
        return body + "}";
    }

    // Call with `mutex` held.
    int newSession() {
        const int session = static_cast<int>(sessionsAlive.size()) + 1;
        sessionsAlive[session] = true;
        return session;
    }

    // Call with `mutex` held: the user of a live bearer token.
    std::optional<std::string> bearer(const FakeRequest& request) const {
        const auto header = request.header("Authorization");
        if (!header || !header->starts_with("Bearer ")) return std::nullopt;
        const auto it = accessTokens.find(header->substr(7));
        if (it == accessTokens.end() || !sessionsAlive.at(it->second.session) ||
            it->second.expiry <= clock->wallNow()) {
            return std::nullopt;
        }
        return it->second.userID;
    }

    // Call with `mutex` held.
    void endSessionsOf(const std::string& user) {
        for (const auto& [token, record] : refreshTokens) {
            if (record.userID == user) sessionsAlive[record.session] = false;
        }
    }

    FakeResponse authorize(const FakeRequest& request) {
        const auto& q = request.query;
        if (value(q, "client_id") != config.clientID || value(q, "response_type") != "code" ||
            value(q, "redirect_uri") != config.redirectURI ||
            value(q, "code_challenge_method") != "S256" || value(q, "code_challenge").empty() ||
            value(q, "state").empty()) {
            return {400, {}, "bad authorization request", {}};
        }
        std::lock_guard lock(mutex);
        const std::string code = "code-" + std::to_string(++counter);
        codes[code] = {value(q, "code_challenge"), value(q, "redirect_uri"), value(q, "client_id"),
                       userID};
        lastChallenge = value(q, "code_challenge");
        const std::string location = value(q, "redirect_uri") + "?code=" + code +
                                     "&state=" + percentEncode(value(q, "state")) +
                                     "&iss=" + percentEncode(issuer);
        return {302, {{"Location", location}}, "", {}};
    }

    FakeResponse token(const FakeRequest& request) {
        const auto fields = formFields(request.body);
        if (value(fields, "client_id") != config.clientID) {
            return json(401, R"({"error": "invalid_client"})");
        }
        std::lock_guard lock(mutex);
        const std::string grantType = value(fields, "grant_type");
        if (grantType == "authorization_code") {
            const auto it = codes.find(value(fields, "code"));
            if (it == codes.end()) return invalidGrant("unknown or used code");
            const Grant grant = it->second;
            codes.erase(it);  // a code works once, also when the exchange fails
            if (value(fields, "redirect_uri") != grant.redirectURI) {
                return invalidGrant("redirect_uri");
            }
            if (s256(value(fields, "code_verifier")) != grant.challenge) {
                return invalidGrant("code_verifier");
            }
            return json(200, tokenAnswer(newSession(), grant.userID));
        }
        if (grantType == "refresh_token") {
            const auto it = refreshTokens.find(value(fields, "refresh_token"));
            if (it == refreshTokens.end() || it->second.spent ||
                !sessionsAlive.at(it->second.session)) {
                return invalidGrant("refresh token");
            }
            it->second.spent = true;
            const Token spent = it->second;
            return json(200, tokenAnswer(spent.session, spent.userID));
        }
        return json(400, R"({"error": "unsupported_grant_type"})");
    }

    FakeResponse revoke(const FakeRequest& request) {
        const auto fields = formFields(request.body);
        std::lock_guard lock(mutex);
        const auto it = refreshTokens.find(value(fields, "token"));
        if (it != refreshTokens.end()) sessionsAlive[it->second.session] = false;
        return {200, {}, "", {}};
    }

    FakeResponse me(const FakeRequest& request) {
        std::lock_guard lock(mutex);
        const auto user = bearer(request);
        if (!user) return json(401, R"({"error": "invalid_token", "detail": "token expired"})");
        if (request.method == "DELETE") {
            endSessionsOf(*user);
            profiles.erase(*user);
            return {204, {}, "", {}};
        }
        const auto profile = profiles.find(*user);
        if (profile == profiles.end()) return json(404, R"({"error": "not_found"})");
        return json(200, profile->second);
    }

    FakeResponse revokeSessions(const FakeRequest& request) {
        std::lock_guard lock(mutex);
        const auto user = bearer(request);
        if (!user) return json(401, R"({"error": "invalid_token"})");
        endSessionsOf(*user);
        return {204, {}, "", {}};
    }
};

FakeAccountService::FakeAccountService(std::shared_ptr<const Clock> clock)
    : m_service(std::make_unique<FakeService>()), m_state(std::make_shared<State>()) {
    std::string base = m_service->baseURL();
    base.pop_back();  // the trailing "/"
    m_state->clock = std::move(clock);
    m_state->issuer = base;
    m_state->config = AccountsConfig(base, std::nullopt, AccountsConfig::defaultClientID(),
                                     AccountsConfig::defaultRedirectURI(),
                                     AccountsConfig::defaultCallbackScheme());

    const auto route = [this](std::string method, std::string path,
                              FakeResponse (State::*answer)(const FakeRequest&)) {
        m_service->on(method, path, [state = m_state, answer](const FakeRequest& request) {
            if (auto scripted = state->scriptedAnswer(request)) return *scripted;
            return ((*state).*answer)(request);
        });
    };
    route("GET", "/oauth/authorize", &State::authorize);
    route("POST", "/oauth/token", &State::token);
    route("POST", "/oauth/revoke", &State::revoke);
    route("GET", "/v1/me", &State::me);
    route("DELETE", "/v1/me", &State::me);
    route("POST", "/v1/me/sessions/revoke", &State::revokeSessions);
}

FakeAccountService::~FakeAccountService() {
    stop();
}

std::string FakeAccountService::issuer() const {
    return m_state->issuer;
}

AccountsConfig FakeAccountService::config() const {
    return m_state->config;
}

void FakeAccountService::setUser(std::string id, std::string profileBody) {
    std::lock_guard lock(m_state->mutex);
    m_state->profiles[id] = std::move(profileBody);
    m_state->userID = std::move(id);
}

void FakeAccountService::setAccessLifetime(std::chrono::seconds lifetime) {
    std::lock_guard lock(m_state->mutex);
    m_state->accessLifetime = lifetime;
}

void FakeAccountService::setSendsUserID(bool sends) {
    std::lock_guard lock(m_state->mutex);
    m_state->sendsUserID = sends;
}

TokenPair FakeAccountService::issueSession() {
    std::string body;
    TokenPair pair;
    {
        std::lock_guard lock(m_state->mutex);
        pair.userId = m_state->userID;
        body = m_state->tokenAnswer(m_state->newSession(), pair.userId);
    }
    const auto object = nlohmann::json::parse(body);
    pair.accessToken = object.at("access_token").get<std::string>();
    pair.refreshToken = object.at("refresh_token").get<std::string>();
    pair.expiresIn = object.at("expires_in").get<std::int64_t>();
    return pair;
}

void FakeAccountService::revokeSessions(const std::string& userID) {
    std::lock_guard lock(m_state->mutex);
    m_state->endSessionsOf(userID);
}

void FakeAccountService::script(std::string method, std::string path, FakeResponse response) {
    std::lock_guard lock(m_state->mutex);
    m_state->scripted[{std::move(method), std::move(path)}].push_back(std::move(response));
}

std::vector<FakeRequest> FakeAccountService::requests() const {
    return m_service->requests();
}

std::vector<FakeRequest> FakeAccountService::requests(std::string_view method,
                                                      std::string_view path) const {
    std::vector<FakeRequest> matching;
    for (FakeRequest& request : m_service->requests()) {
        if (request.method == method && request.path == path) matching.push_back(request);
    }
    return matching;
}

std::string FakeAccountService::lastChallenge() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->lastChallenge;
}

void FakeAccountService::stop() {
    m_service->stop();
}

std::string FakeAccountService::browse(const std::string& authorizeUrl) {
    const std::size_t scheme = authorizeUrl.find("://");
    const std::size_t pathStart =
        scheme == std::string::npos ? std::string::npos : authorizeUrl.find('/', scheme + 3);
    if (pathStart == std::string::npos) throw std::runtime_error("browse: not an absolute URL");
    httplib::Client client(authorizeUrl.substr(0, pathStart));
    client.set_follow_location(false);
    client.set_url_encode(false);  // the target goes out exactly as the client built it
    const auto result = client.Get(authorizeUrl.substr(pathStart));
    if (!result) throw std::runtime_error("browse: no answer");
    if (result->status != 302 || !result->has_header("Location")) {
        throw std::runtime_error("browse: answer " + std::to_string(result->status));
    }
    return result->get_header_value("Location");
}

std::vector<std::pair<std::string, std::string>> FakeAccountService::formFields(
    std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view item = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            fields.emplace_back(formDecode(item), std::string());
        } else {
            fields.emplace_back(formDecode(item.substr(0, eq)), formDecode(item.substr(eq + 1)));
        }
    }
    return fields;
}

}  // namespace marrowby::testsupport
