#pragma once
// The wardrobe's looks as data (data/looks/*.json): each look is a list of placed primitives, each
// skin picture a stack of paint layers. This reads and checks the files; WearableLooks builds the
// meshes and pictures from what it returns. docs/character.md shows the format.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "game/catalog/Catalog.h"

namespace game {

// The unit primitives a look is made of; `Arc` is a curved line of small balls on the face.
enum class LookShape { Sphere, Box, Rounded, Cylinder, Cone, Ring, Capsule, Arc };

// Where a look is worn, for parts placed against the face: the eyes' or the smile's pivot.
enum class LookFace { None, Eyes, Smile };

struct LookPart {
    LookShape shape = LookShape::Sphere;
    engine::Vector3 at;
    engine::Vector3 scale{1, 1, 1};
    engine::Vector3 euler;
    engine::Color color;
    bool glow = false;  // in the unlit glowing part rather than the lit one
    // On the face: `at.z` is measured from the body's surface in front of `faceAt` (the part's
    // own x, y unless given), so features sit on the squeezed ball.
    bool onFace = false;
    std::optional<engine::Vector2> faceAt;
    // An arc: balls of `thick` along a circle of `radius` from `from` to `to` degrees, its
    // centre `radius + lift` above the pivot.
    float radius = 0, from = 0, to = 0, thick = 0, lift = 0;
};

struct LookDef {
    std::string id;    // the template name
    std::string file;  // where it was read, for messages
    float size = 1;    // everything scaled by this about the look's origin
    LookFace face = LookFace::None;
    std::vector<LookPart> parts;
    // A copy of the ball body wearing this picture (the astronaut's helmet).
    std::string helmet;
    // A skin object: carries the kind and the picture the appearance reads.
    bool isSkin = false;
    MeshType meshType = MeshType::Ball;
    std::string texture;
    // The same model as that look, without its skin data (the catalog's body names).
    std::string modelOf;
    // A weapon's model: where its shots leave and where its spent shells fly out (none: it has none).
    std::optional<engine::Vector3> muzzle, shells;
    // Where a flame weapon's fire leaves the nozzle (it burns while the trigger is held).
    std::optional<engine::Vector3> flame;
    // A vehicle's body: the kind whose physics it dresses, its display wheels (centres at rest in
    // the car's space, the mounts of that kind's wheels) and the look each wheel is built from.
    struct Wheel {
        engine::Vector3 at;
        float radius = 0.35f;
        float width = 0.2f;
    };
    std::string vehicleKind;
    std::vector<Wheel> wheels;
    std::string wheelLook;
};

enum class PaintKind { Solid, Rect, Spots, Stripes, Blotches, Sheen, Ellipse };

// One layer of a picture, in the ball's UVs (u round the ball, 0.25 the face; v from the bottom).
// The first layer of a picture that covers a texel colours it.
struct PaintLayer {
    PaintKind kind = PaintKind::Solid;
    engine::Color color;
    // Rect: lo < u < hi and lo < v < hi.
    engine::Vector2 u{0, 1}, v{0, 1};
    // Spots: round spots on a grid, every other row shifted; coloured in turn from `colors`.
    int cols = 1, rows = 1;
    float radius = 0;
    std::vector<engine::Color> colors;
    // Stripes across u or v: frac(across * count + amplitude * sin(along * frequency) + slant * along)
    // below `width`, which shrinks by `taperRate` of itself per unit away from `taperCentre` along.
    bool acrossV = false;
    float count = 1, width = 0, amplitude = 0, frequency = 0, slant = 0;
    float taperCentre = 0, taperRate = 0;
    // Blotches: sum of sin(u * a + b) * sin(v * c + d) above `above`.
    std::vector<std::array<float, 4>> waves;
    float above = 0;
    // Sheen: from -> to by the square of a sine wave running u * su + v * sv turns.
    engine::Color to;
    float su = 0, sv = 0;
    // Ellipse: ((u - cu) / ru)^2 + ((v - cv) / rv)^2 below `within`; shaded towards `shade` by
    // `shadeAmount` times the height above its centre.
    engine::Vector2 centre, radii;
    float within = 1;
    bool shaded = false;
    engine::Color shade;
    float shadeAmount = 0;
};

struct PictureDef {
    std::string id;  // the texture name skins use
    std::string file;
    std::vector<PaintLayer> layers;
};

struct LookLibrary {
    std::vector<LookDef> looks;
    std::vector<PictureDef> pictures;
    // One line per bad entry or file: "file: look: field: what". A bad entry is left out.
    std::vector<std::string> errors;

    const LookDef* FindLook(const std::string& id) const;
    const PictureDef* FindPicture(const std::string& id) const;
};

// Adds one document's looks and pictures to `into`; `source` names it in messages. An id that is
// already there is reported and the later entry left out.
void ParseLooksJson(const std::string& text, const std::string& source, LookLibrary& into);
// Checks what needs the whole library (a model or helmet picture that is not there) and leaves
// those entries out.
void ResolveLooks(LookLibrary& lib);
// Every *.json in `dir`, in name order, then resolved.
LookLibrary LoadLooksDir(const std::string& dir);

}  // namespace game
