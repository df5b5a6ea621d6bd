/*
 * Turns a map's JSON text into a MapData, checking kinds, ranges and required keys on the way.
 * LoadMapFile reads the bytes and passes them to ParseMap, which parses them and lets one Reader
 * walk the tree from Map down into Environment and Primitive. The reading methods write straight
 * into the map and return false at the first problem, which each caller passes up, while the path
 * and reason wait in the Reader's error. A failed map may therefore be half filled, and ParseMap
 * drops it. Keys that the reader does not look up are ignored.
 */
#include "game/content/MapData.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Hash.h"
#include "engine/core/JsonNumber.h"
#include "engine/render/SurfacePatterns.h"

namespace game {

namespace {

using nlohmann::json;

// Every read names the path it came from, so an error says exactly what is wrong where.
struct Reader {
    // Empty until something fails, then it holds the first failure only.
    std::string error;

    // The innermost reader fails first and knows the most exact path, so later, broader messages
    // are dropped. A text as the first coordinate of a respawn point reports
    // "$.respawnPoints[0].position[0]: expected a number" and not the caller's "expected
    // {position, yaw}". The result is false in each case, so callers can return it directly.
    bool Fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = path + ": " + what;
        return false;
    }

    // Many callers pass an empty json() for a missing key, so an absent required number arrives as
    // null and fails the kind test. The range is tested as a double, before narrowing to float;
    // exactly one million still passes.
    bool Number(const json& j, const std::string& path, float& out) {
        if (!j.is_number()) return Fail(path, "expected a number");
        double v = j.get<double>();
        if (!std::isfinite(v) || std::fabs(v) > 1e6) return Fail(path, "number out of range");
        out = static_cast<float>(v);
        return true;
    }

    // Every integer of a map goes through here: a cast of an out-of-range double is undefined.
    bool Integer(const json& j, const std::string& path, int& out, int lo, int hi) {
        const auto v = engine::JsonWholeNumber(j, lo, hi);
        if (!v) return Fail(path, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        out = static_cast<int>(*v);
        return true;
    }

    bool Vec3(const json& j, const std::string& path, engine::Vector3& out) {
        if (!j.is_array() || j.size() != 3) return Fail(path, "expected [x, y, z]");
        // Stops at the first bad element, so `out` may already hold the ones before it.
        return Number(j[0], path + "[0]", out.x) && Number(j[1], path + "[1]", out.y) && Number(j[2], path + "[2]", out.z);
    }

    bool Colour(const json& j, const std::string& path, engine::Color& out) {
        if (!j.is_string()) return Fail(path, "expected a colour \"#RRGGBB\"");
        const std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return Fail(path, "expected \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Alpha starts at 255, so the six-digit form, which never writes v[3], comes out opaque.
        unsigned v[4] = {0, 0, 0, 255};
        // Seven characters give (7 - 1) / 2 = 3 pairs, nine give 4.
        for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            unsigned byte = 0;
            for (size_t k = 0; k < 2; ++k) {
                char c = s[1 + i * 2 + k];
                int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (d < 0) return Fail(path, "bad hexadecimal digit in colour");
                // The first digit of a pair ends up as the sixteens: "80" goes 0, 8, then 8 * 16 +
                // 0 = 128, which becomes about 0.502 below.
                byte = byte * 16 + static_cast<unsigned>(d);
            }
            v[i] = byte;
        }
        out = engine::Color(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f);
        return true;
    }

    bool Text(const json& j, const std::string& path, std::string& out, bool allowEmpty = true) {
        if (!j.is_string()) return Fail(path, "expected a string");
        out = j.get<std::string>();
        if (!allowEmpty && out.empty()) return Fail(path, "must not be empty");
        // The size is counted in bytes: 64 ASCII letters pass, while 33 letters of two bytes each
        // make 66 and fail.
        if (out.size() > 64) return Fail(path, "longer than 64 characters");
        return true;
    }

    // An optional number within [lo, hi].
    bool OptionalNumber(const json& obj, const char* key, const std::string& path, float& out, float lo, float hi) {
        // An absent key is a success and leaves `out` at the default its struct gave it. A key
        // that is present has to hold a number, so an explicit null fails.
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        const std::string p = path + "." + key;
        if (!Number(*it, p, out)) return false;
        if (out < lo || out > hi) return Fail(p, "must lie from " + Fmt(lo) + " to " + Fmt(hi));
        return true;
    }
    // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
    static std::string Fmt(float v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    // "" (chosen by material), "none" (flat colour) or a surface pattern's name.
    bool Pattern(const json& obj, const std::string& path, std::string& out) {
        auto it = obj.find("texture");
        if (it == obj.end()) return true;
        if (!Text(*it, path + ".texture", out)) return false;
        // Checking the name here turns a misspelt pattern into a load error with its path, while
        // the file is still at hand to name.
        if (!out.empty() && out != "none" && !engine::SurfacePatternFromName(out))
            return Fail(path + ".texture", "unknown texture \"" + out + "\"");
        return true;
    }

    // The pointer leads into the parsed tree and is valid only as long as that tree. A key whose
    // value is null still gives a pointer, so null and absent are different results. Asking for an
    // optional key records no error.
    const json* Member(const json& obj, const char* key, const std::string& path, bool required = true) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Fail(path + "." + key, "missing");
            return nullptr;
        }
        return &*it;
    }

