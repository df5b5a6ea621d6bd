/*
 * Turns look and picture JSON into checked structs, collecting text faults instead of stopping at
 * the first one. Directory loading feeds each file's text to the parser, which reads the file-wide
 * palette and face first, because looks depend on both, and then the two lists. Each list entry
 * gets its own fault collector: the readers fill a struct field by field and go on after a fault,
 * and the entry joins the shared library if its collector stayed empty. References between entries
 * are settled last, once every file is in, so a look can name a picture or model that is read
 * later.
 */
#include "game/content/WearableLookData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "game/core/DataRoot.h"

namespace game {

namespace {

using nlohmann::json;

// Bounds that keep a look about the size of a character and its meshes small; anything past
// them is a typo, not a design.
constexpr float kMaxPlace = 10;    // positions, face points, lifts
constexpr float kMaxScale = 10;    // scales, sizes, radii
// Angles are accepted from -360 to 360, so an arc can be written as -30 to 30 as well as 330 to
// 390 would be refused.
constexpr float kMaxAngle = 360;   // euler angles and arc ends, degrees
// Also bounds the slant of stripes, on both sides of zero.
constexpr int kMaxGrid = 256;      // spot grids and stripe counts
constexpr size_t kMaxList = 64;    // colours of a spot layer, waves of a blotch layer

const std::map<std::string, LookShape, std::less<>> kShapes = {
    {"sphere", LookShape::Sphere}, {"box", LookShape::Box},   {"rounded", LookShape::Rounded},
    {"cylinder", LookShape::Cylinder}, {"cone", LookShape::Cone}, {"ring", LookShape::Ring},
    {"capsule", LookShape::Capsule}, {"arc", LookShape::Arc}};
const std::map<std::string, PaintKind, std::less<>> kPaints = {
    {"solid", PaintKind::Solid},       {"rect", PaintKind::Rect},   {"spots", PaintKind::Spots},
    {"stripes", PaintKind::Stripes},   {"blotches", PaintKind::Blotches}, {"sheen", PaintKind::Sheen},
    {"ellipse", PaintKind::Ellipse}};
// Lookup is exact and case matters: "Ball" is found, "ball" is reported as an unknown mesh type.
// The other tables use lower-case names.
const std::map<std::string, MeshType, std::less<>> kMeshTypes = {
    {"Ball", MeshType::Ball}, {"Cube", MeshType::Cube}, {"Disk", MeshType::Disk}, {"Mesh", MeshType::Mesh}};
const std::map<std::string, LookFace, std::less<>> kFaces = {
    {"none", LookFace::None}, {"eyes", LookFace::Eyes}, {"smile", LookFace::Smile}};

using Palette = std::map<std::string, engine::Color, std::less<>>;

// The faults of one entry, each with the path of the field it sits in. An entry with any is
// left out whole, so a half-read look never shows.
class Checker {
public:
    explicit Checker(std::string prefix) : prefix_(std::move(prefix)) {}

    // Recording a fault does not stop the reader, so one pass can report several faults of the
    // same entry. An empty field gives "prefix: what", for faults of the entry as a whole.
    void Error(const std::string& field, const std::string& what) {
        errors_.push_back(field.empty() ? fmt::format("{}: {}", prefix_, what)
                                        : fmt::format("{}: {}: {}", prefix_, field, what));
    }
    // ReadList decides by this whether the entry is kept, so a reader that finds a fault must call
    // Error; leaving a default in place is not enough.
    bool ok() const { return errors_.empty(); }
    std::vector<std::string>& errors() { return errors_; }

    // Only the named fields may be there: a misspelt one would otherwise be silently ignored.
    void Known(const json& obj, const std::string& path, std::initializer_list<std::string_view> keys) {
        // The object must really be one: key() throws on the iterator of an array or a plain
        // value, so callers test is_object() first.
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                Error(Join(path, it.key()), "unknown field");
    }

    // The pointer goes into the document itself and holds while that document lives unchanged. A
    // missing required key is reported at the parent's path, since the key has no path of its own
    // yet. A key holding null counts as present and fails later on its type.
    const json* Field(const json& obj, const std::string& path, const char* key, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Error(path, fmt::format("missing \"{}\"", key));
            return nullptr;
        }
        return &*it;
    }

