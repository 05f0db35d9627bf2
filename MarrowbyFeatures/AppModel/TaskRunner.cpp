/*
 * Sizes the pool for blocking calls, ends it on shutdown and sorts failed calls by the exception
 * they hold. Each question put to a Failure rethrows that exception through as<E>() to learn its
 * type. Destruction first requests stop, then waits, so calls that heed their token end early.
 */
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Accounts/AccountError.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"

#include <algorithm>

namespace marrowby {

std::optional<std::int64_t> Failure::rateLimitSeconds() const {
    if (auto api = as<APIError>()) return api->rateLimitSeconds();
    return std::nullopt;
}

std::optional<std::string> Failure::userFacingText() const {
    return userFacingDescription(m_error);
}

bool Failure::isCancellation() const {
    if (auto transport = as<TransportError>()) {
        return transport->kind() == TransportError::Kind::cancelled;
    }
    if (auto account = as<AccountError>()) return account->kind() == AccountError::Kind::cancelled;
    return false;
}

TaskRunner::TaskRunner(QObject* parent, int threads) : QObject(parent) {
    m_pool.setMaxThreadCount(std::max(threads, minimumThreads));
    // Idle workers linger briefly; a burst of calls should not pay for new threads each time.
    m_pool.setExpiryTimeout(30'000);
}

TaskRunner::~TaskRunner() {
    m_stop.request_stop();
    m_pool.waitForDone();
}

void TaskRunner::finishTracked() {
    // Balances the increment in track(), on the same thread, so the plain int needs no lock.
    if (--m_inFlight == 0) emit idle();
}

}  // namespace marrowby
