// What a page shows when loading from the service failed: a rate-limit cooldown with its
// countdown, or a message.
#pragma once

#include "MarrowbyCore/Store/StoreError.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace marrowby {

class LoadFailure {
public:
    // Steady time, so that a wall clock set back cannot stretch a countdown.
    using SteadyTime = std::chrono::steady_clock::time_point;

    // The farthest `until` lies ahead of the failure: a service that asks for more still shows
    // its own number of seconds, but the countdown ends after ten years.
    static constexpr std::chrono::seconds longestWait{std::int64_t{10} * 365 * 24 * 3600};

    static LoadFailure ofCooldown(SteadyTime until, std::int64_t seconds);
    static LoadFailure ofMessage(std::string text);

    // A rate-limited APIError becomes a cooldown of its seconds (at least 1) from `now`; any
    // other error its user-facing description, else a generic text.
    static LoadFailure from(const std::exception_ptr& error, SteadyTime now);
    // `E` is the error's own type: a base-class reference would lose the derived part.
    template <class E>
    static LoadFailure from(const E& error, SteadyTime now) {
        return from(std::make_exception_ptr(error), now);
    }

    [[nodiscard]] bool isCooldown() const;
    // The text of the failure state. For a cooldown it names the whole wait, so it does not
    // change while the countdown runs.
    [[nodiscard]] std::string message() const;
    // The cooldown's length as the service gave it; 0 for a message.
    [[nodiscard]] std::int64_t seconds() const;
    // When the cooldown ends; the steady clock's epoch for a message.
    [[nodiscard]] SteadyTime until() const;
    // Whole seconds still to wait, rounded up and never negative; none for a message.
    [[nodiscard]] std::optional<std::int64_t> secondsLeft(SteadyTime now) const;
    // The same failure; logs that a cooldown was shown on `screen`.
    [[nodiscard]] LoadFailure reported(std::string_view screen) const;

    bool operator==(const LoadFailure&) const = default;

private:
    struct Cooldown {
        SteadyTime until;
        std::int64_t seconds;
        bool operator==(const Cooldown&) const = default;
    };
    struct Message {
        std::string text;
        bool operator==(const Message&) const = default;
    };

    explicit LoadFailure(std::variant<Cooldown, Message> state) : m_state(std::move(state)) {}

    std::variant<Cooldown, Message> m_state;
};

// What a user is told of a store that cannot do what was asked; none for a cause without words
// of its own (the generic text then serves).
std::optional<std::string> storeProblemText(StoreError::Cause cause);

// The text a user may see for an error, or none: an APIError's or AccountError's own text, and
// the offline text for a TransportError of the offline kind. Never what(): store, decoding and
// other transport errors (cancellation too) carry texts for developers. A store error whose cause
// a user can act on gets the words for it.
std::optional<std::string> userFacingDescription(const std::exception_ptr& error);

}  // namespace marrowby
