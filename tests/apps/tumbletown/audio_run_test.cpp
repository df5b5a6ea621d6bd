// What a run sounds like: the capture of a headless jumping run, and of a muted one.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/WavFile.h"

namespace {

int RunGame(const std::string& args) {
    std::string cmd = "'";
    cmd += TUMBLETOWN_BIN;
    cmd += "' ";
    cmd += args;
    cmd += " >/dev/null 2>&1 </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AudioRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tt-audio-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return "--data-dir '" + dir.string() + "' "; }
    std::filesystem::path dir;
};

struct Moment {
    double at = 0;      // seconds
    double lowPeak = 0;  // 0..1, the loudest of it below about 100 Hz: a landing's thud
};

// The loud moments: where the level rises over `threshold` after at least 50 ms below it.
std::vector<Moment> LoudMoments(const engine::WavData& wav, double threshold) {
    // The left channel through two one-pole low-passes at 100 Hz: the thud of a landing passes,
    // the rising whistle of a jump hardly does.
    std::vector<double> low(wav.frames());
    const double a = 1 - std::exp(-2 * M_PI * 100 / wav.sampleRate);
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < wav.frames(); ++i) {
        y1 += a * (wav.samples[2 * i] / 32767.0 - y1);
        y2 += a * (y1 - y2);
        low[i] = std::abs(y2);
    }
    std::vector<Moment> out;
    const size_t window = static_cast<size_t>(wav.sampleRate / 100);  // 10 ms
    size_t quietWindows = 5;
    for (size_t start = 0; start + window <= wav.frames(); start += window) {
        double peak = 0, lowPeak = 0;
        for (size_t i = start; i < start + window; ++i) {
            peak = std::max({peak, std::abs(wav.samples[2 * i]) / 32767.0, std::abs(wav.samples[2 * i + 1]) / 32767.0});
            lowPeak = std::max(lowPeak, low[i]);
        }
        if (peak > threshold) {
            if (quietWindows >= 5) out.push_back({static_cast<double>(start) / wav.sampleRate, 0});
            quietWindows = 0;
        } else {
            ++quietWindows;
        }
        // A moment lasts until the next quiet stretch.
        if (!out.empty() && quietWindows < 5) out.back().lowPeak = std::max(out.back().lowPeak, lowPeak);
    }
    return out;
}

TEST_F(AudioRunTest, AJumpingRunIsLoudAtEachJumpAndLanding) {
    const std::string wavPath = (dir / "out.wav").string();
    ASSERT_EQ(RunGame(D() + "--headless --offline --mode Sandbox --map Empty --seconds 4 --drive jump --fixed-dt 0.02 --seed 5 "
                            "--audio-capture '" + wavPath + "'"), 0);
    engine::WavData wav;
    std::string why;
    ASSERT_TRUE(engine::ReadWav(wavPath, wav, &why)) << why;
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.frames(), static_cast<size_t>(4 * wav.sampleRate)) << "the whole run, frame for frame";

    // The driver jumps a second after the character appears; a jump (11 m/s up, 20 m/s² down)
    // stays 1.1 s in the air, and the jump asked for meanwhile goes off as it lands. So: quiet,
    // the first jump, then a landing with the next jump every 1.1 s.
    const std::vector<Moment> loud = LoudMoments(wav, 0.05);
    ASSERT_GE(loud.size(), 2u);
    EXPECT_GE(loud[0].at, 1.0) << "quiet until the first jump";
    for (size_t i = 1; i < loud.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(loud[i].at - loud[i - 1].at, 1.1, 0.06);
        // Each later one holds a landing's thud, which the first jump alone does not.
        EXPECT_GT(loud[i].lowPeak, loud[0].lowPeak * 2.5);
    }
}

TEST_F(AudioRunTest, AMutedRunCapturesSilenceAndABadCapturePathFailsTheStart) {
    const std::string wavPath = (dir / "muted.wav").string();
    ASSERT_EQ(RunGame(D() + "--headless --offline --mode Sandbox --map Empty --seconds 3 --drive jump --fixed-dt 0.02 --mute "
                            "--audio-capture '" + wavPath + "'"), 0);
    engine::WavData wav;
    std::string why;
    ASSERT_TRUE(engine::ReadWav(wavPath, wav, &why)) << why;
    EXPECT_EQ(wav.frames(), static_cast<size_t>(3 * wav.sampleRate));
    for (int16_t v : wav.samples) ASSERT_EQ(v, 0);

    EXPECT_NE(RunGame(D() + "--headless --frames 2 --fixed-dt 0.02 --audio-capture '" + (dir / "no/such/dir/x.wav").string() + "'"), 0);
}

}  // namespace
