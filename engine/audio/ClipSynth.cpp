/*
 * Renders a recipe into samples. Synthesize allocates a buffer of doubles, lets RenderLayer add
 * each layer to it, folds a loop's extra tail into its start and scales the result to the
 * requested peak. Within a layer each sample goes through oscillator or noise, filter, tremolo and
 * drive, then envelope and gain. Phases and filter memory live inside one RenderLayer call, so
 * layers meet only in the sum and the final scaling.
 */
#include "engine/audio/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Small, fast and the same everywhere: each layer draws its noise from its own stream.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // The state advances by a fixed odd step and the scrambling works on the copy z, so it never
    // feeds back into the state. Unsigned arithmetic wraps by definition, which keeps the sequence
    // the same on every platform.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    float Bipolar() { return static_cast<float>(static_cast<double>(Next() >> 11) * (2.0 / 9007199254740992.0) - 1.0); }

private:
    uint64_t state_;
};

// A state-variable filter that stays stable while its cutoff moves.
class SvFilter {
public:
    // Changes only the coefficients and keeps ic1_ and ic2_, so the cutoff can move without
    // restarting the filter. The upper clamp, 19845 Hz at a rate of 44100, keeps tan away from
    // half the rate, where it grows without bound.
    void Set(double cutoff, double q, double rate) {
        cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
        const double g = std::tan(std::numbers::pi * cutoff / rate);
        k_ = 1.0 / std::max(q, 0.05);
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    // Call once per sample, in order, because each call advances ic1_ and ic2_. Set must come
    // before the first call, as the default coefficients are zero.
    double Run(double v0, SynthFilter type) {
        const double v3 = v0 - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        switch (type) {
            case SynthFilter::LowPass: return v2;
            case SynthFilter::HighPass: return v0 - k_ * v1 - v2;
            case SynthFilter::BandPass: return v1;
            case SynthFilter::None: break;
        }
        return v0;
    }

private:
    double k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

// Moves by equal ratios, not equal steps: 220 to 660 is about 381 at t01 = 0.5. An end at or below
// zero has no usable ratio and means no sweep.
double Sweep(double from, double to, double t01) {
    if (to <= 0 || from <= 0) return from;
    return from * std::pow(to / from, t01);
}

double Wave(SynthWave w, double phase, Noise& noise) {
    // Taking the fraction also handles phases that modulation pushes below 0 or above 1.
    const double p = phase - std::floor(phase);
    switch (w) {
        case SynthWave::Sine: return std::sin(kTwoPi * p);
        case SynthWave::Square: return p < 0.5 ? 1.0 : -1.0;
        case SynthWave::Saw: return 2.0 * p - 1.0;
        case SynthWave::Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        case SynthWave::Noise: return noise.Bipolar();
    }
    return 0;
}

// `out` covers the whole clip (a loop's fade included); a layer without a hold lasts to its end.
void RenderLayer(const SynthLayer& layer, int index, const SynthRecipe& recipe, std::vector<double>& out) {
    const double rate = recipe.sampleRate > 0 ? recipe.sampleRate : 44100;
    const size_t n = out.size();
    const double total = static_cast<double>(n) / rate;
    const double start = std::max(0.0, static_cast<double>(layer.start));
    const double attack = std::max(0.0, static_cast<double>(layer.attack));
    const double decay = std::max(0.0, static_cast<double>(layer.decay));
    // A negative hold takes the time the other parts leave: a 0.3 s buffer with attack 0.002 and
    // decay 0.25 holds for 0.048 s. If they leave none, hold is 0 and the buffer's end cuts the
    // layer off.
    const double hold = layer.hold >= 0 ? layer.hold : std::max(0.0, total - start - attack - decay);
    const double end = start + attack + hold + decay;
    // The minimum avoids dividing by zero when all durations are 0.
    const double layerLength = std::max(end - start, 1e-6);

    Noise noise(static_cast<uint64_t>(recipe.seed) * 131 + static_cast<uint64_t>(index) + 1);
    SvFilter filter;
    double phase = 0, modPhase = 0, tremPhase = 0;
    double jitter = 0, jitterTarget = 0;
    const size_t first = static_cast<size_t>(start * rate);
    // A start beyond the buffer makes first at least last, so the loop does not run.
    const size_t last = std::min(n, static_cast<size_t>(std::ceil(end * rate)));
    for (size_t i = first; i < last; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double local = t - start;
        const double t01 = std::clamp(local / layerLength, 0.0, 1.0);

        double env;
        if (local < attack) env = attack > 0 ? local / attack : 1.0;
        else if (local < attack + hold) env = 1.0;
        else if (decay > 0) {
            // d goes from 0 to 1 over the decay; the linear tail takes hold at d = 0.875, where (1
            // - d) * 8 drops below 1.
            const double d = (local - attack - hold) / decay;
            // e^-6 (about -52 dB) at the end, then a short linear tail to true silence.
            env = std::exp(-6.0 * d) * std::clamp((1.0 - d) * 8.0, 0.0, 1.0);
        } else env = 0.0;

        double freq = Sweep(layer.freq, layer.freqEnd, t01);
        if (layer.jitterCents > 0) {
            // A new wobble target every 1/40 s, glided towards.
            if (i % static_cast<size_t>(std::max(1.0, rate / 40)) == 0) jitterTarget = noise.Bipolar() * layer.jitterCents;
            // Closes 0.2% of the gap per sample, about 89% over the 1102 samples between targets
            // at 44100 Hz.
            jitter += (jitterTarget - jitter) * 0.002;
            freq *= std::pow(2.0, jitter / 1200.0);
        }

        double s;
        if (layer.wave == SynthWave::Noise) {
            s = noise.Bipolar();
        } else {
            double pm = 0;
            if (layer.fmRatio > 0) {
                const double fmIndex = layer.fmIndexEnd >= 0 ? layer.fmIndex + (layer.fmIndexEnd - layer.fmIndex) * t01 : layer.fmIndex;
                // The index is in radians but phase counts whole turns, hence the division.
                pm = fmIndex * std::sin(kTwoPi * modPhase) / kTwoPi;
                modPhase += freq * layer.fmRatio / rate;
                modPhase -= std::floor(modPhase);
            }
            s = Wave(layer.wave, phase + pm, noise);
            // Phase is accumulated, not computed from t, so a changing frequency bends the wave
            // without jumps.
            phase += freq / rate;
            phase -= std::floor(phase);
        }

        if (layer.filter != SynthFilter::None) {
            // Refreshing every 8 samples saves work; counting from first guarantees a Set before
            // the first Run.
            if ((i - first) % 8 == 0) filter.Set(Sweep(layer.cutoff, layer.cutoffEnd, t01), layer.q, rate);
            s = filter.Run(s, layer.filter);
        }
        if (layer.tremoloHz > 0 && layer.tremoloDepth > 0) {
            const double am = std::pow(0.5 + 0.5 * std::sin(kTwoPi * tremPhase), std::max(1.0f, layer.tremoloSharpness));
            // Tremolo only lowers the level: depth 0.5 moves the factor between 0.5 and 1.
            s *= 1.0 - layer.tremoloDepth * (1.0 - am);
            tremPhase += layer.tremoloHz / rate;
            tremPhase -= std::floor(tremPhase);
        }
        // The division keeps an input of 1 at 1 while lifting quieter ones: with drive 1, 0.25
        // becomes about 0.48.
        if (layer.drive > 0) s = std::tanh(s * (1.0 + layer.drive)) / std::tanh(1.0 + layer.drive);
        out[i] += s * env * layer.gain;
    }
}

}  // namespace

AudioClip Synthesize(const SynthRecipe& recipe) {
    AudioClip clip;
    clip.name = recipe.name;
    clip.sampleRate = recipe.sampleRate > 0 ? recipe.sampleRate : 44100;
    clip.seamlessLoop = recipe.loop;
    const size_t n = static_cast<size_t>(std::max(0.0f, recipe.seconds) * clip.sampleRate);
    if (n == 0) return clip;
    // A loop is made a little longer and its tail faded into its head.
    const size_t fade = recipe.loop ? std::min<size_t>(n / 4, static_cast<size_t>(clip.sampleRate * 0.05)) : 0;
    std::vector<double> mix(n + fade, 0.0);
    for (size_t i = 0; i < recipe.layers.size(); ++i) RenderLayer(recipe.layers[i], static_cast<int>(i), recipe, mix);
    // The first sample becomes mix[n], the natural successor of mix[n - 1], so the repeat
    // continues smoothly; the weight then shifts to the head's own samples. This must precede the
    // resize that drops the tail.
    for (size_t i = 0; i < fade; ++i) {
        const double w = static_cast<double>(i) / static_cast<double>(fade);
        mix[i] = mix[i] * w + mix[n + i] * (1.0 - w);
    }
    mix.resize(n);
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::abs(v));
    // A silent mix gets scale 0 instead of a division by zero. With a loudest value of 2 and a
    // peak of 0.5, the scale is 0.25.
    const double scale = peak > 0 ? std::clamp(static_cast<double>(recipe.peak), 0.0, 1.0) / peak : 0.0;
    clip.samples.resize(n);
    for (size_t i = 0; i < n; ++i) clip.samples[i] = static_cast<float>(mix[i] * scale);
    return clip;
}

}  // namespace engine
