/*
 * Checks which files in a folder are registered as fonts, when the caller's flag is set, and
 * whether bundled faces and emoji resolve to the expected fonts. The folder tests copy a system
 * font into a temporary directory and register it through the fixture, which collects the ids for
 * removal. A flag that is already true stops the call, and it becomes true once an existing folder
 * has been read. The bundle tests rely on the fonts having been registered before they run.
 */
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// A system face, so that the copies add no family of their own.
const QString kSystemFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

class FontFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so a machine without this font reports a
        // skip and not a failure.
        if (!QFile::exists(kSystemFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        ASSERT_TRUE(m_temp.isValid());
    }
    void TearDown() override {
        // Application fonts belong to the whole process; left registered, they would carry over
        // into later tests. The temporary files still exist at this point, since members are
        // destroyed after TearDown.
        for (const int id : m_added) QFontDatabase::removeApplicationFont(id);
    }

    QDir folder() const { return QDir(m_temp.path()); }
    void addFile(const QString& name) const {
        // ASSERT_TRUE needs a function that returns void, which is why this helper reports nothing
        // back.
        ASSERT_TRUE(QFile::copy(kSystemFont, folder().filePath(name))) << name.toStdString();
    }
    QList<int> registerFolder(const QDir& dir, bool& flag) {
        const QList<int> ids = MarrowbyFonts::registerFolder(dir, flag);
        m_added += ids;
        return ids;
    }

    QTemporaryDir m_temp;
    QList<int> m_added;
};

TEST_F(FontFolderTest, OnlyTheExactTtfSuffixIsRegistered) {
    // All are copies of one valid font, so only the name can be the reason to refuse them: wrong
    // case, another suffix, no dot, or something after the suffix.
    for (const char* name : {"upper.TTF", "mixed.Ttf", "face.otf", "facettf", "face.ttf.bak"}) {
        addFile(QString::fromLatin1(name));
    }
    bool registered = false;
    EXPECT_TRUE(registerFolder(folder(), registered).isEmpty());
    EXPECT_TRUE(registered);

    addFile(QStringLiteral("face.ttf"));
    // A new flag is needed because the first is now true and would end the call before it saw the
    // added file.
    bool again = false;
    EXPECT_EQ(registerFolder(folder(), again).size(), 1);
    EXPECT_TRUE(again);
}

TEST_F(FontFolderTest, AnEmptyFolderStillSetsTheFlag) {
    bool registered = false;
    EXPECT_TRUE(registerFolder(folder(), registered).isEmpty());
    EXPECT_TRUE(registered);
}

TEST_F(FontFolderTest, AMissingFolderLeavesTheFlagAndALaterCallRetries) {
    const QDir missing(folder().filePath(QStringLiteral("Fonts")));
    bool registered = false;
    EXPECT_TRUE(registerFolder(missing, registered).isEmpty());
    EXPECT_FALSE(registered);

    ASSERT_TRUE(folder().mkdir(QStringLiteral("Fonts")));
    ASSERT_TRUE(QFile::copy(kSystemFont, missing.filePath(QStringLiteral("face.ttf"))));
    // The flag is still false after the first try, so the same call now does its work.
    EXPECT_EQ(registerFolder(missing, registered).size(), 1);
    EXPECT_TRUE(registered);
}

TEST_F(FontFolderTest, ASecondCallDoesNothing) {
    addFile(QStringLiteral("face.ttf"));
    // Stands for an earlier call that succeeded. The folder holds a valid font, so the empty
    // result can only come from the flag.
    bool registered = true;
    EXPECT_TRUE(registerFolder(folder(), registered).isEmpty());
    EXPECT_TRUE(registered);
}

TEST(MarrowbyFontsTest, TheBundleHoldsOneFilePerFace) {
    EXPECT_TRUE(MarrowbyFonts::available());
    const QStringList files =
        QDir(QString::fromLatin1(MarrowbyFonts::folder)).entryList(QDir::Files);
    // Five files, matching the five face names resolved in the next test.
    EXPECT_EQ(files.size(), 5) << files.join(u',').toStdString();

    // The process-wide registration ran in main; another call adds no family.
    const QStringList before = QFontDatabase::families();
    MarrowbyFonts::registerFonts();
    EXPECT_EQ(QFontDatabase::families(), before);
}

TEST(MarrowbyFontsTest, EveryFaceResolvesToItsOwnFile) {
    for (const char* name : {"ChakraPetch-Bold", "ChakraPetch-SemiBold", "ChakraPetch-Medium",
                             "DotGothic16-Regular", "Monoton-Regular"}) {
        const MarrowbyFonts::Face* face = MarrowbyFonts::face(QString::fromLatin1(name));
        ASSERT_NE(face, nullptr) << name;
        // QRawFont::fromFont() gives the physical font that Qt picked, so a silent fallback to
        // another family or weight would show here.
        const QRawFont raw = QRawFont::fromFont(MarrowbyFonts::font(*face, 20));
        EXPECT_EQ(raw.familyName(), QLatin1String(face->family)) << name;
        EXPECT_EQ(raw.weight(), face->weight) << name;
        EXPECT_EQ(raw.pixelSize(), 20);
    }
    // Lookup is by exact face name; a weight that is not bundled gives null and not the nearest
    // one.
    EXPECT_EQ(MarrowbyFonts::face(u"ChakraPetch-Regular"), nullptr);
}

// Emoji typed into a search (and echoed in its title) fall back to the colour emoji font that
// the set-up installs instead of drawing missing-glyph boxes.
TEST(MarrowbyFontsTest, EmojiFallBackToAColourFont) {
    const QString text = QString::fromUtf8("\U0001F525 Ember \U0001F0CF");
    struct Case {
        const char* name;
        QFont font;
    };
    const Case cases[] = {
        {"search field", QApplication::font()},
        {"display", Theme::display(16, FontWeight::bold)},
        {"mono", Theme::mono(12, FontWeight::regular)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextLayout layout(text, c.font);
        // A text layout has no glyph runs until its lines have been laid out.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            families << run.rawFont().familyName();
            for (const quint32 index : run.glyphIndexes()) {
                // Index 0 is the glyph a font draws for a character it does not have.
                EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        // The text has nine characters: two emoji, two spaces and five letters.
        EXPECT_GE(glyphs, 8);
        EXPECT_TRUE(families.contains(QStringLiteral("Noto Color Emoji")))
            << families.join(u',').toStdString();
    }
}

}  // namespace
}  // namespace marrowby