    bool Environment(const json& j, const std::string& path, MapEnvironmentData& env) {
        if (!j.is_object()) return Fail(path, "expected an object");
        // All four are looked up before the test below. If several are missing, the error names
        // the first in this order.
        const json* sky = Member(j, "sky", path);
        const json* fog = Member(j, "fog", path);
        const json* sun = Member(j, "sun", path);
        const json* ambient = Member(j, "ambient", path);
        if (!sky || !fog || !sun || !ambient) return false;
        if (!Colour(sky->value("top", json()), path + ".sky.top", env.skyTop) ||
            !Colour(sky->value("horizon", json()), path + ".sky.horizon", env.skyHorizon) ||
            !Colour(sky->value("bottom", json()), path + ".sky.bottom", env.skyBottom) ||
            !Colour(fog->value("color", json()), path + ".fog.color", env.fogColor) ||
            !Number(fog->value("start", json()), path + ".fog.start", env.fogStart) ||
            !Number(fog->value("end", json()), path + ".fog.end", env.fogEnd) ||
            !Colour(*ambient, path + ".ambient", env.ambient) ||
            !Vec3(sun->value("rotation", json()), path + ".sun.rotation", env.sunRotation) ||
            !Colour(sun->value("color", json()), path + ".sun.color", env.sunColor) ||
            !Number(sun->value("intensity", json()), path + ".sun.intensity", env.sunIntensity))
            return false;
        // Equal distances are refused too, so an accepted fog has a depth above zero to thicken
        // over.
        if (env.fogEnd <= env.fogStart) return Fail(path + ".fog", "end must lie beyond start");
        if (!sky->is_object() || !sun->is_object()) return Fail(path, "sky and sun must be objects");
        if (!OptionalNumber(*sky, "clouds", path + ".sky", env.cloudCover, 0, 1) ||
            !OptionalNumber(*sky, "stars", path + ".sky", env.stars, 0, 1) ||
            !OptionalNumber(*sun, "size", path + ".sun", env.sunSize, 0, 0.5f) ||
            !OptionalNumber(j, "textureScale", path, env.textureScale, 0.1f, 20))
            return false;
        if (const json* c = Member(*sky, "cloudColor", path + ".sky", false);
            c && !Colour(*c, path + ".sky.cloudColor", env.cloudColor))
            return false;
        if (const json* g = Member(j, "gravity", path, false); g && !Number(*g, path + ".gravity", env.gravity)) return false;
        const json* ground = Member(j, "ground", path, false);
        // A missing key and an explicit null both mean no ground. This overwrites the struct's
        // default of true, and the other ground fields then keep their defaults.
        env.hasGround = ground && !ground->is_null();
        if (env.hasGround) {
            const std::string gp = path + ".ground";
            // value() returns a copy; binding it to a const reference keeps that copy alive to the
            // end of the block.
            const json& size = ground->value("size", json());
            if (!size.is_array() || size.size() != 2) return Fail(gp + ".size", "expected [x, z]");
            // The fallback decides whether a key is required: json() is null and fails the reader,
            // as for the colour, while json(0.0) and json("") are valid values, so y and the
            // material may be left out.
            if (!Number(size[0], gp + ".size[0]", env.groundSizeX) || !Number(size[1], gp + ".size[1]", env.groundSizeZ) ||
                !Number(ground->value("y", json(0.0)), gp + ".y", env.groundY) ||
                !Colour(ground->value("color", json()), gp + ".color", env.groundColor) ||
                !Text(ground->value("material", json("")), gp + ".material", env.groundMaterial) ||
                !Pattern(*ground, gp, env.groundTexture))
                return false;
            if (env.groundSizeX <= 0 || env.groundSizeZ <= 0) return Fail(gp + ".size", "must be positive");
            if (const json* c = Member(*ground, "center", gp, false)) {
                if (!c->is_array() || c->size() != 2) return Fail(gp + ".center", "expected [x, z]");
                if (!Number((*c)[0], gp + ".center[0]", env.groundCenterX) || !Number((*c)[1], gp + ".center[1]", env.groundCenterZ))
                    return false;
            }
        }
        return true;
    }

