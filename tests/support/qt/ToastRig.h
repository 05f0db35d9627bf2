// A toast center on a manual clock and scheduler; time moves only through advance().
#pragma once

#include "ManualClock.h"
#include "qt/ManualScheduler.h"

#include "MarrowbyFeatures/AppModel/ToastCenter.h"

#include <chrono>
#include <memory>

namespace marrowby::test {

struct ToastRig {
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    ManualScheduler scheduler;
    ToastCenter center{clock, &scheduler};

    void advance(std::chrono::milliseconds step) {
        clock->advance(step);
        scheduler.advance(step);
    }
};

}  // namespace marrowby::test
