// Scalar helpers, vectors, matrices, colours and rects.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Mathf.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/core/Vector4.h"

namespace engine {
namespace {

// Checks each component against an absolute tolerance with non-fatal expectations, so one failure
// reports every component that is off. The tolerance is a parameter because long computations in
// these tests need a looser bound than simple ones.
void ExpectVecNear(Vector3 actual, Vector3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol) << actual << " vs " << expected;
    EXPECT_NEAR(actual.y, expected.y, tol) << actual << " vs " << expected;
    EXPECT_NEAR(actual.z, expected.z, tol) << actual << " vs " << expected;
}

// Compares element by element and prints both matrices on a mismatch. Passing a tolerance of 0
// demands exact equality, and a NaN element fails at any tolerance because no comparison with NaN
// holds.
void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << "at (" << r << ", " << c << ")\n" << a << "vs\n" << b;
    }
}

// ---- Mathf ----

TEST(MathfTest, DeltaAngleIsShortestSignedDifference) {
    struct Case {
        float current, target, expected;
    };
    // A half turn is ambiguous, and the table settles it as +180 from either side: 0 to 180, 180
    // to 0 and 0 to -180 all give 180. Whole turns drop out first, so -540 is the same target as
    // 180. Just past the half turn the sign flips: 180.5 becomes -179.5.
    const std::vector<Case> cases = {
        {0, 90, 90},    {0, 270, -90},    {90, 0, -90},   {0, 180, 180},  {180, 0, 180},  {0, -180, 180},
        {350, 10, 20},  {10, 350, -20},   {0, 720, 0},    {0, -540, 180}, {1080, 45, 45}, {-10, 10, 20},
        {0, 180.5f, -179.5f}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        float d = Mathf::DeltaAngle(c.current, c.target);
        EXPECT_NEAR(d, c.expected, 1e-4f) << c.current << " -> " << c.target;
        // The result range is half open, (-180, 180], so the lower bound is strict while the upper
        // one is not.
        EXPECT_GT(d, -180.0f);
        EXPECT_LE(d, 180.0f);
    }
}

TEST(MathfTest, RepeatAndPingPong) {
    struct Case {
        float t, length, repeat, pingPong;
    };
    // Repeat has period length and PingPong has period 2 * length. For t = 3 and length 2, Repeat
    // gives 3 - 2 = 1 and PingPong, on its way back down, gives 4 - 3 = 1. Negative t still lands
    // in range: -0.5 with length 3 repeats to 2.5 and bounces to 0.5. At t = length the two
    // differ, 0 against 2.
    const std::vector<Case> cases = {
        {0, 2, 0, 0}, {1, 2, 1, 1},   {2, 2, 0, 2},   {3, 2, 1, 1},       {4, 2, 0, 0},
        {5, 2, 1, 1}, {-1, 2, 1, 1},  {-0.5f, 3, 2.5f, 0.5f}, {7.5f, 2.5f, 0, 2.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.repeat, 1e-5f) << c.t << " " << c.length;
        EXPECT_NEAR(Mathf::PingPong(c.t, c.length), c.pingPong, 1e-5f) << c.t << " " << c.length;
    }
    // A zero length is not a NaN factory.
    EXPECT_EQ(Mathf::Repeat(5, 0), 0.0f);
    EXPECT_EQ(Mathf::PingPong(5, 0), 0.0f);
}

TEST(MathfTest, LerpFamily) {
    // With equal ends the fraction would be a division by zero, so the result is 0 whatever the
    // value is, even 10 for the range 3 to 3.
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 3), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 10), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(0, 10, 5), 0.5f);
    // A reversed range works without swapping the ends: (2.5 - 10) / (0 - 10) = 0.75.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 0, 2.5f), 0.75f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 20), 1.0f);
    EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10.0f);
    EXPECT_EQ(Mathf::Lerp(0, 10, -1), 0.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(0, 10, 2), 20.0f);
    // The result is not wrapped back into one turn: 350 plus half of the 20 degree difference is
    // 360, not 0. Callers that need a canonical angle must wrap it themselves.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355.0f);
    // The gap is 20 degrees, so a step of 30 reaches the target and returns it as it was given, 10
    // rather than the equivalent 370.
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(1, 2, 0.25f), 1.25f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(1, 2, 5), 2.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5.0f);
    // The curve is 3t^2 - 2t^3: at t = 0.25 that is 0.1875 - 0.03125 = 0.15625, scaled by 10.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.25f), 1.5625f);
    EXPECT_EQ(Mathf::SmoothStep(0, 10, 3), 10.0f);
}

