// The oldest build the service still supports, and the rules that decide whether the running
// build falls below it. Pure: the caller brings the bytes and the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

namespace ForcedUpdate {
struct FetchOutcome;
}

class UpdateRequirement {
public:
    // Absent when the build is not a build number; a version that is not a version string is
    // dropped.
    static std::optional<UpdateRequirement> make(std::string_view minimumBuild,
                                                 std::optional<std::string_view> minimumVersion);

    // The release document's body: `failed` unless it is a JSON object.
    static ForcedUpdate::FetchOutcome parse(std::string_view body);

    // The stored copy: {"minimumBuild": ..., "minimumVersion": ...}, the version only when present.
    [[nodiscard]] std::string encode() const;
    // Throws DecodeError; a build that is not a build number is data corrupted at minimumBuild.
    static UpdateRequirement decode(std::string_view bytes);

    [[nodiscard]] const std::string& minimumBuild() const { return m_minimumBuild; }
    [[nodiscard]] const std::optional<std::string>& minimumVersion() const {
        return m_minimumVersion;
    }

    bool operator==(const UpdateRequirement&) const = default;

private:
    UpdateRequirement(std::string build, std::optional<std::string> version)
        : m_minimumBuild(std::move(build)), m_minimumVersion(std::move(version)) {}

    std::string m_minimumBuild;
    std::optional<std::string> m_minimumVersion;
};

namespace ForcedUpdate {

using TimePoint = std::chrono::system_clock::time_point;

inline constexpr std::chrono::seconds activationThrottle{1800};
inline constexpr std::chrono::seconds recheckInterval{21600};

struct Status {
    // Set exactly when the running build is below it.
    std::optional<UpdateRequirement> required;

    static Status ok() { return {}; }
    static Status requiredBy(UpdateRequirement requirement) { return {std::move(requirement)}; }
    [[nodiscard]] bool isRequired() const { return required.has_value(); }
    bool operator==(const Status&) const = default;
};

struct FetchOutcome {
    enum class Kind { fetched, failed };

    Kind kind = Kind::failed;
    // For `fetched`: what the service requires, absent when it names no usable build.
    std::optional<UpdateRequirement> requirement;

    static FetchOutcome fetched(std::optional<UpdateRequirement> requirement) {
        return {Kind::fetched, std::move(requirement)};
    }
    static FetchOutcome failed() { return {Kind::failed, std::nullopt}; }
    bool operator==(const FetchOutcome&) const = default;
};

enum class CheckReason { launch, becameActive, timer };

// 1 to 4 dot-separated groups of 1 to 18 ASCII digits, read as decimal; else absent.
std::optional<std::vector<std::uint64_t>> buildParts(std::string_view text);

// 1 to 4 dot-separated groups of 1 to 4 ASCII digits.
bool isValidVersion(std::string_view text);

// Whether `current` is below `minimum`, missing groups counting as 0; absent when either is not
// a build number.
std::optional<bool> compare(std::string_view current, std::string_view minimum);

Status status(const std::optional<std::string>& build,
              const std::optional<UpdateRequirement>& requirement);

bool shouldCheck(CheckReason reason, std::optional<TimePoint> lastAttempt, TimePoint now);

// The sentence the forced-update sheet shows; never names the build.
std::string message(const std::optional<std::string>& version,
                    const UpdateRequirement& requirement);

}  // namespace ForcedUpdate
}  // namespace marrowby
