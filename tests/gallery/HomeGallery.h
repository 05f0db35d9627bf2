// The gallery's pages of the home screen: the page at three widths in each state, both maps, the
// legend and the station panel, all on the loopback fake of the service.
#pragma once

#include "Gallery.h"

namespace gallery {

void appendHomeShots(QList<Shot>& shots);

}  // namespace gallery
