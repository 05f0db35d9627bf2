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

// Until the model's first read of the store has ended, in or failed (a template, so that this
// header stays light).
template <class Model>
[[nodiscard]] bool waitLoaded(Model& model, int timeoutMs = 10'000) {
    return QTest::qWaitFor([&] { return model.isLocalLoaded() || model.storeFailure(); },
                           timeoutMs);
}

}  // namespace marrowby::test
