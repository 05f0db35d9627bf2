/*
 * Checks how addresses leave the application: which ones are accepted, how the opening program's
 * result comes back, and what the user sees when it fails. The first test records accepted
 * addresses without starting anything, and the others run a small script as the opening program.
 * Results arrive through the event loop, so these tests start an opening and then wait.
 */
#include "MarrowbyFeatures/Support/UrlOpener.h"

#include "MarrowbyFeatures/Components/AddressField.h"
#include "qt/RecordingUrlOpener.h"
#include "qt/StubOpener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace marrowby {
namespace {

using test::RecordingUrlOpener;
using test::StubOpener;

TEST(UrlOpener, OpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& c :
         {Case{"https://tesmira.example/about", true}, Case{"http://tesmira.example/", true},
          Case{"HTTPS://tesmira.example/terms", true}, Case{"mailto:support@tesmira.example", true},
          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
          Case{"ftp://tesmira.example/", false},
          Case{"example.tesmira.app://callback?code=1", false}, Case{"smb://host/share", false},
          Case{"https://", false}, Case{"mailto:", false}, Case{"", false},
          Case{"/relative/path", false}}) {
        SCOPED_TRACE(c.url);
        RecordingUrlOpener opener;
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(opener.open(url), c.opens);
        EXPECT_EQ(opener.opened.size(), c.opens ? 1u : 0u);
        // The static check must agree with open(), so that callers can ask beforehand and get the
        // same verdict.
        EXPECT_EQ(UrlOpener::isAllowed(url), c.opens);
    }
}

// The opener's exit status decides: only a clean exit means the desktop took the address. The
// answer comes in a later turn, never inside open().
TEST(UrlOpener, TheOpenersExitStatusIsTheAnswer) {
    struct Case {
        const char* name;
        std::optional<std::string> script;  // absent: a program that does not exist
        bool opened;
    };
    // In the "killed" case the shell sends the signal to itself, so the program ends without an
    // exit status of its own. That counts as a failure like any other.
    const std::vector<Case> cases{
        {"exits 0", "exit 0", true},      {"exits 3", "exit 3", false},
        {"exits 4", "exit 4", false},     {"killed", "kill -9 $$", false},
        {"missing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubOpener stub(c.script.value_or(""));
        // The missing program is a name beside the stub's that nothing was written to, so starting
        // it fails.
        UrlOpener opener(c.script ? stub.program() : stub.program() + QStringLiteral(".missing"));
        std::optional<bool> answer;
        int answers = 0;
        // True even for the missing program: the return value says only that the address was
        // accepted, and the outcome comes through the callback.
        ASSERT_TRUE(
            opener.open(QUrl(QStringLiteral("https://tesmira.example/about")), [&](bool opened) {
                answer = opened;
                ++answers;
            }));
        EXPECT_FALSE(answer.has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
        EXPECT_EQ(*answer, c.opened);
        // Delivers whatever is still queued, so that a second answer for the same opening would be
        // counted.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(answers, 1);
    }
}

TEST(UrlOpener, TheAddressIsTheOpenersOneArgumentFullyEncoded) {
    // The script writes the number of its arguments and then each one on its own line, into a file
    // beside itself.
    StubOpener recorder(R"(printf '%s\n' "$#" "$@" > "$(dirname "$0")/arguments")");
    UrlOpener opener(recorder.program());
    bool done = false;
    // The space must arrive as %20 and the ä as %C3%A4, while ?, =, & and # keep their role as
    // separators. The leading 1 in the result shows that the address was not split at the space.
    opener.open(QUrl(QStringLiteral("https://tesmira.example/a b?q=ä&x=1#top")),
                [&](bool) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10'000));
    std::ifstream in(recorder.file("arguments"));
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_EQ(lines.str(), "1\nhttps://tesmira.example/a%20b?q=%C3%A4&x=1#top\n");
}

// A link opened without an answer of its own: a failure is said, with the address to copy.
TEST(UrlOpener, ALinkNobodyOpenedIsSaidWithItsAddressToCopy) {
    StubOpener stub("exit 3");
    UrlOpener opener(stub.program());
    const QUrl url(QStringLiteral("https://tesmira.example/terms"));
    ASSERT_TRUE(opener.open(url));
    // Becomes null by itself when the dialog is deleted, which the last check relies on.
    QPointer<QDialog> notice;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // open() hands back no dialog, so the notice is found among the top-level windows by
            // its object name.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QStringLiteral("openFailed") && widget->isVisible())
                    notice = qobject_cast<QDialog*>(widget);
            }
            return !notice.isNull();
        },
        10'000));
    auto* field = notice->findChild<AddressField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->field()->text(), url.toString());
    EXPECT_TRUE(field->field()->isReadOnly());
    field->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url.toString());
    notice->accept();
    // Runs the deferred deletion now, without going back to an event loop. The notice must remove
    // itself once it is accepted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull());
}

}  // namespace
}  // namespace marrowby
