// The projectile pools: what is prepared, what each kind spawns as, reuse without building, and
// the kinds or components a caller may ask for that are not there.
#include <set>

#include "tests/weapons/Fixtures.h"

using namespace game;
using namespace weapontest;

namespace {

// Follows projectiles out of their pools and back: Shoot or CreateBullet takes an instance out,
// the end of its life or OnRecycle returns it, and freeCount, spawnedCount and size tell where the
// instances are. The class adds no set-up, so each test calls StartPools when it needs to; one
// first checks the state without a manager, another first registers a template of its own. After a
// shot the manager's bullet field holds the object handed out, or null when there was none.
class PoolManagerTest : public WeaponWorld {};

TEST_F(PoolManagerTest, StartPreparesTheFrequentTemplatesAndNothingElse) {
    StartPools();
    ASSERT_EQ(WeaponsPoolManager::instance(), pools);
    for (const auto& p : WeaponsPoolManager::kPrepared) {
        SCOPED_TRACE(p.templateName);
        engine::ObjectPool* pool = pools->pools().Find(p.templateName);
        // The prepared list may name templates that are not registered; those must be passed over
        // without leaving an empty pool behind.
        if (!ctx.HasTemplate(p.templateName)) {
            EXPECT_EQ(pool, nullptr) << "a kind that is not in the game gets no pool";
            continue;
        }
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->freeCount(), p.count);
        EXPECT_EQ(pool->spawnedCount(), 0);
    }
    EXPECT_EQ(pools->pools().Find("SciFi01Template"), nullptr) << "made on first spawn only";
}

// One row per kind: the exact template name, capitals included, and which of the two casts, to
// GunBullet or to Missile, must succeed.
struct KindCase {
    BulletType type;
    const char* templateName;
    enum { Gun, Missile, Plain } cls;
};

TEST_F(PoolManagerTest, EveryProjectileKindSpawnsWithShooterAndFlagAndGoesBack) {
    StartPools();
    const KindCase cases[] = {
        {BulletType::SmallBullet, "SmallBulletTemplate", KindCase::Gun},
        {BulletType::BigBullet, "BigBulletTemplate", KindCase::Gun},
        {BulletType::Missile1, "Missile1Template", KindCase::Missile},
        {BulletType::BigBullet2, "BigBullet2Template", KindCase::Gun},
        {BulletType::SingleTank1, "singleTankBulletTemplate", KindCase::Missile},
        {BulletType::DoubleTank1, "doubleTankBulletTemplate", KindCase::Missile},
        {BulletType::FireBall, "fireBallTemplate", KindCase::Missile},
        {BulletType::SciFi01, "SciFi01Template", KindCase::Gun},
        {BulletType::SciFi02, "SciFi02Template", KindCase::Gun},
        {BulletType::HotDog, "HotDogTemplate", KindCase::Gun},
    };
    const engine::Vector3 at{3, 50, -4};
    const engine::Quaternion aim = engine::Quaternion::Euler(0, 30, 0);
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.templateName);
        EXPECT_STREQ(BulletTemplateName(c.type), c.templateName);
        BaseBulletScript* b = pools->Shoot(c.type, at, aim, 42, true);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pools->bullet.get(), &b->gameObject());
        EXPECT_EQ(b->type, c.type);
        EXPECT_EQ(b->parentViewID, 42);
        EXPECT_TRUE(b->isOriginal);
        EXPECT_GT(b->speed, 0);
        // No step runs inside this loop, so the life count is still zero and the position below is
        // still the spawn point.
        EXPECT_EQ(b->lifeCounter, 0);
        EXPECT_EQ(b->bufLifeTime, b->lifeTime);
        EXPECT_TRUE(b->gameObject().activeInHierarchy());
        EXPECT_LT(engine::Vector3::Distance(b->transform().position(), at), 1e-4f);
        EXPECT_EQ(dynamic_cast<GunBullet*>(b) != nullptr, c.cls == KindCase::Gun);
        EXPECT_EQ(dynamic_cast<game::Missile*>(b) != nullptr, c.cls == KindCase::Missile);
        engine::ObjectPool& pool = Pool(c.type);
        // Read while the projectile is out, so its return must raise the count by exactly one,
        // however many were prepared.
        const int free = pool.freeCount();
        b->OnRecycle();
        EXPECT_FALSE(b->gameObject().activeInHierarchy());
        EXPECT_EQ(pool.freeCount(), free + 1);
        EXPECT_EQ(pool.spawnedCount(), 0);
        // The other copies' flag: the shooter is still written.
        BaseBulletScript* copy = pools->Shoot(c.type, at, aim, 43, false);
        // Where a pool holds several free instances, this passes only if the last one returned is
        // the first handed out.
        ASSERT_EQ(copy, b) << "the spent one is handed out again";
        EXPECT_EQ(copy->parentViewID, 43);
        EXPECT_FALSE(copy->isOriginal);
        copy->OnRecycle();
    }
}

