// The wardrobe's looks as data: what the loader reports for a bad entry (and that the rest still
// loads), that the shipped looks cover the catalog, and that the shipped looks build the meshes
// and pictures they were drawn with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"
#include "game/character/PlayerClothingManager.h"
#include "game/content/WeaponLooks.h"
#include "game/content/WearableLookData.h"
#include "game/content/WearableLooks.h"
#include "game/catalog/CatalogLoader.h"
#include "tests/store/TempDir.h"

using namespace game;
using ::testing::HasSubstr;

namespace {

// The data root, not the looks folder: LoadLooksDir and LoadCatalogDir are handed a subfolder of
// it, while RegisterWearableLooks takes the root itself and looks for "looks" below it.
const std::string kData = std::string(TT_SOURCE_DIR) + "/data";

// Its colour is a palette name, so it loads only in a document whose palette defines "ink";
// Document supplies one.
constexpr const char* kGoodLook =
    R"({"id": "Good", "parts": [{"shape": "sphere", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink"}]})";
constexpr const char* kGoodPicture = R"({"id": "GoodPic", "paint": [{"kind": "solid", "color": [1, 1, 1]}]})";

// The entry under test goes first in its list and the good one after it, so finding the good one
// proves that reading went on past the fault. The comma is written only for a non-empty entry, as
// JSON takes no empty element: "" gives [Good], and X gives [X, Good].
std::string Document(const std::string& looks, const std::string& pictures) {
    return R"({"palette": {"ink": [0.1, 0.1, 0.1]}, "looks": [)" + looks + (looks.empty() ? "" : ", ") + kGoodLook +
           R"(], "pictures": [)" + pictures + (pictures.empty() ? "" : ", ") + kGoodPicture + "]}";
}

// ResolveLooks gets no text, only the library, so it has to run after the parsing has filled it.
// The "t.json" passed here is the file name that every expected message of these tests begins
// with.
LookLibrary Parse(const std::string& text) {
    LookLibrary lib;
    ParseLooksJson(text, "t.json", lib);
    ResolveLooks(lib);
    return lib;
}

// ---------------------------------------------------------------- the loader