    bool Primitive(const json& j, const std::string& path, MapPrimitiveData& p) {
        if (!j.is_object()) return Fail(path, "expected an object");
        std::string shape;
        // The shape is read first because it decides which measures the switch below demands.
        // Measures of other shapes are not looked at: a sphere that also gives a size loads
        // without complaint.
        if (!Text(j.value("shape", json()), path + ".shape", shape)) return false;
        if (shape == "box") p.shape = MapShape::Box;
        else if (shape == "ramp") p.shape = MapShape::Ramp;
        else if (shape == "cylinder") p.shape = MapShape::Cylinder;
        else if (shape == "sphere") p.shape = MapShape::Sphere;
        else return Fail(path + ".shape", "unknown shape \"" + shape + "\"");
        if (!Vec3(j.value("position", json()), path + ".position", p.position) ||
            !Colour(j.value("color", json()), path + ".color", p.color) ||
            !Text(j.value("material", json("")), path + ".material", p.material) ||
            !Text(j.value("name", json("")), path + ".name", p.name))
            return false;
        if (const json* r = Member(j, "rotation", path, false); r && !Vec3(*r, path + ".rotation", p.rotation)) return false;
        if (!Pattern(j, path, p.texture)) return false;
        if (const json* d = Member(j, "detail", path, false)) {
            if (!d->is_boolean()) return Fail(path + ".detail", "expected true or false");
            p.detail = d->get<bool>();
        }
        // The shape was set to one of these four above, so no default case is needed. Zero
        // measures are refused along with negative ones.
        switch (p.shape) {
            case MapShape::Box:
            case MapShape::Ramp:
                if (!Vec3(j.value("size", json()), path + ".size", p.size)) return false;
                if (p.size.x <= 0 || p.size.y <= 0 || p.size.z <= 0) return Fail(path + ".size", "must be positive");
                break;
            case MapShape::Cylinder:
                if (!Number(j.value("radius", json()), path + ".radius", p.radius) ||
                    !Number(j.value("height", json()), path + ".height", p.height))
                    return false;
                if (p.radius <= 0 || p.height <= 0) return Fail(path, "radius and height must be positive");
                break;
            case MapShape::Sphere:
                if (!Number(j.value("radius", json()), path + ".radius", p.radius)) return false;
                if (p.radius <= 0) return Fail(path + ".radius", "must be positive");
                break;
        }
        return true;
    }

