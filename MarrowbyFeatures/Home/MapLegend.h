// The key to the station marks under either map.
#pragma once

#include <QWidget>

namespace marrowby {

// Four fixed entries that wrap whole. Assistive technology reads it as one element naming them.
class MapLegend final : public QWidget {
    Q_OBJECT
public:
    explicit MapLegend(QWidget* parent = nullptr);

    struct Entry {
        const char* text;
        QColor fill;
        QColor ring;
        qreal ringWidth;
    };
    [[nodiscard]] static QList<Entry> entries();
    [[nodiscard]] QList<QWidget*> entryWidgets() const { return m_entries; }

private:
    QList<QWidget*> m_entries;
};

}  // namespace marrowby
