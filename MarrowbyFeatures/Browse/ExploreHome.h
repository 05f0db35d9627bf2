// The home screen that Explore shows while its search text is empty.
#pragma once

#include "MarrowbyFeatures/RootView/AppContext.h"

#include <functional>

namespace marrowby {

// `setQuery` writes the search text (a suggestion the home screen offers); the page owns the
// widget and destroys it once the text is not empty.
[[nodiscard]] QWidget* makeExploreHome(const PageEnv& env,
                                       std::function<void(const QString&)> setQuery);

}  // namespace marrowby
