// A process killed in the middle of saving loses nothing it was told was saved, and leaves a
// file that opens, checks clean and takes writes.
#include "MarrowbyCore/Store/LocalStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

extern char** environ;

using namespace marrowby;
using marrowby::testsupport::TempDir;

namespace {

// The child's output so far, split into complete lines; a cut-off last line is left out.
class LineReader final {
public:
    explicit LineReader(int fd) : m_fd(fd) {}

    // Reads until `count` complete lines arrived or the pipe closed; false when it closed.
    bool readUntil(std::size_t count) {
        char buffer[4096];
        while (m_lines.size() < count) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            m_partial.append(buffer, static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t end; (end = m_partial.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                m_lines.push_back(m_partial.substr(start, end - start));
            }
            m_partial.erase(0, start);
        }
        return true;
    }

    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }

private:
    int m_fd;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

}  // namespace

// Starts the child on `file` with its output on a pipe; the read end goes to `out`. 0 on failure.
pid_t spawnChild(const std::string& file, const char* mode, int& out) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = MARROWBY_STORE_CRASH_CHILD;
    std::string modeText = mode ? mode : "";
    std::vector<char*> argv = {program.data(), const_cast<char*>(file.c_str())};
    if (mode) argv.push_back(modeText.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    out = pipeEnds[0];
    return spawned == 0 ? child : 0;
}

TEST(LocalStoreCrash, KilledMidSaveKeepsEveryReportedHolding) {
    TempDir dir;
    const std::string file = (dir / "crash.sqlite").string();

    int out = -1;
    const pid_t child = spawnChild(file, nullptr, out);
    ASSERT_NE(child, 0) << MARROWBY_STORE_CRASH_CHILD;

    // Let it get through several single saves and batches, then kill it wherever it is.
    LineReader reader(out);
    const bool running = reader.readUntil(400);
    ::kill(child, SIGKILL);
    reader.readUntil(SIZE_MAX);  // whatever it reported before it died
    ::close(out);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(running) << "the child ended early";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_GE(reader.lines().size(), 400u);

    LocalStore store(file);
    std::set<std::string> ids;
    for (const auto& item : store.items()) ids.insert(item.id);
    for (const auto& id : reader.lines()) EXPECT_TRUE(ids.count(id)) << id;

    std::string check;
    store.run("PRAGMA integrity_check", {},
              [&](const SqliteStatement& row) { check += row.text(0); });
    EXPECT_EQ(check, "ok");

    CollectionItem after;
    after.id = "after-the-crash";
    after.printingId = 1;
    after.cardId = 1;
    store.saveItem(after);
    EXPECT_EQ(store.items().size(), ids.size() + 1);
}

TEST(LocalStoreCrash, KilledMidImportLeavesAllOfItOrNone) {
    TempDir dir;
    const std::string file = (dir / "crash.sqlite").string();
    int out = -1;
    const pid_t child = spawnChild(file, "import", out);
    ASSERT_NE(child, 0) << MARROWBY_STORE_CRASH_CHILD;

    // Killed once two thousand holdings are written inside the open transaction.
    LineReader reader(out);
    const bool running = reader.readUntil(3);
    ::kill(child, SIGKILL);
    reader.readUntil(SIZE_MAX);
    ::close(out);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(running) << "the child ended early";
    EXPECT_EQ(reader.lines().at(2), "progress 2000");
    const bool done =
        std::find(reader.lines().begin(), reader.lines().end(), "done") != reader.lines().end();

    LocalStore store(file);
    const std::size_t binders = store.portfolios().size();
    const std::size_t holdings = store.items().size();
    EXPECT_TRUE((binders == 0 && holdings == 0) || (binders == 20000 && holdings == 20000))
        << binders << " binders, " << holdings << " holdings";
    if (done) {
        EXPECT_EQ(holdings, 20000u);
    }
    std::string check;
    store.run("PRAGMA integrity_check", {},
              [&](const SqliteStatement& row) { check += row.text(0); });
    EXPECT_EQ(check, "ok");
}
