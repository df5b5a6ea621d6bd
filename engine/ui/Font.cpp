/*
 * Provides what is needed to draw text: it loads TrueType faces, packs glyph bitmaps into an
 * atlas, and decodes UTF-8 and simple markup. Glyph answers from the font's cache or rasterises
 * into the atlas pixels, which Upload later sends to the texture. Fonts of one library share an
 * atlas, so when one of them clears the full glyph band, the others see the changed generation
 * number and drop their cached positions. FontLibrary loads faces on demand and owns them, so
 * callers must not delete the pointers it returns.
 */
#include "engine/ui/Font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/Context.h"

namespace engine::ui {

// Keeps the stb_truetype types out of the header.
struct Font::Info {
    stbtt_fontinfo font;
};

namespace {
// Size in the high 32 bits, code point in the low: one character at 20 and at 40 pixels makes two
// entries.
uint64_t GlyphKey(uint32_t cp, int px) { return (static_cast<uint64_t>(px) << 32) | cp; }
}  // namespace

UIAtlas::UIAtlas() : pixels_(kWidth, kHeight) {
    // White everywhere; coverage lives in alpha, so linear filtering never darkens edges.
    for (size_t i = 0; i < pixels_.pixels.size(); i += 4) {
        pixels_.pixels[i] = pixels_.pixels[i + 1] = pixels_.pixels[i + 2] = 255;
        pixels_.pixels[i + 3] = 0;
    }
    texture_ = std::make_shared<Texture>();
    texture_->mipmaps = false;  // a sliced sprite squeezed small would pick a blurry level
    texture_->wrap = TextureWrap::Clamp;
    texture_->filter = TextureFilter::Linear;
    texture_->name = "ui-atlas";
}

// Fills a shelf from left to right, then opens the next one below its tallest item. The shelf's y
// counts from the top of its band, while x and y come back as positions in the whole atlas.
bool UIAtlas::Place(Shelf& s, int top, int bottom, int w, int h, int& x, int& y) {
    const int pad = 2;
    // Refused before the wrap, which would use up a shelf for an item that fits on none.
    if (w + 2 * pad > kWidth) return false;
    // At x = 2040 a 20 pixel item would end at 2062 with padding, past 2048. It wraps to x = 2,
    // and a shelf at y = 2 with height 30 is followed by one at 34.
    if (s.x + w + pad > kWidth) {
        s.x = pad;
        s.y += s.h + pad;
        s.h = 0;
    }
    // The padding must fit inside the band too: in the glyph band, 384 + 600 + 40 + 2 = 1026 is
    // past 1024 and fails.
    if (top + s.y + h + pad > bottom) return false;
    x = s.x;
    y = top + s.y;
    s.x += w + pad;
    s.h = std::max(s.h, h);
    // Set here so that callers who write their pixels right after placing need not mark the atlas
    // themselves.
    dirty_ = true;
    return true;
}

void UIAtlas::ClearGlyphs() {
    // Only alpha is reset, because glyphs are written to alpha alone; the sprite rows above stay
    // as they are.
    for (int y = kSpriteRows; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels_.pixels[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] = 0;
    glyphs_ = Shelf{};
    // Fonts compare this number in Glyph; a change voids the positions they have cached.
    ++generation_;
    dirty_ = true;
}

void UIAtlas::Upload() {
    if (!dirty_) return;
    // The whole picture is handed over, so the flag spares that work on frames without changes.
    texture_->SetImage(pixels_);
    dirty_ = false;
}

// Defined here because unique_ptr needs the complete Info to delete it, and the header only
// declares that type.
Font::~Font() = default;

// 23.5 gives 24, 3 gives 6 and 400 gives 160. Advance, Kerning and Glyph all round this way, so
// they agree on the size in use.
int Font::PixelSize(float px) { return std::clamp(static_cast<int>(std::lround(px)), 6, 160); }

// Pixels per font unit, chosen so that ascent minus descent spans px. With 1900 and -500 at 24
// pixels the scale is 0.01, and an advance of 1200 units becomes 12 pixels.
float Font::Scale(float px) const { return stbtt_ScaleForPixelHeight(&info_->font, px); }

std::unique_ptr<Font> Font::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open font " + path;
        return nullptr;
    }
    // The extra parentheses keep this line from being read as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromBytes(std::move(bytes), std::filesystem::path(path).filename().string(), error);
}

