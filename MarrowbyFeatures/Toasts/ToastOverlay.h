// The toasts of the app model over one hosting window: stacked at the bottom centre, the newest
// lowest.
#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace marrowby {

class ToastCenter;
class ToastStrip;

// A child of the host that follows the host's size and covers only its strips (a mask keeps
// clicks beside them for the page); hidden while nothing is listed. The host raises it after
// each page change. Strips slide in from the bottom edge and fade (fade only under Reduce
// Motion); an update in place does not animate. GUI thread only.
class ToastOverlay final : public QWidget {
    Q_OBJECT

public:
    ToastOverlay(ToastCenter* center, QWidget* host);
    ~ToastOverlay() override;

    static constexpr int spacing = 8;
    static constexpr int bottomPadding = 18;
    static constexpr int sideMargin = 16;
    static constexpr std::chrono::milliseconds duration{260};

    [[nodiscard]] ToastCenter* center() const;
    // The listed toasts' strips, oldest first; strips on their way out are not among them.
    [[nodiscard]] std::vector<ToastStrip*> strips() const;
    [[nodiscard]] ToastStrip* strip(const QUuid& id) const;
    // Whether a strip is still sliding or fading.
    [[nodiscard]] bool isAnimating() const;

    // The overlays alive over `center`, oldest first.
    [[nodiscard]] static std::vector<ToastOverlay*> overlays(const ToastCenter* center);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot;

    void sync();
    // Where each listed strip rests, and the strips' sizes for the host's width.
    void layoutTargets();
    void animate(Slot& slot, QPoint to, qreal opacity);
    void leave(Slot& slot);
    void place();

    QPointer<ToastCenter> m_center;
    QWidget* m_host;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<QUuid> m_ids;
};

}  // namespace marrowby
