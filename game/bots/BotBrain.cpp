#include "game/bots/BotBrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Mathf.h"
#include "engine/nav/NavMesh.h"

namespace game {

using engine::Mathf;
using engine::Vector3;

namespace {

constexpr float kStuckTime = 1.5f;        // no progress for this long while walking: stuck
constexpr float kStuckDistance = 0.5f;    // what counts as progress
constexpr float kCornerReach = 0.35f;     // a path corner this close (horizontally) is passed
constexpr float kGoalReach = 1.0f;
constexpr float kMemoryTime = 4.0f;       // seconds a lost enemy's last place is worth a visit
constexpr float kLowHealth = 0.35f;       // of max hit points
constexpr int kLowAmmo = 6;               // rounds in magazine and reserve together
constexpr float kVisitedTime = 20.0f;     // a reached pickup is left alone this long
constexpr float kSwitchCooldown = 1.5f;   // seconds between weapon changes
constexpr float kGrenadeCluster = 4.0f;   // enemies this close to each other make a grenade target
constexpr float kGrenadeMin = 6.0f, kGrenadeMax = 25.0f;
constexpr float kLookAhead = 10.0f;
constexpr float kLauncherMin = 6.0f;      // a launcher is not fired at a target closer than this
constexpr float kMateClearance = 1.5f;    // a team mate this close to the line of fire holds it
constexpr float kMateGrenadeClearance = 7.0f;  // and this close to a grenade's landing
constexpr float kMissCarry = 30.0f;       // a miss flies on this far past the target: mates there count

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
float FlatDistance(Vector3 a, Vector3 b) { return Flat(a - b).magnitude(); }
// Degrees, 0 = +z, clockwise seen from above: the way senses.yaw counts.
float YawTowards(Vector3 from, Vector3 to) {
    return Mathf::Atan2(to.x - from.x, to.z - from.z) * Mathf::Rad2Deg();
}
// The right-hand side of a horizontal direction.
Vector3 RightOf(Vector3 forward) { return {forward.z, 0, -forward.x}; }
Vector3 Clamp01Length(Vector3 v) {
    const float m = v.magnitude();
    return m > 1 ? v / m : v;
}
bool NeedsNoAmmo(const BotWeaponInfo& w) { return w.range == WeaponRange::Melee; }
bool Usable(const BotWeaponInfo& w) { return NeedsNoAmmo(w) || w.ammo + w.reserve > 0; }
// Usable against a target this far away: a launcher's blast would reach the bot itself.
bool SuitsDistance(const BotWeaponInfo& w, float distance) { return !w.explosive || distance >= kLauncherMin; }

}  // namespace

std::optional<BotDifficulty> ParseBotDifficulty(std::string_view text) {
    if (text == "easy") return BotDifficulty::Easy;
    if (text == "normal") return BotDifficulty::Normal;
    if (text == "hard") return BotDifficulty::Hard;
    return std::nullopt;
}

std::string_view BotDifficultyName(BotDifficulty difficulty) {
    switch (difficulty) {
        case BotDifficulty::Easy: return "easy";
        case BotDifficulty::Normal: return "normal";
        case BotDifficulty::Hard: return "hard";
    }
    return "normal";
}

float PreferredDistance(WeaponRange range) {
    switch (range) {
        case WeaponRange::Melee: return 1.5f;
        case WeaponRange::Close: return 6.0f;
        case WeaponRange::Middle: return 14.0f;
        case WeaponRange::Far: return 30.0f;
    }
    return 14.0f;
}

BotSkill BotSkillFor(BotDifficulty difficulty) {
    BotSkill s;
    switch (difficulty) {
        case BotDifficulty::Easy:
            s.reactionTime = 0.8f;
            s.aimErrorDegrees = 5.0f;
            s.aimErrorHold = 0.5f;
            s.burstMin = 0.2f, s.burstMax = 0.5f;
            s.pauseMin = 0.4f, s.pauseMax = 0.9f;
            s.throwsGrenades = false;
            break;
        case BotDifficulty::Normal:
            s.reactionTime = 0.4f;
            s.aimErrorDegrees = 3.0f;
            s.aimErrorHold = 0.35f;
            s.grenadeCooldown = 15.0f;
            break;
        case BotDifficulty::Hard:
            s.reactionTime = 0.15f;
            s.aimErrorDegrees = 1.2f;
            s.aimErrorHold = 0.25f;
            s.burstMin = 0.4f, s.burstMax = 0.9f;
            s.pauseMin = 0.15f, s.pauseMax = 0.35f;
            s.grenadeCooldown = 9.0f;
            break;
    }
    return s;
}

BotBrain::BotBrain(const engine::NavMesh* mesh, BotDifficulty difficulty, std::uint64_t seed)
    : mesh_(mesh), difficulty_(difficulty), skill_(BotSkillFor(difficulty)), rng_(seed) {}

void BotBrain::SetNavMesh(const engine::NavMesh* mesh) {
    // Called every frame by the controller: only a new mesh makes the path stale.
    if (mesh == mesh_) return;
    mesh_ = mesh;
    plan_ = {};
}

// The jetpack stays off: the mesh marks no ledges, so a bot could not tell where a flight ends
// up, and one that leaves the mesh has nowhere to plan from.
BotCommand BotBrain::Think(const BotSenses& s) {
    BotCommand cmd;
    if (std::isfinite(s.time)) now_ = s.time;
    if (!s.alive || !Finite(s.position)) {
        Forget();
        return cmd;
    }
    std::erase_if(visited_, [&](const Visited& v) { return v.until <= now_; });

    const BotEnemy* target = PickTarget(s);
    TrackTarget(target);
    const bool noticed = target && now_ - targetSince_ >= skill_.reactionTime;

    if (s.tookDamage) {
        evadeUntil_ = now_ + 1.0;
        if (rng_.value() < 0.5f) strafeSign_ = -strafeSign_;
        if (s.grounded && now_ >= nextJump_ && rng_.value() < 0.6f) {
            cmd.jump = true;
            nextJump_ = now_ + 1.2;
        }
    }

    ChooseWeapon(s, noticed ? target : nullptr, cmd);
    if (noticed) Fight(s, *target, cmd);
    else Roam(s, cmd);
    CheckStuck(s, cmd);
    cmd.moveDirection = Clamp01Length(Flat(cmd.moveDirection));
    return cmd;
}

void BotBrain::Forget() {
    plan_ = {};
    targetId_ = 0;
    lastSeenId_ = 0;
    lastSeenTime_ = -1e9;
    bursting_ = false;
    grenadeAimUntil_ = -1;
    evadeUntil_ = -1;
    progressStarted_ = false;
    tappedShoot_ = false;
}

const BotEnemy* BotBrain::PickTarget(const BotSenses& s) const {
    const BotEnemy* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const BotEnemy& e : s.enemies) {
        if (!e.visible || e.hp <= 0 || !Finite(e.position) || !Finite(e.aimPoint)) continue;
        const float d = Vector3::Distance(s.position, e.position);
        // Ties keep the one already fought, so two enemies at equal range do not flicker.
        if (d < bestDistance || (d == bestDistance && e.viewId == targetId_)) {
            best = &e;
            bestDistance = d;
        }
    }
    return best;
}

