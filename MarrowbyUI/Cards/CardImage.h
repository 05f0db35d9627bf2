// A card's artwork in the proportions of a trading card, with an optional holographic sheen that
// follows the pointer and a gentle 3D tilt.
#pragma once

#include "MarrowbyUI/Cards/CardArt.h"

#include <QPointer>
#include <QTransform>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace marrowby {

class ImageLoader;
class ImageTicket;

// Draws in the largest 63:88 rectangle that fits, and offers height-for-width. Without a URL, or
// when the download fails, it shows the placeholder card. One accessible image named after the
// card; the placeholder's texts are not read.
class CardImage final : public QWidget {
    Q_OBJECT

public:
    // `loader` serves the artwork; without one a URL reads as a failed download.
    CardImage(ImageLoader* loader, std::optional<QUrl> url, const QString& name, bool sheen,
              QWidget* parent = nullptr);
    ~CardImage() override;

    [[nodiscard]] const std::optional<QUrl>& url() const { return m_url; }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] bool sheen() const { return m_sheen; }
    [[nodiscard]] ArtPhase phase() const { return m_phase; }

    // The rectangle the card is drawn in.
    [[nodiscard]] QRectF cardRect() const { return CardArt::cardRect(QRectF(rect())); }

    // Where the pointer's effects stand: the tilt angles in degrees, and the sheen's centre in
    // unit coordinates of the card with its opacity.
    struct Pose {
        qreal yaw = 0;
        qreal pitch = 0;
        QPointF sheenCentre{0.3, 0.3};
        qreal sheenOpacity = 0.35;
        bool operator==(const Pose&) const = default;
    };
    [[nodiscard]] const Pose& pose() const { return m_pose; }
    // The pose the springs head for.
    [[nodiscard]] const Pose& targetPose() const { return m_target; }
    // The pose for a pointer (card coordinates) or none, with the tilt on or off.
    [[nodiscard]] static Pose poseFor(std::optional<QPointF> pointer, QSizeF size, bool tilt);
    // The projection of a pose's angles about the card's centre.
    [[nodiscard]] static QTransform tiltTransform(qreal yaw, qreal pitch, const QRectF& card);

    [[nodiscard]] bool tiltOn() const;
    [[nodiscard]] bool sheenLayerOn() const;

    // Opacity of the artwork or placeholder over the fill: fades from 0 to 1 after a change.
    [[nodiscard]] qreal fade() const { return m_fade; }

    static constexpr int fadeMs = 200;
    static constexpr int followMs = 250;
    static constexpr int settleMs = 500;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void requestArt();
    void ticketFinished();
    void setPhase(ArtPhase phase, bool animate);
    void pointerAt(std::optional<QPointF> local);
    void appearanceChanged();

    QPointer<ImageLoader> m_loader;
    std::optional<QUrl> m_url;
    QString m_name;
    bool m_sheen;
    ArtPhase m_phase;
    QImage m_art;
    std::unique_ptr<ImageTicket> m_ticket;
    qreal m_fade = 1;
    QVariantAnimation* m_fadeAnimation;
    Pose m_pose;
    Pose m_from;
    Pose m_target;
    QVariantAnimation* m_poseAnimation;
    CardArt m_layer;
    QImage m_sheened;  // the layer with the sheen, reused every frame
};

}  // namespace marrowby
