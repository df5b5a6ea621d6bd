/*
 * Keeps the list of playing sounds and turns it into blocks of 16-bit stereo. Of hooks the system
 * to its context's render event, which runs Update; that asks the device how many frames the
 * elapsed time calls for and has MixFrames make them. There Refresh drops sounds whose source is
 * gone, works out gains and picks voices, MixInto adds up the samples and Limit holds down the
 * peaks. The block then goes to the device, the capture and the mixed event, in that order. Start
 * and stop calls edit the list between mixes, so they take effect with the next block.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/store/ContextStore.h"

namespace engine {

// ---------------------------------------------------------------- spatial gains

float DistanceGain(const Spatial& s, float d) {
    // These floors keep the divisions below from dividing by zero when both distances are 0 or set
    // to the same value.
    const float lo = std::max(s.minDistance, 0.01f);
    const float hi = std::max(s.maxDistance, lo + 0.01f);
    if (!(d > lo)) return 1;  // also NaN
    if (d >= hi) return 0;
    if (s.rolloff == AudioRolloff::Linear) return (hi - d) / (hi - lo);
    // Taking off the curve's value at the maximum and rescaling lets it reach 0 there without a
    // step. With min 1 and max 60, d = 2 gives (0.5 - 0.0167) / 0.9833, about 0.49; the linear
    // curve gives 58 / 59, about 0.98.
    const float far = lo / hi;
    return (lo / d - far) / (1 - far);
}

StereoGain SpatialGain(const Spatial& s, Vector3 position, Vector3 listener, Vector3 right) {
    const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    if (blend <= 0) return {1, 1};
    const Vector3 to = position - listener;
    const float d = to.magnitude();
    float pan = 0;
    const float rightLength = right.magnitude();
    // The projection on the right axis, divided by both lengths, is -1 at the left, 0 ahead or
    // behind and 1 at the right. A sound at the listener's own position has no direction and stays
    // centred.
    if (d > 1e-4f && rightLength > 1e-6f) pan = std::clamp(Vector3::Dot(to, right) / (d * rightLength), -1.0f, 1.0f);
    pan *= blend;
    // Equal power across the field, scaled so that a sound straight ahead is at full level in
    // both channels (as a plain stereo sound is) and one to the side is silent in the far ear.
    const float angle = (pan + 1) * static_cast<float>(std::numbers::pi) / 4;
    // With pan 0 the angle is 45 degrees and both channels get 0.707 * 1.414 = 1. With pan 0.5 it
    // is 67.5 degrees: the left gets 0.54, and the right would get 1.31 but is capped at 1.
    const float sqrt2 = static_cast<float>(std::numbers::sqrt2);
    // Blend moves between full level and the distance gain: a distance gain of 0.2 at blend 0.5
    // gives 1 + (0.2 - 1) * 0.5 = 0.6.
    const float distance = 1 + (DistanceGain(s, d) - 1) * blend;
    return {std::min(1.0f, std::cos(angle) * sqrt2) * distance, std::min(1.0f, std::sin(angle) * sqrt2) * distance};
}

// ---------------------------------------------------------------- sounds

struct AudioSystem::Sound {
    uint64_t id = 0;
    ClipPtr clip;
    Ref<AudioSource> source;  // null for sounds at a point
    // Tells a sound that lost its source, which Refresh removes, from one that never had any; a
    // null source alone cannot.
    bool hasSource = false;
    bool oneShot = false;
    double pos = 0;  // in clip samples
    float volumeScale = 1;
    // Sounds at a point keep their own settings.
    Vector3 position;
    Spatial spatial;
    // This frame's view of it.
    float targetL = 0, targetR = 0;
    // The gains reached at the end of the last block, from which the next block ramps to its
    // targets.
    float curL = 0, curR = 0;
    bool seen = false;  // mixed or run silently at least once
    bool voice = false;  // heard in this mix
    bool loop = false;
    bool ignorePause = false;
    int priority = 128;
    AudioBus bus = AudioBus::Effects;
    float step = 1;
    float loudness() const { return std::max(targetL, targetR); }
};

AudioSystem::AudioSystem() : device_(std::make_unique<NullAudioDevice>()) {}

AudioSystem::~AudioSystem() {
    // The hook's lambda captures this, so it must not outlive the system.
    if (context_) context_->onRender.Unsubscribe(renderHook_);
    FinishCapture(nullptr);
}

AudioSystem& AudioSystem::Of(Context& context) {
    AudioSystem& s = context.Static<AudioSystem>();
    if (!s.context_) s.Attach(context);
    return s;
}

void AudioSystem::Attach(Context& context) {
    context_ = &context;
    // Counting from now keeps the first Update from asking for the time that passed before the
    // system was attached.
    lastTime_ = context.time().unscaledTime;
    renderHook_ = context.onRender.Subscribe([this] { Update(); });
}

std::string AudioSystem::Open(const AudioOptions& options) {
    maxVoices_ = std::max(1, options.maxVoices);
    forceMute_ = options.mute;
    std::string why;
    std::unique_ptr<AudioDevice> device;
    if (options.useDevice) device = OpenSdlAudioDevice(options.sampleRate, &why);
    if (!device) device = std::make_unique<NullAudioDevice>(options.sampleRate);
    UseDevice(std::move(device));
    std::string what = device_->description();
    if (options.useDevice && !why.empty()) what += " (no audio device: " + why + ")";
    return what;
}

void AudioSystem::UseDevice(std::unique_ptr<AudioDevice> device) {
    // Null stands for the silent device, so device_ always points to something and the other
    // methods use it unchecked.
    device_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
}

bool AudioSystem::StartCapture(const std::string& path, std::string* why) {
    // The file takes the device's rate at this moment, so the device has to be chosen first.
    return capture_.Open(path, device_->sampleRate(), 2, why);
}

bool AudioSystem::FinishCapture(std::string* why) { return capture_.Close(why); }

bool AudioSystem::paused() const {
    return explicitPause_ || (context_ && context_->time().timeScale <= 0);
}

// A missing store, a missing key, a value of another type and a non-finite float all read as full
// volume. Integers are accepted too and clamped like floats: 0 is silence, 5 becomes 1.
float AudioSystem::ReadVolume(const char* key) const {
    SettingsStore* store = context_ ? GetSettingsStore(*context_) : nullptr;
    if (!store) return 1;
    auto e = store->Find(key);
    if (!e) return 1;
    float v = 1;
    if (e->type == SettingsStore::ValueType::Float) v = e->floatValue;
    else if (e->type == SettingsStore::ValueType::Int) v = static_cast<float>(e->intValue);
    else return 1;
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

bool AudioSystem::muted() const {
    if (forceMute_) return true;
    SettingsStore* store = context_ ? GetSettingsStore(*context_) : nullptr;
    return store && store->GetInt(kSoundMutedKey, 0) != 0;
}

float AudioSystem::BusGain(AudioBus bus) const {
    if (muted()) return 0;
    return ReadVolume(kMasterVolumeKey) * ReadVolume(bus == AudioBus::Music ? kMusicVolumeKey : kEffectsVolumeKey);
}

// ---------------------------------------------------------------- listener

void AudioSystem::AddListener(AudioListener* listener) {
    // Removing it first avoids a duplicate and moves a listener that is enabled again to the end,
    // where ListenerPose looks first.
    RemoveListener(listener);
    listeners_.emplace_back(listener);
}

void AudioSystem::RemoveListener(AudioListener* listener) {
    std::erase_if(listeners_, [listener](const Ref<AudioListener>& r) { return !r || r.get() == listener; });
}

void AudioSystem::ListenerPose(Vector3& position, Vector3& right) {
    position = Vector3::zero();
    right = Vector3::right();
    Transform* t = nullptr;
    for (auto it = listeners_.rbegin(); it != listeners_.rend() && !t; ++it)
        if (AudioListener* l = it->get(); l && !l->destroyPending()) t = &l->transform();
    if (!t && context_) {
        GameObject* cam = fallbackListener_.get();
        // The tagged object is searched for again only when the remembered one is gone, inactive
        // or no longer tagged, which spares a search on every mix.
        if (!cam || !cam->activeInHierarchy() || !cam->CompareTag("MainCamera")) {
            cam = context_->FindWithTag("MainCamera");
            fallbackListener_ = cam;
        }
        if (cam) t = &cam->transform();
    }
    if (t) {
        position = t->position();
        right = t->right();
    }
}

// ---------------------------------------------------------------- playing

void AudioSystem::Admit(Sound sound) {
    // Sounds nobody can hear are still tracked, up to a bound: past it the least important
    // one-shot goes for good (a burst of a hundred shots cannot grow the list without end).
    const size_t bound = static_cast<size_t>(maxVoices_) * 4;
    // With 32 voices the bound is 128 sounds. The room is made before the new sound joins, so the
    // newcomer is never the one dropped.
    if (sounds_.size() >= bound) {
        auto worst = sounds_.end();
        for (auto it = sounds_.begin(); it != sounds_.end(); ++it) {
            if (!it->oneShot) continue;
            // The highest priority number loses, and among equals the quietest by the gains of the
            // last Refresh.
            if (worst == sounds_.end() || it->priority > worst->priority ||
                (it->priority == worst->priority && it->loudness() < worst->loudness()))
                worst = it;
        }
        // Without a one-shot in the list nothing is dropped, so the main clips of sources can take
        // it past the bound.
        if (worst != sounds_.end()) sounds_.erase(worst);
    }
    sounds_.push_back(std::move(sound));
}

uint64_t AudioSystem::StartSourceSound(AudioSource& source, const ClipPtr& clip, bool oneShot, float volumeScale) {
    if (!clip || clip->samples.empty()) return 0;
    Sound s;
    s.id = nextId_++;
    s.clip = clip;
    s.source = &source;
    s.hasSource = true;
    s.oneShot = oneShot;
    s.volumeScale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
    s.priority = source.priority;
    Admit(std::move(s));
    // Admit hands out no ids, so this is still the one given above. Ids start at 1, which leaves 0
    // free to mean that nothing was started.
    return nextId_ - 1;
}

void AudioSystem::PlayClipAtPoint(const ClipPtr& clip, Vector3 position, float volume, const Spatial& spatial) {
    if (!clip || clip->samples.empty()) return;
    Sound s;
    s.id = nextId_++;
    s.clip = clip;
    s.oneShot = true;
    s.position = position;
    s.spatial = spatial;
    s.volumeScale = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    Admit(std::move(s));
}

void AudioSystem::PlayUISound(const ClipPtr& clip, float volume) {
    if (!clip || clip->samples.empty()) return;
    Sound s;
    s.id = nextId_++;
    s.clip = clip;
    s.oneShot = true;
    // Blend 0 makes SpatialGain return full level in both channels wherever the listener is.
    s.spatial = Spatial{0, 1, 500, AudioRolloff::Inverse};
    s.volumeScale = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    s.ignorePause = true;
    // Lower numbers win, so this goes ahead of sounds at the default 128. Having no source, the
    // sound keeps this value and ignorePause through every ComputeGain.
    s.priority = 32;
    Admit(std::move(s));
}

size_t AudioSystem::soundCount() const { return sounds_.size(); }

void AudioSystem::StopSound(uint64_t id) {
    if (id == 0) return;
    std::erase_if(sounds_, [id](const Sound& s) { return s.id == id; });
}

void AudioSystem::StopSourceSounds(const AudioSource& source) {
    std::erase_if(sounds_, [&source](const Sound& s) { return s.hasSource && s.source.get() == &source; });
}

bool AudioSystem::IsSourcePlaying(const AudioSource& source) const {
    return std::any_of(sounds_.begin(), sounds_.end(), [&source](const Sound& s) { return s.hasSource && s.source.get() == &source; });
}

bool AudioSystem::IsSoundPlaying(uint64_t id) const {
    return id != 0 && std::any_of(sounds_.begin(), sounds_.end(), [id](const Sound& s) { return s.id == id; });
}

bool AudioSystem::SourceHasVoice(const AudioSource& source) const {
    return std::any_of(sounds_.begin(), sounds_.end(),
                       [&source](const Sound& s) { return s.hasSource && s.source.get() == &source && s.voice; });
}

// ---------------------------------------------------------------- the mix

void AudioSystem::ComputeGain(Sound& s, Vector3 listener, Vector3 right, bool muted, const float busGains[2]) const {
    float volume = s.volumeScale, pitch = 1;
    Spatial spatial = s.spatial;
    Vector3 position = s.position;
    s.loop = false;
    // Settings are read from the source again on each mix, so a change to volume, pitch, bus or
    // position reaches sounds already playing, one-shots included. Only the main clip can loop.
    if (AudioSource* src = s.source.get()) {
        volume *= std::isfinite(src->volume) ? std::clamp(src->volume, 0.0f, 1.0f) : 0.0f;
        pitch = src->pitch;
        spatial = src->spatial();
        position = src->transform().position();
        s.loop = !s.oneShot && src->loop;
        s.ignorePause = src->ignorePause;
        s.priority = src->priority;
        s.bus = src->bus;
        // Muting takes the gain away but not the sound: it goes on running silently and is heard
        // further along when unmuted.
        if (src->mute) volume = 0;
    }
    if (!std::isfinite(pitch)) pitch = 1;
    pitch = std::clamp(pitch, 0.05f, 4.0f);
    // Clip samples to advance per output frame. A 22050 Hz clip on a 44100 Hz device steps by 0.5
    // at pitch 1 and by 1 at pitch 2.
    s.step = pitch * static_cast<float>(s.clip->sampleRate) / static_cast<float>(device_->sampleRate());
    const float bus = muted ? 0 : busGains[static_cast<int>(s.bus)];
    const StereoGain g = SpatialGain(spatial, position, listener, right);
    s.targetL = g.left * volume * bus;
    s.targetR = g.right * volume * bus;
}

void AudioSystem::Refresh(bool paused) {
    // A source destroyed without saying so (its object went with a scene) takes its sounds along.
    std::erase_if(sounds_, [](const Sound& s) {
        return s.hasSource && (!s.source || s.source->destroyPending() || !s.source->isActiveAndEnabled());
    });
    Vector3 listener, right;
    ListenerPose(listener, right);
    const bool isMuted = muted();
    // Read once per mix rather than once per sound. ComputeGain indexes this by the AudioBus
    // value, so the order must match the enum.
    const float busGains[2] = {BusGain(AudioBus::Effects), BusGain(AudioBus::Music)};
    for (Sound& s : sounds_) ComputeGain(s, listener, right, isMuted, busGains);
    ChooseVoices(paused);
}

void AudioSystem::ChooseVoices(bool paused) {
    std::vector<Sound*> audible;
    audible.reserve(sounds_.size());
    for (Sound& s : sounds_) {
        s.voice = false;
        // Silent sounds, and paused ones, take no voice from those that can be heard. The pointers
        // stay good because nothing is added to or erased from sounds_ while voices are chosen.
        if (s.loudness() > 0 && (!paused || s.ignorePause)) audible.push_back(&s);
    }
    // The lowest priority number first, then the loudest; ties keep the older sound.
    std::stable_sort(audible.begin(), audible.end(), [](const Sound* a, const Sound* b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->loudness() > b->loudness();
    });
    for (size_t i = 0; i < audible.size() && i < static_cast<size_t>(maxVoices_); ++i) audible[i]->voice = true;
}

void AudioSystem::MixInto(std::vector<float>& out, int frames, bool paused) {
    out.assign(static_cast<size_t>(frames) * 2, 0.0f);
    lastMixed_ = 0;
    const float inv = frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
    for (Sound& s : sounds_) {
        const bool runs = !paused || s.ignorePause;
        // A sound without a voice aims for 0, so one that has just lost its voice or been paused
        // fades out across this block.
        const float toL = s.voice ? s.targetL : 0, toR = s.voice ? s.targetR : 0;
        // A sound starting out is heard at once (a shot's attack must not be softened).
        if (!s.seen) {
            s.curL = toL;
            s.curR = toR;
            s.seen = true;
        }
        const std::vector<float>& data = s.clip->samples;
        const double length = static_cast<double>(data.size());
        const double startPos = s.pos;
        // A sound that lost its voice is still mixed for one more block while its old gain runs
        // down.
        const bool heard = s.voice || s.curL > 0 || s.curR > 0;
        if (heard && frames > 0) {
            ++lastMixed_;
            const float dL = (toL - s.curL) * inv, dR = (toR - s.curR) * inv;
            float gl = s.curL, gr = s.curR;
            double pos = s.pos;
            const double step = s.step;
            float* o = out.data();
            for (int i = 0; i < frames; ++i) {
                const size_t i0 = static_cast<size_t>(pos);
                const float frac = static_cast<float>(pos - static_cast<double>(i0));
                // The sample after the last one is the first for a loop, and the last one again
                // otherwise. The position is below the clip's length on entry, since finished
                // sounds are erased and loops wrapped, so i0 is a valid index.
                const size_t i1 = i0 + 1 < data.size() ? i0 + 1 : (s.loop ? 0 : i0);
                const float v = data[i0] + (data[i1] - data[i0]) * frac;
                gl += dL;
                gr += dR;
                o[2 * i] += v * gl;
                o[2 * i + 1] += v * gr;
                pos += step;
                if (pos >= length) {
                    if (!s.loop) {
                        pos = length;
                        break;
                    }
                    // The remainder is used because one step can pass a very short clip more than
                    // once: position 10 in a clip of 3 samples becomes 1.
                    pos = std::fmod(pos, length);
                }
            }
            s.pos = pos;
        } else if (frames > 0) {
            // Unheard sounds move on by the whole block at once, so they are at the right place
            // when they get a voice again.
            s.pos += s.step * frames;
            if (s.pos >= length) s.pos = s.loop ? std::fmod(s.pos, length) : length;
        }
        s.curL = toL;
        s.curR = toR;
        // A paused sound keeps its place; its fade-out above was only to avoid a click.
        if (!runs) s.pos = startPos;
    }
    // This comes after paused sounds got their position back; otherwise a one-shot whose fade-out
    // ran to the clip's end would be lost during the pause.
    std::erase_if(sounds_, [](const Sound& s) { return !s.loop && s.pos >= static_cast<double>(s.clip->samples.size()); });
}

void AudioSystem::Limit(std::vector<float>& stereo) {
    // Sounds that pile up (a landing under a jump, a volley of shots) are pressed under the
    // ceiling at once instead of clipping, and let go over about a tenth of a second.
    constexpr float kCeiling = 0.98f;
    // The share of the missing gain regained per frame, for a time constant of 0.1 s: at 44100 Hz
    // about 0.00023.
    const float release = 1.0f - std::exp(-1.0f / (0.1f * static_cast<float>(device_->sampleRate())));
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        limiterGain_ += (1.0f - limiterGain_) * release;
        const float peak = std::max(std::abs(stereo[i]), std::abs(stereo[i + 1]));
        // A peak of 2 sets the gain to 0.49 and comes out at 0.98. Both channels share one gain,
        // so the stereo balance holds, and the gain carries over from block to block.
        if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
        stereo[i] *= limiterGain_;
        stereo[i + 1] *= limiterGain_;
    }
}

void AudioSystem::MixFrames(int frames) {
    const bool isPaused = paused();
    Refresh(isPaused);
    frames = std::max(0, frames);
    MixInto(mix_, frames, isPaused);
    Limit(mix_);
    pcm_.resize(mix_.size());
    for (size_t i = 0; i < mix_.size(); ++i) {
        // Full scale maps to 32767 on both sides, and the clamp keeps the conversion within 16
        // bits.
        const float v = std::clamp(mix_[i], -1.0f, 1.0f);
        pcm_[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
    // With no frames wanted, the sources, gains and voices above were still brought up to date,
    // but there is no block to pass on.
    if (frames == 0) return;
    device_->Submit(pcm_.data(), frames);
    capture_.Write(pcm_.data(), static_cast<size_t>(frames));
    mixed.Raise(pcm_.data(), frames);
}

void AudioSystem::Update() {
    // The double clock, not the float delta: over a long run the frames must add up exactly.
    const double now = context_ ? context_->time().unscaledTime : 0;
    const double dt = now - lastTime_;
    lastTime_ = now;
    MixFrames(device_->FramesWanted(dt));
}

}  // namespace engine
