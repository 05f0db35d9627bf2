// Status codes of the secret-item calls. The numbers are the ones the keychain stores were
// written against, so their rules read the same whatever sits behind SecItemBackend.
#pragma once

#include <cstdint>

namespace marrowby::SecStatus {

inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t userCancelled = -128;
inline constexpr std::int32_t notAvailable = -25291;
inline constexpr std::int32_t notFound = -25300;
inline constexpr std::int32_t interactionNotAllowed = -25308;
// The program may not use the data-protection store; the stores then move to the legacy one.
inline constexpr std::int32_t missingEntitlement = -34018;

}  // namespace marrowby::SecStatus
