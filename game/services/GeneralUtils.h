#pragma once
// Small helpers shared all over the game: colour text, clamped number packing for streams, text
// cleaning, layer and child operations, single-axis transform setters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Color.h"
#include "engine/core/GameObject.h"

namespace engine { class Transform; }

namespace game {

class GeneralUtils {
public:
    // The object and, depth first, every descendant.
    static void SetLayerRecursively(engine::GameObject& object, int layer);
    // Collects the direct children first, then destroys each (at the end of the frame).
    static void RemoveAllChilds(engine::Transform& parent);

    // RRGGBB in upper case; alpha ignored.
    static std::string ColorToHex(engine::Color32 colour);
    // The first six characters as RRGGBB; white for a text too short or not hexadecimal.
    static engine::Color HexToColor(std::string_view hex);
    static std::optional<engine::Color> TryHexToColor(std::string_view hex);

    // Adds a copy of `source` (every field) to `destination`.
    template <class T>
    static T* CopyComponent(const T& source, engine::GameObject& destination) {
        return destination.AddComponent<T>(source);
    }

    // Saturating float packing for streamed values; NaN gives 0.
    static int16_t ShortIt(float x);
    static uint8_t ByteIt(float x);

    // Removes every '<' and '>', then masks listed words with the running game's filter.
    static std::string RemoveTagsAndBadWords(std::string_view text);
};

class ExtensionsMethods {
public:
    static void SetPositionX(engine::Transform& t, float v);
    static void SetPositionY(engine::Transform& t, float v);
    static void SetPositionZ(engine::Transform& t, float v);
    static void SetLocalPositionX(engine::Transform& t, float v);
    static void SetLocalPositionY(engine::Transform& t, float v);
    static void SetLocalPositionZ(engine::Transform& t, float v);
    static void SetEulerX(engine::Transform& t, float v);
    static void SetEulerY(engine::Transform& t, float v);
    static void SetEulerZ(engine::Transform& t, float v);
    static void SetLocalEulerX(engine::Transform& t, float v);
    static void SetLocalEulerY(engine::Transform& t, float v);
    static void SetLocalEulerZ(engine::Transform& t, float v);
    static void SetLocalScaleX(engine::Transform& t, float v);
    static void SetLocalScaleY(engine::Transform& t, float v);
    static void SetLocalScaleZ(engine::Transform& t, float v);
};

}  // namespace game
