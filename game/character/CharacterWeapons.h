#pragma once
// The character's side of its weapon set. The set itself lives with the weapons (one folder up);
// the character reaches it through this base, found on its own object, and relays the shooting
// calls to the other members through its network view.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace game {

// A holder of a weapon, through which its shots are replicated. Rotations are Euler degrees.
class IShootable {
public:
    virtual ~IShootable() = default;
    virtual void StartShoot(float holdStrength) = 0;
    virtual void StopShooting() = 0;
    virtual void PushBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float timeSinceGameStart) = 0;
};

class IIShootableThrowable : public IShootable {
public:
    virtual void ThrowBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) = 0;
};

// What the character asks of its weapon set. Every call is safe with no current weapon.
class CharacterWeapons : public engine::Component {
public:
    virtual bool HasCurrentWeapon() const = 0;
    virtual bool CurrentIsReloading() const = 0;
    virtual std::string CurrentGunId() const = 0;
    virtual void StartShooting(float holdStrength) = 0;
    virtual void StopShooting() = 0;
    virtual void PushBullet() = 0;
    virtual void ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) = 0;
    virtual void ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) = 0;
    virtual void SelectNextWeapon(int sign) = 0;
    virtual void SelectWeaponById(const std::string& id) = 0;
    // A late joiner's catch-up: the weapon without a call.
    virtual void ShowWeaponLocally(const std::string& id) = 0;
    virtual void HideCurrentGun() = 0;
    virtual void OnRespawn() = 0;
    virtual void OnReloadFinished() = 0;
    virtual void OnReload() = 0;
    virtual bool ContinueAfterReload() const = 0;
    // Pickups; OnFindAmmo answers whether the weapon took the rounds.
    virtual bool OnFindAmmo() = 0;
    virtual void PickupThisGun(const std::string& gunId) = 0;
    // The player's reload (key or button), on the owner: the current weapon refills its
    // magazine when it can.
    virtual void Reload() = 0;
    // The attack clip's melee event on the owner: a swung weapon strikes; anything else ignores it.
    virtual void ApplyMeleeAttack() {}
};

}  // namespace game
