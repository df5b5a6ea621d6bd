/*
 * Poses the parts of a rig on top of their rest transforms, driven by an Animator's states, events
 * and parameters. Binding resolves the names in the driver list to transforms and records each
 * part's rest; it happens lazily on the first Apply and again after a driver is added. Apply then
 * sums the drivers per part, in list order, and writes rest plus sum, remembering what it wrote so
 * that a later outside change can be told from its own. Drivers can also be read from JSON, where
 * one bad entry rejects the whole list.
 */
#include "engine/anim/ProceduralPose.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

constexpr float kTwoPi = 2.0f * Mathf::PI();

// Exact comparison on purpose: Apply compares a transform with the value read back after its own
// write, so the slightest difference means that other code moved the part.
bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Depth-first search: a child's whole subtree is searched before its next sibling, and the root
// itself is never matched. With duplicate names the first one in that order wins.
Transform* FindByName(Transform& root, std::string_view name) {
    for (Transform* child : root.children()) {
        if (child->gameObject().name() == name) return child;
        if (Transform* deeper = FindByName(*child, name)) return deeper;
    }
    return nullptr;
}

// Wraps an angle into (-180, 180], so that a small downward or upward pitch stays small: 350
// becomes -10, -190 becomes 170, and -180 becomes 180. Without this, clamping a pitch of 350 to
// [-90, 90] would give 90 instead of -10.
float SignedAngle(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

}  // namespace

void ProceduralPose::AddDriver(PoseDriver driver) {
    drivers_.push_back(std::move(driver));
    // Makes the next Apply bind again. That resets the runtime state of every driver, so a recoil
    // in progress ends, while known parts keep their rest.
    bound_ = false;
}

void ProceduralPose::Rebind() {
    // Put the parts back at rest first, so the new rest is not a posed frame.
    for (auto& p : parts_)
        if (Transform* t = p.transform.get(); t && p.written) {
            t->SetLocalPosition(p.restPosition);
            t->SetLocalRotation(p.restRotation);
            t->SetLocalScale(p.restScale);
        }
    // Dropping the parts is what makes Bind read their rest anew; PartIndex returns a known part
    // with its old rest.
    parts_.clear();
    bound_ = false;
    Bind();
}

void ProceduralPose::OnEnable() {
    auto& system = AnimationSystem::Of(context());
    system.AddTo(system.poses_, *this, systemSlot_);
}

void ProceduralPose::OnDisable() {
    auto& system = AnimationSystem::Of(context());
    system.RemoveFrom(system.poses_, *this, systemSlot_);
    // Switched off, the rig stands at rest rather than frozen mid-bob. Not while going away:
    // the parts may be going too.
    if (destroyPending() || gameObject().destroyPending()) return;
    for (auto& p : parts_) {
        Transform* t = p.transform.get();
        if (!t || !p.written || t->gameObject().destroyPending()) continue;
        t->SetLocalPosition(p.restPosition);
        t->SetLocalRotation(p.restRotation);
        t->SetLocalScale(p.restScale);
        // Recording the rest as the last write keeps the comparison in Apply valid across a
        // disable and enable. If nobody touches the part, its rest stays; if game code moves it in
        // between, the new value becomes the rest.
        p.wrotePosition = t->localPosition();
        p.wroteRotation = t->localRotation();
        p.wroteScale = t->localScale();
    }
}

// Returns the index of the part for a name or path, adding it with its current local pose as rest
// on first use. The direct lookup goes first, then the search through all descendants. An empty or
// unknown name gives -1, which Apply skips.
int ProceduralPose::PartIndex(const std::string& name) {
    for (size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].name == name) return static_cast<int>(i);
    Transform* t = name.empty() ? nullptr : transform().Find(name);
    if (!t && !name.empty()) t = FindByName(transform(), name);
    if (!t) return -1;
    // Two names for one transform must share a part, or each would take the other's writes as rest.
    for (size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].transform.get() == t) return static_cast<int>(i);
    Part p;
    p.name = name;
    p.transform = t;
    p.restPosition = t->localPosition();
    p.restRotation = t->localRotation();
    p.restScale = t->localScale();
    parts_.push_back(std::move(p));
    return static_cast<int>(parts_.size() - 1);
}

