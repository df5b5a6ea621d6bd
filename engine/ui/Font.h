#pragma once
// TrueType fonts through stb_truetype, with one glyph atlas per font face. Glyphs are rasterised
// at the exact pixel size they are shown at (font size times the canvas scale), so text stays
// sharp at every resolution; sizes are kept between 6 and 160 pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Rect.h"
#include "engine/render/Texture.h"

namespace engine {
class Context;
}

namespace engine::ui {

struct GlyphInfo {
    Rect uv;              // in the atlas, 0..1 (y down the picture)
    float x0 = 0, y0 = 0; // quad offset from the pen, pixels, y up
    float width = 0, height = 0;
    float advance = 0;
    bool empty = true;    // spaces: nothing to draw
};

// One texture for everything the UI draws, so panels, icons and text batch into few draw calls:
// sprites are placed once in the top band, glyphs fill the rest and are cleared when it is full
// (glyphs handed out before a clear are rasterised again on next use).
class UIAtlas {
public:
    static constexpr int kWidth = 2048, kHeight = 1024, kSpriteRows = 384;
    UIAtlas();
    engine::Image& pixels() { return pixels_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    bool PlaceSprite(int w, int h, int& x, int& y) { return Place(sprites_, 0, kSpriteRows, w, h, x, y); }
    bool PlaceGlyph(int w, int h, int& x, int& y) { return Place(glyphs_, kSpriteRows, kHeight, w, h, x, y); }
    void ClearGlyphs();
    uint32_t glyphGeneration() const { return generation_; }
    void MarkDirty() { dirty_ = true; }
    // Sends changed pixels to the texture (once a frame at most).
    void Upload();

private:
    struct Shelf { int x = 2, y = 2, h = 0; };
    bool Place(Shelf& s, int top, int bottom, int w, int h, int& x, int& y);
    engine::Image pixels_;
    std::shared_ptr<Texture> texture_;
    Shelf sprites_, glyphs_;
    uint32_t generation_ = 0;
    bool dirty_ = true;
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Null with the reason when the file is missing or not a TrueType font.
    static std::unique_ptr<Font> Load(const std::string& path, std::string* error = nullptr);
    static std::unique_ptr<Font> FromBytes(std::vector<unsigned char> bytes, std::string name, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    // Line metrics at a pixel size.
    float ascent(float px) const { return ascent_ * Scale(px); }
    float descent(float px) const { return descent_ * Scale(px); }  // negative
    float lineHeight(float px) const { return (ascent_ - descent_ + lineGap_) * Scale(px); }
    float Advance(uint32_t codepoint, float px) const;
    float Kerning(uint32_t left, uint32_t right, float px) const;
    bool HasGlyph(uint32_t codepoint) const;
    // Rasterises on first use. The pixel size is rounded and clamped.
    const GlyphInfo& Glyph(uint32_t codepoint, float px);
    const std::shared_ptr<Texture>& atlas() const { return atlas_->texture(); }
    // Glyphs go into this atlas from now on (the library gives both faces the one atlas).
    void UseAtlas(std::shared_ptr<UIAtlas> atlas) { atlas_ = std::move(atlas); glyphs_.clear(); }
    UIAtlas& uiAtlas() { return *atlas_; }

    static int PixelSize(float px);

private:
    Font() = default;
    float Scale(float px) const;

    std::string name_;
    std::vector<unsigned char> bytes_;
    struct Info;
    std::unique_ptr<Info> info_;
    int ascent_ = 0, descent_ = 0, lineGap_ = 0;
    std::shared_ptr<UIAtlas> atlas_;
    uint32_t seenGeneration_ = 0;
    std::unordered_map<uint64_t, GlyphInfo> glyphs_;
    // Font units, looked up once: layout asks for the same advances and pairs every frame.
    mutable std::unordered_map<uint32_t, int> advanceUnits_;
    mutable std::unordered_map<uint64_t, int> kernUnits_;
    friend class FontLibrary;
};

enum class FontStyle { Normal, Bold };

// The game's fonts, per Context: DejaVu Sans and Sans Bold, found by their usual path or, failing
// that, by searching the font folders.
class FontLibrary {
public:
    static FontLibrary& Of(Context& context);
    Font* regular();
    Font* bold();
    Font* Get(FontStyle style) { return style == FontStyle::Bold ? bold() : regular(); }
    // Another face (a language's own font), kept by the library and drawn from the shared
    // atlas. Loading the same path again gives the same font. Null with the reason on failure.
    Font* Load(const std::string& path, std::string* error = nullptr);
    // The atlas shared by both faces and the theme's sprites.
    const std::shared_ptr<UIAtlas>& atlas();
    // Pushes glyphs rasterised since the last call to the atlas texture (once per frame).
    void Upload();
    // Where a font file was found ("" when it was not).
    static std::string FindFontFile(std::string_view fileName);
    const std::string& lastError() const { return error_; }

private:
    std::shared_ptr<UIAtlas> atlas_;
    std::unique_ptr<Font> regular_, bold_;
    std::vector<std::pair<std::string, std::unique_ptr<Font>>> extra_;
    bool triedRegular_ = false, triedBold_ = false;
    std::string error_;
};

// ---- rich text: <b>...</b> and <color=#RRGGBB> / <color=#RRGGBBAA> ... </color>
struct TextRun {
    std::string text;
    bool bold = false;
    Color color;
};
// Unknown or broken tags stay as plain text; unclosed tags run to the end. <noparse>...</noparse>
// shows its inside as typed.
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, bool baseBold = false);
// Makes text from outside (a player's name, a chat message) show as typed inside rich text:
// "<b>" + EscapeRichText(name) + "</b>" can never turn into someone else's markup.
std::string EscapeRichText(std::string_view text);
// Decodes UTF-8; invalid bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, uint32_t codepoint);
size_t Utf8Length(std::string_view text);
// Drops the last code point.
void PopUtf8(std::string& text);

}  // namespace engine::ui
