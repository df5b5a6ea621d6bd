#include "game/controls/HeadlessDriver.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/match/GameController.h"
#include "game/weapons/Weapons.h"

namespace game {

namespace {

constexpr std::string_view kDriveNames[] = {"forward", "back", "left", "right", "circle", "jump", "shoot"};

CharacterMotor* LocalCharacter() {
    GameController* gc = GameController::instance();
    return gc ? gc->OurPlayer.get() : nullptr;
}

}  // namespace

std::optional<DriveMode> ParseDriveMode(std::string_view text) {
    for (size_t i = 0; i < std::size(kDriveNames); ++i)
        if (text == kDriveNames[i]) return static_cast<DriveMode>(i);
    return std::nullopt;
}

std::string_view DriveModeName(DriveMode mode) { return kDriveNames[static_cast<size_t>(mode)]; }

void HeadlessDriver::Update() {
    CharacterMotor* m = LocalCharacter();
    if (!m) return;
    const float dt = context().time().deltaTime;
    elapsed_ += dt;
    switch (mode) {
        case DriveMode::Forward: m->moveNormalDir = {0, 1}; break;
        case DriveMode::Back: m->moveNormalDir = {0, -1}; break;
        case DriveMode::Left: m->moveNormalDir = {-1, 0}; break;
        case DriveMode::Right: m->moveNormalDir = {1, 0}; break;
        case DriveMode::Circle: {
            const float a = 2.0f * 3.14159265f * elapsed_ / kCirclePeriod;
            m->moveNormalDir = {std::sin(a), std::cos(a)};
            break;
        }
        case DriveMode::Jump:
            m->moveNormalDir = {0, 0};
            sinceJump_ += dt;
            if (sinceJump_ >= kJumpInterval) {
                sinceJump_ = 0;
                m->Jump();
            }
            break;
        case DriveMode::Shoot:
            // Held as a player holds the button: the owner starts again after a death or a reload.
            m->moveNormalDir = {0, 0};
            if (m->IsAlive() && !m->isNowShooting) m->StartShoot(0.0f);
            break;
    }
}

HeadlessDriver* StartHeadlessDriver(engine::Context& ctx, DriveMode mode) {
    engine::Context::Scope scope(ctx);
    engine::GameObject* go = ctx.CreateGameObject("HeadlessDriver");
    ctx.DontDestroyOnLoad(go);
    auto* driver = go->AddComponent<HeadlessDriver>();
    driver->mode = mode;
    return driver;
}

std::optional<PlayerSummaryData> PlayerSummary(engine::Context& ctx) {
    engine::Context::Scope scope(ctx);
    const CharacterMotor* m = LocalCharacter();
    if (!m) return std::nullopt;
    PlayerSummaryData s;
    s.spawn = m->spawnPosition;
    s.pos = const_cast<CharacterMotor*>(m)->transform().position();
    s.spawnYaw = m->spawnYaw;
    s.yaw = const_cast<CharacterMotor*>(m)->transform().eulerAngles().y;
    s.grounded = m->IsGrounded();
    s.hp = m->HP();
    const CharacterHealth* h = m->health.get();
    s.deaths = h ? h->DeathsCount : 0;
    s.frags = h ? h->FragsCount : 0;
    s.shots = m->shotsFired;
    if (const auto* set = m->GetComponent<PlayerWeaponManager>()) {
        if (const BaseWeaponScript* w = set->CurrentWeapon.get()) {
            s.weapon = w->ID();
            s.ammo = w->ammo;
            s.reserve = w->totalAmmoCount;
        }
    }
    if (!m->IsAlive()) s.state = "Dead";
    else if (m->isInCar) s.state = "Seated";
    else if (h && h->isInPauseMode) s.state = "Paused";
    else s.state = s.grounded ? "Grounded" : "Airborne";
    return s;
}

std::string PlayerSummaryJson(const PlayerSummaryData& s) {
    auto vec = [](engine::Vector3 v) { return nlohmann::json::array({v.x, v.y, v.z}); };
    nlohmann::json j = {{"spawn", vec(s.spawn)}, {"pos", vec(s.pos)},     {"spawnYaw", s.spawnYaw},
                        {"yaw", s.yaw},          {"grounded", s.grounded}, {"hp", s.hp},
                        {"deaths", s.deaths},    {"frags", s.frags},       {"weapon", s.weapon},
                        {"ammo", s.ammo},        {"reserve", s.reserve},   {"shots", s.shots},
                        {"state", s.state}};
    return j.dump();
}

}  // namespace game
