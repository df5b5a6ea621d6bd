// The car's compact state stream: positions in hundredths of a unit in 16 bits, the rotation,
// the steering and the signed squared speed; broken packets are dropped whole.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/vehicles/CarController.h"

using namespace game;

TEST(CarStream, PositionsPackToHundredthsTowardZeroAndClampAtTheRange) {
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {
        {400, 327.67f}, {-1.239f, -1.23f}, {1.239f, 1.23f}, {-400, -327.68f},
        {0.009f, 0}, {-0.009f, 0}, {12.5f, 12.5f}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(UnpackCarAxis(PackCarAxis(c.in)), c.out, 1e-4f) << c.in;
}

TEST(CarStream, AStateRoundTripsAndBrokenOnesAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The state comes in by value, so putting the raw rotation into it leaves the caller's state
    // unchanged.
    auto write = [](CarStreamState s, engine::Quaternion raw) {
        std::vector<uint8_t> bytes;
        engine::NetworkStream w = engine::NetworkStream::Writer(bytes);
        s.rot = raw;
        WriteCarState(w, s);
        return bytes;
    };
    CarStreamState sent;
    sent.pos = {400, -1.239f, 3};
    sent.steer = -0.5f;
    sent.speed = -16;

    {  // a whole state, with a rotation that is not unit length: it arrives normalised
        std::vector<uint8_t> bytes = write(sent, {0, 2, 0, 2});
        // Two bytes for each of three axes, four floats of rotation, then steering and speed: 6 +
        // 16 + 4 + 4 = 30.
        EXPECT_EQ(bytes.size(), 3 * 2 + 4 * 4 + 4 + 4u);
        engine::NetworkStream r = engine::NetworkStream::Reader(bytes.data(), bytes.size());
        CarStreamState got;
        ASSERT_TRUE(ReadCarState(r, got));
        EXPECT_NEAR(got.pos.x, 327.67f, 1e-4f);
        EXPECT_NEAR(got.pos.y, -1.23f, 1e-4f);
        EXPECT_NEAR(got.pos.z, 3, 1e-4f);
        // The length of {0, 2, 0, 2} is the root of 8, and 2 / 2.8284 = 0.7071.
        EXPECT_NEAR(got.rot.y, 0.70710678f, 1e-5f);
        EXPECT_NEAR(got.rot.w, 0.70710678f, 1e-5f);
        EXPECT_FLOAT_EQ(got.steer, -0.5f);
        EXPECT_FLOAT_EQ(got.speed, -16);
    }
    struct Broken {
        const char* what;
        engine::Quaternion rot;
        float steer, speed;
        size_t cut;  // bytes left off the end
    };
    const Broken broken[] = {
        {"zero rotation", {0, 0, 0, 0}, 0, 0, 0},
        {"NaN rotation", {nan, 0, 0, 1}, 0, 0, 0},
        {"infinite steering", {0, 0, 0, 1}, inf, 0, 0},
        {"NaN speed", {0, 0, 0, 1}, 0, nan, 0},
        {"short packet", {0, 0, 0, 1}, 0, 0, 3},
    };
    for (const Broken& b : broken) {
        // Starts from the good state, so each row breaks one thing.
        CarStreamState s = sent;
        s.steer = b.steer;
        s.speed = b.speed;
        std::vector<uint8_t> bytes = write(s, b.rot);
        bytes.resize(bytes.size() - b.cut);
        engine::NetworkStream r = engine::NetworkStream::Reader(bytes.data(), bytes.size());
        CarStreamState got;
        // A marker unlike the sent 327.67, so a partly applied packet would show.
        got.pos = {9, 9, 9};
        EXPECT_FALSE(ReadCarState(r, got)) << b.what;
        EXPECT_EQ(got.pos.x, 9) << b.what << ": nothing taken";
    }
}
