// Roles for the card, price, chip and chart components, through a second accessible factory.
#pragma once

namespace marrowby {

// Installs the factory once; the components call it when they are made. Single named elements
// for the card views, price texts and the empty state, a checkable button for Chip, and a chart
// with its description for PriceChart.
void installComponentAccessibleFactory();

}  // namespace marrowby
