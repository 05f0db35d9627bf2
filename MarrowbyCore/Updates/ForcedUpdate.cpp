/*
 * Decides whether the running build is older than a required minimum and words the notice for it.
 * A fetched body goes through parse(), which treats an unusable minimum as no requirement, while
 * the output of encode() is read back by decode(), which throws instead. Both end in make(), which
 * lets through only a minimum build that buildParts() can read. status() compares the running
 * build with that minimum, and message() builds the text.
 */
#include "MarrowbyCore/Updates/ForcedUpdate.h"

#include "MarrowbyCore/JSON/JSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace marrowby {
namespace {

using nlohmann::json;

// The smallest number with 19 digits, so any whole number below it fits the 18 digits a piece may
// have in buildParts().
constexpr std::uint64_t kBuildLimit = 1'000'000'000'000'000'000ULL;  // 10^18

// Splits at every "." keeping empty pieces; absent beyond four pieces or when a piece is not
// 1 to `maxDigits` ASCII digits.
std::optional<std::vector<std::string_view>> digitGroups(std::string_view text,
                                                         std::size_t maxDigits) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The count is tested before the push, so a fifth piece fails. "1..2" and "1." fail on
        // their empty piece, as does an empty text.
        if (piece.empty() || piece.size() > maxDigits || pieces.size() == 4) return std::nullopt;
        if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        pieces.push_back(piece);
        if (dot == std::string_view::npos) return pieces;
        start = dot + 1;
    }
}

// A 64-bit value needs at most 20 digits, so the buffer can't run out. to_chars writes no
// terminator; the end comes from result.ptr.
std::string decimal(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, result.ptr);
}

// The build text of a "minimumBuild" value; absent for anything but a string or a whole number
// in [0, 10^18). Integers never pass through double, so they stay exact above 2^53.
std::optional<std::string> buildText(const json& value) {
    if (value.is_boolean()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    // In nlohmann::json is_number_integer() is also true for unsigned values, so this test has to
    // come first: get<std::int64_t>() would not preserve values above the signed range.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number >= kBuildLimit) return std::nullopt;
        return decimal(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || static_cast<std::uint64_t>(number) >= kBuildLimit) return std::nullopt;
        return decimal(static_cast<std::uint64_t>(number));
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is checked before the cast below, since converting a double that doesn't fit
        // is undefined. 12.0 becomes "12"; 12.5 is turned away.
        if (!std::isfinite(number) || number < 0 || number >= 1e18 || number != std::floor(number))
            return std::nullopt;
        return decimal(static_cast<std::uint64_t>(number));
    }
    return std::nullopt;
}

std::vector<AnyKey> buildPath() {
    return {AnyKey::named("minimumBuild")};
}

}  // namespace

// An unreadable build yields no requirement at all, while an unreadable version is merely dropped,
// because the comparison needs the build and the version only serves the message.
std::optional<UpdateRequirement> UpdateRequirement::make(
    std::string_view minimumBuild, std::optional<std::string_view> minimumVersion) {
    if (!ForcedUpdate::buildParts(minimumBuild)) return std::nullopt;
    std::optional<std::string> version;
    if (minimumVersion && ForcedUpdate::isValidVersion(*minimumVersion))
        version = std::string(*minimumVersion);
    return UpdateRequirement(std::string(minimumBuild), std::move(version));
}

// A body that isn't a JSON object is a failed fetch. An object whose minimum build is missing or
// unusable is a successful fetch without a requirement, which status() reports as ok.
ForcedUpdate::FetchOutcome UpdateRequirement::parse(std::string_view body) {
    using ForcedUpdate::FetchOutcome;
    const json document = JSON::parseDocument(body);
    if (document.is_discarded() || !document.is_object()) return FetchOutcome::failed();
    const auto build = document.find("minimumBuild");
    if (build == document.end()) return FetchOutcome::fetched(std::nullopt);
    const auto text = buildText(*build);
    if (!text) return FetchOutcome::fetched(std::nullopt);
    // The view points into `document`, which lives until make() has copied the text.
    std::optional<std::string_view> version;
    if (const auto found = document.find("minimumVersion");
        found != document.end() && found->is_string())
        version = found->get_ref<const std::string&>();
    return FetchOutcome::fetched(make(*text, version));
}