TEST(MathfTest, Approximately) {
    struct Case {
        float a, b;
        bool expected;
    };
    // The tolerance grows with the size of the operands and has a tiny floor near zero. Around 1e6
    // a gap of 0.5 passes and a gap of 2 fails, while against 0 even 1e-40 counts as different and
    // just Epsilon() itself still passes.
    const std::vector<Case> cases = {
        {1, 1 + 1e-7f, true},        {1, 1.00001f, false},         {0, 0, true},
        {0, Mathf::Epsilon(), true}, {0, 1e-40f, false},           {1e6f, 1e6f + 0.5f, true},
        {1e6f, 1e6f + 2, false},     {-3, -3.0000001f, true},      {-3, 3, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " " << c.b;
    // This is the smallest positive denormal float, not the machine epsilon of
    // std::numeric_limits.
    EXPECT_EQ(Mathf::Epsilon(), 1.401298E-45f);
}

// SmoothDamp returns the new position and updates the velocity through its reference argument, so
// each sequence of calls needs its own velocity variable, carried unchanged from one step to the
// next.
TEST(MathfTest, SmoothDampConvergesWithoutOvershoot) {
    const float dt = 1.0f / 60.0f;
    float x = 0, v = 0;
    // 300 steps of 1/60 s are 5 seconds, far longer than the 0.3 smoothing time, so the value has
    // time to settle. The checks inside are fatal, so the first bad step ends the test instead of
    // repeating the failure hundreds of times.
    for (int i = 0; i < 300; ++i) {
        x = Mathf::SmoothDamp(x, 10, v, 0.3f, Mathf::Infinity(), dt);
        ASSERT_LE(x, 10.0f) << "step " << i;
        ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_NEAR(x, 10.0f, 1e-4f);
    EXPECT_NEAR(v, 0.0f, 1e-3f);

    // maxSpeed caps the speed.
    x = 0;
    // The velocity must be cleared together with the position, or the second run would inherit
    // what the first one left behind.
    v = 0;
    for (int i = 0; i < 120; ++i) {
        float next = Mathf::SmoothDamp(x, 100, v, 0.3f, 2.0f, dt);
        // Speed is taken from the actual displacement rather than from v, so the cap is checked on
        // what the caller sees move.
        EXPECT_LE((next - x) / dt, 2.0f + 1e-3f) << "step " << i;
        x = next;
    }
    // 120 steps are 2 seconds, which at the cap allows about 4 units. Passing 2 shows that the cap
    // limits the motion without stalling it.
    EXPECT_GT(x, 2.0f);

    // A zero-length frame changes nothing and leaves a usable velocity, even at the target.
    v = 0;
    // Deriving the velocity as displacement over time would be 0 / 0 here, which is why the check
    // after this one looks for a finite value.
    EXPECT_EQ(Mathf::SmoothDamp(5, 5, v, 0.3f, Mathf::Infinity(), 0), 5.0f);
    EXPECT_TRUE(std::isfinite(v));
    v = 1;
    // Away from the target, a zero time step must keep the position at 3 and also preserve the
    // incoming velocity of 1, so motion resumes after a paused frame.
    EXPECT_EQ(Mathf::SmoothDamp(3, 5, v, 0.3f, Mathf::Infinity(), 0), 3.0f);
    EXPECT_EQ(v, 1.0f);

    // Angles go the short way round (350 -> 10 through 360).
    float a = 350, av = 0;
    for (int i = 0; i < 300; ++i) {
        a = Mathf::SmoothDampAngle(a, 10, av, 0.2f, Mathf::Infinity(), dt);
        // The angle climbs from 350 through 360; going the long way down to 10 would break this
        // bound at once.
        ASSERT_GE(a, 349.9f);
    }
    // The smoothed angle is not wrapped and ends a full turn away from 10, so it is compared
    // through DeltaAngle rather than directly.
    EXPECT_NEAR(Mathf::DeltaAngle(a, 10), 0.0f, 1e-3f);

    Vector3 p{0, 0, 0}, pv;
    const Vector3 target{3, -4, 12};
    for (int i = 0; i < 300; ++i) p = Vector3::SmoothDamp(p, target, pv, 0.3f, Mathf::Infinity(), dt);
    ExpectVecNear(p, target, 1e-3f);
}

TEST(MathfTest, RoundingAndConversions) {
    struct Case {
        float f;
        float round;
        int floorI, ceilI, roundI;
    };
    // Halves go to the nearest even integer: 0.5 to 0, 1.5 to 2, 2.5 to 2 and -2.5 to -2. Floor
    // and ceil follow the number line rather than truncating, so -0.5 floors to -1 and -7.6 ceils
    // to -7. The -0.0f entry also matches a plain 0, since the two compare equal.
    const std::vector<Case> cases = {
        {0.5f, 0, 0, 1, 0},    {1.5f, 2, 1, 2, 2},     {2.5f, 2, 2, 3, 2},  {-0.5f, -0.0f, -1, 0, 0},
        {-1.5f, -2, -2, -1, -2}, {-2.5f, -2, -3, -2, -2}, {2.4f, 2, 2, 3, 2}, {-7.6f, -8, -8, -7, -8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Round(c.f), c.round) << c.f;
        EXPECT_EQ(Mathf::FloorToInt(c.f), c.floorI) << c.f;
        EXPECT_EQ(Mathf::CeilToInt(c.f), c.ceilI) << c.f;
        EXPECT_EQ(Mathf::RoundToInt(c.f), c.roundI) << c.f;
    }
    // Out-of-range floats saturate instead of being undefined.
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-1e20f), INT_MIN);
    // NaN has no side to saturate to, so it converts to 0.
    EXPECT_EQ(Mathf::CeilToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Mathf::RoundToInt(Mathf::Infinity()), INT_MAX);

    // Sign has no zero result: both 0 and -0.0f count as positive, so multiplying by it cannot
    // wipe out a value.
    EXPECT_EQ(Mathf::Sign(0), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-1e-30f), -1.0f);
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp(-1.5f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(Mathf::Min({3.0f, -1.0f, 2.0f}), -1.0f);
    EXPECT_EQ(Mathf::Max({3.0f, -1.0f, 2.0f}), 3.0f);
}

TEST(MathfTest, PowersOfTwo) {
    struct Case {
        int value;
        bool isPow;
        int next;
    };
    // A result of 0 means there is no answer: it comes back for 0, for negatives and for values
    // above 1 << 30, where the next power does not fit in an int. INT_MIN has a single bit set, so
    // a bit test alone would take it for a power of two; the sign has to be checked as well.
    const std::vector<Case> cases = {
        {0, false, 0},   {1, true, 1},     {2, true, 2},           {3, false, 4},
        {64, true, 64},  {65, false, 128}, {-4, false, 0},         {INT_MIN, false, 0},
        {1 << 30, true, 1 << 30}, {(1 << 30) + 1, false, 0}, {INT_MAX, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::IsPowerOfTwo(c.value), c.isPow) << c.value;
        EXPECT_EQ(Mathf::NextPowerOfTwo(c.value), c.next) << c.value;
    }
}

// ---- Vectors ----

TEST(VectorTest, LeftHandedCrossProduct) {
    // Taking the axes in the cyclic order right, up, forward gives the next axis as a positive
    // result. Swapping the operands flips the sign, which is why the last case gives back().
    ExpectVecNear(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    ExpectVecNear(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    ExpectVecNear(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
    ExpectVecNear(Vector3::Cross(Vector3::up(), Vector3::right()), Vector3::back());
}

TEST(VectorTest, NormalizeAndApproximateEquality) {
    ExpectVecNear(Vector3{3, 4, 0}.normalized(), {0.6f, 0.8f, 0});
    // A length of 1e-6 is too short to hold a direction, so the result is the zero vector instead
    // of (1, 0, 0).
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    Vector3 v{0, 0, 0};
    // The in-place form must also cope with zero length; dividing by it would fill the components
    // with NaN.
    v.Normalize();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_FALSE(std::isnan(v.y));
    EXPECT_EQ(Vector2(3, 4).normalized(), Vector2(0.6f, 0.8f));
    EXPECT_EQ(Vector4(0, 0, 0, 2).normalized(), Vector4(0, 0, 0, 1));

    // Vector equality is approximate: a gap of about 1e-6 is equal, 1e-4 is not. EXPECT_EQ on
    // vectors uses this operator, so elsewhere in these tests it tolerates rounding, while
    // EXPECT_EQ on single components is exact.
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000001f));
    EXPECT_TRUE(Vector3(1, 2, 3) != Vector3(1, 2, 3.0001f));
    EXPECT_TRUE(Vector2(1, 2) == Vector2(1.000001f, 2));
    EXPECT_TRUE(Vector4(1, 2, 3, 4) != Vector4(1, 2, 3, 4.001f));
}

TEST(VectorTest, ArithmeticIndexingAndConversions) {
    Vector3 a{1, 2, 3};
    EXPECT_EQ(a + Vector3(1, 1, 1), Vector3(2, 3, 4));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(a / 2.0f, Vector3(0.5f, 1, 1.5f));
    // Multiplying two vectors works per component; it is neither a dot nor a cross product.
    EXPECT_EQ(a * Vector3(2, 0, -1), Vector3(2, 0, -3));
    EXPECT_EQ(-a, Vector3(-1, -2, -3));
    a += Vector3(1, 0, 0);
    a *= 2.0f;
    EXPECT_EQ(a, Vector3(4, 4, 6));
    EXPECT_EQ(a[2], 6.0f);
    a[1] = 9;
    EXPECT_EQ(a.y, 9.0f);
    // Indexing is bounds checked and throws on both sides of the range. The cast to void marks the
    // result as deliberately discarded.
    EXPECT_THROW((void)a[3], std::out_of_range);
    EXPECT_THROW((void)Vector2()[-1], std::out_of_range);
    EXPECT_THROW((void)Vector4()[4], std::out_of_range);

    EXPECT_EQ(Vector3(1, 2).z, 0.0f);
    EXPECT_EQ(ToVector3(Vector2(1, 2)), Vector3(1, 2, 0));
    EXPECT_EQ(ToVector2(Vector3(1, 2, 3)), Vector2(1, 2));
    Vector4 p(Vector3(1, 2, 3), 1);
    EXPECT_EQ(p, Vector4(1, 2, 3, 1));
    EXPECT_EQ(ToVector3(p), Vector3(1, 2, 3));

    EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
    EXPECT_EQ(Vector2(-0.5f, 2).ToString(), "(-0.50, 2.00)");
    // The fmt formatter must print the same two-decimal text as ToString.
    EXPECT_EQ(fmt::format("{}", Vector3(1, 2, 3)), "(1.00, 2.00, 3.00)");
}

TEST(VectorTest, AnglesAreUnsignedSignedAndPrecise) {
    struct Case {
        Vector3 from, to;
        float expected;
    };
    // Lengths do not affect the angle: (5, 0, 0) against (-1, 0, 1) is still 135. A zero vector
    // has no direction and gives 0 rather than NaN.
    const std::vector<Case> cases = {
        {Vector3::right(), Vector3::up(), 90},    {Vector3::right(), Vector3::left(), 180},
        {Vector3::right(), Vector3::right(), 0},  {Vector3::zero(), Vector3::up(), 0},
        {{1, 0, 0}, {1, 1, 0}, 45},               {{5, 0, 0}, {-1, 0, 1}, 135},
        // Tiny angles stay accurate (acos of a float dot would read 0.02 degrees of noise).
        {{1, 0, 0}, {1, 1e-4f, 0}, 0.0057295779f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.expected, 1e-5f) << c.from << c.to;

    // The sign follows the rotation sense about the axis.
    for (float deg : {-170.0f, -90.0f, -10.0f, 10.0f, 90.0f, 170.0f}) {
        Vector3 v = Vector3::forward();
        Vector3 turned = Quaternion::AngleAxis(deg, Vector3::up()) * v;
        // v is perpendicular to the rotation axis, so the whole turn shows up as the angle between
        // the vectors. Seen from the opposite axis the same turn has the opposite sign. The
        // samples avoid 180, where both signs describe the same turn.
        EXPECT_NEAR(Vector3::SignedAngle(v, turned, Vector3::up()), deg, 1e-3f);
        EXPECT_NEAR(Vector3::SignedAngle(v, turned, Vector3::down()), -deg, 1e-3f);
    }
    // In 2D, counterclockwise is positive: right to up is +90.
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::Angle(Vector2(1, 0), Vector2(-1, -1)), 135.0f, 1e-4f);
}

TEST(VectorTest, ProjectReflectClamp) {
    // The length of the axis cancels out: projecting (1, 2, 3) on (0, 4, 0) keeps just the y part,
    // 2.
    ExpectVecNear(Vector3::Project({1, 2, 3}, Vector3::up() * 4), {0, 2, 0});
    EXPECT_EQ(Vector3::Project({1, 2, 3}, Vector3::zero()), Vector3::zero());
    ExpectVecNear(Vector3::ProjectOnPlane({1, 2, 3}, Vector3::up() * 5), {1, 0, 3});
    // A zero normal defines no plane, so the vector comes back unchanged. That matches Project
    // returning zero for the same input, so the two parts still add up to the original.
    ExpectVecNear(Vector3::ProjectOnPlane({1, 2, 3}, Vector3::zero()), {1, 2, 3});
    // Reflection is v - 2(v.n)n: the dot product is -1, so 2 is added to y and -1 becomes 1.
    ExpectVecNear(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0});
    // The length is 5, so a limit of 2.5 halves every component. The next vector has length 0.5,
    // under the limit, and must not be stretched to it.
    ExpectVecNear(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0});
    ExpectVecNear(Vector3::ClampMagnitude({0.3f, 0.4f, 0}, 2.5f), {0.3f, 0.4f, 0});
    EXPECT_EQ(Vector2::ClampMagnitude({3, 4}, 1), Vector2(0.6f, 0.8f));
    ExpectVecNear(Vector3::Scale({1, 2, 3}, {2, 3, 4}), {2, 6, 12});
    ExpectVecNear(Vector3::Min({1, 5, 3}, {2, 3, -4}), {1, 3, -4});
    ExpectVecNear(Vector3::Max({1, 5, 3}, {2, 3, -4}), {2, 5, 3});
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5.0f);
}

