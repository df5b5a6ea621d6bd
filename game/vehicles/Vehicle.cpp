/*
 * Runs what all vehicles share over the network: seating, damage, fire, crash and the mounted gun.
 * A local call such as ApplyDamage or OnPlayerSitMe sends an RPC to all members, and the handler
 * registered for it acts on each copy. Damage makes two trips: the report reaches every copy, the
 * owner alone subtracts it, and its UpdateHp then sets the new value everywhere and starts the
 * fire or the crash. The crash sequence puts seated characters out, shows the explosion and, after
 * a delay, lets the owner destroy the object. crashing_ marks the point of no return for damage
 * and seating.
 */
#include "game/vehicles/Vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderers.h"
#include "game/services/Device.h"
#include "game/weapons/Weapons.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

namespace {
constexpr float kDegToRad = 0.017453292f;
}  // namespace

// Each name needs its handler registered here before a call can arrive. Sit and leave go through
// private wrappers to virtual methods, so a subclass overrides those without registering anything.
Vehicle::Vehicle() {
    RegisterRpc(kOnPlayerSitMeRPC, &Vehicle::SitMeRPC);
    RegisterRpc(kOnPlayerLeaveMeRPC, &Vehicle::LeaveMeRPC);
    RegisterRpc(kApplyDamageRPC, &Vehicle::ApplyDamageRPC);
    RegisterRpc(kUpdateHp, &Vehicle::UpdateHpRPC);
    RegisterRpc(kStartShootRPC, &Vehicle::StartShootRPC);
    RegisterRpc(kStopShootRPC, &Vehicle::StopShootRPC);
    RegisterRpc(kPushBulletRPC, &Vehicle::PushBulletRPC);
}

engine::NetworkView* Vehicle::view() const { return GetComponent<engine::NetworkView>(); }

bool Vehicle::IsMine() const {
    const engine::NetworkView* v = view();
    // A vehicle without a view counts as owned, so an offline one still simulates and destroys
    // itself.
    return !v || v->isMine();
}

int Vehicle::VehicleViewId() const {
    const engine::NetworkView* v = view();
    return v ? v->viewID() : 0;
}

void Vehicle::RequestVehicleOwnership() {
    if (engine::NetworkView* v = view(); v && v->viewID() != 0) v->RequestOwnership();
}

CharacterMotor* Vehicle::CharacterOfView(int viewId) const {
    engine::NetworkService* net = engine::GetNetwork(const_cast<Vehicle*>(this)->context());
    // Id 0 means no view and is never looked up.
    engine::NetworkView* v = net && viewId != 0 ? net->FindView(viewId) : nullptr;
    return v ? v->GetComponent<CharacterMotor>() : nullptr;
}

bool Vehicle::AcceptSitter(int playerViewId, const engine::RpcInfo& info, CharacterMotor*& character) {
    character = CharacterOfView(playerViewId);
    // True does not promise a character: callers must still test it for null.
    if (!character) return true;
    const engine::NetworkView* cv = character->view();
    if (cv && info.sender == cv->ownerActorNr()) return true;
    context().log().Warn("vehicle {}: \"OnPlayerSitMeRPC\" from actor {} for a character it does not own dropped",
                         VehicleViewId(), info.sender);
    return false;
}

void Vehicle::Awake() {
    // Every vehicle can be hit, whatever its template carries.
    if (!GetComponent<DamageReciver2>()) gameObject().AddComponent<DamageReciver2>();
    if (auto* s = GetComponent<IPoseStreamReceiver>()) smoothMove = dynamic_cast<engine::Component*>(s);
}

void Vehicle::Start() {
    // _hp starts at 0, so until this runs Alive() is false and ApplyDamage does nothing.
    _hp = maxHP;
    isClone = !IsMine();
    firstPosition = transform().position();
    StartSequence(WeakDeviceCheck());
}

