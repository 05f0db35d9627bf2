// The forced-update check's costs on the GUI thread: an activation inside the throttle, and a
// block reaching ten gated windows.
#include "ManualClock.h"
#include "TempDir.h"

#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using namespace marrowby;

// Counts the requests it is asked to send and passes them on.
class CountingHttpClient final : public HttpClient {
public:
    std::atomic<int> requests = 0;

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override {
        ++requests;
        return m_next.send(request, std::move(stop));
    }

private:
    CurlHttpClient m_next;
};

// A checker whose release document sits on a closed loopback port, so every fetch fails at once
// and reloads the stored copy.
struct Rig {
    testsupport::TempDir dir;
    QSettings settings{QString::fromStdString((dir / "settings.ini").string()),
                       QSettings::IniFormat};
    testsupport::ManualClock clock;
    std::shared_ptr<CountingHttpClient> http = std::make_shared<CountingHttpClient>();
    std::unique_ptr<ForcedUpdateChecker> checker;

    Rig() {
        ForcedUpdateChecker::Parts parts;
        parts.http = http;
        parts.settings = &settings;
        parts.bundle = ForcedUpdateBundle::forSiteUrl("100", "1.4", QUrl("http://127.0.0.1:9"));
        parts.clock = &clock;
        checker = std::make_unique<ForcedUpdateChecker>(std::move(parts));
    }

    bool settle() {
        return QTest::qWaitFor([&] { return !checker->isChecking(); }, 10'000);
    }
};

void BM_CheckThrottled(benchmark::State& state) {
    Rig rig;
    rig.checker->start();
    if (!rig.settle()) state.SkipWithError("the launch check did not end");
    rig.clock.advance(std::chrono::minutes(10));
    const int before = rig.http->requests;
    for (auto _ : state) rig.checker->check(ForcedUpdate::CheckReason::becameActive);
    if (rig.http->requests != before) state.SkipWithError("a throttled check built a request");
}
BENCHMARK(BM_CheckThrottled);

void BM_GateTenWindows(benchmark::State& state) {
    Rig rig;
    std::vector<std::unique_ptr<QWidget>> windows;
    QElapsedTimer timer;
    // Connected before the gates and after them, so the time is the gates' alone.
    QObject::connect(rig.checker.get(), &ForcedUpdateChecker::requirementChanged,
                     [&] { timer.start(); });
    std::vector<ForcedUpdateGate*> gates;
    for (int i = 0; i < 10; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(640, 480);
        windows.back()->show();
        gates.push_back(new ForcedUpdateGate(*rig.checker, {}, windows.back().get(), true));
    }
    qint64 elapsedNs = 0;
    QObject::connect(rig.checker.get(), &ForcedUpdateChecker::requirementChanged,
                     [&] { elapsedNs = timer.nsecsElapsed(); });
    const QByteArray block = R"({"minimumBuild":"300","minimumVersion":"3.0"})";
    for (auto _ : state) {
        rig.settings.setValue(ForcedUpdateChecker::settingsKey, block);
        rig.checker->check(ForcedUpdate::CheckReason::timer);
        if (!rig.settle()) state.SkipWithError("the check did not end");
        state.SetIterationTime(static_cast<double>(elapsedNs) / 1e9);
        for (auto* gate : gates)
            if (!gate->sheet() || !gate->sheet()->isVisible())
                state.SkipWithError("a window shows no sheet");
        // Lift the block for the next round.
        rig.settings.remove(ForcedUpdateChecker::settingsKey);
        rig.checker->check(ForcedUpdate::CheckReason::timer);
        if (!rig.settle()) state.SkipWithError("the check did not end");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_GateTenWindows)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