    // A finite number in [lo, hi] (above lo when `openLo`).
    std::optional<float> Number(const json& v, const std::string& path, float lo, float hi, bool openLo = false) {
        // A quoted number such as "2" is refused here, not converted.
        if (!v.is_number()) {
            Error(path, "expected a number");
            return std::nullopt;
        }
        const double d = v.get<double>();
        // NaN compares false with both bounds, so the range test below would let it through.
        if (!std::isfinite(d)) {
            Error(path, "not a finite number");
            return std::nullopt;
        }
        // With lo 0 and hi 10, a value of 0 passes a closed range and fails an open one, whose
        // message then shows "(0, 10]". The test runs on the double, before the value is narrowed.
        if (d > hi || (openLo ? d <= lo : d < lo)) {
            Error(path, fmt::format("{} is out of range {}{}, {}]", d, openLo ? "(" : "[", lo, hi));
            return std::nullopt;
        }
        return static_cast<float>(d);
    }
    // An absent or faulty field leaves `out` as it was. For optional fields the member
    // initialisers in the header are therefore the format's defaults, and changing one changes
    // what existing files mean.
    void Number(const json& obj, const std::string& path, const char* key, float& out, float lo, float hi,
                bool required, bool openLo = false) {
        if (const json* v = Field(obj, path, key, required))
            if (auto n = Number(*v, Join(path, key), lo, hi, openLo)) out = *n;
    }
    void Int(const json& obj, const std::string& path, const char* key, int& out, int lo, int hi) {
        const json* v = Field(obj, path, key, true);
        if (!v) return;
        // A number written as 3.0 is parsed as floating point and refused, although its value is
        // whole.
        if (!v->is_number_integer()) return Error(Join(path, key), "expected a whole number");
        // The range is tested in 64 bits before narrowing: 4294967297 is refused as it stands,
        // where an int might have turned it into 1.
        const auto n = v->get<int64_t>();
        if (n < lo || n > hi) return Error(Join(path, key), fmt::format("{} is out of range [{}, {}]", n, lo, hi));
        out = static_cast<int>(n);
    }
    // `n` numbers, each in range.
    template <size_t N>
    bool Numbers(const json& v, const std::string& path, std::array<float, N>& out, float lo, float hi,
                 bool openLo = false) {
        // A wrong length gives one fault for the whole array, and no element is looked at.
        if (!v.is_array() || v.size() != N) {
            Error(path, fmt::format("expected {} numbers", N));
            return false;
        }
        // The loop carries on after a bad element so that each one is reported with its index, as
        // in "parts[0].at[2]". On false `out` may be half filled, so callers must use it only when
        // the result is true.
        bool good = true;
        for (size_t i = 0; i < N; ++i) {
            auto n = Number(v[i], fmt::format("{}[{}]", path, i), lo, hi, openLo);
            if (n) out[i] = *n;
            else good = false;
        }
        return good;
    }
    // All or nothing: the numbers go through a local array, and `out` changes only if all three
    // passed.
    void Vec3(const json& obj, const std::string& path, const char* key, engine::Vector3& out, float lo, float hi,
              bool required, bool openLo = false) {
        const json* v = Field(obj, path, key, required);
        std::array<float, 3> a{};
        if (v && Numbers(*v, Join(path, key), a, lo, hi, openLo)) out = {a[0], a[1], a[2]};
    }
    void Vec2(const json& obj, const std::string& path, const char* key, engine::Vector2& out, float lo, float hi,
              bool required, bool openLo = false) {
        const json* v = Field(obj, path, key, required);
        std::array<float, 2> a{};
        if (v && Numbers(*v, Join(path, key), a, lo, hi, openLo)) out = {a[0], a[1]};
    }
    // Always optional. Numbers and strings are not taken as truth values, so 1 or "true" is a
    // fault.
    void Bool(const json& obj, const std::string& path, const char* key, bool& out) {
        const json* v = Field(obj, path, key, false);
        if (!v) return;
        if (!v->is_boolean()) return Error(Join(path, key), "expected true or false");
        out = v->get<bool>();
    }
    void String(const json& obj, const std::string& path, const char* key, std::string& out, bool required) {
        const json* v = Field(obj, path, key, required);
        if (!v) return;
        // An empty string is refused, which lets the readers treat an empty member as "not given",
        // as ReadLook does with texture, helmet and modelOf.
        if (!v->is_string() || v->get<std::string>().empty()) return Error(Join(path, key), "expected a name");
        out = v->get<std::string>();
    }
    // Reads the text through String, then looks it up. Empty text means the key was absent or
    // String has already reported it, so nothing is added and `out` keeps the value the caller put
    // there.
    template <class E>
    void Name(const json& obj, const std::string& path, const char* key, const std::map<std::string, E, std::less<>>& names,
              E& out, bool required, const char* what) {
        std::string text;
        String(obj, path, key, text, required);
        if (text.empty()) return;
        auto it = names.find(text);
        if (it == names.end()) return Error(Join(path, key), fmt::format("unknown {} \"{}\"", what, text));
        out = it->second;
    }

