/*
 * Small stateless helpers for object trees, colours, number narrowing, player text and single-axis
 * transform edits. Bad input gives a fallback value rather than an error: white for an unreadable
 * colour, zero for NaN, the nearest limit for a number out of range. The axis setters all go
 * through With, which swaps one component of a vector.
 */
#include "game/services/GeneralUtils.h"

#include <cmath>
#include <vector>

#include <fmt/core.h>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "game/services/ProfanityFilter.h"

namespace game {

void GeneralUtils::SetLayerRecursively(engine::GameObject& object, int layer) {
    object.SetLayer(layer);
    for (engine::Transform* child : object.transform().children()) SetLayerRecursively(child->gameObject(), layer);
}

void GeneralUtils::RemoveAllChilds(engine::Transform& parent) {
    // Destruction edits the child list, so walk a copy.
    std::vector<engine::Ref<engine::GameObject>> children;
    for (engine::Transform* child : parent.children()) children.emplace_back(&child->gameObject());
    // Destroying one child may take another with it, so each reference is tested just before use.
    for (auto& c : children)
        if (c) parent.gameObject().context().Destroy(c.get());
}

// Alpha is dropped and no leading # is written: 255, 128, 0 gives FF8000.
std::string GeneralUtils::ColorToHex(engine::Color32 c) { return fmt::format("{:02X}{:02X}{:02X}", c.r, c.g, c.b); }

// Reads the first six characters and ignores the rest, so trailing alpha digits have no effect and
// the result is opaque. A leading # is not a digit and yields nullopt. FF8000 gives 255, 128, 0,
// stored as 1, about 0.502 and 0.
std::optional<engine::Color> GeneralUtils::TryHexToColor(std::string_view hex) {
    if (hex.size() < 6) return std::nullopt;
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = digit(hex[static_cast<size_t>(2 * i)]), lo = digit(hex[static_cast<size_t>(2 * i + 1)]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = hi * 16 + lo;
    }
    return engine::Color(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1.0f);
}

engine::Color GeneralUtils::HexToColor(std::string_view hex) { return TryHexToColor(hex).value_or(engine::Color::white()); }

// The limits are tested before the cast because converting an out-of-range or NaN float to an
// integer is undefined in C++. In range the fraction is cut towards zero: 1.9 gives 1, -1.9 gives
// -1, and 40000 gives 32767.
int16_t GeneralUtils::ShortIt(float x) {
    if (std::isnan(x)) return 0;
    if (x > 32767.0f) return 32767;
    if (x < -32768.0f) return -32768;
    return static_cast<int16_t>(x);
}

// Clamps as ShortIt does, to 0 through 255: 254.9 gives 254 and -3 gives 0.
uint8_t GeneralUtils::ByteIt(float x) {
    if (std::isnan(x)) return 0;
    if (x > 255.0f) return 255;
    if (x < 0.0f) return 0;
    return static_cast<uint8_t>(x);
}

// Only the angle brackets go; what stood between them stays, so <b>hi</b> becomes bhi/b. Masking
// comes after stripping, so the filter sees a word that brackets had split as one piece. Without a
// current context or a filter the text comes back stripped but unmasked.
std::string GeneralUtils::RemoveTagsAndBadWords(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    for (char c : text)
        if (c != '<' && c != '>') stripped.push_back(c);
    engine::Context* ctx = engine::Context::Current();
    const ProfanityFilter* filter = ctx ? GetProfanityFilter(*ctx) : nullptr;
    return filter ? filter->Mask(stripped) : stripped;
}

namespace {
// Takes the vector by value, so the caller's copy is untouched. Axis 0 is x, 1 is y and any other
// value is z.
engine::Vector3 With(engine::Vector3 v, int axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
    return v;
}
}  // namespace

// Each setter below reads the whole vector, replaces one axis and writes it all back, so the other
// two axes go back as they were read.
void ExtensionsMethods::SetPositionX(engine::Transform& t, float v) { t.SetPosition(With(t.position(), 0, v)); }
void ExtensionsMethods::SetPositionY(engine::Transform& t, float v) { t.SetPosition(With(t.position(), 1, v)); }
void ExtensionsMethods::SetPositionZ(engine::Transform& t, float v) { t.SetPosition(With(t.position(), 2, v)); }
void ExtensionsMethods::SetLocalPositionX(engine::Transform& t, float v) { t.SetLocalPosition(With(t.localPosition(), 0, v)); }
void ExtensionsMethods::SetLocalPositionY(engine::Transform& t, float v) { t.SetLocalPosition(With(t.localPosition(), 1, v)); }
void ExtensionsMethods::SetLocalPositionZ(engine::Transform& t, float v) { t.SetLocalPosition(With(t.localPosition(), 2, v)); }
// These three work on the world rotation, the local ones below on the rotation relative to the
// parent.
void ExtensionsMethods::SetEulerX(engine::Transform& t, float v) { t.SetEulerAngles(With(t.eulerAngles(), 0, v)); }
void ExtensionsMethods::SetEulerY(engine::Transform& t, float v) { t.SetEulerAngles(With(t.eulerAngles(), 1, v)); }
void ExtensionsMethods::SetEulerZ(engine::Transform& t, float v) { t.SetEulerAngles(With(t.eulerAngles(), 2, v)); }
void ExtensionsMethods::SetLocalEulerX(engine::Transform& t, float v) { t.SetLocalEulerAngles(With(t.localEulerAngles(), 0, v)); }
void ExtensionsMethods::SetLocalEulerY(engine::Transform& t, float v) { t.SetLocalEulerAngles(With(t.localEulerAngles(), 1, v)); }
void ExtensionsMethods::SetLocalEulerZ(engine::Transform& t, float v) { t.SetLocalEulerAngles(With(t.localEulerAngles(), 2, v)); }
void ExtensionsMethods::SetLocalScaleX(engine::Transform& t, float v) { t.SetLocalScale(With(t.localScale(), 0, v)); }
void ExtensionsMethods::SetLocalScaleY(engine::Transform& t, float v) { t.SetLocalScale(With(t.localScale(), 1, v)); }
void ExtensionsMethods::SetLocalScaleZ(engine::Transform& t, float v) { t.SetLocalScale(With(t.localScale(), 2, v)); }

}  // namespace game
