/*
 * Turns the mount files and each kind's tuning into templates that assemble complete vehicles, and
 * parks some of them on the City map. RegisterVehicleTemplates reads the gun and rotor mounts once
 * and captures them, with the tuning and a look, in factories; BuildVehicle does the assembly when
 * a template is instantiated. ParkedVehicles works out kinds and positions without touching the
 * scene, and PlaceParkedVehicles instantiates them by template name. Registration therefore has to
 * run before parking, or the names are not found and those vehicles are skipped.
 */
#include "game/content/VehicleTemplates.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CarModel.h"
#include "engine/physics/CarTuning.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderers.h"
#include "game/content/HorseTemplates.h"
#include "game/content/MapData.h"
#include "game/content/VehicleLooks.h"
#include "game/multiplayer/SmoothMove.h"
#include "game/sandbox/InventoryCarObject.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/CarSounds.h"
#include "game/weapons/Weapons.h"

namespace game {

namespace {

// The order in which parked vehicles cycle. Each entry has to be a kind that gets registered,
// since its template name is built from it.
constexpr const char* kParkedKinds[] = {"sedan", "sports", "pickup", "police", "motorbike"};

// The inventory's cars and bikes: which kind drives them and which of its looks they wear.
struct InventoryVehicle {
    const char* item;
    const char* kind;
    // Index into the list VehicleLooksOfKind returns for the kind; registration clamps it to the
    // last look.
    size_t look;
};
// The kind strings must match entries of kVehicleKinds exactly: an item with another kind is never
// reached by the registration loop.
constexpr InventoryVehicle kInventoryVehicles[] = {
    {"Hatchback", "sedan", 0},  {"PoliceCar", "police", 0}, {"MonsterTruck", "pickup", 0},
    {"StockCar", "sports", 0},  {"Buggy", "sports", 1},     {"Motorbike", "motorbike", 0},
    {"DirtBike", "motorbike", 1}, {"WoodenCart", "pickup", 1}};

}  // namespace

std::vector<VehicleGunMount> LoadVehicleGunMounts(engine::Context& ctx, const std::string& path) {
    std::vector<VehicleGunMount> out;
    std::ifstream in(path);
    if (!in) return out;  // no mounted guns
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // turns into a logged error and an empty list.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("mounts") || !doc["mounts"].is_array()) {
        ctx.log().Error("vehicles: {}: expected {{\"mounts\": [...]}}", path);
        return out;
    }
    for (const nlohmann::json& m : doc["mounts"]) {
        VehicleGunMount g;
        // The order matters: value() throws on anything but an object, and the elements of "at"
        // may be read only once its size is known to be 3.
        const bool ok = m.is_object() && m.value("look", "").size() > 0 && m.value("weapon", "").size() > 0 &&
                        m.contains("at") && m["at"].is_array() && m["at"].size() == 3 && m["at"][0].is_number() &&
                        m["at"][1].is_number() && m["at"][2].is_number();
        if (!ok) {
            ctx.log().Error("vehicles: {}: a mount needs \"look\", \"weapon\" and \"at\": [x, y, z]", path);
            continue;
        }
        g.look = m["look"];
        g.weapon = m["weapon"];
        g.model = m.value("model", "");
        g.at = {m["at"][0].get<float>(), m["at"][1].get<float>(), m["at"][2].get<float>()};
        g.unlimited = m.value("unlimited", false);
        g.pitch = m.value("pitch", 0.0f);
        out.push_back(g);
    }
    return out;
}

// Works like the gun loader, except that two vectors are required: a rotor without "spin" is
// rejected, while a gun without "pitch" gets 0.
std::vector<VehicleRotorMount> LoadVehicleRotorMounts(engine::Context& ctx, const std::string& path) {
    std::vector<VehicleRotorMount> out;
    std::ifstream in(path);
    if (!in) return out;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("mounts") || !doc["mounts"].is_array()) {
        ctx.log().Error("vehicles: {}: expected {{\"mounts\": [...]}}", path);
        return out;
    }
    // Writes `v` only after all three elements prove to be numbers, so a false result leaves it
    // untouched.
    auto vec = [](const nlohmann::json& j, const char* key, engine::Vector3& v) {
        if (!j.contains(key) || !j[key].is_array() || j[key].size() != 3) return false;
        for (int i = 0; i < 3; ++i)
            if (!j[key][i].is_number()) return false;
        v = {j[key][0].get<float>(), j[key][1].get<float>(), j[key][2].get<float>()};
        return true;
    };
    for (const nlohmann::json& m : doc["mounts"]) {
        VehicleRotorMount r;
        // "at" may already be filled in when "spin" fails; `r` is local to this pass, so the
        // half-read mount is dropped with it.
        if (!m.is_object() || m.value("look", "").empty() || !vec(m, "at", r.at) || !vec(m, "spin", r.spin)) {
            ctx.log().Error("vehicles: {}: a rotor needs \"look\", \"at\" and \"spin\": [x, y, z]", path);
            continue;
        }
        r.look = m["look"];
        r.model = m.value("model", "");
        out.push_back(r);
    }
    return out;
}