    // A colour: [r, g, b] or [r, g, b, a] in 0..1, or a name from the file's palette.
    std::optional<engine::Color> Colour(const json& v, const std::string& path, const Palette* palette) {
        // Without a palette a string falls through to the array test and is refused there. Picture
        // layers and the palette's own entries are read that way, so they need literal numbers.
        if (v.is_string() && palette) {
            auto it = palette->find(v.get<std::string>());
            if (it != palette->end()) return it->second;
            Error(path, fmt::format("unknown colour \"{}\"", v.get<std::string>()));
            return std::nullopt;
        }
        if (!v.is_array() || v.size() < 3 || v.size() > 4) {
            Error(path, palette ? "expected [r, g, b], [r, g, b, a] or a palette name" : "expected [r, g, b] or [r, g, b, a]");
            return std::nullopt;
        }
        // Alpha starts at 1, so [0.2, 0.4, 0.6] is opaque; a fourth number replaces it.
        float c[4] = {0, 0, 0, 1};
        bool good = true;
        for (size_t i = 0; i < v.size(); ++i) {
            auto n = Number(v[i], fmt::format("{}[{}]", path, i), 0, 1);
            if (n) c[i] = *n;
            else good = false;
        }
        if (!good) return std::nullopt;
        return engine::Color{c[0], c[1], c[2], c[3]};
    }
    void Colour(const json& obj, const std::string& path, const char* key, engine::Color& out, const Palette* palette) {
        if (const json* v = Field(obj, path, key, true))
            if (auto c = Colour(*v, Join(path, key), palette)) out = *c;
    }

