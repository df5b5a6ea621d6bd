/*
 * Keeps the per-Context lists of enabled render components and runs the behaviour of meshes,
 * particle systems and billboards. Enabling a component puts it in the RenderWorld list for its
 * kind and disabling takes it out; worldSlot_ remembers its place, so removal needs no search. A
 * particle system advances in Simulate, called by Update: it emits first, then ages and moves what
 * is alive, and the render code reads the result through particles().
 */
#include "engine/render/Renderers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderWorld.h"

namespace engine {

void RenderComponent::OnEnable() { RenderWorld::Of(context()).Add(*this); }
void RenderComponent::OnDisable() { RenderWorld::Of(context()).Remove(*this); }

void RenderWorld::Add(RenderComponent& c) {
    // A slot of -1 means not listed, so adding twice leaves a single entry.
    if (c.worldSlot_ >= 0) return;
    auto& list = lists_[static_cast<int>(c.kind())];
    c.worldSlot_ = static_cast<int>(list.size());
    list.push_back(&c);
}

void RenderWorld::Remove(RenderComponent& c) {
    if (c.worldSlot_ < 0) return;
    auto& list = lists_[static_cast<int>(c.kind())];
    size_t slot = static_cast<size_t>(c.worldSlot_);
    if (slot < list.size() && list[slot] == &c) {
        if (c.kind() == Kind::Camera || c.kind() == Kind::Light) {
            // Order matters here (cameras of equal depth draw in it, the first light wins):
            // erase and renumber. There are only a few of these.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(slot));
            // Everything behind the gap moved down by one, and each worldSlot_ must match its
            // index or a later Remove would miss its entry.
            for (size_t i = slot; i < list.size(); ++i) list[i]->worldSlot_ = static_cast<int>(i);
        } else {
            // Renderers are many and unordered: swap with the last, so a scene unload stays linear.
            list[slot] = list.back();
            // Removing B from A, B, C, D leaves A, D, C with D in slot 1. If c is itself the last
            // entry, this writes its own old slot back, so the reset to -1 has to come after.
            list[slot]->worldSlot_ = static_cast<int>(slot);
            list.pop_back();
        }
    }
    c.worldSlot_ = -1;
}

RenderWorld& RenderWorld::Of(Context& context) { return context.Static<RenderWorld>(); }
RenderSettings& RenderSettings::Of(Context& context) { return context.Static<RenderSettings>(); }
Screen& Screen::Of(Context& context) { return context.Static<Screen>(); }

// Gives the renderer a new Material object, cloned or default-made if there was none. Opaque
// batches are keyed by material pointer, so calling this on many renderers splits a batch they
// shared.
Material& MeshRenderer::material() {
    if (!ownMaterial_ || !sharedMaterial) {
        sharedMaterial = sharedMaterial ? sharedMaterial->Clone() : std::make_shared<Material>();
        ownMaterial_ = true;
    }
    return *sharedMaterial;
}

Bounds MeshRenderer::worldBounds() const {
    if (!mesh) return {};
    return mesh->bounds().Transformed(transform().localToWorldMatrix());
}

void SetShadowsRecursively(GameObject& root, bool cast, bool receive) {
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) {
        r->castShadows = cast;
        r->receiveShadows = receive;
    }
}

// ---- particles

ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : RenderComponent(o), duration(o.duration), loop(o.loop), playOnAwake(o.playOnAwake), rateOverTime(o.rateOverTime),
      bursts(o.bursts), maxParticles(o.maxParticles), shape(o.shape), coneAngle(o.coneAngle), radius(o.radius),
      startLifetime(o.startLifetime), startSpeed(o.startSpeed), startSpeedRandom(o.startSpeedRandom),
      startSize(o.startSize), startColor(o.startColor), endColor(o.endColor), endSizeScale(o.endSizeScale),
      gravityModifier(o.gravityModifier), drag(o.drag), simulationSpace(o.simulationSpace), blend(o.blend) {}

void ParticleSystem::Awake() {
    // Each system its own stream, so effects never shift the game's random numbers.
    random_.InitState(instanceId() ^ 0x9E3779B97F4A7C15ull);
    if (playOnAwake) Play();
}

// Restarts the emission clock but leaves living particles alone.
void ParticleSystem::Play() {
    playing_ = true;
    time_ = 0;
    emitDebt_ = 0;
    nextBurst_ = 0;
}

// Without clear, living particles fade out normally, because Simulate ages them whether or not the
// system is playing.
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

