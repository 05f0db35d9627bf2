#include "MarrowbyCore/Telemetry/Analytics.h"

#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/JSON/JSON.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

namespace marrowby {

using nlohmann::json;

std::optional<AnalyticsOptions> AnalyticsOptions::fromFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    const json document = JSON::parseDocument(bytes);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto endpoint = document.find("endpoint");
    if (endpoint == document.end() || !endpoint->is_string()) return std::nullopt;
    const auto& text = endpoint->get_ref<const std::string&>();
    // Absolute, https, with a host.
    const auto resolved = URLs::resolve(text, text);
    if (!resolved || !text.starts_with("https://") || text.size() == 8 || text[8] == '/')
        return std::nullopt;
    return AnalyticsOptions{text};
}

HttpAnalytics::HttpAnalytics(std::shared_ptr<HttpClient> http, Tuning tuning)
    : m_http(std::move(http)), m_tuning(tuning) {}

HttpAnalytics::~HttpAnalytics() {
    stop();
}

std::optional<AnalyticsOptions> HttpAnalytics::makeOptions(const std::filesystem::path& file) {
    return AnalyticsOptions::fromFile(file);
}

void HttpAnalytics::configure(const AnalyticsOptions& options) {
    const std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) return;
    m_endpoint = options.endpoint;
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

bool HttpAnalytics::setDataCollectionDefaultEnabled(bool enabled) {
    const std::lock_guard lock(m_mutex);
    // The configured package is its own default application object.
    if (!m_thread.joinable()) return false;
    m_collecting = enabled;
    return true;
}

void HttpAnalytics::setAnalyticsCollectionEnabled(bool enabled) {
    const std::lock_guard lock(m_mutex);
    m_collecting = enabled;
}

void HttpAnalytics::log(const std::string& name, const AnalyticsParameters& parameters) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_collecting || !m_thread.joinable()) return;
        m_queue.emplace_back(name, parameters);
        while (m_queue.size() > m_tuning.queueLimit) m_queue.pop_front();
        if (m_queue.size() < m_tuning.batchSize) return;
    }
    m_wake.notify_one();
}

void HttpAnalytics::stop() {
    std::jthread thread;
    {
        const std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
        m_collecting = false;
        m_queue.clear();
    }
    // The thread's own stop token wakes its wait and cancels its post.
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

std::string HttpAnalytics::batchBody(
    const std::vector<std::pair<std::string, AnalyticsParameters>>& batch) {
    json events = json::array();
    for (const auto& [name, parameters] : batch) {
        json params = json::object();
        for (const auto& [key, value] : parameters) {
            std::visit([&, &key = key](const auto& v) { params[key] = v; }, value);
        }
        events.push_back({{"name", name}, {"params", std::move(params)}});
    }
    // Invalid UTF-8 is replaced rather than failing the whole batch.
    return json{{"events", std::move(events)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

void HttpAnalytics::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        const auto deadline = std::chrono::steady_clock::now() + m_tuning.interval;
        m_wake.wait_until(lock, stop, deadline,
                          [this] { return m_queue.size() >= m_tuning.batchSize; });
        if (stop.stop_requested()) return;
        if (m_queue.empty()) continue;
        const std::size_t count = std::min(m_queue.size(), m_tuning.batchSize);
        std::vector<Event> batch(std::make_move_iterator(m_queue.begin()),
                                 std::make_move_iterator(m_queue.begin() + count));
        m_queue.erase(m_queue.begin(), m_queue.begin() + count);
        lock.unlock();
        post(batch, stop);
        lock.lock();
    }
}

void HttpAnalytics::post(const std::vector<Event>& batch, std::stop_token stop) {
    HttpRequest request;
    request.method = "POST";
    request.url = m_endpoint;
    request.timeout = m_tuning.timeout;
    request.setHeader("Content-Type", "application/json");
    request.body = batchBody(batch);
    try {
        m_http->send(request, stop);
    } catch (const TransportError&) {
        // Dropped: events are not worth a retry or a disk write.
    }
}

void AnalyticsSink::send(const std::string& name, const TelemetryParameters& parameters) {
    AnalyticsParameters converted;
    for (const auto& [key, value] : parameters) {
        if (value.isInteger()) {
            converted.emplace(key, value.integer());
        } else {
            converted.emplace(key, value.text());
        }
    }
    m_package->log(name, converted);
}

namespace Analytics {

std::optional<std::filesystem::path> findConfig(const std::filesystem::path& executableDir,
                                                std::string_view identifier) {
    const std::filesystem::path candidates[] = {
        executableDir / ".." / "share" / std::string(identifier) / std::string(configFileName),
        executableDir / std::string(configFileName),
    };
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

bool start(const std::shared_ptr<AnalyticsPackage>& package,
           const std::optional<std::filesystem::path>& configFile,
           const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& environment) {
    if (!configFile) return false;
    const auto options = package->makeOptions(*configFile);
    if (!options) return false;
    if (!TelemetryPolicy::collectionAllowed(false, arguments, environment)) return false;
    package->configure(*options);
    package->setDataCollectionDefaultEnabled(true);
    package->setAnalyticsCollectionEnabled(true);
    package->setCrashCollectionEnabled(true);
    Telemetry::install(std::make_shared<AnalyticsSink>(package));
    return true;
}

}  // namespace Analytics
}  // namespace marrowby
