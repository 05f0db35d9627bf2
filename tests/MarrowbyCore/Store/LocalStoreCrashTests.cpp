// A process killed in the middle of saving loses nothing it was told was saved, and leaves a
// file that opens, checks clean and takes writes.
#include "MarrowbyCore/Store/LocalStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(LocalStoreCrash, KilledMidSaveKeepsEveryReportedHolding) {
    TempDir dir;
    const std::string file = (dir / "crash.sqlite").string();

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string program = MARROWBY_STORE_CRASH_CHILD;
    std::vector<char*> argv = {program.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0) << program;

    // Let it get through several single saves and batches, then kill it wherever it is.
    LineReader reader(out[0]);
    const bool running = reader.readUntil(400);
    ::kill(child, SIGKILL);
    reader.readUntil(SIZE_MAX);  // whatever it reported before it died
    ::close(out[0]);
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
