// Libraries opened on first use: a missing library or function gives nothing and is asked for
// again; a loaded one is the same table on every call.
#include "MarrowbyCore/Support/OnDemandLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marrowby {
namespace {

struct Strings {
    decltype(&::strlen) length;
};
struct Missing {
    decltype(&::strlen) length;
};
struct Retried {
    decltype(&::strlen) length;
};

bool fillStrings(void* handle, Strings& table) {
    return onDemandLibrary::resolve(handle, table.length, "strlen");
}

TEST(OnDemandLibrary, AMissingLibraryOrFunctionGivesNothingAndIsAskedForAgain) {
    EXPECT_EQ(onDemandLibrary::load<Strings>("libno-such-library.so.0", fillStrings), nullptr);
    const Strings* strings = onDemandLibrary::load<Strings>("libc.so.6", fillStrings);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->length("four"), 4u);
    EXPECT_EQ(onDemandLibrary::load<Strings>("libc.so.6", fillStrings), strings);

    const auto lacking = [](void* handle, Missing& table) {
        return onDemandLibrary::resolve(handle, table.length, "no_such_function_anywhere");
    };
    EXPECT_EQ(onDemandLibrary::load<Missing>("libc.so.6", lacking), nullptr);

    int asked = 0;
    const auto secondTime = [&asked](void* handle, Retried& table) {
        return ++asked > 1 && onDemandLibrary::resolve(handle, table.length, "strlen");
    };
    EXPECT_EQ(onDemandLibrary::load<Retried>("libc.so.6", secondTime), nullptr);
    const Retried* retried = onDemandLibrary::load<Retried>("libc.so.6", secondTime);
    ASSERT_NE(retried, nullptr);
    EXPECT_EQ(onDemandLibrary::load<Retried>("libc.so.6", secondTime), retried);
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace marrowby
