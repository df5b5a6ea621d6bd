/*
 * Writes and reads 16-bit PCM WAV files. WavWriter::Open puts down a 44-byte header with zero data
 * size, Write appends samples and counts frames, and Close returns to the start to write the
 * header again with the real count. Write errors along the way only set failed_, which Close
 * reports. ReadWav loads the whole file and walks its chunks up to the sample data.
 */
#include "engine/audio/WavFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
uint32_t Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const unsigned char* p) { return Get16(p) | (Get16(p + 2) << 16); }

void Header(unsigned char (&h)[44], int rate, int channels, uint64_t frames) {
    // Computed in 64 bits so that a long capture does not wrap before the limit below is applied.
    const uint64_t bytes64 = frames * static_cast<uint64_t>(channels) * 2;
    // A RIFF file cannot say more than 4 GiB; a longer capture keeps the largest size it can.
    const uint32_t bytes = bytes64 > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(bytes64);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is 36 header bytes plus the data: 100
    // stereo frames give 400 and 436. The limit on bytes keeps this sum within 32 bits.
    Put32(h + 4, 36 + bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, static_cast<uint32_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(rate));
    Put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<uint32_t>(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, bytes);
}

}  // namespace

// A failure here goes unreported; call Close with a string to learn of it.
WavWriter::~WavWriter() { Close(nullptr); }

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, std::string* why) {
    // Finishes a file that is still open before its state is replaced.
    Close(nullptr);
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        if (why) *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    channels_ = channels;
    frames_ = 0;
    failed_ = false;
    // The sizes stay 0 until Close(); the header is rewritten there.
    unsigned char h[44];
    Header(h, sampleRate, channels, 0);
    // Open still succeeds in this case; the failure surfaces in Close.
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    rate_ = sampleRate;
    return true;
}

void WavWriter::Write(const int16_t* samples, size_t frames) {
    if (!file_ || frames == 0) return;
    // WAV is little-endian, as is every machine we run on; write the samples as they are.
    const size_t n = frames * static_cast<size_t>(channels_);
    if (std::fwrite(samples, sizeof(int16_t), n, file_) != n) failed_ = true;
    frames_ += frames;
}

bool WavWriter::Close(std::string* why) {
    if (!file_) return true;
    unsigned char h[44];
    Header(h, rate_, channels_, frames_);
    // The new header has the same 44 bytes as the first, so it replaces that one without touching
    // the samples.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    // fclose flushes buffered data, so a full disk may show up only here.
    if (std::fclose(file_) != 0) failed_ = true;
    // Makes a second Close, or the destructor, do nothing.
    file_ = nullptr;
    if (failed_ && why) *why = "writing " + path_ + " failed";
    return !failed_;
}

bool ReadWav(const std::string& path, WavData& out, std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = path + ": " + w;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read");
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");
    size_t at = 12;
    bool haveFormat = false;
    // Cleared only after the signature matches; a later failure can leave the format fields
    // filled.
    out = WavData{};
    while (at + 8 <= b.size()) {
        const uint32_t size = Get32(&b[at + 4]);
        const size_t body = at + 8;
        // Checked before the body is touched, as the reads below rely on it.
        if (body + size > b.size()) return fail("a chunk runs past the end");
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            if (size < 16) return fail("short format chunk");
            if (Get16(&b[body]) != 1 || Get16(&b[body + 14]) != 16) return fail("not 16-bit PCM");
            out.channels = static_cast<int>(Get16(&b[body + 2]));
            out.sampleRate = static_cast<int>(Get32(&b[body + 4]));
            haveFormat = out.channels > 0;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!haveFormat) return fail("data before the format");
            // An odd last byte is dropped. Reading ends with this chunk, so anything after it is
            // ignored.
            out.samples.resize(size / 2);
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<int16_t>(Get16(&b[body + 2 * i]));
            return true;
        }
        // Chunks are padded to even length: a body at 20 of size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return fail("no data chunk");
}

}  // namespace engine