void ProceduralPose::Bind() {
    // Parts already known keep their rest: they may be mid-pose right now.
    runtime_.assign(drivers_.size(), Runtime{});
    for (size_t i = 0; i < drivers_.size(); ++i) {
        const PoseDriver& d = drivers_[i];
        runtime_[i].part = PartIndex(d.part);
        if (runtime_[i].part < 0)
            context().log().Warn("ProceduralPose on '{}': no part '{}'", gameObject().name(), d.part);
        // The parameter takes precedence: a source transform is looked up only when no parameter
        // is named.
        if (d.kind == PoseDriverKind::PitchFollow && d.parameter.empty()) {
            Transform* src = d.source.empty() ? nullptr : transform().Find(d.source);
            if (!src && !d.source.empty()) src = FindByName(transform(), d.source);
            runtime_[i].source = src;
            if (!src) context().log().Warn("ProceduralPose on '{}': no source part '{}'", gameObject().name(), d.source);
        }
    }
    // Set even when some parts were not found, so the warnings appear once per binding and not on
    // every Apply. A part created later is picked up only after Rebind or another AddDriver.
    bound_ = true;
}

// The explicitly assigned animator wins, then the cached one, then a search on this object and its
// parents. A failed search leaves the cache empty, so it is repeated on the next Apply and can
// find an animator added later.
Animator* ProceduralPose::ResolveAnimator() {
    if (Animator* a = animator.get()) return a;
    if (Animator* a = found_.get()) return a;
    Animator* a = GetComponent<Animator>();
    if (!a) a = GetComponentInParent<Animator>(true);
    found_ = a;
    return a;
}

// Computes how strongly a driver acts and where it is in its cycle. The outputs are to be used
// only when this returns true; an unknown layer returns false without setting them.
bool ProceduralPose::Activation(const Animator& a, const PoseDriver& d, float& weight, float& phase) const {
    const int layer = d.layer.empty() ? 0 : a.GetLayerIndex(d.layer);
    // The upper bound also covers an animator without layers, where the default index 0 would be
    // out of range.
    if (layer < 0 || layer >= a.layerCount()) return false;
    const float layerWeight = a.GetLayerWeight(layer);
    const AnimatorStateInfo cur = a.GetCurrentState(layer);
    if (d.states.empty()) {
        weight = layerWeight;
        phase = d.cycles * cur.normalizedTime + d.phase;
        return weight > 0;
    }
    auto listed = [&](const AnimatorStateInfo& s) {
        return std::any_of(d.states.begin(), d.states.end(), [&](const std::string& n) { return s.IsName(n); });
    };
    const bool inCur = listed(cur);
    const AnimatorStateInfo prev = a.GetPreviousState(layer);
    const bool inPrev = listed(prev);
    const float blend = a.GetBlend(layer);
    // The blend is the current state's share and the rest belongs to the previous one. Fading from
    // a listed Run to an unlisted Idle at blend 0.25 gives 0.75 of the layer weight; when both are
    // listed the shares add up to the full weight.
    weight = layerWeight * ((inCur ? blend : 0.0f) + (inPrev ? 1.0f - blend : 0.0f));
    // The phase is not blended: the current state's time is used if that state is listed,
    // otherwise the outgoing state's time carries the motion through the fade.
    phase = d.cycles * (inCur ? cur.normalizedTime : prev.normalizedTime) + d.phase;
    return weight > 0;
}