TEST(VectorTest, MoveLerpSlerpRotateTowards) {
    ExpectVecNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    ExpectVecNear(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
    ExpectVecNear(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 1.5f), {10, 0, 0});
    ExpectVecNear(Vector3::LerpUnclamped({0, 0, 0}, {10, 0, 0}, 1.5f), {15, 0, 0});

    // Slerp turns the direction at constant rate and interpolates the length.
    Vector3 s = Vector3::Slerp(Vector3::right() * 2, Vector3::forward() * 4, 0.5f);
    // The lengths 2 and 4 average to 3 and the 90 degree arc is halved to 45. A straight Lerp
    // would give (1, 0, 2), which is shorter, about 2.24, and about 63 degrees from right, so both
    // checks tell the two apart.
    EXPECT_NEAR(s.magnitude(), 3.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Angle(s, Vector3::right()), 45.0f, 1e-3f);
    // The factor is clamped, so 2 stops at the end vector.
    ExpectVecNear(Vector3::Slerp(Vector3::right(), Vector3::up(), 2.0f), Vector3::up());
    // Opposite directions still give a unit vector half way, not NaN.
    Vector3 half = Vector3::Slerp(Vector3::right(), Vector3::left(), 0.5f);
    EXPECT_NEAR(half.magnitude(), 1.0f, 1e-5f);
    // Opposite vectors have no unique arc between them. The test accepts any perpendicular unit
    // vector instead of fixing which one is chosen.
    EXPECT_NEAR(Vector3::Dot(half, Vector3::right()), 0.0f, 1e-5f);

    struct Case {
        float maxRadians, expectedDeg;
    };
    // The target lies 90 degrees away. Positive limits stop there, so 10 radians still gives 90.
    // Negative limits turn away from the target and stop at the direction opposite to it, which is
    // why -10 radians gives -90.
    const std::vector<Case> cases = {{0, 0}, {Mathf::PI() / 4, 45}, {Mathf::PI() / 2, 90}, {10, 90}, {-Mathf::PI() / 4, -45},
                                     {-10, -90}};
    for (const Case& c : cases) {
        Vector3 r = Vector3::RotateTowards(Vector3::forward(), Vector3::right(), c.maxRadians, 0);
        EXPECT_NEAR(r.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), r, Vector3::up()), c.expectedDeg, 1e-3f) << c.maxRadians;
    }
    // Length moves by at most maxMagnitudeDelta.
    Vector3 grown = Vector3::RotateTowards(Vector3::forward(), Vector3::right() * 5, 10, 1.5f);
    // The angle limit of 10 radians covers the whole 90 degrees, while the length grows from 1
    // towards 5 by no more than 1.5, giving 2.5.
    ExpectVecNear(grown, Vector3::right() * 2.5f);
    // A zero start has no direction to turn, so the result takes the target's direction at once
    // and only the length is limited: 0 + 2.
    ExpectVecNear(Vector3::RotateTowards(Vector3::zero(), Vector3::right() * 5, 1, 2), Vector3::right() * 2);
}

