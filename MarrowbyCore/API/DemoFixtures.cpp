#include "MarrowbyCore/API/DemoFixtures.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace marrowby {
namespace demo {
// Generated at build time from Resources/demo.
extern const std::pair<std::string_view, std::string_view> embeddedFiles[];
extern const std::size_t embeddedFileCount;
}  // namespace demo

namespace {

class EmbeddedFixtures final : public DemoFixtures {
public:
    std::optional<std::string> read(std::string_view name) const override {
        for (std::size_t i = 0; i < demo::embeddedFileCount; ++i) {
            if (demo::embeddedFiles[i].first == name)
                return std::string(demo::embeddedFiles[i].second);
        }
        return std::nullopt;
    }
};

class DirectoryFixtures final : public DemoFixtures {
public:
    explicit DirectoryFixtures(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    std::optional<std::string> read(std::string_view name) const override {
        const auto path = m_folder / (std::string(name) + ".json");
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            if (error) throw std::system_error(error, "cannot read " + path.string());
            return std::nullopt;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
        return bytes;
    }

private:
    std::filesystem::path m_folder;
};

}  // namespace

std::shared_ptr<const DemoFixtures> DemoFixtures::embedded() {
    static const auto fixtures = std::make_shared<const EmbeddedFixtures>();
    return fixtures;
}

std::shared_ptr<const DemoFixtures> DemoFixtures::directory(std::filesystem::path folder) {
    return std::make_shared<const DirectoryFixtures>(std::move(folder));
}

}  // namespace marrowby
