// The weapons file: every shipped weapon has a pace and a range kind; bad values skip the entry.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "game/weapons/Weapons.h"
#include "tests/store/TempDir.h"

using namespace game;

namespace {

// Log lines are captured instead of printed, since the loader's messages are part of what is
// tested.
class WeaponDataTest : public ::testing::Test {
protected:
    WeaponDataTest() : ctx({.seed = 1}) {
        ctx.log().SetStderr(false);
        ctx.log().StartCapture();
    }
    engine::Context ctx;
};

TEST_F(WeaponDataTest, ShippedWeaponsHaveTheirRangeAndPace) {
    std::string path = TT_DATA_DIR;
    path += "/weapons/weapons.json";
    // Loading also fills what FindWeaponData and WeaponRangeOf read through the context, so it has
    // to come before them.
    const auto all = LoadWeaponData(ctx, path);
    ASSERT_GE(all.size(), 10u);
    EXPECT_FALSE(ctx.log().CapturedContains("skipped")) << "every shipped entry reads";
    // An id that is not in the file counts as middle range.
    const struct { const char* id; WeaponRange range; } cases[] = {
        {"katana", WeaponRange::Melee},
        {"shotgun", WeaponRange::Close},
        {"assault_rifle", WeaponRange::Middle},
        {"sniper_rifle", WeaponRange::Far},
        {"no_such_gun", WeaponRange::Middle},
    };
    for (const auto& c : cases) EXPECT_EQ(WeaponRangeOf(ctx, c.id), c.range) << c.id;
    // The sniper slow and hard-hitting, the machine gun fast and light.
    const WeaponData* sniper = FindWeaponData(ctx, "sniper_rifle");
    const WeaponData* mg = FindWeaponData(ctx, "machine_gun");
    ASSERT_TRUE(sniper && mg);
    EXPECT_LT(sniper->fireRate, 1.0f);
    EXPECT_GT(mg->fireRate, 8.0f);
    // More than four times: with 10 for the machine gun the sniper would need over 40.
    EXPECT_GT(sniper->bulletDamage, 4 * mg->bulletDamage);
}

TEST_F(WeaponDataTest, AnEntryWithABadRangeOrPaceIsSkipped) {
    store_test::TempDir dir;
    const std::string path = dir.path() + "/weapons.json";
    // The fields that all five entries share; an entry differs only in what stands before them,
    // and "plain" adds nothing, so it shows the defaults.
    const char* base = R"("bulletType": "SmallBullet", "bulletDamage": 5, "bulletPivots": [[0, 0, 0.4]],
        "shootType": "SingleOne", "shootBtnMode": "ShootOnDown", "magazineCapacity": 5,
        "totalAmmoCount": 5, "errorDelta": [0, 0, 0])";
    // The unnamed stream closes at the end of the statement, so the file is complete when the
    // loader opens it.
    std::ofstream(path) << R"({"Weapons": [)"
                        << R"({"id": "ok", "range": "far", "fireRate": 2, )" << base << "},"
                        << R"({"id": "plain", )" << base << "},"
                        << R"({"id": "bad_range", "range": "orbit", )" << base << "},"
                        << R"({"id": "frozen", "fireRate": 0, )" << base << "},"
                        << R"({"id": "wild", "fireRate": 1e9, )" << base << "}]}";
    const auto all = LoadWeaponData(ctx, path);
    // Three of the five are dropped and the other two keep their file order. The log is taken only
    // if this fails, which leaves it whole for the message checks below.
    ASSERT_EQ(all.size(), 2u) << testing::PrintToString(ctx.log().TakeCaptured());
    EXPECT_EQ(all[0].range, WeaponRange::Far);
    EXPECT_FLOAT_EQ(all[0].fireRate, 2);
    EXPECT_EQ(all[1].range, WeaponRange::Middle) << "no range given: middle";
    EXPECT_FLOAT_EQ(all[1].fireRate, WeaponData::kDefaultFireRate);
    // A skipped entry cannot be looked up either.
    EXPECT_FALSE(FindWeaponData(ctx, "bad_range"));
    EXPECT_TRUE(ctx.log().CapturedContains("unknown range \"orbit\""));
    EXPECT_TRUE(ctx.log().CapturedContains("fireRate out of"));
}

}  // namespace
