/*
 * Passes component calls on to the AudioSystem of the component's context, which owns the playing
 * sounds. A source keeps just the id of its main clip's sound, while one-shots are found through
 * the source itself. Disabling or destroying a source ends both kinds, and an inactive one starts
 * nothing new.
 */
#include "engine/audio/AudioSource.h"

#include "engine/core/Context.h"

namespace engine {

void AudioListener::OnEnable() { AudioSystem::Of(context()).AddListener(this); }
void AudioListener::OnDisable() { AudioSystem::Of(context()).RemoveListener(this); }

bool AudioSource::SetClip(std::string_view name) {
    clip = AudioSystem::Of(context()).clips().Find(name);
    return clip != nullptr;
}

void AudioSource::Play() {
    AudioSystem& audio = AudioSystem::Of(context());
    audio.StopSound(main_.value);
    main_.value = 0;
    // A hidden or switched-off emitter stays silent, as it would stop at once anyway.
    if (!isActiveAndEnabled() || destroyPending()) return;
    // The id lets the next Play end this sound and leave one-shots alone. It is 0 for a missing or
    // empty clip, which StopSound ignores.
    main_.value = audio.StartSourceSound(*this, clip, false, 1);
}

void AudioSource::Stop() {
    main_.value = 0;
    AudioSystem::Of(context()).StopSourceSounds(*this);
}

bool AudioSource::isPlaying() const { return AudioSystem::Of(context()).IsSourcePlaying(*this); }

bool AudioSource::hasVoice() const { return AudioSystem::Of(context()).SourceHasVoice(*this); }

void AudioSource::PlayOneShot(const ClipPtr& oneShot, float volumeScale) {
    if (!isActiveAndEnabled() || destroyPending()) return;
    AudioSystem::Of(context()).StartSourceSound(*this, oneShot, true, volumeScale);
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
    PlayOneShot(AudioSystem::Of(context()).clips().Find(clipName), volumeScale);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