BaseWeaponScript* BuildVehicleGun(engine::Context& ctx, engine::GameObject& vehicle, const VehicleGunMount& mount) {
    // Looked up before anything is created, so an unknown weapon leaves no empty "Gun" object
    // under the vehicle.
    const WeaponData* data = FindWeaponData(ctx, mount.weapon);
    if (!data) {
        ctx.log().Error("vehicles: {}: no weapon \"{}\" for its gun", mount.look, mount.weapon);
        return nullptr;
    }
    engine::GameObject* go = ctx.CreateGameObject("Gun", &vehicle.transform());
    go->transform().SetLocalPosition(mount.at);
    go->transform().SetLocalEulerAngles({mount.pitch, 0, 0});
    if (!mount.model.empty())
        if (engine::GameObject* model = ctx.Instantiate(mount.model)) {
            model->transform().SetParent(&go->transform(), false);
            model->transform().SetLocalPosition({});
        }
    auto* gun = go->AddComponent<SyncShootGun>();
    // The gun gets its own copy of the values, so the change for unlimited ammunition below does
    // not reach the weapon's shared data.
    gun->data = *data;
    // The list of pivots only decides whether there is a flash; its position is the fixed one
    // below.
    if (!data->bulletPivots.empty()) {
        // A short bright burst at the muzzle, along the barrel.
        engine::GameObject* flashGo = ctx.CreateGameObject("muzzleFlash", &go->transform());
        flashGo->transform().SetLocalPosition({0, 0.04f, 1.05f});  // the barrels' ends
        flashGo->transform().SetLocalEulerAngles({90, 0, 0});
        auto* p = flashGo->AddComponent<engine::ParticleSystem>();
        p->loop = false;
        p->playOnAwake = false;
        // With no emission over time and no play on awake, the system stays dark until something
        // sets it off.
        p->rateOverTime = 0;
        p->maxParticles = 10;
        p->shape = engine::EmitterShape::Cone;
        p->coneAngle = 25;
        p->radius = 0.04f;
        // Lifetime and duration are equal to keep the burst short: at the base speed of 4, a spark
        // travels about 0.24 units in 0.06 seconds.
        p->startLifetime = p->duration = 0.06f;
        p->startSpeed = 4;
        p->startSpeedRandom = 2;
        p->startSize = 0.6f;
        p->endSizeScale = 2.0f;
        p->startColor = {1.0f, 0.92f, 0.55f, 1};
        p->endColor = {1.0f, 0.55f, 0.1f, 0};
        // Local space makes the sparks move along with the gun instead of trailing behind a
        // driving vehicle.
        p->simulationSpace = engine::SimulationSpace::Local;
        p->blend = engine::BlendMode::Additive;
        gun->muzzleFlash = p;
    }
    // Has to follow the copy of the weapon's data, which would overwrite the zeros.
    if (mount.unlimited) gun->data.magazineCapacity = gun->data.totalAmmoCount = 0;  // never runs dry
    gun->shopItem.id = data->id;
    return gun;
}