void BotBrain::TrackTarget(const BotEnemy* target) {
    if (!target) {
        targetId_ = 0;
        return;
    }
    if (target->viewId != targetId_) {
        targetId_ = target->viewId;
        targetSince_ = now_;
        aimErrorUntil_ = -1;
        bursting_ = false;
        pauseUntil_ = now_;
    }
    lastSeenId_ = target->viewId;
    lastSeenPosition_ = target->position;
    lastSeenTime_ = now_;
}

const BotWeaponInfo* BotBrain::Current(const BotSenses& s) const {
    for (const BotWeaponInfo& w : s.weapons)
        if (w.id == s.currentWeapon) return &w;
    return nullptr;
}

void BotBrain::ChooseWeapon(const BotSenses& s, const BotEnemy* target, BotCommand& cmd) {
    const BotWeaponInfo* current = Current(s);
    const bool currentUsable =
        current && Usable(*current) &&
        (!target || SuitsDistance(*current, Vector3::Distance(s.position, target->position)));
    if (currentUsable && now_ - lastSwitch_ < kSwitchCooldown) return;

    const BotWeaponInfo* best = nullptr;
    if (target) {
        // The weapon whose range suits the distance best; the current one wins a near tie.
        const float d = Vector3::Distance(s.position, target->position);
        float bestScore = std::numeric_limits<float>::infinity();
        for (const BotWeaponInfo& w : s.weapons) {
            if (!Usable(w) || !SuitsDistance(w, d)) continue;
            float score = std::abs(PreferredDistance(w.range) - d);
            if (&w == current) score -= 3;
            if (score < bestScore) {
                best = &w;
                bestScore = score;
            }
        }
    } else if (!currentUsable) {
        // Anything that still fires, guns before melee.
        for (const BotWeaponInfo& w : s.weapons) {
            if (!Usable(w)) continue;
            if (!best || (NeedsNoAmmo(*best) && !NeedsNoAmmo(w))) best = &w;
        }
    }
    if (best && best != current) {
        cmd.selectWeapon = best->id;
        lastSwitch_ = now_;
    }
}

