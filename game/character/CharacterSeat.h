#pragma once
// The character's side of vehicles: the entry zones it walks into (tagged by vehicle kind), the
// get-in and get-out steps its owner starts, and the seat calls every copy replays ("OnEnterCarRPC"
// / "OnLeaveCarRPC" on the character's view). The vehicles live above the character; it reaches
// them only through IPlayerSittableVehicle, found on the vehicle's object.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/network/Rpc.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine { class Context; class GameObject; class Transform; }

namespace game {

class CharacterMotor;
enum class VehicleType : int;

inline constexpr engine::RpcName kOnEnterCarRPC{"OnEnterCarRPC"};
inline constexpr engine::RpcName kOnLeaveCarRPC{"OnLeaveCarRPC"};

// The tags of the vehicles' entry zones.
inline constexpr std::string_view kCarSensTag = "CarSensTrigger";
inline constexpr std::string_view kMotoSensTag = "MotoSensTrigger";
inline constexpr std::string_view kHeliSensTag = "HeliSensTrigger";
inline constexpr std::string_view kHorseSensTag = "HorseSensTrigger";
inline constexpr std::string_view kPlaneSensTag = "PlaneSensTrigger";
bool IsVehicleZoneTag(std::string_view tag);

// What a character needs of a vehicle it sits in. Implemented by the vehicles' base.
class IPlayerSittableVehicle {
public:
    virtual ~IPlayerSittableVehicle() = default;
    // On the seated character's own member only.
    virtual void OnPlayerSitMe(CharacterMotor* player) = 0;
    virtual void OnPlayerLeaveMe(CharacterMotor* player) = 0;

    virtual VehicleType SeatType() const = 0;
    // Alive, driver's seat empty, not held for editing.
    virtual bool AreFreeForSitting() = 0;
    virtual engine::Transform* SeatPivot() const = 0;
    virtual CharacterMotor* Driver() const = 0;
    virtual void SetDriver(CharacterMotor* driver) = 0;
    virtual engine::GameObject& VehicleObject() = 0;
    virtual int VehicleViewId() const = 0;
    virtual bool VehicleIsMine() const = 0;
    virtual void RequestVehicleOwnership() = 0;
    // Carried by somebody's sandbox hands: nobody gets in, not even as a passenger.
    virtual bool HeldForEditing() const { return false; }
};

// The vehicle an object belongs to (on it or among its parents), or null.
IPlayerSittableVehicle* FindSittableVehicle(engine::GameObject* go);

// What the screen shows for the local player's seat; the game window and the cameras listen.
struct SeatEvents {
    engine::Event<bool> getInButton;                      // near a vehicle it may enter
    engine::Event<CharacterMotor*, VehicleType, bool> seated;  // local character, kind, as passenger
    engine::Event<CharacterMotor*, VehicleType> left;
};
SeatEvents& GetSeatEvents(engine::Context& ctx);

class CharacterSeat : public engine::Component, public engine::RpcReceiver, public engine::ITriggerListener {
public:
    static constexpr float kLeaveLift = 2;        // out at the vehicle's origin, this far up
    static constexpr float kExitStep = 0.25f;     // beside the vehicle: searched outwards in these steps
    static constexpr float kMaxExitSide = 4;
    static constexpr float kExitClearance = 0.45f;  // the capsule's radius and a little
    static constexpr float kHiddenScale = 0.1f;   // inside a car, helicopter or plane
    static constexpr float kCharacterScale = 0.5f;

    CharacterSeat();

    // The vehicle whose zone the owner last walked into (kept after leaving the zone).
    IPlayerSittableVehicle* triggerdCar() const;
    // The vehicle this copy sits in, or null.
    IPlayerSittableVehicle* myCar() const;
    // The vehicle this copy sat in last (still set after getting out), or null once it is gone.
    IPlayerSittableVehicle* lastCar() const;
    bool sitAsPassenger() const { return sitAsPassenger_; }
    bool IsMainDriver() const;
    bool nearVehicle() const { return nearVehicle_; }

    // The owner's steps (the get-in and get-out buttons, a crash, death). False when there was
    // nothing to do.
    bool OnEnterCar();
    bool OnLeaveCar();
    // Sets the vehicle the get-in button would enter (the zone step; tests).
    void SetTriggeredCar(IPlayerSittableVehicle* vehicle);

    // The steps every copy runs for the calls; also the late joiner's seat.
    void EnterStep(int carViewId, bool asPassenger);
    void LeaveStep(int carViewId);
    // Where a character getting out is put: 2 above the vehicle, or beside it when that is over the vehicle.
    engine::Vector3 ExitPoint(engine::Transform& vehicle);

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    CharacterMotor* motor() const;
    bool FromOwner(const engine::RpcInfo& info, engine::RpcName call) const;
    void OnEnterCarRPC(int carViewId, bool sitAsPassanger, const engine::RpcInfo& info);
    void OnLeaveCarRPC(int carViewId, const engine::RpcInfo& info);
    IPlayerSittableVehicle* VehicleOfView(int viewId) const;

    engine::Ref<engine::Component> triggerdCar_, myCar_, lastCar_;
    bool sitAsPassenger_ = false;
    bool nearVehicle_ = false;
};

}  // namespace game