void ProceduralPose::Apply(float dt) {
    // A negative or non-finite step would corrupt the recoil timers, so it counts as no time
    // passing.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    if (!bound_) Bind();
    Animator* a = ResolveAnimator();
    for (auto& p : parts_) {
        p.offset = Vector3::zero();
        p.rotation = Quaternion::identity();
        p.scale = Vector3::one();
        p.touched = false;
    }
    // Events are only news when the animator ticked since we last looked.
    const bool fresh = a && a->tickCount() != seenTick_;
    if (a) seenTick_ = a->tickCount();

    for (size_t i = 0; i < drivers_.size(); ++i) {
        const PoseDriver& d = drivers_[i];
        Runtime& rt = runtime_[i];
        if (rt.part < 0) continue;
        Part& part = parts_[static_cast<size_t>(rt.part)];
        if (!part.transform) continue;
        part.touched = true;  // a driver at rest still holds its part at rest
        // The timer is updated before the activation test, so a kick is registered and keeps
        // ageing even while the driver's states are inactive. The frame of the kick starts at 0
        // and adds no dt, so it shows the full displacement.
        if (d.kind == PoseDriverKind::Recoil) {
            bool kicked = false;
            if (fresh && !d.event.empty()) {
                const auto& names = a->eventsLastTick();
                kicked = std::find(names.begin(), names.end(), d.event) != names.end();
            }
            if (kicked) rt.sinceKick = 0;
            else if (rt.sinceKick >= 0) rt.sinceKick += dt;
        }
        // Without an animator the part is still marked as touched, so the loop below writes it at
        // rest.
        if (!a) continue;
        float w = 0, phi = 0;
        if (!Activation(*a, d, w, phi)) continue;
        const float wave = std::sin(kTwoPi * phi);
        switch (d.kind) {
            case PoseDriverKind::Bob:
                part.offset += d.axis * (d.amplitude * w * 0.5f * (1.0f - std::cos(kTwoPi * phi)));
                break;
            case PoseDriverKind::Swing:
                part.rotation = part.rotation * Quaternion::AngleAxis(d.amplitude * w * wave, d.axis);
                break;
            case PoseDriverKind::Squash: {
                const float v = d.amplitude * w * wave;
                const Vector3 ax{std::fabs(d.axis.x), std::fabs(d.axis.y), std::fabs(d.axis.z)};
                const float across = 1.0f - 0.5f * v;
                // Stretch along the axis is 1 + v and across it 1 - v/2. With v = 0.2 and axis (0,
                // 1, 0), across is 0.9, so x and z become 0.9 and y becomes 0.9 + 0.3 = 1.2. The
                // absolute axis makes a negative direction stretch the same way.
                part.scale = Vector3::Scale(part.scale, Vector3{across, across, across} + ax * (1.5f * v));
                break;
            }
            case PoseDriverKind::Recoil: {
                // A negative timer means no kick yet. The duration is tested here too because
                // drivers added in code do not pass the JSON checks, and the next line divides by
                // it.
                if (rt.sinceKick < 0 || d.duration <= 0 || rt.sinceKick >= d.duration) break;
                const float k = 1.0f - rt.sinceKick / d.duration;
                // Squaring makes the recovery fast at first and soft at the end: halfway through
                // the duration k is 0.5 and only a quarter of the kick remains.
                const float amount = k * k * w;
                part.offset += d.axis * (d.amplitude * amount);
                if (d.kickAngle != 0) part.rotation = part.rotation * Quaternion::AngleAxis(d.kickAngle * amount, Vector3::right());
                break;
            }
            case PoseDriverKind::PitchFollow: {
                float value = 0;
                if (!d.parameter.empty()) value = a->GetFloat(d.parameter);
                else if (Transform* src = rt.source.get()) value = SignedAngle(src->localEulerAngles().x);
                // The limits apply before the weight, so a half-weighted driver reaches half of
                // its limit: a value of 120 with amplitude 1 and max 90 gives 45 at weight 0.5.
                const float angle = std::clamp(d.amplitude * value, d.min, d.max) * w;
                // A non-finite parameter passes through the clamp as NaN; skipping it keeps it out
                // of the part's rotation.
                if (std::isfinite(angle)) part.rotation = part.rotation * Quaternion::AngleAxis(angle, d.axis);
                break;
            }
        }
    }

    for (auto& p : parts_) {
        Transform* t = p.transform.get();
        if (!t || !p.touched) continue;
        // Someone else moved the part since our last write: that is its rest from now on.
        if (p.written) {
            // Each component is judged on its own, so game code that sets only the rotation leaves
            // the rest position alone. With rest y 0.5 and written y 0.6, an untouched part keeps
            // rest 0.5; if it now reads 1.0, the rest becomes 1.0 and the offset is added to that.
            if (!Same(t->localPosition(), p.wrotePosition)) p.restPosition = t->localPosition();
            if (!Same(t->localRotation(), p.wroteRotation)) p.restRotation = t->localRotation();
            if (!Same(t->localScale(), p.wroteScale)) p.restScale = t->localScale();
        }
        // The offset is turned by the rest rotation, so driver axes are relative to the part's
        // rest orientation and not to its parent's axes.
        const Vector3 position = p.restPosition + p.restRotation * p.offset;
        const Quaternion rotation = p.restRotation * p.rotation;
        const Vector3 scale = Vector3::Scale(p.restScale, p.scale);
        t->SetLocalPosition(position);
        t->SetLocalRotation(rotation);
        t->SetLocalScale(scale);
        // Read back what the transform stored, so the next comparison is exact.
        p.wrotePosition = t->localPosition();
        p.wroteRotation = t->localRotation();
        p.wroteScale = t->localScale();
        p.written = true;
    }
}

// ---------------------------------------------------------------- JSON

namespace {

struct KindName { const char* text; PoseDriverKind kind; };
// A new kind needs an entry here to be readable from JSON, as well as a case in the switch in
// Apply.
constexpr KindName kKinds[] = {
    {"bob", PoseDriverKind::Bob}, {"swing", PoseDriverKind::Swing}, {"squash", PoseDriverKind::Squash},
    {"recoil", PoseDriverKind::Recoil}, {"pitch", PoseDriverKind::PitchFollow},
};

}  // namespace