bool BotBrain::Blocked(Vector3 from, Vector3 direction, float distance) const {
    if (!mesh_ || direction.sqrMagnitude() < 1e-6f) return false;
    engine::NavMeshHit hit;
    return mesh_->Raycast(from, from + direction.normalized() * distance, hit);
}

void BotBrain::Fight(const BotSenses& s, const BotEnemy& target, BotCommand& cmd) {
    const BotWeaponInfo* weapon = Current(s);
    const WeaponRange range = weapon ? weapon->range : WeaponRange::Middle;
    const float preferred = PreferredDistance(range);
    const float distance = FlatDistance(s.position, target.position);

    // Keep the range, sidestepping all the while; harder after a hit.
    if (distance > preferred + 6 && mesh_) {
        MoveTo(s, BotGoal::Chase, target.position, cmd);
    } else {
        plan_ = {};
        const Vector3 toward = Flat(target.position - s.position).normalized();
        const float radial = Mathf::Clamp((distance - preferred) / 3.0f, -1.0f, 1.0f);
        if (now_ >= strafeUntil_) {
            if (rng_.value() < 0.5f) strafeSign_ = -strafeSign_;
            strafeUntil_ = now_ + rng_.Range(0.8f, 2.0f);
        }
        float strafe = range == WeaponRange::Melee ? 0.25f : 0.6f;
        if (now_ < evadeUntil_) strafe = 1.0f;
        Vector3 move = toward * radial + RightOf(toward) * (strafe * strafeSign_);
        if (Blocked(s.position, move, 1.5f)) {
            strafeSign_ = -strafeSign_;
            move = toward * radial + RightOf(toward) * (strafe * strafeSign_);
            if (Blocked(s.position, move, 1.5f)) move = toward * radial;
        }
        cmd.moveDirection = move;
    }

    if (TryGrenade(s, cmd)) return;

    // Aim: the target's body plus a wobble that is redrawn now and then, as wide as the skill allows.
    const float aimDistance = std::max(1.0f, Vector3::Distance(s.eyes, target.aimPoint));
    if (now_ >= aimErrorUntil_) {
        const float radius = std::tan(skill_.aimErrorDegrees * Mathf::Deg2Rad()) * aimDistance;
        aimError_ = rng_.insideUnitSphere() * radius;
        aimErrorUntil_ = now_ + skill_.aimErrorHold;
    }
    const Vector3 aim = target.aimPoint + aimError_;
    cmd.aimPoint = aim;

    // The character turns at a limited rate: fire only once it faces the aim point.
    const float gap = std::abs(Mathf::DeltaAngle(s.yaw, YawTowards(s.eyes, aim)));
    const float tolerance = std::max(3.0f, Mathf::Atan2(0.6f, aimDistance) * Mathf::Rad2Deg());
    const bool aimed = gap <= tolerance;

    bool canFire = false;
    if (weapon) {
        if (NeedsNoAmmo(*weapon)) canFire = distance < 2.5f;
        else canFire = weapon->ammo > 0 || weapon->reserve > 0;  // an empty magazine reloads on the trigger
        if (!SuitsDistance(*weapon, distance)) canFire = false;
    }
    if (bursting_ && now_ >= burstUntil_) {
        bursting_ = false;
        pauseUntil_ = now_ + rng_.Range(skill_.pauseMin, skill_.pauseMax);
    }
    if (!bursting_ && now_ >= pauseUntil_) {
        bursting_ = true;
        burstUntil_ = now_ + rng_.Range(skill_.burstMin, skill_.burstMax);
    }
    cmd.shoot = aimed && canFire && bursting_ && !s.reloading && ClearOfMates(s, aim);
}

