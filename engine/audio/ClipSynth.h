#pragma once
// Sound effects made in code: a clip is a sum of layers, each an oscillator (sine, square, saw,
// triangle, optional FM) or a noise source, shaped by an envelope, a sweeping filter, tremolo
// and drive. The same description and seed always give the same samples.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

enum class SynthWave { Sine, Square, Saw, Triangle, Noise };
enum class SynthFilter { None, LowPass, HighPass, BandPass };

struct SynthLayer {
    SynthWave wave = SynthWave::Sine;
    float gain = 1;
    // Oscillators: frequency in Hz, swept exponentially to freqEnd over the layer (0: no sweep).
    float freq = 440, freqEnd = 0;
    // Frequency modulation: a sine modulator at freq * fmRatio, depth fmIndex (radians), which
    // moves linearly to fmIndexEnd (< 0: stays at fmIndex).
    float fmRatio = 0, fmIndex = 0, fmIndexEnd = -1;
    // Random pitch wobble in cents, for rough engines and groans.
    float jitterCents = 0;
    // Envelope, seconds from the clip's start: silent until `start`, linear rise over `attack`,
    // full for `hold` (< 0: until `decay` before the clip's end), then an exponential fall over
    // `decay` down to silence.
    float start = 0, attack = 0.002f, hold = -1, decay = 0.1f;
    // Filter with a cutoff (Hz) swept exponentially to cutoffEnd (0: no sweep), resonance q.
    SynthFilter filter = SynthFilter::None;
    float cutoff = 1000, cutoffEnd = 0, q = 0.707f;
    // Amplitude modulation: rate in Hz, depth 0..1, sharpness >= 1 turns the sine into pulses.
    float tremoloHz = 0, tremoloDepth = 0, tremoloSharpness = 1;
    // Soft saturation amount (0: clean).
    float drive = 0;
};

struct SynthRecipe {
    std::string name;
    float seconds = 0.2f;
    int sampleRate = 44100;
    uint32_t seed = 1;
    bool loop = false;    // cross-faded so that it repeats without a seam
    float peak = 0.5f;    // the finished clip is scaled so its loudest sample is this
    std::vector<SynthLayer> layers;
};

AudioClip Synthesize(const SynthRecipe& recipe);

}  // namespace engine
