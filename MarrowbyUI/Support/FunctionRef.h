// A non-owning reference to a callable, so paint paths can pass lambdas without allocating.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace marrowby {

template <class Signature>
class FunctionRef;

// The callable must outlive the reference: pass it down a call, never store it.
template <class R, class... Args>
class FunctionRef<R(Args...)> final {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& f)
    noexcept {  // NOLINT: implicit on purpose, like std::function
        using Callable = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<Callable>) {
            m_target.function = reinterpret_cast<void (*)()>(&f);
            m_call = [](Target target, Args... args) -> R {
                return std::invoke(reinterpret_cast<Callable*>(target.function),
                                   std::forward<Args>(args)...);
            };
        } else {
            m_target.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
            m_call = [](Target target, Args... args) -> R {
                return std::invoke(*static_cast<Callable*>(target.object),
                                   std::forward<Args>(args)...);
            };
        }
    }

    R operator()(Args... args) const { return m_call(m_target, std::forward<Args>(args)...); }

private:
    union Target {
        void* object;
        void (*function)();
    };
    Target m_target;
    R (*m_call)(Target, Args...);
};

}  // namespace marrowby
