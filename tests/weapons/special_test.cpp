// The weapons that act differently from a plain gun, on one member: a swung weapon's blow reaches
// 2.5 units ahead with a little to the sides, once, and stops at the first thing it touches; the
// flamethrower burns along its cone; the grenade launchers' fuses; the spawner gun's objects.
#include "engine/network/NetworkView.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderers.h"
#include "game/character/PlayerClothingManager.h"
#include "game/weapons/Grenades.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/SpecialWeapons.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using namespace weapontest;
using engine::Vector3;

namespace {

// Weapons are built here from the shipped data, each under a holder that stands for the wielder. A
// test that goes through several weapons destroys the holder and steps once before it holds the
// next, so no weapon meets the leavings of another.
class SpecialWeaponTest : public WeaponWorld {
protected:
    // The weapon of that id in a holder at the origin, facing +z.
    template <class T = BaseWeaponScript>
    T* Hold(const char* id) {
        const WeaponData* d = FindWeaponData(ctx, id);
        EXPECT_NE(d, nullptr) << id;
        if (!d) return nullptr;
        holder = ctx.CreateGameObject("Holder");
        engine::GameObject* go = ctx.CreateGameObject(std::string("Weapon_") + id, &holder->transform());
        BaseWeaponScript* w = AddWeaponScript(*go, *d);
        w->Prepare();
        auto* t = dynamic_cast<T*>(w);
        EXPECT_NE(t, nullptr) << id << " is built as the wrong class";
        return t;
    }
    engine::GameObject* Target(Vector3 at) { return Box("Target", at, {0.2f, 0.2f, 0.2f}); }

