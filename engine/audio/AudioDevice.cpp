#include "engine/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

namespace engine {

int NullAudioDevice::FramesWanted(double dt) {
    if (!(dt > 0)) return 0;
    // A stall of more than a second is not caught up: the mix would only lag behind.
    time_ += std::min(dt, 1.0);
    const auto total = static_cast<int64_t>(std::floor(time_ * rate_ + 1e-3));
    const int64_t n = std::max<int64_t>(0, total - taken_);
    taken_ += n;
    return static_cast<int>(n);
}

namespace {

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice(SDL_AudioDeviceID id, int rate, std::string name) : id_(id), rate_(rate), name_(std::move(name)) {
        SDL_PauseAudioDevice(id_, 0);
    }
    ~SdlAudioDevice() override {
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    int sampleRate() const override { return rate_; }
    int FramesWanted(double dt) override {
        // Keep about 70 ms queued: enough for a slow frame, short enough that a shot is heard
        // with its flash. After a long stall the queue ran dry and is simply refilled.
        const int queued = static_cast<int>(SDL_GetQueuedAudioSize(id_) / kFrameBytes);
        const int target = rate_ * 7 / 100 + static_cast<int>(std::min(dt, 0.1) * rate_);
        return std::max(0, target - queued);
    }
    void Submit(const int16_t* stereo, int frames) override {
        if (frames > 0) SDL_QueueAudio(id_, stereo, static_cast<Uint32>(frames) * kFrameBytes);
    }
    std::string description() const override { return name_; }

private:
    static constexpr int kFrameBytes = 4;  // two 16-bit channels
    SDL_AudioDeviceID id_;
    int rate_;
    std::string name_;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(int sampleRate, std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr;  // queue mode
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the hardware takes.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        if (why) *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string name = std::string("SDL ") + (driver ? driver : "audio") + ", " + std::to_string(sampleRate) + " Hz stereo";
    return std::make_unique<SdlAudioDevice>(id, sampleRate, std::move(name));
}

}  // namespace engine
