// The launch services that live with the entry: telemetry and the application-location check,
// which does nothing on this platform.
#pragma once

namespace marrowby {

void startTelemetry();
void checkAppLocation();

}  // namespace marrowby