bool BotBrain::ClearOfMates(const BotSenses& s, Vector3 to) {
    // Seen from above: a body is tall, and the gun sits off the eyes, so the height and the first
    // half metre beside the shooter count as in the way too.
    const Vector3 line = Flat(to - s.eyes);
    const float length = line.magnitude();
    if (length < 1e-3f) return true;
    const Vector3 dir = line / length;
    for (const Vector3& mate : s.mates) {
        if (!Finite(mate)) continue;
        const Vector3 offset = Flat(mate - s.eyes);
        const float along = Vector3::Dot(offset, dir);
        if (along < -0.5f || along > length + kMissCarry) continue;
        if ((offset - dir * along).magnitude() < kMateClearance) return false;
    }
    return true;
}

bool BotBrain::TryGrenade(const BotSenses& s, BotCommand& cmd) {
    if (!skill_.throwsGrenades) return false;
    if (now_ < grenadeAimUntil_) {
        // Turning towards the group picked a moment ago: throw once facing it.
        cmd.aimPoint = grenadeAim_;
        const float gap = std::abs(Mathf::DeltaAngle(s.yaw, YawTowards(s.eyes, grenadeAim_)));
        if (gap <= 6.0f) {
            cmd.throwGrenade = true;
            grenadeAimUntil_ = -1;
            nextGrenade_ = now_ + skill_.grenadeCooldown + rng_.Range(0.0f, skill_.grenadeCooldown * 0.5f);
        }
        return true;
    }
    if (now_ < nextGrenade_ || s.dt <= 0) return false;

    // The visible enemy with the most others close around it.
    int bestCount = 1;
    Vector3 center;
    for (const BotEnemy& e : s.enemies) {
        if (!e.visible || e.hp <= 0) continue;
        int count = 0;
        Vector3 sum;
        for (const BotEnemy& o : s.enemies) {
            if (!o.visible || o.hp <= 0 || Vector3::Distance(e.position, o.position) > kGrenadeCluster) continue;
            ++count;
            sum += o.position;
        }
        if (count > bestCount) {
            bestCount = count;
            center = sum / static_cast<float>(count);
        }
    }
    if (bestCount < 2) return false;
    const float d = FlatDistance(s.position, center);
    if (d < kGrenadeMin || d > kGrenadeMax) return false;
    for (const Vector3& mate : s.mates)
        if (FlatDistance(mate, center) < kMateGrenadeClearance) return false;
    // Now and then: about once per two seconds of such a chance.
    if (rng_.value() > 0.5f * std::min(s.dt, 0.5f)) return false;
    grenadeAim_ = center + Vector3{0, 1.0f + d * 0.25f, 0};  // a lob over the group
    grenadeAimUntil_ = now_ + 0.6;
    cmd.aimPoint = grenadeAim_;
    return true;
}

