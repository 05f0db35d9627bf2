// Launch figures for the launch benchmarks: with TESMIRA_LAUNCH_PROBE=SECONDS set, the program
// writes "painted" to standard output when its first window has been painted, "value painted"
// when a window has painted the collection page's value from the collection read (not the
// page's reading state), then, SECONDS after the first frame, the longest stall of the GUI
// thread since that frame and its resident memory, and ends.
#pragma once

#include <cstdio>

class QApplication;
class QObject;

namespace marrowby::launchProbe {

// Does nothing unless the variable is set. Returns the probe, a child of `app` (deleting it ends
// the watch), or null.
QObject* installIfAsked(QApplication& app, std::FILE* out = stdout);

}  // namespace marrowby::launchProbe
