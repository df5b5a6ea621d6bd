#include "game/content/AircraftTemplates.h"

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterSeat.h"
#include "game/content/VehicleTemplates.h"
#include "game/multiplayer/SmoothMove.h"
#include "game/sandbox/InventoryCarObject.h"
#include "game/vehicles/AircraftSounds.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/PlaneController.h"

namespace game {

namespace {

using engine::Vector3;

// What sets one aircraft apart from the others of its kind. Heights are from the ground under it.
struct AircraftDef {
    const char* kind;
    const char* item;  // the inventory's name for it
    bool heli;
    float maxHP;
    float mass;
    Vector3 hull;        // the body's box
    float hullHeight;    // of the box's centre
    Vector3 seat;
    Vector3 rotorAt;     // the main rotor's hub, or the propeller's
    HeliCamSets cam;
};

constexpr AircraftDef kAircraft[] = {
    {"heli_rescue", "Helicopter", true, 160, 1400, {2.0f, 1.9f, 4.4f}, 1.25f, {0, 1.3f, 0.9f}, {0, 2.55f, 0.2f}, {12, 4.6f, 10}},
    {"heli_gunship", "Gunship", true, 240, 1800, {1.7f, 1.7f, 4.6f}, 1.15f, {0, 1.4f, 0.9f}, {0, 2.35f, 0.1f}, {12.5f, 4.8f, 10}},
    {"plane_prop", "PropPlane", false, 120, 900, {1.3f, 1.4f, 6.0f}, 1.3f, {0, 1.8f, 0.5f}, {0, 1.3f, 3.55f}, {}},
    {"plane_jet", "JetPlane", false, 150, 1100, {1.3f, 1.3f, 7.6f}, 1.25f, {0, 1.75f, 1.6f}, {0, 1.25f, 0}, {}},
};

engine::Transform* Point(engine::Context& ctx, engine::GameObject& root, const char* name, Vector3 at,
                         engine::Transform* parent = nullptr) {
    engine::GameObject* p = ctx.CreateGameObject(name, parent ? parent : &root.transform());
    p->transform().SetLocalPosition(at);
    return &p->transform();
}

// A look of data/looks under `parent` at `at` (nothing when the data lacks it: the log says so).
engine::GameObject* Look(engine::Context& ctx, const std::string& id, engine::Transform& parent, Vector3 at) {
    engine::GameObject* go = ctx.HasTemplate(id) ? ctx.Instantiate(id) : nullptr;
    if (!go) {
        ctx.log().Error("aircraft: no look \"{}\"", id);
        return nullptr;
    }
    go->transform().SetParent(&parent, false);
    go->transform().SetLocalPosition(at);
    go->transform().SetLocalEulerAngles({});
    return go;
}

using Guns = std::shared_ptr<const std::vector<VehicleGunMount>>;

engine::GameObject* BuildAircraft(engine::Context& ctx, const AircraftDef& d, const std::string& name, const Guns& guns) {
    engine::GameObject* go = ctx.CreateGameObject(name);
    go->AddComponent<engine::NetworkView>();
    auto* rb = go->AddComponent<engine::Rigidbody>();
    rb->SetMass(d.mass);
    rb->SetKinematic(true);  // parked until somebody gets in
    rb->SetCenterOfMass({0, d.hullHeight, 0});
    auto* hull = go->AddComponent<engine::BoxCollider>(d.hull);
    hull->SetCenter({0, d.hullHeight, 0});
    go->AddComponent<SmoothMove>();
    const std::string look = std::string("AircraftModel_") + d.kind;

    Vehicle* vehicle = nullptr;
    engine::Transform* spinner = nullptr;
    bool propeller = false;
    if (d.heli) {
        // The tail boom and the skids touch things too.
        auto* boom = go->AddComponent<engine::BoxCollider>(Vector3{0.5f, 0.5f, 4.2f});
        boom->SetCenter({0, d.hullHeight + 0.35f, -3.3f});
        auto* skids = go->AddComponent<engine::BoxCollider>(Vector3{2.0f, 0.2f, 3.4f});
        skids->SetCenter({0, 0.1f, 0.3f});
        auto* heli = go->AddComponent<HelicopterController>();
        heli->kind = d.kind;
        heli->cameraSets = d.cam;
        // The body tilts about its middle; the rotor rides on it.
        engine::Transform* body = Point(ctx, *go, "heliBody", {0, d.hullHeight, 0});
        Look(ctx, look, *body, {});
        engine::Transform* rotor = Point(ctx, *go, "rotor", d.rotorAt - Vector3{0, d.hullHeight, 0}, body);
        Look(ctx, "AircraftRotor_main", *rotor, {});
        heli->heliBody = body;
        heli->rotor = rotor;
        spinner = rotor;
        vehicle = heli;
    } else {
        auto* wing = go->AddComponent<engine::BoxCollider>(Vector3{9.0f, 0.25f, 1.8f});
        wing->SetCenter({0, d.hullHeight + 0.3f, 0.4f});
        // Three wheels: slides on them, nose up a little like the real thing would sit.
        for (Vector3 at : {Vector3{1.0f, 0.3f, 1.2f}, Vector3{-1.0f, 0.3f, 1.2f}, Vector3{0, 0.2f, -3.0f}}) {
            auto* wheel = go->AddComponent<engine::SphereCollider>(at.y);
            wheel->SetCenter(at);
            wheel->SetFriction(0.15f);
        }
        auto* model = go->AddComponent<engine::FlightModel>();
        model->tuning = PlaneTuning(d.kind);
        auto* plane = go->AddComponent<PlaneController>();
        plane->kind = d.kind;
        engine::Transform* body = Point(ctx, *go, "planeBody", {0, d.hullHeight, 0});
        Look(ctx, look, *body, {});
        if (std::string_view(d.kind) == "plane_prop") {
            engine::Transform* prop = Point(ctx, *go, "propeller", d.rotorAt);
            Look(ctx, "AircraftProp", *prop, {});
            spinner = prop;
            propeller = true;
        }
        vehicle = plane;
    }
    vehicle->maxHP = d.maxHP;
    vehicle->PlayerPlacePivot = Point(ctx, *go, "PlayerPlacePivot", d.seat);
    vehicle->cameraFPSPivot = Point(ctx, *go, "cameraFPSPivot", d.seat + Vector3{0, 0.9f, 0.5f});
    vehicle->FumePivot = Point(ctx, *go, "FumePivot", {0, d.hullHeight + 0.4f, d.heli ? -0.6f : 2.0f});
    vehicle->hudPivot = Point(ctx, *go, "hudPivot", {0, d.hullHeight + 2.6f, 0});
    for (const VehicleGunMount& g : *guns)
        if (g.look == d.kind) vehicle->MountGun(BuildVehicleGun(ctx, *go, g));
    auto* sounds = go->AddComponent<AircraftSounds>();
    sounds->spinner = spinner;
    sounds->spinAboutForward = propeller;

    // The entry zone: a trigger round the cabin, tagged by kind.
    engine::GameObject* zone = ctx.CreateGameObject("EntryZone", &go->transform());
    zone->SetTag(std::string(d.heli ? kHeliSensTag : kPlaneSensTag));
    zone->transform().SetLocalPosition({0, d.hullHeight, 0.5f});
    // A plane's spans its wings (a walk into a wing tip ends in the zone) and its length.
    const Vector3 zoneSize = d.heli ? Vector3{d.hull.x + 3.5f, 3.0f, 5.0f} : Vector3{10.5f, 3.0f, d.hull.z + 2.0f};
    auto* box = zone->AddComponent<engine::BoxCollider>(zoneSize);
    box->SetTrigger(true);
    return go;
}

}  // namespace

engine::FlightTuning PlaneTuning(const std::string& kind) {
    engine::FlightTuning t;
    if (kind == "plane_jet") {
        // Quicker off the ground's end, faster and stiffer; it needs more runway.
        t.maxThrust = 16;
        t.throttleChangeSpeed = 0.6f;
        t.liftOffSpeed = 26;
        t.stallSpeed = 19;
        t.zeroLiftSpeed = 12;
        t.dragK = 0.0075f;
        t.rollRate = 110;
        t.pitchRate = 50;
    }
    return t;
}

void RegisterAircraftTemplates(engine::Context& ctx, const std::string& dataRoot) {
    const Guns guns = std::make_shared<const std::vector<VehicleGunMount>>(
        LoadVehicleGunMounts(ctx, dataRoot + "/vehicles/guns.json"));
    for (const AircraftDef& d : kAircraft) {
        const AircraftDef* def = &d;
        const std::string name = VehicleTemplateName(d.kind);
        ctx.RegisterTemplate(name, [def, name, guns](engine::Context& c) { return BuildAircraft(c, *def, name, guns); });
        // The pilot's member flies it: any member may take it over by asking.
        engine::SetNetworkOwnership(ctx, name, net::OwnershipMode::Takeover);
        // The same aircraft as a sandbox object, under the inventory item's name.
        const std::string item = d.item;
        ctx.RegisterTemplate(item, [def, item, guns](engine::Context& c) {
            engine::GameObject* go = BuildAircraft(c, *def, item, guns);
            go->AddComponent<InventoryCarObject>()->_templateName = item;
            return go;
        });
        engine::SetNetworkOwnership(ctx, item, net::OwnershipMode::Takeover);
    }
}

}  // namespace game
