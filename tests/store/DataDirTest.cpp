/*
 * Checks how the game's data folder is chosen, created and locked for a single holder. The choice
 * depends on environment variables, so its table of cases runs in a fixture that saves them first
 * and restores them afterwards. The other tests work in temporary folders. The lock is probed by
 * acquiring it again while it is held, after a move, after its scope ends and after a child
 * process holding it is killed.
 */
#include "engine/platform/DataDir.h"
#include "tests/store/TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <optional>

namespace {

// Sets XDG_DATA_HOME and HOME for one test and puts back what was there.
class EnvFixture : public ::testing::Test {
protected:
    // Saves values in the order of kNames, since TearDown pairs them up by index. Each is copied
    // into a string because the pointer from getenv may not survive a later setenv.
    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) Put(kNames[i], saved_[i]);
    }
    // Keeps unset and empty apart: nullopt removes the variable, while "" leaves it set but empty.
    // The table needs both, as in "no XDG" and "empty XDG is ignored".
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

    static constexpr const char* kNames[] = {"XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(EnvFixture, ResolutionOrder) {
    const std::string cwdFallback = (std::filesystem::current_path() / "tumbletown-data").string();
    struct Case {
        const char* what;
        // Empty means no override, which leaves the decision to XDG_DATA_HOME, then HOME, then the
        // working folder.
        std::string overrideDir;
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {"override wins", "/srv/tt", "/x", "/h", "/srv/tt"},
        {"relative override kept as given", "data", "/x", "/h", "data"},
        {"absolute XDG", "", "/x/share", "/h", "/x/share/tumbletown"},
        {"relative XDG is ignored", "", "x/share", "/h", "/h/.local/share/tumbletown"},
        {"empty XDG is ignored", "", "", "/h", "/h/.local/share/tumbletown"},
        {"no XDG", "", std::nullopt, "/home/p", "/home/p/.local/share/tumbletown"},
        {"nothing set", "", std::nullopt, std::nullopt, cwdFallback},
        {"empty HOME", "", std::nullopt, "", cwdFallback},
    };
    for (const Case& c : cases) {
        // Both variables are written for every case, so nothing carries over from the case before.
        Put("XDG_DATA_HOME", c.xdg);
        Put("HOME", c.home);
        EXPECT_EQ(engine::ResolveDataDir(c.overrideDir), c.expected) << c.what;
    }
}

TEST(DataDir, EnsureDirectoryCreatesParentsAndRefusesFiles) {
    store_test::TempDir dir;
    std::string error;
    EXPECT_TRUE(engine::EnsureDirectory(dir / "a/b/c", error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(engine::EnsureDirectory(dir / "a/b/c", error)) << "already there is fine";

    store_test::WriteBytes(dir / "file", "x");
    error.clear();
    EXPECT_FALSE(engine::EnsureDirectory(dir / "file", error));
    EXPECT_NE(error, "");
    error.clear();
    // Here a parent on the path is a regular file, so the folder cannot be made below it. The
    // error is cleared first to prove that this call filled it.
    EXPECT_FALSE(engine::EnsureDirectory(dir / "file/sub", error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(engine::EnsureDirectory("", error));
}

// One holder at a time; a second is told who holds it; the lock goes with its holder.
TEST(DataDirLock, OneHolderAtATime) {
    using Status = engine::DataDirLock::Status;
    store_test::TempDir dir;
    {
        engine::DataDirLock first = engine::DataDirLock::Acquire(dir.path());
        ASSERT_EQ(first.status(), Status::Held) << first.message();
        // Both attempts come from one process, so a lock that only shuts out other processes would
        // not pass. For the same reason the process id expected in the message is our own.
        engine::DataDirLock second = engine::DataDirLock::Acquire(dir.path());
        EXPECT_EQ(second.status(), Status::InUse);
        EXPECT_NE(second.message().find(dir.path()), std::string::npos) << second.message();
        EXPECT_NE(second.message().find("process " + std::to_string(::getpid())), std::string::npos) << second.message();
        // Moving the lock keeps it held.
        engine::DataDirLock moved = std::move(first);
        EXPECT_TRUE(moved.held());
        EXPECT_EQ(engine::DataDirLock::Acquire(dir.path()).status(), Status::InUse);
    }
    // `moved` owned the lock and went out of scope at the brace above, so the folder is free
    // again.
    EXPECT_EQ(engine::DataDirLock::Acquire(dir.path()).status(), Status::Held);
}

// A killed game cannot unlock anything itself: the system drops its lock.
TEST(DataDirLock, KilledHolderReleasesIt) {
    store_test::TempDir dir;
    // The pipe tells the parent when the child has tried to lock. Without it the parent might
    // acquire first and find the folder free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports 'y' or 'n', then sleeps in pause() with the lock held until it is
        // killed. Leaving through _exit would skip destructors, including that of its copy of
        // `dir`.
        engine::DataDirLock lock = engine::DataDirLock::Acquire(dir.path());
        char c = lock.held() ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child reports. The parent has closed its own write end, so a child that
    // dies early gives 0 bytes here instead of a hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(c, 'y');
    engine::DataDirLock busy = engine::DataDirLock::Acquire(dir.path());
    EXPECT_EQ(busy.status(), engine::DataDirLock::Status::InUse);
    EXPECT_NE(busy.message().find("process " + std::to_string(child)), std::string::npos) << busy.message();
    ::kill(child, SIGKILL);
    // kill only sends the signal; waitpid makes sure the child is gone, and its lock with it,
    // before the next attempt.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(engine::DataDirLock::Acquire(dir.path()).held());
}

TEST(DataDirLock, ReadOnlyFolderWithoutALockFileFails) {
    store_test::TempDir dir;
    store_test::ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
    engine::DataDirLock lock = engine::DataDirLock::Acquire(dir.path());
    // Failed is distinct from InUse: nobody holds the folder, but the lock file cannot be created
    // in it.
    EXPECT_EQ(lock.status(), engine::DataDirLock::Status::Failed);
    EXPECT_NE(lock.message().find(engine::DataDirLock::kFileName), std::string::npos) << lock.message();
}

}  // namespace
