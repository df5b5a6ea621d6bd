/*
 * Plays an AnimatorController's states per layer, keeps the parameters that steer them and
 * delivers the events that playback passes. Setters and play requests only store values; Tick then
 * handles the layers in order: it starts the requested state or takes a transition, advances time
 * while collecting events, and delivers those events before the next layer. Parameters are shared
 * by all layers, so a trigger used up by one layer is gone for the later ones. Handlers may call
 * back into the animator, and a generation counter tells Tick when the controller was replaced
 * under it.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
// A stall can cover many short cycles; past this many in one tick the oldest are skipped
// rather than fired (a 1 ms loop across a third of a second stays well under it).
constexpr int64_t kMaxCyclesPerTick = 1024;
// Tolerance for comparing float parameters: 0.50005 counts as equal to 0.5, 0.5002 does not.
constexpr float kFloatEquals = 1e-4f;

bool FiniteNonNegative(float f) { return std::isfinite(f) && f >= 0; }
}  // namespace

// Accepts "Run" or, on a layer named Base, "Base.Run", whose length must be exactly 4 + 1 + 3. The
// info returned for a missing layer has no name and matches nothing, not even an empty string.
bool AnimatorStateInfo::IsName(std::string_view stateName) const {
    if (name.empty()) return false;
    if (stateName == name) return true;
    return stateName.size() == layerName.size() + 1 + name.size() && stateName.starts_with(layerName) &&
           stateName[layerName.size()] == '.' && stateName.ends_with(name);
}

float AnimatorStateInfo::cyclePhase() const {
    // A one-shot rests at 1 when it is over, while a loop wraps: 2.25 gives 0.25 and exactly 2
    // gives 0.
    if (!loop) return std::clamp(normalizedTime, 0.0f, 1.0f);
    return normalizedTime - std::floor(normalizedTime);
}

// The common view used by conditions, variants and speed factors: bools and triggers read as 1 or
// 0.
float Animator::ParamValue::Number() const {
    switch (type) {
        case AnimatorParameterType::Float: return f;
        case AnimatorParameterType::Int: return static_cast<float>(i);
        default: return b ? 1.0f : 0.0f;
    }
}

Animator::Animator(std::shared_ptr<const AnimatorController> controller) { SetController(std::move(controller)); }

// The copy shares the controller but starts in its default states. Parameter values and layer
// weights are carried over; the playing states, their times and waiting requests are not.
Animator::Animator(const Animator& other) : Component(other), speed(other.speed) {
    SetController(other.controller_);
    if (params_.size() == other.params_.size()) params_ = other.params_;
    for (size_t i = 0; i < layers_.size() && i < other.layers_.size(); ++i) layers_[i].weight = other.layers_[i].weight;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    std::string why;
    if (controller && !controller->Check(&why)) {
        // Built in code and never validated: playing it could fire events out of order or
        // divide by a zero loop length. Refuse it loudly instead.
        refused_ = "Animator: controller refused: " + why;
        // Without a current context there is no log to write to, so the message stays in refused_
        // until OnEnable can report it.
        if (Context* ctx = Context::Current()) {
            ctx->log().Error("{}", refused_);
            refused_.clear();
        }
        // After a refusal the animator has no controller: Tick does nothing and the queries return
        // their defaults.
        controller.reset();
    }
    controller_ = std::move(controller);
    // Raised for every call, even with the same controller or null, so that a Tick in progress
    // sees that its layers and parameters were rebuilt and stops.
    ++generation_;
    Reset();
}

// Rebuilds all playback state from the controller: parameters go back to their defaults, waiting
// requests are dropped and each layer with states starts its default one. Pointers into params_ or
// layers_ do not survive it.
void Animator::Reset() {
    params_.clear();
    layers_.clear();
    resolved_.clear();
    pendingEvents_.clear();
    firedLastTick_.clear();
    if (!controller_) return;
    const AnimatorController& c = *controller_;
    for (const auto& p : c.parameters) {
        ParamValue v;
        v.type = p.type;
        v.f = p.defaultValue;
        // All three forms are filled from the one default: 0.6 gives f = 0.6, i = 1 and b = true.
        // The type decides which of them is read.
        v.i = static_cast<int>(std::lround(p.defaultValue));
        v.b = p.defaultValue != 0;
        params_.push_back(v);
    }
    layers_.resize(c.layers.size());
    resolved_.resize(c.layers.size());
    for (size_t li = 0; li < c.layers.size(); ++li) {
        const AnimatorLayer& l = c.layers[li];
        layers_[li].weight = std::clamp(l.weight, 0.0f, 1.0f);
        // Resolve names once so a tick compares indices. Validate() has made them known; a
        // controller built in code without it gets its unknown references dropped here.
        for (const auto& t : l.transitions) {
            Resolved r;
            // Here -1 means that the transition may leave any state; an unknown name gives -1 too,
            // which the ok test below tells apart by looking for "*".
            r.from = t.from == "*" ? -1 : l.FindState(t.from);
            r.to = l.FindState(t.to);
            bool ok = r.to >= 0 && (t.from == "*" || r.from >= 0);
            for (const auto& cond : t.conditions) {
                int id = c.FindParameter(cond.parameter);
                ok = ok && id >= 0;
                r.params.push_back(id);
            }
            // A broken transition is switched off and not left out, because TakeTransition uses
            // one index for both this table and the controller's transitions. Its unknown
            // parameter ids are then never used.
            if (!ok) r.to = -1;
            resolved_[li].push_back(std::move(r));
        }
        if (l.states.empty()) continue;
        // An empty or unknown default name falls back to the first state.
        int def = l.defaultState.empty() ? 0 : std::max(0, l.FindState(l.defaultState));
        Begin(static_cast<int>(li), def, 0, 0);
    }
}

void Animator::OnEnable() {
    if (!refused_.empty()) {
        context().log().Error("{}", refused_);
        refused_.clear();
    }
    auto& system = AnimationSystem::Of(context());
    system.AddTo(system.animators_, *this, systemSlot_);
}

void Animator::OnDisable() {
    auto& system = AnimationSystem::Of(context());
    system.RemoveFrom(system.animators_, *this, systemSlot_);
}

// ---------------------------------------------------------------- parameters

int Animator::ParameterId(std::string_view name) const { return controller_ ? controller_->FindParameter(name) : -1; }

// The key joins the kind of problem and the name, so a mistake repeated every frame is logged
// once, while a different mistake with the same name still gets its own line.
void Animator::WarnOnce(std::string_view name, const char* what) const {
    std::string key = std::string(what) + ":" + std::string(name);
    if (!warned_.insert(key).second) return;
    context().log().Warn("Animator on '{}': {} '{}'", gameObject().name(), what, name);
}

Animator::ParamValue* Animator::Param(std::string_view name, const char* what) {
    int id = ParameterId(name);
    if (id < 0) {
        WarnOnce(name, what);
        return nullptr;
    }
    return &params_[static_cast<size_t>(id)];
}

void Animator::SetFloat(std::string_view name, float value) {
    if (ParamValue* p = Param(name, "no float parameter")) {
        if (p->type == AnimatorParameterType::Float) p->f = value;
        else if (p->type == AnimatorParameterType::Int) p->i = static_cast<int>(std::lround(std::isfinite(value) ? value : 0.0f));
        else WarnOnce(name, "SetFloat on a bool or trigger");
    }
}

void Animator::SetInteger(std::string_view name, int value) {
    if (ParamValue* p = Param(name, "no int parameter")) {
        if (p->type == AnimatorParameterType::Int) p->i = value;
        else if (p->type == AnimatorParameterType::Float) p->f = static_cast<float>(value);
        else WarnOnce(name, "SetInteger on a bool or trigger");
    }
}

void Animator::SetBool(std::string_view name, bool value) {
    if (ParamValue* p = Param(name, "no bool parameter")) {
        // Triggers are accepted as well, so false here has the effect of ResetTrigger.
        if (p->type == AnimatorParameterType::Bool || p->type == AnimatorParameterType::Trigger) p->b = value;
        else WarnOnce(name, "SetBool on a number");
    }
}

void Animator::SetTrigger(std::string_view name) {
    if (ParamValue* p = Param(name, "no trigger parameter")) {
        // Stays set across ticks until a transition that names it is taken or it is reset.
        if (p->type == AnimatorParameterType::Trigger) p->b = true;
        else WarnOnce(name, "SetTrigger on a parameter that is not a trigger");
    }
}

void Animator::ResetTrigger(std::string_view name) {
    if (ParamValue* p = Param(name, "no trigger parameter")) {
        // A parameter of another type is left alone without a warning; only an unknown name is
        // reported.
        if (p->type == AnimatorParameterType::Trigger) p->b = false;
    }
}

float Animator::GetFloat(std::string_view name) const {
    // Reading an unknown name gives 0 and, unlike the setters, logs nothing.
    int id = ParameterId(name);
    return id < 0 ? 0.0f : params_[static_cast<size_t>(id)].Number();
}

int Animator::GetInteger(std::string_view name) const {
    int id = ParameterId(name);
    if (id < 0) return 0;
    const ParamValue& p = params_[static_cast<size_t>(id)];
    return p.type == AnimatorParameterType::Int ? p.i : static_cast<int>(std::lround(p.Number()));
}

bool Animator::GetBool(std::string_view name) const {
    int id = ParameterId(name);
    return id >= 0 && params_[static_cast<size_t>(id)].Number() != 0;
}

void Animator::SetFloat(int id, float value) {
    // The id form skips the name lookup. A bad id, or the id of a bool or trigger, is ignored
    // without a warning. Ids are indices into the controller's parameters, so look them up again
    // after changing the controller.
    if (id < 0 || static_cast<size_t>(id) >= params_.size()) return;
    ParamValue& p = params_[static_cast<size_t>(id)];
    if (p.type == AnimatorParameterType::Float) p.f = value;
    else if (p.type == AnimatorParameterType::Int) p.i = static_cast<int>(std::lround(std::isfinite(value) ? value : 0.0f));
}

float Animator::GetFloat(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= params_.size()) return 0;
    return params_[static_cast<size_t>(id)].Number();
}

// ---------------------------------------------------------------- play requests

bool Animator::Resolve(std::string_view state, int layer, int& outLayer, int& outState) const {
    if (!controller_) return false;
    const auto& layers = controller_->layers;
    if (layer >= 0) {
        if (static_cast<size_t>(layer) >= layers.size()) return false;
        // "Layer.State" naming this same layer is accepted too.
        int s = layers[static_cast<size_t>(layer)].FindState(state);
        // The whole text is tried as a state name first, so a state with a dot in its own name is
        // still found; only then is the part before the dot compared with this layer's name.
        if (s < 0) {
            size_t dot = state.find('.');
            if (dot != std::string_view::npos && state.substr(0, dot) == layers[static_cast<size_t>(layer)].name)
                s = layers[static_cast<size_t>(layer)].FindState(state.substr(dot + 1));
        }
        if (s < 0) return false;
        outLayer = layer;
        outState = s;
        return true;
    }
    // With no layer given, "Layer.State" is tried first. If that leads nowhere, the whole text is
    // searched as a state name and the lowest layer that has it wins.
    size_t dot = state.find('.');
    if (dot != std::string_view::npos) {
        int l = controller_->FindLayer(state.substr(0, dot));
        if (l >= 0) {
            int s = layers[static_cast<size_t>(l)].FindState(state.substr(dot + 1));
            if (s >= 0) {
                outLayer = l;
                outState = s;
                return true;
            }
        }
    }
    for (size_t l = 0; l < layers.size(); ++l) {
        int s = layers[l].FindState(state);
        if (s >= 0) {
            outLayer = static_cast<int>(l);
            outState = s;
            return true;
        }
    }
    return false;
}

// Checks and stores a request; nothing starts until the next Tick takes it. The result tells only
// whether the state was found.
bool Animator::Enqueue(std::string_view state, int layer, float normalizedTime, float fade, const char* what) {
    int l = -1, s = -1;
    if (!Resolve(state, layer, l, s)) {
        // The layer becomes part of the warning key, so the same missing state is reported
        // separately for each layer asked for.
        std::string key = layer >= 0 ? std::string(state) + " on layer " + std::to_string(layer) : std::string(state);
        WarnOnce(key, what);
        return false;
    }
    // A bad start time becomes 0 and a bad fade becomes an instant cut. Times above 1 are kept,
    // and Begin decides what they mean for a loop or a one-shot.
    if (!std::isfinite(normalizedTime) || normalizedTime < 0) normalizedTime = 0;
    if (!FiniteNonNegative(fade)) fade = 0;
    layers_[static_cast<size_t>(l)].pending = Request{s, normalizedTime, fade};  // the last one per layer wins
    return true;
}

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
    return Enqueue(state, layer, normalizedTime, 0, "Play: no state");
}

bool Animator::CrossFade(std::string_view state, float seconds, int layer, float normalizedTime) {
    return Enqueue(state, layer, normalizedTime, seconds, "CrossFade: no state");
}

// ---------------------------------------------------------------- layers and state queries

int Animator::GetLayerIndex(std::string_view layerName) const { return controller_ ? controller_->FindLayer(layerName) : -1; }

std::string_view Animator::GetLayerName(int layer) const {
    if (!controller_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return {};
    return controller_->layers[static_cast<size_t>(layer)].name;
}

float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return 0;
    return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return;
    // NaN and infinity give 0, while finite values are clamped: 7 gives 1 and -2 gives 0.
    layers_[static_cast<size_t>(layer)].weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

// Needs a valid layer and state, which callers must ensure. A variant of -1 means the state's own
// motion.
const AnimatorMotion& Animator::MotionOf(int layer, const Playing& p) const {
    const AnimatorState& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(p.state)];
    return p.variant >= 0 ? s.variants[static_cast<size_t>(p.variant)].motion : s.motion;
}

float Animator::NormalizedTime(int layer, const Playing& p) const {
    const AnimatorMotion& m = MotionOf(layer, p);
    if (m.length <= 0) return 1;  // an empty pose is finished at once
    // Loops count whole cycles: 5 s into a 2 s loop is 2.5. A one-shot stops at 1.
    double n = p.time / m.length;
    return static_cast<float>(m.loop ? n : std::min(n, 1.0));
}

bool Animator::ExitTimeReached(int layer, const Playing& p, float exitTime) const {
    const AnimatorMotion& m = MotionOf(layer, p);
    if (m.length <= 0) return true;
    // In double and against the end flag: a time a hair short of the end rounds to 1.0 as a
    // float, and leaving then would lose the events that sit at the very end.
    if (!m.loop && exitTime >= 1.0f) return p.ended;
    // Loop time is not wrapped, so an exit time of 0.9 holds from that point of the first cycle
    // onwards, and 2.0 holds once two full cycles have played.
    return p.time / m.length >= static_cast<double>(exitTime);
}

AnimatorStateInfo Animator::Info(int layer, const Playing& p) const {
    AnimatorStateInfo info;
    // With no controller or no state the default info is returned, whose name is empty.
    if (!controller_ || p.state < 0) return info;
    const AnimatorMotion& m = MotionOf(layer, p);
    info.name = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(p.state)].name;
    info.layerName = controller_->layers[static_cast<size_t>(layer)].name;
    info.layer = layer;
    info.state = p.state;
    info.variant = p.variant;
    info.time = static_cast<float>(p.time);
    info.normalizedTime = NormalizedTime(layer, p);
    info.length = m.length;
    info.loop = m.loop;
    return info;
}

AnimatorStateInfo Animator::GetCurrentState(int layer) const {
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return {};
    return Info(layer, layers_[static_cast<size_t>(layer)].current);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && static_cast<size_t>(layer) < layers_.size() && layers_[static_cast<size_t>(layer)].fading;
}

AnimatorStateInfo Animator::GetPreviousState(int layer) const {
    if (!IsInTransition(layer)) return {};
    return Info(layer, layers_[static_cast<size_t>(layer)].previous);
}

float Animator::GetBlend(int layer) const {
    // Outside a fade the current state has full weight. During one, 0.05 s into a 0.2 s fade gives
    // 0.25, and the previous state has the rest.
    if (!IsInTransition(layer)) return 1;
    const Layer& l = layers_[static_cast<size_t>(layer)];
    return l.fadeDuration > 0 ? std::clamp(l.fadeElapsed / l.fadeDuration, 0.0f, 1.0f) : 1.0f;
}

EventToken Animator::AddEventHandler(std::string name, std::function<void(const AnimationEventInfo&)> handler) {
    // Every event passes through this wrapper, which lets only the given name through. The token
    // belongs to onEvent and is what unsubscribes the handler.
    return onEvent.Subscribe([name = std::move(name), handler = std::move(handler)](const AnimationEventInfo& e) {
        if (e.name() == name) handler(e);
    });
}

// ---------------------------------------------------------------- the tick

void Animator::Begin(int layer, int state, float normalizedTime, float fade) {
    Layer& l = layers_[static_cast<size_t>(layer)];
    const AnimatorState& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
    // Only one outgoing state is kept. If a fade from A to B is interrupted by C, the new fade
    // runs from B to C and A is dropped at once. With no fade time, or nothing playing yet, the
    // state is cut in directly.
    if (fade > 0 && l.current.state >= 0) {
        l.previous = l.current;
        l.fading = true;
        l.fadeDuration = fade;
        l.fadeElapsed = 0;
    } else {
        l.fading = false;
        l.previous = Playing{};
    }
    Playing p;
    p.state = state;
    if (!s.variants.empty()) {
        int id = controller_->FindParameter(s.variantParameter);
        float v = id >= 0 ? params_[static_cast<size_t>(id)].Number() : 0.0f;
        // The first range that holds the value wins, both ends included: with 0..1 and 1..2, a
        // value of 1 takes the first. The choice is made here and kept while the state plays, so
        // later parameter changes do not switch the variant.
        for (size_t i = 0; i < s.variants.size(); ++i)
            if (v >= s.variants[i].min && v <= s.variants[i].max) { p.variant = static_cast<int>(i); break; }
    }
    const AnimatorMotion& m = MotionOf(layer, p);
    // Half of a 2 s motion starts at 1 s. A start of 1.5 puts a loop at 3 s, in its second cycle,
    // but a one-shot at its end, 2 s.
    p.time = static_cast<double>(normalizedTime) * m.length;
    if (!m.loop) p.time = std::min(p.time, static_cast<double>(m.length));
    l.current = p;
}

bool Animator::ConditionHolds(const AnimatorCondition& c, int param) const {
    const float x = params_[static_cast<size_t>(param)].Number();
    const bool isFloat = params_[static_cast<size_t>(param)].type == AnimatorParameterType::Float;
    switch (c.op) {
        case ConditionOp::IsTrue: return x != 0;
        case ConditionOp::IsFalse: return x == 0;
        // Only float parameters get the tolerance; ints, bools and triggers compare exactly.
        case ConditionOp::Equals: return isFloat ? std::fabs(x - c.value) <= kFloatEquals : x == c.value;
        case ConditionOp::NotEquals: return isFloat ? std::fabs(x - c.value) > kFloatEquals : x != c.value;
        case ConditionOp::Greater: return x > c.value;
        case ConditionOp::Less: return x < c.value;
        case ConditionOp::GreaterOrEqual: return x >= c.value;
        case ConditionOp::LessOrEqual: return x <= c.value;
        case ConditionOp::InRange: return x >= c.value && x <= c.max;
    }
    return false;
}

// Takes at most one transition per call, the first in the controller's order whose tests all pass,
// so that order is the priority.
bool Animator::TakeTransition(int layer) {
    const AnimatorLayer& def = controller_->layers[static_cast<size_t>(layer)];
    Layer& l = layers_[static_cast<size_t>(layer)];
    const auto& table = resolved_[static_cast<size_t>(layer)];
    for (size_t i = 0; i < table.size(); ++i) {
        const Resolved& r = table[i];
        const AnimatorTransition& t = def.transitions[i];
        if (r.to < 0) continue;
        // A source of -1 matches any current state. Going back into the state already playing
        // needs allowSelf, otherwise an any-state transition whose conditions keep holding would
        // restart it every tick.
        if (r.from >= 0 && r.from != l.current.state) continue;
        if (r.to == l.current.state && !t.allowSelf) continue;
        if (t.exitTime && !ExitTimeReached(layer, l.current, *t.exitTime)) continue;
        bool holds = true;
        for (size_t ci = 0; ci < t.conditions.size() && holds; ++ci) holds = ConditionHolds(t.conditions[ci], r.params[ci]);
        if (!holds) continue;
        // Triggers are used up only by the transition that is taken. One that failed on another
        // condition leaves its trigger set for a later tick.
        for (int p : r.params)
            if (params_[static_cast<size_t>(p)].type == AnimatorParameterType::Trigger) params_[static_cast<size_t>(p)].b = false;
        Begin(layer, r.to, 0, t.duration);
        return true;
    }
    return false;
}

float Animator::EffectiveSpeed(int layer, const Playing& p) const {
    const AnimatorState& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(p.state)];
    // The factors multiply: a motion at 2, the animator at 0.5 and a speed parameter of 1.5 give
    // 1.5. A negative or non-finite product becomes 0, so time never runs backwards, which
    // CollectEvents relies on.
    float k = MotionOf(layer, p).speed * speed;
    if (!s.speedParameter.empty()) {
        int id = controller_->FindParameter(s.speedParameter);
        k *= id >= 0 ? std::max(0.0f, params_[static_cast<size_t>(id)].Number()) : 1.0f;
    }
    return FiniteNonNegative(k) ? k : 0.0f;
}

// Queues the events in the span from prev up to but not including now. An event exactly at now is
// left for the next span, which starts there, so neighbouring ticks neither repeat nor lose it. A
// one-shot reaching its end has no next span, so closedEnd includes the end point.
void Animator::CollectEvents(int layer, const AnimatorMotion& m, double prev, double now, bool closedEnd) {
    if (m.events.empty()) return;
    if (!m.loop) {
        for (const auto& e : m.events) {
            const double t = e.time;
            if (t >= prev && (t < now || (closedEnd && t <= now))) pendingEvents_.push_back({&e, layer});
        }
        return;
    }
    // Loops: event e of cycle c sits at c*L + e. The same formula every tick, and ticks that
    // tile the time line, make each (cycle, event) fire exactly once.
    const double L = m.length;
    // With L = 1 and prev = 2, an event at time 1 of cycle 1 also sits at 2, so the search must
    // begin at cycle 1 and not at 2.
    int64_t c0 = static_cast<int64_t>(std::floor(prev / L)) - 1;  // an event at L belongs to the cycle before
    const int64_t c1 = static_cast<int64_t>(std::floor(now / L));
    // No cycle lies before 0. The cap counts back from the newest: if now is in cycle 5000, the
    // search starts at 3976 and older events are skipped.
    c0 = std::max<int64_t>({c0, 0, c1 - kMaxCyclesPerTick});
    for (int64_t c = c0; c <= c1; ++c) {
        const double base = static_cast<double>(c) * L;
        for (const auto& e : m.events) {
            const double t = base + e.time;
            if (t >= prev && t < now) pendingEvents_.push_back({&e, layer});
        }
    }
}

void Animator::Advance(int layer, float dt) {
    Layer& l = layers_[static_cast<size_t>(layer)];
    if (l.fading) {
        // The state blending out keeps moving for the pose, but its events are gone.
        const AnimatorMotion& pm = MotionOf(layer, l.previous);
        l.previous.time += static_cast<double>(dt) * EffectiveSpeed(layer, l.previous);
        if (!pm.loop) l.previous.time = std::min(l.previous.time, static_cast<double>(pm.length));
        // A fade begun in this tick already moves by dt: with 0.1 s and a dt of 0.02, the blend is
        // 0.2 after its first tick.
        l.fadeElapsed += dt;
        if (l.fadeElapsed >= l.fadeDuration) {
            l.fading = false;
            l.previous = Playing{};
        }
    }
    Playing& p = l.current;
    const AnimatorMotion& m = MotionOf(layer, p);
    const double prev = p.time;
    const double now = prev + static_cast<double>(dt) * EffectiveSpeed(layer, p);
    if (m.loop) {
        CollectEvents(layer, m, prev, now, false);
        p.time = now;
        return;
    }
    // Without this return, a finished one-shot would pass its closed end again on each tick and
    // repeat the events that sit there.
    if (p.ended) return;
    const double L = m.length;
    const bool reachesEnd = now >= L;
    // The span is cut at L, so a large step still collects everything up to the end, and exactly
    // once.
    CollectEvents(layer, m, prev, std::min(now, L), reachesEnd);
    p.time = std::min(now, L);
    p.ended = reachesEnd;
}

// Asked after each handler, because a handler may swap the controller, destroy the animator or
// disable it.
bool Animator::StillRunning(uint64_t generation) const {
    return generation == generation_ && !destroyPending() && isActiveAndEnabled();
}

void Animator::Tick(float dt) {
    // A handler that calls Tick on its own animator gets no nested tick, which would overwrite the
    // lists in use here.
    if (!controller_ || ticking_) return;
    // A bad dt becomes a step of no length; requests and transitions are still handled.
    if (!FiniteNonNegative(dt)) dt = 0;
    // Cleared on every way out, a throwing handler included, so the animator is never stuck.
    struct Guard {
        Animator& a;
        ~Guard() { a.ticking_ = false; a.current_ = nullptr; }
    } guard{*this};
    ticking_ = true;
    ++tickCount_;
    firedLastTick_.clear();
    // Keep the controller alive even if a handler swaps it; a swap ends this tick.
    const std::shared_ptr<const AnimatorController> keep = controller_;
    const uint64_t generation = generation_;
    // Requests made before this tick; those made by handlers during it wait for the next one,
    // whichever layer they are for.
    taken_.resize(layers_.size());
    for (size_t li = 0; li < layers_.size(); ++li) {
        // Taken from all layers before any handler can run, so a request made by an event on layer
        // 0 for layer 1 waits for the next tick.
        taken_[li] = layers_[li].pending;
        layers_[li].pending.reset();
    }
    for (size_t li = 0; li < layers_.size(); ++li) {
        const int layer = static_cast<int>(li);
        // An explicit request replaces the transition check for this layer in this tick.
        if (taken_[li]) Begin(layer, taken_[li]->state, taken_[li]->normalizedTime, taken_[li]->fade);
        else TakeTransition(layer);
        pendingEvents_.clear();
        // Time moves before the events are delivered, so a handler that asks for the current state
        // sees the time at the end of this step.
        Advance(layer, dt);
        if (pendingEvents_.empty()) continue;
        // Deliver from a copy: a handler may swap the controller, which clears the scratch list.
        const std::vector<PendingEvent> fire = pendingEvents_;
        // These views point into the controller that keep holds, so they remain valid for a
        // handler that replaces it.
        const std::string_view layerName = keep->layers[li].name;
        const std::string_view stateName = keep->layers[li].states[static_cast<size_t>(layers_[li].current.state)].name;
        for (const PendingEvent& pe : fire) {
            AnimationEventInfo info{pe.event, this, pe.layer, layerName, stateName};
            firedLastTick_.push_back(pe.event->name);
            current_ = &info;
            // A snapshot: receivers added by a handler wait for the next event.
            std::vector<Ref<Component>> targets;
            for (auto& c : gameObject().components())
                if (!c->destroyPending() && dynamic_cast<IAnimationEventReceiver*>(c.get())) targets.emplace_back(c.get());
            for (const auto& ref : targets) {
                Component* c = ref.get();
                // An earlier receiver may have destroyed this one since the snapshot was taken, so
                // it is checked again before the call.
                if (!c || c->destroyPending()) continue;
                dynamic_cast<IAnimationEventReceiver*>(c)->OnAnimationEvent(pe.event->name);
                // Stopping here drops the remaining receivers, events and layers of this tick;
                // after a swap, layers_ no longer matches the controller being walked.
                if (!StillRunning(generation)) return;
            }
            // Subscribers hear the event after the receiver components on the object, and only if
            // none of those ended the tick.
            onEvent.Raise(info);
            current_ = nullptr;
            if (!StillRunning(generation)) return;
        }
    }
}

}  // namespace engine
