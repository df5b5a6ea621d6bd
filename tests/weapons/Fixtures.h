#pragma once
// Worlds for the projectile tests: one Context on a virtual clock with the game's templates, a
// ground and the scene's pool manager; targets that record what hits them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/pool/ObjectPool.h"
#include "game/character/CharacterMotor.h"
#include "game/character/Health.h"
#include "game/content/Templates.h"
#include "game/weapons/Bullets.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace weapontest {

inline const std::string kData = TT_DATA_DIR;

// A damageable thing that only remembers its hits.
class Dummy : public engine::Component, public game::IDamageReciver {
public:
    std::vector<std::pair<float, int>> hits;
    void Damage(float val, int fromWhom) override { hits.emplace_back(val, fromWhom); }
    void Heal(float) override {}
};

// The active (spawned) instances of a template.
inline std::vector<engine::GameObject*> Spawned(engine::Context& ctx, std::string_view templateName) {
    std::vector<engine::GameObject*> out;
    for (engine::PooledObject* p : ctx.FindObjectsOfType<engine::PooledObject>())
        if (p->spawned() && p->pool() && p->pool()->templateName() == templateName) out.push_back(&p->gameObject());
    return out;
}

class WeaponWorld : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    WeaponWorld() : ctx({.seed = 1, .virtualDt = kDt}) {
        ctx.log().SetStderr(false);
        ctx.log().StartCapture();
        scope = std::make_unique<engine::Context::Scope>(ctx);
        game::RegisterGameTemplates(ctx, kData);
    }
    // The manager starts (and prepares its pools) on the next frame.
    void StartPools() {
        pools = ctx.CreateGameObject("WeaponsPool")->AddComponent<game::WeaponsPoolManager>();
        ctx.Step();
    }
    engine::GameObject* Box(const char* name, engine::Vector3 at, engine::Vector3 size, bool dummy = true) {
        engine::GameObject* go = ctx.CreateGameObject(name);
        go->transform().SetPosition(at);
        go->AddComponent<engine::BoxCollider>(size);
        if (dummy) go->AddComponent<Dummy>();
        return go;
    }
    static Dummy& HitsOf(engine::GameObject* go) { return *go->GetComponent<Dummy>(); }
    // A gun bullet as a weapon fires it: spawned, then its damage set (which runs its line test).
    game::BaseBulletScript* Fire(game::BulletType type, engine::Vector3 from, engine::Vector3 dir, int shooter = 7,
                                 bool original = true, int damage = 10) {
        game::BaseBulletScript* b =
            pools->Shoot(type, from, engine::Quaternion::LookRotation(dir), shooter, original);
        if (b) b->SetDamage(damage);
        return b;
    }
    engine::ObjectPool& Pool(game::BulletType type) { return *pools->pools().Find(game::BulletTemplateName(type)); }
    engine::ObjectPool* EffectPool(const char* name) { return pools->pools().Find(name); }
    int Live(const char* name) { return static_cast<int>(Spawned(ctx, name).size()); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) ctx.Step();
    }
    static bool Out(game::BaseBulletScript* b) { return b->gameObject().activeInHierarchy(); }

    engine::Context ctx;
    std::unique_ptr<engine::Context::Scope> scope;
    game::WeaponsPoolManager* pools = nullptr;
};

}  // namespace weapontest
