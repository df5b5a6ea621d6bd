/*
 * Turns a JSON document into a CarTuning, refusing it whole if anything in it is wrong.
 * LoadCarTuning checks the kind name, reads the matching file and hands its text to
 * ParseCarTuning, which fills a local CarTuning key by key and then checks values against each
 * other. One Reader goes through every step and collects messages, so a single pass can report
 * several bad fields. The caller's object is written only once the whole document has passed.
 */
#include "engine/physics/CarTuning.h"

#include <fmt/core.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

namespace {

using nlohmann::json;

// Shared by the parse steps of one call. It holds references, so the source name and error list
// must outlive it. `ok` covers this call alone: the caller's list may already hold lines from
// earlier files, so its being non-empty proves nothing.
struct Reader {
    const std::string& source;
    std::vector<std::string>& errors;
    bool ok = true;

    void Error(const std::string& field, const std::string& what) {
        errors.push_back(fmt::format("{}: {}: {}", source, field, what));
        ok = false;
    }
    // A finite number in [lo, hi].
    bool Number(const json& j, const std::string& field, float& out, float lo, float hi) {
        // Error returns void, so the comma expression reports the problem and then yields false in
        // one statement.
        if (!j.is_number()) return Error(field, "expected a number"), false;
        // Checked as a double before narrowing, so a value such as 1e300 is refused instead of
        // overflowing the float.
        const double d = j.get<double>();
        if (!std::isfinite(d) || d < lo || d > hi) return Error(field, fmt::format("must be in [{}, {}]", lo, hi)), false;
        out = static_cast<float>(d);
        return true;
    }
    bool Point(const json& j, const std::string& field, Vector3& out) {
        if (!j.is_array() || j.size() != 3) return Error(field, "expected [x, y, z]"), false;
        // Filled aside, so a bad third component leaves `out` as it was rather than half changed.
        // All three components report under the same field name.
        Vector3 v;
        for (int i = 0; i < 3; ++i)
            if (!Number(j[static_cast<size_t>(i)], field, v[i], -50, 50)) return false;
        out = v;
        return true;
    }
};

// Ties a JSON key to a CarTuning member through a member pointer, so one loop in ParseCarTuning
// can check and store every plain float.
struct FloatField {
    const char* name;
    float CarTuning::*member;
    float lo, hi;
};

// Shared ceiling for the rows without a tighter one: a brakeForce of 2e7 is refused.
constexpr float kBig = 1e7f;

// A new float setting needs only a row here. A key with neither a row nor its own branch in
// ParseCarTuning is reported as unknown.
const FloatField kFloats[] = {
    {"mass", &CarTuning::mass, 1, 1e5f},
    {"centerOfMassDrop", &CarTuning::centerOfMassDrop, -5, 5},
    {"suspensionRestLength", &CarTuning::suspensionRestLength, 0.01f, 5},
    {"suspensionTravel", &CarTuning::suspensionTravel, 0.01f, 5},
    {"springStiffness", &CarTuning::springStiffness, 0.1f, 1000},
    {"compressionDamping", &CarTuning::compressionDamping, 0, 100},
    {"relaxationDamping", &CarTuning::relaxationDamping, 0, 100},
    {"frontGrip", &CarTuning::frontGrip, 0.01f, 100},
    {"rearGrip", &CarTuning::rearGrip, 0.01f, 100},
    {"rollInfluence", &CarTuning::rollInfluence, 0, 1},
    {"antiRollFront", &CarTuning::antiRollFront, 0, kBig},
    {"antiRollRear", &CarTuning::antiRollRear, 0, kBig},
    {"maxTorque", &CarTuning::maxTorque, 0, kBig},
    {"idleRpm", &CarTuning::idleRpm, 100, 30000},
    {"redlineRpm", &CarTuning::redlineRpm, 200, 30000},
    {"engineBraking", &CarTuning::engineBraking, 0, kBig},
    {"reverseRatio", &CarTuning::reverseRatio, 0.1f, 50},
    {"finalDrive", &CarTuning::finalDrive, 0.1f, 50},
    {"shiftUpRpm", &CarTuning::shiftUpRpm, 100, 30000},
    {"shiftDownRpm", &CarTuning::shiftDownRpm, 100, 30000},
    {"shiftTime", &CarTuning::shiftTime, 0, 5},
    {"topSpeedKmh", &CarTuning::topSpeedKmh, 1, 1000},
    {"reverseTopSpeedKmh", &CarTuning::reverseTopSpeedKmh, 1, 1000},
    {"reverseBelowKmh", &CarTuning::reverseBelowKmh, 0, 100},
    {"brakeForce", &CarTuning::brakeForce, 0, kBig},
    {"handBrakeForce", &CarTuning::handBrakeForce, 0, kBig},
    {"handBrakeGrip", &CarTuning::handBrakeGrip, 0, 1},
    {"steerLock", &CarTuning::steerLock, 0, 80},
    {"steerLockAtSpeed", &CarTuning::steerLockAtSpeed, 0, 80},
    {"steerFadeKmh", &CarTuning::steerFadeKmh, 1, 1000},
    {"steerRate", &CarTuning::steerRate, 1, 10000},
    {"downforce", &CarTuning::downforce, 0, kBig},
    {"drag", &CarTuning::drag, 0, kBig},
    {"yawDamping", &CarTuning::yawDamping, 0, 100},
    {"flipDelay", &CarTuning::flipDelay, 0, 60},
    {"flipMaxSpeed", &CarTuning::flipMaxSpeed, 0, 100},
    {"leanMax", &CarTuning::leanMax, 0, 60},
    {"balanceRate", &CarTuning::balanceRate, 0, 100},
    {"markSlip", &CarTuning::markSlip, 0.01f, 100},
    {"fullScreechSlip", &CarTuning::fullScreechSlip, 0.01f, 100},
};

// Bad fields inside a wheel are reported without stopping, so the remaining fields and wheels are
// still checked. A wrong container or a wheel that isn't an object ends the read.
void ReadWheels(Reader& r, const json& j, CarTuning& t) {
    if (!j.is_array() || j.empty()) return r.Error("wheels", "expected a non-empty array");
    std::vector<CarWheelTuning> wheels;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string field = fmt::format("wheels[{}]", i);
        const json& w = j[i];
        if (!w.is_object()) return r.Error(field, "expected an object");
        CarWheelTuning out;
        for (auto it = w.begin(); it != w.end(); ++it) {
            const std::string f = field + "." + it.key();
            if (it.key() == "at") r.Point(*it, f, out.position);
            else if (it.key() == "radius") r.Number(*it, f, out.radius, 0.05f, 5);
            else if (it.key() == "width") r.Number(*it, f, out.width, 0.01f, 5);
            else if (it.key() == "front" || it.key() == "driven") {
                if (!it->is_boolean()) r.Error(f, "expected true or false");
                else (it.key() == "front" ? out.front : out.driven) = it->get<bool>();
            } else r.Error(f, "unknown field");
        }
        // Position is the one required wheel field; the others fall back to their defaults. This
        // tests presence only, since a malformed value has already been reported by Point.
        if (!w.contains("at")) r.Error(field, "needs \"at\"");
        wheels.push_back(out);
    }
    t.wheels = std::move(wheels);
}