TEST(LookData, ABadEntryIsReportedByFileLookAndFieldAndLeftOutWhileTheRestLoads) {
    // A row fills either look or picture and leaves the other "", so the one error it causes has a
    // single possible source.
    struct Case {
        const char* look;     // a bad look, or ""
        const char* picture;  // a bad picture, or ""
        const char* error;
    };
    // Limits follow interval notation: "(0, 10]" refuses 0 itself while "[0, 1]" takes both ends,
    // so color [1.5, 0, 0] is faulted at index 0 only. A wrong value is reported with its index,
    // as in shells[2] for [0, 0, 11], but a missing field is reported on the part that lacks it.
    // An entry without an id is named by its place, looks[0].
    const Case cases[] = {
        {R"({"id": "Bad", "parts": [{"shape": "cube", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink"}]})", "",
         R"(t.json: Bad: parts[0].shape: unknown shape "cube")"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 0], "color": "ink"}]})", "",
         R"(t.json: Bad: parts[0]: missing "scale")"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": [1.5, 0, 0]}]})", "",
         "t.json: Bad: parts[0].color[0]: 1.5 is out of range [0, 1]"},
        // A flat primitive would have no normals to speak of.
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 0, 1], "color": "ink"}]})", "",
         "t.json: Bad: parts[0].scale[1]: 0 is out of range (0, 10]"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 50], "scale": [1, 1, 1], "color": "ink"}]})", "",
         "t.json: Bad: parts[0].at[2]: 50 is out of range [-10, 10]"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0], "scale": [1, 1, 1], "color": "ink"}]})", "",
         "t.json: Bad: parts[0].at: expected 3 numbers"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "teal"}]})", "",
         R"(t.json: Bad: parts[0].color: unknown colour "teal")"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink", "eular": [0, 0, 9]}]})",
         "", "t.json: Bad: parts[0].eular: unknown field"},
        {R"({"id": "Bad", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink", "onFace": true}]})",
         "", R"(t.json: Bad: parts[0].onFace: a part on the face needs the look's "wornOn")"},
        {R"({"id": "Bad", "parts": [{"shape": "arc", "radius": 0.3, "from": -150, "to": -30, "thick": 0.06, "color": "ink"}]})",
         "", R"(t.json: Bad: parts[0]: an arc lies on the face: the look needs "wornOn")"},
        {R"({"id": "Bad", "size": 0})", "", "t.json: Bad: size: 0 is out of range (0, 10]"},
        {R"({"parts": []})", "", R"(t.json: looks[0]: missing "id")"},
        {R"({"id": "Bad", "meshType": "Blob"})", "", R"(t.json: Bad: meshType: unknown mesh type "Blob")"},
        {R"({"id": "Bad", "meshType": "Ball", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink"}]})",
         "", "t.json: Bad: parts: only a Mesh skin has a model of its own"},
        {R"({"id": "Bad", "modelOf": "Nobody"})", "", R"(t.json: Bad: modelOf: no look "Nobody" with a model of its own)"},
        {R"({"id": "Bad", "helmet": "Nowhere"})", "", R"(t.json: Bad: helmet: no picture "Nowhere")"},
        {"", R"({"id": "Bad", "paint": [{"kind": "plaid"}]})", R"(t.json: Bad: paint[0].kind: unknown paint kind "plaid")"},
        {"", R"({"id": "Bad", "paint": [{"kind": "spots", "cols": 0, "rows": 4, "radius": 0.2, "colors": [[1, 0, 0]]}]})",
         "t.json: Bad: paint[0].cols: 0 is out of range [1, 256]"},
        {"", R"({"id": "Bad", "paint": [{"kind": "rect", "u": [0.5, 0.2], "color": [1, 0, 0]}]})",
         "t.json: Bad: paint[0]: each range runs from low to high"},
        {"", R"({"id": "Bad", "paint": [{"kind": "stripes", "across": "w", "count": 4, "width": 0.5, "color": [1, 0, 0]}]})",
         R"(t.json: Bad: paint[0].across: expected "u" or "v")"},
        {"", R"({"id": "Bad", "paint": []})", "t.json: Bad: paint: expected a list of layers"},
        {R"({"id": "Bad", "muzzle": [0, 0.1]})", "", "t.json: Bad: muzzle: expected 3 numbers"},
        {R"({"id": "Bad", "shells": [0, 0, 11]})", "", "t.json: Bad: shells[2]: 11 is out of range [-10, 10]"},
        {R"({"id": "Bad", "muzzle": "front"})", "", "t.json: Bad: muzzle: expected 3 numbers"},
    };
    // Each row gets a library of its own, so errors cannot add up from one row to the next.
    for (const Case& c : cases) {
        // The checks below sit on the same lines for every row; the trace puts the row's expected
        // message into a failure so that the row can be told.
        SCOPED_TRACE(c.error);
        const LookLibrary lib = Parse(Document(c.look, c.picture));
        // Exactly one: a fault must not set off follow-up errors. It is an ASSERT because the next
        // line reads errors[0], and a failure here ends the whole test, leaving the later rows
        // unrun.
        ASSERT_EQ(lib.errors.size(), 1u) << ::testing::PrintToString(lib.errors);
        EXPECT_EQ(lib.errors[0], c.error);
        // An entry that fails is left out whole, not kept with the fields read so far. That goes
        // too for an entry that is well formed but names something absent, such as modelOf
        // "Nobody".
        EXPECT_EQ(lib.FindLook("Bad"), nullptr);
        EXPECT_EQ(lib.FindPicture("Bad"), nullptr);
        // Both lists are checked, so a fault in a look must not cost the document its pictures,
        // nor the other way round.
        EXPECT_NE(lib.FindLook("Good"), nullptr);
        EXPECT_NE(lib.FindPicture("GoodPic"), nullptr);
    }
}