// An absent version leaves its key out, and decode() reads a missing key as no version, so the
// value survives the round trip.
std::string UpdateRequirement::encode() const {
    json object = json::object();
    object["minimumBuild"] = m_minimumBuild;
    if (m_minimumVersion) object["minimumVersion"] = *m_minimumVersion;
    return object.dump();
}

// Stricter than parse(): the build must be a string, as encode() writes it, and a number is a type
// mismatch. The checks run from missing to null to wrong type to unreadable, so each failure gets
// its own error kind.
UpdateRequirement UpdateRequirement::decode(std::string_view bytes) {
    using Kind = DecodeError::Kind;
    const json object = JSON::parseDocument(bytes);
    if (object.is_discarded())
        throw DecodeError(Kind::dataCorrupted, {}, "the given data was not valid JSON");
    if (!object.is_object()) throw DecodeError(Kind::typeMismatch, {}, "expected an object");
    const auto build = object.find("minimumBuild");
    if (build == object.end())
        throw DecodeError(Kind::keyNotFound, buildPath(), "no value for key \"minimumBuild\"");
    if (build->is_null())
        throw DecodeError(Kind::valueNotFound, buildPath(), "null where a value is required");
    if (!build->is_string())
        throw DecodeError(Kind::typeMismatch, buildPath(), "expected a string");
    // Anything but a valid version string reads as no version.
    std::optional<std::string_view> version;
    if (const auto found = object.find("minimumVersion");
        found != object.end() && found->is_string())
        version = found->get_ref<const std::string&>();
    auto requirement = make(build->get_ref<const std::string&>(), version);
    if (!requirement) throw DecodeError(Kind::dataCorrupted, buildPath(), "not a build number");
    return std::move(*requirement);
}

namespace ForcedUpdate {

std::optional<std::vector<std::uint64_t>> buildParts(std::string_view text) {
    const auto groups = digitGroups(text, 18);
    if (!groups) return std::nullopt;
    std::vector<std::uint64_t> parts;
    parts.reserve(groups->size());
    for (const auto group : *groups) {
        std::uint64_t value = 0;
        // The result needs no check: digitGroups() has let through 1 to 18 digits only, which
        // always fit in 64 bits.
        std::from_chars(group.data(), group.data() + group.size(), value);
        parts.push_back(value);
    }
    return parts;
}

// Takes one to four groups of at most four digits: "2024.10" passes, "20241.1" does not.
bool isValidVersion(std::string_view text) {
    return digitGroups(text, 4).has_value();
}

// True when `current` is older, absent when either text is unreadable. Groups compare as numbers
// from the left and missing ones count as 0, so "1.9" is older than "1.10", and "1.2" equals
// "1.2.0".
std::optional<bool> compare(std::string_view current, std::string_view minimum) {
    const auto a = buildParts(current);
    const auto b = buildParts(minimum);
    if (!a || !b) return std::nullopt;
    const std::size_t length = std::max(a->size(), b->size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t left = i < a->size() ? (*a)[i] : 0;
        const std::uint64_t right = i < b->size() ? (*b)[i] : 0;
        if (left != right) return left < right;
    }
    return false;
}

Status status(const std::optional<std::string>& build,
              const std::optional<UpdateRequirement>& requirement) {
    if (!build || !requirement) return Status::ok();
    // The comparison with true matters: an absent result is not equal to it, so a running build
    // that can't be read is never forced to update.
    if (compare(*build, requirement->minimumBuild()) == true)
        return Status::requiredBy(*requirement);
    return Status::ok();
}

// Only becameActive is throttled, and only after an earlier attempt; a gap of exactly
// activationThrottle is long enough.
bool shouldCheck(CheckReason reason, std::optional<TimePoint> lastAttempt, TimePoint now) {
    if (reason != CheckReason::becameActive || !lastAttempt) return true;
    return now - *lastAttempt >= activationThrottle;
}

// The two versions are independent: either one, when absent, falls back to wording without a
// number.
std::string message(const std::optional<std::string>& version,
                    const UpdateRequirement& requirement) {
    const std::string running =
        version ? "This version of Tesmira (" + *version + ")" : "This version of Tesmira";
    const std::string update = requirement.minimumVersion()
                                   ? "Update to Tesmira " + *requirement.minimumVersion()
                                   : "Update Tesmira";
    return running + " is no longer supported. " + update + " to keep using it.";
}

}  // namespace ForcedUpdate
}  // namespace marrowby