// Stops at the first bad point, because the rising order can only be judged against a valid
// predecessor. The default curve is then still in `t`.
void ReadCurve(Reader& r, const json& j, CarTuning& t) {
    if (!j.is_array() || j.size() < 2) return r.Error("torqueCurve", "expected at least two [rpm, fraction] points");
    std::vector<std::pair<float, float>> curve;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string field = fmt::format("torqueCurve[{}]", i);
        if (!j[i].is_array() || j[i].size() != 2) return r.Error(field, "expected [rpm, fraction]");
        std::pair<float, float> p;
        if (!r.Number(j[i][0], field, p.first, 0, 30000) || !r.Number(j[i][1], field, p.second, 0, 10)) return;
        // Equal rpm is refused too, so neighbouring points always span a non-zero rpm range: 3000
        // followed by 3000 fails.
        if (!curve.empty() && p.first <= curve.back().first) return r.Error(field, "rpm must rise from point to point");
        curve.push_back(p);
    }
    t.torqueCurve = std::move(curve);
}

void ReadGears(Reader& r, const json& j, CarTuning& t) {
    if (!j.is_array() || j.empty() || j.size() > 12) return r.Error("gearRatios", "expected 1 to 12 ratios");
    std::vector<float> gears;
    for (size_t i = 0; i < j.size(); ++i) {
        float g = 0;
        if (!r.Number(j[i], fmt::format("gearRatios[{}]", i), g, 0.05f, 50)) return;
        // Strictly falling, so 3.2, 2.1, 2.1 is refused at the third gear.
        if (!gears.empty() && g >= gears.back()) return r.Error("gearRatios", "ratios must fall from gear to gear");
        gears.push_back(g);
    }
    t.gearRatios = std::move(gears);
}

}  // namespace

