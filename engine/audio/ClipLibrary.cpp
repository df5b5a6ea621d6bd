/*
 * Turns a JSON clip table into synthesiser recipes and keeps finished clips by name. LoadClipTable
 * reads a file and hands its text to ParseClipTable, which runs ReadClip on each entry, which in
 * turn runs ReadLayer on each layer. Both readers check values through Fields, so a bad entry ends
 * as one error line while the other entries are still read. AddSynthesized then renders the
 * recipes into a ClipLibrary.
 */
#include "engine/audio/ClipLibrary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace engine {

void ClipLibrary::Add(ClipPtr clip) {
    if (!clip) return;
    // The key is copied out first because the next line moves from clip.
    const std::string name = clip->name;
    clips_[name] = std::move(clip);
}

ClipPtr ClipLibrary::Find(std::string_view name) const {
    // The map is keyed by std::string with the default hash, which cannot look up a string_view,
    // so each call builds a temporary string.
    auto it = clips_.find(std::string(name));
    return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> ClipLibrary::Names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& [name, clip] : clips_) out.push_back(name);
    // A hash map has no fixed iteration order; sorting makes the list repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

using nlohmann::json;

// Reads one entry's fields, collecting the first problem as text.
class Fields {
public:
    Fields(const json& j, std::string where) : j_(j), where_(std::move(where)) {}

    // An absent field counts as success and leaves out at its default. out is written only after
    // all checks pass. Both bounds are inclusive: with 0..1, a value of 1 is accepted and 1.01 is
    // refused.
    bool Number(const char* key, float& out, double lo, double hi) {
        used_.insert(key);
        if (!j_.contains(key)) return true;
        const json& v = j_[key];
        if (!v.is_number()) return Fail(fmt::format("\"{}\" must be a number", key));
        const double d = v.get<double>();
        // NaN would pass both range comparisons, so finiteness is tested separately.
        if (!std::isfinite(d) || d < lo || d > hi) return Fail(fmt::format("\"{}\" is {}, outside {}..{}", key, d, lo, hi));
        out = static_cast<float>(d);
        return true;
    }
    bool Bool(const char* key, bool& out) {
        used_.insert(key);
        if (!j_.contains(key)) return true;
        if (!j_[key].is_boolean()) return Fail(fmt::format("\"{}\" must be true or false", key));
        out = j_[key].get<bool>();
        return true;
    }
    // Compares names exactly, case included, and gathers them on the way for the message. A value
    // that is not a string matches none of them and gets the same message as an unknown name.
    template <class E>
    bool Choice(const char* key, E& out, std::initializer_list<std::pair<const char*, E>> options) {
        used_.insert(key);
        if (!j_.contains(key)) return true;
        const json& v = j_[key];
        std::string names;
        for (const auto& [name, value] : options) {
            if (v.is_string() && v.get<std::string>() == name) {
                out = value;
                return true;
            }
            names += names.empty() ? name : std::string(", ") + name;
        }
        return Fail(fmt::format("\"{}\" must be one of {}", key, names));
    }
    // Marks a key as known when it is checked elsewhere or deliberately ignored.
    void Use(const char* key) { used_.insert(key); }
    // Unknown keys are mistakes (a misspelt field would silently keep its default).
    bool NoOthers() {
        // Run this after the last read of a field, since any key not yet in used_ is reported as
        // unknown.
        for (auto it = j_.begin(); it != j_.end(); ++it)
            if (!used_.count(it.key())) return Fail(fmt::format("unknown field \"{}\"", it.key()));
        return true;
    }
    // Keeps only the first problem, so callers can go on reading fields without testing each
    // result. It returns false so that a check can end with "return Fail(...)".
    bool Fail(std::string why) {
        if (error_.empty()) error_ = where_ + ": " + why;
        return false;
    }
    const std::string& error() const { return error_; }

private:
    // Held by reference: the JSON value must outlive this reader.
    const json& j_;
    std::string where_;
    std::set<std::string> used_;
    std::string error_;
};

// The results of the single reads are ignored because f remembers the first failure. On failure
// the layer may be partly filled, and ReadClip drops it.
bool ReadLayer(const json& j, const std::string& where, SynthLayer& layer, std::string& error) {
    if (!j.is_object()) {
        error = where + ": a layer must be an object";
        return false;
    }
    Fields f(j, where);
    f.Choice("wave", layer.wave, {{"sine", SynthWave::Sine}, {"square", SynthWave::Square}, {"saw", SynthWave::Saw},
                                  {"triangle", SynthWave::Triangle}, {"noise", SynthWave::Noise}});
    f.Number("gain", layer.gain, 0, 10);
    f.Number("freq", layer.freq, 0.01, 20000);
    f.Number("freqEnd", layer.freqEnd, 0, 20000);
    f.Number("fmRatio", layer.fmRatio, 0, 32);
    f.Number("fmIndex", layer.fmIndex, 0, 100);
    // The default of -1 (stay at fmIndex) lies outside this range, so a table gets it only by
    // leaving the field out.
    f.Number("fmIndexEnd", layer.fmIndexEnd, 0, 100);
    f.Number("jitterCents", layer.jitterCents, 0, 2400);
    f.Number("start", layer.start, 0, 30);
    f.Number("attack", layer.attack, 0, 30);
    // As with fmIndexEnd, a negative hold cannot be written; leaving the field out keeps the
    // default that fills the clip.
    f.Number("hold", layer.hold, 0, 30);
    f.Number("decay", layer.decay, 0, 30);
    f.Choice("filter", layer.filter, {{"none", SynthFilter::None}, {"lowpass", SynthFilter::LowPass},
                                      {"highpass", SynthFilter::HighPass}, {"bandpass", SynthFilter::BandPass}});
    f.Number("cutoff", layer.cutoff, 10, 20000);
    f.Number("cutoffEnd", layer.cutoffEnd, 0, 20000);
    f.Number("q", layer.q, 0.05, 40);
    f.Number("tremoloHz", layer.tremoloHz, 0, 200);
    f.Number("tremoloDepth", layer.tremoloDepth, 0, 1);
    f.Number("tremoloSharpness", layer.tremoloSharpness, 1, 64);
    f.Number("drive", layer.drive, 0, 100);
    f.Use("comment");
    f.NoOthers();
    error = f.error();
    return error.empty();
}

