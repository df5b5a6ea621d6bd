// Fonts, UTF-8, rich text runs and text layout.
#include "tests/ui/UIFixture.h"

namespace uitest {
namespace {

// Markup and the runs it must split into, in order. The colour holds no alpha, which is checked
// separately.
struct RichCase {
    const char* input;
    std::vector<std::tuple<std::string, bool, uint32_t>> runs;  // text, bold, colour RRGGBB
};

// Packs a colour as 0xRRGGBB. Rounding matters: a channel parsed as n / 255 may come back a hair
// under n, and a plain cast would then lose one. Alpha is dropped.
uint32_t Rgb(Color c) {
    auto ch = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

TEST(RichText, SplitsIntoBoldAndColouredRuns) {
    const Color base{1, 1, 1, 1};
    // Colours nest, so closing the inner one returns to 112233 and not to the base white. An
    // opener that is never closed holds to the end of the text, while a closer with no opener
    // stays in the text as typed.
    const RichCase cases[] = {
        {"plain text", {{"plain text", false, 0xFFFFFF}}},
        {"<b>Маша</b>: привет", {{"Маша", true, 0xFFFFFF}, {": привет", false, 0xFFFFFF}}},
        {"<color=#FF0000>red</color> rest", {{"red", false, 0xFF0000}, {" rest", false, 0xFFFFFF}}},
        {"<b><color=#00FF00>A</color>B</b>C", {{"A", true, 0x00FF00}, {"B", true, 0xFFFFFF}, {"C", false, 0xFFFFFF}}},
        {"<color=#112233><color=#445566>in</color>out</color>", {{"in", false, 0x445566}, {"out", false, 0x112233}}},
        {"<b>unclosed", {{"unclosed", true, 0xFFFFFF}}},
        {"<color=red>x</color>", {{"<color=red>x</color>", false, 0xFFFFFF}}},  // named colours are not markup here
        {"a < b > c", {{"a < b > c", false, 0xFFFFFF}}},
        {"</b>stray", {{"</b>stray", false, 0xFFFFFF}}},
        {"<color=#FF000080>half</color>", {{"half", false, 0xFF0000}}},
    };
    for (const RichCase& c : cases) {
        auto runs = ParseRichText(c.input, base);
        // Fatal, because the loop below indexes the expected runs by the number actually returned.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.input;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, std::get<0>(c.runs[i])) << c.input;
            EXPECT_EQ(runs[i].bold, std::get<1>(c.runs[i])) << c.input;
            EXPECT_EQ(Rgb(runs[i].color), std::get<2>(c.runs[i])) << c.input;
        }
    }
    // The fourth pair of digits is alpha: 0x80 is 128 of 255.
    EXPECT_NEAR(ParseRichText("<color=#FF000080>h</color>", base)[0].color.a, 128 / 255.0f, 1e-4f);
}

TEST(RichText, EscapedTextFromOutsideShowsAsTyped) {
    const Color base{1, 1, 1, 1};
    const std::string names[] = {"<color=#FF0000>Admin</color>", "</b>big", "<noparse>x</noparse><b>", "a<b>c", "plain"};
    for (const std::string& name : names) {
        // The name is put inside bold markup, as a chat line would do it. Unescaped, "</b>big"
        // would end the bold before "big", and the first name would turn red.
        auto runs = ParseRichText("<b>" + EscapeRichText(name) + "</b>: hi", base);
        // Exactly two runs: the whole name in bold, then the plain rest. A tag in the name taking
        // effect would change the count, the text or the style.
        ASSERT_EQ(runs.size(), 2u) << name;
        EXPECT_EQ(runs[0].text, name);
        EXPECT_TRUE(runs[0].bold);
        EXPECT_EQ(Rgb(runs[0].color), 0xFFFFFFu);
        EXPECT_EQ(runs[1].text, ": hi");
        EXPECT_FALSE(runs[1].bold);
    }
    // Tags between the noparse marks are plain text, and since the "x" after them has the same
    // style, it joins them in a single run.
    auto literal = ParseRichText("<noparse><b></noparse>x", base);
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].text, "<b>x");
}

