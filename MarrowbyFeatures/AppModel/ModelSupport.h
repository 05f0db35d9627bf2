// Small helpers shared by the model's source files.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <string>
#include <utility>

namespace marrowby::model {

// A future that has already ended, for operations with nothing to wait for.
inline QFuture<void> finished() {
    return QtFuture::makeReadyFuture();
}

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs a store step and gives what it threw, if anything: no store failure leaves the model.
template <class Step>
std::exception_ptr attempt(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace marrowby::model
