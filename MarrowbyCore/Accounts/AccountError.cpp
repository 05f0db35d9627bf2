#include "MarrowbyCore/Accounts/AccountError.h"

#include "TesmiraConfig.h"

#include <string_view>

namespace marrowby {

namespace {

// The host of the build's service address, read without libcurl: this runs while the first
// window is built, before libcurl is needed. The address as it is when it names no host.
std::string hostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // An IPv6 literal keeps its brackets; a port goes.
    const std::size_t close =
        !authority.empty() && authority.front() == '[' ? authority.find(']') : 0;
    if (close == std::string_view::npos) return std::string(url);
    authority = authority.substr(0, authority.find(':', close));
    if (authority.empty()) return std::string(url);
    return std::string(authority);
}

std::string describe(AccountError::Kind kind, const std::string& message, std::int64_t status,
                     const std::optional<std::string>& detail) {
    using Kind = AccountError::Kind;
    const std::string& host = AccountError::serviceHost();
    switch (kind) {
        case Kind::authorization:
            return "Sign-in didn't finish (" + message + "). Please try again.";
        case Kind::signedOut:
            return "You've been signed out of your Tesmira account. Sign in again to sync.";
        case Kind::unauthorized:
            return "Your Tesmira sign-in needs to be renewed.";
        case Kind::network:
            return "Tesmira can't reach " + host +
                   " right now. Check your connection and try again.";
        case Kind::server:
            if (detail) return *detail;
            return host + " answered " + std::to_string(status) + " (" + message +
                   "). Please try again.";
        case Kind::invalidResponse:
            return host + " sent an unexpected answer (" + message + ").";
        case Kind::notConfigured:
            return "Tesmira accounts aren't set up in this build.";
        case Kind::cancelled:
            return "Sign-in was cancelled.";
        case Kind::accessDenied:
            return "Sign-in was cancelled on the Tesmira page.";
        case Kind::stateMismatch:
        case Kind::issuerMismatch:
            return "The sign-in answer didn't match this request. Please try again.";
    }
    return {};
}

}  // namespace

AccountError::AccountError(Kind kind, std::string message, std::int64_t status,
                           std::optional<std::string> detail)
    : m_kind(kind),
      m_message(std::move(message)),
      m_status(status),
      m_detail(std::move(detail)),
      m_description(describe(m_kind, m_message, m_status, m_detail)) {}

const std::string& AccountError::serviceHost() {
    static const std::string host = hostOf(config::serviceBaseURL);
    return host;
}

AccountError AccountError::authorization(std::string reason) {
    return {Kind::authorization, std::move(reason), 0, std::nullopt};
}
AccountError AccountError::signedOut(std::string reason) {
    return {Kind::signedOut, std::move(reason), 0, std::nullopt};
}
AccountError AccountError::unauthorized(std::string detail) {
    return {Kind::unauthorized, std::move(detail), 0, std::nullopt};
}
AccountError AccountError::network(std::string description) {
    return {Kind::network, std::move(description), 0, std::nullopt};
}
AccountError AccountError::server(std::int64_t status, std::string code,
                                  std::optional<std::string> detail) {
    return {Kind::server, std::move(code), status, std::move(detail)};
}
AccountError AccountError::invalidResponse(std::string what) {
    return {Kind::invalidResponse, std::move(what), 0, std::nullopt};
}
AccountError AccountError::notConfigured() {
    return {Kind::notConfigured, {}, 0, std::nullopt};
}
AccountError AccountError::cancelled() {
    return {Kind::cancelled, {}, 0, std::nullopt};
}
AccountError AccountError::accessDenied() {
    return {Kind::accessDenied, {}, 0, std::nullopt};
}
AccountError AccountError::stateMismatch() {
    return {Kind::stateMismatch, {}, 0, std::nullopt};
}
AccountError AccountError::issuerMismatch() {
    return {Kind::issuerMismatch, {}, 0, std::nullopt};
}

std::string_view AccountError::code() const {
    switch (m_kind) {
        case Kind::authorization:
            return "authorization";
        case Kind::signedOut:
            return "signed_out";
        case Kind::unauthorized:
            return "unauthorized";
        case Kind::network:
            return "network";
        case Kind::server:
            return "server";
        case Kind::invalidResponse:
            return "invalid_response";
        case Kind::notConfigured:
            return "not_configured";
        case Kind::cancelled:
            return "cancelled";
        case Kind::accessDenied:
            return "access_denied";
        case Kind::stateMismatch:
            return "state";
        case Kind::issuerMismatch:
            return "issuer";
    }
    return {};
}

}  // namespace marrowby
