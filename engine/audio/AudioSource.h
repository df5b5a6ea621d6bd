#pragma once
// The sound components: AudioListener (the ears, on the main camera) and AudioSource (an
// emitter on any object: its clip, looped or not, plus one-shots layered over it).
#include <cstdint>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Component.h"

namespace engine {

// The last enabled listener hears; with none, the object tagged "MainCamera" does, and with no
// such object sounds are heard from the world's origin facing +Z.
class AudioListener final : public Component {
protected:
    void OnEnable() override;
    void OnDisable() override;
};

class AudioSource final : public Component {
public:
    ClipPtr clip;
    float volume = 1;      // 0..1
    float pitch = 1;       // playback speed (0.05..4); engine loops follow speed with it
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;  // plays `clip` whenever the component is enabled
    // 0: a plain stereo sound (the interface); 1: positioned, panned and faded by distance.
    float spatialBlend = 0;
    float minDistance = 1, maxDistance = 500;
    AudioRolloff rolloff = AudioRolloff::Inverse;
    // 0 is the most important, 256 the least; decides who keeps a voice when too many play.
    int priority = 128;
    AudioBus bus = AudioBus::Effects;
    bool ignorePause = false;  // goes on while the game is paused

    // The library's clip of that name; false (and no clip) when there is none.
    bool SetClip(std::string_view name);
    // Plays `clip` from its start, replacing what Play started before (one-shots go on).
    void Play();
    // Stops everything this source plays, one-shots included.
    void Stop();
    // Something of this source (its clip or a one-shot) is still playing.
    bool isPlaying() const;
    // Plays a clip once over whatever plays (shots over shots); it ends by itself.
    void PlayOneShot(const ClipPtr& oneShot, float volumeScale = 1);
    void PlayOneShot(std::string_view clipName, float volumeScale = 1);
    // A sound of this source was heard in the last mix (not crowded out by the voice cap).
    bool hasVoice() const;

    Spatial spatial() const { return {spatialBlend, minDistance, maxDistance, rolloff}; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // A copy of the component (Instantiate) starts silent: it does not own its original's sound.
    struct SoundId {
        uint64_t value = 0;
        SoundId() = default;
        SoundId(const SoundId&) {}
        SoundId& operator=(const SoundId&) {
            value = 0;
            return *this;
        }
    };
    SoundId main_;
};

}  // namespace engine
