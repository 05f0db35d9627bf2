// Roles for the painted components, through one accessible-interface factory.
#pragma once

namespace marrowby {

// Installs the factory once; the components call it when they are made. Headings for
// GlitchText and heading labels, a checkable button for GameChip, single named elements for
// BrandMark and GameTag, nothing for decorative parts.
void installAccessibleFactory();

}  // namespace marrowby
