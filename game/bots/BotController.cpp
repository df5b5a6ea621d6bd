#include "game/bots/BotController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/character/JetPack.h"
#include "game/character/Pickups.h"
#include "game/match/GameController.h"
#include "game/weapons/Weapons.h"
#include "game/core/MatchState.h"
#include "game/zombies/ZombieBot.h"

namespace game {

namespace {

// The weapon's own range from its data: swung weapons are melee, launchers middle or far.
WeaponRange RangeOf(const BaseWeaponScript& w) { return w.data.melee ? WeaponRange::Melee : w.data.range; }

// Launchers: missiles and grenades go off where they land.
bool ExplosiveOf(const BaseWeaponScript& w) {
    switch (w.data.bulletType) {
        case BulletType::Missile1:
        case BulletType::Grenade:
        case BulletType::SingleTank1:
        case BulletType::DoubleTank1:
        case BulletType::MolotovBottle:
        case BulletType::BigBarrelBomb: return true;
        default: return false;
    }
}

// Where a shot should go on a character's body: its chest.
engine::Vector3 AimPointOf(CharacterMotor& m) {
    return m.transform().position() + engine::Vector3{0, 0.9f * globalScaleKoeff * 2, 0};
}

// True when nothing but the target (or nothing at all) lies between the eyes and the point.
bool InSight(engine::Context& ctx, engine::Vector3 from, engine::Vector3 to, const engine::GameObject& self,
             const engine::GameObject& target) {
    const engine::Vector3 d = to - from;
    const float len = d.magnitude();
    if (len < 1e-3f) return true;
    for (const engine::RaycastHit& hit :
         engine::GetPhysics(ctx).RaycastAll(from, d / len, len, engine::kDefaultRaycastLayers,
                                            engine::QueryTriggerInteraction::Ignore)) {
        const engine::GameObject* go = hit.collider ? &hit.collider->gameObject() : nullptr;
        if (!go) continue;
        const engine::GameObject* root = &go->transform().root().gameObject();
        if (root == &self) continue;
        return root == &target;
    }
    return true;
}

// Sight rays are the dearest part of a bot's frame, so an answer is kept for a while: this long
// for most enemies, shorter for the one being fought (so a bot stops firing at a wall soon).
constexpr double kSightInterval = 0.2;
constexpr double kTargetSightInterval = 0.06;
// The health pickups on the map are looked up again this often; taken ones drop out at once.
constexpr double kPickupScanInterval = 0.5;

}  // namespace

BotController::BotController(BotDifficulty difficulty, std::uint64_t seed)
    : seed_(seed), brain_(std::make_unique<BotBrain>(nullptr, difficulty, seed)) {}

BotController::~BotController() = default;

void BotController::Awake() { motor_ = GetComponent<CharacterMotor>(); }

void BotController::Update() {
    CharacterMotor* m = motor_.get();
    if (!m || !m->isMine()) return;  // only the owner's copy decides
    const auto began = std::chrono::steady_clock::now();
    brain_->SetNavMesh(engine::NavWorld::Of(context()).mesh());
    const BotSenses& senses = Sense(context().time().deltaTime);
    ++thinks;
    Apply(scriptedBrain ? scriptedBrain(senses) : brain_->Think(senses));
    busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

bool BotController::Visible(int id, const engine::GameObject& other, engine::Vector3 eyes, engine::Vector3 aimPoint,
                            bool hit) {
    const double now = context().time().time;
    auto it = std::find_if(sightings_.begin(), sightings_.end(), [&](const Sighting& s) { return s.viewId == id; });
    const bool first = it == sightings_.end();
    if (first) it = sightings_.insert(sightings_.end(), Sighting{id});
    it->listed = true;
    // A new enemy is looked at at once; a hit looks round at once too (the shooter is likely in
    // view). Otherwise the answer stands until it is due.
    const bool target = id != 0 && id == brain_->targetViewId();
    const bool due = now >= it->due || (target && now - it->checkedAt >= kTargetSightInterval);
    if (first || hit || due) {
        it->visible = InSight(context(), eyes, aimPoint, gameObject(), other);
        it->checkedAt = now;
        // The first wait is spread by bot and enemy, so the rays of a crowd fall on different frames.
        const std::uint64_t mix = (seed_ * 0x9e3779b97f4a7c15ull) ^ (static_cast<std::uint64_t>(id) * 0xbf58476d1ce4e5b9ull);
        const double phase = first ? 0.25 + 0.75 * static_cast<double>((mix >> 40) & 0xffff) / 65535.0 : 1.0;
        it->due = now + kSightInterval * phase;
    }
    return it->visible;
}

void BotController::ScanPickups() {
    const double now = context().time().time;
    if (now - pickupsScannedAt_ < kPickupScanInterval) return;
    pickupsScannedAt_ = now;
    lifePickups_.clear();
    for (engine::GameObject* go : context().FindGameObjectsWithTag(kLifeTag)) lifePickups_.emplace_back(go);
}

const BotSenses& BotController::Sense(float dt) {
    BotSenses& s = senses_;
    // Cleared, not rebuilt: the lists keep their room from frame to frame.
    s.enemies.clear();
    s.mates.clear();
    s.weapons.clear();
    s.healthPickups.clear();
    s.ammoPickups.clear();
    s.weaponPickups.clear();
    s.currentWeapon.clear();
    s.reloading = false;
    s.tookDamage = false;
    CharacterMotor* m = motor_.get();
    if (!m) return s;
    s.dt = dt;
    s.time = m->SharedClock();
    s.position = m->transform().position();
    const engine::Transform* eyes = m->FPSCameraPosition.get();
    s.eyes = eyes ? eyes->position() : s.position + engine::Vector3{0, 1.5f * globalScaleKoeff * 2, 0};
    s.yaw = WrapDegrees(m->transform().eulerAngles().y);
    s.grounded = m->IsGrounded();
    // Parked between periods: nothing to do until the next one.
    s.alive = m->IsAlive() && !(m->health && m->health->isInPauseMode);
    s.hp = m->HP();
    s.maxHp = static_cast<float>(m->playerInfo.max_hp);
    s.tookDamage = lastHp_ >= 0 && s.hp < lastHp_;
    lastHp_ = s.hp;
    if (auto* set = dynamic_cast<PlayerWeaponManager*>(m->Weapons())) {
        s.currentWeapon = set->CurrentGunId();
        s.reloading = set->CurrentIsReloading();
        for (const auto& r : set->ActiveGuns)
            if (const BaseWeaponScript* w = r.get())
                s.weapons.push_back({w->ID(), RangeOf(*w), w->ammo < 0 ? 0 : w->ammo, w->totalAmmoCount, ExplosiveOf(*w)});
    }
    for (Sighting& seen : sightings_) seen.listed = false;
    // In survival the characters stand together against the zombies.
    engine::Context& ctx = context();
    const bool survival = GetMatchState(ctx).gameType == GameMode::ZombieSurvival;
    auto consider = [&](CharacterMotor* other) {
        if (!other || other == m || !other->IsAlive()) return;
        if (other->health && other->health->isInPauseMode) return;  // parked out of the map
        // Team mates are never enemies, but the line of fire keeps clear of them; outside the team
        // mode everybody is an enemy, except in survival, where the characters stand together.
        if ((m->myTeam != TeamID::None && other->myTeam == m->myTeam) || survival) {
            s.mates.push_back(AimPointOf(*other));
            return;
        }
        BotEnemy e;
        e.viewId = other->ViewId();
        e.position = other->transform().position();
        e.aimPoint = AimPointOf(*other);
        e.hp = other->HP();
        // A dead bot looks at nobody: its sight is asked afresh when it is back.
        e.visible = s.alive && Visible(e.viewId, other->gameObject(), s.eyes, e.aimPoint, s.tookDamage);
        s.enemies.push_back(e);
    };
    if (const GameController* gc = GameController::instance()) {
        consider(gc->OurPlayer.get());
        for (const auto& o : gc->OtherPlayers) consider(o.get());
    }
    // Zombies are everybody's enemies (the sandbox's too).
    for (zombies::BotController* z : zombies::GetZombieRoster(ctx).Living()) {
        BotEnemy e;
        e.viewId = z->ViewId();
        e.position = z->transform().position();
        e.aimPoint = e.position + engine::Vector3{0, z->bodyHeight * 0.55f, 0};
        e.hp = z->hp;
        e.visible = s.alive && Visible(e.viewId, z->gameObject(), s.eyes, e.aimPoint, s.tookDamage);
        s.enemies.push_back(e);
    }
    // Enemies gone from the list (dead, parked, left) are looked at afresh when they are back.
    std::erase_if(sightings_, [](const Sighting& seen) { return !seen.listed; });
    ScanPickups();
    for (const auto& r : lifePickups_)
        if (const engine::GameObject* go = r.get(); go && go->activeInHierarchy() && !go->destroyPending())
            s.healthPickups.push_back(go->transform().position());
    return s;
}

void BotController::Apply(const BotCommand& c) {
    CharacterMotor* m = motor_.get();
    if (!m) return;
    // The move direction is the controls' stick: sideways and forwards in the character's frame.
    engine::Vector3 dir{c.moveDirection.x, 0, c.moveDirection.z};
    if (!engine::Finite(dir)) dir = engine::Vector3::zero();
    if (dir.sqrMagnitude() > 1) dir = dir.normalized();
    const engine::Vector3 local = engine::Quaternion::Inverse(m->transform().rotation()) * dir;
    m->moveNormalDir = {local.x, local.z};
    auto* set = dynamic_cast<PlayerWeaponManager*>(m->Weapons());
    if (c.aimPoint && engine::Finite(*c.aimPoint)) {
        m->SetTargetAndLookPoint(*c.aimPoint);
        if (set) set->bulletTargetPoint = *c.aimPoint;
    }
    if (c.selectWeapon && !c.selectWeapon->empty() && set && set->CurrentGunId() != *c.selectWeapon)
        m->SelectWeapon(*c.selectWeapon);
    if (c.jump && !jumpHeld_) m->Jump();
    jumpHeld_ = c.jump;
    if (c.throwGrenade && !grenadeHeld_) m->ThrowGrenade();
    grenadeHeld_ = c.throwGrenade;
    // Held like the button: a press starts, a release stops; a press refused (mid-turn, mid-reload)
    // is pressed again while held, as a thumb would.
    if (c.shoot && !m->isNowShooting && !m->isInRotatingState()) m->StartShoot(0);
    else if (!c.shoot && shootHeld_) m->StopShooting();
    shootHeld_ = c.shoot;
    if (JetPack* jet = m->myJetPack.get()) {
        if (c.jetpack && !jetHeld_) jet->StartFlight();
        else if (!c.jetpack && jetHeld_) jet->StopFlight();
    }
    jetHeld_ = c.jetpack;
}

}  // namespace game
