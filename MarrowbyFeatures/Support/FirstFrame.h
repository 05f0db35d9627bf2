// Work that can wait until the user sees the first window: what the launch does before then
// delays the window.
#pragma once

#include <chrono>
#include <functional>

class QCoreApplication;
class QWidget;

namespace marrowby {

// Runs `then` once, on the GUI thread, in the turn after the first top-level window is exposed
// (its first frame is painted while the exposure is handled), or after `latest` if no window is
// exposed by then.
void afterFirstFrame(QCoreApplication& app, std::function<void()> then,
                     std::chrono::milliseconds latest);

// The same for `window`'s own first frame; nothing runs once the window is gone.
void afterFirstFrame(QWidget& window, std::function<void()> then, std::chrono::milliseconds latest);

}  // namespace marrowby