// Both documents are read into one library, which is how an id can clash across files.
// ResolveLooks is not called here: duplicates are already reported while reading.
TEST(LookData, AnIdSeenBeforeIsReportedWhereTheFirstOneIsAndTheFirstOneStays) {
    LookLibrary lib;
    // The two Twins differ in size, which is what later tells the one that stayed from the one
    // refused.
    ParseLooksJson(R"({"looks": [{"id": "Twin", "size": 1.5}]})", "a.json", lib);
    // This holds both sorts of duplicate: Twin clashes with the earlier document, P with an entry
    // of its own list.
    ParseLooksJson(R"({"looks": [{"id": "Twin", "size": 2}, {"id": "Other"}],
                       "pictures": [{"id": "P", "paint": [{"kind": "solid", "color": [0, 0, 0]}]},
                                    {"id": "P", "paint": [{"kind": "solid", "color": [1, 1, 1]}]}]})",
                   "b.json", lib);
    // ElementsAre checks the order as well: the look's error comes before the picture's. The
    // prefix names the file of the refused entry, the bracket the file of the one that stays; for
    // P they are the same.
    EXPECT_THAT(lib.errors, ::testing::ElementsAre("b.json: Twin: id: duplicate id (first in a.json)",
                                                   "b.json: P: id: duplicate id (first in b.json)"));
    ASSERT_NE(lib.FindLook("Twin"), nullptr);
    // 1.5 has an exact binary form, so plain equality holds for the float.
    EXPECT_EQ(lib.FindLook("Twin")->size, 1.5f);
    // Other stands after the refused Twin in the same list, so only the duplicate was dropped and
    // not the rest of the list.
    EXPECT_NE(lib.FindLook("Other"), nullptr);
    ASSERT_NE(lib.FindPicture("P"), nullptr);
    // Black is the first P's paint; white would mean that the second had replaced it.
    EXPECT_EQ(lib.FindPicture("P")->layers[0].color, engine::Color::black());
}

// The faults go from the outside in: text that cannot be read, JSON of the wrong shape, then
// single fields. The first two give one error for the whole document, the last leaves the rest of
// it usable.
TEST(LookData, FileFaultsAreReportedByFile) {
    // A number too big for the reader spoils the document it is in, not the others.
    const LookLibrary overflow = Parse(R"({"looks": [{"id": "Bad", "size": 1e999}]})");
    ASSERT_EQ(overflow.errors.size(), 1u);
    // 1e999 is beyond what a double can hold (about 1.8e308). Only part of the message is
    // compared, so the wording around it may differ.
    EXPECT_THAT(overflow.errors[0], HasSubstr("t.json: not valid JSON: number overflow"));
    // This is valid JSON, so it passes the reader and fails at the demand for an object at the
    // top.
    EXPECT_THAT(Parse("[1, 2]").errors, ::testing::ElementsAre("t.json: not a JSON object"));

    // A bad palette colour is reported once, and so is every part that names it; the rest loads.
    const LookLibrary lib = Parse(R"({"hats": [], "palette": {"ink": [2, 0, 0], "red": [1, 0, 0]}, "looks": [
        {"id": "Inky", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink"}]},
        {"id": "Red", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "red"}]}]})");
    // The colour out of range is dropped, not clamped to 1, so "ink" is then as unknown to Inky as
    // a name that was never in the palette. The unknown top-level field is reported but stops
    // nothing.
    EXPECT_THAT(lib.errors, ::testing::ElementsAre("t.json: hats: unknown field",
                                                   "t.json: palette.ink[0]: 2 is out of range [0, 1]",
                                                   R"(t.json: Inky: parts[0].color: unknown colour "ink")"));
    EXPECT_EQ(lib.FindLook("Inky"), nullptr);
    ASSERT_NE(lib.FindLook("Red"), nullptr);
    // The part already holds the colour itself: the palette name has been looked up by the time
    // the library is returned.
    EXPECT_EQ(lib.FindLook("Red")->parts[0].color, engine::Color::red());
}

