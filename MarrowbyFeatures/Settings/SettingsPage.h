// The body every settings tab shares.
#pragma once

class QVBoxLayout;
class QWidget;

namespace marrowby {

// Fills `tab` with the night background and a frameless vertical scroll area, and returns the
// scrolled column (with the tabs' margins and `spacing`) that the tab fills in.
QVBoxLayout* scrollingColumn(QWidget* tab, int spacing);

}  // namespace marrowby