std::unique_ptr<Font> Font::FromBytes(std::vector<unsigned char> bytes, std::string name, std::string* error) {
    std::unique_ptr<Font> f(new Font());
    // Stored before stb_truetype sees them: it keeps a pointer into these bytes, so they must stay
    // unchanged for as long as the font lives.
    f->bytes_ = std::move(bytes);
    f->name_ = std::move(name);
    f->info_ = std::make_unique<Info>();
    // stb_truetype trusts the offsets it reads, so at least make sure the header is plausible.
    if (f->bytes_.size() < 12 || stbtt_GetNumberOfFonts(f->bytes_.data()) < 1) {
        if (error) *error = f->name_ + " is not a TrueType font";
        return nullptr;
    }
    // Index 0 takes the first face when the file is a collection.
    const int offset = stbtt_GetFontOffsetForIndex(f->bytes_.data(), 0);
    if (offset < 0 || static_cast<size_t>(offset) >= f->bytes_.size() || !stbtt_InitFont(&f->info_->font, f->bytes_.data(), offset)) {
        if (error) *error = f->name_ + " is not a TrueType font";
        return nullptr;
    }
    stbtt_GetFontVMetrics(&f->info_->font, &f->ascent_, &f->descent_, &f->lineGap_);
    // An atlas of its own lets a font work without the library; UseAtlas swaps in the shared one.
    f->atlas_ = std::make_shared<UIAtlas>();
    return f;
}

// Index 0 is the font's glyph for missing characters.
bool Font::HasGlyph(uint32_t cp) const { return stbtt_FindGlyphIndex(&info_->font, static_cast<int>(cp)) != 0; }

float Font::Advance(uint32_t cp, float px) const {
    // Cached in font units, so one entry serves every size and only the scale is applied on
    // return.
    auto it = advanceUnits_.find(cp);
    if (it == advanceUnits_.end()) {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info_->font, static_cast<int>(cp), &adv, &lsb);
        it = advanceUnits_.emplace(cp, adv).first;
    }
    return it->second * Scale(static_cast<float>(PixelSize(px)));
}

float Font::Kerning(uint32_t a, uint32_t b, float px) const {
    // The order of the pair counts: A before V and V before A are separate entries.
    const uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
    auto it = kernUnits_.find(key);
    if (it == kernUnits_.end())
        it = kernUnits_.emplace(key, stbtt_GetCodepointKernAdvance(&info_->font, static_cast<int>(a), static_cast<int>(b))).first;
    return it->second * Scale(static_cast<float>(PixelSize(px)));
}

