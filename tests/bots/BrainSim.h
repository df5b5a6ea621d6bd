#pragma once
// A bot without a scene: the senses a test sets up, stepped by the brain's own commands the way a
// character would follow them (walks at a fixed speed, turns to the aim point at the motor's rate).
#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/nav/NavMesh.h"
#include "game/bots/BotBrain.h"

namespace bottest {

using engine::Mathf;
using engine::Vector3;
using game::BotBrain;
using game::BotCommand;
using game::BotEnemy;
using game::BotSenses;
using game::BotWeaponInfo;
using game::WeaponRange;

constexpr float kEyeHeight = 1.6f;
constexpr float kTurnSpeed = 600;  // degrees per second, as the character turns
constexpr float kWalkSpeed = 7;

inline float YawTowards(Vector3 from, Vector3 to) {
    return Mathf::Atan2(to.x - from.x, to.z - from.z) * Mathf::Rad2Deg();
}

inline BotEnemy Enemy(int viewId, Vector3 feet, bool visible = true, float hp = 100) {
    BotEnemy e;
    e.viewId = viewId;
    e.position = feet;
    e.aimPoint = feet + Vector3{0, 1.2f, 0};
    e.hp = hp;
    e.visible = visible;
    return e;
}

inline BotWeaponInfo Weapon(std::string id, WeaponRange range, int ammo = 30, int reserve = 90) {
    return {std::move(id), range, ammo, reserve};
}

struct Sim {
    BotSenses s;
    float speed = kWalkSpeed;
    bool frozen = false;  // the body does not move whatever the brain asks (held against a wall)

    explicit Sim(Vector3 at = {}) {
        s.dt = 0.02f;
        s.position = at;
        s.eyes = at + Vector3{0, kEyeHeight, 0};
        s.hp = s.maxHp = 100;
        s.currentWeapon = "pistol";
        s.weapons = {Weapon("pistol", WeaponRange::Middle)};
    }

    void FaceTowards(Vector3 point) { s.yaw = YawTowards(s.eyes, point); }

    // One frame: ask the brain, then move and turn as the character would.
    BotCommand Step(BotBrain& brain) {
        BotCommand c = brain.Think(s);
        if (!frozen) s.position += c.moveDirection * (speed * s.dt);
        s.eyes = s.position + Vector3{0, kEyeHeight, 0};
        if (c.aimPoint) s.yaw = Mathf::MoveTowardsAngle(s.yaw, YawTowards(s.eyes, *c.aimPoint), kTurnSpeed * s.dt);
        if (c.selectWeapon) s.currentWeapon = *c.selectWeapon;
        s.time += s.dt;
        s.tookDamage = false;
        return c;
    }
};

// Whether a shot from `from` through `aim` passes within `radius` of `center`.
inline bool RayHitsSphere(Vector3 from, Vector3 aim, Vector3 center, float radius) {
    const Vector3 dir = (aim - from).normalized();
    const Vector3 oc = center - from;
    const float along = Vector3::Dot(oc, dir);
    if (along < 0) return false;
    return (oc - dir * along).sqrMagnitude() <= radius * radius;
}

}  // namespace bottest
