// Layout helpers of the home page.
#pragma once

#include <functional>

class QLayout;
class QWidget;

namespace marrowby {

class LoadFailure;

// The full-page wait of a rate-limited first load, with its retry.
QWidget* makeHomeCooldown(const LoadFailure& failure, std::function<void()> retry, QWidget* parent);

// The wrapping row of chips and legend entries, installed on `parent`.
QLayout* homeFlow(QWidget* parent, int spacing, int lineSpacing);

}  // namespace marrowby