const GlyphInfo& Font::Glyph(uint32_t cp, float pxIn) {
    const int px = PixelSize(pxIn);
    // Another font on the same atlas may have cleared the band, and the cached uvs would then show
    // other glyphs' pixels.
    if (seenGeneration_ != atlas_->glyphGeneration()) {
        glyphs_.clear();
        seenGeneration_ = atlas_->glyphGeneration();
    }
    const uint64_t key = GlyphKey(cp, px);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    GlyphInfo g;
    const float scale = Scale(static_cast<float>(px));
    int glyph = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(cp));
    // When the replacement character is missing too, the index stays 0 and the font's own missing
    // glyph is used.
    if (glyph == 0) glyph = stbtt_FindGlyphIndex(&info_->font, 0xFFFD);
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info_->font, glyph, &adv, &lsb);
    g.advance = adv * scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // This box has y pointing down from the baseline, so y0 is its top edge and y1 its bottom.
    stbtt_GetGlyphBitmapBox(&info_->font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space skips this block: it keeps its advance and takes no room in the atlas.
    if (w > 0 && h > 0 && !stbtt_IsGlyphEmpty(&info_->font, glyph)) {
        int ax = 0, ay = 0;
        if (!atlas_->PlaceGlyph(w, h, ax, ay)) {
            // Full: start the glyph band over (this frame's glyphs get rasterised again).
            atlas_->ClearGlyphs();
            glyphs_.clear();
            // Adopted at once, or the next call would take the clear for someone else's and drop
            // the glyph added below.
            seenGeneration_ = atlas_->glyphGeneration();
            // Too large even for an empty band: it is cached as empty, so it moves the pen but
            // draws nothing.
            if (!atlas_->PlaceGlyph(w, h, ax, ay)) return glyphs_.emplace(key, g).first->second;
        }
        engine::Image& pixels = atlas_->pixels();
        std::vector<unsigned char> bitmap(static_cast<size_t>(w) * h);
        stbtt_MakeGlyphBitmap(&info_->font, bitmap.data(), w, h, w, scale, scale, glyph);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.pixels[(static_cast<size_t>(ay + y) * pixels.width + ax + x) * 4 + 3] = bitmap[y * w + x];
        const float W = static_cast<float>(pixels.width), H = static_cast<float>(pixels.height);
        g.uv = Rect(ax / W, ay / H, w / W, h / H);
        g.x0 = static_cast<float>(x0);
        // Flips to y up: a box from -15 to 4 starts 4 pixels below the baseline, at -4, with
        // height 19.
        g.y0 = static_cast<float>(-y1);
        g.width = static_cast<float>(w);
        g.height = static_cast<float>(h);
        g.empty = false;
    }
    // Later inserts do not move map entries, so the reference holds until the cache is cleared, by
    // a full atlas or by UseAtlas.
    return glyphs_.emplace(key, g).first->second;
}

// ---- library

FontLibrary& FontLibrary::Of(Context& context) { return context.Static<FontLibrary>(); }

std::string FontLibrary::FindFontFile(std::string_view fileName) {
    const std::string name(fileName);
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"}) {
        std::error_code ec;
        std::string p = std::string(dir) + name;
        // With an error code, a folder that does not exist reads as false instead of throwing.
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code ec;
        // The slower search through whole trees. A missing root sets the error code, and the loop
        // below then does not run.
        std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (it->path().filename() == name && it->is_regular_file(ec)) return it->path().string();
    }
    return {};
}

Font* FontLibrary::regular() {
    if (!regular_ && !triedRegular_) {
        // Set before trying, so a missing font costs one search and not one per call.
        triedRegular_ = true;
        std::string path = FindFontFile("DejaVuSans.ttf");
        if (path.empty()) error_ = "DejaVuSans.ttf not found (install fonts-dejavu-core)";
        else regular_ = Font::Load(path, &error_);
        if (regular_) regular_->UseAtlas(atlas());
    }
    return regular_.get();
}

Font* FontLibrary::bold() {
    if (!bold_ && !triedBold_) {
        triedBold_ = true;
        std::string path = FindFontFile("DejaVuSans-Bold.ttf");
        if (path.empty()) error_ = "DejaVuSans-Bold.ttf not found (install fonts-dejavu-core)";
        else bold_ = Font::Load(path, &error_);
        if (bold_) bold_->UseAtlas(atlas());
    }
    // The regular face stands in for a missing bold one, so null means that neither could be
    // loaded.
    return bold_ ? bold_.get() : regular();
}

Font* FontLibrary::Load(const std::string& path, std::string* error) {
    for (auto& [p, f] : extra_)
        if (p == path) return f.get();
    auto f = Font::Load(path, error);
    // Failures are not remembered; the next call with this path tries again.
    if (!f) return nullptr;
    f->UseAtlas(atlas());
    // The vector may move its elements as it grows, but the fonts themselves stay put, so pointers
    // handed out earlier remain good.
    extra_.emplace_back(path, std::move(f));
    return extra_.back().second.get();
}

