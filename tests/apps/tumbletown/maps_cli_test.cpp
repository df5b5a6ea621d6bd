// `tumbletown maps`: a saved map leaves one data folder as a file and enters another unchanged;
// a file that a load would refuse is refused; the run's summary lists the saved titles.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <cmath>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

// Drives the game's command line from outside and checks saved maps by what the process prints,
// its exit code and the files it exports. Each test works in its own temporary directory, where
// each named data folder is a separate store, so a map can cross from one to another only as an
// exported file. Most runs go through RunGame with one quoted command string. The kill test spawns
// the binary itself, because it needs the process id and the live output, and that spawn passes on
// this environment.
extern char** environ;

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/sandbox/GameSavingManager.h"
#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::RunGame;

class MapsCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time in separate
        // directories.
        base = std::filesystem::temp_directory_path() /
               ("tt-maps-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a directory under the same name, and old maps there
        // would change the listings.
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
    }
    void TearDown() override { std::filesystem::remove_all(base); }
    // Ends in a space so a command can be appended directly. The quotes keep a path with spaces as
    // one argument.
    std::string D(const char* folder) const { return "--data-dir '" + (base / folder).string() + "' "; }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path goes to a child process. Binary mode keeps the bytes exact for later comparison.
    std::string File(const char* name, const std::string& text) const {
        const std::string path = (base / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A file that cannot be opened reads as an empty string, so an export that wrote nothing shows
    // up as a text mismatch.
    std::string Read(const std::string& path) const {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path base;
};

// Export must reproduce this byte for byte, so the number forms (1E-05, -3.25), the spacing and
// the comma after the last object all matter. Strict JSON does not allow that comma.
const std::string kMap =
    "{ \"scene_name\": \"Empty\",\"custom_game_title\": \"Дом \\\"мечты\\\" game_03:12:45\",\"objects\": ["
    "{\"catId\": 0,\"id\": 0,\"prefab\": \"WoodenBox\",\"px\": 1.5,\"py\": 0,\"pz\": -3.25,\"rx\": 0,\"ry\": 90,\"rz\": 0},"
    "{\"catId\": 0,\"id\": 5,\"prefab\": \"Ramp\",\"px\": 1E-05,\"py\": 2,\"pz\": 0.1,\"rx\": 359.5,\"ry\": 0.5,\"rz\": 180},"
    "]}";
// The title of kMap with its JSON escapes resolved, as the listing prints it.
const std::string kTitle = "Дом \"мечты\" game_03:12:45";

TEST_F(MapsCli, ExportThenImportIntoAFreshFolderGivesTheSameText) {
    const std::string in = File("in.json", kMap);
    auto imported = RunGame(D("a") + "maps import '" + in + "'");
    ASSERT_EQ(imported.exitCode, 0);
    EXPECT_EQ(imported.out, kTitle + "\n");
    EXPECT_EQ(RunGame(D("a") + "maps list").out, kTitle + "\n");
    const std::string out = (base / "out.json").string();
    ASSERT_EQ(RunGame(D("a") + "maps export 'Дом \"мечты\" game_03:12:45' '" + out + "'").exitCode, 0);
    EXPECT_EQ(Read(out), kMap);
    ASSERT_EQ(RunGame(D("b") + "maps import '" + out + "'").exitCode, 0);
    const std::string again = (base / "again.json").string();
    ASSERT_EQ(RunGame(D("b") + "maps export 'Дом \"мечты\" game_03:12:45' '" + again + "'").exitCode, 0);
    EXPECT_EQ(Read(again), kMap);
    // Importing it again replaces it: still one title.
    ASSERT_EQ(RunGame(D("b") + "maps import '" + out + "'").exitCode, 0);
    EXPECT_EQ(RunGame(D("b") + "maps list").out, kTitle + "\n");

    // A run ends by naming the saved titles and the objects it had.
    auto run = RunGame(D("b") + "--headless --frames 3");
    ASSERT_EQ(run.exitCode, 0);
    // With exceptions off, bad output gives a discarded value, which fails the is_object check and
    // gets the output printed.
    const auto summary = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << run.out;
    EXPECT_EQ(summary["saved_maps"], nlohmann::json::array({kTitle}));
    // The run names no map to play, so the imported map's two objects are not counted.
    EXPECT_EQ(summary["objects"], 0);
}

TEST_F(MapsCli, FilesALoadWouldRefuseAreRefused) {
    // Apart from the first two, which are not a JSON object at all, each text has one fault: an
    // unknown scene, a number given as a string, a title that is refused, or no title.
    const struct { const char* name; std::string text; } bad[] = {
        {"garbage", "{{{"},
        {"list", "[1]"},
        {"scene", "{ \"scene_name\": \"Atlantis\",\"custom_game_title\": \"t\",\"objects\": []}"},
        {"typed", "{ \"scene_name\": \"Empty\",\"custom_game_title\": \"t\",\"objects\": [{\"px\": \"1\"}]}"},
        {"setting", "{ \"scene_name\": \"Empty\",\"custom_game_title\": \"Currency\",\"objects\": []}"},
        {"bars", "{ \"scene_name\": \"Empty\",\"custom_game_title\": \"a|||b\",\"objects\": []}"},
        {"untitled", "{ \"scene_name\": \"Empty\",\"objects\": []}"},
    };
    for (const auto& b : bad) {
        auto r = RunGame(D("a") + "maps import '" + File(b.name, b.text) + "'", true);
        EXPECT_EQ(r.exitCode, 1) << b.name;
        EXPECT_NE(r.out.find("maps: "), std::string::npos) << b.name << ": " << r.out;
    }
    EXPECT_EQ(RunGame(D("a") + "maps import '" + (base / "missing.json").string() + "'").exitCode, 1);
    // All the refused imports used this folder, so an empty listing shows that none of them stored
    // a title.
    EXPECT_EQ(RunGame(D("a") + "maps list").out, "");
    EXPECT_EQ(RunGame(D("a") + "maps export nothing '" + (base / "x.json").string() + "'").exitCode, 1);
    // Exit code 2 marks an incomplete command, while 1 marks a complete one that could not be
    // carried out.
    EXPECT_EQ(RunGame(D("a") + "maps").exitCode, 2);
    EXPECT_EQ(RunGame(D("a") + "maps export onlytitle").exitCode, 2);
}

// A map built by script: a car and five objects, the last one thrown, saved under a title with a
// quotation mark and Cyrillic letters. A second run lists it, plays it, and saves what it rebuilt:
// the same objects at the same places (the player may stand where one was saved).
TEST_F(MapsCli, AScriptedMapIsSavedListedPlayedAndRebuiltInPlace) {
    const std::string title = "Дом \"мечты\"";
    auto built = RunGame(D("a") + "--headless --offline --mode Sandbox --map Empty --fixed-dt 0.02 --frames 300 "
                                  "--build Hatchback,WoodenBox,Ramp,Ball,TrafficCone,Cake,throw --save-map '" + title + "'", true);
    ASSERT_EQ(built.exitCode, 0) << built.out;
    EXPECT_NE(built.out.find("tumbletown: saved map"), std::string::npos) << built.out;
    ASSERT_EQ(RunGame(D("a") + "maps list").out, title + "\n");

    auto played = RunGame(D("a") + "--headless --play-map '" + title + "' --fixed-dt 0.02 --frames 200 --save-map again");
    ASSERT_EQ(played.exitCode, 0);
    const auto summary = nlohmann::json::parse(played.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << played.out;
    EXPECT_EQ(summary["objects"], 6);
    EXPECT_EQ(summary["saved_maps"], nlohmann::json::array({title, "again"}));

    const std::string first = (base / "first.json").string(), second = (base / "second.json").string();
    ASSERT_EQ(RunGame(D("a") + "maps export '" + title + "' '" + first + "'").exitCode, 0);
    ASSERT_EQ(RunGame(D("a") + "maps export again '" + second + "'").exitCode, 0);
    const auto a = game::GameSavingManager::ParseText(Read(first));
    const auto b = game::GameSavingManager::ParseText(Read(second));
    ASSERT_TRUE(a && b);
    // The sizes are asserted because the loop below indexes both lists up to 6.
    ASSERT_EQ(a->items->size(), 6u);
    ASSERT_EQ(b->items->size(), 6u);
    EXPECT_EQ(b->sceneName, "Empty");
    EXPECT_TRUE(std::any_of(a->items->begin(), a->items->end(), [](const auto& i) { return i.templateName == "Hatchback"; }));
    // Objects are paired by index, so the rebuilt map must also keep the saved order.
    for (size_t i = 0; i < 6; ++i) {
        const game::SavedGameItem& x = (*a->items)[i];
        const game::SavedGameItem& y = (*b->items)[i];
        EXPECT_EQ(x.templateName, y.templateName);
        EXPECT_LT((x.position - y.position).magnitude(), 0.01f) << x.templateName;
    }
}

// Killed right after each save's confirmation, the game never leaves a title without its text.
TEST_F(MapsCli, AKillRightAfterTheSaveNeverLeavesATitleWithoutItsText) {
    const std::string folder = (base / "k").string();
    // The rounds share one folder, so each later start also has to cope with the store a killed
    // process left behind.
    for (int i = 0; i < 20; ++i) {
        const std::string title = "kill " + std::to_string(i);
        std::vector<std::string> argv = {TUMBLETOWN_BIN, "--data-dir", folder, "--headless", "--offline", "--mode", "Sandbox",
                                         "--map", "Empty", "--fixed-dt", "0.02", "--frames", "100000", "--build", "WoodenBox",
                                         "--save-map", title};
        std::vector<char*> ptrs;
        // The pointers refer to the strings in argv, which must stay unchanged until the spawn.
        // The list has to end in a null pointer.
        for (auto& s : argv) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Only standard error reaches the pipe, which is where the save confirmation is read.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, TUMBLETOWN_BIN, &actions, nullptr, ptrs.data(), environ), 0);
        // The parent's write end is closed next. While it stayed open, the read loop would never
        // see end of file if the game exited early.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        std::string err;
        char buf[512];
        bool saved = false;
        // The whole accumulated text is searched, since one read may end in "tumbletown: sav" and
        // the next begin with "ed map". End of file or a read error also ends the loop.
        for (ssize_t n; !saved && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) {
            err.append(buf, static_cast<size_t>(n));
            saved = err.find("tumbletown: saved map") != std::string::npos;
        }
        ::kill(pid, SIGKILL);
        // Waiting makes sure the killed process is gone before the next round opens the same
        // folder.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipeFds[0]);
        // Checked after the kill, wait and close, so a failed round leaves no game running.
        ASSERT_TRUE(saved) << err;
    }
    const std::string d = "--data-dir '" + folder + "' ";
    auto list = RunGame(d + "maps list");
    ASSERT_EQ(list.exitCode, 0);
    int titles = 0;
    // Takes one title per newline: in "kill 0\nkill 1\n" the first newline is at 6, so the next
    // title starts at 7.
    for (size_t from = 0, nl; (nl = list.out.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string title = list.out.substr(from, nl - from);
        ++titles;
        const std::string file = (base / ("t" + std::to_string(titles) + ".json")).string();
        EXPECT_EQ(RunGame(d + "maps export '" + title + "' '" + file + "'").exitCode, 0) << title;
        EXPECT_NE(Read(file).find("\"prefab\": \"WoodenBox\""), std::string::npos) << title;
    }
    // Catches a confirmed save whose title is missing altogether, which the loop alone would not
    // notice.
    EXPECT_EQ(titles, 20);
}

}  // namespace
