#pragma once
// Moves the primitive parts of a rig from an Animator's states, parameters and events, so a
// character made of balls and boxes looks alive without any clip data: a body bob and shoe swing
// while running, a recoil kick on each shot, a squash-and-stretch on a jump, arms that follow
// the aim pitch.
//
// Each driver is bound to a part (a child transform, by name or path) and adds an offset, a
// rotation or a scale to that part's rest pose. The pose runs right after every animator has
// ticked. It writes each part as rest + drivers, so it never drifts; when game code sets a
// driven part itself, that value becomes the part's new rest. Disabled, it leaves the parts at rest.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {

class Animator;
class Transform;

enum class PoseDriverKind {
    Bob,          // offset = axis * amplitude * (1 - cos 2πφ) / 2: a bounce up from rest
    Swing,        // rotation of amplitude * sin 2πφ degrees about axis
    Squash,       // stretch by amplitude * sin 2πφ along axis, squeeze half as much across it
    Recoil,       // on `event`: offset axis * amplitude and kickAngle degrees about X, recovering over `duration`
    PitchFollow,  // rotation about axis of amplitude * (parameter, or the source part's local pitch) degrees, clamped
};

struct PoseDriver {
    PoseDriverKind kind = PoseDriverKind::Bob;
    std::string part;            // child name, or a path "Arms/armsContainer"
    // Active while one of these states is current on the layer (blended through cross-fades);
    // always active when empty. φ = cycles * (state normalized time) + phase.
    std::string layer;           // layer name; the first layer when empty
    std::vector<std::string> states;
    float amplitude = 0;
    Vector3 axis{0, 1, 0};
    float cycles = 1;
    float phase = 0;
    std::string event;           // Recoil
    float duration = 0.15f;      // Recoil
    float kickAngle = 0;         // Recoil
    std::string parameter;       // PitchFollow
    std::string source;          // PitchFollow, when no parameter
    float min = -90, max = 90;   // PitchFollow
};

class ProceduralPose final : public Component {
public:
    ProceduralPose() = default;
    explicit ProceduralPose(std::vector<PoseDriver> drivers) : drivers_(std::move(drivers)) {}
    ProceduralPose(const ProceduralPose& other) : Component(other), animator(other.animator), drivers_(other.drivers_) {}

    // The animator read; the one on this object (or above it) when unset.
    Ref<Animator> animator;

    void AddDriver(PoseDriver driver);
    const std::vector<PoseDriver>& drivers() const { return drivers_; }
    // Finds the parts again and takes their current local poses as rest.
    void Rebind();

    // Drivers as JSON: [{"kind": "swing", "part": "ShoeL", "states": ["Run"], ...}, ...].
    // Bad input yields nullopt and a message.
    static std::optional<std::vector<PoseDriver>> DriversFromJson(std::string_view text, std::string* error = nullptr);

    // Called by the animation system after the animators; tools may call it too.
    void Apply(float dt);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AnimationSystem;

    struct Part {
        std::string name;
        Ref<Transform> transform;
        Vector3 restPosition;
        Quaternion restRotation = Quaternion::identity();
        Vector3 restScale{1, 1, 1};
        bool written = false;
        Vector3 wrotePosition;
        Quaternion wroteRotation = Quaternion::identity();
        Vector3 wroteScale{1, 1, 1};
        // This frame's sums.
        Vector3 offset;
        Quaternion rotation = Quaternion::identity();
        Vector3 scale{1, 1, 1};
        bool touched = false;
    };
    struct Runtime {
        int part = -1;
        float sinceKick = -1;  // Recoil: seconds since the last kick; < 0 before the first
        Ref<Transform> source; // PitchFollow without a parameter
    };

    void Bind();
    Animator* ResolveAnimator();
    int PartIndex(const std::string& name);
    // Weight (0..1) and phase of a driver from its layer's current and blending-out states.
    bool Activation(const Animator& a, const PoseDriver& d, float& weight, float& phase) const;

    std::vector<PoseDriver> drivers_;
    std::vector<Runtime> runtime_;
    std::vector<Part> parts_;
    bool bound_ = false;
    Ref<Animator> found_;  // looked up when `animator` is unset; copies look up their own
    uint64_t seenTick_ = 0;
    int systemSlot_ = -1;
};

}  // namespace engine
