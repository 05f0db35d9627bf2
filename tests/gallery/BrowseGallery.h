// The gallery's shots of the browsing pages' views: the cooldown page and strip.
#pragma once

#include "Gallery.h"

namespace gallery {

// Adds a shot per cooldown view and state.
void appendBrowseShots(QList<Shot>& shots);

}  // namespace gallery