TEST(VectorTest, OrthoNormalize) {
    struct Case {
        Vector3 n, t;
    };
    // The last two cases are degenerate: a tangent parallel to the normal, and a zero normal.
    // Subtracting the projection leaves nothing to normalize there, yet the outputs must still be
    // two perpendicular unit vectors.
    const std::vector<Case> cases = {{{0, 2, 0}, {1, 1, 0}}, {{1, 1, 1}, {0, 0, 3}}, {{0, 0, 1}, {0, 0, -5}}, {{0, 0, 0}, {1, 0, 0}}};
    for (Case c : cases) {
        // OrthoNormalize rewrites its arguments in place, so it works on local variables.
        Vector3 n = c.n, t = c.t;
        Vector3::OrthoNormalize(n, t);
        EXPECT_NEAR(n.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(t.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(Vector3::Dot(n, t), 0.0f, 1e-5f);
    }
    Vector3 n{0, 2, 0}, t{1, 1, 0}, b{3, 3, 3};
    Vector3::OrthoNormalize(n, t, b);
    // Vectors are fixed in argument order. n only gets normalized, t loses its part along n, so
    // (1, 1, 0) becomes (1, 0, 0), and b loses its parts along both, so (3, 3, 3) becomes (0, 0,
    // 3) before scaling to unit length.
    ExpectVecNear(n, Vector3::up());
    ExpectVecNear(t, Vector3::right());
    ExpectVecNear(b, Vector3::forward());
}

// ---- Matrix4x4 ----

struct TrsCase {
    Vector3 pos, euler, scale;
};
// Shared by the TRS, inverse and decomposition tests. No scale component may be zero, because the
// inverse test needs every matrix to be invertible. Two cases have one negative component and so
// mirror space.
const std::vector<TrsCase> kTrsCases = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},     {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},   {{-5, 0, 2}, {30, 45, 60}, {2, 3, 4}},
    {{0, 10, 0}, {90, 0, 0}, {0.5f, 1, 2}}, {{7, -3, 1}, {-20, 300, 15}, {-1, 2, 1}}, {{0, 0, 0}, {0, 0, 0}, {1, -1, 1}},
};

