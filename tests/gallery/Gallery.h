// The gallery's shots: one stage per component and state, and the window of live examples.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace gallery {

struct Shot {
    QString name;                       // the PNG's file name without ".png"
    std::function<QWidget*()> build;    // the stage, not yet shown
    std::function<void(QWidget*)> act;  // pointer events and waits once it is shown; may be empty
};

// Every component in each of its states. Appearance flags a shot sets are reset afterwards.
[[nodiscard]] QList<Shot> shots();

// A window with a live example of every component, for looking at and for screenshots.
[[nodiscard]] QWidget* makeWindow();

// Turns the event loop until the stage's pending layouts have landed and every animation of a
// fixed length in it has run out (looping ones go on), or `timeoutMs` has passed.
void settleMotion(QWidget* root, int timeoutMs = 15'000);

}  // namespace gallery
