// The launch services: telemetry, and those a later change fills in (the updater, the
// forced-update check and the application-location check), which do nothing yet.
#pragma once

namespace marrowby {

void startTelemetry();
void checkAppLocation();

class UpdateController final {
public:
    [[nodiscard]] static UpdateController& shared();
    void start();
    // No update feed yet: "Check for Updates…" stays disabled.
    [[nodiscard]] bool canCheckForUpdates() const { return false; }
};

}  // namespace marrowby