// "wornOn" at the top of a document is the default for its looks, and a look's own value goes
// before it: Eyes takes "eyes" from the document, Mouth sets "smile" for itself.
TEST(LookData, FacePartsReadWhereOnTheFaceTheyAreMeasured) {
    const LookLibrary lib = Parse(R"({"wornOn": "eyes", "looks": [
        {"id": "Eyes", "parts": [
            {"shape": "sphere", "at": [0.3, 0.1, 0.05], "scale": [1, 1, 1], "color": [0, 0, 0], "onFace": true},
            {"shape": "sphere", "at": [0.2, 0.1, 0.05], "scale": [1, 1, 1], "color": [0, 0, 0], "onFace": [0.3, 0]}]},
        {"id": "Mouth", "wornOn": "smile", "parts": [
            {"shape": "arc", "radius": 0.3, "from": -150, "to": -30, "thick": 0.06, "lift": -0.1, "color": [0, 0, 0]}]}]})");
    ASSERT_THAT(lib.errors, ::testing::IsEmpty());
    const LookDef* eyes = lib.FindLook("Eyes");
    ASSERT_NE(eyes, nullptr);
    EXPECT_EQ(eyes->face, LookFace::Eyes);
    // "onFace" has two forms. With true, the part is on the face and faceAt stays unset; with a
    // pair of numbers, faceAt holds them.
    EXPECT_TRUE(eyes->parts[0].onFace);
    EXPECT_FALSE(eyes->parts[0].faceAt.has_value());
    ASSERT_TRUE(eyes->parts[1].faceAt.has_value());
    // The part's own x is 0.2, so 0.3 can only have come from the "onFace" pair.
    EXPECT_EQ(eyes->parts[1].faceAt->x, 0.3f);
    const LookDef* mouth = lib.FindLook("Mouth");
    ASSERT_NE(mouth, nullptr);
    EXPECT_EQ(mouth->face, LookFace::Smile);
    EXPECT_EQ(mouth->parts[0].shape, LookShape::Arc);
    // An arc has no "at" or "scale"; it is described by radius, angles, thickness and lift, and
    // the lift may be negative.
    EXPECT_EQ(mouth->parts[0].lift, -0.1f);
}

// ---------------------------------------------------------------- the shipped looks