bool ParseCarTuning(const std::string& text, const std::string& source, CarTuning& out, std::vector<std::string>& errors) {
    Reader r{source, errors};
    // The last argument turns exceptions off; malformed text gives a discarded value, tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        r.Error("document", "not a JSON object");
        return false;
    }
    // Starts from the defaults, not from what `out` holds, so loading twice into one object never
    // mixes two documents.
    CarTuning t;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        if (key == "kind") {
            if (!it->is_string() || it->get<std::string>().empty()) r.Error(key, "expected a name");
            else t.kind = it->get<std::string>();
        } else if (key == "motorbike") {
            if (!it->is_boolean()) r.Error(key, "expected true or false");
            else t.motorbike = it->get<bool>();
        } else if (key == "hullSize") {
            // Point has already stored the size when the sign is checked. A bad one stays in `t`,
            // but the cleared `ok` keeps it from the caller.
            if (r.Point(*it, key, t.hullSize) && (t.hullSize.x <= 0 || t.hullSize.y <= 0 || t.hullSize.z <= 0))
                r.Error(key, "sizes must be positive");
        } else if (key == "wheels") {
            ReadWheels(r, *it, t);
        } else if (key == "torqueCurve") {
            ReadCurve(r, *it, t);
        } else if (key == "gearRatios") {
            ReadGears(r, *it, t);
        } else {
            bool known = false;
            for (const FloatField& f : kFloats) {
                if (key != f.name) continue;
                known = true;
                r.Number(*it, key, t.*(f.member), f.lo, f.hi);
            }
            if (!known) r.Error(key, "unknown field");
        }
    }
    // The default wheel list is empty, so even `{}` fails here although every other setting has a
    // default.
    if (t.wheels.empty()) r.Error("wheels", "a car needs wheels");
    bool driven = false;
    for (const CarWheelTuning& w : t.wheels) driven = driven || w.driven;
    if (!t.wheels.empty() && !driven) r.Error("wheels", "no wheel is driven");
    // Compares final values, defaults included. A document that sets only shiftUpRpm to 2000
    // fails, because the default shiftDownRpm is 2400.
    if (t.shiftDownRpm >= t.shiftUpRpm) r.Error("shiftDownRpm", "must be below shiftUpRpm");
    if (t.idleRpm >= t.redlineRpm) r.Error("idleRpm", "must be below redlineRpm");
    if (!r.ok) return false;
    out = std::move(t);
    return true;
}

bool LoadCarTuning(const std::string& dataRoot, const std::string& kind, CarTuning& out, std::vector<std::string>& errors) {
    // Kinds are plain names: nothing from outside may reach another folder through one.
    const bool plain = !kind.empty() && kind.size() <= 64 &&
                       kind.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
    // Neither dots nor slashes are in the allowed set, so `../x` stops here, before a path is
    // built. Capitals are refused as well.
    if (!plain) {
        errors.push_back(fmt::format("vehicles: \"{}\" is not a vehicle kind", kind));
        return false;
    }
    const std::string path = dataRoot + "/vehicles/" + kind + ".json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back(fmt::format("{}: cannot be read", path));
        return false;
    }
    std::stringstream text;
    // An empty file yields an empty string, which the parser then reports as not a JSON object.
    text << in.rdbuf();
    if (!ParseCarTuning(text.str(), path, out, errors)) return false;
    // A kind named in the document wins over the file name. ParseCarTuning rejects an empty one,
    // so empty here means the key was absent.
    if (out.kind.empty()) out.kind = kind;
    return true;
}

}  // namespace engine
