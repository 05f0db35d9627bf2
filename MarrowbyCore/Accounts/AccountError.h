// The one error of the accounts client and the account model, with the text the user sees and a
// stable code per case.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

// Thrown by the accounts client and kept by the account model as the failure of the last
// sign-in. Texts that name the service use the host of the build's service base URL.
class AccountError final : public std::exception {
public:
    enum class Kind {
        authorization,    // the sign-in did not finish; payload: the reason
        signedOut,        // the session is over; payload: the reason (may be empty)
        unauthorized,     // an account endpoint refused the access token; payload: the detail
        network,          // the service was not reachable; payload: the transport's text
        server,           // the service refused; status, code and optional detail
        invalidResponse,  // the answer was unusable; payload: what was wrong
        notConfigured,
        cancelled,
        accessDenied,
        stateMismatch,
        issuerMismatch,
    };

    static AccountError authorization(std::string reason);
    static AccountError signedOut(std::string reason);
    static AccountError unauthorized(std::string detail);
    static AccountError network(std::string description);
    static AccountError server(std::int64_t status, std::string code,
                               std::optional<std::string> detail);
    static AccountError invalidResponse(std::string what);
    static AccountError notConfigured();
    static AccountError cancelled();
    static AccountError accessDenied();
    static AccountError stateMismatch();
    static AccountError issuerMismatch();

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The text payload of the cases that carry one; for `server` its code.
    [[nodiscard]] const std::string& message() const { return m_message; }
    [[nodiscard]] std::int64_t status() const { return m_status; }  // server only
    [[nodiscard]] const std::optional<std::string>& detail() const { return m_detail; }

    // The user-facing text.
    [[nodiscard]] const std::string& errorDescription() const { return m_description; }
    // The stable short code of the case; the payload does not change it.
    [[nodiscard]] std::string_view code() const;
    const char* what() const noexcept override { return m_description.c_str(); }

    // Same case and equal payloads; an absent detail equals only an absent one.
    bool operator==(const AccountError& other) const {
        return m_kind == other.m_kind && m_message == other.m_message &&
               m_status == other.m_status && m_detail == other.m_detail;
    }

    // The host the texts name: that of the build's service base URL.
    static const std::string& serviceHost();

private:
    AccountError(Kind kind, std::string message, std::int64_t status,
                 std::optional<std::string> detail);

    Kind m_kind;
    std::string m_message;
    std::int64_t m_status = 0;
    std::optional<std::string> m_detail;
    std::string m_description;
};

}  // namespace marrowby