    // Set anew by each Hold, so it names the last wielder only; destroy it before holding the next
    // weapon in a loop.
    engine::GameObject* holder = nullptr;
};

// One row of a reach table: `what` labels a failure, `hit` is whether a target centred at `at`
// must be struck.
struct Spot {
    const char* what;
    Vector3 at;
    bool hit;
};

TEST_F(SpecialWeaponTest, EachMeleeWeaponHitsInReachAndMissesOutside) {
    // The rows bracket the reach of 2.5. A box of 0.2 centred at 2.75 cannot come nearer than
    // 2.55, so it must be missed, while the ones at 2.3 and 2.45 lie inside. Right, left and above
    // count, below does not.
    const Spot spots[] = {
        {"straight ahead in reach", {0, 0, 2.3f}, true},
        {"straight ahead just beyond", {0, 0, 2.75f}, false},
        {"0.3 right at the end of the reach", {0.3f, 0, 2.45f}, true},
        {"0.3 left at the end of the reach", {-0.3f, 0, 2.45f}, true},
        {"0.3 above at the end of the reach", {0, 0.3f, 2.45f}, true},
        {"0.3 below: no test goes down", {0, -0.3f, 2.45f}, false},
        {"behind", {0, 0, -1.5f}, false},
        {"wide to the side", {1.2f, 0, 1.5f}, false},
    };
    // Four weapons over eight spots make 32 passes, each with a fresh weapon and target, so a blow
    // never depends on an earlier one.
    for (const char* id : {"baseball_bat", "katana", "boxing_gloves", "chainsaw"}) {
        for (const Spot& s : spots) {
            SCOPED_TRACE(std::string(id) + ": " + s.what);
            auto* w = Hold<BaseMeleeWeapon>(id);
            ASSERT_NE(w, nullptr);
            EXPECT_FLOAT_EQ(w->damagePerHit, static_cast<float>(w->data.bulletDamage));
            engine::GameObject* target = Target(s.at);
            ctx.Step();  // the colliders enter the world
            // Compared as a truth value: on a miss the call may return null or another object,
            // just not the target.
            EXPECT_EQ(w->ApplyDamege() == target, s.hit);
            if (s.hit) {
                // The whole list is compared, not just its first entry, so a second hit from one
                // of the side tests would fail here as well.
                EXPECT_EQ(HitsOf(target).hits, (std::vector<std::pair<float, int>>{{w->damagePerHit, 0}}));
            } else {
                EXPECT_TRUE(HitsOf(target).hits.empty());
            }
            EXPECT_EQ(w->ammo, w->magazineCapacity) << "a swing spends nothing";
            ctx.Destroy(target);
            ctx.Destroy(holder);
            ctx.Step();
        }
    }
}

TEST_F(SpecialWeaponTest, ABlowHitsOnceAndStopsAtTheFirstThingItTouches) {
    auto* w = Hold<BaseMeleeWeapon>("katana");
    ASSERT_NE(w, nullptr);
    // Two colliders of one target in the way: one hit.
    engine::GameObject* twin = Target({0, 0, 2.0f});
    // The sphere sits 0.3 past the box, centred at z 2.3 with its far side at 2.45. Both colliders
    // are thus within the reach of 2.5, and a blow counted per collider would show as two hits.
    twin->AddComponent<engine::SphereCollider>(0.15f)->SetCenter({0, 0, 0.3f});
    // A part of the wielder's own body in front of the blade is passed through.
    engine::GameObject* arm = ctx.CreateGameObject("OwnArm", &holder->transform());
    // At z 1.0 the arm comes before the twin at 2.0. It carries a Dummy, so its empty hit list
    // below shows that it was passed over, not that it had no way to record a blow.
    arm->transform().SetLocalPosition({0, 0, 1.0f});
    arm->AddComponent<engine::BoxCollider>(Vector3{0.4f, 0.4f, 0.2f});
    arm->AddComponent<Dummy>();
    ctx.Step();
    EXPECT_EQ(w->ApplyDamege(), twin);
    EXPECT_EQ(HitsOf(twin).hits.size(), 1u);
    EXPECT_TRUE(HitsOf(arm).hits.empty()) << "never the wielder";
    // A plain wall between: it takes the blow, nobody is hurt; the side tests do not reach round it.
    Box("Wall", {0, 0, 1.2f}, {2, 2, 0.1f}, false);
    ctx.Step();
    // Hits add up over the test: the count of 1 below is still the one from the first blow.
    EXPECT_EQ(w->ApplyDamege(), nullptr);
    EXPECT_EQ(HitsOf(twin).hits.size(), 1u);
}

TEST_F(SpecialWeaponTest, TheFlamethrowerBurnsAlongItsConeAndSwapsItsFlames) {
    // The flame reaches 5 units, so 4.8 burns and 5.6 does not. The cone is narrow: 0.4 aside at
    // 4.9 is about 5 degrees off the axis and burns, 1.5 aside at 3.0 is about 27 degrees off and
    // does not.
    const Spot spots[] = {
        {"ahead, near", {0, 0, 1.5f}, true},
        {"ahead, at the end of the flame", {0, 0, 4.8f}, true},
        {"ahead, beyond", {0, 0, 5.6f}, false},
        {"0.4 right at the end", {0.4f, 0, 4.9f}, true},
        {"0.4 above at the end", {0, 0.4f, 4.9f}, true},
        {"outside the cone", {1.5f, 0, 3.0f}, false},
        {"behind", {0, 0, -2.0f}, false},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        auto* f = Hold<FlameThrowerGun>("flamethrower");
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->fireFlameAttack.get(), nullptr);
        ASSERT_NE(f->fireFlameIdle.get(), nullptr);
        EXPECT_FLOAT_EQ(f->attackDist, 5);
        engine::GameObject* target = Target(s.at);
        ctx.Step();
        EXPECT_TRUE(f->fireFlameIdle->isPlaying()) << "the pilot light burns while it is held";
        // Both calls come before the flames are read: the attack flame must have replaced the
        // pilot light by then, and StopShooting below must swap them back.
        f->StartShooting(0);
        f->PushBullet();
        EXPECT_TRUE(f->fireFlameAttack->isPlaying());
        EXPECT_FALSE(f->fireFlameIdle->isPlaying());
        EXPECT_EQ(f->lastBurnt() == target, s.hit);
        EXPECT_EQ(HitsOf(target).hits.size(), s.hit ? 1u : 0u);
        if (s.hit) {
            EXPECT_FLOAT_EQ(HitsOf(target).hits[0].first, static_cast<float>(f->data.bulletDamage));
        }
        // Read after the first burst and compared after a second. That second burst comes after
        // the hits were counted, so it cannot upset the expected count of 1.
        const int ammo = f->ammo;
        f->PushBullet();
        EXPECT_EQ(f->ammo, ammo) << "no fuel is counted";
        f->StopShooting();
        EXPECT_FALSE(f->fireFlameAttack->isPlaying());
        EXPECT_TRUE(f->fireFlameIdle->isPlaying());
        ctx.Destroy(target);
        ctx.Destroy(holder);
        ctx.Step();
    }
}