engine::Sequence Vehicle::WeakDeviceCheck() {
    co_await engine::NextFrame{};
    if (Device::IsWeak(Device::Current(context()))) UpdateWeakDevice();
}

void Vehicle::UpdateWeakDevice() {
    // Its shadow costs a second pass over every part; the ground under it still takes others'.
    engine::SetShadowsRecursively(gameObject(), false, true);
}

bool Vehicle::AreFreeForSitting() {
    const engine::Transform* seat = PlayerPlacePivot.get();
    const bool seatTaken = seat ? seat->childCount() > 0 : myDriver.get() != nullptr;
    // Asking also refreshes isBusyByPlayer from the seat itself, so a stale flag is put right.
    // Without a seat pivot the driver reference decides.
    isBusyByPlayer = seatTaken;
    return _hp > 0 && !seatTaken && !heldForEditing && !crashing_;
}

void Vehicle::OnPlayerSitMe(CharacterMotor* player) {
    engine::NetworkView* v = view();
    if (!player || !v) return;
    v->RPC(kOnPlayerSitMeRPC, net::RpcTarget::All, player->ViewId());
}

void Vehicle::OnPlayerLeaveMe(CharacterMotor* player) {
    engine::NetworkView* v = view();
    if (!player || !v) return;
    // A gun fired from the seat stops with the one who fired it.
    if (Shootable()) StopShooting();
    v->RPC(kOnPlayerLeaveMeRPC, net::RpcTarget::All);
}

void Vehicle::OnFellOnKillFloor() {
    // Shooter 0 names nobody, so no one earns experience for a fall.
    if (IsMine() && Alive()) ApplyDamage(FloorTrigger::kVehicleDamage, 0);
}

void Vehicle::DisablePhysics() {
    // Sleep timers end here; an occupied vehicle ignores them.
    if (!isBusyByPlayer) EnablePhysics(false);
}

// ---------------------------------------------------------------- damage

void Vehicle::ApplyDamage(float val, int fromWhom) {
    engine::NetworkView* v = view();
    if (!v || _hp <= 0 || !std::isfinite(val)) return;
    // Toward zero: 7.9 arrives as 7.
    const float clamped = std::clamp(val, -2.0e9f, 2.0e9f);
    // Converting a float beyond int's range is undefined, and the clamp keeps it under 2147483647:
    // 3e9 is sent as 2000000000. A hit of 0.9 is sent as 0, which the owner ignores.
    v->RPC(kApplyDamageRPC, net::RpcTarget::All, static_cast<int>(clamped), fromWhom);
}

void Vehicle::ApplyDamageRPC(int dmg, int fromWhom, const engine::RpcInfo&) {
    // Anyone may report a hit; a negative one would heal past the maximum.
    if (DamageIgnored() || dmg <= 0 || !IsMine() || _hp == 0) return;
    // A hit of 35 on 20 leaves 0, not -15. The owner's value drops at once, so the next hit counts
    // from it; the crash still starts when the broadcast comes back, because UpdateHp tests
    // crashing_ and not the old _hp.
    _hp = std::max(0.0f, _hp - static_cast<float>(dmg));
    if (engine::NetworkView* v = view()) v->RPC(kUpdateHp, net::RpcTarget::All, _hp, fromWhom);
}

void Vehicle::UpdateHpRPC(float newVal, int fromWho, const engine::RpcInfo& info) {
    const engine::NetworkView* v = view();
    if (!v || info.sender != v->ownerActorNr()) {
        context().log().Warn("vehicle {}: \"UpdateHp\" from actor {} who does not own it dropped", VehicleViewId(),
                             info.sender);
        return;
    }
    if (!std::isfinite(newVal)) return;
    UpdateHp(std::clamp(newVal, 0.0f, maxHP), fromWho);
}

