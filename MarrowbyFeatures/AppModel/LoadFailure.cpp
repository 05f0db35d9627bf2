/*
 * Turns a caught exception into what a page can show, held as either a cooldown or a text. from()
 * looks for a rate-limit wait first and otherwise asks userFacingDescription() for words. The
 * accessors then read whichever alternative is held, with a neutral answer for the other. The
 * current time is passed in by the caller, so nothing here reads a clock.
 */
#include "MarrowbyFeatures/AppModel/LoadFailure.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Accounts/AccountError.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/WaitFormat.h"

namespace marrowby {

LoadFailure LoadFailure::ofCooldown(SteadyTime until, std::int64_t seconds) {
    return LoadFailure(Cooldown{until, seconds});
}

LoadFailure LoadFailure::ofMessage(std::string text) {
    return LoadFailure(Message{std::move(text)});
}

LoadFailure LoadFailure::from(const std::exception_ptr& error, SteadyTime now) {
    if (error) {
        try {
            // Rethrowing is how the type behind an exception_ptr is reached. An APIError without a
            // wait, like any other error, carries on to the message below.
            std::rethrow_exception(error);
        } catch (const APIError& apiError) {
            if (const auto wait = apiError.rateLimitSeconds()) {
                // Zero and negative waits become 1. The wait is capped before it is added to
                // `now`, since a huge count could overflow the time point. A wait of 400,000,000
                // seconds keeps that number in `seconds`, while `until` lies only 315,360,000
                // seconds ahead.
                const std::int64_t n = *wait >= 2 ? *wait : 1;
                const auto ahead = n < longestWait.count() ? std::chrono::seconds(n) : longestWait;
                return ofCooldown(now + ahead, n);
            }
        } catch (...) {
        }
    }
    // A null error also ends here and gets the generic text, because it has no description.
    return ofMessage(
        userFacingDescription(error).value_or("Something went wrong. Try again in a moment."));
}

bool LoadFailure::isCooldown() const {
    return std::holds_alternative<Cooldown>(m_state);
}

std::string LoadFailure::message() const {
    if (const auto* message = std::get_if<Message>(&m_state)) return message->text;
    const std::int64_t n = std::get<Cooldown>(m_state).seconds;
    // A wait of 599 seconds gets the short text, 600 the one that speaks of the network.
    if (n >= 600) {
        return "Tesmira has had more requests from this network than it can answer for now. "
               "Try again in " +
               WaitFormat::approx(n) + ".";
    }
    return "Too many requests right now. Try again in " + WaitFormat::approx(n) + ".";
}

std::int64_t LoadFailure::seconds() const {
    const auto* cooldown = std::get_if<Cooldown>(&m_state);
    return cooldown != nullptr ? cooldown->seconds : 0;
}

LoadFailure::SteadyTime LoadFailure::until() const {
    const auto* cooldown = std::get_if<Cooldown>(&m_state);
    return cooldown != nullptr ? cooldown->until : SteadyTime{};
}

std::optional<std::int64_t> LoadFailure::secondsLeft(SteadyTime now) const {
    const auto* cooldown = std::get_if<Cooldown>(&m_state);
    if (cooldown == nullptr) return std::nullopt;
    if (cooldown->until <= now) return 0;
    // Rounding down would show 0 while part of a second is still to wait; with 200 ms left this
    // gives 1.
    return std::chrono::ceil<std::chrono::seconds>(cooldown->until - now).count();
}

// Returns a copy, so it can be chained onto the making of a failure. Each call on a cooldown logs
// again, so call it once per failure shown; a message logs nothing.
LoadFailure LoadFailure::reported(std::string_view screen) const {
    if (const auto* cooldown = std::get_if<Cooldown>(&m_state)) {
        Telemetry::log(TelemetryEvent::cooldownShown(std::string(screen), cooldown->seconds));
    }
    return *this;
}

std::optional<std::string> storeProblemText(StoreError::Cause cause) {
    switch (cause) {
        case StoreError::Cause::space:
            return "There isn't enough free disk space to save your collection.";
        case StoreError::Cause::damaged:
            return "Your collection's file is damaged, so Tesmira can't read it.";
        case StoreError::Cause::access:
            return "Tesmira isn't allowed to read or write your collection's file.";
        case StoreError::Cause::other:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> userFacingDescription(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.errorDescription();
    } catch (const AccountError& accountError) {
        return accountError.errorDescription();
    } catch (const TransportError& transportError) {
        // Other transport kinds leave the handler without a text and reach the nullopt at the end.
        if (transportError.kind() == TransportError::Kind::offline)
            return APIError::offline().errorDescription();
    } catch (const StoreError& storeError) {
        return storeProblemText(storeError.cause());
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace marrowby