TEST(ShippedLooks, LoadCleanlyAndCoverEveryCatalogItemAndPicture) {
    const LookLibrary lib = LoadLooksDir(kData + "/looks");
    // An EXPECT, so that after a bad look the checks below still run and name the catalog items
    // left without one.
    EXPECT_THAT(lib.errors, ::testing::IsEmpty());
    const CatalogLoadResult catalog = LoadCatalogDir(kData + "/catalog");
    // The rest walks the catalog's lists, and a list that failed to load could be empty and pass
    // with nothing checked, so a bad catalog ends the test here.
    ASSERT_TRUE(catalog.ok());
    const CatalogContent& c = catalog.content;
    // The four lists share one element type, so one loop over pointers to them serves all without
    // copying any.
    for (const auto* list : {&c.Hats, &c.Shoes, &c.Eyes, &c.Smiles})
        for (const CatalogEntry& e : *list) EXPECT_NE(lib.FindLook(e.templateName), nullptr) << e.templateName;
    // A skin leans on up to three entries: a look under its template name, a picture for its
    // texture and, for some, another look for its body.
    for (const auto* list : {&c.Skins, &c.Skins2})
        for (const SkinData& s : *list) {
            const LookDef* look = lib.FindLook(s.templateName);
            ASSERT_NE(look, nullptr) << s.templateName;
            EXPECT_TRUE(look->isSkin) << s.templateName;
            // The mesh type is written both in the catalog and in the looks data, and nothing but
            // this check keeps the two in step here.
            EXPECT_EQ(look->meshType, s.meshType) << s.templateName;
            EXPECT_NE(lib.FindPicture(s.texture), nullptr) << s.texture;
            // Two values need no look: an empty name, and the ball body, which is built in code
            // and whose name the registering refuses to take from data.
            if (!s.meshSkin.empty() && s.meshSkin != kBallBodyTemplate) {
                EXPECT_NE(lib.FindLook(s.meshSkin), nullptr) << s.meshSkin;
            }
        }
    // These ids come from constants in the code, not from the catalog lists walked above, so they
    // need a check of their own.
    for (const char* id : {kBittedEyesTemplate, kBittedSmileTemplate, kJetpackLook, kJetFlamesLook})
        EXPECT_NE(lib.FindLook(id), nullptr) << id;
    // Every weapon has a model; guns have a muzzle (a flame weapon a nozzle instead), melee weapons neither.
    for (const WeaponEntry& w : c.Weapons) {
        const LookDef* look = lib.FindLook(WeaponModelTemplate(w.shopItem.id));
        ASSERT_NE(look, nullptr) << w.shopItem.id;
        // Comparing the two truths covers both directions: a gun without either point fails (false
        // against true), and so does a melee weapon with one (true against false).
        EXPECT_EQ(look->muzzle.has_value() || look->flame.has_value(), w.kind != "melee") << w.shopItem.id;
        // The check above is also met by a look that has both points, so that case is ruled out
        // separately.
        EXPECT_FALSE(look->muzzle && look->flame) << w.shopItem.id << ": a flash would glare over the fire";
    }
}

// The three points are read independently of one another: Gun has two of them, Torch only the
// third, Bat none.
TEST(LookData, AWeaponsMuzzleAndShellPointsAreReadAndOptional) {
    const LookLibrary lib = Parse(R"({"looks": [
        {"id": "Gun", "muzzle": [0, 0.1, 0.5], "shells": [0.1, 0.1, 0.1]},
        {"id": "Torch", "flame": [0, 0.2, 1.0]},
        {"id": "Bat"}]})");
    ASSERT_THAT(lib.errors, ::testing::IsEmpty());
    const LookDef* gun = lib.FindLook("Gun");
    ASSERT_NE(gun, nullptr);
    // Asserted because the lines below read through the optionals, which is undefined when they
    // are empty.
    ASSERT_TRUE(gun->muzzle && gun->shells);
    EXPECT_FLOAT_EQ(gun->muzzle->z, 0.5f);
    EXPECT_FLOAT_EQ(gun->shells->x, 0.1f);
    EXPECT_FALSE(gun->flame);
    const LookDef* torch = lib.FindLook("Torch");
    ASSERT_TRUE(torch && torch->flame);
    EXPECT_FLOAT_EQ(torch->flame->z, 1.0f);
    // A look with nothing but an id is valid, and its absent points stay unset instead of becoming
    // the origin.
    EXPECT_FALSE(lib.FindLook("Bat")->muzzle || lib.FindLook("Bat")->shells || lib.FindLook("Bat")->flame);
}

// Every test starts from a new context in which the shipped looks were registered from the real
// data folder, so it sees what Instantiate and SkinTexture give after a normal registering.
class ShippedLookMeshes : public ::testing::Test {
protected:
    ShippedLookMeshes() : ctx({.seed = 1, .virtualDt = 1.0 / 60}) {
        ctx.log().SetStderr(false);
        scope = std::make_unique<engine::Context::Scope>(ctx);
        // Capture begins before the registering, so that its messages are there when a test
        // searches the log for "looks:".
        ctx.log().StartCapture();
        RegisterWearableLooks(ctx, kData);
    }
    engine::Context ctx;
    // Declared after ctx and so destroyed before it: the scope ends while its context still
    // exists.
    std::unique_ptr<engine::Context::Scope> scope;
};

