#pragma once
// The sound of one running game (one per Context, in its statics): the device, the clip library,
// the listener, every playing sound and the mix.
//
// Threads: everything here runs on the main thread. Once a frame (on the Context's render hook,
// after LateUpdate, so listener and sources stand where the frame left them) the system mixes
// exactly the frames the device asks for and queues them; SDL's audio thread only drains that
// queue. There is no shared state between the two threads, so there is nothing to lock.
//
// Voices: every playing sound is tracked, but only the `maxVoices` most important audible ones are
// mixed (lowest priority number first, then loudest at the listener); the rest run silently on
// their clock and come back when a voice frees up. A one-shot that ends frees its voice. Gains move
// smoothly across each mixed block, so voices come and go without clicks.
//
// Pause: while the game is paused (time scale 0, or SetPaused) sounds hold their place and are not
// heard; sources with ignorePause (the interface's clicks) go on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine {

class AudioListener;
class AudioSource;
class Context;

enum class AudioBus { Effects = 0, Music = 1 };

// How a 3D sound fades with distance d between minDistance and maxDistance: full below the
// minimum, silent from the maximum on.
//   Inverse: (min/d - min/max) / (1 - min/max), the natural 1/d fall, brought to 0 at max.
//   Linear:  (max - d) / (max - min).
enum class AudioRolloff { Inverse = 0, Linear = 1 };

// The sound settings in the settings store: volumes are floats 0..1 (absent: 1), the mute switch
// an int (absent: 0). Read every frame, so a settings screen takes effect at once.
inline constexpr const char* kMasterVolumeKey = "MasterVolume";
inline constexpr const char* kEffectsVolumeKey = "EffectsVolume";
inline constexpr const char* kMusicVolumeKey = "MusicVolume";
inline constexpr const char* kSoundMutedKey = "SoundMuted";

struct AudioOptions {
    bool useDevice = false;  // SDL's audio device; the silent one when it cannot open
    int sampleRate = 44100;
    int maxVoices = 32;
    bool mute = false;       // silent for this run whatever the settings say
};

// How loud a sound is at the listener, per channel, before the volume settings.
struct StereoGain {
    float left = 0, right = 0;
};

struct Spatial {
    float spatialBlend = 0;  // 0: plain stereo, 1: positioned
    float minDistance = 1, maxDistance = 500;
    AudioRolloff rolloff = AudioRolloff::Inverse;
};
float DistanceGain(const Spatial& s, float distance);
// Pan and distance for a sound at `position` heard from `listener` whose right is `right`.
StereoGain SpatialGain(const Spatial& s, Vector3 position, Vector3 listener, Vector3 right);

class AudioSystem {
public:
    // Created on first use with the silent device, so sources work in every test and tool.
    static AudioSystem& Of(Context& context);

    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Picks the device (SDL's when asked and it opens, else the silent one; never fails) and the
    // voice cap. Returns what is playing the sound, for the log.
    std::string Open(const AudioOptions& options);
    void UseDevice(std::unique_ptr<AudioDevice> device);
    int sampleRate() const { return device_->sampleRate(); }
    const AudioDevice& device() const { return *device_; }

    ClipLibrary& clips() { return clips_; }
    const ClipLibrary& clips() const { return clips_; }

    // ---- the final mix to a 16-bit stereo WAV
    bool StartCapture(const std::string& path, std::string* why);
    // Finishes the file; false with the reason when any of it could not be written.
    bool FinishCapture(std::string* why);
    bool capturing() const { return capture_.isOpen(); }
    // Raised with every mixed block (interleaved stereo frames), after the device has it.
    Event<const int16_t*, int> mixed;

    // ---- control
    void SetPaused(bool paused) { explicitPause_ = paused; }
    bool paused() const;
    void SetMuted(bool muted) { forceMute_ = muted; }
    bool muted() const;  // the settings' switch or SetMuted
    void SetMaxVoices(int voices) { maxVoices_ = voices < 1 ? 1 : voices; }
    int maxVoices() const { return maxVoices_; }
    // Settings-store volume of a bus times the master volume; 0 when muted.
    float BusGain(AudioBus bus) const;

    // A sound at a place, for things that go before their sound ends (an exploding grenade).
    void PlayClipAtPoint(const ClipPtr& clip, Vector3 position, float volume = 1, const Spatial& spatial = {1, 1, 60, AudioRolloff::Inverse});

    // A plain stereo sound of the interface: heard while paused, before most game sounds.
    void PlayUISound(const ClipPtr& clip, float volume = 1);

    // ---- listener
    void AddListener(AudioListener* listener);
    void RemoveListener(AudioListener* listener);

    // Mixes what the device wants now; the frame hook calls it.
    void Update();
    // Mixes exactly `frames` frames for `dt` seconds of game time (tests, benchmarks).
    void MixFrames(int frames);

    // ---- figures
    size_t soundCount() const;  // playing, heard or not
    int mixedVoices() const { return lastMixed_; }  // voices heard in the last mix

    // For AudioSource.
    uint64_t StartSourceSound(AudioSource& source, const ClipPtr& clip, bool oneShot, float volumeScale);
    void StopSound(uint64_t id);
    void StopSourceSounds(const AudioSource& source);
    bool IsSourcePlaying(const AudioSource& source) const;
    bool IsSoundPlaying(uint64_t id) const;
    bool SourceHasVoice(const AudioSource& source) const;

private:
    struct Sound;
    void Attach(Context& context);
    void Refresh(bool paused);
    void ListenerPose(Vector3& position, Vector3& right);
    void ComputeGain(Sound& s, Vector3 listener, Vector3 right, bool muted, const float busGains[2]) const;
    void ChooseVoices(bool paused);
    void MixInto(std::vector<float>& out, int frames, bool paused);
    void Admit(Sound sound);
    void Limit(std::vector<float>& stereo);
    float ReadVolume(const char* key) const;

    Context* context_ = nullptr;
    EventToken renderHook_;
    std::unique_ptr<AudioDevice> device_;
    ClipLibrary clips_;
    std::vector<Sound> sounds_;
    uint64_t nextId_ = 1;
    std::vector<Ref<AudioListener>> listeners_;
    Ref<class GameObject> fallbackListener_;
    int maxVoices_ = 32;
    bool explicitPause_ = false;
    bool forceMute_ = false;
    int lastMixed_ = 0;
    double lastTime_ = 0;
    float limiterGain_ = 1;
    WavWriter capture_;
    std::vector<float> mix_;
    std::vector<int16_t> pcm_;
};

}  // namespace engine
