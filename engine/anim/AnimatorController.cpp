/*
 * Builds, validates and loads the data that an Animator plays: parameters, and layers holding
 * states, variants and transitions. A controller is either put together in code through the Add
 * methods or read by FromJson, which LoadFile feeds with a file's text. States, layers and
 * parameters refer to each other by name, so nothing is linked while building, and Check later
 * proves that the names exist. Validate must run, or the events must already be in time order,
 * before Check can pass. FromJson ends with Validate and hands out a pointer to const, so a loaded
 * controller has already passed.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "engine/core/JsonNumber.h"

namespace engine {

namespace {

// With a length of 0.001 and speed 1, a frame of 0.016 s already wraps about 16 times and fires
// each event that often.
constexpr float kMinLoopLength = 0.001f;  // shorter loops would fire thousands of events a frame

// Always returns false, so a check can store its message and leave in one statement. A null error
// means the caller wants only the verdict.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// False for NaN as well as infinity. The range checks need it first, because NaN < 0 is false and
// a NaN length would otherwise pass.
bool Finite(float f) { return std::isfinite(f); }

void SortEvents(AnimatorMotion& m) {
    // Stable: events at the same time keep the order they were written in.
    std::stable_sort(m.events.begin(), m.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

// Checks one motion, either a state's own or a variant's, and stops at the first problem. The
// where text is the path put in front of the message, such as Layer.State.variants[0].
bool CheckMotion(const AnimatorMotion& m, const std::string& where, std::string* error) {
    if (!Finite(m.length) || m.length < 0)
        return Fail(error, fmt::format("{}: length must be a number >= 0", where));
    if (!Finite(m.speed) || m.speed < 0)
        return Fail(error, fmt::format("{}: speed must be a number >= 0", where));
    // Length 0 is allowed as an empty state, but it has no time span to wrap or to place events
    // in, so both are refused.
    if (m.length == 0) {
        if (m.loop) return Fail(error, fmt::format("{}: an empty state (length 0) cannot loop", where));
        if (!m.events.empty()) return Fail(error, fmt::format("{}: an empty state (length 0) cannot have events", where));
    }
    // Only loops have this minimum: a non-looping motion of 0.0005 s passes, since it runs through
    // once.
    if (m.loop && m.length < kMinLoopLength)
        return Fail(error, fmt::format("{}: a looping state needs a length of at least {}", where, kMinLoopLength));
    for (size_t i = 0; i < m.events.size(); ++i) {
        const auto& e = m.events[i];
        if (e.name.empty()) return Fail(error, fmt::format("{}.events[{}]: the event has no name", where, i));
        // Both ends are included. With length 2, events at 0 and at 2 pass and one at 2.1 fails.
        if (!Finite(e.time) || e.time < 0 || e.time > m.length)
            return Fail(error, fmt::format("{}.events[{}] '{}': time {} is outside 0..{}", where, i, e.name, e.time, m.length));
    }
    // Check is const and cannot sort, so it reports wrong order instead. Equal times pass, and
    // with zero or one event the loop has nothing to compare.
    for (size_t i = 1; i < m.events.size(); ++i)
        if (m.events[i].time < m.events[i - 1].time)
            return Fail(error, fmt::format("{}: events are not in time order (Validate sorts them)", where));
    return true;
}

}  // namespace

// The reference points at the element inside states, so finish filling it in before adding another
// state: growth of the container can move its elements. Nothing is checked here; a duplicate or
// empty name shows up only in Check.
AnimatorState& AnimatorLayer::AddState(std::string stateName, float length, bool loop, float speed) {
    AnimatorState s;
    s.name = std::move(stateName);
    s.motion.length = length;
    s.motion.loop = loop;
    s.motion.speed = speed;
    states.push_back(std::move(s));
    return states.back();
}

// Names are stored as given, so a transition may be added before its states exist. A from of "*"
// stands for any state. Keep the order of adding in mind, because the Animator takes the first
// transition whose rule holds.
AnimatorTransition& AnimatorLayer::AddTransition(std::string fromState, std::string toState) {
    AnimatorTransition t;
    t.from = std::move(fromState);
    t.to = std::move(toState);
    transitions.push_back(std::move(t));
    return transitions.back();
}

// Linear search with an exact, case-sensitive match; -1 when absent. Check refuses duplicates
// within a layer, so in a checked controller the first match is the only one.
int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// The default is kept as a float whatever the type; FromJson stores a bool default as 1 or 0. As
// with AddState, do not hold the reference across a later add.
AnimatorParameter& AnimatorController::AddParameter(std::string name, AnimatorParameterType type, float defaultValue) {
    parameters.push_back({std::move(name), type, defaultValue});
    return parameters.back();
}

AnimatorLayer& AnimatorController::AddLayer(std::string name, float weight) {
    AnimatorLayer l;
    l.name = std::move(name);
    l.weight = weight;
    layers.push_back(std::move(l));
    return layers.back();
}

int AnimatorController::FindLayer(std::string_view layerName) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == layerName) return static_cast<int>(i);
    return -1;
}

// Returns the index into parameters, or -1. An empty name finds nothing in a checked controller,
// because Check refuses unnamed parameters.
int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

// Sorts first, as Check refuses events that are out of order. The sorting stays in place even when
// Check then fails, so a false result does not mean the controller is untouched.
bool AnimatorController::Validate(std::string* error) {
    for (auto& layer : layers)
        for (auto& state : layer.states) {
            SortEvents(state.motion);
            for (auto& v : state.variants) SortEvents(v.motion);
        }
    return Check(error);
}

// Reports only the first problem found and leaves error untouched on success, so callers must go
// by the return value. Indexes appear in messages where a name is missing or cannot identify the
// item.
bool AnimatorController::Check(std::string* error) const {
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const auto& p = parameters[i];
        if (p.name.empty()) return Fail(error, fmt::format("parameters[{}]: no name", i));
        // insert reports false in second when the name was already in the set, so one call both
        // tests and records it.
        if (!seen.insert(p.name).second) return Fail(error, fmt::format("parameter '{}' is declared twice", p.name));
        if (!Finite(p.defaultValue)) return Fail(error, fmt::format("parameter '{}': the default is not a number", p.name));
    }
    if (layers.empty()) return Fail(error, "the controller has no layer");
    // The set is reused for layer names. Clearing it lets a layer share its name with a parameter,
    // since the two are looked up separately.
    seen.clear();
    for (size_t li = 0; li < layers.size(); ++li) {
        const auto& layer = layers[li];
        const std::string lw = fmt::format("layer '{}'", layer.name);
        if (layer.name.empty()) return Fail(error, fmt::format("layers[{}]: no name", li));
        if (!seen.insert(layer.name).second) return Fail(error, fmt::format("{} is declared twice", lw));
        if (!Finite(layer.weight) || layer.weight < 0 || layer.weight > 1)
            return Fail(error, fmt::format("{}: weight must be within 0..1", lw));
        if (layer.states.empty()) return Fail(error, fmt::format("{} has no state", lw));
        // A fresh set per layer: the same state name may occur in two layers, where "Layer.State"
        // tells them apart.
        std::unordered_set<std::string> names;
        for (size_t si = 0; si < layer.states.size(); ++si) {
            const auto& s = layer.states[si];
            if (s.name.empty()) return Fail(error, fmt::format("{}: states[{}] has no name", lw, si));
            if (!names.insert(s.name).second) return Fail(error, fmt::format("{}: state '{}' is declared twice", lw, s.name));
            const std::string sw = fmt::format("{}.{}", layer.name, s.name);
            if (!CheckMotion(s.motion, sw, error)) return false;
            // Optional: an empty name means the state has no speed parameter, and only a given
            // name has to exist.
            if (!s.speedParameter.empty() && FindParameter(s.speedParameter) < 0)
                return Fail(error, fmt::format("{}: unknown speed parameter '{}'", sw, s.speedParameter));
            // The parameter is needed only when there are variants to choose between. An empty
            // variantParameter fails here too, because the lookup gives -1.
            if (!s.variants.empty() && FindParameter(s.variantParameter) < 0)
                return Fail(error, fmt::format("{}: variants need a known variantParameter (got '{}')", sw, s.variantParameter));
            for (size_t vi = 0; vi < s.variants.size(); ++vi) {
                const auto& v = s.variants[vi];
                const std::string vw = fmt::format("{}.variants[{}]", sw, vi);
                // Finiteness is tested before the comparison, which NaN would slip through. Equal
                // bounds are valid and are what the JSON "when" shorthand produces.
                if (!Finite(v.min) || !Finite(v.max) || v.min > v.max)
                    return Fail(error, fmt::format("{}: needs min <= max", vw));
                if (!CheckMotion(v.motion, vw, error)) return false;
            }
        }
        // An empty default state passes; a given one must be a state of this same layer.
        if (!layer.defaultState.empty() && layer.FindState(layer.defaultState) < 0)
            return Fail(error, fmt::format("{}: unknown default state '{}'", lw, layer.defaultState));
        for (size_t ti = 0; ti < layer.transitions.size(); ++ti) {
            const auto& t = layer.transitions[ti];
            const std::string tw = fmt::format("{}: transitions[{}]", lw, ti);
            // Both ends are looked up in this layer only, so a transition cannot lead into another
            // layer. The "*" wildcard is accepted just for the source; the target must name a real
            // state.
            if (t.from != "*" && layer.FindState(t.from) < 0)
                return Fail(error, fmt::format("{}: unknown state '{}'", tw, t.from));
            if (layer.FindState(t.to) < 0) return Fail(error, fmt::format("{}: unknown state '{}'", tw, t.to));
            // An absent exitTime is valid and is tested before the value is read. There is no
            // upper limit, so 1.5 passes.
            if (t.exitTime && (!Finite(*t.exitTime) || *t.exitTime < 0))
                return Fail(error, fmt::format("{}: exitTime must be a number >= 0", tw));
            if (!Finite(t.duration) || t.duration < 0)
                return Fail(error, fmt::format("{}: duration must be a number >= 0", tw));
            for (const auto& c : t.conditions) {
                if (FindParameter(c.parameter) < 0)
                    return Fail(error, fmt::format("{}: unknown parameter '{}'", tw, c.parameter));
                // The order of value and max matters only for InRange. With value 5 and max 0, a
                // Greater condition passes while an InRange one is refused as an empty range.
                if (!Finite(c.value) || !Finite(c.max) || (c.op == ConditionOp::InRange && c.value > c.max))
                    return Fail(error, fmt::format("{}: bad value for '{}'", tw, c.parameter));
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- JSON

namespace {

using nlohmann::json;

// Small typed readers: every field is optional unless the caller says so, and a field of the
// wrong kind is an error rather than a silent default.
struct Reader {
    std::string* error;
    // Goes false at the first error and never back. The parsing loops test it, so most calls can
    // ignore a reader's return value and still stop soon after a failure.
    bool ok = true;

    // Keeps only the first message: reading goes on for a few fields after an error, and later
    // complaints must not hide the original cause. Returns false so that readers can return it
    // directly.
    bool Bad(const std::string& message) {
        if (ok && error) *error = message;
        ok = false;
        return false;
    }
    // A missing optional field leaves out untouched, so whatever the caller put there serves as
    // the default. That is also how variants inherit from their state. On an error out is
    // unchanged as well.
    bool Number(const json& o, const char* key, float& out, const std::string& where, bool required = false) {
        auto it = o.find(key);
        if (it == o.end()) return required ? Bad(fmt::format("{}: '{}' is missing", where, key)) : true;
        if (!it->is_number()) return Bad(fmt::format("{}: '{}' must be a number", where, key));
        const double d = it->get<double>();
        // The range is tested while the value is still a double. 1e39 is a fine double but lies
        // above the largest float, about 3.4e38, and converting it would be undefined.
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            return Bad(fmt::format("{}: '{}' is out of range", where, key));
        out = static_cast<float>(d);
        return true;
    }
    // Stricter than Number: 3.0 counts as a floating-point value in the JSON library and is
    // refused, not rounded. A whole number beyond int, such as 3000000000, is reported as out of
    // range.
    bool Int(const json& o, const char* key, int& out, const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_number_integer()) return Bad(fmt::format("{}: '{}' must be an integer", where, key));
        const auto n = JsonWholeNumber(*it, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!n) return Bad(fmt::format("{}: '{}' is out of range", where, key));
        out = static_cast<int>(*n);
        return true;
    }
    bool Bool(const json& o, const char* key, bool& out, const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_boolean()) return Bad(fmt::format("{}: '{}' must be true or false", where, key));
        out = it->get<bool>();
        return true;
    }
    bool String(const json& o, const char* key, std::string& out, const std::string& where, bool required = false) {
        auto it = o.find(key);
        if (it == o.end()) return required ? Bad(fmt::format("{}: '{}' is missing", where, key)) : true;
        if (!it->is_string()) return Bad(fmt::format("{}: '{}' must be a string", where, key));
        out = it->get<std::string>();
        return true;
    }
    // Null means either that the field is absent, which is fine, or that it has the wrong kind,
    // which also clears ok. The pointer leads into the parsed document and is valid only as long
    // as that lives.
    const json* Array(const json& o, const char* key, const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return nullptr;
        if (!it->is_array()) { Bad(fmt::format("{}: '{}' must be an array", where, key)); return nullptr; }
        return &*it;
    }
    // Call this before reading fields. find on a JSON value that is not an object just returns
    // end, so a stray number would pass for an object with all its fields missing.
    bool Object(const json& o, const std::string& where) {
        return o.is_object() ? true : Bad(fmt::format("{}: must be an object", where));
    }
};

// Matching is case-sensitive, and out keeps its old value when the text is unknown.
bool ParseType(const std::string& s, AnimatorParameterType& out) {
    if (s == "float") out = AnimatorParameterType::Float;
    else if (s == "int") out = AnimatorParameterType::Int;
    else if (s == "bool") out = AnimatorParameterType::Bool;
    else if (s == "trigger") out = AnimatorParameterType::Trigger;
    else return false;
    return true;
}

struct OpName { const char* text; ConditionOp op; };
// The JSON spelling of each operator. A new one added here is read by ReadCondition with a
// required "value" field unless that function gets its own case for it.
constexpr OpName kOps[] = {
    {"true", ConditionOp::IsTrue}, {"false", ConditionOp::IsFalse}, {"==", ConditionOp::Equals},
    {"!=", ConditionOp::NotEquals}, {">", ConditionOp::Greater}, {"<", ConditionOp::Less},
    {">=", ConditionOp::GreaterOrEqual}, {"<=", ConditionOp::LessOrEqual}, {"in", ConditionOp::InRange},
};

bool ParseOp(const std::string& s, ConditionOp& out) {
    for (const auto& o : kOps)
        if (s == o.text) { out = o.op; return true; }
    return false;
}

// Reads the motion fields that sit directly in a state or variant object. Absent fields keep what
// m already holds, and events are appended, so the caller must pass a motion whose event list is
// empty. Events may come in any time order; Validate sorts them later.
void ReadMotion(Reader& r, const json& o, AnimatorMotion& m, const std::string& where) {
    r.Number(o, "length", m.length, where);
    r.Bool(o, "loop", m.loop, where);
    r.Number(o, "speed", m.speed, where);
    if (const json* events = r.Array(o, "events", where)) {
        for (size_t i = 0; i < events->size() && r.ok; ++i) {
            const json& e = (*events)[i];
            const std::string ew = fmt::format("{}.events[{}]", where, i);
            if (!r.Object(e, ew)) return;
            AnimationEvent ev;
            r.Number(e, "time", ev.time, ew, true);
            r.String(e, "name", ev.name, ew, true);
            r.String(e, "string", ev.stringParameter, ew);
            r.Number(e, "float", ev.floatParameter, ew);
            r.Int(e, "int", ev.intParameter, ew);
            m.events.push_back(std::move(ev));
        }
    }
}

// On an error c may be left half filled, which does no harm because FromJson then drops the whole
// controller.
void ReadCondition(Reader& r, const json& o, AnimatorCondition& c, const std::string& where) {
    if (!r.Object(o, where)) return;
    r.String(o, "param", c.parameter, where, true);
    // Without "op" the condition asks for true, so a param name alone is enough to test a bool or
    // trigger.
    std::string op = "true";
    r.String(o, "op", op, where);
    if (r.ok && !ParseOp(op, c.op)) { r.Bad(fmt::format("{}: unknown op '{}'", where, op)); return; }
    // A range shares the value field as its lower bound: min 2 and max 5 are stored as value 2 and
    // max 5. The true and false operators read no operand, and the rest require "value".
    if (c.op == ConditionOp::InRange) {
        r.Number(o, "min", c.value, where, true);
        r.Number(o, "max", c.max, where, true);
    } else if (c.op != ConditionOp::IsTrue && c.op != ConditionOp::IsFalse) {
        r.Number(o, "value", c.value, where, true);
    }
}

}  // namespace

// Returns null on any failure, with the first reason in error if that is not null. Parsing checks
// kinds and required fields; Validate then checks names, ranges and references over the finished
// whole.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(std::string_view text, std::string* error) {
    // With exceptions off, a syntax error yields a discarded value, which is tested next, so this
    // call can stay outside the try block.
    json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        Fail(error, "not valid JSON");
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    Reader r{error};
    // Numbers that do not fit a float (or an int) make nlohmann throw: report them as bad input.
    try {
        if (!r.Object(root, "controller")) return nullptr;
        if (const json* params = r.Array(root, "parameters", "controller")) {
            for (size_t i = 0; i < params->size() && r.ok; ++i) {
                const json& p = (*params)[i];
                const std::string pw = fmt::format("parameters[{}]", i);
                // Breaking is enough here: Object has already cleared ok, so the layers are
                // skipped and the function ends by returning null.
                if (!r.Object(p, pw)) break;
                AnimatorParameter param;
                std::string type = "float";
                r.String(p, "name", param.name, pw, true);
                r.String(p, "type", type, pw);
                if (r.ok && !ParseType(type, param.type)) r.Bad(fmt::format("{}: unknown type '{}'", pw, type));
                // Looked up by hand because a default may be a boolean or a number. True becomes 1
                // and false 0; anything else goes through Number, which reports wrong kinds.
                auto def = p.find("default");
                if (def != p.end()) {
                    if (def->is_boolean()) param.defaultValue = def->get<bool>() ? 1.0f : 0.0f;
                    else r.Number(p, "default", param.defaultValue, pw);
                }
                c->parameters.push_back(std::move(param));
            }
        }
        // After a parameter error this stays null and the loop never runs. A missing "layers"
        // array also gives null, and Check then refuses the controller for having no layer.
        const json* layers = r.ok ? r.Array(root, "layers", "controller") : nullptr;
        for (size_t li = 0; layers && li < layers->size() && r.ok; ++li) {
            const json& l = (*layers)[li];
            const std::string lw = fmt::format("layers[{}]", li);
            if (!r.Object(l, lw)) break;
            AnimatorLayer layer;
            r.String(l, "name", layer.name, lw, true);
            r.Number(l, "weight", layer.weight, lw);
            r.String(l, "defaultState", layer.defaultState, lw);
            if (const json* states = r.Array(l, "states", lw)) {
                for (size_t si = 0; si < states->size() && r.ok; ++si) {
                    const json& s = (*states)[si];
                    const std::string sw = fmt::format("{}.states[{}]", lw, si);
                    if (!r.Object(s, sw)) break;
                    AnimatorState state;
                    r.String(s, "name", state.name, sw, true);
                    // Must come before the variants are read, since each of them starts from this
                    // motion.
                    ReadMotion(r, s, state.motion, sw);
                    r.String(s, "speedParameter", state.speedParameter, sw);
                    r.String(s, "variantParameter", state.variantParameter, sw);
                    if (const json* variants = r.Array(s, "variants", sw)) {
                        for (size_t vi = 0; vi < variants->size() && r.ok; ++vi) {
                            const json& v = (*variants)[vi];
                            const std::string vw = fmt::format("{}.variants[{}]", sw, vi);
                            if (!r.Object(v, vw)) break;
                            AnimatorVariant variant;
                            // A variant starts as a copy of the state's motion and overrides fields.
                            variant.motion = state.motion;
                            // ReadMotion appends, so inherited events would be mixed with the
                            // variant's own. They might not fit either: an event at 1.8 of a 2 s
                            // state lies outside a variant of length 1. A variant without "events"
                            // therefore has none.
                            variant.motion.events.clear();
                            // "when": 3 is short for min 3 and max 3, and any "min" or "max"
                            // beside it is ignored. Without "when" both bounds are required.
                            if (v.contains("when")) {
                                r.Number(v, "when", variant.min, vw);
                                variant.max = variant.min;
                            } else {
                                r.Number(v, "min", variant.min, vw, true);
                                r.Number(v, "max", variant.max, vw, true);
                            }
                            ReadMotion(r, v, variant.motion, vw);
                            state.variants.push_back(std::move(variant));
                        }
                    }
                    layer.states.push_back(std::move(state));
                }
            }
            if (const json* transitions = r.ok ? r.Array(l, "transitions", lw) : nullptr) {
                for (size_t ti = 0; ti < transitions->size() && r.ok; ++ti) {
                    const json& t = (*transitions)[ti];
                    const std::string tw = fmt::format("{}.transitions[{}]", lw, ti);
                    if (!r.Object(t, tw)) break;
                    AnimatorTransition tr;
                    // Set before reading, so a transition without "from" applies to any state.
                    tr.from = "*";
                    r.String(t, "from", tr.from, tw);
                    r.String(t, "to", tr.to, tw, true);
                    r.Number(t, "duration", tr.duration, tw);
                    r.Bool(t, "self", tr.allowSelf, tw);
                    // The key's presence is what matters: without it exitTime stays empty, which
                    // differs from every number. The starting 1 is never kept, as Number either
                    // overwrites it or fails.
                    if (t.contains("exitTime")) {
                        float exit = 1;
                        r.Number(t, "exitTime", exit, tw);
                        tr.exitTime = exit;
                    }
                    // Here "when" is an array of conditions, unlike the single number it is in a
                    // variant.
                    if (const json* when = r.Array(t, "when", tw)) {
                        for (size_t ci = 0; ci < when->size() && r.ok; ++ci) {
                            AnimatorCondition cond;
                            ReadCondition(r, (*when)[ci], cond, fmt::format("{}.when[{}]", tw, ci));
                            tr.conditions.push_back(std::move(cond));
                        }
                    }
                    layer.transitions.push_back(std::move(tr));
                }
            }
            c->layers.push_back(std::move(layer));
        }
    } catch (const json::exception& e) {
        r.Bad(fmt::format("bad value: {}", e.what()));
    }
    // Must come before Validate, which would otherwise check a half-read controller and could
    // replace the precise parse message with a follow-on one.
    if (!r.ok) return nullptr;
    if (!c->Validate(error)) return nullptr;
    return c;
}

// Adds only file reading and the path in messages to FromJson. Binary mode hands the bytes over
// unchanged, and an empty file ends up as "not valid JSON".
std::shared_ptr<const AnimatorController> AnimatorController::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, fmt::format("cannot open '{}'", path));
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // A local string is needed because error may be null and because the path goes in front, as in
    // "path: layers[0]: 'name' is missing".
    std::string inner;
    auto c = FromJson(text.str(), &inner);
    if (!c) Fail(error, fmt::format("{}: {}", path, inner));
    return c;
}

}  // namespace engine