// Particles beyond maxParticles are dropped, not queued; a zero or negative count does nothing.
void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && particleCount() < maxParticles; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    Vector3 dir, pos;
    if (shape == EmitterShape::Sphere) {
        dir = random_.onUnitSphere();
        pos = dir * (radius * random_.value());
    } else {
        float phi = random_.Range(0.0f, 6.2831853f);
        float cosMax = std::cos(Mathf::Clamp(coneAngle, 0.0f, 180.0f) * Mathf::Deg2Rad());
        // Picking the cosine evenly, not the angle, spreads directions evenly over the cap instead
        // of crowding the axis. For 25 degrees, cosMax is about 0.906; a random 0.5 gives 0.953,
        // or about 17.6 degrees.
        float cosT = 1.0f + (cosMax - 1.0f) * random_.value();
        // Rounding can push cosT * cosT just above 1, and the root of a negative number would be
        // NaN.
        float sinT = std::sqrt(Mathf::Max(0.0f, 1 - cosT * cosT));
        dir = {sinT * std::cos(phi), cosT, sinT * std::sin(phi)};
        Vector2 disc = random_.insideUnitCircle() * radius;
        pos = {disc.x, 0, disc.y};
    }
    float speed = startSpeed + (startSpeedRandom != 0 ? random_.Range(-startSpeedRandom, startSpeedRandom) : 0.0f);
    Particle p;
    if (simulationSpace == SimulationSpace::World) {
        // World particles are placed once, so they stay behind when the emitter moves. Local ones
        // keep emitter coordinates and are transformed at draw time.
        p.position = transform().TransformPoint(pos);
        p.velocity = transform().TransformDirection(dir) * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    p.lifetime = Mathf::Max(0.01f, startLifetime);
    p.size = startSize;
    p.color = startColor;
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    // Written as a negation so that a NaN step is rejected along with zero and negative ones.
    if (!(dt > 0)) return;
    if (playing_) {
        float previous = time_;
        time_ += dt;
        emitDebt_ += Mathf::Max(0.0f, rateOverTime) * dt;
        int n = static_cast<int>(emitDebt_);
        // Fractions carry over between steps: rate 10 at 0.016 s adds 0.16 each time, so the
        // seventh step reaches 1.12, emits one and keeps 0.12. The debt is paid even if Emit hits
        // the cap, so no backlog builds up.
        emitDebt_ -= static_cast<float>(n);
        Emit(n);
        // The loop stops at the first burst still to come, so bursts must be listed in ascending
        // time; one at 0.1 listed after one at 0.5 is not reached before 0.5.
        for (; nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_; ++nextBurst_) {
            if (bursts[nextBurst_].time >= previous || previous == 0) Emit(bursts[nextBurst_].count);
        }
        if (time_ >= duration) {
            if (loop && duration > 0) {
                // Keeps the overshoot, so 1.02 with duration 1 becomes 0.02 and loops do not
                // drift. The duration > 0 test keeps fmod from a zero divisor; such a system stops
                // after one step.
                time_ = std::fmod(time_, duration);
                nextBurst_ = 0;
            } else {
                playing_ = false;
            }
        }
    }
    Vector3 gravity = Vector3{0, -9.81f, 0} * gravityModifier;
    // Local velocities turn with the emitter, so gravity is brought into its space to keep pulling
    // towards world down when it is tilted.
    if (simulationSpace == SimulationSpace::Local) gravity = transform().InverseTransformDirection(gravity);
    // Clamped at zero so strong drag stops a particle instead of reversing it: drag 5 with a step
    // of 0.3 would give -0.5.
    float keep = Mathf::Max(0.0f, 1 - drag * dt);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put, so the moved one is still aged in
            // this step. The order of particles is not kept.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position += p.velocity * dt;
        ++i;
    }
}

void ParticleSystem::Update() { Simulate(context().time().deltaTime); }

void Billboard::LateUpdate() {
    Camera* cam = Camera::main(context());
    if (!cam) return;
    // Uses the camera's view direction, not the line to the camera, so billboards end up parallel
    // to one another.
    Vector3 look = cam->transform().forward();
    if (keepUpright) look.y = 0;
    // An upright billboard has no heading when the camera looks straight up or down; it keeps its
    // last rotation.
    if (look.sqrMagnitude() < 1e-8f) return;
    transform().SetRotation(Quaternion::LookRotation(look));
}

}  // namespace engine
