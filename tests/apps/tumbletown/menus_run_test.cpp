// The menus through their real buttons, from outside: a scripted run taps its way to the
// settings, picks Russian and goes back; the store keeps the language and the picture is written.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::GameRun;
using apptest::RunGame;

class MenusRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tt-menus-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return "--data-dir '" + dir.string() + "' "; }
    std::filesystem::path dir;
};

std::string Script(const char* name) {
    return (std::filesystem::path(__FILE__).parent_path() / "../../data" / name).lexically_normal().string();
}

TEST_F(MenusRunTest, SettingsRussianAndBackStoresTheLanguage) {
    const std::filesystem::path shot = dir / "menu_ru.png";
    const std::string run = D() + "--input-script '" + Script("menu_settings_russian.json") + "' --frames 150 --fixed-dt 0.0166667 ";
    GameRun r = RunGame(run + "--screenshot '" + shot.string() + "'");
    const bool noGL = r.exitCode == 2;
    if (noGL) r = RunGame(run + "--headless");  // the taps and the store do not need pictures
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\"scene\":\"MainMenu\""), std::string::npos) << r.out;

    const GameRun dump = RunGame(D() + "prefs dump");
    ASSERT_EQ(dump.exitCode, 0);
    const auto prefs = nlohmann::json::parse(dump.out, nullptr, false);
    ASSERT_TRUE(prefs.is_object()) << dump.out;
    ASSERT_TRUE(prefs.contains("Language")) << dump.out;
    EXPECT_EQ(prefs["Language"]["value"], 1) << "Russian";

    if (noGL) GTEST_SKIP() << "no GL context for the picture; the language was stored";
    std::ifstream png(shot, std::ios::binary);
    char magic[8] = {};
    ASSERT_TRUE(png.read(magic, 8)) << shot;
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

}  // namespace