TEST(MatrixTest, TrsMatchesQuaternionTimesVector) {
    const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}};
    for (const TrsCase& c : kTrsCases) {
        Quaternion q = Quaternion::Euler(c.euler);
        Matrix4x4 m = Matrix4x4::TRS(c.pos, q, c.scale);
        for (Vector3 p : points) {
            // The reference result applies scale, then rotation, then translation. MultiplyVector
            // below leaves the translation out, as directions have no position.
            ExpectVecNear(m.MultiplyPoint3x4(p), c.pos + q * Vector3::Scale(c.scale, p), 1e-4f);
            ExpectVecNear(m.MultiplyPoint(p), c.pos + q * Vector3::Scale(c.scale, p), 1e-4f);
            ExpectVecNear(m.MultiplyVector(p), q * Vector3::Scale(c.scale, p), 1e-4f);
        }
        ExpectMatrixNear(m, Matrix4x4::Translate(c.pos) * Matrix4x4::Rotate(q) * Matrix4x4::Scale(c.scale), 1e-5f);
        // A rotation has determinant 1 and translation does not contribute, so just the scales
        // remain. A mirror makes it negative: (-1, 2, 1) gives -2.
        EXPECT_NEAR(m.determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-4f);
        ExpectVecNear(m.GetPosition(), c.pos);
    }
}

