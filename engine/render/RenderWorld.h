#pragma once
// The renderers, lights and cameras currently enabled in one Context (its "static" store
// holds it), kept by kind so a frame walks only what can draw.
#include <vector>

#include "engine/render/Renderers.h"

namespace engine {

class RenderWorld {
public:
    using Kind = RenderComponent::Kind;
    const std::vector<RenderComponent*>& Of(Kind kind) const { return lists_[static_cast<int>(kind)]; }
    void Add(RenderComponent& c);
    void Remove(RenderComponent& c);
    static RenderWorld& Of(Context& context);

private:
    std::vector<RenderComponent*> lists_[static_cast<int>(Kind::Count)];
};

}  // namespace engine
