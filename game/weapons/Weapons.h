#pragma once
// The character's arsenal: every weapon is a pre-built child of the character's
// InActiveGunsContainer with a BaseWeaponScript and its shop record; PlayerWeaponManager shows
// exactly one of them on every member's copy ("CreateWeaponRPC" from the owner). Each copy
// plays the same attack clip, whose shoot event pushes that copy's visual shots; only the
// owner's projectiles carry isOriginal and hurt. Values come from data/weapons/weapons.json.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "engine/network/Rpc.h"
#include "game/catalog/ShopItem.h"
#include "game/character/CharacterWeapons.h"
#include "game/weapons/Bullets.h"
#include "game/weapons/WeaponRange.h"

namespace engine { class AudioSource; class NetworkView; class ParticleSystem; }

namespace game {

class CharacterMotor;

enum class ShootType : int { SingleOne = 0, AllAtOne = 1, ByQueue = 2 };

// One weapon's values, as the data file gives them.
struct WeaponData {
    std::string id;
    BulletType bulletType = BulletType::SmallBullet;
    int bulletDamage = 0;
    std::vector<engine::Vector3> bulletPivots;  // local to the weapon object
    ShootType shootType = ShootType::SingleOne;
    int shootBtnMode = 0;  // 0 on down, 1 on up
    int magazineCapacity = 0;
    int totalAmmoCount = 0;
    engine::Vector3 errorDelta;
    bool isLoopSound = false, isLoopShooting = false, hasShootCycle = false;
    std::string shootSound, reloadSound, dryFireSound;
    bool muzzleFlash = false, shells = false;
    int weaponIndexForAnimator = 0;
    bool hasSniperMode = false;
    bool melee = false;  // swung, not fired: pushes no projectile
    std::string script;  // the weapon class that acts for it (SpecialWeapons.h); empty: a plain gun
    // Shots (swings) a second while the trigger is held: the attack clip's pace.
    float fireRate = kDefaultFireRate;
    WeaponRange range = WeaponRange::Middle;

    static constexpr float kDefaultFireRate = 1.0f / 0.3f;  // the attack clip at its own speed
};

// Reads the weapons file; an entry with a bad field is skipped and logged. The values read are
// also kept in the context, where FindWeaponData looks them up.
std::vector<WeaponData> LoadWeaponData(engine::Context& ctx, const std::string& path);
// The values loaded last into this context for that id, or null.
const WeaponData* FindWeaponData(engine::Context& ctx, std::string_view weaponId);

class BaseWeaponScript : public engine::Component {
public:
    WeaponData data;
    ShopItem shopItem;
    int ammo = -1;
    int magazineCapacity = 0;
    int totalAmmoCount = 0;
    int _findedAmmoBonusCount = 6;
    bool isShooting = false;
    bool isReloading = false;
    bool continueSootAfterReload = true;
    int shootedBulletsCount = 0;
    int dryFires = 0;  // dry-fire sounds played (the HUD and tests read it)
    engine::Ref<CharacterMotor> player;
    engine::Ref<engine::NetworkView> parentNetworkView;
    engine::Ref<engine::AudioSource> shootSound;
    engine::Ref<BaseBulletScript> currentBullet;

    const std::string& ID() const { return shopItem.id; }
    int parentViewID() const;
    bool isMine() const;

    // The first magazine from the reserve (capacity 0 means 9999); once per weapon.
    void Prepare();
    virtual void StartShooting(float holdStrength);
    virtual void StopShooting();
    virtual void PushBullet();
    virtual void ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot);
    virtual void ThrowFromRPC(engine::Vector3, engine::Vector3, float) {}
    void Reload();
    // The player asked (the reload key or button): only a magazine that is not full, with rounds
    // in reserve, and not already reloading.
    bool CanReload() const;
    void OnReload() { StopShooting(); }
    void OnReloadFinished();
    virtual bool OnFindAmmo();
    void OnFindPickupGun();
    // The shot's world aim: the local player's target on the owner's copy, else straight on.
    engine::Vector3 aimPoint;
    bool hasAimPoint = false;

protected:
    void OnEnable() override;
    void PlayClip(const std::string& name, bool oneShot);
    void ShowAmmo();

private:
    void CreateBullet(size_t pivot);
    bool prepared_ = false;
};