TEST(MatrixTest, InverseOfTrs) {
    for (const TrsCase& c : kTrsCases) {
        Matrix4x4 m = Matrix4x4::TRS(c.pos, Quaternion::Euler(c.euler), c.scale);
        Matrix4x4 inv = m.inverse();
        // Both orders are checked, since an inverse has to cancel from the left and from the
        // right.
        ExpectMatrixNear(inv * m, Matrix4x4::identity(), 1e-5f);
        ExpectMatrixNear(m * inv, Matrix4x4::identity(), 1e-5f);
        Vector3 p{1.5f, -2, 0.25f};
        ExpectVecNear(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-4f);
    }
    // A pure rotation's inverse is its transpose.
    Matrix4x4 r = Matrix4x4::Rotate(Quaternion::Euler(10, 70, -30));
    ExpectMatrixNear(r.inverse(), r.transpose());
    // Singular matrices have no inverse: zero, not infinities.
    Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1});
    EXPECT_EQ(flat.determinant(), 0.0f);
    ExpectMatrixNear(flat.inverse(), Matrix4x4::zero(), 0);
}

TEST(MatrixTest, DecomposeTrs) {
    for (const TrsCase& c : kTrsCases) {
        Quaternion q = Quaternion::Euler(c.euler);
        Matrix4x4 m = Matrix4x4::TRS(c.pos, q, c.scale);
        Vector3 scale = m.lossyScale();
        // Signs are ignored because a matrix does not record which axis was mirrored: scale (1,
        // -1, 1) is the same matrix as (-1, 1, 1) followed by a half turn about z.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(scale[i]), std::fabs(c.scale[i]), 1e-5f) << i;
        // Mirrors come back as negative x; the pieces rebuild the same matrix.
        ExpectMatrixNear(Matrix4x4::TRS(m.GetPosition(), m.rotation(), scale), m, 1e-5f);
        // With a mirror the sign can move to another axis and the rotation changes to make up for
        // it, so the original quaternion is expected back only when all scales are positive.
        if (c.scale.x > 0 && c.scale.y > 0 && c.scale.z > 0) {
            EXPECT_EQ(m.rotation(), q) << c.euler;
        }
    }
}

TEST(MatrixTest, LayoutIsColumnMajor) {
    Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    // An element sits at column * 4 + row, so the translation in column 3 fills indices 12 to 14.
    EXPECT_EQ(t.data()[12], 1.0f);
    EXPECT_EQ(t.data()[13], 2.0f);
    EXPECT_EQ(t.data()[14], 3.0f);
    EXPECT_EQ(t(0, 3), 1.0f);
    EXPECT_EQ(t.GetColumn(3), Vector4(1, 2, 3, 1));
    EXPECT_EQ(t.GetRow(0), Vector4(1, 0, 0, 1));
    Matrix4x4 m = Matrix4x4::identity();
    m.SetRow(1, {5, 6, 7, 8});
    EXPECT_EQ(m(1, 2), 7.0f);
    // Row 1, column 2 is index 2 * 4 + 1 = 9.
    EXPECT_EQ(m.data()[9], 7.0f);
    m.SetColumn(0, {9, 10, 11, 12});
    // Setting column 0 afterwards replaces the 5 that SetRow put at (1, 0) with 10 and leaves the
    // rest of the row alone.
    EXPECT_EQ(m.GetRow(1), Vector4(10, 6, 7, 8));
    EXPECT_THROW((void)m(4, 0), std::out_of_range);
    EXPECT_EQ(Matrix4x4::identity() * Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 4));
    // w decides whether translation applies: a point with w = 1 moves, a direction with w = 0 does
    // not.
    EXPECT_EQ(t * Vector4(0, 0, 0, 1), Vector4(1, 2, 3, 1));
    EXPECT_EQ(t * Vector4(1, 1, 1, 0), Vector4(1, 1, 1, 0));

    // Composition: (A * B) applies B first.
    Quaternion qa = Quaternion::Euler(0, 90, 0), qb = Quaternion::Euler(90, 0, 0);
    ExpectMatrixNear(Matrix4x4::Rotate(qa) * Matrix4x4::Rotate(qb), Matrix4x4::Rotate(qa * qb));
}

TEST(MatrixTest, PerspectiveMapsNearAndFarToClipRange) {
    struct Case {
        float fov, aspect, zNear, zFar;
    };
    const std::vector<Case> cases = {{60, 16.0f / 9.0f, 0.3f, 1000}, {90, 1, 1, 10}, {35, 0.5f, 0.01f, 50}};
    for (const Case& c : cases) {
        Matrix4x4 p = Matrix4x4::Perspective(c.fov, c.aspect, c.zNear, c.zFar);
        // The camera looks down negative z, so the planes lie at -zNear and -zFar. MultiplyPoint
        // includes the divide by w, which brings them to -1 and +1.
        EXPECT_NEAR(p.MultiplyPoint({0, 0, -c.zNear}).z, -1.0f, 1e-4f);
        EXPECT_NEAR(p.MultiplyPoint({0, 0, -c.zFar}).z, 1.0f, 1e-4f);
        // The top and right edges of the near plane land on +1.
        float halfH = c.zNear * std::tan(c.fov * Mathf::Deg2Rad() / 2);
        Vector3 corner = p.MultiplyPoint({halfH * c.aspect, halfH, -c.zNear});
        EXPECT_NEAR(corner.x, 1.0f, 1e-4f);
        EXPECT_NEAR(corner.y, 1.0f, 1e-4f);
    }
    // Equal planes leave a depth range of zero to divide by, so the result is the zero matrix,
    // compared exactly.
    ExpectMatrixNear(Matrix4x4::Perspective(60, 1, 5, 5), Matrix4x4::zero(), 0);

    Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0.5f, 20);
    // The two opposite corners of the box must land on opposite corners of the clip cube, again
    // with the near plane at -1 and the far plane at +1.
    ExpectVecNear(o.MultiplyPoint({-2, -1, -0.5f}), {-1, -1, -1});
    ExpectVecNear(o.MultiplyPoint({2, 1, -20}), {1, 1, 1});
}