    // The order of reading matters in two places: the kill floor comes before the respawn points
    // that are tested against it, and the test for something to stand on comes last, once ground,
    // surfaces and geometry are known.
    bool Map(const json& j, MapData& m) {
        if (!j.is_object()) return Fail("$", "expected an object");
        if (!Text(j.value("name", json()), "$.name", m.name, false)) return false;
        const json* env = Member(j, "environment", "$");
        if (!env || !Environment(*env, "$.environment", m.environment)) return false;
        if (const json* lim = Member(j, "limits", "$", false)) {
            if (!lim->is_object()) return Fail("$.limits", "expected an object");
            // Zero is a valid limit. Without the "limits" object, or without one of its keys, the
            // struct's 100 objects and 10 vehicles stand.
            constexpr int kMax = INT32_MAX;
            if (const json* n = Member(*lim, "maxInvObjectsCount", "$.limits", false);
                n && !Integer(*n, "$.limits.maxInvObjectsCount", m.maxInvObjectsCount, 0, kMax))
                return false;
            if (const json* n = Member(*lim, "maxVehiclesCount", "$.limits", false);
                n && !Integer(*n, "$.limits.maxVehiclesCount", m.maxVehiclesCount, 0, kMax))
                return false;
        }
        const json& nav = j.value("isNavMeshArena", json(false));
        if (!nav.is_boolean()) return Fail("$.isNavMeshArena", "expected true or false");
        m.isNavMeshArena = nav.get<bool>();
        // Required in the file: the struct's -40 does not stand in for a missing key, since the
        // null fallback fails.
        if (!Number(j.value("killFloorY", json()), "$.killFloorY", m.killFloorY)) return false;
        if (!Vec3(j.value("hiddenPoint", json()), "$.hiddenPoint", m.hiddenPoint)) return false;

        const json& spawns = j.value("respawnPoints", json());
        if (!spawns.is_array() || spawns.empty()) return Fail("$.respawnPoints", "needs at least one respawn point");
        for (size_t i = 0; i < spawns.size(); ++i) {
            const std::string p = "$.respawnPoints[" + std::to_string(i) + "]";
            MapSpawnPoint sp;
            if (!spawns[i].is_object() || !Vec3(spawns[i].value("position", json()), p + ".position", sp.position) ||
                !Number(spawns[i].value("yaw", json(0.0)), p + ".yaw", sp.yaw))
                return Fail(p, "expected {position, yaw}");
            // A point exactly on the floor is refused as well: with the floor at -40, a y of -40
            // fails and -39.5 passes.
            if (sp.position.y <= m.killFloorY) return Fail(p, "lies below the kill floor");
            m.respawnPoints.push_back(sp);
        }
        // Unlike the respawn points, this list may be empty or left out, as may surfaces, geometry
        // and objects below. An explicit null is not a list and fails.
        const json& zombies = j.value("zombieSpawnPoints", json::array());
        if (!zombies.is_array()) return Fail("$.zombieSpawnPoints", "expected a list");
        for (size_t i = 0; i < zombies.size(); ++i) {
            engine::Vector3 v;
            if (!Vec3(zombies[i], "$.zombieSpawnPoints[" + std::to_string(i) + "]", v)) return false;
            m.zombieSpawnPoints.push_back(v);
        }
        const json& surfaces = j.value("surfaces", json::array());
        if (!surfaces.is_array()) return Fail("$.surfaces", "expected a list");
        for (size_t i = 0; i < surfaces.size(); ++i) {
            const std::string p = "$.surfaces[" + std::to_string(i) + "]";
            MapSurfaceData s;
            std::string kind;
            if (!surfaces[i].is_object() || !Text(surfaces[i].value("kind", json()), p + ".kind", kind)) return Fail(p, "expected {kind, position, size}");
            if (kind == "water") s.kind = SurfaceKind::Water;
            else if (kind == "lava") s.kind = SurfaceKind::Lava;
            else return Fail(p + ".kind", "unknown surface \"" + kind + "\"");
            const json& size = surfaces[i].value("size", json());
            if (!Vec3(surfaces[i].value("position", json()), p + ".position", s.position)) return false;
            if (!size.is_array() || size.size() != 2) return Fail(p + ".size", "expected [x, z]");
            if (!Number(size[0], p + ".size[0]", s.sizeX) || !Number(size[1], p + ".size[1]", s.sizeZ)) return false;
            if (s.sizeX <= 0 || s.sizeZ <= 0) return Fail(p + ".size", "must be positive");
            if (const json* c = Member(surfaces[i], "color", p, false)) {
                // Read into a local because the surface's colour is optional: it stays unset when
                // the file gives none, which a later reader can tell from any real colour.
                engine::Color tint;
                if (!Colour(*c, p + ".color", tint)) return false;
                s.color = tint;
            }
            m.surfaces.push_back(s);
        }
        const json& geometry = j.value("geometry", json::array());
        if (!geometry.is_array()) return Fail("$.geometry", "expected a list");
        // Tested before the reserve and the loop, so an oversized list is refused without reading
        // a single piece. Exactly 5000 pass.
        if (geometry.size() > 5000) return Fail("$.geometry", "more than 5000 pieces");
        m.geometry.reserve(geometry.size());
        for (size_t i = 0; i < geometry.size(); ++i) {
            MapPrimitiveData p;
            if (!Primitive(geometry[i], "$.geometry[" + std::to_string(i) + "]", p)) return false;
            m.geometry.push_back(std::move(p));
        }
        const json& objects = j.value("objects", json::array());
        if (!objects.is_array()) return Fail("$.objects", "expected a list");
        for (size_t i = 0; i < objects.size(); ++i) {
            const std::string p = "$.objects[" + std::to_string(i) + "]";
            MapPlacedObject o;
            // The template name is checked only as text, neither empty nor too long. Whether such
            // a template is registered is not tested here.
            if (!objects[i].is_object() || !Text(objects[i].value("template", json()), p + ".template", o.templateName, false) ||
                !Vec3(objects[i].value("position", json()), p + ".position", o.position))
                return Fail(p, "expected {template, position, rotation}");
            if (const json* r = Member(objects[i], "rotation", p, false); r && !Vec3(*r, p + ".rotation", o.rotation)) return false;
            m.objects.push_back(std::move(o));
        }
        // Placed objects do not count as footing, so a map with objects alone and a null ground is
        // refused.
        if (!m.environment.hasGround && m.surfaces.empty() && m.geometry.empty())
            return Fail("$", "a map without ground, surfaces or geometry has nothing to stand on");
        return true;
    }
};

}  // namespace

