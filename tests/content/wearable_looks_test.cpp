// The wardrobe's looks as data: what the loader reports for a bad entry (and that the rest still
// loads), and that the shipped looks cover the catalog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/content/WearableLookData.h"
#include "game/content/WearableLooks.h"
#include "game/core/CatalogLoader.h"

using namespace game;
using ::testing::HasSubstr;

namespace {

const std::string kData = std::string(TT_SOURCE_DIR) + "/data";

constexpr const char* kGoodLook =
    R"({"id": "Good", "parts": [{"shape": "sphere", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink"}]})";
constexpr const char* kGoodPicture = R"({"id": "GoodPic", "paint": [{"kind": "solid", "color": [1, 1, 1]}]})";

std::string Document(const std::string& looks, const std::string& pictures) {
    return R"({"palette": {"ink": [0.1, 0.1, 0.1]}, "looks": [)" + looks + (looks.empty() ? "" : ", ") + kGoodLook +
           R"(], "pictures": [)" + pictures + (pictures.empty() ? "" : ", ") + kGoodPicture + "]}";
}

LookLibrary Parse(const std::string& text) {
    LookLibrary lib;
    ParseLooksJson(text, "t.json", lib);
    ResolveLooks(lib);
    return lib;
}

// ---------------------------------------------------------------- the loader

TEST(LookData, ABadEntryIsReportedByFileLookAndFieldAndLeftOutWhileTheRestLoads) {
    struct Case {
        const char* look;     // a bad look, or ""
        const char* picture;  // a bad picture, or ""
        const char* error;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const LookLibrary lib = Parse(Document(c.look, c.picture));
        ASSERT_EQ(lib.errors.size(), 1u) << ::testing::PrintToString(lib.errors);
        EXPECT_EQ(lib.errors[0], c.error);
        EXPECT_EQ(lib.FindLook("Bad"), nullptr);
        EXPECT_EQ(lib.FindPicture("Bad"), nullptr);
        EXPECT_NE(lib.FindLook("Good"), nullptr);
        EXPECT_NE(lib.FindPicture("GoodPic"), nullptr);
    }
}

TEST(LookData, AnIdSeenBeforeIsReportedWhereTheFirstOneIsAndTheFirstOneStays) {
    LookLibrary lib;
    ParseLooksJson(R"({"looks": [{"id": "Twin", "size": 1.5}]})", "a.json", lib);
    ParseLooksJson(R"({"looks": [{"id": "Twin", "size": 2}, {"id": "Other"}],
                       "pictures": [{"id": "P", "paint": [{"kind": "solid", "color": [0, 0, 0]}]},
                                    {"id": "P", "paint": [{"kind": "solid", "color": [1, 1, 1]}]}]})",
                   "b.json", lib);
    EXPECT_THAT(lib.errors, ::testing::ElementsAre("b.json: Twin: id: duplicate id (first in a.json)",
                                                   "b.json: P: id: duplicate id (first in b.json)"));
    ASSERT_NE(lib.FindLook("Twin"), nullptr);
    EXPECT_EQ(lib.FindLook("Twin")->size, 1.5f);
    EXPECT_NE(lib.FindLook("Other"), nullptr);
    ASSERT_NE(lib.FindPicture("P"), nullptr);
    EXPECT_EQ(lib.FindPicture("P")->layers[0].color, engine::Color::black());
}

TEST(LookData, FileFaultsAreReportedByFile) {
    // A number too big for the reader spoils the document it is in, not the others.
    const LookLibrary overflow = Parse(R"({"looks": [{"id": "Bad", "size": 1e999}]})");
    ASSERT_EQ(overflow.errors.size(), 1u);
    EXPECT_THAT(overflow.errors[0], HasSubstr("t.json: not valid JSON: number overflow"));
    EXPECT_THAT(Parse("[1, 2]").errors, ::testing::ElementsAre("t.json: not a JSON object"));

    // A bad palette colour is reported once, and so is every part that names it; the rest loads.
    const LookLibrary lib = Parse(R"({"hats": [], "palette": {"ink": [2, 0, 0], "red": [1, 0, 0]}, "looks": [
        {"id": "Inky", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "ink"}]},
        {"id": "Red", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": "red"}]}]})");
    EXPECT_THAT(lib.errors, ::testing::ElementsAre("t.json: hats: unknown field",
                                                   "t.json: palette.ink[0]: 2 is out of range [0, 1]",
                                                   R"(t.json: Inky: parts[0].color: unknown colour "ink")"));
    EXPECT_EQ(lib.FindLook("Inky"), nullptr);
    ASSERT_NE(lib.FindLook("Red"), nullptr);
    EXPECT_EQ(lib.FindLook("Red")->parts[0].color, engine::Color::red());
}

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
    EXPECT_TRUE(eyes->parts[0].onFace);
    EXPECT_FALSE(eyes->parts[0].faceAt.has_value());
    ASSERT_TRUE(eyes->parts[1].faceAt.has_value());
    EXPECT_EQ(eyes->parts[1].faceAt->x, 0.3f);
    const LookDef* mouth = lib.FindLook("Mouth");
    ASSERT_NE(mouth, nullptr);
    EXPECT_EQ(mouth->face, LookFace::Smile);
    EXPECT_EQ(mouth->parts[0].shape, LookShape::Arc);
    EXPECT_EQ(mouth->parts[0].lift, -0.1f);
}

// ---------------------------------------------------------------- the shipped looks

TEST(ShippedLooks, LoadCleanlyAndCoverEveryCatalogItemAndPicture) {
    const LookLibrary lib = LoadLooksDir(kData + "/looks");
    EXPECT_THAT(lib.errors, ::testing::IsEmpty());
    const CatalogLoadResult catalog = LoadCatalogDir(kData + "/catalog");
    ASSERT_TRUE(catalog.ok());
    const CatalogContent& c = catalog.content;
    for (const auto* list : {&c.Hats, &c.Shoes, &c.Eyes, &c.Smiles})
        for (const CatalogEntry& e : *list) EXPECT_NE(lib.FindLook(e.templateName), nullptr) << e.templateName;
    for (const auto* list : {&c.Skins, &c.Skins2})
        for (const SkinData& s : *list) {
            const LookDef* look = lib.FindLook(s.templateName);
            ASSERT_NE(look, nullptr) << s.templateName;
            EXPECT_TRUE(look->isSkin) << s.templateName;
            EXPECT_EQ(look->meshType, s.meshType) << s.templateName;
            EXPECT_NE(lib.FindPicture(s.texture), nullptr) << s.texture;
            if (!s.meshSkin.empty() && s.meshSkin != kBallBodyTemplate) {
                EXPECT_NE(lib.FindLook(s.meshSkin), nullptr) << s.meshSkin;
            }
        }
    for (const char* id : {kBittedEyesTemplate, kBittedSmileTemplate, "JetpackLook", "JetFlames"})
        EXPECT_NE(lib.FindLook(id), nullptr) << id;
}

}  // namespace