TEST(MatrixTest, LookAtGivesCameraToWorld) {
    Vector3 eye{1, 5, -10}, target{3, 2, 4};
    Matrix4x4 camToWorld = Matrix4x4::LookAt(eye, target, Vector3::up());
    ExpectVecNear(camToWorld.GetPosition(), eye);
    ExpectVecNear(camToWorld.MultiplyVector(Vector3::forward()), (target - eye).normalized());
    // With world up as the hint, the camera has no roll, so its right axis stays horizontal.
    EXPECT_NEAR(camToWorld.MultiplyVector(Vector3::right()).y, 0.0f, 1e-5f);
    // The GL view matrix flips Z: the target is straight ahead at negative view z and projects
    // to the centre of the screen.
    Matrix4x4 view = Matrix4x4::Scale({1, 1, -1}) * camToWorld.inverse();
    Vector3 inView = view.MultiplyPoint(target);
    ExpectVecNear(inView, {0, 0, -Vector3::Distance(eye, target)}, 1e-4f);
    Vector3 ndc = (Matrix4x4::Perspective(60, 1.5f, 0.3f, 100) * view).MultiplyPoint(target);
    EXPECT_NEAR(ndc.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ndc.y, 0.0f, 1e-4f);
    // The target is about 14.5 units away, between the planes at 0.3 and 100, so its depth falls
    // strictly inside the clip range.
    EXPECT_GT(ndc.z, -1.0f);
    EXPECT_LT(ndc.z, 1.0f);
    // A point to the camera's right lands on the right of the screen.
    Vector3 rightPoint = target + camToWorld.MultiplyVector(Vector3::right());
    // Flipping z alone changes handedness; this confirms that x on screen is not mirrored as a
    // result.
    EXPECT_GT((Matrix4x4::Perspective(60, 1.5f, 0.3f, 100) * view).MultiplyPoint(rightPoint).x, 0.0f);
}

// ---- Color ----

TEST(ColorTest, Color32RoundTripAndClamping) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int v = 0; v < 256; ++v) {
        auto b = static_cast<std::uint8_t>(v);
        // Green runs against red and blue, and v never equals 255 - v, so swapping green with
        // either of them fails on every pass.
        Color32 c32{b, static_cast<std::uint8_t>(255 - v), b, 255};
        EXPECT_EQ(Color32(Color(c32)), c32) << v;
    }
    std::uint8_t half = Color32(Color(0.5f, 0.5f, 0.5f, 0.5f)).r;
    EXPECT_EQ(half, 128);  // 127.5 rounds to even
    // Channels are clamped before scaling: 2 gives 255, -1 gives 0, 0.2 * 255 gives 51, and NaN
    // becomes 0 instead of an undefined conversion.
    EXPECT_EQ(Color32(Color(2.0f, -1.0f, 0.2f, std::numeric_limits<float>::quiet_NaN())), Color32(255, 0, 51, 0));
    EXPECT_EQ(Color(Color32(255, 0, 51, 255)), Color(1, 0, 0.2f, 1));
}

