// Launch figures for the launch benchmarks: with TESMIRA_LAUNCH_PROBE=SECONDS set, the program
// writes "painted" to standard output when its first window has been painted, then, SECONDS
// later, the longest stall of the GUI thread since then and its resident memory, and ends.
#pragma once

class QApplication;

namespace marrowby::launchProbe {

// Does nothing unless the variable is set.
void installIfAsked(QApplication& app);

}  // namespace marrowby::launchProbe