void Vehicle::UpdateHp(float newVal, int fromWho) {
    if (crashing_) return;  // a crash happens once
    _hp = newVal;
    if (_hp <= 0) {
        _hp = 0;
        engine::NetworkService* net = engine::GetNetwork(context());
        engine::NetworkView* shooter = net && fromWho != 0 ? net->FindView(fromWho) : nullptr;
        // Every copy runs this, but only the member that owns the shooter's view adds the
        // experience, so it is earned once.
        if (shooter && shooter->isMine())
            if (CharacterMotor* m = shooter->GetComponent<CharacterMotor>()) m->AddExp(expPoints);
        // Set before the sequence starts, so any further UpdateHp returns at the top and cannot
        // start a second crash.
        crashing_ = true;
        StartSequence(CrashSequence());
        return;
    }
    // With maxHP 100 the fire starts at 30 and not at 31; fire_ keeps later hits from lighting
    // another.
    if (_hp <= kFireFraction * maxHP && !fire_ && Burns()) StartFire();
}

void Vehicle::StartFire() {
    engine::Transform* at = FumePivot ? FumePivot.get() : &transform();
    engine::GameObject* fire = context().CreateGameObject("carFire", at);
    fire->transform().SetLocalPosition({0, 0, 0});
    auto* ps = fire->AddComponent<engine::ParticleSystem>();
    ps->loop = true;
    ps->rateOverTime = 30;
    ps->startLifetime = 0.7f;
    ps->startSpeed = 2.5f;
    ps->startSize = 0.5f;
    ps->endSizeScale = 0.2f;
    ps->coneAngle = 12;
    ps->radius = 0.3f;
    ps->startColor = {1, 0.55f, 0.1f, 1};
    ps->endColor = {0.3f, 0.3f, 0.3f, 0};
    // The emitter rides along with the vehicle while particles already out stay where they are,
    // leaving a trail. At 30 a second living 0.7 s, about 21 are alive at once.
    ps->simulationSpace = engine::SimulationSpace::World;
    ps->blend = engine::BlendMode::Additive;
    fire_ = fire;
}

// ---------------------------------------------------------------- the gun

void Vehicle::CarryGun(BaseWeaponScript* gun) {
    gunController = gun;
    // Null is allowed: it takes the gun away, and Shootable() turns false.
    if (!gun) return;
    gun->Prepare();
    // Its own cycle pushes the shots while it fires (no character clip drives it).
    if (auto* sync = dynamic_cast<SyncShootGun*>(gun)) sync->cycles = true;
}

void Vehicle::MountGun(BaseWeaponScript* gun) {
    CarryGun(gun);
    if (!gun) return;
    gun->parentNetworkView = view();
    // The gun hands its shots to this delegate, and PushBulletForRPC sends them to every copy
    // through the vehicle's view.
    if (auto* sync = dynamic_cast<SyncShootGun*>(gun)) sync->shootRPCDelegate = this;
}

void Vehicle::StartShoot(float) {
    engine::NetworkView* v = view();
    if (v && Shootable()) v->RPC(kStartShootRPC, net::RpcTarget::All);
}

void Vehicle::StopShooting() {
    engine::NetworkView* v = view();
    if (v && Shootable()) v->RPC(kStopShootRPC, net::RpcTarget::All);
}

void Vehicle::PushBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float timeSinceGameStart) {
    if (engine::NetworkView* v = view(); v && Shootable()) v->RPC(kPushBulletRPC, net::RpcTarget::All, pos, rot, timeSinceGameStart);
}

bool Vehicle::FromGunner(const engine::RpcInfo& info) const {
    const engine::NetworkView* v = view();
    if (v && info.sender == v->ownerActorNr()) return true;
    // Just in, the driver's member may not own the view yet: its character's owner counts.
    const CharacterMotor* d = myDriver.get();
    const engine::NetworkView* dv = d ? d->view() : nullptr;
    return dv && info.sender == dv->ownerActorNr();
}