namespace {

engine::Transform* Point(engine::Context& ctx, engine::GameObject& root, const char* name, engine::Vector3 at) {
    engine::GameObject* p = ctx.CreateGameObject(name, &root.transform());
    p->transform().SetLocalPosition(at);
    return &p->transform();
}

struct VehicleMounts {
    std::vector<VehicleGunMount> guns;
    std::vector<VehicleRotorMount> rotors;
};

// Runs once per instantiated vehicle. The rotor is looked up before the controller is added
// because it influences which controller class the vehicle gets.
engine::GameObject* BuildVehicle(engine::Context& ctx, const engine::CarTuning& t, const std::string& look,
                                 const std::string& name, const VehicleMounts& mounts) {
    engine::GameObject* go = ctx.CreateGameObject(name);
    go->AddComponent<engine::NetworkView>();
    engine::CarModel::Build(*go, t);
    go->AddComponent<VehicleLooks>()->Build(look);
    go->AddComponent<SmoothMove>();
    go->AddComponent<CarCloneAssist>();
    const VehicleRotorMount* rotor = nullptr;
    // There is no early exit, so if several rotors name this look, the last one in the file is
    // used. Guns differ: every match is mounted.
    for (const VehicleRotorMount& r : mounts.rotors)
        if (r.look == look) rotor = &r;
    CarController* car = t.motorbike ? go->AddComponent<MotoController>()
                         : rotor     ? go->AddComponent<PlaneCarController>()
                                     : go->AddComponent<CarController>();
    if (rotor) {
        // The spinning part is an object of its own, with the model at its origin, so the model
        // turns about the mount point and not about the vehicle's centre.
        engine::GameObject* spinner = ctx.CreateGameObject("rotor", &go->transform());
        spinner->transform().SetLocalPosition(rotor->at);
        if (engine::GameObject* model = rotor->model.empty() ? nullptr : ctx.Instantiate(rotor->model)) {
            model->transform().SetParent(&spinner->transform(), false);
            model->transform().SetLocalPosition({});
        }
        auto* spin = spinner->AddComponent<RotateObjest>();
        spin->SetSpeed(rotor->spin);
        static_cast<PlaneCarController*>(car)->rotor = spin;
    }
    go->AddComponent<CarSounds>();
    const engine::Vector3 hull = t.hullSize;
    car->maxHP = t.motorbike ? 60 : (t.kind == "pickup" ? 140 : 100);
    car->carInfo.id = t.kind;
    car->carInfo.name = look;
    // Converts km/h to metres per second: a top speed of 90 becomes 25.
    car->carInfo.maxSpeed = t.topSpeedKmh / 3.6f;
    // front() on an empty list is undefined, so a tuning without wheels falls back to a fixed
    // width.
    car->carInfo.wheelWidth = t.wheels.empty() ? 0.22f : t.wheels.front().width;
    // The rider sits on a motorbike; a car's driver is inside, behind the front axle.
    const engine::Vector3 seat = t.motorbike ? engine::Vector3{0, hull.y * 0.5f, -0.15f}
                                             : engine::Vector3{-hull.x * 0.22f, -hull.y * 0.3f, 0.1f};
    car->PlayerPlacePivot = Point(ctx, *go, "PlayerPlacePivot", seat);
    // Measured from the seat, so moving the seat moves the first-person camera with it.
    car->cameraFPSPivot = Point(ctx, *go, "cameraFPSPivot", seat + engine::Vector3{0, t.motorbike ? 1.5f : 0.9f, 0});
    car->FumePivot = Point(ctx, *go, "FumePivot", {0, hull.y * 0.5f, hull.z * 0.35f});
    car->hudPivot = Point(ctx, *go, "hudPivot", {0, hull.y + 1.2f, 0});
    if (t.motorbike) car->camFollowSettings = {2.2f, 5.0f, 0, 0.5f};
    // The entry zone: a trigger a little larger than the body, tagged by kind.
    engine::GameObject* zone = ctx.CreateGameObject("EntryZone", &go->transform());
    zone->SetTag(std::string(t.motorbike ? kMotoSensTag : kCarSensTag));
    // Adds 3 to the width and 1 to the length, with a fixed height: a hull 1.8 wide and 4 long
    // gives a box of 4.8 by 3 by 5.
    auto* box = zone->AddComponent<engine::BoxCollider>(engine::Vector3{hull.x + 3.0f, 3.0f, hull.z + 1.0f});
    // As a trigger, the zone detects overlaps without acting as a solid wall around the vehicle.
    box->SetTrigger(true);
    for (const VehicleGunMount& g : mounts.guns)
        if (g.look == look) car->MountGun(BuildVehicleGun(ctx, *go, g));
    return go;
}

}  // namespace

// Registration and parking both build names here, so the prefix can change in one place.
std::string VehicleTemplateName(const std::string& lookOrKind) { return "Vehicle_" + lookOrKind; }

