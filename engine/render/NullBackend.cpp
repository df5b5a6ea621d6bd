#include <memory>

#include "engine/render/RenderBackend.h"

namespace engine {
namespace {

// Draws nothing; the render system's figures are computed the same either way.
class NullBackend final : public RenderBackend {
public:
    std::string name() const override { return "null"; }
    void BeginFrame(int, int) override {}
    void DrawView(const ViewPacket&) override {}
    void EndFrame() override {}
};

}  // namespace

std::unique_ptr<RenderBackend> CreateNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace engine
