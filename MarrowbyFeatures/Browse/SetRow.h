// One set in the compact set list: code badge, name, code, release date, card count and how
// many of its cards the collection holds.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"

#include <QWidget>

#include <cstdint>

namespace marrowby {

class AppModel;

// Painted, without child widgets; a click opens the set's page on the enclosing stack.
class SetRow final : public QWidget {
    Q_OBJECT
public:
    SetRow(const AppModel& model, CardSet set, QWidget* parent = nullptr);

    [[nodiscard]] const CardSet& set() const { return m_set; }
    [[nodiscard]] int collected() const { return m_collected; }

    // Distinct card ids among the holdings whose cached summary belongs to the set; a holding
    // without a cached summary does not count.
    [[nodiscard]] static int collectedIn(const AppModel& model, std::int64_t setId);
    // The first three characters of the abbreviation (else the code), upper-cased.
    [[nodiscard]] static QString badge(const CardSet& set);
    [[nodiscard]] static QString accessibleText(const CardSet& set, int collected);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CardSet m_set;
    int m_collected;
};

}  // namespace marrowby
