#include "ManualClock.h"

#include <stdexcept>

namespace marrowby::testsupport {

namespace {

using namespace std::chrono;

// Far from zero, so code that mistakes steady time for a duration shows up.
constexpr steady_clock::time_point kSteadyStart{hours{24 * 40} + minutes{17}};

}  // namespace

ManualClock::ManualClock()
    : m_wall(sys_days{year{2026} / December / 15} + hours{9}), m_steady(kSteadyStart) {}

system_clock::time_point ManualClock::wallNow() const {
    std::lock_guard lock(m_mutex);
    return m_wall;
}

steady_clock::time_point ManualClock::steadyNow() const {
    std::lock_guard lock(m_mutex);
    return m_steady;
}

bool ManualClock::sleepUntil(steady_clock::time_point deadline, std::stop_token stop) const {
    std::lock_guard lock(m_mutex);
    if (stop.stop_requested()) return false;
    const auto wait = deadline - m_steady;
    m_sleeps.push_back(duration_cast<nanoseconds>(wait));
    if (wait > steady_clock::duration::zero()) {
        m_steady = deadline;
        m_wall += duration_cast<system_clock::duration>(wait);
    }
    return true;
}

void ManualClock::advance(steady_clock::duration step) {
    if (step < steady_clock::duration::zero()) {
        throw std::invalid_argument("ManualClock: steady time cannot go back");
    }
    std::lock_guard lock(m_mutex);
    m_steady += step;
    m_wall += duration_cast<system_clock::duration>(step);
}

void ManualClock::setWall(system_clock::time_point wall) {
    std::lock_guard lock(m_mutex);
    m_wall = wall;
}

std::vector<nanoseconds> ManualClock::sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

}  // namespace marrowby::testsupport