bool BotBrain::WasVisited(Vector3 p) const {
    for (const Visited& v : visited_)
        if (Vector3::Distance(v.position, p) < 1.5f) return true;
    return false;
}

void BotBrain::Roam(const BotSenses& s, BotCommand& cmd) {
    bursting_ = false;
    auto nearest = [&](const std::vector<Vector3>& points) -> std::optional<Vector3> {
        std::optional<Vector3> best;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (const Vector3& p : points) {
            if (!Finite(p) || WasVisited(p)) continue;
            const float d = Vector3::Distance(s.position, p);
            if (d < bestDistance) {
                best = p;
                bestDistance = d;
            }
        }
        return best;
    };

    bool anyGun = false, gunsLow = true;
    for (const BotWeaponInfo& w : s.weapons) {
        if (NeedsNoAmmo(w)) continue;
        anyGun = true;
        if (w.ammo + w.reserve > kLowAmmo) gunsLow = false;
    }

    BotGoal kind = BotGoal::None;
    Vector3 goal;
    if (s.maxHp > 0 && s.hp < kLowHealth * s.maxHp) {
        if (auto p = nearest(s.healthPickups)) kind = BotGoal::Health, goal = *p;
    }
    if (kind == BotGoal::None && anyGun && gunsLow) {
        if (auto p = nearest(s.ammoPickups)) kind = BotGoal::Ammo, goal = *p;
    }
    if (kind == BotGoal::None && lastSeenId_ != 0 && now_ - lastSeenTime_ <= kMemoryTime)
        kind = BotGoal::LastSeen, goal = lastSeenPosition_;
    if (kind == BotGoal::None) {
        if (auto p = nearest(s.weaponPickups)) kind = BotGoal::Weapon, goal = *p;
    }
    if (kind == BotGoal::None) {
        if (plan_.kind == BotGoal::Wander) {
            goal = plan_.goal;
        } else if (!PickWanderPoint(s, goal)) {
            goal = s.position;
        }
        kind = BotGoal::Wander;
    }

    if (MoveTo(s, kind, goal, cmd)) {
        switch (kind) {
            case BotGoal::Health:
            case BotGoal::Ammo:
            case BotGoal::Weapon: visited_.push_back({goal, now_ + kVisitedTime}); break;
            case BotGoal::LastSeen: lastSeenId_ = 0; break;
            default: break;
        }
        plan_ = {};
    }

    if (cmd.moveDirection.sqrMagnitude() > 1e-4f)
        cmd.aimPoint = s.eyes + Flat(cmd.moveDirection).normalized() * kLookAhead;
    if (now_ < evadeUntil_) {
        // Hit by someone unseen: sidestep across the way it faces, still looking where it was going.
        const float yaw = s.yaw * Mathf::Deg2Rad();
        const Vector3 facing{std::sin(yaw), 0, std::cos(yaw)};
        cmd.moveDirection = cmd.moveDirection * 0.5f + RightOf(facing) * strafeSign_;
    }

    // An empty magazine with rounds in reserve: one tap of the trigger reloads it.
    const BotWeaponInfo* weapon = Current(s);
    const bool wantsReload = weapon && !NeedsNoAmmo(*weapon) && weapon->ammo == 0 && weapon->reserve > 0 && !s.reloading;
    cmd.shoot = wantsReload && !tappedShoot_;
    tappedShoot_ = cmd.shoot;
}