bool ReadClip(const json& j, size_t index, int sampleRate, SynthRecipe& recipe, std::string& error) {
    // Until the name has been checked, errors can only point to the entry by its zero-based index.
    std::string where = fmt::format("clip {}", index);
    if (!j.is_object()) {
        error = where + ": must be an object";
        return false;
    }
    // contains must come first: indexing a const json object with a missing key is undefined.
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
        error = where + ": needs a \"name\" (a non-empty text)";
        return false;
    }
    recipe.name = j["name"].get<std::string>();
    where = fmt::format("clip \"{}\"", recipe.name);
    recipe.sampleRate = sampleRate;
    Fields f(j, where);
    f.Use("name");
    f.Use("comment");
    f.Number("seconds", recipe.seconds, 0.001, 30);
    // The seed is not read with Number because a float would lose low digits: 16777217 would
    // become 16777216. Reading it as int64_t lets negative and too large values be refused before
    // the narrowing to 32 bits. A seed written as 3.0 is a floating-point value to the parser and
    // is refused too.
    if (j.contains("seed") && !(j["seed"].is_number_unsigned() || j["seed"].is_number_integer()))
        f.Fail("\"seed\" must be a whole number");
    else if (j.contains("seed") && (j["seed"].get<int64_t>() < 0 || j["seed"].get<int64_t>() > 0xFFFFFFFFll))
        f.Fail("\"seed\" must be 0..4294967295");
    else if (j.contains("seed")) recipe.seed = static_cast<uint32_t>(j["seed"].get<int64_t>());
    f.Use("seed");
    f.Bool("loop", recipe.loop);
    f.Number("peak", recipe.peak, 0, 1);
    f.Use("layers");
    if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty()) f.Fail("needs \"layers\" (a non-empty list)");
    f.NoOthers();
    // Stops before the layers are read, since the loop below relies on "layers" being an array.
    if (!f.error().empty()) {
        error = f.error();
        return false;
    }
    const json& layers = j["layers"];
    for (size_t i = 0; i < layers.size(); ++i) {
        SynthLayer layer;
        // The layer index joins the prefix, giving for example: clip "jump", layer 0: unknown
        // field "frq".
        if (!ReadLayer(layers[i], fmt::format("{}, layer {}", where, i), layer, error)) return false;
        recipe.layers.push_back(layer);
    }
    return true;
}

}  // namespace

ClipTableResult ParseClipTable(const std::string& jsonText, int sampleRate) {
    ClipTableResult r;
    // The final false turns exceptions off; bad text comes back as a discarded value instead.
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded()) {
        r.errors.push_back("not valid JSON");
        return r;
    }
    if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_array()) {
        r.errors.push_back("needs an object with a \"clips\" list");
        return r;
    }
    std::set<std::string> names;
    const json& clips = doc["clips"];
    for (size_t i = 0; i < clips.size(); ++i) {
        SynthRecipe recipe;
        std::string error;
        if (!ReadClip(clips[i], i, sampleRate, recipe, error)) {
            r.errors.push_back(error);
            continue;
        }
        // A name is recorded only once its entry has been read without error, so a broken first
        // entry does not block a later good one of the same name.
        if (!names.insert(recipe.name).second) {
            r.errors.push_back(fmt::format("clip \"{}\": named twice (the first one is kept)", recipe.name));
            continue;
        }
        r.recipes.push_back(std::move(recipe));
    }
    return r;
}

ClipTableResult LoadClipTable(const std::string& path, int sampleRate) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ClipTableResult r;
        r.errors.push_back("cannot read " + path);
        return r;
    }
    // An empty file gives empty text, which is then reported as not valid JSON.
    std::stringstream text;
    text << in.rdbuf();
    ClipTableResult r = ParseClipTable(text.str(), sampleRate);
    for (auto& e : r.errors) e = path + ": " + e;
    return r;
}

size_t AddSynthesized(ClipLibrary& library, const std::vector<SynthRecipe>& recipes) {
    // Rendering happens during this call. A recipe whose name is already in the library replaces
    // that clip and still counts in the result.
    for (const SynthRecipe& s : recipes) library.Add(std::make_shared<const AudioClip>(Synthesize(s)));
    return recipes.size();
}

}  // namespace engine
