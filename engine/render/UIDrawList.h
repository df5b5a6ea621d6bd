#pragma once
// The screen-space overlay the UI hands the renderer each frame: 2D triangles in pixels
// (origin bottom-left), already clipped, in draw order, grouped into runs that share a texture.
// The render system draws it after every camera, so the interface sits on top of the 3D view.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Event.h"
#include "engine/core/Vector2.h"
#include "engine/render/Texture.h"

namespace engine {

class Context;

struct UIVertex {
    Vector2 position;  // pixels, bottom-left origin
    Vector2 uv;
    Color color;
};

// One draw call: a run of indices sampling one texture (null: plain colour).
struct UIDrawCommand {
    std::shared_ptr<const Texture> texture;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct UIDrawList {
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UIDrawCommand> commands;

    void Clear() { vertices.clear(); indices.clear(); commands.clear(); }
    bool empty() const { return commands.empty(); }
    // Starts a run with this texture unless the last run already uses it.
    void UseTexture(const std::shared_ptr<const Texture>& texture) {
        if (!commands.empty() && commands.back().texture == texture) return;
        if (!commands.empty() && commands.back().indexCount == 0) { commands.back().texture = texture; return; }
        commands.push_back({texture, static_cast<uint32_t>(indices.size()), 0});
    }
    // Two triangles a b c, a c d (corners counter-clockwise or clockwise: the pass draws both).
    void AddQuad(const UIVertex& a, const UIVertex& b, const UIVertex& c, const UIVertex& d) {
        if (commands.empty()) commands.push_back({nullptr, static_cast<uint32_t>(indices.size()), 0});
        const auto base = static_cast<uint32_t>(vertices.size());
        vertices.push_back(a); vertices.push_back(b); vertices.push_back(c); vertices.push_back(d);
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        commands.back().indexCount += 6;
    }
    void AddTriangle(const UIVertex& a, const UIVertex& b, const UIVertex& c) {
        if (commands.empty()) commands.push_back({nullptr, static_cast<uint32_t>(indices.size()), 0});
        const auto base = static_cast<uint32_t>(vertices.size());
        vertices.push_back(a); vertices.push_back(b); vertices.push_back(c);
        for (uint32_t i : {0u, 1u, 2u}) indices.push_back(base + i);
        commands.back().indexCount += 3;
    }
};

// Where overlay producers (the UI's canvases) hook in: the render system raises `collect` once a
// frame after the cameras and draws what was added. One per Context.
struct UIOverlay {
    static UIOverlay& Of(Context& context);
    Event<UIDrawList&> collect;
    UIDrawList list;  // reused each frame
};

}  // namespace engine
