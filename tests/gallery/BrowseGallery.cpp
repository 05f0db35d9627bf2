#include "BrowseGallery.h"

#include "ManualClock.h"

#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyUI/Components/NightBackground.h"

#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace gallery {

namespace {

using namespace marrowby;
using namespace std::chrono_literals;

// One clock for every shot: the views read it on each tick.
std::shared_ptr<testsupport::ManualClock> clock() {
    static const auto shared = std::make_shared<testsupport::ManualClock>();
    return shared;
}

QWidget* stage(QWidget* content, QSize size) {
    auto* stage = new NightBackground;
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content);
    layout->addStretch(1);
    stage->setFixedSize(size);
    return stage;
}

QWidget* view(std::chrono::seconds left, std::int64_t seconds, std::optional<QString> note) {
    const auto until = clock()->steadyNow() + left;
    return stage(new CooldownView(clock(), until, seconds, std::move(note), [] {}), {760, 440});
}

QWidget* strip(std::chrono::seconds left, int width, bool message = false) {
    const LoadFailure failure =
        message ? LoadFailure::ofMessage("Offline")
                : LoadFailure::ofCooldown(clock()->steadyNow() + left, left.count());
    return stage(new CooldownStrip(clock(), failure, QStringLiteral("Price loading"), [] {}),
                 {width, 200});
}

}  // namespace

void appendBrowseShots(QList<Shot>& list) {
    const QString note = QStringLiteral("Your collection and set lists are never limited.");
    list.append({"cooldown-view-short", [note] { return view(90s, 90, note); }, {}});
    list.append({"cooldown-view-long", [note] { return view(3600s, 3600, note); }, {}});
    list.append({"cooldown-view-ready", [note] { return view(0s, 30, note); }, {}});
    list.append({"cooldown-strip-wide", [] { return strip(75s, 760); }, {}});
    list.append({"cooldown-strip-narrow", [] { return strip(75s, 300); }, {}});
    list.append({"cooldown-strip-message", [] { return strip(0s, 760, true); }, {}});
}

}  // namespace gallery
