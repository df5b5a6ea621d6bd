#pragma once
// The base of everything a character can sit in and drive. One member owns a vehicle and
// simulates it; every other member shows a copy. The base holds the hit points, the driver and
// the seat, takes damage from any member (the owner alone lowers the hit points and announces
// them), burns at 30 %, crashes and explodes at 0, and hands the simulation to whoever drives it
// by asking for its view. The concrete vehicles (CarController.h) move and react.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/network/Rpc.h"
#include "game/character/CharacterCalls.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSeat.h"
#include "game/character/CharacterWeapons.h"
#include "game/catalog/Catalog.h"
#include "game/character/Health.h"
#include "game/core/FloorTrigger.h"
#include "game/core/PoseStream.h"

namespace engine { class NetworkView; class Transform; class GameObject; }

namespace game {

class BaseWeaponScript;

inline constexpr engine::RpcName kOnPlayerSitMeRPC{"OnPlayerSitMeRPC"};
inline constexpr engine::RpcName kOnPlayerLeaveMeRPC{"OnPlayerLeaveMeRPC"};
inline constexpr engine::RpcName kApplyDamageRPC{"ApplyDamageRPC"};
inline constexpr engine::RpcName kUpdateHp{"UpdateHp"};
// The vehicle's gun: "StartShootRPC"() and "PushBulletRPC"(pos, rot, t) share their names with the
// character's calls but not their arguments, so each view's receiver takes only its own.
inline constexpr engine::RpcName kStopShootRPC{"StopShootRPC"};

struct VehicleInfo {
    std::string id;
    std::string name;
    float maxSpeed = 0;  // units per second
    float MaxSpeedSqr() const { return maxSpeed * maxSpeed; }
};

struct CarInfo : VehicleInfo {
    float power = 0;
    std::string playerName;
    float wheelWidth = 0.22f;  // the display wheels' width
    WheelType wheelType = WheelType::Wheel1;
};

class Vehicle : public engine::Component,
                public engine::RpcReceiver,
                public IDestroyable,
                public IPlayerSittableVehicle,
                public IShootable,
                public IKillFloorReceiver {
public:
    static constexpr float kFireFraction = 0.3f;  // burns at or below this share of maxHP
    static constexpr float kCrashSpin = 160;      // the owner's spin about world up, degrees a second
    static constexpr float kCrashDestroyDelay = 2.7f;

    Vehicle();

    float _hp = 0;
    // The smoothing on the same object (found at creation), fed by the stream.
    engine::Ref<engine::Component> smoothMove;
    IPoseStreamReceiver* smoothing() const { return dynamic_cast<IPoseStreamReceiver*>(smoothMove.get()); }
    bool isClone = false;
    engine::Ref<CharacterMotor> myDriver;
    bool isBusyByPlayer = false;
    VehicleType vehicleType = VehicleType::Car;
    float maxHP = 100;
    engine::Ref<engine::Transform> PlayerPlacePivot;
    engine::Ref<engine::Transform> cameraFPSPivot;
    int expPoints = 10;
    engine::Ref<engine::Transform> hudPivot;
    engine::Ref<engine::Transform> FumePivot;  // where the fire and the explosion show
    // Held for editing (the sandbox's selection): the body is then kinematic and nobody can enter.
    bool heldForEditing = false;
    // The optional gun (an owner-decided one, SyncShootGun): the driver's member starts and stops
    // it on every copy; the owner's copy decides each shot and every copy replays it.
    engine::Ref<BaseWeaponScript> gunController;

    float hp() const { return _hp; }
    bool Alive() const { return _hp > 0; }
    bool IsMine() const;
    engine::NetworkView* view() const;
    bool burning() const { return fire_.get() != nullptr; }
    bool crashing() const { return crashing_; }
    // Raised on every copy when the crash starts (once).
    engine::Event<Vehicle*> Crashed;

    // IDestroyable: any member that saw a hit.
    void ApplyDamage(float val, int fromWhom) override;
    void ApplyHeal(float val) override { _hp += val; }
    virtual void UpdateHp(float newVal, int fromWho);
    virtual void OnOwnerTransfer(bool hasBecomeClone) { (void)hasBecomeClone; }
    virtual void EnablePhysics(bool enable) { (void)enable; }
    void DisablePhysics();
    // On a weak device the vehicle casts no shadow (run one frame after it starts).
    void UpdateWeakDevice();
    // Off the map: the owner wrecks it.
    void OnFellOnKillFloor() override;

    // IPlayerSittableVehicle
    void OnPlayerSitMe(CharacterMotor* player) override;
    void OnPlayerLeaveMe(CharacterMotor* player) override;
    VehicleType SeatType() const override { return vehicleType; }
    bool AreFreeForSitting() override;
    engine::Transform* SeatPivot() const override { return PlayerPlacePivot.get(); }
    CharacterMotor* Driver() const override { return myDriver.get(); }
    void SetDriver(CharacterMotor* driver) override { myDriver = driver; }
    engine::GameObject& VehicleObject() override { return gameObject(); }
    int VehicleViewId() const override;
    bool VehicleIsMine() const override { return IsMine(); }
    void RequestVehicleOwnership() override;
    bool HeldForEditing() const override { return heldForEditing; }
    // For summaries: the kind (its template's id), how fast this copy moves and whether it sleeps.
    virtual std::string KindId() const { return {}; }
    virtual float SpeedNow() const { return 0; }
    virtual bool ParkedAsleep() const { return false; }
    engine::Vector3 firstPosition;  // where this copy started
    // Before the vehicle goes: this member's own seated characters get out (their leave goes to
    // everyone) and every character still attached here is detached, so nobody goes with it.
    void PutOutSeated();

    // The gun: Shootable when there is one. MountGun wires it to this vehicle (its shots are
    // relayed through this view); CarryGun only holds it, as the horse does.
    bool Shootable() const { return gunController.get() != nullptr; }
    void MountGun(BaseWeaponScript* gun);
    void CarryGun(BaseWeaponScript* gun);
    // IShootable: the driver's member, to all.
    void StartShoot(float holdStrength) override;
    void StopShooting() override;
    void PushBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float timeSinceGameStart) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The per-type reactions.
    virtual bool DamageIgnored() const { return _hp == 0; }
    virtual void OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) { (void)playerViewId; (void)info; }
    virtual void OnPlayerLeaveMeRPC(const engine::RpcInfo& info) { (void)info; }
    virtual void OnExplode() {}
    // At 30 % or less: cars and aircraft burn; a horse does not.
    virtual bool Burns() const { return true; }
    // From the "UpdateHp" that reaches 0, once, on every copy.
    virtual engine::Sequence CrashSequence();
    void PutOutOwnCharacters();
    void DetachSeated();
    // The character a view id names on this member, or null.
    CharacterMotor* CharacterOfView(int viewId) const;
    // A sit call is taken only from the member that owns the character it names (a character
    // this member does not know is taken on trust: it may not have arrived yet). On false the
    // call was logged and is dropped.
    bool AcceptSitter(int playerViewId, const engine::RpcInfo& info, CharacterMotor*& character);
    // The actor whose character drove last: only it may announce the leave.
    int driverActor_ = -1;

private:
    void ApplyDamageRPC(int dmg, int fromWhom, const engine::RpcInfo& info);
    void UpdateHpRPC(float newVal, int fromWho, const engine::RpcInfo& info);
    void SitMeRPC(int playerViewId, const engine::RpcInfo& info) { OnPlayerSitMeRPC(playerViewId, info); }
    void LeaveMeRPC(const engine::RpcInfo& info) { OnPlayerLeaveMeRPC(info); }
    void StartShootRPC(const engine::RpcInfo& info);
    void StopShootRPC(const engine::RpcInfo& info);
    void PushBulletRPC(engine::Vector3 pos, engine::Vector3 rot, float t, const engine::RpcInfo& info);
    // The sender may work the gun: the vehicle's owner, or the member whose character drives it.
    bool FromGunner(const engine::RpcInfo& info) const;
    void StartFire();

    engine::Sequence WeakDeviceCheck();
    engine::Ref<engine::GameObject> fire_;
    bool crashing_ = false;
};

}  // namespace game
