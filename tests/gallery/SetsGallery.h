// The gallery's shots of the Sets pages: a single game's list of sets and a set page in
// check-off mode, on the demo catalogue.
#pragma once

#include "Gallery.h"

namespace gallery {

void appendSetsShots(QList<Shot>& shots);

}  // namespace gallery