void Vehicle::StartShootRPC(const engine::RpcInfo& info) {
    BaseWeaponScript* gun = gunController.get();
    // A missing gun or a wreck is ignored quietly; only a wrong sender is logged.
    if (!gun || !Alive()) return;
    if (!FromGunner(info)) {
        context().log().Warn("vehicle {}: \"StartShootRPC\" from actor {} who does not drive it dropped", VehicleViewId(),
                             info.sender);
        return;
    }
    gun->StartShooting(0);
}

void Vehicle::StopShootRPC(const engine::RpcInfo& info) {
    // Stopping is always safe to take: a gun never keeps firing for want of a stop.
    (void)info;
    if (BaseWeaponScript* gun = gunController.get()) gun->StopShooting();
}

void Vehicle::PushBulletRPC(engine::Vector3 pos, engine::Vector3 rot, float, const engine::RpcInfo& info) {
    BaseWeaponScript* gun = gunController.get();
    if (!gun) return;
    const engine::NetworkView* v = view();
    // Only the owner decides a shot.
    if (!v || info.sender != v->ownerActorNr()) {
        context().log().Warn("vehicle {}: \"PushBulletRPC\" from actor {} who does not own it dropped", VehicleViewId(),
                             info.sender);
        return;
    }
    auto finite = [](engine::Vector3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); };
    // One NaN or infinite coordinate drops the whole shot before it reaches the gun.
    if (!finite(pos) || !finite(rot)) return;
    gun->ShootFromRPC(pos, rot);
}

// ---------------------------------------------------------------- crash

void Vehicle::PutOutOwnCharacters() {
    // Every member takes out the characters it runs, driver or passenger, so nobody is
    // destroyed with the vehicle.
    for (CharacterMotor* m : gameObject().GetComponentsInChildren<CharacterMotor>(true))
        if (m->isMine() && m->isInCar)
            if (CharacterSeat* seat = m->Seat()) seat->OnLeaveCar();
}

void Vehicle::PutOutSeated() {
    // Order matters: own characters leave the proper way first, then DetachSeated frees those run
    // by other members.
    PutOutOwnCharacters();
    DetachSeated();
}

void Vehicle::DetachSeated() {
    for (CharacterMotor* m : gameObject().GetComponentsInChildren<CharacterMotor>(true))
        if (CharacterSeat* seat = m->Seat()) seat->LeaveStep(VehicleViewId());
}

engine::Sequence Vehicle::CrashSequence() {
    // Listeners hear of the crash before this member's characters are put out.
    Crashed.Raise(this);
    PutOutOwnCharacters();
    co_await engine::NextFrame{};
    const engine::Vector3 at = FumePivot ? FumePivot->position() : transform().position();
    if (WeaponsPoolManager* pools = WeaponsPoolManager::instance(context())) {
        if (context().HasTemplate(kMissile1ExplosionTemplate))
            if (engine::GameObject* fx = pools->pools().Spawn(kMissile1ExplosionTemplate, at, engine::Quaternion::identity()))
                pools->RecycleAfter(WeaponsPoolManager::kExplosionTime, fx);
    }
    // 160 degrees a second is about 2.79 radians. A kinematic body takes no push, so it is
    // skipped.
    if (IsMine())
        if (auto* rb = GetComponent<engine::Rigidbody>(); rb && !rb->isKinematic())
            rb->AddTorque({0, kCrashSpin * kDegToRad, 0}, engine::ForceMode::VelocityChange);
    OnExplode();
    co_await engine::Seconds{kCrashDestroyDelay};
    // Ownership is asked again because it may have changed during the wait; the copies that do not
    // own the vehicle stop here and leave the destroying to the owner.
    if (!IsMine()) co_return;
    DetachSeated();
    if (engine::NetworkService* net = engine::GetNetwork(context())) net->Destroy(&gameObject());
    else context().Destroy(&gameObject());
}

void Vehicle::OnDestroy() {
    // Whoever still sits here (a copy whose leave has not arrived) stays in the world.
    DetachSeated();
}

}  // namespace game
