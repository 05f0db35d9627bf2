// One set in the compact set list: code badge, name, code, release date, card count and how
// many of its cards the collection holds.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace marrowby {

class AppModel;
class ImageLoader;
class ImageTicket;

// Painted, without child widgets; a click opens the set's page on the enclosing stack. The
// symbol comes through the image loader when the set has one; the code badge stands in without
// one and when it fails.
class SetRow final : public QWidget {
    Q_OBJECT
public:
    SetRow(const AppModel& model, ImageLoader* images, CardSet set, QWidget* parent = nullptr);
    ~SetRow() override;

    [[nodiscard]] const CardSet& set() const { return m_set; }
    [[nodiscard]] int collected() const { return m_collected; }
    [[nodiscard]] const std::optional<QUrl>& symbolURL() const { return m_symbol; }
    // The badge shows without a symbol address and once the symbol failed to load.
    [[nodiscard]] bool showsBadge() const { return !m_symbol || m_failed; }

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
    void showEvent(QShowEvent* event) override;

private:
    void requestSymbol();

    CardSet m_set;
    int m_collected;
    QPointer<ImageLoader> m_images;
    std::optional<QUrl> m_symbol;
    std::unique_ptr<ImageTicket> m_ticket;
    QImage m_image;
    bool m_failed = false;
};

}  // namespace marrowby
