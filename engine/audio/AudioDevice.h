#pragma once
// Where the final mix goes. The mixer runs on the main thread once a frame: it asks the device
// how many frames it wants and hands them over, already mixed (interleaved stereo, 16-bit).
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual int sampleRate() const = 0;
    // Frames to mix now, `dt` seconds of the unscaled clock after the previous call.
    virtual int FramesWanted(double dt) = 0;
    virtual void Submit(const int16_t* stereo, int frames) = 0;
    virtual std::string description() const = 0;
};

// Plays nothing and consumes the frames of the time that passed: after frames of dt seconds it has
// taken exactly round(total * rate), so a capture on the virtual clock is as long as the run and
// repeats sample for sample.
class NullAudioDevice final : public AudioDevice {
public:
    explicit NullAudioDevice(int sampleRate = 44100) : rate_(sampleRate > 0 ? sampleRate : 44100) {}
    int sampleRate() const override { return rate_; }
    int FramesWanted(double dt) override;
    void Submit(const int16_t*, int) override {}
    std::string description() const override { return "silent"; }

private:
    int rate_;
    double time_ = 0;
    int64_t taken_ = 0;
};

// SDL's own audio device in queue mode: no callback, so nothing of ours runs on SDL's audio
// thread; it drains what the main thread queued. Null (with the reason) when no device opens.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(int sampleRate, std::string* why);

}  // namespace engine
