// The gallery's pages of card images, tiles, price texts, chips, the empty state and the chart,
// with artwork served by a loopback server.
#pragma once

#include "Gallery.h"

class QVBoxLayout;

namespace gallery {

// Adds a shot per component and state of these pages.
void appendCardShots(QList<Shot>& shots);

// Live examples for the gallery window, one section per family.
void addCardSections(QVBoxLayout* column);

}  // namespace gallery