// Measured on the looks as they were first drawn (in code): the data must build the same
// meshes. Positions to 1e-4 (sums to 1e-2), colours exactly.
TEST_F(ShippedLookMeshes, RepresentativeLooksBuildTheMeshesTheyWereDrawnWith) {
    // look is the template to instantiate and mesh the name of one mesh inside it; they are
    // separate because one look can build several meshes.
    struct Case {
        const char* look;
        const char* mesh;
        size_t vertices, indices;
        // min and max catch a changed outline; sum catches a vertex moved inside the box, which
        // leaves both of them as they were.
        engine::Vector3 min, max, sum;
        uint64_t colourSum;  // every vertex's RGBA bytes
    };
    // Two rows may share a look and differ in mesh: glowing parts are built into a mesh of their
    // own, with "_glow" after the name. The RobotBody rows still expect the skin's mesh names.
    // BittedSmile is symmetric across x and y, hence its mirrored limits and the two sums of 0.
    const Case cases[] = {
        // Repeated spikes and gems, palette colours.
        {"Hat_hat_crown", "Hat_hat_crown", 2608, 12624, {-0.72f, -0.37f, -0.73f}, {0.72f, 0.77f, 0.73f},
         {14.706f, 1178.950f, 366.860f}, 1832904},
        // Parts placed against the face, one measured under another point.
        {"Eyes_eyes_angry", "Eyes_eyes_angry", 2094, 10440, {-0.64f, -0.2912f, -0.1898f}, {0.64f, 0.4337f, 0.2176f},
         {-12.244f, 240.456f, 83.139f}, 1271830},
        // An arc of balls on the face.
        {"Smile_smile_happy", "Smile_smile_happy", 2652, 13824, {-0.3369f, -0.1834f, -0.0628f},
         {0.3369f, 0.1182f, 0.0180f}, {5.925f, -131.220f, -60.167f}, 864552},
        // Grown by the look's size, with a glowing part.
        {"Shoes_shoes_rocket", "Shoes_shoes_rocket", 739, 3228, {-0.494f, -0.26f, -0.546f}, {0.494f, 0.286f, 1.092f},
         {3.898f, 15.340f, 224.120f}, 523972},
        {"Shoes_shoes_rocket", "Shoes_shoes_rocket_glow", 52, 144, {-0.182f, -0.156f, -0.923f}, {0.182f, 0.208f, -0.533f},
         {0.364f, 1.352f, -34.346f}, 36452},
        // A Mesh skin with its helmet (the ball body).
        {"Skin_skin_astronaut", "Skin_skin_astronaut", 609, 2916, {-0.9184f, -0.948f, -0.9184f}, {0.9184f, -0.3f, 0.9184f},
         {245.558f, -329.100f, 314.880f}, 418608},
        {"Skin_skin_astronaut", "Sphere", 551, 3024, {-1.1f, -1.1f, -1.1f}, {1.1f, 1.1f, 1.1f}, {12.573f, 0, 0}, 562020},
        // The catalog's body name copies the skin's model.
        {"RobotBody", "Skin_skin_robot", 1026, 4248, {-1.18f, -1.1f, -1.1f}, {1.29f, 1.1f, 1.15f},
         {107.660f, -114.900f, 422.400f}, 673498},
        {"RobotBody", "Skin_skin_robot_glow", 884, 4608, {-0.33f, -0.53f, -0.11f}, {1.36f, 0.96f, 1.18f},
         {278.909f, -110.500f, 755.820f}, 625430},
        {"BittedSmile", "BittedSmile", 1920, 8820, {-0.3834f, -0.0678f, -0.0505f}, {0.3834f, 0.0678f, 0.0369f},
         {0, 0, -12.961f}, 954240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.look) + " " + c.mesh);
        engine::GameObject* go = ctx.Instantiate(c.look);
        ASSERT_NE(go, nullptr);
        const engine::Mesh* mesh = nullptr;
        // Looks through the renderers for the mesh of the row's name and passes over those without
        // a mesh; should two share a name, the last one is taken.
        for (auto* r : go->GetComponentsInChildren<engine::MeshRenderer>(true))
            if (r->mesh && r->mesh->name == c.mesh) mesh = r->mesh.get();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertices().size(), c.vertices);
        EXPECT_EQ(mesh->indices().size(), c.indices);
        // Thousands of floats are added up, so the sum is kept in double to hold the rounding far
        // below the tolerance.
        double sum[3] = {0, 0, 0};
        // The limits start far outside any model and the wrong way round, so the first vertex
        // replaces both.
        engine::Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        uint64_t colours = 0;
        for (const engine::Vertex& v : mesh->vertices()) {
            lo = engine::Vector3::Min(lo, v.position);
            hi = engine::Vector3::Max(hi, v.position);
            sum[0] += v.position.x;
            sum[1] += v.position.y;
            sum[2] += v.position.z;
            // Bytes make the sum exact and independent of vertex order. One vertex adds at most 4
            // * 255 = 1020; the rocket's glow mesh, 36452 over 52 vertices, averages 701.
            colours += uint64_t{v.color.r} + v.color.g + v.color.b + v.color.a;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], c.min[k], 1e-4) << k;
            EXPECT_NEAR(hi[k], c.max[k], 1e-4) << k;
            // The sum gets the wider tolerance because small differences add up: 0.000001 on each
            // of 2652 vertices already makes about 0.0027.
            EXPECT_NEAR(sum[k], c.sum[k], 1e-2) << k;
        }
        EXPECT_EQ(colours, c.colourSum);
    }
    // This covers all the shipped looks, not only those in the rows: one that was refused at
    // registering would have left a "looks:" line in the capture.
    EXPECT_FALSE(ctx.log().CapturedContains("looks:"));
}

