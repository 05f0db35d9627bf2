// A telemetry sink that keeps what it was sent. There is no uninstall: each test installs its
// own recorder, which replaces the previous test's.
#pragma once

#include "MarrowbyCore/Telemetry/Telemetry.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace marrowby::testsupport {

class RecordingTelemetrySink final : public TelemetrySink {
public:
    struct Sent {
        std::string name;
        TelemetryParameters parameters;
        bool operator==(const Sent&) const = default;
    };

    // A new recorder, installed as the process's sink.
    static std::shared_ptr<RecordingTelemetrySink> install() {
        auto sink = std::make_shared<RecordingTelemetrySink>();
        Telemetry::install(sink);
        return sink;
    }

    void send(const std::string& name, const TelemetryParameters& parameters) override {
        const std::lock_guard lock(m_mutex);
        m_sent.push_back({name, parameters});
    }

    std::vector<Sent> sent() const {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

}  // namespace marrowby::testsupport

namespace marrowby {
// Found by argument-dependent lookup when GoogleTest prints a failing comparison.
inline void PrintTo(const TelemetryValue& value, std::ostream* out) {
    if (value.isInteger()) {
        *out << value.integer();
    } else {
        *out << '"' << value.text() << '"';
    }
}
}  // namespace marrowby
