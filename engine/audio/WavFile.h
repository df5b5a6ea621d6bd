#pragma once
// 16-bit PCM WAV files: a streaming writer for captures of the mix, and a reader for tests and
// tools.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) the file. False with the reason when it cannot.
    bool Open(const std::string& path, int sampleRate, int channels, std::string* why);
    // Appends interleaved frames. A failed write is remembered and reported by Close().
    void Write(const int16_t* samples, size_t frames);
    // Writes the sizes into the header and closes. False with the reason when any write failed.
    bool Close(std::string* why);
    bool isOpen() const { return file_ != nullptr; }
    uint64_t framesWritten() const { return frames_; }
    const std::string& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int rate_ = 44100;
    int channels_ = 2;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads a 16-bit PCM WAV. False with the reason for anything else.
bool ReadWav(const std::string& path, WavData& out, std::string* why);

}  // namespace engine
