// Waiting for the model's futures from a test: by turning the event loop, never by blocking it
// (their continuations run on this thread).
#pragma once

#include <QFuture>
#include <QTest>

namespace marrowby::test {

template <class T>
[[nodiscard]] bool waitFor(const QFuture<T>& future, int timeoutMs = 10'000) {
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

}  // namespace marrowby::test
