// A model over a real SQLite file in a temporary folder, on the manual clock and scheduler.
#pragma once

#include "ManualClock.h"
#include "RecordingTelemetrySink.h"
#include "TempDir.h"
#include "qt/ManualScheduler.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace marrowby {

// Reaches the model's test seam: the names of the declared members as they are entered.
class AppModelTestPeer {
public:
    static void recordCalls(AppModel& model, std::vector<std::string>& calls) {
        model.m_callProbe = [&calls](const char* member) { calls.emplace_back(member); };
    }
    static void setProbe(AppModel& model, std::function<void(const char*)> probe) {
        model.m_callProbe = std::move(probe);
    }
    static void setStatus(AppModel& model, std::string status) {
        model.setSyncStatus(std::move(status));
    }
    static void setAutoBrowse(AppModel& model, std::vector<std::int64_t> ids) {
        model.m_autoBrowse = std::move(ids);
    }
    static void signOutHook(AppModel& model) { model.signOutHook(); }
    static void setValuation(AppModel& model, Valuation valuation) {
        model.setValuation(std::make_shared<const Valuation>(std::move(valuation)));
    }
    static void signedOutByServer(AppModel& model) { model.signedOutByServer(); }
    static QFuture<void> reloadLocalLater(AppModel& model) { return model.reloadLocalLater(); }
};

namespace test {

// Waits until every follow-up chain and launch task of the model has ended.
inline bool waitIdle(AppModel& model, int timeoutMs = 10'000) {
    return QTest::qWaitFor([&] { return model.runner()->inFlight() == 0; }, timeoutMs);
}

// Waits until no call of the model's runner is running or queued and every answer has come back
// and been applied or dropped: then a late answer can no longer change anything, and a test may
// assert that nothing happened. `held` calls that the test holds back (at the fake service, each
// with one continuation waiting for it) may go on running. Each waiting continuation is a
// watcher the runner owns until it fires.
inline bool waitDrained(AppModel& model, int held = 0, int timeoutMs = 10'000) {
    TaskRunner& runner = *model.runner();
    const auto quiet = [&] {
        return runner.pool()->activeThreadCount() == held && runner.inFlight() == 0 &&
               runner.findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly).size() == held;
    };
    return QTest::qWaitFor(
        [&] {
            if (!quiet()) return false;
            // Whatever the last answers posted in their turn lands too.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return quiet();
        },
        timeoutMs);
}

inline CardSummary card(std::int64_t id, std::string name,
                        std::optional<std::string> subtitle = std::nullopt) {
    CardSummary summary;
    summary.id = id;
    summary.game = "pokemon";
    summary.setName = "Base";
    summary.number = std::to_string(id);
    summary.name = std::move(name);
    summary.subtitle = std::move(subtitle);
    return summary;
}

inline CollectionItem holding(std::string id, std::int64_t cardId, std::int64_t qty = 1,
                              std::optional<std::string> binder = std::nullopt) {
    return CollectionItem(std::move(id), cardId * 10, cardId, qty, Condition::nm, std::nullopt,
                          std::nullopt, "", std::nullopt, std::move(binder), std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, "Holo", Date{}, false);
}

inline std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A store of 300 holdings at `file`, checkpointed, then a table's page overwritten: it opens,
// and its check finds the damage. Gives the damaged file's bytes.
inline std::string writeDamagedStore(const std::filesystem::path& file) {
    {
        LocalStore filled(file);
        for (int i = 0; i < 300; ++i) {
            CollectionItem item = holding("h" + std::to_string(i), i + 1);
            item.notes = std::string(200, 'n');
            filled.saveItem(item);
        }
        filled.run("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::string bytes = bytesOf(file);
    bytes.replace(20 * 4096, 4096, std::string(4096, '\x5a'));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override { sink = testsupport::RecordingTelemetrySink::install(); }

    std::shared_ptr<LocalStore> openStore() {
        return std::make_shared<LocalStore>(dir / "marrowby.sqlite",
                                            LocalStore::Seams{clock, {}, {}});
    }

    // A model over the store (opened on first use) and the demo catalogue by default.
    AppModel& makeModel(std::shared_ptr<MarrowbyAPI> api = nullptr,
                        AppLocale locale = AppLocale::named("en_US")) {
        if (!store) store = openStore();
        if (!api) api = std::make_shared<DemoAPI>(std::string(DemoAPI::placeholderBaseURL));
        AppModel::Seams seams;
        seams.clock = clock;
        seams.locale = std::move(locale);
        seams.toastScheduler = &scheduler;
        model = std::make_unique<AppModel>(std::move(api), store, std::nullopt, nullptr, nullptr,
                                           seams);
        // The first read in, and its chain ended.
        EXPECT_TRUE(waitLoaded(*model) && waitIdle(*model));
        return *model;
    }

    // Refuses every write of the record with this id, as a full disk or a broken file would.
    void refuseWritesOf(const std::string& id) {
        for (const char* when : {"INSERT", "UPDATE"}) {
            store->run(std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                       " ON record WHEN NEW.id = '" + id +
                       "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    }

    [[nodiscard]] std::vector<QString> toastTexts() const {
        std::vector<QString> texts;
        for (const auto& toast : model->toasts()->items()) texts.push_back(toast.text);
        return texts;
    }

    testsupport::TempDir dir;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    ManualScheduler scheduler;
    std::shared_ptr<testsupport::RecordingTelemetrySink> sink;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
};

}  // namespace test
}  // namespace marrowby
