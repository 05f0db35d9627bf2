// The upper-cased caption above a field or a list.
#pragma once

#include "MarrowbyUI/Components/NeonLabel.h"

namespace marrowby {

// Mono 12 semibold with tracking 1 in the tertiary ink, read as a heading. The accessible name
// keeps the caller's case.
class FieldLabel final : public NeonLabel {
    Q_OBJECT

public:
    explicit FieldLabel(const QString& text, QWidget* parent = nullptr);
};

}  // namespace marrowby
