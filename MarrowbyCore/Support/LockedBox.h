// A value that several threads share, reachable only while holding its lock.
#pragma once

#include <mutex>
#include <utility>

namespace marrowby {

template <class T>
class LockedBox final {
public:
    explicit LockedBox(T initial) : value_(std::move(initial)) {}

    LockedBox(const LockedBox&) = delete;
    LockedBox& operator=(const LockedBox&) = delete;

    // A copy taken under the lock; later changes to the box do not reach it.
    T value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Runs f(T&) on the value in place under the lock and returns what f returns. The lock is not
    // reentrant: f must not use this same box again, or the thread deadlocks. Nor should f let a
    // reference to the value escape.
    template <class F>
    decltype(auto) withValue(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace marrowby
