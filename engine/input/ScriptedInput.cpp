/*
 * Turns a JSON list into a sorted timeline and plays it back as input events. Load reads the file
 * and passes its text to Parse, which checks every entry and gives up at the first bad one, so a
 * script is either complete or null. Poll then walks the timeline with a cursor that only moves
 * forward, and keeps the list of fingers that LiveTouches reports.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/input/InputSystem.h"

namespace engine {
namespace {

using json = nlohmann::json;

// When the key is missing or not a number, out keeps its old value, so callers must test the
// result before using it.
bool Number(const json& o, const char* key, double& out) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return false;
    out = it->get<double>();
    return std::isfinite(out);
}

bool Position(const json& o, Vector2& out, std::string& why) {
    double x = 0, y = 0;
    if (!Number(o, "x", x) || !Number(o, "y", y)) {
        why = "needs numbers \"x\" and \"y\"";
        return false;
    }
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

}  // namespace

std::unique_ptr<ScriptedInput> ScriptedInput::Parse(const std::string& text, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<ScriptedInput> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line tests.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return fail("input script is not JSON");
    if (!doc.is_array()) return fail("input script must be a JSON list of entries");
    auto script = std::unique_ptr<ScriptedInput>(new ScriptedInput());
    for (size_t i = 0; i < doc.size(); ++i) {
        const json& e = doc[i];
        std::string where = "input script entry " + std::to_string(i) + ": ";
        if (!e.is_object()) return fail(where + "not an object");
        Timed timed{};
        if (!Number(e, "t", timed.t) || timed.t < 0) return fail(where + "needs a time \"t\" >= 0");
        InputEvent& ev = timed.event;
        std::string why;
        // The kinds are tried in this order and the first one present wins: an entry holding both
        // "key" and "touch" is read as a key.
        if (e.contains("key")) {
            if (!e["key"].is_string()) return fail(where + "\"key\" must be a key name");
            ev.type = InputEvent::Type::Key;
            ev.key = KeyCodeFromName(e["key"].get<std::string>());
            if (ev.key == KeyCode::None) return fail(where + "unknown key \"" + e["key"].get<std::string>() + "\"");
            if (!e.contains("down") || !e["down"].is_boolean()) return fail(where + "a key needs \"down\": true or false");
            ev.down = e["down"].get<bool>();
        } else if (e.contains("touch")) {
            const json& t = e["touch"];
            if (!t.is_object()) return fail(where + "\"touch\" must be an object");
            double id = 0;
            // JSON numbers are read as doubles. Below 1e15 a double holds every integer exactly,
            // so the cast to int64_t neither rounds nor overflows.
            if (!Number(t, "id", id) || id != std::floor(id) || std::fabs(id) > 1e15) return fail(where + "a touch needs an integer \"id\"");
            ev.touchId = static_cast<int64_t>(id);
            std::string phase = t.contains("phase") && t["phase"].is_string() ? t["phase"].get<std::string>() : "";
            bool needsPos = true;
            if (phase == "began") ev.type = InputEvent::Type::TouchDown;
            else if (phase == "moved") ev.type = InputEvent::Type::TouchMove;
            else if (phase == "ended") ev.type = InputEvent::Type::TouchUp, needsPos = false;
            else if (phase == "canceled" || phase == "cancelled") ev.type = InputEvent::Type::TouchCancel, needsPos = false;
            else if (phase == "lost") timed.lost = true, needsPos = false;
            else return fail(where + "touch \"phase\" must be began, moved, ended, canceled or lost");
            if (needsPos && !Position(t, ev.position, why)) return fail(where + "touch " + why);
            // An end may carry a position but need not. Position writes only when both numbers are
            // good, so an incomplete pair leaves the default.
            if (!needsPos && t.contains("x")) Position(t, ev.position, why);
        } else if (e.contains("mouse")) {
            const json& m = e["mouse"];
            // When "mouse" is not an object, Position never runs and why is still empty, which
            // selects the other message.
            if (!m.is_object() || !Position(m, ev.position, why)) return fail(where + "\"mouse\" " + (why.empty() ? "must be an object" : why));
            ev.type = InputEvent::Type::MouseMove;
            if (m.contains("button") || m.contains("down")) {
                double b = 0;
                if (!Number(m, "button", b) || b < 0 || b > 2 || b != std::floor(b)) return fail(where + "mouse \"button\" must be 0, 1 or 2");
                if (!m.contains("down") || !m["down"].is_boolean()) return fail(where + "a mouse button needs \"down\": true or false");
                ev.type = InputEvent::Type::MouseButton;
                ev.button = static_cast<int>(b);
                ev.down = m["down"].get<bool>();
            }
        } else if (e.contains("wheel")) {
            if (!e["wheel"].is_object() || !Position(e["wheel"], ev.wheel, why)) return fail(where + "\"wheel\" " + why);
            ev.type = InputEvent::Type::Wheel;
        } else if (e.contains("text")) {
            if (!e["text"].is_string()) return fail(where + "\"text\" must be a string");
            ev.type = InputEvent::Type::Text;
            ev.text = e["text"].get<std::string>();
        } else if (e.contains("focus")) {
            if (!e["focus"].is_boolean()) return fail(where + "\"focus\" must be true or false");
            if (e["focus"].get<bool>()) continue;  // gaining focus changes nothing
            ev.type = InputEvent::Type::FocusLost;
        } else {
            return fail(where + "needs one of key, touch, mouse, wheel, text, focus");
        }
        script->timeline_.push_back(std::move(timed));
    }
    // Poll stops at the first entry that is not yet due, and duration() reads the last one, so
    // both need time order. The stable sort keeps file order for equal times, so a press and
    // release both at t = 1 stay in that sequence.
    std::stable_sort(script->timeline_.begin(), script->timeline_.end(), [](const Timed& a, const Timed& b) { return a.t < b.t; });
    return script;
}

std::unique_ptr<ScriptedInput> ScriptedInput::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read input script " + path;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string why;
    auto script = Parse(ss.str(), &why);
    if (!script && error) *error = path + ": " + why;
    return script;
}

// Delivers each entry once, however long the frame: with entries at 0.1, 0.2 and 0.5, a first call
// at 0.3 plays two and leaves next_ at 2. An earlier time on a later call does not rewind.
void ScriptedInput::Poll(double now, std::vector<InputEvent>& out) {
    // A hair of slack so an entry at exactly a frame's time lands in that frame.
    for (; next_ < timeline_.size() && timeline_[next_].t <= now + 1e-9; ++next_) {
        const Timed& t = timeline_[next_];
        const int64_t id = t.event.touchId;
        auto forget = [&] { down_.erase(std::remove(down_.begin(), down_.end(), id), down_.end()); };
        if (t.lost) {
            forget();  // no event: the device simply stops listing the finger
            continue;
        }
        switch (t.event.type) {
            case InputEvent::Type::TouchDown:
                // A repeated "began" for the same id still goes out as an event, but the finger is
                // listed once.
                if (std::find(down_.begin(), down_.end(), id) == down_.end()) down_.push_back(id);
                break;
            case InputEvent::Type::TouchUp:
            case InputEvent::Type::TouchCancel: forget(); break;
            // Losing focus drops every finger from the list, so later "moved" entries do not bring
            // them back; only a new "began" does.
            case InputEvent::Type::FocusLost: down_.clear(); break;
            default: break;
        }
        out.push_back(t.event);
    }
}

// Replaces ids with the fingers down after the latest Poll, so call it after Poll in the same
// frame. It returns true even when the list is empty, since that is how a lost last finger gets
// noticed.
bool ScriptedInput::LiveTouches(std::vector<int64_t>& ids) {
    ids = down_;
    return true;
}

}  // namespace engine
