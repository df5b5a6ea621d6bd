#pragma once
// Components that put things on screen: meshes, particles, lines, and the light.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Random.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class RenderWorld;

// Renderers register with their Context's RenderWorld while enabled, so a frame never scans
// every object to find them.
class RenderComponent : public Component {
public:
    enum class Kind { Mesh, Particles, Line, Light, Camera, Count };
    Kind kind() const { return kind_; }

protected:
    explicit RenderComponent(Kind kind) : kind_(kind) {}
    RenderComponent(const RenderComponent& o) : Component(o), kind_(o.kind_) {}
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderWorld;
    Kind kind_;
    int worldSlot_ = -1;
};

class MeshRenderer : public RenderComponent {
public:
    MeshRenderer() : RenderComponent(Kind::Mesh) {}
    MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
        : RenderComponent(Kind::Mesh), mesh(std::move(m)), sharedMaterial(std::move(mat)) {}
    MeshRenderer(const MeshRenderer&) = default;

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = true;
    bool receiveShadows = true;
    // > 0: not drawn (nor its shadow) when its bounds' centre is farther than this from the camera:
    // small props that would cost a batch slot and a few pixels.
    float cullDistance = 0;
    // This renderer's own material: the first call copies the shared one so a colour change
    // touches this object only.
    Material& material();
    void SetMaterial(std::shared_ptr<Material> m) { sharedMaterial = std::move(m); ownMaterial_ = false; }
    // World-space box of the mesh (empty when there is none).
    Bounds worldBounds() const;

private:
    bool ownMaterial_ = false;
};

// Sets castShadows/receiveShadows on every MeshRenderer in the hierarchy.
void SetShadowsRecursively(GameObject& root, bool cast, bool receive);

class Light : public RenderComponent {
public:
    Light() : RenderComponent(Kind::Light) {}
    Light(const Light&) = default;
    // Directional: shines along the transform's forward.
    Color color{1.0f, 0.96f, 0.88f, 1};
    float intensity = 1.0f;
    bool shadows = true;
    float shadowStrength = 0.55f;  // 1 = fully dark shadows
    float shadowDistance = 45;     // shadows are drawn this far from the camera
};

enum class SimulationSpace { Local, World };
enum class EmitterShape { Cone, Sphere };

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color = Color::white();
};

class ParticleSystem : public RenderComponent {
public:
    ParticleSystem() : RenderComponent(Kind::Particles) {}
    ParticleSystem(const ParticleSystem& o);

    struct Burst {
        float time = 0;
        int count = 10;
    };
    // ---- emission
    float duration = 1;
    bool loop = true;
    bool playOnAwake = true;
    float rateOverTime = 10;
    std::vector<Burst> bursts;
    int maxParticles = 500;
    EmitterShape shape = EmitterShape::Cone;
    float coneAngle = 25;   // degrees around the transform's up
    float radius = 0.1f;
    // ---- each particle
    float startLifetime = 1;
    float startSpeed = 3;
    float startSpeedRandom = 0;  // +- this much
    float startSize = 0.3f;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float endSizeScale = 1;      // size at the end of life = startSize * this
    float gravityModifier = 0;   // times 9.81 down
    float drag = 0;              // per second
    SimulationSpace simulationSpace = SimulationSpace::Local;
    BlendMode blend = BlendMode::Transparent;  // Transparent or Additive

    void Play();
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Emits now, whatever the playing state.
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    // Playing or still showing particles.
    bool isAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    void Simulate(float dt);

protected:
    void Awake() override;
    void Update() override;

private:
    void EmitOne();
    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;
    float emitDebt_ = 0;
    size_t nextBurst_ = 0;
    Random random_{0x5EED};
};

class LineRenderer : public RenderComponent {
public:
    LineRenderer() : RenderComponent(Kind::Line) {}
    LineRenderer(const LineRenderer&) = default;

    std::vector<Vector3> positions;
    bool useWorldSpace = true;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::white();
    Color endColor = Color::white();
    BlendMode blend = BlendMode::Opaque;

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
    // Out-of-range indices are ignored.
    void SetPosition(int index, Vector3 p) {
        if (index >= 0 && index < positionCount()) positions[index] = p;
    }
    void SetPositions(std::vector<Vector3> p) { positions = std::move(p); }
};

// Turns its object to face the main camera after the frame's movement (world-space bars, name
// tags, sprites). Quads face -Z, so they look back at the camera.
class Billboard : public Component {
public:
    Billboard() = default;
    Billboard(const Billboard&) = default;
    bool keepUpright = true;  // turn about Y only

protected:
    void LateUpdate() override;
};

}  // namespace engine
