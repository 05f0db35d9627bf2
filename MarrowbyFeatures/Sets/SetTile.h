// The tile of one set in the sets overview: the logo in a framed box, the name and a details
// line; it lights up under the pointer.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace marrowby {

class AppModel;
class ImageLoader;
class ImageTicket;

// Painted without child widgets. The logo comes through the image loader from the set's `logo`
// resolved by the model's client; without one, or when it fails, the code box stands in.
class SetTile final : public QWidget, public Bleed {
    Q_OBJECT
public:
    SetTile(const AppModel& model, ImageLoader* images, CardSet set, QWidget* parent = nullptr);
    ~SetTile() override;

    [[nodiscard]] const CardSet& set() const { return m_set; }
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] const std::optional<QUrl>& logoURL() const { return m_logo; }
    // Whether the code box shows in place of the logo (none, or it failed).
    [[nodiscard]] bool showsCode() const;
    // The code box's text: the abbreviation, else the code (drawn upper-cased).
    [[nodiscard]] QString codeText() const;
    // "2023 · 230 cards", without the year when the set has no release date.
    [[nodiscard]] static QString details(const CardSet& set);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int boxHeight = 78;
    static constexpr int boxCut = 9;
    static constexpr int logoPadding = 12;
    static constexpr int stackSpacing = 6;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setHover(bool hover);
    void requestLogo();
    [[nodiscard]] int contentHeight() const;

    CardSet m_set;
    QPointer<ImageLoader> m_images;
    std::optional<QUrl> m_logo;
    std::unique_ptr<ImageTicket> m_ticket;
    QImage m_image;
    bool m_failed = false;
    bool m_hover = false;
    NeonText m_code;
    QString m_details;
};

}  // namespace marrowby