TEST(Utf8, DecodesAndRejectsBrokenBytes) {
    // Covers sequences of two, three and four bytes: the Cyrillic letters, the euro sign and the
    // emoji.
    EXPECT_EQ(DecodeUtf8("Жё€😀"), (std::vector<uint32_t>{0x416, 0x451, 0x20AC, 0x1F600}));
    // A torn sequence, an overlong encoding and a surrogate each become one replacement mark.
    EXPECT_EQ(DecodeUtf8("a\xD0"), (std::vector<uint32_t>{'a', 0xFFFD}));
    // These two bytes are an overlong spelling of "/". Each gives its own mark here, so no slash
    // comes out.
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));
    // The bytes spell the surrogate U+D800. Only the first mark is checked; how many follow is
    // left open.
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80")[0], 0xFFFDu);
    std::string s = "Дом";
    // The last letter takes two bytes, and both must go. Dropping one would leave a torn sequence.
    PopUtf8(s);
    EXPECT_EQ(s, "До");
    std::string out;
    AppendUtf8(out, 0x44F);
    EXPECT_EQ(out, "я");
}

TEST(Fonts, DejaVuIsFoundWithLatinAndCyrillic) {
    Context ctx(Context::Options{.seed = 1, .virtualDt = 1.0 / 60});
    FontLibrary& lib = FontLibrary::Of(ctx);
    Font* regular = lib.regular();
    ASSERT_NE(regular, nullptr) << lib.lastError();
    Font* bold = lib.bold();
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(regular, bold);
    // 0x451 lies outside the run from 0x410 to 0x44F that holds the rest of the Russian small
    // letters and the capitals, so it is asked for by itself.
    for (uint32_t cp : {uint32_t('A'), uint32_t('z'), 0x416u, 0x44Fu, 0x451u}) EXPECT_TRUE(regular->HasGlyph(cp)) << cp;
    // Kerning pulls "AV" together; bold letters are wider.
    EXPECT_LT(regular->Kerning('A', 'V', 32), 0.0f);
    EXPECT_GT(bold->Advance('m', 32), regular->Advance('m', 32));
    // Sizes 10 to 72 rasterise, larger is larger.
    float last = 0;
    // Since last starts at 0, the first size must also have a positive height. The height is
    // copied out before the next size is requested.
    for (int px : {10, 24, 48, 72}) {
        const GlyphInfo& g = regular->Glyph(0x416, static_cast<float>(px));
        EXPECT_FALSE(g.empty);
        EXPECT_GT(g.height, last);
        last = g.height;
    }
    // A space has no shape to draw, which is why the vertex counts further down leave it out.
    EXPECT_TRUE(regular->Glyph(' ', 24).empty);
}

TEST_F(UITest, ALabelCanUseAFaceOfItsOwn) {
    FontLibrary& lib = FontLibrary::Of(ctx_);
    const std::string path = FontLibrary::FindFontFile("DejaVuSans-Bold.ttf");
    ASSERT_FALSE(path.empty());
    Font* ru = lib.Load(path);
    ASSERT_NE(ru, nullptr);
    // The same pointer for the same path, so labels sharing a face share one Font.
    EXPECT_EQ(lib.Load(path), ru);  // loaded once
    Text* t = CreateText(root_, "Раунд окончен", 24, Color::white(), TextAnchor::MiddleLeft, false, {400, 60});
    // A box 1000 wide keeps the text on one line, so the two widths differ only by the face.
    const float plain = t->Layout(Rect(0, 0, 1000, 60), 1, true).width;
    t->font = ru;
    const float own = t->Layout(Rect(0, 0, 1000, 60), 1, true).width;
    EXPECT_GT(own, plain);  // the bold face is wider
    UIMesh mesh;
    t->PopulateMesh(mesh, Rect(0, 0, 400, 60), 1);
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].texture, lib.atlas()->texture());  // still one atlas
}

