// The secondary action: a clear cut-corner plate with a thin cyan outline, cyan text and glow.
#pragma once

#include "MarrowbyUI/Components/ChromeButton.h"

namespace marrowby {

class GlassButtonStyle final : public ChromeButton {
    Q_OBJECT

public:
    explicit GlassButtonStyle(const QString& text = {}, QWidget* parent = nullptr);

    static constexpr qreal padding = 14;
    static constexpr qreal glowRadius = 6;
    [[nodiscard]] static Look lookFor(bool enabled, bool hover);
};

}  // namespace marrowby
