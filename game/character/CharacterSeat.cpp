/*
 * Moves a character in and out of a vehicle's seat, alike on the owner's machine and on the copies
 * elsewhere. Walking into an entry zone stores the vehicle; OnEnterCar and OnLeaveCar check the
 * request on the owning side and send an RPC, and its handler drops calls that did not come from
 * the owner. The change itself is made in EnterStep and LeaveStep, which run directly when the
 * character has no networked view. The seated state is split: isInCar and the vehicle's view id
 * live on the motor, the vehicle references here.
 */
#include "game/character/CharacterSeat.h"

#include <optional>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInputController.h"
#include "game/character/CharacterMotor.h"

namespace game {

// Entering and leaving a zone both filter through this test, so a new vehicle kind needs its tag
// added here or its zones are ignored.
bool IsVehicleZoneTag(std::string_view tag) {
    return tag == kCarSensTag || tag == kMotoSensTag || tag == kHeliSensTag || tag == kHorseSensTag ||
           tag == kPlaneSensTag;
}

IPlayerSittableVehicle* FindSittableVehicle(engine::GameObject* go) {
    return go ? go->GetComponentInParent<IPlayerSittableVehicle>(true) : nullptr;
}

SeatEvents& GetSeatEvents(engine::Context& ctx) { return ctx.Static<SeatEvents>(); }

namespace {
engine::Component* AsComponent(IPlayerSittableVehicle* v) { return dynamic_cast<engine::Component*>(v); }
// The interface is not itself a Component, so the members hold the component and this casts across
// to the interface on each read. An empty reference comes back as null.
IPlayerSittableVehicle* AsVehicle(const engine::Ref<engine::Component>& c) {
    return dynamic_cast<IPlayerSittableVehicle*>(c.get());
}
}  // namespace

CharacterSeat::CharacterSeat() {
    RegisterRpc(kOnEnterCarRPC, &CharacterSeat::OnEnterCarRPC);
    RegisterRpc(kOnLeaveCarRPC, &CharacterSeat::OnLeaveCarRPC);
}

CharacterMotor* CharacterSeat::motor() const { return GetComponent<CharacterMotor>(); }
IPlayerSittableVehicle* CharacterSeat::triggerdCar() const { return AsVehicle(triggerdCar_); }
IPlayerSittableVehicle* CharacterSeat::myCar() const { return AsVehicle(myCar_); }
IPlayerSittableVehicle* CharacterSeat::lastCar() const { return AsVehicle(lastCar_); }

// True only when the vehicle's own driver pointer names this character, so a passenger gets false.
// EnterStep sets that pointer through SetDriver.
bool CharacterSeat::IsMainDriver() const {
    IPlayerSittableVehicle* car = myCar();
    return car && car->Driver() == motor();
}

void CharacterSeat::SetTriggeredCar(IPlayerSittableVehicle* vehicle) { triggerdCar_ = AsComponent(vehicle); }

// Looks only on the view's own object, not among its parents as FindSittableVehicle does. No
// network service, no such view and no vehicle on it all give null.
IPlayerSittableVehicle* CharacterSeat::VehicleOfView(int viewId) const {
    engine::NetworkService* net = engine::GetNetwork(const_cast<CharacterSeat*>(this)->context());
    engine::NetworkView* v = net ? net->FindView(viewId) : nullptr;
    return v ? v->gameObject().GetComponent<IPlayerSittableVehicle>() : nullptr;
}

// ---------------------------------------------------------------- zones

void CharacterSeat::OnTriggerEnter(engine::Collider& other) {
    CharacterMotor* m = motor();
    // Zones matter only to the machine that owns the character, and only while it is on foot.
    if (!m || !m->isMine() || m->isInCar || !IsVehicleZoneTag(other.gameObject().tag())) return;
    IPlayerSittableVehicle* vehicle = FindSittableVehicle(&other.gameObject());
    if (!vehicle) return;
    // A car takes a passenger when its seat is taken; the other kinds only a free rider.
    if (other.gameObject().tag() != kCarSensTag && !vehicle->AreFreeForSitting()) return;
    triggerdCar_ = AsComponent(vehicle);
    nearVehicle_ = true;
    if (m->isLocalPlayer()) GetSeatEvents(context()).getInButton.Raise(true);
}

void CharacterSeat::OnTriggerExit(engine::Collider& other) {
    CharacterMotor* m = motor();
    if (!m || !m->isMine() || !IsVehicleZoneTag(other.gameObject().tag())) return;
    nearVehicle_ = false;
    if (m->isLocalPlayer()) GetSeatEvents(context()).getInButton.Raise(false);
}

// ---------------------------------------------------------------- the owner's steps

bool CharacterSeat::OnEnterCar() {
    CharacterMotor* m = motor();
    IPlayerSittableVehicle* car = triggerdCar();
    if (!m || !car || !m->isMine() || m->isInCar || !m->IsAlive() || car->HeldForEditing()) return false;
    // Read once, before ownership is requested, because it decides both the refusal and the role.
    // A car with a driver gives false, so the character boards as a passenger and ownership stays
    // put; a horse with a rider is refused; an empty car is taken over and driven.
    const bool free = car->AreFreeForSitting();
    // A motorbike, helicopter, plane or horse carries its rider only.
    if (!free && car->SeatType() != VehicleType::Car) return false;
    if (free && !car->VehicleIsMine()) car->RequestVehicleOwnership();
    m->mySittingCarViewId = car->VehicleViewId();
    const bool asPassenger = !free;
    // A view id of 0 cannot address an RPC, so the step runs right here with the same arguments.
    if (engine::NetworkView* v = m->view(); v && v->viewID() != 0)
        v->RPC(kOnEnterCarRPC, net::RpcTarget::All, m->mySittingCarViewId, asPassenger);
    else
        EnterStep(m->mySittingCarViewId, asPassenger);
    nearVehicle_ = false;
    if (m->isLocalPlayer()) GetSeatEvents(context()).getInButton.Raise(false);
    // Reports the flag EnterStep sets, so it is true only if the step has already run on this
    // copy.
    return m->isInCar;
}

bool CharacterSeat::OnLeaveCar() {
    CharacterMotor* m = motor();
    if (!m || !m->isMine() || !m->isInCar) return false;
    const int carViewId = m->mySittingCarViewId;
    if (engine::NetworkView* v = m->view(); v && v->viewID() != 0)
        v->RPC(kOnLeaveCarRPC, net::RpcTarget::All, carViewId);
    else
        LeaveStep(carViewId);
    return !m->isInCar;
}

// Gate for both RPC handlers. A character without a motor or view has no owner to compare with, so
// the call is dropped and logged as well.
bool CharacterSeat::FromOwner(const engine::RpcInfo& info, engine::RpcName call) const {
    const CharacterMotor* m = motor();
    const engine::NetworkView* v = m ? m->view() : nullptr;
    if (v && info.sender == v->ownerActorNr()) return true;
    const_cast<CharacterSeat*>(this)->context().log().Warn("character: \"{}\" from actor {} who does not own it dropped",
                                                           call.name(), info.sender);
    return false;
}

void CharacterSeat::OnEnterCarRPC(int carViewId, bool sitAsPassanger, const engine::RpcInfo& info) {
    if (FromOwner(info, kOnEnterCarRPC)) EnterStep(carViewId, sitAsPassanger);
}

void CharacterSeat::OnLeaveCarRPC(int carViewId, const engine::RpcInfo& info) {
    if (FromOwner(info, kOnLeaveCarRPC)) LeaveStep(carViewId);
}

// ---------------------------------------------------------------- every copy

void CharacterSeat::EnterStep(int carViewId, bool asPassenger) {
    CharacterMotor* m = motor();
    if (!m) return;
    // Marked before the vehicle is looked up, so a copy that cannot find it still treats the
    // character as seated.
    m->isInCar = true;
    m->mySittingCarViewId = carViewId;
    IPlayerSittableVehicle* car = VehicleOfView(carViewId);
    if (!car) return;  // stays marked as seated until a leave arrives
    // A driver's seat someone else holds on this copy makes this one a passenger here too.
    if (!asPassenger && car->Driver() && car->Driver() != m) asPassenger = true;
    sitAsPassenger_ = asPassenger;
    myCar_ = AsComponent(car);
    lastCar_ = myCar_;
    engine::Transform& t = m->transform();
    t.SetParent(&car->VehicleObject().transform(), false);
    if (m->isMine()) car->OnPlayerSitMe(m);
    engine::Transform* seat = car->SeatPivot();
    // The driver moves on from the vehicle's root to the seat pivot, with spine and body
    // straightened. A passenger stays parented to the root.
    if (!asPassenger && seat) {
        t.SetLocalRotation(engine::Quaternion::identity());
        m->SetSpineAngle(0);
        if (m->bodyContainer) m->bodyContainer->SetLocalRotation(engine::Quaternion::identity());
        t.SetParent(seat, false);
    }
    // Relative to whichever parent was set last, so this must follow the reparenting: the pivot
    // for a driver, the vehicle's origin for a passenger.
    t.SetLocalPosition({0, 0, 0});
    const VehicleType type = car->SeatType();
    if (m->health) m->health->seatedOnMotorbike = type == VehicleType::Moto;
    const bool hidden = type == VehicleType::Car || type == VehicleType::Heli || type == VehicleType::Plane;
    // The seat's scale is the vehicle's; the character keeps its own size in world terms.
    if (hidden) t.SetLocalScale({kHiddenScale, kHiddenScale, kHiddenScale});
    if (auto* input = GetComponent<CharacterInputController>()) input->Disable();
    // Off while the parent carries the character; LeaveStep turns it on again.
    if (m->characterController) m->characterController->SetEnabled(false);
    if (!asPassenger) car->SetDriver(m);
    t.SetLocalRotation(engine::Quaternion::identity());
    // Raised last, so listeners find the parent, scale and driver already set.
    m->PlayerSitCar.Raise(type);
    if (m->isLocalPlayer()) GetSeatEvents(context()).seated.Raise(m, type, asPassenger);
}

// Only computes the point and moves nothing. LeaveStep calls it while the character is still
// parented to the vehicle.
engine::Vector3 CharacterSeat::ExitPoint(engine::Transform& vehicle) {
    const engine::Vector3 up = vehicle.position() + engine::Vector3{0, kLeaveLift, 0};
    // Straight above, the character would land on the roof (or the saddle) and stand there; when
    // the vehicle itself is below that point it steps out beside it until it is clear: the
    // driver's side first, then the other side, behind and ahead, taking the first spot that a
    // wall or a fence does not stand in or between (else it would be pushed back onto the roof).
    engine::PhysicsWorld& physics = engine::GetPhysics(context());
    auto ofVehicle = [&](const engine::Collider* c) { return c && c->transform().IsChildOf(vehicle); };
    // The ray is 4 long and starts 2 above the origin, so it reaches 2 below it. Something else
    // hit first counts as not over the vehicle.
    auto overVehicle = [&](engine::Vector3 from) {
        engine::RaycastHit hit;
        return physics.Raycast(from, {0, -1, 0}, hit, kLeaveLift + 2, engine::LayerMask::Everything(),
                               engine::QueryTriggerInteraction::Ignore) &&
               ofVehicle(hit.collider);
    };
    // Sweeps a sphere of radius 0.36 (0.45 * 0.8) from above the vehicle to the spot, then tests
    // the spot itself. The vehicle's own colliders and trigger volumes do not block.
    auto clear = [&](engine::Vector3 spot) {
        for (engine::RaycastHit& h : physics.SphereCastAll(up, kExitClearance * 0.8f, (spot - up).normalized(),
                                                           (spot - up).magnitude(), engine::LayerMask::Everything(),
                                                           engine::QueryTriggerInteraction::Ignore))
            if (!ofVehicle(h.collider)) return false;
        for (engine::Collider* c : physics.OverlapSphere(spot, kExitClearance * 0.8f, engine::LayerMask::Everything(),
                                                         engine::QueryTriggerInteraction::Ignore))
            if (!ofVehicle(c)) return false;
        return true;
    };
    if (!overVehicle(up)) return up;
    // A vehicle standing on its nose or lying on its side has an axis that is nearly vertical;
    // flattened, it has no usable direction, so a fixed world axis replaces it.
    auto flat = [](engine::Vector3 v, engine::Vector3 fallback) {
        v.y = 0;
        return v.sqrMagnitude() < 1e-6f ? fallback : v.normalized();
    };
    const engine::Vector3 left = flat(vehicle.right() * -1, {-1, 0, 0});
    const engine::Vector3 ahead = flat(vehicle.forward(), {0, 0, 1});
    std::optional<engine::Vector3> first;
    for (engine::Vector3 side : {left, left * -1, ahead * -1, ahead}) {
        // Walks outwards until the ray misses the vehicle. If that first happens at 1.25, the spot
        // is 1.25 + 0.45 = 1.70 out. Each side offers just this one spot; if it is blocked, the
        // break moves on to the next side.
        for (float d = kExitStep; d <= kMaxExitSide; d += kExitStep) {
            if (overVehicle(up + side * d)) continue;
            const engine::Vector3 spot = up + side * (d + kExitClearance);
            if (!first) first = spot;
            if (clear(spot)) return spot;
            break;
        }
    }
    // With every candidate blocked, the first one found still beats the roof. Straight above
    // remains only when no side got clear of the vehicle within 4.
    return first ? *first : up;
}

void CharacterSeat::LeaveStep(int carViewId) {
    CharacterMotor* m = motor();
    if (!m) return;
    // Must be read before myCar_ is cleared below, since IsMainDriver goes through it.
    const bool wasDriver = IsMainDriver();
    m->isInCar = false;
    m->mySittingCarViewId = -1;
    IPlayerSittableVehicle* car = VehicleOfView(carViewId);
    // The remembered seat stands in when the view id no longer leads to a vehicle.
    if (!car) car = myCar();
    myCar_ = nullptr;
    engine::Transform& t = m->transform();
    // Without a vehicle the character gets out where it is, keeping its heading.
    engine::Vector3 out = t.position();
    float yaw = t.eulerAngles().y;
    if (car) {
        engine::Transform& ct = car->VehicleObject().transform();
        out = ExitPoint(ct);
        // Only the heading is taken over, so the character stands upright even if the vehicle is
        // tilted.
        yaw = ct.eulerAngles().y;
        m->PlayerLeaveCar.Raise(car->SeatType());
        // Only the driver's exit frees the driver's seat: a passenger getting out leaves the
        // driver driving.
        if (wasDriver) car->SetDriver(nullptr);
        if (m->isMine()) {
            if (wasDriver) car->OnPlayerLeaveMe(m);
            if (auto* input = GetComponent<CharacterInputController>()) input->Enable();
        }
    }
    // Detached first: with no parent, the local scale set below is the world scale, undoing the
    // shrinking done in EnterStep.
    t.SetParent(nullptr, true);
    t.SetPosition(out);
    t.SetRotation(engine::Quaternion::Euler(0, yaw, 0));
    t.SetLocalScale({kCharacterScale, kCharacterScale, kCharacterScale});
    // Enabled only after the move, so the controller starts at the exit point and not inside the
    // vehicle.
    if (m->characterController) m->characterController->SetEnabled(true);
    sitAsPassenger_ = false;
    if (m->isLocalPlayer() && car) GetSeatEvents(context()).left.Raise(m, car->SeatType());
}

}  // namespace game
