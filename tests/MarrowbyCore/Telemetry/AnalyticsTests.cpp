/*
 * Follows analytics from the configuration file to the posted batch. The start-up tests run real
 * files in a temporary folder through a package double that records each call, so the order of
 * steps can be compared as a list. The sender tests drive HttpAnalytics through a client double
 * that can be held closed or made to fail, or through the curl client against a fake service. A
 * batch leaves when it is full or when the interval runs out, so each tuning leaves one of these
 * triggers in play: an hour's interval leaves only the full batch. Events logged before
 * configuring and enabling collection are lost, so both steps come first.
 */
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Telemetry/Analytics.h"

#include "FakeService.h"
#include "RecordingTelemetrySink.h"
#include "TempDir.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marrowby {
namespace {

using nlohmann::json;
using testsupport::FakeResponse;
using testsupport::FakeService;
using testsupport::RecordingTelemetrySink;
using testsupport::TempDir;
using namespace std::chrono_literals;

constexpr auto kSafety = 20s;  // only bounds a wait for something that must happen

// Creates the missing parent folders first, so a caller can name a nested path directly. The
// stream is a temporary that closes at the end of its statement, so the text is on disk before the
// caller reads the file.
void write(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Records the package calls in order.
class RecordingPackage final : public AnalyticsPackage {
public:
    // Returned by makeOptions whatever the file holds; a test resets it to stand for a file that
    // gives no usable options.
    std::optional<AnalyticsOptions> options = AnalyticsOptions{"https://stats.example.org/e"};
    std::vector<std::string> calls;
    // Kept apart from calls, so that logging an event does not disturb the start-up sequence a
    // test compares as a whole.
    std::vector<std::pair<std::string, AnalyticsParameters>> logged;

    std::optional<AnalyticsOptions> makeOptions(const std::filesystem::path& file) override {
        // Only the file name is recorded, because the temporary folder in front of it is not known
        // to the expected lists.
        calls.push_back("makeOptions " + file.filename().string());
        return options;
    }
    void configure(const AnalyticsOptions& o) override {
        calls.push_back("configure " + o.endpoint);
    }
    bool setDataCollectionDefaultEnabled(bool on) override {
        // A bool is promoted to int here, so the recorded text ends in "1" or "0", as the expected
        // lists spell it.
        calls.push_back("dataCollectionDefault " + std::to_string(on));
        return true;
    }
    void setAnalyticsCollectionEnabled(bool on) override {
        calls.push_back("analytics " + std::to_string(on));
    }
    void setCrashCollectionEnabled(bool on) override {
        calls.push_back("crash " + std::to_string(on));
    }
    void log(const std::string& name, const AnalyticsParameters& parameters) override {
        logged.emplace_back(name, parameters);
    }
};

// Records each request; holds it while closed, throws for the scripted failures.
class GatedClient final : public HttpClient {
public:
    // Records the request and wakes the waiters before it blocks, so a test can see a post that is
    // still in flight.
    HttpResponse send(const HttpRequest& request, std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        m_requests.push_back(request);
        m_changed.notify_all();
        // The wait gives up the mutex, which lets setOpen, failNext and waitForRequests in while a
        // post is held. It ends when the gate opens or a stop is requested.
        m_changed.wait(lock, stop, [&] { return m_open; });
        // Checked ahead of the scripted failures, so a cancelled post does not use one up.
        if (stop.stop_requested()) throw TransportError(TransportError::Kind::cancelled, 0, "stop");
        if (m_failures > 0) {
            // The failing request is already in m_requests, so waitForRequests counts failed posts
            // as well as answered ones.
            --m_failures;
            throw TransportError(TransportError::Kind::offline, 7, "refused");
        }
        return {200, {}, ""};
    }
    void setOpen(bool open) {
        const std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    void failNext(int count) {
        const std::lock_guard lock(m_mutex);
        m_failures = count;
    }
    // Returns a copy taken under the lock, which may hold more than count requests. On a timeout
    // it marks the test as failed and still returns what has arrived, so the result can be shorter
    // than asked.
    std::vector<HttpRequest> waitForRequests(std::size_t count) {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, kSafety, [&] { return m_requests.size() >= count; }));
        return m_requests;
    }

private:
    std::mutex m_mutex;
    // The _any variant is needed because only it has a wait that takes a stop token.
    std::condition_variable_any m_changed;
    std::vector<HttpRequest> m_requests;
    bool m_open = true;
    int m_failures = 0;
};

// The event names of one posted body, in order.
std::vector<std::string> names(const HttpRequest& request) {
    std::vector<std::string> out;
    // A malformed body or a missing key throws, so a bad post fails the test instead of passing as
    // an empty batch.
    const json body = json::parse(request.body);
    for (const auto& event : body.at("events")) out.push_back(event.at("name").get<std::string>());
    return out;
}

// Joins the batches in request order, so a test can check the sequence of events without caring
// where one batch ended and the next began.
std::vector<std::string> allNames(const std::vector<HttpRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& request : requests) {
        const auto some = names(request);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

// Returns a sender that is ready for log: it has an endpoint and is collecting. Without either
// step, logged events would be dropped and a wait for requests would run into its timeout.
std::shared_ptr<HttpAnalytics> started(std::shared_ptr<HttpClient> http, AnalyticsTuning tuning,
                                       std::string endpoint = "https://stats.example.org/e") {
    auto analytics = std::make_shared<HttpAnalytics>(std::move(http), tuning);
    analytics->configure({std::move(endpoint)});
    analytics->setAnalyticsCollectionEnabled(true);
    return analytics;
}

TEST(AnalyticsOptions, FromFile) {
    TempDir dir;
    const struct {
        std::optional<std::string> contents;  // absent: no file
        std::optional<std::string> endpoint;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"endpoint = https://stats.example.org", std::nullopt},
        {R"(["https://stats.example.org/e"])", std::nullopt},
        {"{}", std::nullopt},
        {R"({"endpoint":null})", std::nullopt},
        {R"({"endpoint":42})", std::nullopt},
        {R"({"endpoint":""})", std::nullopt},
        {R"({"endpoint":"http://stats.example.org/e"})", std::nullopt},
        {R"({"endpoint":"/e"})", std::nullopt},
        {R"({"endpoint":"stats.example.org/e"})", std::nullopt},
        {R"({"endpoint":"https://"})", std::nullopt},
        {R"({"endpoint":"https:///e"})", std::nullopt},
        {R"({"endpoint":"ftp://stats.example.org/e"})", std::nullopt},
        {R"({"endpoint":"https://stats.example.org/e"})", "https://stats.example.org/e"},
        {R"({"endpoint":"https://127.0.0.1:8443/v1","other":1})", "https://127.0.0.1:8443/v1"},
        // A usable endpoint beside a value nested deeper than a configuration ever is.
        {R"({"endpoint":"https://stats.example.org/e","other":)" +
             testsupport::nestedArrays(70'000) + "}",
         std::nullopt},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new name for each row keeps a row without a file from finding one that another row
        // wrote.
        const auto file = dir / ("analytics" + std::to_string(i++) + ".json");
        if (c.contents) write(file, *c.contents);
        const auto options = AnalyticsOptions::fromFile(file);
        EXPECT_EQ(options.has_value(), c.endpoint.has_value()) << c.contents.value_or("(none)");
        // EXPECT_EQ does not end the test on a mismatch, so both sides are checked before they are
        // dereferenced.
        if (options && c.endpoint) {
            EXPECT_EQ(options->endpoint, *c.endpoint);
        }
    }
    EXPECT_EQ(AnalyticsOptions::fromFile(dir.path()), std::nullopt);  // a folder is unreadable
}

TEST(Analytics, FindConfig) {
    TempDir dir;
    const auto bin = dir / "prefix" / "bin";
    std::filesystem::create_directories(bin);
    EXPECT_EQ(Analytics::findConfig(bin, "org.example.tesmira"), std::nullopt);

    write(bin / "analytics.json", "{}");
    // With no installed file, the one beside the program is used.
    EXPECT_EQ(Analytics::findConfig(bin, "org.example.tesmira"), bin / "analytics.json");

    const auto installed = dir / "prefix" / "share" / "org.example.tesmira" / "analytics.json";
    write(installed, "{}");
    // Both files exist now, and the one under share wins. It is reached from the bin folder by way
    // of its parent: prefix/bin leads to prefix/share/<id>/analytics.json.
    EXPECT_EQ(Analytics::findConfig(bin, "org.example.tesmira"), installed);
    // The id picks the share folder, so another id finds nothing there and falls back to the file
    // beside the program.
    EXPECT_EQ(Analytics::findConfig(bin, "org.example.other"), bin / "analytics.json");
}

TEST(Analytics, StartFollowsTheStepsAndStopsEarly) {
    TempDir dir;
    const auto file = dir / "analytics.json";
    const std::vector<std::string> configured = {
        "makeOptions analytics.json",
        "configure https://stats.example.org/e",
        "dataCollectionDefault 1",
        "analytics 1",
        "crash 1",
    };
    // The options are made before the arguments and environment are judged, so a refused start
    // still shows this one call. Without a file not even this call is made.
    const std::vector<std::string> optionsOnly = {"makeOptions analytics.json"};
    const struct {
        std::string label;
        bool hasFile;
        bool optionsMade;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::vector<std::string> calls;
    } cases[] = {
        {"no file", false, true, {"/usr/bin/Tesmira"}, {}, {}},
        {"bad options", true, false, {"/usr/bin/Tesmira"}, {}, optionsOnly},
        {"-mb argument", true, true, {"/usr/bin/Tesmira", "--demo", "-mbSite"}, {}, optionsOnly},
        {"test host",
         true,
         true,
         {"/usr/bin/Tesmira"},
         {{"XCTestSessionIdentifier", "1"}},
         optionsOnly},
        {"-mb first argument", true, true, {"-mb/Tesmira"}, {}, configured},
        {"-MB is not -mb", true, true, {"/usr/bin/Tesmira", "-MBx"}, {}, configured},
        {"allowed", true, true, {"/usr/bin/Tesmira", "--demo"}, {{"HOME", "/home/a"}}, configured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh recorder for each row also replaces the sink that an earlier successful start
        // left installed.
        const auto recorder = RecordingTelemetrySink::install();
        auto package = std::make_shared<RecordingPackage>();
        if (!c.optionsMade) package->options.reset();
        const bool installed = Analytics::start(
            package, c.hasFile ? std::optional(file) : std::nullopt, c.arguments, c.environment);
        EXPECT_EQ(package->calls, c.calls);
        // A start succeeds exactly when the whole sequence ran, so the calls column also decides
        // the expected return value.
        EXPECT_EQ(installed, c.calls == configured);

        Telemetry::log(TelemetryEvent::cooldownShown("search", 30));
        // The event must land in one place only: in the package if start installed its own sink,
        // otherwise in the recorder that was there before.
        EXPECT_EQ(package->logged.size(), installed ? 1u : 0u);
        EXPECT_EQ(recorder->sent().size(), installed ? 0u : 1u);  // the sink stays as it was
    }
}

TEST(AnalyticsSink, ConvertsEachValue) {
    const struct {
        TelemetryParameters parameters;
        AnalyticsParameters expected;
    } cases[] = {
        {{{"query_kind", TelemetryValue::string("code")}, {"results", TelemetryValue::integer(12)}},
         {{"query_kind", std::string("code")}, {"results", std::int64_t{12}}}},
        {{}, {}},
        {{{"n", TelemetryValue::integer(INT64_MIN)}, {"s", TelemetryValue::string("")}},
         {{"n", std::int64_t{INT64_MIN}}, {"s", std::string()}}},
        {{{"twelve", TelemetryValue::string("12")}}, {{"twelve", std::string("12")}}},
    };
    for (const auto& c : cases) {
        auto package = std::make_shared<RecordingPackage>();
        // send has to forward at once, since the temporary sink is gone when the next line looks
        // at the package. The "twelve" row shows that a string of digits stays a string and is not
        // turned into a number.
        AnalyticsSink(package).send("search", c.parameters);
        ASSERT_EQ(package->logged.size(), 1u);
        EXPECT_EQ(package->logged[0].first, "search");
        EXPECT_EQ(package->logged[0].second, c.expected);
    }
}

TEST(HttpAnalytics, BatchBody) {
    const std::vector<std::pair<std::string, AnalyticsParameters>> batch = {
        {"search", {{"query_kind", std::string("code")}, {"results", std::int64_t{12}}}},
        {"cooldown_shown", {}},
    };
    // Both sides are parsed before comparing, so spacing and key order do not matter, while the
    // order of the events does.
    EXPECT_EQ(json::parse(HttpAnalytics::batchBody(batch)), json::parse(R"({"events":[
                  {"name":"search","params":{"query_kind":"code","results":12}},
                  {"name":"cooldown_shown","params":{}}]})"));
}

TEST(HttpAnalytics, PostsFullBatchesToTheEndpoint) {
    FakeService fake;
    fake.on("POST", "/v1/events", FakeResponse{204, {}, ""});
    auto http = std::make_shared<CurlHttpClient>();
    // With an hour between interval posts, only a full batch of 20 can cause one, so 40 events
    // must give exactly two posts.
    auto analytics = started(http, {.interval = 1h, .batchSize = 20}, fake.baseURL() + "v1/events");
    for (int i = 0; i < 40; ++i) analytics->log("e" + std::to_string(i), {{"i", std::int64_t{i}}});
    const auto deadline = std::chrono::steady_clock::now() + kSafety;
    // Both posts must have arrived before stop is called, because stop cancels a post in flight.
    // The deadline turns a lost post into a failed assertion instead of a hang.
    while (fake.requests().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    analytics->stop();
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(requests[r].method, "POST");
        EXPECT_EQ(requests[r].path, "/v1/events");
        EXPECT_EQ(requests[r].header("Content-Type"), "application/json");
        const auto events = json::parse(requests[r].body).at("events");
        ASSERT_EQ(events.size(), 20u);
        for (std::size_t i = 0; i < 20; ++i) {
            // Events keep their order across batches: event 5 of the second request is number 1 *
            // 20 + 5 = 25, so it must be "e25" with i = 25.
            const auto n = static_cast<std::int64_t>(r * 20 + i);
            EXPECT_EQ(events[i], (json{{"name", "e" + std::to_string(n)}, {"params", {{"i", n}}}}));
        }
    }
}

TEST(HttpAnalytics, TheIntervalSendsAPartialBatch) {
    auto http = std::make_shared<GatedClient>();
    // One event can never fill a batch of 20, so only the interval can send it.
    auto analytics = started(http, {.interval = 1ms, .batchSize = 20});
    analytics->log("search", {});
    const auto requests = http->waitForRequests(1);
    EXPECT_EQ(names(requests.at(0)), std::vector<std::string>{"search"});
    EXPECT_EQ(requests.at(0).url, "https://stats.example.org/e");
    // This is the limit HttpAnalytics sets on its own request; it has no connection with kSafety,
    // which has the same value.
    EXPECT_EQ(requests.at(0).timeout, 20s);
}

TEST(HttpAnalytics, NothingIsQueuedUntilConfiguredAndCollecting) {
    auto http = std::make_shared<GatedClient>();
    // With a batch size of 1, an event queued too early would be posted by itself and show up
    // ahead of "kept".
    HttpAnalytics analytics(http, {.interval = 1h, .batchSize = 1});
    analytics.log("before-configure", {});
    // The return value tells whether the setting took hold: false before configure, true after it.
    EXPECT_FALSE(analytics.setDataCollectionDefaultEnabled(true));
    analytics.configure({"https://stats.example.org/e"});
    analytics.log("not-collecting", {});
    EXPECT_TRUE(analytics.setDataCollectionDefaultEnabled(true));
    analytics.log("kept", {});
    EXPECT_EQ(allNames(http->waitForRequests(1)), std::vector<std::string>{"kept"});
}

TEST(HttpAnalytics, AStalledPostDropsTheOldestAndNeverBlocksTheCaller) {
    auto http = std::make_shared<GatedClient>();
    http->setOpen(false);
    auto analytics = started(http, {.interval = 1h, .batchSize = 1, .queueLimit = 3});
    analytics->log("e0", {});
    // Without this wait e0 could still be in the queue, where it would count towards the limit of
    // 3 and be the first to be dropped.
    http->waitForRequests(1);  // e0 is in flight and held
    // Five events meet a queue of three: e4 pushes out e1 and e5 pushes out e2, leaving e3, e4 and
    // e5. That the loop finishes while the gate is closed shows that log does not wait for the
    // post.
    for (int i = 1; i <= 5; ++i) analytics->log("e" + std::to_string(i), {});
    http->setOpen(true);
    EXPECT_EQ(allNames(http->waitForRequests(4)),
              (std::vector<std::string>{"e0", "e3", "e4", "e5"}));
}

TEST(HttpAnalytics, AFailedBatchIsDropped) {
    auto http = std::make_shared<GatedClient>();
    http->failNext(1);
    auto analytics = started(http, {.interval = 1h, .batchSize = 2});
    for (const char* name : {"a", "b", "c", "d"}) analytics->log(name, {});
    // The first post fails, but the client recorded it before throwing, so a and b appear once. A
    // retry would put them in the list a second time.
    EXPECT_EQ(allNames(http->waitForRequests(2)), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Another full batch shows that the sender carries on after a failure.
    analytics->log("e", {});
    analytics->log("f", {});
    EXPECT_EQ(allNames(http->waitForRequests(3)),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

TEST(HttpAnalytics, StopCancelsAPostInFlight) {
    FakeService fake;
    // The reply is held for 60 seconds, well beyond kSafety, so the post is still open when stop
    // is called.
    fake.on("POST", "/e", FakeResponse{200, {}, "", 60s});
    auto analytics = started(std::make_shared<CurlHttpClient>(), {.interval = 1h, .batchSize = 1},
                             fake.baseURL() + "e");
    analytics->log("held", {});
    const auto deadline = std::chrono::steady_clock::now() + kSafety;
    while (fake.requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    analytics->log("queued", {});  // returns although the post hangs
    analytics->stop();
    // A second stop must do no harm.
    analytics->stop();
    analytics->log("after-stop", {});
    fake.stop();
    // Only the held post reached the service: neither the event waiting in the queue nor the one
    // logged after stop was sent.
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(HttpAnalytics, EightThreadsLogAtOnce) {
    auto http = std::make_shared<GatedClient>();
    // The limit lies far above the 800 events logged here, so none may be dropped to make room.
    auto analytics = started(http, {.interval = 1h, .batchSize = 20, .queueLimit = 100000});
    constexpr int kThreads = 8;
    constexpr int kEach = 100;
    {
        // Leaving this block joins the threads, so every event has been logged before the requests
        // are counted.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    analytics->log(std::to_string(t) + ":" + std::to_string(i), {});
            });
        }
    }
    // 8 * 100 / 20 = 40 full batches with nothing left over. A remainder would sit in the queue
    // for the hour's interval, so the total must stay a multiple of 20.
    const auto requests = http->waitForRequests(kThreads * kEach / 20);
    // Holds the next number expected from each thread. Threads may interleave freely, but the
    // events of one thread must keep their order: after "3:16" the next name starting with "3:"
    // has to be "3:17".
    std::vector<int> next(kThreads, 0);
    for (const auto& name : allNames(requests)) {
        const auto colon = name.find(':');
        const int t = std::stoi(name.substr(0, colon));
        EXPECT_EQ(std::stoi(name.substr(colon + 1)), next[t]++) << name;
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
}

}  // namespace
}  // namespace marrowby