// One hash per paint kind the pictures use, measured on the pictures as first drawn.
TEST_F(ShippedLookMeshes, SkinPicturesPaintTheTexelsTheyWereDrawnWith) {
    // One number stands for the whole picture: a changed texel shows as a different hash, but not
    // where it is. The kinds noted beside a row say which painting to look at first.
    struct Case {
        const char* picture;
        uint32_t fnv1a;  // over the RGBA bytes, row by row
    };
    const Case cases[] = {
        {"skin_skin_sunny", 0xcd11ddc5},  // solid
        {"skin_skin_grape", 0xd328ebc5},  // spots
        {"skin_skin_clown", 0x27ed6af5},  // spots in turns of colour
        {"skin_skin_lime", 0xd1ae15c5},   // straight stripes
        {"skin_skin_zebra", 0x9fcda925},  // wavy stripes
        {"skin_skin_tiger", 0xacf7f0d2},  // a patch over slanted, tapering stripes
        {"skin_skin_ninja", 0xc2a58f0d},  // patches
        {"skin_skin_zombie", 0x7b950d7c}, // a scar over blotches
        {"skin_skin_gold", 0x36b10585},   // sheen
        {"AstronautHelmet", 0x3871c3c9},  // a shaded ellipse and its rim
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const engine::Image& img = SkinTexture(ctx, c.picture)->image();
        // The size is checked apart because the hash covers only the bytes: a single-colour
        // picture of 64 by 128 has the same bytes as one of 128 by 64.
        ASSERT_EQ(img.width, 128);
        ASSERT_EQ(img.height, 64);
        // The starting value of 32-bit FNV-1a; 16777619 below is its prime.
        uint32_t h = 2166136261u;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const engine::Color32 p = img.At(x, y);
                // The byte is mixed in before the multiplication, the order that makes it FNV-1a
                // and not FNV-1. The product wraps at 32 bits, which unsigned arithmetic defines
                // and the hash relies on. Swapping the channels or the two loops would change
                // every picture with more than one colour.
                for (uint8_t b : {p.r, p.g, p.b, p.a}) h = (h ^ b) * 16777619u;
            }
        EXPECT_EQ(h, c.fnv1a);
    }
}

