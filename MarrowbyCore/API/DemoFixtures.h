// Where the demo client reads its fixtures: the set compiled into the core, or a folder (tests).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

class DemoFixtures {
public:
    virtual ~DemoFixtures() = default;

    // The bytes of the fixture `name` (without ".json"); absent when there is none. A fixture
    // that exists but cannot be read throws the read error.
    virtual std::optional<std::string> read(std::string_view name) const = 0;

    // The fixtures compiled into the core library.
    static std::shared_ptr<const DemoFixtures> embedded();
    // "<folder>/<name>.json".
    static std::shared_ptr<const DemoFixtures> directory(std::filesystem::path folder);
};

}  // namespace marrowby
