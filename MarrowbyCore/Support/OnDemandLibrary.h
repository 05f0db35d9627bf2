// A system library opened on first use instead of linked: a linked one is mapped and relocated
// before main on every launch, even when the launch never calls it.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace marrowby::onDemandLibrary {

// The function `name` of `library` into `slot`; false when the library lacks it.
template <class Function>
bool resolve(void* library, Function& slot, const char* name) noexcept {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    return slot != nullptr;
}

// The one table of each type, filled once.
template <class Table>
struct Loaded {
    static inline std::atomic<const Table*> ready{nullptr};
    static inline std::mutex mutex;
    static inline Table table{};
};

// Opens the library `soname` (never a path from outside) once for the process, on whichever
// thread asks first, and has `fill(handle, table)` resolve its functions. The same table on every
// later call; nullptr when the library or one of its functions is missing, and the next call
// tries again. One table per Table type.
template <class Table, class Fill>
const Table* load(const char* soname, Fill fill) noexcept {
    using Slot = Loaded<Table>;
    if (const Table* loaded = Slot::ready.load(std::memory_order_acquire)) return loaded;
    std::lock_guard lock(Slot::mutex);
    if (const Table* loaded = Slot::ready.load(std::memory_order_relaxed)) return loaded;
    // Kept for the life of the process, as a linked library would be.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    Table found{};
    if (!fill(handle, found)) return nullptr;
    Slot::table = found;
    Slot::ready.store(&Slot::table, std::memory_order_release);
    return &Slot::table;
}

}  // namespace marrowby::onDemandLibrary