TEST(Fonts, ABadFileIsRefusedWithAReason) {
    std::string why;
    EXPECT_EQ(Font::Load("/nonexistent/font.ttf", &why), nullptr);
    EXPECT_NE(why.find("cannot open"), std::string::npos);
    // Thirteen bytes are enough for the 12-byte header of a TrueType file, so the refusal is not
    // simply for a missing header. The reason must replace or add to the one left in why by the
    // first call.
    EXPECT_EQ(Font::FromBytes({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!', '!'}, "junk", &why), nullptr);
    EXPECT_NE(why.find("not a TrueType font"), std::string::npos);
}

TEST_F(UITest, TextWrapsAtItsWidthAndAligns) {
    Text* t = CreateText(root_, "Один два три четыре пять шесть", 24, Color::white(), TextAnchor::UpperLeft, false, {150, 300});
    Layout();
    TextLayout one = t->Layout(Rect(0, 0, 10000, 300));
    EXPECT_EQ(one.lines, 1);
    TextLayout wrapped = t->Layout(Rect(0, 0, 150, 300));
    EXPECT_GT(wrapped.lines, 2);
    for (float w : wrapped.lineWidths) EXPECT_LE(w, 150.5f);
    // Every glyph stays inside the box horizontally.
    for (const auto& q : wrapped.quads) {
        // Looser than the line widths above, because a glyph's quad can stick out a little past
        // its advance.
        EXPECT_GE(q.rect.xMin(), -1.0f);
        EXPECT_LE(q.rect.xMax(), 152.0f);
    }
    EXPECT_GT(t->preferredHeight(150), t->preferredHeight(10000));
    // The preferred width is that of the unwrapped line, whatever the 150 box would allow.
    EXPECT_NEAR(t->preferredWidth(), one.width, 1.0f);

    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_EQ(t->Layout(Rect(0, 0, 150, 300)).lines, 1);

    // Centred: the line's middle is the box's middle.
    t->text = "ok";
    t->alignment = TextAnchor::MiddleCenter;
    // The box is centred on zero, so the middle of the ink should be near 0. The 2 pixels allow
    // for the space around the letters, which counts towards the line but is not part of the
    // quads.
    TextLayout c = t->Layout(Rect(-100, -50, 200, 100));
    float x0 = 1e9f, x1 = -1e9f;
    for (const auto& q : c.quads) { x0 = std::min(x0, q.rect.xMin()); x1 = std::max(x1, q.rect.xMax()); }
    EXPECT_NEAR((x0 + x1) / 2, 0, 2.0f);
}

TEST_F(UITest, TruncatedTextDropsLinesThatDoNotFit) {
    Text* t = CreateText(root_, "a\nb\nc\nd\ne", 20, Color::white(), TextAnchor::UpperLeft, false, {200, 60});
    // One letter to a line and no quad for a newline, so the number of quads is the number of
    // lines shown.
    const size_t all = t->Layout(Rect(0, 0, 200, 1000)).quads.size();
    const size_t cut = t->Layout(Rect(0, 0, 200, 60)).quads.size();
    EXPECT_EQ(all, 5u);
    EXPECT_LT(cut, all);
    // At least one line must survive; the exact number depends on the font's line height.
    EXPECT_GE(cut, 1u);
    t->verticalOverflow = VerticalWrapMode::Overflow;
    EXPECT_EQ(t->Layout(Rect(0, 0, 200, 60)).quads.size(), all);
}

TEST_F(UITest, RichTextDrawsBoldGlyphsFromTheSharedAtlas) {
    Text* t = CreateText(root_, "<b>Bob</b> hi", 24, Color::white(), TextAnchor::MiddleLeft, false, {400, 60});
    UIMesh mesh;
    t->PopulateMesh(mesh, Rect(0, 0, 400, 60), 1);
    // Both faces and the theme share one texture: one part, one draw call.
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].texture, Theme::Of(ctx_).atlas);
    EXPECT_EQ(mesh.parts[0].vertices.size(), 5u * 4);  // B o b h i (the space draws nothing)
    // The same letter, bold and not: different glyphs, the bold one wider.
    t->text = "<b>m</b>m";
    mesh.Clear();
    t->PopulateMesh(mesh, Rect(0, 0, 400, 60), 1);
    ASSERT_EQ(mesh.parts[0].vertices.size(), 8u);
    // Four vertices to a letter: 0 to 3 are the bold m, 4 to 7 the regular one. The first and
    // third are opposite corners, so their x difference is the width of the quad.
    const auto& v = mesh.parts[0].vertices;
    EXPECT_NE(v[0].uv.x, v[4].uv.x);
    EXPECT_GT(v[2].position.x - v[0].position.x, v[6].position.x - v[4].position.x);
    // A text fade reaches coloured runs too.
    t->text = "<color=#FF0000>x</color>";
    // The tag gives no alpha of its own, so the 0.5 seen on the vertex can only come from the
    // label's colour.
    t->color.a = 0.5f;
    mesh.Clear();
    t->PopulateMesh(mesh, Rect(0, 0, 400, 60), 1);
    ASSERT_FALSE(mesh.parts.empty());
    EXPECT_FLOAT_EQ(mesh.parts[0].vertices[0].color.a, 0.5f);
}

}  // namespace
}  // namespace uitest
