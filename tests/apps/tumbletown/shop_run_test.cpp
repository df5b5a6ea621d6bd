// The shop through the real buttons of the game, by a touch script: main menu, shop, hats, the
// cap bought with the first start's coins, applied, back to the menu. What is stored afterwards
// is read from the outside with `prefs dump`.
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::RunGame;

std::string TestData(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "../../data" / name).lexically_normal().string();
}

class ShopRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tt-shop-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return "--data-dir '" + dir.string() + "' "; }
    // The prefs dump as {key: value}.
    nlohmann::json Dump() const {
        const apptest::GameRun r = RunGame(D() + "prefs dump");
        nlohmann::json out = nlohmann::json::object();
        if (r.exitCode != 0) return out;
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        if (!j.is_object()) return out;
        for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = it.value()["value"];
        return out;
    }
    std::filesystem::path dir;
};

TEST_F(ShopRunTest, TheFirstStartCoinsBuyTheCapAndItIsWornFromThenOn) {
    const apptest::GameRun r = RunGame(D() + "--headless --input-script '" + TestData("shop_buy_hat.json") +
                                       "' --seconds 4 --fixed-dt 0.0166667");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["scene"], "MainMenu");
    const nlohmann::json v = Dump();
    // 30 first-start coins less the cap's 25; its 10 experience on the first start's 1.
    EXPECT_EQ(v["Currency"], 5) << v.dump();
    EXPECT_EQ(v["hat_cap_"], 1) << v.dump();
    EXPECT_EQ(v["SelectedHat"], "hat_cap") << v.dump();
    EXPECT_EQ(v["PlayerExp"], 11) << v.dump();
    // The other first-launch defaults are stored as they were.
    EXPECT_EQ(v["IsFirstLaunch"], 1);
    EXPECT_EQ(v["SelectedSkin"], "skin_classic");
    EXPECT_EQ(v["SelectedGun"], "pistol");
}

}  // namespace