    // An empty path stands for the entry's top level: "" and "size" give "size", while "parts[2]"
    // and "at" give "parts[2].at".
    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

private:
    // The start of each message: "file: entry" for a list entry, the file's name alone for faults
    // of the document's top level.
    std::string prefix_;
    std::vector<std::string> errors_;
};

// ---------------------------------------------------------------- looks

void ReadPart(Checker& c, const json& p, const std::string& path, const Palette& palette, LookDef& look) {
    // Needs look.face to be settled already, because both branches refuse parts on the face of a
    // look that has none.
    if (!p.is_object()) return c.Error(path, "expected an object");
    LookPart part;
    c.Name(p, path, "shape", kShapes, part.shape, true, "shape");
    c.Colour(p, path, "color", part.color, &palette);
    c.Bool(p, path, "glow", part.glow);
    // The shape decides which fields are allowed. If it could not be read it is still Sphere, so
    // an arc with a misspelt shape also gets its radius and angles reported as unknown fields.
    if (part.shape == LookShape::Arc) {
        c.Known(p, path, {"shape", "color", "glow", "radius", "from", "to", "thick", "lift"});
        c.Number(p, path, "radius", part.radius, 0, kMaxScale, true, true);
        c.Number(p, path, "thick", part.thick, 0, kMaxScale, true, true);
        // The two ends are checked one by one and not against each other, so `from` may be larger
        // than `to`.
        c.Number(p, path, "from", part.from, -kMaxAngle, kMaxAngle, true);
        c.Number(p, path, "to", part.to, -kMaxAngle, kMaxAngle, true);
        c.Number(p, path, "lift", part.lift, -kMaxPlace, kMaxPlace, false);
        // Its balls sit on the face.
        if (look.face == LookFace::None) c.Error(path, "an arc lies on the face: the look needs \"wornOn\"");
    } else {
        c.Known(p, path, {"shape", "color", "glow", "at", "scale", "euler", "onFace"});
        c.Vec3(p, path, "at", part.at, -kMaxPlace, kMaxPlace, true);
        // A zero scale would leave the normals undefined.
        c.Vec3(p, path, "scale", part.scale, 0, kMaxScale, true, true);
        c.Vec3(p, path, "euler", part.euler, -kMaxAngle, kMaxAngle, false);
        // Takes two forms. True puts the part on the face at its own x and y, leaving faceAt
        // unset; a pair such as [0.1, -0.2] does the same but names the point of the face itself.
        // False is the same as leaving the field out.
        if (const json* face = c.Field(p, path, "onFace", false)) {
            const std::string fp = Checker::Join(path, "onFace");
            if (face->is_boolean()) {
                part.onFace = face->get<bool>();
            } else {
                // If the pair is faulty onFace stays false, so the missing "wornOn" is not
                // reported on top of it.
                std::array<float, 2> a{};
                if (c.Numbers(*face, fp, a, -kMaxPlace, kMaxPlace)) {
                    part.onFace = true;
                    part.faceAt = engine::Vector2{a[0], a[1]};
                }
            }
            if (part.onFace && look.face == LookFace::None)
                c.Error(fp, "a part on the face needs the look's \"wornOn\"");
        }
    }
    // A part with faults is added too. The look is dropped whole in that case, and the part still
    // counts when ReadLook asks whether the look has a model.
    look.parts.push_back(part);
}

// The order of reading matters. The face comes before the parts, which are checked against it, and
// the rules that join several fields run after the fields they compare.
void ReadLook(Checker& c, const json& o, const Palette& palette, LookFace fileFace, LookDef& look) {
    c.Known(o, "", {"id", "parts", "size", "wornOn", "helmet", "meshType", "texture", "modelOf", "muzzle", "shells",
                  "flame", "vehicleKind", "wheels", "wheelLook"});
    // The file's face is the starting value, and the look's own "wornOn" replaces it. A look in a
    // file worn on the eyes can opt out with "none".
    look.face = fileFace;
    c.Name(o, "", "wornOn", kFaces, look.face, false, "place");
    c.Number(o, "", "size", look.size, 0, kMaxScale, false, true);
    c.String(o, "", "helmet", look.helmet, false);
    c.String(o, "", "texture", look.texture, false);
    c.String(o, "", "modelOf", look.modelOf, false);
    // These points are optional values, so each is set only when its key is there. Absence has to
    // stay distinct from a point at the origin.
    for (auto [key, point] : {std::pair{"muzzle", &look.muzzle}, std::pair{"shells", &look.shells},
                              std::pair{"flame", &look.flame}}) {
        if (!o.contains(key)) continue;
        engine::Vector3 at;
        c.Vec3(o, "", key, at, -kMaxPlace, kMaxPlace, true);
        *point = at;
    }
    c.String(o, "", "vehicleKind", look.vehicleKind, false);
    c.String(o, "", "wheelLook", look.wheelLook, false);
    if (const json* wheels = c.Field(o, "", "wheels", false)) {
        if (!wheels->is_array()) {
            c.Error("wheels", "expected an array");
        } else {
            for (size_t i = 0; i < wheels->size(); ++i) {
                const std::string wp = fmt::format("wheels[{}]", i);
                const json& w = (*wheels)[i];
                if (!w.is_object()) {
                    c.Error(wp, "expected an object");
                    continue;
                }
                c.Known(w, wp, {"at", "radius", "width"});
                LookDef::Wheel wheel;
                c.Vec3(w, wp, "at", wheel.at, -kMaxPlace, kMaxPlace, true);
                c.Number(w, wp, "radius", wheel.radius, 0, kMaxScale, true, true);
                c.Number(w, wp, "width", wheel.width, 0, kMaxScale, true, true);
                look.wheels.push_back(wheel);
            }
        }
    }
    // Both or neither. An empty "wheels" array counts as no wheels, so with a "vehicleKind" it is
    // a fault.
    if (look.vehicleKind.empty() != look.wheels.empty())
        c.Error("wheels", "a vehicle look has both \"vehicleKind\" and \"wheels\"");
    if (o.contains("meshType")) {
        // The presence of "meshType" makes the look a skin even when its value is wrong; a bad
        // value then gives its own fault and no second one about the texture.
        look.isSkin = true;
        c.Name(o, "", "meshType", kMeshTypes, look.meshType, true, "mesh type");
    } else if (!look.texture.empty()) {
        c.Error("texture", "only a skin (one with \"meshType\") has a texture");
    }
    if (const json* parts = c.Field(o, "", "parts", false)) {
        if (!parts->is_array()) {
            c.Error("parts", "expected an array");
        } else {
            for (size_t i = 0; i < parts->size(); ++i)
                ReadPart(c, (*parts)[i], fmt::format("parts[{}]", i), palette, look);
        }
    }
    // Must come after both the parts and the helmet have been read, since either one gives the
    // look a model.
    const bool model = !look.parts.empty() || !look.helmet.empty();
    if (!look.modelOf.empty() && (model || look.isSkin))
        c.Error("modelOf", "a look that copies another's model has no parts, helmet or skin data of its own");
    // The appearance copies only a Mesh skin's object as the body; a model on any other would never show.
    if (look.isSkin && look.meshType != MeshType::Mesh && model)
        c.Error("parts", "only a Mesh skin has a model of its own");
}

// ---------------------------------------------------------------- pictures

void ReadLayer(Checker& c, const json& l, const std::string& path, PaintLayer& layer) {
    // Fills the one layer it is handed. Members that belong to other paint kinds keep their
    // defaults.
    if (!l.is_object()) return c.Error(path, "expected an object");
    c.Name(l, path, "kind", kPaints, layer.kind, true, "paint kind");
    // The bad kind has been reported by now, but layer.kind is still Solid. Going on would check
    // the fields as those of a solid layer and report good ones as unknown. The contains() test
    // has to come first, because [] on a const object requires the key to exist.
    if (!l.contains("kind") || !l["kind"].is_string() || !kPaints.count(l["kind"].get<std::string>())) return;
    switch (layer.kind) {
        case PaintKind::Solid:
            c.Known(l, path, {"kind", "color"});
            c.Colour(l, path, "color", layer.color, nullptr);
            break;
        case PaintKind::Rect:
            c.Known(l, path, {"kind", "color", "u", "v"});
            c.Colour(l, path, "color", layer.color, nullptr);
            c.Vec2(l, path, "u", layer.u, 0, 1, false);
            c.Vec2(l, path, "v", layer.v, 0, 1, false);
            // An omitted range is 0 to 1 and passes. Equal ends are refused as well, because [0.3,
            // 0.3] would cover nothing; a range such as [0.9, 0.1] does not wrap round the ball.
            if (layer.u.x >= layer.u.y || layer.v.x >= layer.v.y) c.Error(path, "each range runs from low to high");
            break;
        case PaintKind::Spots: {
            c.Known(l, path, {"kind", "colors", "cols", "rows", "radius"});
            c.Int(l, path, "cols", layer.cols, 1, kMaxGrid);
            c.Int(l, path, "rows", layer.rows, 1, kMaxGrid);
            c.Number(l, path, "radius", layer.radius, 0, 1, true, true);
            const json* colors = c.Field(l, path, "colors", true);
            if (!colors) break;
            const std::string cp = Checker::Join(path, "colors");
            // The colours are taken in turn over the spots, so an empty list would leave nothing
            // to choose from.
            if (!colors->is_array() || colors->empty() || colors->size() > kMaxList) {
                c.Error(cp, fmt::format("expected 1 to {} colours", kMaxList));
                break;
            }
            for (size_t i = 0; i < colors->size(); ++i)
                if (auto col = c.Colour((*colors)[i], fmt::format("{}[{}]", cp, i), nullptr)) layer.colors.push_back(*col);
            break;
        }
        case PaintKind::Stripes: {
            c.Known(l, path, {"kind", "color", "across", "count", "width", "wave", "slant", "taper"});
            c.Colour(l, path, "color", layer.color, nullptr);
            std::string across;
            c.String(l, path, "across", across, true);
            // Stripes across u are the default, so "u" needs no action; a missing "across" has
            // been reported by String and leaves the text empty.
            if (across == "v") layer.acrossV = true;
            else if (!across.empty() && across != "u") c.Error(Checker::Join(path, "across"), "expected \"u\" or \"v\"");
            // A real number, not an Int: 2.5 stripes are allowed, but 0 is not.
            c.Number(l, path, "count", layer.count, 0, kMaxGrid, true, true);
            // The width is compared with a fraction of a stripe's period, hence 0 to 1: 0.25
            // paints a quarter of each period before any taper.
            c.Number(l, path, "width", layer.width, 0, 1, true);
            c.Number(l, path, "slant", layer.slant, -kMaxGrid, kMaxGrid, false);
            // The wave is optional as a whole, but once given it needs both numbers. Without it
            // the amplitude stays 0 and the stripes run straight. The taper below follows the same
            // rule with its rate.
            if (const json* wave = c.Field(l, path, "wave", false)) {
                const std::string wp = Checker::Join(path, "wave");
                if (!wave->is_object()) {
                    c.Error(wp, "expected an object");
                } else {
                    c.Known(*wave, wp, {"amplitude", "frequency"});
                    c.Number(*wave, wp, "amplitude", layer.amplitude, -kMaxPlace, kMaxPlace, true);
                    c.Number(*wave, wp, "frequency", layer.frequency, -1000, 1000, true);
                }
            }
            if (const json* taper = c.Field(l, path, "taper", false)) {
                const std::string tp = Checker::Join(path, "taper");
                if (!taper->is_object()) {
                    c.Error(tp, "expected an object");
                } else {
                    c.Known(*taper, tp, {"centre", "rate"});
                    c.Number(*taper, tp, "centre", layer.taperCentre, 0, 1, true);
                    c.Number(*taper, tp, "rate", layer.taperRate, 0, 100, true);
                }
            }
            break;
        }
        case PaintKind::Blotches: {
            c.Known(l, path, {"kind", "color", "waves", "above"});
            c.Colour(l, path, "color", layer.color, nullptr);
            // Each wave adds a product of two sines, between -1 and 1, so even 64 waves sum to
            // between -64 and 64. The bounds leave room for any threshold that makes a difference.
            c.Number(l, path, "above", layer.above, -100, 100, true);
            const json* waves = c.Field(l, path, "waves", true);
            if (!waves) break;
            const std::string wp = Checker::Join(path, "waves");
            if (!waves->is_array() || waves->empty() || waves->size() > kMaxList) {
                c.Error(wp, fmt::format("expected 1 to {} waves", kMaxList));
                break;
            }
            // Each wave is the four numbers a, b, c, d of the header's formula, in that order.
            for (size_t i = 0; i < waves->size(); ++i) {
                std::array<float, 4> w{};
                if (c.Numbers((*waves)[i], fmt::format("{}[{}]", wp, i), w, -1000, 1000)) layer.waves.push_back(w);
            }
            break;
        }
        case PaintKind::Sheen:
            c.Known(l, path, {"kind", "from", "to", "u", "v"});
            // The keys and the members differ here: "from" is kept in `color`, and "u" and "v" go
            // to `su` and `sv`, the turns along each axis, not to the ranges `u` and `v` that Rect
            // uses.
            c.Colour(l, path, "from", layer.color, nullptr);
            c.Colour(l, path, "to", layer.to, nullptr);
            c.Number(l, path, "u", layer.su, -100, 100, true);
            c.Number(l, path, "v", layer.sv, -100, 100, true);
            break;
        case PaintKind::Ellipse:
            c.Known(l, path, {"kind", "color", "centre", "radius", "within", "shade"});
            c.Colour(l, path, "color", layer.color, nullptr);
            c.Vec2(l, path, "centre", layer.centre, 0, 1, true);
            // Two radii, one for each axis, kept apart from the single `radius` of Spots. Zero is
            // refused because the ellipse test divides by them.
            c.Vec2(l, path, "radius", layer.radii, 0, kMaxScale, true, true);
            c.Number(l, path, "within", layer.within, 0, 100, false, true);
            if (const json* shade = c.Field(l, path, "shade", false)) {
                const std::string sp = Checker::Join(path, "shade");
                if (!shade->is_object()) {
                    c.Error(sp, "expected an object");
                } else {
                    // Set by the presence of the object, so that an ellipse without "shade" keeps
                    // its flat colour.
                    layer.shaded = true;
                    c.Known(*shade, sp, {"color", "amount"});
                    c.Colour(*shade, sp, "color", layer.shade, nullptr);
                    c.Number(*shade, sp, "amount", layer.shadeAmount, 0, 1, true);
                }
            }
            break;
    }
}

// The layers keep the order of the file, which matters: the first that covers a texel colours it,
// so a solid layer hides whatever comes after it.
void ReadPicture(Checker& c, const json& o, PictureDef& pic) {
    c.Known(o, "", {"id", "paint"});
    const json* paint = c.Field(o, "", "paint", true);
    if (!paint) return;
    if (!paint->is_array() || paint->empty()) return c.Error("paint", "expected a list of layers");
    // Each layer is built in place and handed over by reference. That reference lasts only until
    // the next emplace_back, so ReadLayer must not keep it.
    for (size_t i = 0; i < paint->size(); ++i)
        ReadLayer(c, (*paint)[i], fmt::format("paint[{}]", i), pic.layers.emplace_back());
}

// The entry's name in messages: its id when it has a usable one.
std::string EntryName(const json& o, const char* list, size_t i) {
    // Runs before ReadList has checked the entry's type, so it has to cope with any JSON value.
    // The fourth look without a usable id is called "looks[3]".
    if (o.is_object()) {
        auto it = o.find("id");
        if (it != o.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    }
    return fmt::format("{}[{}]", list, i);
}

// Reads one named array into `list`, which may already hold entries of earlier files. `read` fills
// in what is special to the type; the id, the source, duplicates and the final keep-or-drop are
// handled here alike for looks and pictures.
template <class Def, class Read>
void ReadList(const json& doc, const char* key, const std::string& source, std::vector<Def>& list,
              std::vector<std::string>& errors, Read&& read) {
    auto arr = doc.find(key);
    // A file may hold looks without pictures or the other way round, so a missing list is no
    // fault.
    if (arr == doc.end()) return;
    if (!arr->is_array()) {
        errors.push_back(fmt::format("{}: {}: expected an array", source, key));
        return;
    }
    for (size_t i = 0; i < arr->size(); ++i) {
        const json& o = (*arr)[i];
        Checker c(fmt::format("{}: {}", source, EntryName(o, key, i)));
        Def def;
        def.file = source;
        if (!o.is_object()) {
            c.Error("", "expected an object");
        } else {
            c.String(o, "", "id", def.id, true);
            read(c, o, def);
            // The list holds accepted entries only, so an id whose first use was faulty is still
            // free for a later entry. Looks and pictures are separate lists and may share an id.
            if (!def.id.empty() && std::any_of(list.begin(), list.end(), [&](const Def& d) { return d.id == def.id; })) {
                const Def& first = *std::find_if(list.begin(), list.end(), [&](const Def& d) { return d.id == def.id; });
                c.Error("id", fmt::format("duplicate id (first in {})", first.file));
            }
        }
        // The definition is moved from here on, so checks that read it belong above this line.
        if (c.ok()) list.push_back(std::move(def));
        else errors.insert(errors.end(), c.errors().begin(), c.errors().end());
    }
}

}  // namespace

// A linear search. The pointer goes into the vector and is invalid once looks are added or
// removed; null means there is no such look.
const LookDef* LookLibrary::FindLook(const std::string& id) const {
    for (const LookDef& l : looks)
        if (l.id == id) return &l;
    return nullptr;
}

const PictureDef* LookLibrary::FindPicture(const std::string& id) const {
    for (const PictureDef& p : pictures)
        if (p.id == id) return &p;
    return nullptr;
}

// May be called for several texts with the same library. It leaves references between entries
// unchecked, so ResolveLooks has to run after the last call.
void ParseLooksJson(const std::string& text, const std::string& source, LookLibrary& into) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // Bad syntax or a number too big for a double. The message carries the line and
        // column where it has them; its exception tag does not help.
        std::string what = e.what();
        if (auto at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
        into.errors.push_back(fmt::format("{}: not valid JSON: {}", source, what));
        return;
    }
    if (!doc.is_object()) {
        into.errors.push_back(fmt::format("{}: not a JSON object", source));
        return;
    }
    // Faults found by this checker do not stop the file: its looks and pictures are still read,
    // each with a checker of its own.
    Checker file(source);
    file.Known(doc, "", {"palette", "wornOn", "looks", "pictures"});
    LookFace fileFace = LookFace::None;
    file.Name(doc, "", "wornOn", kFaces, fileFace, false, "place");
    // A bad palette colour is reported here; the parts naming it are reported (and left out) in turn.
    Palette palette;
    // Read ahead of the looks because a part's colour name is replaced by its value at once, with
    // no later lookup. The palette lasts for this one file, so its names cannot be used from
    // another.
    if (const json* pal = file.Field(doc, "", "palette", false)) {
        if (!pal->is_object()) {
            file.Error("palette", "expected an object");
        } else {
            for (auto it = pal->begin(); it != pal->end(); ++it)
                if (auto col = file.Colour(it.value(), "palette." + it.key(), nullptr)) palette[it.key()] = *col;
        }
    }
    into.errors.insert(into.errors.end(), file.errors().begin(), file.errors().end());