bool BotBrain::PickWanderPoint(const BotSenses& s, Vector3& point) {
    if (!mesh_) {
        const engine::Vector2 c = rng_.insideUnitCircle();
        const Vector3 offset = Vector3{c.x, 0, c.y}.normalized() * rng_.Range(8.0f, 20.0f);
        point = s.position + (offset.sqrMagnitude() > 0 ? offset : Vector3{0, 0, 10});
        return true;
    }
    // A few random spots on the mesh; the first one far enough away, else the farthest.
    const Vector3 lo = mesh_->boundsMin(), hi = mesh_->boundsMax();
    const float farEnough = std::max(8.0f, 0.3f * FlatDistance(lo, hi));
    bool found = false;
    float bestDistance = -1;
    for (int i = 0; i < 8; ++i) {
        const Vector3 probe{rng_.Range(lo.x, hi.x), rng_.Range(lo.y, hi.y), rng_.Range(lo.z, hi.z)};
        engine::NavMeshHit hit;
        if (!mesh_->SamplePosition(probe, std::max(2.0f, hi.y - lo.y + 1), hit)) continue;
        const float d = FlatDistance(s.position, hit.position);
        if (d > bestDistance) {
            bestDistance = d;
            point = hit.position;
            found = true;
        }
        if (d >= farEnough) break;
    }
    return found;
}

void BotBrain::Replan(const BotSenses& s, BotGoal kind, Vector3 goal) {
    plan_ = {};
    plan_.kind = kind;
    plan_.goal = goal;
    plan_.plannedAt = now_;
    if (!mesh_) return;
    engine::NavMeshPath path;
    Vector3 from = s.position;
    if (!mesh_->FindPath(from, goal, path)) {
        // Standing just off the mesh (a jump, a push): plan from the nearest mesh point.
        engine::NavMeshHit hit;
        if (mesh_->SamplePosition(s.position, 3.0f, hit)) mesh_->FindPath(hit.position, goal, path);
    }
    if (path.status != engine::NavMeshPathStatus::Invalid && !path.corners.empty()) {
        plan_.corners = std::move(path.corners);
        plan_.next = plan_.corners.size() > 1 ? 1 : 0;
    }
}

// Walks towards goal along the mesh (straight without one). True once there.
bool BotBrain::MoveTo(const BotSenses& s, BotGoal kind, Vector3 goal, BotCommand& cmd) {
    const bool moving = kind == BotGoal::Chase;
    if (plan_.kind != kind || Vector3::Distance(plan_.goal, goal) > 1.5f || (moving && now_ - plan_.plannedAt > 1.0))
        Replan(s, kind, goal);

    Vector3 end = goal;
    Vector3 next = goal;
    if (!plan_.corners.empty()) {
        end = plan_.corners.back();  // a partial path ends as near as the mesh allows
        // Passed: near enough, or already beyond it along the leg (a long frame overshoots).
        auto passed = [&](size_t i) {
            const Vector3 corner = plan_.corners[i];
            if (FlatDistance(s.position, corner) < kCornerReach) return true;
            return i > 0 && Vector3::Dot(Flat(corner - s.position), Flat(corner - plan_.corners[i - 1])) <= 0;
        };
        while (plan_.next + 1 < plan_.corners.size() && passed(plan_.next)) ++plan_.next;
        next = plan_.corners[plan_.next];
    }
    if (FlatDistance(s.position, end) < kGoalReach) return true;
    cmd.moveDirection = Flat(next - s.position).normalized();
    return false;
}

void BotBrain::GiveUpGoal() {
    switch (plan_.kind) {
        case BotGoal::Health:
        case BotGoal::Ammo:
        case BotGoal::Weapon: visited_.push_back({plan_.goal, now_ + kVisitedTime}); break;
        case BotGoal::LastSeen: lastSeenId_ = 0; break;
        default: break;
    }
    plan_ = {};
}

void BotBrain::CheckStuck(const BotSenses& s, BotCommand& cmd) {
    const bool walking = cmd.moveDirection.sqrMagnitude() > 0.09f;
    if (!progressStarted_ || !walking || FlatDistance(s.position, progressPosition_) > kStuckDistance) {
        progressStarted_ = true;
        progressPosition_ = s.position;
        progressTime_ = now_;
        return;
    }
    if (now_ - progressTime_ < kStuckTime) return;
    // Stuck: hop, and try somewhere else.
    if (s.grounded) cmd.jump = true;
    strafeSign_ = -strafeSign_;
    GiveUpGoal();
    progressPosition_ = s.position;
    progressTime_ = now_;
}

}  // namespace game
