#pragma once
// The named clips of one running game, and the clip table that describes them as data.
//
// data/sounds/clips.json lists every sound the game plays, each as a synthesiser description:
//   {"clips": [{"name": "jump", "seconds": 0.3, "seed": 3, "peak": 0.5, "loop": false,
//               "layers": [{"wave": "sine", "freq": 220, "freqEnd": 660, "decay": 0.25}]}]}
// Layer fields are those of SynthLayer (wave: sine, square, saw, triangle, noise; filter:
// none, lowpass, highpass, bandpass). A bad entry is reported by name and skipped; the rest load.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipSynth.h"

namespace engine {

class ClipLibrary {
public:
    // Replaces a clip of the same name.
    void Add(ClipPtr clip);
    // Null for an unknown name.
    ClipPtr Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::vector<std::string> Names() const;  // sorted
    size_t size() const { return clips_.size(); }

private:
    std::unordered_map<std::string, ClipPtr> clips_;
};

struct ClipTableResult {
    std::vector<SynthRecipe> recipes;
    std::vector<std::string> errors;  // one line per bad entry (or one for an unreadable file)
    bool ok() const { return errors.empty(); }
};

ClipTableResult ParseClipTable(const std::string& jsonText, int sampleRate = 44100);
ClipTableResult LoadClipTable(const std::string& path, int sampleRate = 44100);

// Synthesises every description into the library; returns how many it added.
size_t AddSynthesized(ClipLibrary& library, const std::vector<SynthRecipe>& recipes);

}  // namespace engine
