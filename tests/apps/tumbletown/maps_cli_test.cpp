// `tumbletown maps`: a saved map leaves one data folder as a file and enters another unchanged;
// a file that a load would refuse is refused; the run's summary lists the saved titles.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::RunGame;

class MapsCli : public ::testing::Test {
protected:
    void SetUp() override {
        base = std::filesystem::temp_directory_path() /
               ("tt-maps-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
    }
    void TearDown() override { std::filesystem::remove_all(base); }
    std::string D(const char* folder) const { return "--data-dir '" + (base / folder).string() + "' "; }
    std::string File(const char* name, const std::string& text) const {
        const std::string path = (base / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read(const std::string& path) const {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path base;
};

const std::string kMap =
    "{ \"scene_name\": \"Empty\",\"custom_game_title\": \"Дом \\\"мечты\\\" game_03:12:45\",\"objects\": ["
    "{\"catId\": 0,\"id\": 0,\"prefab\": \"WoodenBox\",\"px\": 1.5,\"py\": 0,\"pz\": -3.25,\"rx\": 0,\"ry\": 90,\"rz\": 0},"
    "{\"catId\": 0,\"id\": 5,\"prefab\": \"Ramp\",\"px\": 1E-05,\"py\": 2,\"pz\": 0.1,\"rx\": 359.5,\"ry\": 0.5,\"rz\": 180},"
    "]}";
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
    const auto summary = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << run.out;
    EXPECT_EQ(summary["saved_maps"], nlohmann::json::array({kTitle}));
    EXPECT_EQ(summary["objects"], 0);
}

TEST_F(MapsCli, FilesALoadWouldRefuseAreRefused) {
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
    EXPECT_EQ(RunGame(D("a") + "maps list").out, "");
    EXPECT_EQ(RunGame(D("a") + "maps export nothing '" + (base / "x.json").string() + "'").exitCode, 1);
    EXPECT_EQ(RunGame(D("a") + "maps").exitCode, 2);
    EXPECT_EQ(RunGame(D("a") + "maps export onlytitle").exitCode, 2);
}

}  // namespace