std::optional<MapData> ParseMap(const std::string& text, std::string& error) {
    // With exceptions off, broken text, an empty one included, comes back as a discarded value,
    // which has to be caught before the Reader touches it.
    json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    Reader reader;
    MapData map;
    // The Reader reports by return value, but value() throws when called on something other than
    // an object. A map with "sky": 5 passes the test for a missing key and then throws at the
    // first colour, so it ends in the catch below.
    try {
        if (!reader.Map(j, map)) {
            error = reader.error;
            return std::nullopt;
        }
    } catch (const json::exception& e) {
        // A value of the wrong kind where an object or number belongs.
        error = reader.error.empty() ? std::string("unexpected value: ") + e.what() : reader.error;
        return std::nullopt;
    }
    // Taken from the text and not from the parsed tree, so a change of spacing alone already gives
    // another hash.
    map.sourceHash = engine::HashBytes(text);
    return map;
}

std::optional<MapData> LoadMapFile(const std::string& path, std::string& error) {
    // Binary mode keeps the bytes as stored. Text mode on Windows would turn CR LF into LF, and
    // the hash would no longer be that of the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto map = ParseMap(text.str(), error);
    // Puts the file before the JSON path, as in "data/maps/a.json: $.name: expected a string". On
    // success `error` keeps whatever the caller had in it, so test the returned optional and not
    // the text.
    if (!map) error = path + ": " + error;
    return map;
}

}  // namespace game
