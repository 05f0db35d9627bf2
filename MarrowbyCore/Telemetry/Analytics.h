// The analytics package behind the telemetry sink: its interface, the HTTP implementation, the
// sink that feeds it and the start-up that decides whether it runs.
#pragma once

#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace marrowby {

using AnalyticsValue = std::variant<std::string, std::int64_t>;
using AnalyticsParameters = std::map<std::string, AnalyticsValue>;

// The configuration file's contents: {"endpoint": "https://..."}.
struct AnalyticsOptions {
    std::string endpoint;

    // Absent for an unreadable file, invalid JSON, or a missing or non-https endpoint.
    static std::optional<AnalyticsOptions> fromFile(const std::filesystem::path& file);
    bool operator==(const AnalyticsOptions&) const = default;
};

class AnalyticsPackage {
public:
    virtual ~AnalyticsPackage() = default;

    virtual std::optional<AnalyticsOptions> makeOptions(const std::filesystem::path& file) = 0;
    virtual void configure(const AnalyticsOptions& options) = 0;
    // False when the package has no default application object to switch.
    virtual bool setDataCollectionDefaultEnabled(bool enabled) = 0;
    virtual void setAnalyticsCollectionEnabled(bool enabled) = 0;
    virtual void setCrashCollectionEnabled(bool enabled) = 0;
    // Any thread; must not block on the network.
    virtual void log(const std::string& name, const AnalyticsParameters& parameters) = 0;
};

// How HttpAnalytics batches and posts.
struct AnalyticsTuning {
    std::chrono::milliseconds interval{30000};
    std::size_t batchSize = 20;
    std::size_t queueLimit = 500;
    std::chrono::milliseconds timeout{20000};
};

// Queues events and posts them in batches from a thread of its own; nothing touches the disk and
// a failed batch is dropped.
class HttpAnalytics final : public AnalyticsPackage {
public:
    using Tuning = AnalyticsTuning;

    explicit HttpAnalytics(std::shared_ptr<HttpClient> http, Tuning tuning = {});
    ~HttpAnalytics() override;  // stop()
    HttpAnalytics(const HttpAnalytics&) = delete;
    HttpAnalytics& operator=(const HttpAnalytics&) = delete;

    std::optional<AnalyticsOptions> makeOptions(const std::filesystem::path& file) override;
    // Starts the posting thread; once only.
    void configure(const AnalyticsOptions& options) override;
    bool setDataCollectionDefaultEnabled(bool enabled) override;
    void setAnalyticsCollectionEnabled(bool enabled) override;
    // No crash reporter is built.
    void setCrashCollectionEnabled(bool) override {}
    // Appends to the queue, dropping the oldest beyond the limit; dropped while not collecting.
    void log(const std::string& name, const AnalyticsParameters& parameters) override;

    // Cancels a post in flight and joins the thread; queued events are dropped. Idempotent.
    void stop();

    // The request body for a batch: {"events":[{"name":..., "params":{...}}]}.
    static std::string batchBody(const std::vector<std::pair<std::string, AnalyticsParameters>>&);

private:
    using Event = std::pair<std::string, AnalyticsParameters>;

    void run(std::stop_token stop);
    void post(const std::vector<Event>& batch, std::stop_token stop);

    std::shared_ptr<HttpClient> m_http;
    Tuning m_tuning;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Event> m_queue;
    std::string m_endpoint;
    bool m_collecting = false;
    std::jthread m_thread;
};

// The telemetry sink that hands each event to the package.
class AnalyticsSink final : public TelemetrySink {
public:
    explicit AnalyticsSink(std::shared_ptr<AnalyticsPackage> package)
        : m_package(std::move(package)) {}
    void send(const std::string& name, const TelemetryParameters& parameters) override;

private:
    std::shared_ptr<AnalyticsPackage> m_package;
};

namespace Analytics {

inline constexpr std::string_view configFileName = "analytics.json";

// The configuration file of an installed program (<prefix>/share/<identifier>/) or, in the build
// tree, beside the executable; absent when neither exists.
std::optional<std::filesystem::path> findConfig(const std::filesystem::path& executableDir,
                                                std::string_view identifier);

// Configures the package and installs its sink when the file exists, makes options and the
// policy allows it; returns whether it did.
bool start(const std::shared_ptr<AnalyticsPackage>& package,
           const std::optional<std::filesystem::path>& configFile,
           const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& environment);

}  // namespace Analytics
}  // namespace marrowby
