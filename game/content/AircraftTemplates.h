#pragma once
// The networked helicopter and plane templates, built from primitives: "Vehicle_<kind>" for
// heli_rescue, heli_gunship, plane_prop and plane_jet, and the same aircraft as sandbox objects
// under the inventory's item names (Helicopter, Gunship, PropPlane, JetPlane). Each carries its
// body look (data/looks/aircraft.json), the spinning rotor or propeller, its gun if the gun data
// mounts one, the seat, the camera and fire points, the entry zone, the smoothing, the controller and its sounds. Any member may
// take one over by asking (the pilot's member flies it).
#include <string>

#include "engine/physics/FlightModel.h"

namespace engine { class Context; }

namespace game {

inline constexpr const char* kAircraftKinds[] = {"heli_rescue", "heli_gunship", "plane_prop", "plane_jet"};

// The flight model's numbers of a plane kind (the defaults for anything else).
engine::FlightTuning PlaneTuning(const std::string& kind);

// The guns of data/vehicles/guns.json mount on the kinds they name (the gunship and the jet).
void RegisterAircraftTemplates(engine::Context& ctx, const std::string& dataRoot);

}  // namespace game
