// Roles for the home map's painted pieces, through one accessible-interface factory.
#pragma once

namespace marrowby {

// Installs the factory once: a checkable button for a station, one named element for the map
// legend and a heading for the hero's title.
void installHomeAccessibleFactory();

}  // namespace marrowby