const std::shared_ptr<UIAtlas>& FontLibrary::atlas() {
    if (!atlas_) atlas_ = std::make_shared<UIAtlas>();
    return atlas_;
}

void FontLibrary::Upload() {
    if (atlas_) atlas_->Upload();
}

// ---- UTF-8 and rich text

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A continuation byte in this place gives 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Skipping a single byte lets decoding pick up at the next valid start. The bytes E2 82 at
        // the end of the text thus give two replacement characters.
        if (len == 0 || i + len > s.size()) { out.push_back(0xFFFD); ++i; continue; }
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) { ok = false; break; }
            // Each further byte adds six bits: C3 A9 starts as 3, and 3 << 6 | 0x29 is 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point allowed for each length, so overlong forms such as C0 80 are
        // refused, as are surrogates and values past 0x10FFFF.
        const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Splits the value into groups of six bits behind a length mark: 0x20AC becomes E2 82 AC. The
// value is not checked, so the caller must pass a valid code point.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18)); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    // Counts the bytes that are not continuation bytes, one per code point in valid UTF-8.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void PopUtf8(std::string& s) {
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        // Continuation bytes are popped until the first byte of the sequence has gone as well.
        if ((c & 0xC0) != 0x80) break;
    }
}

namespace {
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool ParseHexColor(std::string_view v, Color& out) {
    if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
    // Alpha stays 1 when the text gives only six digits.
    float ch[4] = {1, 1, 1, 1};
    // Takes two digits per channel: #FF8000 gives 1, 128 / 255 (about 0.5) and 0. The output
    // colour is written only once every digit has proved valid.
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        int hi = Hex(v[i + 1]), lo = i + 2 < v.size() ? Hex(v[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        ch[i / 2] = (hi * 16 + lo) / 255.0f;
    }
    out = Color(ch[0], ch[1], ch[2], ch[3]);
    return true;
}
}  // namespace

std::vector<TextRun> ParseRichText(std::string_view s, Color base, bool baseBold) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom, since a closing colour tag pops only above it; back()
    // therefore always has an element.
    std::vector<Color> colors{base};
    int boldDepth = 0;
    std::string cur;
    // Must run before the style changes, because the gathered text belongs to the old one.
    // Neighbours of equal style are joined, so an empty bold pair does not split a run.
    auto flush = [&] {
        if (cur.empty()) return;
        const bool bold = baseBold || boldDepth > 0;
        if (!runs.empty() && runs.back().bold == bold && std::memcmp(&runs.back().color, &colors.back(), sizeof(Color)) == 0)
            runs.back().text += cur;
        else runs.push_back({cur, bold, colors.back()});
        cur.clear();
    };
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '<') {
            size_t close = s.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = s.substr(i + 1, close - i - 1);
                if (tag == "noparse") {
                    // With no closing tag, the opening one falls through and is shown as text.
                    const size_t end = s.find("</noparse>", close + 1);
                    if (end != std::string_view::npos) {
                        cur.append(s.substr(close + 1, end - close - 1));
                        // 10 is the length of the closing tag.
                        i = end + 10;
                        continue;
                    }
                }
                Color c;
                bool handled = true;
                if (tag == "b") { flush(); ++boldDepth; }
                else if (tag == "/b" && boldDepth > 0) { flush(); --boldDepth; }
                else if (tag.starts_with("color=") && ParseHexColor(tag.substr(6), c)) { flush(); colors.push_back(c); }
                else if (tag == "/color" && colors.size() > 1) { flush(); colors.pop_back(); }
                else handled = false;
                if (handled) { i = close + 1; continue; }
            }
        }
        // Takes just this one character, so a real tag that follows a lone '<' is still found on
        // the next pass.
        cur += s[i++];
    }
    flush();
    return runs;
}

std::string EscapeRichText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each '<' alone in a noparse block: the text holds no '<' of its own left to open or close one.
    for (char ch : text) {
        if (ch == '<') out += "<noparse><</noparse>";
        else out += ch;
    }
    return out;
}

}  // namespace engine::ui
