// The generator must replay the same way on every platform (networked spawns and waves depend on
// a shared seed), stay within its documented ranges and keep generators apart.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/Random.h"

namespace engine {
namespace {

TEST(RandomTest, MatchesReferenceXoshiro128StarStarSeededBySplitMix64) {
    // splitmix64(0) gives 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4; xoshiro128** from those words.
    Random r(0);
    const std::vector<std::uint32_t> expected = {0xdec9045du, 0x9a089d75u, 0xab77d362u, 0xc3e16405u};
    for (std::uint32_t e : expected) EXPECT_EQ(r.NextUInt(), e);
    // The float and range mappings are part of the replayed sequence too.
    Random f(0);
    EXPECT_EQ(f.value(), static_cast<float>(0xdec9045du >> 8) / 16777215.0f);
    EXPECT_EQ(f.Range(0, 1000), static_cast<int>((0x9a089d75ull * 1000) >> 32));
}

TEST(RandomTest, SameSeedSameSequenceAcrossEveryDraw) {
    Random a(12345), b(12345);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(a.NextUInt(), b.NextUInt());
        ASSERT_EQ(a.value(), b.value());
        ASSERT_EQ(a.Range(-5, 17), b.Range(-5, 17));
        ASSERT_EQ(a.Range(-2.5f, 3.0f), b.Range(-2.5f, 3.0f));
        ASSERT_EQ(a.onUnitSphere(), b.onUnitSphere());
        ASSERT_EQ(a.rotation(), b.rotation());
    }
    // InitState restarts the sequence.
    Random c(99);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 10; ++i) first.push_back(c.NextUInt());
    c.InitState(99);
    for (std::uint32_t v : first) EXPECT_EQ(c.NextUInt(), v);
}

TEST(RandomTest, DifferentSeedsDifferAndGeneratorsAreIndependent) {
    Random a(1), b(2);
    int same = 0;
    for (int i = 0; i < 100; ++i) same += a.NextUInt() == b.NextUInt() ? 1 : 0;
    EXPECT_LT(same, 3);

    // Drawing from one generator never disturbs another.
    Random alone(7), shared(7), other(7);
    for (int i = 0; i < 100; ++i) {
        std::uint32_t expected = alone.NextUInt();
        other.NextUInt();
        other.value();
        EXPECT_EQ(shared.NextUInt(), expected);
    }
}

TEST(RandomTest, IntRangeExcludesMaxAndReachesBothEnds) {
    struct Case {
        int min, max, lowest, highest;
    };
    const std::vector<Case> cases = {
        {0, 10, 0, 9}, {-3, 2, -3, 1}, {0, 2, 0, 1}, {100, 101, 100, 100},
        // max < min: values in (max, min].
        {10, 5, 6, 10},
    };
    Random r(42);
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 5000; ++i) {
            int v = r.Range(c.min, c.max);
            ASSERT_GE(v, c.lowest) << c.min << ".." << c.max;
            ASSERT_LE(v, c.highest) << c.min << ".." << c.max;
            seen.insert(v);
        }
        EXPECT_EQ(*seen.begin(), c.lowest);
        EXPECT_EQ(*seen.rbegin(), c.highest);
        EXPECT_EQ(static_cast<int>(seen.size()), c.highest - c.lowest + 1);
    }
    EXPECT_EQ(r.Range(5, 5), 5);
    // The widest range does not overflow.
    for (int i = 0; i < 1000; ++i) ASSERT_LT(r.Range(INT_MIN, INT_MAX), INT_MAX);
}

TEST(RandomTest, IntRangeIsUnbiased) {
    Random r(2024);
    int counts[3] = {};
    for (int i = 0; i < 30000; ++i) ++counts[r.Range(0, 3)];
    for (int c : counts) EXPECT_NEAR(c, 10000, 500);
}

TEST(RandomTest, FloatRangeStaysWithinInclusiveBounds) {
    struct Case {
        float min, max;
    };
    const std::vector<Case> cases = {{2, 3}, {3, 2}, {-1, 1}, {1, 1}, {-1e6f, 1e6f}, {0.1f, 0.10001f}};
    Random r(5);
    for (const Case& c : cases) {
        float lo = std::fmin(c.min, c.max), hi = std::fmax(c.min, c.max);
        double sum = 0;
        for (int i = 0; i < 5000; ++i) {
            float v = r.Range(c.min, c.max);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            sum += v;
        }
        EXPECT_NEAR(sum / 5000, (static_cast<double>(lo) + hi) / 2, (static_cast<double>(hi) - lo) * 0.05 + 1e-6);
    }
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
    }
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

TEST(RandomTest, GeometricSamples) {
    Random r(77);
    Vector3 meanOn;
    for (int i = 0; i < 4000; ++i) {
        Vector3 in = r.insideUnitSphere();
        ASSERT_LE(in.sqrMagnitude(), 1.0f);
        Vector3 on = r.onUnitSphere();
        ASSERT_NEAR(on.magnitude(), 1.0f, 1e-5f);
        meanOn += on;
        Vector2 c = r.insideUnitCircle();
        ASSERT_LE(c.sqrMagnitude(), 1.0f);
        Quaternion q = r.rotation();
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    // Directions are spread evenly, not bunched towards the corners of a cube.
    meanOn /= 4000.0f;
    EXPECT_LT(meanOn.magnitude(), 0.05f);
}

}  // namespace
}  // namespace engine
