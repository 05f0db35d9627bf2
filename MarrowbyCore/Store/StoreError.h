// The store's one error: the message SQLite gave for the failed call.
#pragma once

#include <exception>
#include <string>

namespace marrowby {

class StoreError final : public std::exception {
public:
    explicit StoreError(std::string message) : m_message(std::move(message)) {}

    // SQLite's text, "open failed", or "?" when SQLite gave none.
    [[nodiscard]] const std::string& message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}  // namespace marrowby
