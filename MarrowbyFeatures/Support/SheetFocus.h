// Sheets hand the keyboard back to the window that showed them.
#pragma once

class QDialog;

namespace marrowby {

// When `sheet` hides, however it ends, the window of its parent is raised and activated again.
// Left alone, the window system may give activation to another top-level window, or to none,
// and the window's shortcuts would wait for a click.
void returnFocusWhenHidden(QDialog* sheet);

}  // namespace marrowby