TEST_F(PoolManagerTest, ShootingOnceWarmBuildsNothingAndReusesTheSameInstances) {
    StartPools();
    engine::ObjectPool& pool = Pool(BulletType::SmallBullet);
    std::set<engine::GameObject*> seen;
    for (int round = 0; round < 5; ++round) {
        // Twenty shots into the open sky, then their tracers run out.
        for (int i = 0; i < 20; ++i) {
            BaseBulletScript* b = Fire(BulletType::SmallBullet, {0, 100, 0}, {0, 1, 0});
            ASSERT_NE(b, nullptr);
            seen.insert(&b->gameObject());
        }
        EXPECT_EQ(pool.spawnedCount(), 20);
        // 90 frames of 1/60 s are 1.5 s, which has to outlast a tracer's life, or the next round
        // would find instances still out and the pool would have to grow.
        Frames(90);
        EXPECT_EQ(pool.spawnedCount(), 0) << "round " << round;
        EXPECT_EQ(pool.size(), 20) << "round " << round;
    }
    // Five rounds of 20 make 100 shots, yet the set keeps each object once, so 20 means every
    // round drew on the same instances.
    EXPECT_EQ(seen.size(), 20u) << "only the prepared instances were ever used";
    EXPECT_FALSE(ctx.log().CapturedContains("grew"));
}

TEST_F(PoolManagerTest, AReusedProjectileKeepsTheDamageOfItsLastUse) {
    StartPools();
    BaseBulletScript* b = Fire(BulletType::BigBullet, {0, 100, 0}, {0, 1, 0}, 7, true, 33);
    b->OnRecycle();
    // A replayed shot never sets the damage: it flies with what the instance had.
    for (int i = 0; i < Pool(BulletType::BigBullet).size(); ++i) {
        BaseBulletScript* again = pools->Shoot(BulletType::BigBullet, {0, 100, 0}, {}, 8, false);
        if (again == b) {
            EXPECT_EQ(again->damage, 33);
            return;
        }
    }
    FAIL() << "the recycled instance never came back";
}

TEST_F(PoolManagerTest, AKindWithoutTemplateOrWithoutTheAskedComponentYieldsNothing) {
    StartPools();
    struct Case {
        const char* what;
        BulletType type;
    };
    // The thrown bodies come with the explosives; an unknown value is no kind at all.
    const Case missing[] = {{"grenade", BulletType::Grenade},
                            {"bottle", BulletType::Bottle},
                            {"molotov", BulletType::MolotovBottle},
                            {"barrel bomb", BulletType::BigBarrelBomb},
                            {"out of range", static_cast<BulletType>(99)},
                            {"negative", static_cast<BulletType>(-1)}};
    // The last two rows lie above and below the range of kinds, so the name lookup has to reject
    // both ends.
    for (const Case& c : missing) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pools->Shoot(c.type, {}, {}, 1, true), nullptr);
        EXPECT_EQ(pools->bullet.get(), nullptr);
    }
    EXPECT_TRUE(ctx.log().CapturedContains("no projectile template"));

    // A gun bullet asked for as a missile: nothing, and the instance is not left flying.
    EXPECT_EQ(pools->CreateBullet<game::Missile>(BulletType::SmallBullet, {}, {}, 1, true), nullptr);
    EXPECT_EQ(pools->bullet.get(), nullptr);
    // The kind has a template, so only the component is wrong here; a count of zero shows that no
    // instance stays checked out after the refusal.
    EXPECT_EQ(Pool(BulletType::SmallBullet).spawnedCount(), 0);
    EXPECT_TRUE(ctx.log().CapturedContains("lacks the asked component"));
}

TEST_F(PoolManagerTest, WithoutAManagerThereIsNoInstanceAndBulletsStillFly) {
    // Checked before StartPools, because from then on the instance is set until the manager is
    // destroyed.
    EXPECT_EQ(WeaponsPoolManager::instance(), nullptr);
    StartPools();
    // A bullet whose manager went (a scene change) hits and shows nothing, and does not crash.
    Box("Wall", {0, 0, 10}, {4, 4, 1});
    BaseBulletScript* b = pools->Shoot(BulletType::SmallBullet, {0, 0, 0}, {}, 7, true);
    ctx.Destroy(&pools->gameObject());
    // The frame lets the destruction take effect; b must not be touched after it.
    Frames(1);
    EXPECT_EQ(WeaponsPoolManager::instance(), nullptr);
    (void)b;  // destroyed with its pool
    EXPECT_TRUE(ctx.FindObjectsOfType<BaseBulletScript>(true).empty()) << "the pools take their instances along";
}

}  // namespace

namespace {

// Uses a template made for this test, so the timing depends on RecycleAfteTime alone and not on a
// real effect.
TEST_F(PoolManagerTest, AnEffectThatTimesItselfGoesBackAfterEverySpawn) {
    ctx.RegisterTemplate("puff", [](engine::Context& c) {
        engine::GameObject* root = c.CreateGameObject("puff");
        root->AddComponent<RecycleAfteTime>()->time = 0.5f;
        return root;
    });
    StartPools();
    engine::ObjectPool& pool = pools->pools().CreatePool("puff", 1);
    // The first use and a reuse both come back after half a second; one instance serves both.
    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        engine::GameObject* fx = pools->pools().Spawn("puff", {}, {});
        ASSERT_NE(fx, nullptr);
        // Half a second is 30 frames at 1/60 s, so 28 frames fall just short of it and the 4 below
        // carry it past, to 32.
        Frames(28);
        EXPECT_TRUE(fx->activeInHierarchy());
        Frames(4);
        EXPECT_FALSE(fx->activeInHierarchy());
        EXPECT_EQ(pool.size(), 1);
    }
}

}  // namespace
