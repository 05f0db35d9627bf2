// A model on the demo service and a shell context around it, with the style and fonts as the
// application has them: the setup of the GUI benchmarks.
#pragma once

#include "ManualClock.h"
#include "TempDir.h"
#include "qt/ManualScheduler.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>

#include <memory>

namespace marrowby::bench {

struct DemoShellRig {
    // Without `loadImages` the views get no image loader and paint their placeholders.
    explicit DemoShellRig(bool loadImages = false) {
        MarrowbyFonts::registerFonts();
        MarrowbyStyle::install(*qApp);
        AppModel::Seams seams;
        seams.clock = clock;
        seams.toastScheduler = &scheduler;
        seams.locale = AppLocale::named("en_US");
        store = std::make_shared<LocalStore>(dir / "bench.sqlite");
        model = std::make_unique<AppModel>(
            std::make_shared<DemoAPI>(std::string(DemoAPI::placeholderBaseURL)), store,
            std::nullopt, nullptr, nullptr, seams);
        if (!test::waitLoaded(*model, 60'000)) std::abort();
        AppContext::Parts parts;
        parts.model = model.get();
        parts.urls = &urls;
        if (loadImages) parts.images = &images;
        parts.scheduler = &scheduler;
        context = std::make_unique<AppContext>(std::move(parts));
        env.context = context.get();
    }

    testsupport::TempDir dir;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    test::ManualScheduler scheduler;
    UrlOpener urls;
    ImageLoader images{ImageLoader::Options{}};
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppContext> context;
    PageEnv env;
};

// One `Rig` for the process, made on first use and gone with the application (before the
// widgets' platform). Each benchmark file passes its own type, so none sees another's state.
template <typename Rig>
Rig& processRig() {
    static Rig* rig = nullptr;
    if (!rig) {
        rig = new Rig;
        qAddPostRoutine([] {
            delete rig;
            rig = nullptr;
        });
    }
    return *rig;
}

}  // namespace marrowby::bench
