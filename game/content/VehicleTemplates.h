#pragma once
// The networked vehicle templates, one per look ("Vehicle_<look id>") and one per kind
// ("Vehicle_<kind>", its first look): the car model with the kind's tuning from data/vehicles,
// the look's body and wheels, the seat, the camera and fire points, the entry zone, the
// smoothing and the controller. Any member may take one over by asking (the driver's member
// simulates it). Also the parked cars of the city-like maps.
#include <string>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine { class Context; class GameObject; }

namespace game {

struct MapData;
class BaseWeaponScript;

// A gun mounted on every vehicle of one look (data/vehicles/guns.json): which weapon's values it
// fires with, the primitives it looks like, where it sits on the vehicle and how far down it points
// (degrees: a level barrel on a roof would fly over anyone standing); `unlimited` never runs dry.
struct VehicleGunMount {
    std::string look, weapon, model;
    engine::Vector3 at;
    float pitch = 0;
    bool unlimited = false;
};
// A missing file means no guns; a bad entry is logged and left out.
std::vector<VehicleGunMount> LoadVehicleGunMounts(engine::Context& ctx, const std::string& path);
// A propeller on every vehicle of one look (data/vehicles/rotors.json): a car of that look is a
// propeller car (PlaneCarController) whose rotor, built from `model` at `at`, spins at `spin`
// degrees a second about its own axes while somebody drives.
struct VehicleRotorMount {
    std::string look, model;
    engine::Vector3 at, spin;
};
std::vector<VehicleRotorMount> LoadVehicleRotorMounts(engine::Context& ctx, const std::string& path);
// The gun's object under `vehicle` with its model and an owner-decided gun (null when the weapon
// is unknown); the vehicle mounts or carries it.
BaseWeaponScript* BuildVehicleGun(engine::Context& ctx, engine::GameObject& vehicle, const VehicleGunMount& mount);

inline constexpr const char* kVehicleKinds[] = {"sedan", "pickup", "sports", "police", "motorbike"};
std::string VehicleTemplateName(const std::string& lookOrKind);

// Registers every kind's templates whose tuning loads; a kind that fails is logged and left out.
void RegisterVehicleTemplates(engine::Context& ctx, const std::string& dataRoot);

struct ParkedVehicle {
    std::string look;
    engine::Vector3 position;
    float yaw = 0;
};
// Where the map parks vehicles (the city-like maps; none elsewhere).
std::vector<ParkedVehicle> ParkedVehicles(const MapData& map);
// Builds them as scene objects of the map scene, the same on every member.
void PlaceParkedVehicles(engine::Context& ctx, const MapData& map);

}  // namespace game
