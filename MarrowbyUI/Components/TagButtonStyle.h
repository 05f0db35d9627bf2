// The primary action: a solid yellow cut-corner plate, dark upper-case text, a yellow glow.
#pragma once

#include "MarrowbyUI/Components/ChromeButton.h"

namespace marrowby {

class TagButtonStyle final : public ChromeButton {
    Q_OBJECT

public:
    explicit TagButtonStyle(const QString& text = {}, QWidget* parent = nullptr);

    static constexpr qreal padding = 16;
    static constexpr qreal glowRadius = 10;
    [[nodiscard]] static Look lookFor(bool enabled, bool hover);
};

}  // namespace marrowby