TEST(ColorTest, ConstantsOperatorsAndLerp) {
    EXPECT_EQ(Color(), Color(0, 0, 0, 0));
    // Leaving alpha out means opaque, whereas the default constructor gives a fully transparent
    // colour.
    EXPECT_EQ(Color(1, 1, 1).a, 1.0f);
    EXPECT_EQ(Color::yellow(), Color(1, 0.92156863f, 0.015686275f, 1));
    EXPECT_EQ(Color::grey(), Color::gray());
    EXPECT_EQ(Color::clear().a, 0.0f);
    // White at exactly 1 shows that the channel weights add up to 1; red alone exposes its own
    // weight, 0.299.
    EXPECT_FLOAT_EQ(Color::white().grayscale(), 1.0f);
    EXPECT_FLOAT_EQ(Color::red().grayscale(), 0.299f);
    EXPECT_EQ(Color(0.2f, 0.7f, 0.4f).maxColorComponent(), 0.7f);
    // Addition does not clamp and includes alpha, so two opaque colours sum to an alpha of 2.
    // Scaling below touches alpha as well.
    EXPECT_EQ(Color::red() + Color::blue(), Color(1, 0, 1, 2));
    EXPECT_EQ(Color::white() * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color::white() / 2.0f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color(1, 0.5f, 0.2f, 1) * Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0.5f, 0.25f, 0.1f, 0.5f));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 2), Color::white());
    EXPECT_EQ(Color::LerpUnclamped(Color::black(), Color::white(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(Color::red().ToString(), "RGBA(1.000, 0.000, 0.000, 1.000)");
}

TEST(ColorTest, HsvConversions) {
    struct Case {
        float h, s, v;
        Color rgb;
    };
    // Hue is a fraction of a full turn, so green is at 1/3. Pure yellow is written out because
    // Color::yellow() is a slightly different shade. For (0.25, 0.5, 0.8) the lowest channel is
    // 0.8 * (1 - 0.5) = 0.4, and hue * 6 = 1.5 is halfway through the sector where red falls,
    // giving 0.8 * (1 - 0.25) = 0.6.
    const std::vector<Case> cases = {
        {0, 1, 1, Color::red()},           {1.0f / 3, 1, 1, Color::green()},   {2.0f / 3, 1, 1, Color::blue()},
        {1.0f / 6, 1, 1, {1, 1, 0}},       {0.5f, 1, 1, Color::cyan()},        {5.0f / 6, 1, 1, Color::magenta()},
        {0, 0, 0.5f, Color::gray()},       {0.25f, 0.5f, 0.8f, {0.6f, 0.8f, 0.4f}}, {0.7f, 1, 0, Color::black()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Color::HSVToRGB(c.h, c.s, c.v), c.rgb) << c.h << " " << c.s << " " << c.v;
        // Starting from -1, which no conversion should yield, exposes an output that was not
        // written.
        float h = -1, s = -1, v = -1;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(v, c.v, 1e-5f);
        // Black looks the same at any saturation, and greys look the same at any hue, so those
        // values cannot be recovered and are compared only where the colour defines them.
        if (c.v > 0) {
            EXPECT_NEAR(s, c.s, 1e-5f);
        }
        if (c.s > 0 && c.v > 0) {
            EXPECT_NEAR(h, c.h, 1e-5f);
        }
    }
    // A hue a hair below zero wraps to a full turn: still red, not magenta.
    Color nearlyRed = Color::HSVToRGB(-1e-10f, 1, 1);
    EXPECT_NEAR(nearlyRed.r, 1.0f, 1e-4f);
    EXPECT_NEAR(nearlyRed.b, 0.0f, 1e-4f);
    // The last argument decides whether brightness above 1 survives or is clamped to 1.
    EXPECT_EQ(Color::HSVToRGB(0, 0, 2, true).r, 2.0f);
    EXPECT_EQ(Color::HSVToRGB(0, 0, 2, false).r, 1.0f);
}

// ---- Rect ----

TEST(RectTest, ContainsIsInclusiveMinExclusiveMax) {
    // The arguments are position and size, so this rect spans x from 10 to 40 and y from 20 to 60.
    // Excluding the max edges lets adjacent rects share a border without both containing a point
    // on it.
    Rect r{10, 20, 30, 40};
    struct Case {
        Vector2 p;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{10, 20}, true}, {{39.99f, 59.99f}, true}, {{40, 30}, false}, {{20, 60}, false},
        {{25, 40}, true}, {{9.99f, 30}, false},     {{20, 19.99f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.p), c.inside) << c.p;
}

TEST(RectTest, OverlapsAndEdges) {
    // MinMaxRect takes edge coordinates, unlike the constructor, which takes position and size.
    Rect a = Rect::MinMaxRect(0, 0, 10, 10);
    struct Case {
        Rect b;
        bool overlaps;
    };
    // Rects that only share an edge do not overlap. The fourth case reaches 0.01 past the corner,
    // since -5 + 5.01 = 0.01, and that is enough.
    const std::vector<Case> cases = {
        {{5, 5, 10, 10}, true}, {{10, 0, 5, 5}, false}, {{0, 10, 5, 5}, false}, {{-5, -5, 5.01f, 5.01f}, true},
        {{2, 2, 1, 1}, true},   {{20, 20, 1, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.Overlaps(c.b), c.overlaps) << c.b;
        // Overlap must not depend on which rect is asked.
        EXPECT_EQ(c.b.Overlaps(a), c.overlaps) << c.b;
    }
    Rect r{1, 2, 3, 4};
    EXPECT_EQ(r.xMax(), 4.0f);
    EXPECT_EQ(r.yMax(), 6.0f);
    EXPECT_EQ(r.center(), Vector2(2.5f, 4));
    // Setting a min edge moves the position and resizes to hold the opposite edge: xMax stays at
    // 4, so the width grows from 3 to 4.
    r.SetXMin(0);
    EXPECT_EQ(r, Rect(0, 2, 4, 4));  // the max edge stays
    r.SetYMax(10);
    EXPECT_EQ(r, Rect(0, 2, 4, 8));
    // Here the height shrinks from 8 to 7 so that yMax stays at 10.
    r.SetYMin(3);
    EXPECT_EQ(r.yMax(), 10.0f);
    EXPECT_EQ(r.size(), Vector2(4, 7));
    EXPECT_EQ(r.position(), Vector2(0, 3));
}

}  // namespace
}  // namespace engine
