// The one error of the card-data clients, with the text each case shows the user.
#pragma once

#include "MarrowbyCore/API/ServerError.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

struct HttpResponse;

class APIError final : public std::exception {
public:
    enum class Kind { http, decoding, loginRequired, rateLimited, offline };

    static APIError http(std::int64_t status, std::string body);
    static APIError decoding(std::string text);
    static APIError loginRequired(LoginWall wall);
    static APIError rateLimited(std::int64_t seconds);
    static APIError offline();

    // The failure mapping of a refused answer: a login wall for a 403 that names one, the wait of
    // a 429 (Retry-After header, else the body's retry_after, else 5; at least 1), and otherwise
    // the status with the body as text. `response` may be absent; only its headers are read.
    static APIError fromAnswer(std::int64_t status, std::string_view body,
                               const HttpResponse* response);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::int64_t status() const { return m_number; }    // http only
    [[nodiscard]] const std::string& text() const { return m_text; }  // http body, decoding text
    [[nodiscard]] std::optional<LoginWall> loginWall() const { return m_wall; }
    [[nodiscard]] std::optional<std::int64_t> rateLimitSeconds() const;

    // The text a page shows when its load failed.
    [[nodiscard]] const std::string& errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const APIError& other) const {
        return m_kind == other.m_kind && m_number == other.m_number && m_text == other.m_text &&
               m_wall == other.m_wall;
    }

private:
    APIError(Kind kind, std::int64_t number, std::string text, std::optional<LoginWall> wall);

    Kind m_kind;
    std::int64_t m_number = 0;  // the status, or the seconds to wait
    std::string m_text;
    std::optional<LoginWall> m_wall;
    std::string m_description;
};

}  // namespace marrowby
