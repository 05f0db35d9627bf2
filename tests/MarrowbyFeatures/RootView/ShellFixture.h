// The shell over a real model (demo catalogue, SQLite in a temporary folder), the manual
// scheduler for its delays, the dark style and fonts, and stub pages: a card page that
// publishes its actions and an Explore page that serves search-focus requests. The
// application's own pages are there too, for the tests that need them.
#pragma once

#include "../AppModel/ModelFixture.h"

#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <map>

namespace marrowby::test {

// What the stub card pages were asked to do, by card id.
struct CardCalls {
    std::map<std::int64_t, int> add, watch, alert, buy;
    std::set<std::int64_t> withoutBuy;  // cards that have no marketplace link
    std::set<std::int64_t> watched;
};

class StubCardPage final : public NavPage {
public:
    StubCardPage(WindowState* window, std::int64_t cardId, CardCalls& calls)
        : m_window(window), m_cardId(cardId), m_calls(calls) {
        setWindowTitle(QStringLiteral("Card %1").arg(cardId));
    }
    void publish() {
        if (!m_window) return;
        CardActions actions;
        actions.cardId = m_cardId;
        actions.add = [this] { ++m_calls.add[m_cardId]; };
        actions.toggleWatch = [this] {
            ++m_calls.watch[m_cardId];
            if (!m_calls.watched.erase(m_cardId)) m_calls.watched.insert(m_cardId);
            publish();
        };
        actions.watching = m_calls.watched.count(m_cardId) > 0;
        if (!m_calls.withoutBuy.count(m_cardId)) actions.buy = [this] { ++m_calls.buy[m_cardId]; };
        actions.alert = [this] { ++m_calls.alert[m_cardId]; };
        m_window->setCard(std::move(actions));
    }

protected:
    void showEvent(QShowEvent* event) override {
        if (!event->spontaneous()) publish();
    }
    void hideEvent(QHideEvent* event) override {
        if (!event->spontaneous() && m_window) m_window->withdrawCard(m_cardId);
    }

private:
    WindowState* m_window;
    std::int64_t m_cardId;
    CardCalls& m_calls;
};

// Serves the search-focus contract: a request while shown focuses at once; a pending one is
// served 0.15 s after the page appears.
class StubExplorePage final : public NavPage {
public:
    StubExplorePage(const PageEnv& env, const QString& query) : m_env(env) {
        setWindowTitle(QStringLiteral("Explore"));
        field = new QLineEdit(query, this);
        new QVBoxLayout(this);
        layout()->addWidget(field);
        if (m_env.window) {
            connect(m_env.window, &WindowState::searchRequestChanged, this, [this] {
                if (isVisible()) focusField();
            });
        }
    }
    void focusField() {
        ++focusCount;
        field->setFocus(Qt::OtherFocusReason);
    }
    QLineEdit* field;
    int focusCount = 0;

protected:
    void showEvent(QShowEvent* event) override {
        if (event->spontaneous() || !m_env.window || !m_env.window->pendingSearchFocus()) return;
        QPointer<StubExplorePage> self(this);
        m_env.context->scheduler()->after(std::chrono::milliseconds(150), [self] {
            if (!self) return;
            self->focusField();
            self->m_env.window->setPendingSearchFocus(false);
        });
    }

private:
    PageEnv m_env;
};

class ShellFixture : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        QStandardPaths::setTestModeEnabled(true);
        static const bool styled = [] {
            MarrowbyFonts::registerFonts();
            MarrowbyStyle::install(*qApp);
            return true;
        }();
        (void)styled;
        makeModel();
    }

    void TearDown() override {
        shell.reset();
        model.reset();
        ModelFixture::TearDown();
    }

    PageFactory stubPages() {
        PageFactory pages = placeholderPages();
        auto placeholderRoot = pages.root;
        pages.root = [placeholderRoot](const PageEnv& env, AppTab tab,
                                       const QString& query) -> NavPage* {
            if (tab == AppTab::explore) return new StubExplorePage(env, query);
            return placeholderRoot(env, tab, query);
        };
        pages.card = [this](const PageEnv& env, const CardRoute& route) -> NavPage* {
            return new StubCardPage(env.window, route.id, calls);
        };
        return pages;
    }

    AppContext& context(LaunchOptions launch = {}) {
        AppContext::Parts parts;
        parts.model = model.get();
        parts.urls = &urls;
        parts.scheduler = &delays;
        parts.launch = std::move(launch);
        parts.pages = stubPages();
        parts.updaterAvailable = [this] { return updater; };
        parts.checkForUpdates = [this] { ++updateChecks; };
        parts.gate = gate;
        shell = std::make_unique<AppContext>(std::move(parts));
        return *shell;
    }

    // The application's own pages over the model, with the fixture's scheduler.
    AppContext& realPages() {
        AppContext::Parts parts;
        parts.model = model.get();
        parts.images = &images;
        parts.urls = &urls;
        parts.scheduler = &delays;
        shell = std::make_unique<AppContext>(std::move(parts));
        return *shell;
    }

    // Shows the window and waits until it is the active one.
    static bool activate(QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    ManualScheduler delays;
    ImageLoader images{ImageLoader::Options{}};
    UrlOpener urls;
    CardCalls calls;
    bool updater = false;
    int updateChecks = 0;
    std::function<void(QWidget*, bool)> gate;
    std::unique_ptr<AppContext> shell;
};

}  // namespace marrowby::test