// Reads the entries in order and stops at the first problem, naming the entry by index where it
// can, such as "drivers[2]: needs min <= max". An empty array is valid and gives an empty list,
// which differs from nullopt.
std::optional<std::vector<PoseDriver>> ProceduralPose::DriversFromJson(std::string_view text, std::string* error) {
    using nlohmann::json;
    auto fail = [&](std::string message) -> std::optional<std::vector<PoseDriver>> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // The last argument turns parse exceptions off; malformed text comes back as a discarded
    // value, tested next.
    json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) return fail("not valid JSON");
    if (!root.is_array()) return fail("drivers: must be an array");
    std::vector<PoseDriver> out;
    try {
        for (size_t i = 0; i < root.size(); ++i) {
            const json& o = root[i];
            const std::string where = fmt::format("drivers[{}]", i);
            if (!o.is_object()) return fail(where + ": must be an object");
            PoseDriver d;
            const std::string kind = o.value("kind", std::string());
            bool known = false;
            for (const auto& k : kKinds)
                if (kind == k.text) { d.kind = k.kind; known = true; }
            if (!known) return fail(fmt::format("{}: unknown kind '{}'", where, kind));
            d.part = o.value("part", std::string());
            if (d.part.empty()) return fail(where + ": 'part' is missing");
            d.layer = o.value("layer", std::string());
            if (auto it = o.find("states"); it != o.end()) {
                if (!it->is_array()) return fail(where + ": 'states' must be an array of names");
                for (const auto& s : *it) {
                    if (!s.is_string()) return fail(where + ": 'states' must be an array of names");
                    d.states.push_back(s.get<std::string>());
                }
            }
            if (auto it = o.find("axis"); it != o.end()) {
                if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() || !(*it)[2].is_number())
                    return fail(where + ": 'axis' must be [x, y, z]");
                float v[3] = {0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    const double x = (*it)[static_cast<size_t>(k)].get<double>();
                    if (!std::isfinite(x) || std::fabs(x) > 1e6) return fail(where + ": 'axis' must be [x, y, z]");
                    v[k] = static_cast<float>(x);
                }
                d.axis = Vector3{v[0], v[1], v[2]};
            } else if (d.kind == PoseDriverKind::Recoil) {
                // Default axes depend on the kind, which is why the kind is read first. Bob and
                // Squash keep the (0, 1, 0) of the struct.
                d.axis = Vector3{0, 0, -1};
            } else if (d.kind == PoseDriverKind::PitchFollow || d.kind == PoseDriverKind::Swing) {
                d.axis = Vector3{1, 0, 0};
            }
            bool numbersOk = true;
            // An absent key keeps the field's default. The range is tested as a double before
            // narrowing, because converting a value outside float's range is undefined. A failure
            // only sets the flag, so one test after all the calls is enough.
            auto number = [&](const char* key, float& field) {
                auto it = o.find(key);
                if (it == o.end()) return;
                if (!it->is_number()) { numbersOk = false; return; }
                const double v = it->get<double>();
                if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) numbersOk = false;
                else field = static_cast<float>(v);
            };
            number("amplitude", d.amplitude);
            number("cycles", d.cycles);
            number("phase", d.phase);
            number("duration", d.duration);
            number("kickAngle", d.kickAngle);
            number("min", d.min);
            number("max", d.max);
            if (!numbersOk) return fail(where + ": bad value: numbers must be finite floats");
            d.event = o.value("event", d.event);
            d.parameter = o.value("parameter", d.parameter);
            d.source = o.value("source", d.source);
            // std::clamp in Apply requires ordered limits. The defaults take part as well: giving
            // only a "min" of 100 fails against the default max of 90.
            if (d.min > d.max) return fail(where + ": needs min <= max");
            if (d.kind == PoseDriverKind::Recoil && (d.event.empty() || d.duration <= 0))
                return fail(where + ": a recoil needs an 'event' and a 'duration' > 0");
            if (d.kind == PoseDriverKind::PitchFollow && d.parameter.empty() && d.source.empty())
                return fail(where + ": a pitch driver needs a 'parameter' or a 'source'");
            out.push_back(std::move(d));
        }
    } catch (const json::exception& e) {
        // value() throws when a field has the wrong kind ("amplitude": "big").
        return fail(fmt::format("bad value: {}", e.what()));
    }
    return out;
}

}  // namespace engine