TEST_F(SpecialWeaponTest, TheGrenadeLaunchersFuses) {
    StartPools();
    // The wall stands in the path of the grenades for the whole test, the hand grenade at the end
    // included.
    Box("Wall", {0, 1, 4}, {6, 6, 0.5f}, false);
    struct Case {
        const char* id;
        // True when the launcher's grenade goes off on touching the wall, false when it lies there
        // until its fuse runs out.
        bool offAtTheWall;
    } cases[] = {{"grenade_launcher", true}, {"arm_grenade_launcher", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BaseWeaponScript* w = Hold(c.id);
        ASSERT_NE(w, nullptr);
        w->ThrowFromRPC({0, 1, 0}, {0, 0, 0}, 20);
        // One live grenade first, or the zero expected later could also mean that nothing was
        // thrown.
        ASSERT_EQ(Live("grenadeTemplate"), 1);
        Frames(30);  // half a second: it has reached the wall
        EXPECT_EQ(Live("grenadeTemplate"), c.offAtTheWall ? 0 : 1);
        // 30 and 170 frames make 200, about 3.3 s at 60 a second.
        Frames(170);  // past the 3 s fuse
        EXPECT_EQ(Live("grenadeTemplate"), 0);
        ctx.Destroy(holder);
        ctx.Step();
    }
    // A hand grenade from the same pool afterwards keeps its plain fuse.
    auto* hand = pools->CreateBullet<ArmGrenade>(BulletType::Grenade, {0, 1, 0}, engine::Quaternion::identity(), 0, true);
    ASSERT_NE(hand, nullptr);
    // The pool may hand back a grenade that a launcher has used. If it still went off on contact
    // it would burst at the wall within these 60 frames; one second is well short of the 3 s fuse.
    hand->Throw(20);
    Frames(60);
    EXPECT_FALSE(hand->exploded());
}

TEST_F(SpecialWeaponTest, TheSpawnerGunThrowsLocalBodies) {
    auto* g = Hold<SpawnerGun>("spawner_gun");
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->accel, 20);
    // With an empty list the loop below would pass without testing anything.
    EXPECT_FALSE(g->bullets.empty());
    for (const std::string& name : g->bullets) {
        SCOPED_TRACE(name);
        g->SetBullet(name);
        g->PushBullet();
        engine::GameObject* made = g->lastSpawned();
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made->GetComponent<GravityBullet>(), nullptr);
        EXPECT_EQ(made->GetComponent<engine::NetworkView>(), nullptr) << "local only";
        ctx.Step();
        auto* body = made->GetComponent<engine::Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->velocity().z, g->accel, 1.0f) << "launched along the muzzle at accel units a second";
    }
    EXPECT_EQ(g->ammo, g->magazineCapacity);
    // A template that is missing, or one without a body, throws nothing.
    ctx.RegisterTemplate("NoBody", [](engine::Context& c) { return c.CreateGameObject("NoBody"); });
    for (const char* bad : {"NoSuchTemplate", "NoBody"}) {
        SCOPED_TRACE(bad);
        // The last good object from the loop above; an unchanged pointer means the bad name made
        // nothing that counts as a shot.
        engine::GameObject* before = g->lastSpawned();
        g->SetBullet(bad);
        g->PushBullet();
        EXPECT_EQ(g->lastSpawned(), before);
        ctx.Step();
        // The loop above left one bullet alive for each name, so any extra one would raise the
        // count past the size of the list.
        EXPECT_TRUE(ctx.FindObjectsOfType<GravityBullet>().size() == g->bullets.size());
    }
}

TEST_F(SpecialWeaponTest, TheGlovesMoveToTheHandsAndShowWithTheWeapon) {
    // Outside a character (a shop preview) there are no hands: the gloves stay put.
    auto* loose = Hold<BoxingGloves>("boxing_gloves");
    ASSERT_NE(loose, nullptr);
    // The glove is set after the script exists and before the first step, because the step is
    // where a move to the hands would show.
    loose->leftGlove = ctx.CreateGameObject("L", &loose->transform());
    ctx.Step();
    EXPECT_EQ(loose->leftGlove->transform().parent(), &loose->transform());

    engine::GameObject* character = ctx.CreateGameObject("Character");
    auto* look = character->AddComponent<PlayerClothingManager>();
    engine::GameObject* left = ctx.CreateGameObject("leftGlovePivot", &character->transform());
    engine::GameObject* right = ctx.CreateGameObject("rightGlovePivot", &character->transform());
    left->transform().SetLocalPosition({-1, 0, 0});
    look->leftGlovePivot = &left->transform();
    look->rightGlovePivot = &right->transform();
    engine::GameObject* weapon = ctx.CreateGameObject("Weapon_boxing_gloves", &character->transform());
    auto* gloves = static_cast<BoxingGloves*>(AddWeaponScript(*weapon, *FindWeaponData(ctx, "boxing_gloves")));
    gloves->leftGlove = ctx.CreateGameObject("LeftGlove", &weapon->transform());
    gloves->rightGlove = ctx.CreateGameObject("RightGlove", &weapon->transform());
    // The pivot is off centre and the glove starts far from it, so the distance check below passes
    // only if the glove drops its old offset when it changes parent.
    gloves->leftGlove->transform().SetLocalPosition({5, 5, 5});
    ctx.Step();
    EXPECT_EQ(gloves->leftGlove->transform().parent(), &left->transform());
    EXPECT_EQ(gloves->rightGlove->transform().parent(), &right->transform());
    EXPECT_LT(Vector3::Distance(gloves->leftGlove->transform().position(), left->transform().position()), 1e-5f);
    // The gloves now hang under the hands and no longer under the weapon, so switching the weapon
    // off does not reach them through the hierarchy; their own active flag has to follow it. The
    // left one is checked on hiding, the right one on showing.
    weapon->SetActive(false);
    EXPECT_FALSE(gloves->leftGlove->activeSelf()) << "put away with the weapon";
    weapon->SetActive(true);
    EXPECT_TRUE(gloves->rightGlove->activeSelf());
}

}  // namespace