// A gun whose owner alone decides each shot: its own animation calls PushBulletEvent on every
// copy, the owner's copy counts the round and hands the shot to the holder (a vehicle or a
// character), which replays it on every member through "PushBulletRPC".
class SyncShootGun : public BaseWeaponScript {
public:
    // The holder that relays the shots (an IShootable); a gun without one fires nothing.
    engine::Ref<engine::Component> shootRPCDelegate;
    // Its own firing cycle (a mounted gun's animation): while it shoots, every copy pushes at the
    // weapon's fire rate, starting only with rounds left. A character-held one fires from the
    // character's clip instead.
    bool cycles = false;
    // Flashes once at each replayed round (a mounted gun's; a character's weapon flashes through
    // its looks).
    engine::Ref<engine::ParticleSystem> muzzleFlash;

    // The owner's copy of the holder: a gun with no view is nobody's.
    bool ownedHere() const;
    bool cycling() const { return cycling_; }
    void StartShooting(float holdStrength) override;
    void StopShooting() override;
    void PushBulletEvent();
    // Every copy's replay: the shot hurts only from the owner's copy, with this gun's damage.
    void ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) override;

protected:
    void Update() override;

private:
    bool cycling_ = false;
    float untilNextShot_ = 0;
};

class PlayerWeaponManager : public CharacterWeapons, public engine::RpcReceiver {
public:
    PlayerWeaponManager();

    engine::Ref<engine::GameObject> InActiveGunsContainer;
    engine::Ref<BaseWeaponScript> CurrentWeapon;
    engine::Ref<BaseWeaponScript> gravityGun;
    int CurrentWeaponIndex = 0;
    engine::Vector3 bulletTargetPoint;  // the local player's aim, written by the camera or a driver
    std::vector<engine::Ref<BaseWeaponScript>> ActiveGuns, InactiveGuns;
    engine::Event<BaseWeaponScript*> WeaponSwitched;

    const std::vector<BaseWeaponScript*>& AllGuns();
    BaseWeaponScript* GetGunById(const std::string& id);
    std::vector<std::string> ActiveGunIds() const;

    // CharacterWeapons
    bool HasCurrentWeapon() const override { return CurrentWeapon.get() != nullptr; }
    bool CurrentIsReloading() const override;
    std::string CurrentGunId() const override;
    void StartShooting(float holdStrength) override;
    void StopShooting() override;
    void PushBullet() override;
    void ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) override;
    void ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) override;
    void SelectNextWeapon(int sign) override;
    void SelectWeaponById(const std::string& id) override;
    void ShowWeaponLocally(const std::string& id) override { CreateWeapon(id); }
    void HideCurrentGun() override;
    void OnRespawn() override;
    void OnReloadFinished() override;
    void OnReload() override;
    bool ContinueAfterReload() const override;
    bool OnFindAmmo() override;
    void PickupThisGun(const std::string& gunId) override;
    void Reload() override;
    // The melee event of the attack clip, on the owner: a swung current weapon strikes once.
    void ApplyMeleeAttack() override;

    // Makes the weapon current on this copy (the call's effect).
    void CreateWeapon(const std::string& weaponId);

protected:
    void Awake() override;
    void Start() override;

private:
    void CreateWeaponRPC(std::string weaponId, const engine::RpcInfo& info);
    void Show(BaseWeaponScript* w);
    CharacterMotor* motor() const;
    std::vector<BaseWeaponScript*> all_;
    bool sorted_ = false;
};

}  // namespace game
