// A page over the real model, the live client and the loopback fake: a shell context over the
// model and, for pages that push, a navigation stack as their root.
#pragma once

#include "../AppModel/ServiceModelFixture.h"

#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QSize>

#include <memory>

namespace marrowby::test {

// A shell context over `model` with the page's own services.
inline std::unique_ptr<AppContext> pageContext(AppModel& model, ImageLoader* images,
                                               UrlOpener* urls, Scheduler* delays,
                                               PageFactory pages = {}) {
    AppContext::Parts parts;
    parts.model = &model;
    parts.images = images;
    parts.urls = urls;
    parts.scheduler = delays;
    parts.pages = std::move(pages);
    return std::make_unique<AppContext>(std::move(parts));
}

class PageFixture : public ServiceModelFixture {
protected:
    void TearDown() override {
        closePages();
        model.reset();
        service.stop();
        ServiceModelFixture::TearDown();
    }

    // The stack (and the pages on it) go before the context they read.
    void closePages() {
        delete stack;
        stack = nullptr;
        context.reset();
    }

    // The app's fonts and style, installed once: page layouts are measured with them.
    static void installStyle() {
        static const bool styled = [] {
            MarrowbyFonts::registerFonts();
            MarrowbyStyle::install(*qApp);
            return true;
        }();
        (void)styled;
    }

    // The context over the model (made first, signed in or out) and the page's own services.
    AppContext& startContext(bool signedIn, ImageLoader* images, UrlOpener* urls, Scheduler* delays,
                             PageFactory pages = {}) {
        if (!model) makeServiceModel(signedIn);
        context = pageContext(*model, images, urls, delays, std::move(pages));
        env.context = context.get();
        return *context;
    }

    // Shows `root` as the root of a stack `size` large; `routes` registers its destinations.
    template <class Routes>
    NavStack& host(NavPage* root, QSize size, Routes&& routes) {
        stack = new NavStack(root);
        routes(*stack);
        stack->resize(size);
        stack->show();
        return *stack;
    }

    std::unique_ptr<AppContext> context;
    PageEnv env;
    NavStack* stack = nullptr;
};

}  // namespace marrowby::test
