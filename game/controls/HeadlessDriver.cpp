/*
 * Plays the match's own character with no person at the controls, arms it with a chosen weapon,
 * and writes its state and the vehicles' as JSON. Each frame the driver's Update sets one mode's
 * movement, jump or fire input on the same CharacterMotor the player's controls use. The hunting
 * and throwing modes pick a target, turn at the character's own rate and shoot or throw only once
 * they face it. The two Start functions make objects that outlive a scene change, so both
 * components look the character up again every frame and do nothing while there is none.
 */
#include "game/controls/HeadlessDriver.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "game/cameras/PlayerCameras.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSeat.h"
#include "engine/physics/CharacterController.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/HorseController.h"
#include "game/match/GameController.h"
#include "game/weapons/Explosives.h"
#include "game/weapons/Weapons.h"

namespace game {

namespace {

// ParseDriveMode and DriveModeName cast between a place in this list and a DriveMode, so the order
// has to match the enum's values from 0 up; a new mode goes into both at the same place.
constexpr std::string_view kDriveNames[] = {"forward", "back", "left", "right", "circle",
                                            "jump",    "shoot", "still", "hunt",  "grenade"};

CharacterMotor* LocalCharacter() {
    GameController* gc = GameController::instance();
    return gc ? gc->OurPlayer.get() : nullptr;
}

bool BelongsTo(const engine::Transform* t, CharacterMotor& m) {
    const engine::Transform& root = m.transform();
    for (; t; t = t->parent())
        if (t == &root) return true;
    return false;
}

// An Euler angle in (-180, 180].
float Signed(float degrees) {
    // A wrapped 350 becomes -10, while exactly 180 stays as it is.
    const float d = WrapDegrees(degrees);
    return d > 180 ? d - 360 : d;
}

}  // namespace

// Scans the other players once and keeps the closest living, active one. On equal distances the
// earlier in the list stays, as the comparison is strict.
CharacterMotor* NearestEnemy(CharacterMotor& me) {
    GameController* gc = GameController::instance();
    if (!gc) return nullptr;
    const engine::Vector3 at = me.transform().position();
    CharacterMotor* best = nullptr;
    float bestDistance = 0;
    for (const auto& ref : gc->OtherPlayers) {
        CharacterMotor* other = ref.get();
        if (!other || other == &me || !other->IsAlive() || !other->gameObject().activeInHierarchy()) continue;
        // Team None has no mates, so a character without a team takes everybody else as an enemy.
        if (me.myTeam != TeamID::None && other->myTeam == me.myTeam) continue;  // a team mate
        if (other->health && other->health->isInPauseMode) continue;  // parked out of the map
        const float d = engine::Vector3::Distance(at, other->transform().position());
        if (!best || d < bestDistance) {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

engine::Vector3 HuntAimPoint(CharacterMotor& target) {
    if (engine::Transform* body = target.bodyContainer.get()) return body->position();
    return target.transform().position() + engine::Vector3{0, 1, 0};
}

bool ClearLineTo(CharacterMotor& me, CharacterMotor& target, engine::Vector3 point) {
    engine::Transform* eyes = me.FPSCameraPosition.get();
    const engine::Vector3 from = eyes ? eyes->position() : HuntAimPoint(me);
    const engine::Vector3 to = point - from;
    const float length = to.magnitude();
    if (length < 1e-4f) return true;
    // The ray runs one unit past the point so that it can still meet the target's collider when
    // the point lies in front of it. Triggers are ignored, so they block no shot.
    auto hits = engine::GetPhysics(me.context())
                    .RaycastAll(from, to / length, length + 1.0f, engine::kDefaultRaycastLayers,
                                engine::QueryTriggerInteraction::Ignore);
    // Returns at the first hit that settles the question, so it relies on the hits coming nearest
    // first.
    for (const engine::RaycastHit& hit : hits) {
        const engine::Transform* t = hit.collider ? &hit.collider->gameObject().transform() : hit.transform;
        if (BelongsTo(t, me)) continue;
        if (BelongsTo(t, target)) return true;
        // With the point 20 away, a wall at 12 blocks the line and one at 20.4, behind the point,
        // does not.
        if (hit.distance < length) return false;  // a wall (or somebody else) in between
    }
    return true;
}

void HeadlessDriver::Hunt(CharacterMotor& me, float dt) {
    CharacterMotor* target = me.IsAlive() ? NearestEnemy(me) : nullptr;
    // Reached when the character is dead or has no enemy: both the walk and the trigger are let
    // go, since nothing else in this mode would clear them.
    if (!target) {
        me.moveNormalDir = {0, 0};
        if (me.isNowShooting) me.StopShooting();
        return;
    }
    const engine::Vector3 aim = HuntAimPoint(*target);
    const engine::Vector3 at = me.transform().position();
    // Height is dropped here, so the turn is about the vertical axis only and the distances below
    // are measured along the ground.
    const engine::Vector3 flat{aim.x - at.x, 0, aim.z - at.z};

    // The aim the cameras would hand over: the weapon's target point and the look point.
    if (auto* weapons = me.GetComponent<PlayerWeaponManager>()) weapons->bulletTargetPoint = aim;
    me.SetTargetAndLookPoint(aim);

    // Turn as the look finger would, at the character's own turn rate; the arms pitch so the
    // eyes (and the first-person view) look at the target.
    float gap = 0;
    // A target straight above or below gives no direction to turn to; gap then stays 0 and counts
    // as facing.
    if (flat.sqrMagnitude() > 1e-6f) {
        const float yaw = me.transform().eulerAngles().y;
        const float wanted = engine::Quaternion::LookRotation(flat).eulerAngles().y;
        // Takes the short way round, at most kTurnSpeed * dt in a frame: from 350 to 10 it passes
        // 0 rather than going back through 180.
        const float turned = engine::Mathf::MoveTowardsAngle(yaw, wanted, CharacterMotor::kTurnSpeed * dt);
        me.transform().SetEulerAngles({0, turned, 0});
        gap = std::abs(engine::Mathf::DeltaAngle(turned, wanted));
        // In third person the view turns along, as the player's drag would turn both.
        if (TPSCamera* tps = TPSCamera::instance(); tps && tps->isActiveAndEnabled() && tps->ready()) tps->TurnTo(turned);
    }
    engine::Transform* eyes = me.FPSCameraPosition.get();
    const engine::Vector3 from = eyes ? eyes->position() : at;
    if ((aim - from).sqrMagnitude() > 1e-6f) {
        // Signed has to come before the clamp: an Euler angle of 350 would otherwise be cut to 70
        // instead of giving -10.
        const float pitch = Signed(engine::Quaternion::LookRotation(aim - from).eulerAngles().x);
        me.SetSpineAngle(engine::Mathf::Clamp(pitch, -70.0f, 70.0f));
    }

    const bool facing = gap <= kHuntFireCone;
    const float distance = flat.magnitude();
    // Backing off needs no facing, but walking on does, so the character does not set off sideways
    // while still turning.
    if (distance < kHuntBackOffDistance) me.moveNormalDir = {0, -1};
    else if (facing && distance > kHuntWalkDistance) me.moveNormalDir = {0, 1};
    else me.moveNormalDir = {0, 0};
    // Held as a player holds the button, and let go when the target leaves the sights.
    const bool fire = facing && ClearLineTo(me, *target, aim);
    // Acts only on a change, so StartShoot is not repeated while isNowShooting holds. If shooting
    // ends by itself, the next frame with a clear line starts it again.
    if (fire && !me.isNowShooting) me.StartShoot(0.0f);
    else if (!fire && me.isNowShooting) me.StopShooting();
}

// Solves sin(2 * elevation) = g * distance / v^2 for the lower angle, and returns a pitch in which
// negative is up. A ratio of 0.5 gives an asin of 30 degrees, an elevation of 15 and a pitch of 12
// - 15 = -3. At distance 0 the result is 12, which cancels the pivot's own tilt.
float LobPitch(float distance) {
    // The hand's pivot already points 12 degrees up; the low arc of a throw at the grenade's
    // strength, from the ground's height.
    constexpr float kPivotUp = 12, g = 9.81f;
    const float v = CharacterMotor::kGrenadeThrowStrength;
    // Beyond the throw's reach the ratio would pass 1 and asin would give NaN; capped at 1, it
    // yields 45 degrees, the longest throw, and a pitch of -33.
    const float s = std::clamp(g * distance / (v * v), 0.0f, 1.0f);
    const float elevation = 0.5f * std::asin(s) * 57.2957795f;
    return std::clamp(kPivotUp - elevation, -70.0f, 70.0f);
}

// With nobody to throw at, the nearest explosive prop that still stands (a demo of a blast).
std::optional<engine::Vector3> NearestExplosive(CharacterMotor& me, float within) {
    std::optional<engine::Vector3> best;
    float bestDistance = within;
    const engine::Vector3 at = me.transform().position();
    for (ExplodableObject* e : me.context().FindObjectsOfType<ExplodableObject>()) {
        if (e->exploded()) continue;
        const float d = engine::Vector3::Distance(at, e->transform().position());
        if (d < bestDistance) {
            bestDistance = d;
            best = e->transform().position();
        }
    }
    return best;
}

void HeadlessDriver::Lob(CharacterMotor& me, float dt) {
    sinceThrow_ += dt;
    CharacterMotor* target = me.IsAlive() ? NearestEnemy(me) : nullptr;
    std::optional<engine::Vector3> there;
    // An enemy comes first, however far; a prop is considered only with no enemy and within five
    // times kThrowFar. A dead character gets neither and stands still below.
    if (target) there = target->transform().position();
    else if (me.IsAlive()) there = NearestExplosive(me, kThrowFar * 5);
    if (!there) {
        me.moveNormalDir = {0, 0};
        return;
    }
    const engine::Vector3 at = me.transform().position();
    const engine::Vector3 flat{there->x - at.x, 0, there->z - at.z};
    me.SetTargetAndLookPoint(target ? HuntAimPoint(*target) : *there + engine::Vector3{0, 1, 0});
    float gap = 0;
    if (flat.sqrMagnitude() > 1e-6f) {
        const float yaw = me.transform().eulerAngles().y;
        const float wanted = engine::Quaternion::LookRotation(flat).eulerAngles().y;
        const float turned = engine::Mathf::MoveTowardsAngle(yaw, wanted, CharacterMotor::kTurnSpeed * dt);
        me.transform().SetEulerAngles({0, turned, 0});
        gap = std::abs(engine::Mathf::DeltaAngle(turned, wanted));
    }
    const float distance = flat.magnitude();
    me.SetSpineAngle(LobPitch(distance));
    if (distance < kThrowNear) me.moveNormalDir = {0, -1};  // its own blast would reach it
    else if (distance > kThrowFar && gap <= kHuntFireCone) me.moveNormalDir = {0, 1};
    else me.moveNormalDir = {0, 0};
    if (gap <= kHuntFireCone && distance >= kThrowNear && distance <= kThrowFar && sinceThrow_ >= kThrowInterval) {
        sinceThrow_ = 0;
        me.ThrowGrenade();
    }
}

// The match is exact, capitals included; any other text gives nullopt rather than a default mode.
std::optional<DriveMode> ParseDriveMode(std::string_view text) {
    for (size_t i = 0; i < std::size(kDriveNames); ++i)
        if (text == kDriveNames[i]) return static_cast<DriveMode>(i);
    return std::nullopt;
}

std::string_view DriveModeName(DriveMode mode) { return kDriveNames[static_cast<size_t>(mode)]; }

void HeadlessDriver::Update() {
    CharacterMotor* m = LocalCharacter();
    // Before a character exists elapsed_ stands still too, so the circle starts with the first
    // frame that has one.
    if (!m) return;
    const float dt = context().time().deltaTime;
    elapsed_ += dt;
    switch (mode) {
        case DriveMode::Forward: m->moveNormalDir = {0, 1}; break;
        case DriveMode::Back: m->moveNormalDir = {0, -1}; break;
        case DriveMode::Left: m->moveNormalDir = {-1, 0}; break;
        case DriveMode::Right: m->moveNormalDir = {1, 0}; break;
        case DriveMode::Circle: {
            // At elapsed 0 the direction is (0, 1), a quarter period later (1, 0), and after
            // kCirclePeriod seconds it is back at the start; its length stays 1.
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
        case DriveMode::Still: m->moveNormalDir = {0, 0}; break;
        case DriveMode::Hunt: Hunt(*m, dt); break;
        case DriveMode::Grenade: Lob(*m, dt); break;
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

void StartWeaponPicker::Update() {
    CharacterMotor* m = LocalCharacter();
    // Runs once for each character: a new one differs from armed_ and is armed again.
    if (!m || armed_.get() == m) return;
    auto* set = m->GetComponent<PlayerWeaponManager>();
    if (!set || !set->HasCurrentWeapon()) return;  // its own first choice comes first
    // Marked before the choice is checked, so a weapon the character does not own is warned about
    // once, not every frame.
    armed_ = m;
    m->SelectWeapon(weaponId);
    const std::vector<std::string> owned = set->ActiveGunIds();
    if (std::find(owned.begin(), owned.end(), weaponId) == owned.end())
        context().log().Warn("weapon \"{}\" is not owned: the character keeps its first weapon", weaponId);
}

StartWeaponPicker* StartWithWeapon(engine::Context& ctx, std::string weaponId) {
    engine::Context::Scope scope(ctx);
    engine::GameObject* go = ctx.CreateGameObject("StartWeaponPicker");
    ctx.DontDestroyOnLoad(go);
    auto* picker = go->AddComponent<StartWeaponPicker>();
    picker->weaponId = std::move(weaponId);
    return picker;
}

// Gathers a snapshot of the local character, or nullopt without one. Parts that are missing, such
// as a weapon or a seat, leave their fields at the defaults.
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
    if (const CharacterSeat* seat = m->Seat()) {
        const CarController* car = nullptr;
        if (IPlayerSittableVehicle* v = seat->myCar()) {
            car = v->VehicleObject().GetComponent<CarController>();
            s.vehicle = car ? car->carInfo.id : std::string(v->SeatType() == VehicleType::Moto ? "motorbike" : "vehicle");
            if (car) s.speed = std::fabs(car->CurrentSpeed());
            // Aircraft name their kind and say how fast they fly.
            if (const Vehicle* other = car ? nullptr : v->VehicleObject().GetComponent<Vehicle>(); other && !other->KindId().empty()) {
                s.vehicle = other->KindId();
                s.speed = other->SpeedNow();
            }
            // Comes last so that it replaces the general "vehicle" name given above.
            if (const HorseController* horse = v->VehicleObject().GetComponent<HorseController>()) {
                s.vehicle = "horse";
                if (horse->characterController) s.speed = horse->characterController->velocity().magnitude();
            }
        }
        if (IPlayerSittableVehicle* last = seat->lastCar()) {
            if (const CarController* c = last->VehicleObject().GetComponent<CarController>())
                s.lastVehicle = PlayerSummaryData::LastVehicle{c->VehicleViewId(), c->carInfo.id, c->startPosition,
                                                               const_cast<CarController*>(c)->transform().position(), c->asleep()};
            else if (HorseController* horse = last->VehicleObject().GetComponent<HorseController>())
                // A horse has no physics to sleep: "asleep" is standing with nobody on it.
                s.lastVehicle = PlayerSummaryData::LastVehicle{horse->VehicleViewId(), "horse", horse->startPosition,
                                                               horse->transform().position(),
                                                               !horse->isBusyByPlayer && horse->moveK() == 0};
            else if (Vehicle* o = last->VehicleObject().GetComponent<Vehicle>(); o && !o->KindId().empty())
                s.lastVehicle = PlayerSummaryData::LastVehicle{o->VehicleViewId(), o->KindId(), o->firstPosition,
                                                               o->transform().position(), o->ParkedAsleep()};
        }
    }
    if (s.vehicle.empty() && m->characterController) s.speed = m->characterController->velocity().magnitude();
    // The order sets the priority: a dead character in a seat reads Dead, and Grounded or Airborne
    // is left for one that is alive, on foot and not paused.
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
    // An empty name becomes JSON null, so a reader can tell being on foot from a vehicle without
    // testing for empty text.
    j["vehicle"] = s.vehicle.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.vehicle);
    j["speed"] = s.speed;
    if (s.lastVehicle)
        j["lastVehicle"] = {{"view", s.lastVehicle->view}, {"kind", s.lastVehicle->kind}, {"start", vec(s.lastVehicle->start)},
                            {"pos", vec(s.lastVehicle->pos)}, {"asleep", s.lastVehicle->asleep}};
    else
        j["lastVehicle"] = nullptr;
    return j.dump();
}

std::string VehiclesSummaryJson(engine::Context& ctx) {
    nlohmann::json out = nlohmann::json::array();
    ctx.ForEachObject([&](engine::GameObject& go) {
        if (go.destroyPending()) return;
        const engine::Vector3 p = go.transform().position();
        // Cars are taken first and return at once, so an object is listed at most once even if it
        // also yields a Vehicle.
        if (const CarController* c = go.GetComponent<CarController>()) {
            out.push_back({{"view", c->VehicleViewId()}, {"kind", c->carInfo.id}, {"pos", {p.x, p.y, p.z}},
                           {"mine", c->IsMine()}, {"busy", c->isBusyByPlayer}, {"asleep", c->asleep()}});
            return;
        }
        // Helicopters and planes name their kind.
        if (const Vehicle* v = go.GetComponent<Vehicle>(); v && !v->KindId().empty())
            out.push_back({{"view", v->VehicleViewId()}, {"kind", v->KindId()}, {"pos", {p.x, p.y, p.z}},
                           {"mine", v->IsMine()}, {"busy", v->isBusyByPlayer}, {"asleep", v->ParkedAsleep()}});
    });
    // With no vehicles this is an empty array, [], not null.
    return out.dump();
}

}  // namespace game