void RegisterVehicleTemplates(engine::Context& ctx, const std::string& dataRoot) {
    RegisterHorseTemplates(ctx, dataRoot);
    // Each factory holds a share of this one constant object, which keeps the mounts alive after
    // this function returns.
    auto guns = std::make_shared<const VehicleMounts>(VehicleMounts{LoadVehicleGunMounts(ctx, dataRoot + "/vehicles/guns.json"),
                                                                    LoadVehicleRotorMounts(ctx, dataRoot + "/vehicles/rotors.json")});
    for (const char* kind : kVehicleKinds) {
        engine::CarTuning tuning;
        std::vector<std::string> errors;
        // A failure costs only this kind; the loop goes on with the others.
        if (!engine::LoadCarTuning(dataRoot, kind, tuning, errors)) {
            ctx.log().Error("vehicles: {}: {}", kind, errors.empty() ? "cannot load" : errors.front());
            continue;
        }
        const std::vector<std::string> looks = VehicleLooksOfKind(ctx, kind);
        if (looks.empty()) {
            ctx.log().Error("vehicles: {}: no look", kind);
            continue;
        }
        auto reg = [&](const std::string& name, const std::string& look) {
            // The factory captures by value because it runs later, when the loop's tuning and
            // strings are gone. The enclosing lambda may capture by reference, as it is called
            // only within this pass.
            ctx.RegisterTemplate(name, [tuning, look, name, guns](engine::Context& c) { return BuildVehicle(c, tuning, look, name, *guns); });
            // The driver's member simulates it: any member may take it over by asking.
            engine::SetNetworkOwnership(ctx, name, net::OwnershipMode::Takeover);
        };
        // The first look is registered twice, under the kind's name here and under its own name in
        // the loop below.
        reg(VehicleTemplateName(kind), looks.front());
        for (const std::string& look : looks) reg(VehicleTemplateName(look), look);
        // The same vehicle as a sandbox object, under the inventory item's name.
        for (const InventoryVehicle& inv : kInventoryVehicles) {
            // The string_view makes this compare characters; two plain char pointers would compare
            // addresses.
            if (std::string_view(inv.kind) != kind) continue;
            const std::string name = inv.item;
            // With a single look, index 1 is clamped to 0, so the item still gets a vehicle. The
            // subtraction cannot wrap, because a kind without looks was skipped above.
            const std::string look = looks[std::min(inv.look, looks.size() - 1)];
            ctx.RegisterTemplate(name, [tuning, look, name, guns](engine::Context& c) {
                engine::GameObject* go = BuildVehicle(c, tuning, look, name, *guns);
                InventoryCarObject* obj = tuning.motorbike ? go->AddComponent<InventoryMotoObject>()
                                                           : go->AddComponent<InventoryCarObject>();
                // Records the inventory item's name, which is also the name this template is
                // registered under.
                obj->_templateName = name;
                return go;
            });
            // These templates bypass `reg`, so their ownership mode has to be set here as well.
            engine::SetNetworkOwnership(ctx, name, net::OwnershipMode::Takeover);
        }
    }
}

std::vector<ParkedVehicle> ParkedVehicles(const MapData& map) {
    std::vector<ParkedVehicle> out;
    if (map.name != "City") return out;
    // One a few steps behind and to the left of each spawn point, nose towards the middle of the map.
    size_t i = 0;
    for (const MapSpawnPoint& p : map.respawnPoints) {
        // Tested before adding, so a maximum of zero or less parks nothing. The cast keeps the
        // comparison signed.
        if (static_cast<int>(out.size()) >= map.maxVehiclesCount) break;
        const engine::Vector3 at = p.position + engine::Vector3{-2, 0.7f, -8};
        // The index wraps after five, so the sixth vehicle is a sedan again. Yaw follows the
        // shifted position, not the spawn point: a spawn at z = 10 parks at z = 2 and faces 180,
        // one at z = 5 parks at z = -3 and faces 0.
        out.push_back({kParkedKinds[i++ % std::size(kParkedKinds)], at, at.z > 0 ? 180.0f : 0.0f});
    }
    return out;
}

void PlaceParkedVehicles(engine::Context& ctx, const MapData& map) {
    for (const ParkedVehicle& v : ParkedVehicles(map)) {
        // `look` holds a kind here, so the name resolves to that kind's template and thus to its
        // first look.
        const std::string name = VehicleTemplateName(v.look);
        // A kind whose tuning or looks failed to load has no template; its place stays empty and
        // the rest are still parked.
        if (!ctx.HasTemplate(name)) continue;
        ctx.Instantiate(name, v.position, engine::Quaternion::Euler(0, v.yaw, 0));
    }
}

}  // namespace game