// ---------------------------------------------------------------- registering

TEST(LookTemplates, ABadLookIsLoggedAndLeftOutAndTheOthersAreTemplates) {
    store_test::TempDir dir;
    std::filesystem::create_directories(dir / "looks");
    // Three entries, three outcomes: one sound, one with an unknown shape, and one whose only
    // fault is a name that the code keeps for itself.
    store_test::WriteBytes(dir / "looks/hats.json", R"({"looks": [
        {"id": "Hat_good", "parts": [{"shape": "cone", "at": [0, 0.5, 0], "scale": [0.5, 1, 0.5], "color": [1, 0, 0]}]},
        {"id": "Hat_bad", "parts": [{"shape": "pyramid", "at": [0, 0, 0], "scale": [1, 1, 1], "color": [1, 0, 0]}]},
        {"id": "BallBody", "parts": []}]})");
    engine::Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    ctx.log().StartCapture();
    RegisterWearableLooks(ctx, dir.path());
    // Registering logs the loader's own message behind "looks: ", with the file named without its
    // folder.
    EXPECT_TRUE(ctx.log().CapturedContains(R"(looks: hats.json: Hat_bad: parts[0].shape: unknown shape "pyramid")"));
    EXPECT_TRUE(ctx.log().CapturedContains("looks: hats.json: BallBody: a template of that name is built in code"));
    EXPECT_FALSE(ctx.HasTemplate("Hat_bad"));
    ASSERT_TRUE(ctx.HasTemplate("Hat_good"));
    engine::GameObject* hat = ctx.Instantiate("Hat_good");
    ASSERT_NE(hat, nullptr);
    ASSERT_NE(hat->GetComponent<engine::MeshRenderer>(), nullptr);
    // A template could exist and still build nothing, so the mesh must have triangles.
    EXPECT_GT(hat->GetComponent<engine::MeshRenderer>()->mesh->triangleCount(), 0u);
    // The body the code builds is still the ball.
    engine::GameObject* ball = ctx.Instantiate(kBallBodyTemplate);
    ASSERT_NE(ball, nullptr);
    // The refused entry has no parts; half a width of 1.1 therefore shows that the ball built in
    // code is the one still registered.
    EXPECT_NEAR(ball->GetComponent<engine::MeshRenderer>()->mesh->bounds().extents.x, 1.1f, 1e-4f);
}

// The temporary folder is left empty. A missing looks folder has to be survivable: it is logged,
// and the body built in code is registered all the same.
TEST(LookTemplates, WithoutALooksFolderOnlyTheBallBodyIsThereAndTheFaultIsLogged) {
    store_test::TempDir dir;
    engine::Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    ctx.log().StartCapture();
    RegisterWearableLooks(ctx, dir.path());
    EXPECT_TRUE(ctx.log().CapturedContains("looks: looks folder " + (dir / "looks") + " is missing"));
    EXPECT_TRUE(ctx.HasTemplate(kBallBodyTemplate));
    EXPECT_FALSE(ctx.HasTemplate("Hat_hat_cap"));
    // The jetpack simply has no look then.
    engine::GameObject* pack = ctx.CreateGameObject("jetpack");
    // The look is added to an object that already exists; with no template to draw from, the call
    // must leave that object without a renderer.
    AddJetpackLook(ctx, *pack);
    EXPECT_EQ(pack->GetComponent<engine::MeshRenderer>(), nullptr);
}

}  // namespace