    ReadList(doc, "looks", source, into.looks, into.errors,
             [&](Checker& c, const json& o, LookDef& look) { ReadLook(c, o, palette, fileFace, look); });
    ReadList(doc, "pictures", source, into.pictures, into.errors,
             [&](Checker& c, const json& o, PictureDef& pic) { ReadPicture(c, o, pic); });
}

// Drops looks whose references fail. The helmets go first, so that the second loop can also refuse
// a copy of a look that is being dropped: if B's helmet picture is missing, A with modelOf B goes
// too.
void ResolveLooks(LookLibrary& lib) {
    std::set<std::string> drop;
    for (const LookDef& l : lib.looks) {
        if (!l.helmet.empty() && !lib.FindPicture(l.helmet)) {
            lib.errors.push_back(fmt::format("{}: {}: helmet: no picture \"{}\"", l.file, l.id, l.helmet));
            drop.insert(l.id);
        }
    }
    for (const LookDef& l : lib.looks) {
        if (l.modelOf.empty()) continue;
        const LookDef* model = lib.FindLook(l.modelOf);
        // A model may not be a copy itself, which rules out chains, loops and a look naming
        // itself. It also makes one pass enough: this loop drops only copies, and those are
        // refused as models whatever their order.
        if (!model || !model->modelOf.empty() || drop.count(l.modelOf)) {
            lib.errors.push_back(fmt::format("{}: {}: modelOf: no look \"{}\" with a model of its own", l.file, l.id, l.modelOf));
            drop.insert(l.id);
        }
    }
    // Removal waits until both loops are done, since erasing earlier would upset the iteration and
    // the pointers FindLook returns.
    std::erase_if(lib.looks, [&](const LookDef& l) { return drop.count(l.id) > 0; });
}

LookLibrary LoadLooksDir(const std::string& dir) {
    LookLibrary lib;
    const auto files = JsonFilesIn(dir, "looks", lib.errors);
    // Without a file list there is nothing to parse, and the empty library goes back with whatever
    // errors it holds.
    if (!files) return lib;
    for (const std::filesystem::path& path : *files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        // Catches a file that could not be opened. An empty file passes, because only `buf` fails
        // when nothing is copied, and is then reported as invalid JSON.
        if (!in) {
            lib.errors.push_back(fmt::format("{}: cannot be read", path.filename().string()));
            continue;
        }
        // The order of the files decides which of two entries with the same id is kept: the one
        // read first.
        ParseLooksJson(buf.str(), path.filename().string(), lib);
    }
    // Must follow the loop: run after each file, it would drop looks whose picture or model is in
    // a file still to come.
    ResolveLooks(lib);
    return lib;
}

}  // namespace game
