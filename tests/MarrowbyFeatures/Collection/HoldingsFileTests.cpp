/*
 * Checks reading a holdings file from disk in two layers: readSmallFile, which yields bytes or
 * nothing, and importHoldingsFile, which should agree with the in-memory parser on the same bytes.
 * The fixture writes its inputs into its own temporary directory and hands back their paths as
 * QString.
 */
#include "MarrowbyFeatures/Collection/HoldingsFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace marrowby::test {
namespace {

class CollectionFile : public ::testing::Test {
protected:
    QString write(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        // The stream is a temporary, so it is flushed and closed when this statement ends, before
        // a test reads the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path.string());
    }
    QString at(const std::string& name) const {
        return QString::fromStdString((dir / name).string());
    }

    testsupport::TempDir dir;
};

TEST_F(CollectionFile, ReadsRegularFilesBelowTheLimitOnly) {
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);  // would block a plain open
    std::filesystem::create_directory(dir / "folder.csv");
    const struct {
        QString path;
        std::optional<std::string> read;
    } cases[] = {
        {write("nine.csv", "123456789"), std::string("123456789")},
        {write("empty.csv", ""), std::string()},
        {write("ten.csv", "1234567890"), std::nullopt},
        {at("pipe.csv"), std::nullopt},
        {at("folder.csv"), std::nullopt},
        {at("missing.csv"), std::nullopt},
    };
    // The limit is exclusive: with 10, nine bytes are read and ten are refused. An empty file
    // gives an empty string, which is distinct from nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(readSmallFile(c.path, 10), c.read) << c.path.toStdString();
}

TEST_F(CollectionFile, ImportsAsTheParserDoesInMemory) {
    // The literal is split after \xBF and \xFF because a hex escape takes in every hex digit that
    // follows, here the "c" of card_id and the "de".
    const std::string bytes =
        "\xEF\xBB\xBF"
        "card_id,qty,binder\r\n12,2,Tr\xFF"
        "de\r\n,1,\r\n13,1,Trade\r\n";
    const auto fromFile = importHoldingsFile(write("mixed.csv", bytes), 1000);
    ASSERT_TRUE(fromFile);
    const CollectionCSV::ImportResult inMemory = CollectionCSV::importHoldings(bytes);
    EXPECT_EQ(fromFile->skipped, inMemory.skipped);
    EXPECT_EQ(fromFile->binderNames, inMemory.binderNames);
    ASSERT_EQ(fromFile->holdings.size(), inMemory.holdings.size());
    // Of the three data lines, the one without a card id yields no holding.
    EXPECT_EQ(fromFile->holdings.size(), 2u);
    EXPECT_EQ(fromFile->binderNames.front(), "Tr\uFFFDde");  // repaired, not dropped
    EXPECT_FALSE(importHoldingsFile(write("big.csv", bytes), 10));
}

}  // namespace
}  // namespace marrowby::test
