#pragma once
// The description an Animator plays: parameters, layers, states (length, loop, speed, clip
// events) and the rules that move a layer between states. It is plain data, built in code or
// loaded from JSON, checked once (Validate) and then shared read-only by every Animator using it.
//
//   AnimatorController c;
//   c.AddParameter("ActionID", AnimatorParameterType::Int);
//   auto& base = c.AddLayer("Base");
//   base.AddState("Idle", 1.0f, true);
//   base.AddState("Run", 0.4f, true).events = {{0.1f, "Step"}, {0.3f, "Step"}};
//   base.AddTransition("*", "Run").When("ActionID", ConditionOp::Equals, 1);
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;  // bools and triggers: non-zero is true
};

// A clip event: fired once each time the state's time crosses `time` (seconds into the state).
struct AnimationEvent {
    float time = 0;
    std::string name;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
};

// One motion of a state: how long it runs, whether it loops, and its events (sorted by time
// once validated). A length of 0 is an empty pose: it never loops, has no events and counts
// as finished at once.
struct AnimatorMotion {
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<AnimationEvent> events;
};

// A motion picked when the state begins, by the value of the state's variantParameter:
// chosen when min <= value <= max (the first match in list order).
struct AnimatorVariant {
    float min = 0;
    float max = 0;
    AnimatorMotion motion;
};

struct AnimatorState {
    std::string name;
    AnimatorMotion motion;
    // Multiplies the speed by this parameter's value (negative values count as 0). Optional.
    std::string speedParameter;
    // Per-weapon (or per-anything) motions, picked at entry; the state's own motion otherwise.
    std::string variantParameter;
    std::vector<AnimatorVariant> variants;
};

enum class ConditionOp {
    IsTrue,        // bool/trigger set, or a number != 0
    IsFalse,
    Equals,        // floats within 1e-4
    NotEquals,
    Greater,
    Less,
    GreaterOrEqual,
    LessOrEqual,
    InRange,       // value <= x <= max
};

struct AnimatorCondition {
    std::string parameter;
    ConditionOp op = ConditionOp::IsTrue;
    float value = 0;
    float max = 0;  // InRange only
};

// Taken when the layer's current state matches `from` ("*" matches any state except `to`
// itself, unless allowSelf), every condition holds and, when set, the state's normalized time
// has reached exitTime. Triggers named in the conditions are consumed when it is taken.
struct AnimatorTransition {
    std::string from;
    std::string to;
    std::vector<AnimatorCondition> conditions;
    std::optional<float> exitTime;  // normalized (1 = the end of the first cycle)
    float duration = 0;             // cross-fade seconds; 0 cuts
    bool allowSelf = false;

    AnimatorTransition& When(std::string parameter, ConditionOp op, float value = 0, float max = 0) {
        conditions.push_back({std::move(parameter), op, value, max});
        return *this;
    }
    AnimatorTransition& WhenTrue(std::string parameter) { return When(std::move(parameter), ConditionOp::IsTrue); }
    AnimatorTransition& WhenFalse(std::string parameter) { return When(std::move(parameter), ConditionOp::IsFalse); }
    AnimatorTransition& AtExitTime(float normalized = 1) { exitTime = normalized; return *this; }
    AnimatorTransition& FadeOver(float seconds) { duration = seconds; return *this; }
};

struct AnimatorLayer {
    std::string name;
    float weight = 1;
    std::string defaultState;  // the first state when empty
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;

    AnimatorState& AddState(std::string stateName, float length, bool loop = false, float speed = 1);
    AnimatorTransition& AddTransition(std::string fromState, std::string toState);
    int FindState(std::string_view stateName) const;  // -1 when absent
};

class AnimatorController {
public:
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    AnimatorParameter& AddParameter(std::string name, AnimatorParameterType type, float defaultValue = 0);
    AnimatorLayer& AddLayer(std::string name, float weight = 1);

    int FindLayer(std::string_view layerName) const;
    int FindParameter(std::string_view parameterName) const;

    // Checks names, lengths, speeds, event times and every reference; sorts events by time.
    // Returns false with a message naming the offending item.
    bool Validate(std::string* error = nullptr);
    // The same checks without changing anything (events must already be in time order).
    bool Check(std::string* error = nullptr) const;

    // Parses and validates. A malformed or inconsistent description yields null and a message.
    static std::shared_ptr<const AnimatorController> FromJson(std::string_view text, std::string* error = nullptr);
    static std::shared_ptr<const AnimatorController> LoadFile(const std::string& path, std::string* error = nullptr);
};

}  // namespace engine
