// Rotation conventions: saved maps and network streams store Euler angles and quaternions, so
// the axis senses, the Euler order and the read-back ranges must stay exactly as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {
namespace {

// Angle between two rotations in degrees, computed in double (the class's own Angle has a dead
// zone of about 0.16 degrees, too coarse to check round trips with).
double RotErrorDeg(Quaternion a, Quaternion b) {
    // The components are widened to double before any product, so float rounding of the comparison
    // itself does not eat into tolerances as small as 1e-3 degrees.
    double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    double na = std::sqrt(ax * ax + ay * ay + az * az + aw * aw);
    double nb = std::sqrt(bx * bx + by * by + bz * bz + bw * bw);
    // fabs makes q and -q count as the same rotation and keeps the result within 0 to 180. A zero
    // quaternion divides 0 by 0, and the resulting NaN fails the EXPECT_LT and EXPECT_NEAR checks
    // that use it.
    double d = std::fabs(ax * bx + ay * by + az * bz + aw * bw) / (na * nb);
    // conj(a) * b
    double rx = aw * bx - ax * bw - ay * bz + az * by;
    double ry = aw * by - ay * bw - az * bx + ax * bz;
    double rz = aw * bz - az * bw - ax * by + ay * bx;
    double s = std::sqrt(rx * rx + ry * ry + rz * rz) / (na * nb);
    // atan2 of the sine and cosine parts stays accurate at both ends, while acos of a dot product
    // close to 1 loses small angles. The parts belong to half the rotation angle, hence the factor
    // 2.
    return 2.0 * std::atan2(s, d) * 180.0 / 3.14159265358979323846;
}

// The length may be off by 1e-5. A NaN component would fail the length test as well, since
// comparisons with NaN are false.
bool IsUnitAndFinite(Quaternion q) {
    float n = std::sqrt(Quaternion::Dot(q, q));
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           std::fabs(n - 1.0f) < 1e-5f;
}

// The tolerance applies to each axis separately, not to the distance between the vectors. A
// failing axis prints both whole vectors, and later axes are still checked. There is no
// wrap-around, so 359.999 and 0 count as far apart when angles are passed in.
void ExpectVecNear(Vector3 actual, Vector3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol) << actual << " vs " << expected;
    EXPECT_NEAR(actual.y, expected.y, tol) << actual << " vs " << expected;
    EXPECT_NEAR(actual.z, expected.z, tol) << actual << " vs " << expected;
}

TEST(QuaternionTest, AxisSensesAreLeftHandedClockwise) {
    struct Case {
        Quaternion q;
        Vector3 in, out;
    };
    // The same three quarter turns are built with Euler and with AngleAxis, so the two builders
    // cannot drift apart in sign. The -90 row catches a lost sign, and the 180 row would pass with
    // either sense. The identity row uses three different components to expose swapped axes.
    const std::vector<Case> cases = {
        {Quaternion::Euler(0, 90, 0), Vector3::forward(), Vector3::right()},
        {Quaternion::Euler(90, 0, 0), Vector3::forward(), Vector3::down()},
        {Quaternion::Euler(0, 0, 90), Vector3::right(), Vector3::up()},
        {Quaternion::AngleAxis(90, Vector3::up()), Vector3::forward(), Vector3::right()},
        {Quaternion::AngleAxis(90, Vector3::right()), Vector3::forward(), Vector3::down()},
        {Quaternion::AngleAxis(90, Vector3::forward()), Vector3::right(), Vector3::up()},
        {Quaternion::AngleAxis(-90, Vector3::up()), Vector3::forward(), Vector3::left()},
        {Quaternion::Euler(0, 180, 0), Vector3::right(), Vector3::left()},
        {Quaternion::identity(), Vector3{1, 2, 3}, Vector3{1, 2, 3}},
    };
    for (const Case& c : cases) ExpectVecNear(c.q * c.in, c.out);
}

TEST(QuaternionTest, EulerAppliesZThenXThenYAboutWorldAxes) {
    // The last triple goes past a full turn (400) and below zero (-95), so inputs outside 0 to 360
    // have to work without being wrapped by the caller.
    const std::vector<Vector3> angles = {{30, 60, 45}, {-20, 200, 10}, {80, -30, 170}, {400, 10, -95}};
    for (Vector3 e : angles) {
        // The rightmost factor acts first, so this product rolls about z, then pitches about x,
        // then yaws about y, each about a fixed world axis.
        Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::up()) * Quaternion::AngleAxis(e.x, Vector3::right()) *
                              Quaternion::AngleAxis(e.z, Vector3::forward());
        EXPECT_LT(RotErrorDeg(Quaternion::Euler(e), composed), 1e-3) << e;
        // Same thing applied step by step to a vector.
        Vector3 v{0.3f, -0.5f, 0.8f};
        // The parentheses matter: without them the quaternions would be multiplied together first.
        // As written, each one rotates the vector by itself, which ties the product order to the
        // vector operator.
        Vector3 stepwise = Quaternion::AngleAxis(e.y, Vector3::up()) *
                           (Quaternion::AngleAxis(e.x, Vector3::right()) * (Quaternion::AngleAxis(e.z, Vector3::forward()) * v));
        ExpectVecNear(Quaternion::Euler(e) * v, stepwise, 1e-5f);
    }
}

TEST(QuaternionTest, MultiplicationAppliesRightOperandFirst) {
    Quaternion yaw = Quaternion::AngleAxis(90, Vector3::up());
    Quaternion pitch = Quaternion::AngleAxis(90, Vector3::right());
    // Pitch first takes forward to down, and yaw leaves down alone.
    ExpectVecNear((yaw * pitch) * Vector3::forward(), Vector3::down());
    // Yaw first takes forward to right, and pitch leaves right alone.
    ExpectVecNear((pitch * yaw) * Vector3::forward(), Vector3::right());
    // Three different components expose an axis mix-up that a unit axis could hide. Pitch takes
    // (1, 2, 3) to (1, -3, 2), and yaw takes that to (2, -3, -1).
    Vector3 v{1, 2, 3};
    ExpectVecNear((yaw * pitch) * v, yaw * (pitch * v));
}

TEST(QuaternionTest, EulerAnglesRoundTripAsRotations) {
    const std::vector<Vector3> angles = {
        {0, 0, 0},       {90, 0, 0},      {180, 0, 0},      {270, 0, 0},     {0, 90, 0},        {0, 180, 0},
        {0, 270, 0},     {0, 0, 90},      {0, 0, 180},      {0, 0, 270},     {10, 20, 30},      {-10, -20, -30},
        {-90, 0, 0},     {-180, -270, 5}, {400, 730, -400}, {360, 360, 360}, {-720, 45, 10},    {45, 400, -30},
        {90, 30, 40},    {-90, 10, 20},   {270, 100, 200},  {90, 0, 90},     {89.999f, 10, 20}, {90.001f, 10, 20},
        {89.9f, 50, 70}, {-89.99f, 5, 5}, {135, 45, 300},   {180, 180, 180}, {1e-4f, 0, 1e-4f}, {-0.001f, 359.999f, 0},
    };
    // The triple read back may differ from the one put in: (180, 0, 0) and (0, 180, 180) are the
    // same rotation. That is why rotations are compared here, not angles.
    for (Vector3 in : angles) {
        Quaternion q = Quaternion::Euler(in);
        Vector3 out = q.eulerAngles();
        // The upper bound is strict, so a full turn has to read as 0. Adding 360 to a tiny
        // negative angle such as -1e-6 rounds to exactly 360 in float, which this check would
        // catch.
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(out[i], 0.0f) << in << " -> " << out;
            EXPECT_LT(out[i], 360.0f) << in << " -> " << out;
        }
        EXPECT_LT(RotErrorDeg(Quaternion::Euler(out), q), 0.01) << in << " -> " << out;
    }
}

TEST(QuaternionTest, EulerAnglesRoundTripAcrossThePoleNeighbourhood) {
    // Both sides of the fold threshold, on both poles.
    for (float pole : {90.0f, -90.0f}) {
        // Near 90 neighbouring floats are about 7.6e-6 apart, so even the 1e-5 offsets still give
        // a value different from the pole itself.
        for (float offset : {-0.1f, -0.01f, -0.001f, -1e-4f, -1e-5f, 0.0f, 1e-5f, 1e-4f, 0.001f, 0.05f}) {
            // The x of these vectors is a placeholder; y and z are what gets combined with the
            // pitch under test.
            for (Vector3 yz : {Vector3{0, 30, 40}, Vector3{0, -170, 95}, Vector3{0, 359, 1}}) {
                Vector3 in{pole + offset, yz.y, yz.z};
                Quaternion q = Quaternion::Euler(in);
                Vector3 out = q.eulerAngles();
                EXPECT_LT(RotErrorDeg(Quaternion::Euler(out), q), 0.01) << in << " -> " << out;
            }
        }
    }
}

TEST(QuaternionTest, EulerAnglesReadBackCanonicalAnglesUnchanged) {
    // Angles already in the canonical range (x within +-90) come back as given, not as another
    // triple for the same rotation: streams compare them directly.
    const std::vector<Vector3> angles = {{10, 20, 30}, {350, 200, 300}, {0, 359, 1}, {80, 170, 190}, {280, 5, 355}};
    // An x of 350 or 280 stands for -10 or -80, so it lies within +-90. The comparison does not
    // wrap, so an x of 0 that came back as 359.9999 would fail.
    for (Vector3 in : angles) {
        Vector3 out = Quaternion::Euler(in).eulerAngles();
        ExpectVecNear(out, in, 2e-3f);
    }
}

// At the poles y and z turn about the same vertical axis, so a single combined angle is left. At x
// = 90 it is y - z: (90, 30, 40) equals (90, 350, 0). At x = -90 it is y + z: (-90, 10, 20) equals
// (270, 30, 0).
TEST(QuaternionTest, EulerAnglesAtGimbalPolesFoldIntoY) {
    struct Case {
        Vector3 in;
        float x;
    };
    const std::vector<Case> cases = {
        {{90, 30, 40}, 90}, {{90, 0, 0}, 90}, {{-90, 10, 20}, 270}, {{270, 100, 200}, 270}, {{90, 200, -70}, 90},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::Euler(c.in);
        Vector3 out = q.eulerAngles();
        EXPECT_NEAR(out.x, c.x, 1e-3f) << c.in << " -> " << out;
        // Exactly zero, not merely close: z is dropped by choice at the pole and its share moves
        // into y. The rotation check below proves that the share was not lost.
        EXPECT_EQ(out.z, 0.0f) << c.in << " -> " << out;
        EXPECT_LT(RotErrorDeg(Quaternion::Euler(out), q), 0.01) << c.in << " -> " << out;
    }
}

TEST(QuaternionTest, LookRotationKnownDirections) {
    struct Case {
        Vector3 dir;
        Quaternion expected;
    };
    // Negative because positive pitch looks down, while (1, 1, 1) points upwards. Its height is 1
    // out of a length of sqrt(3), which gives the sine. Equal x and z give the yaw of 45.
    const float pitchDiag = -std::asin(1.0f / std::sqrt(3.0f)) * Mathf::Rad2Deg();  // about -35.26
    const std::vector<Case> cases = {
        {Vector3::forward(), Quaternion::identity()},
        {Vector3::right(), Quaternion::Euler(0, 90, 0)},
        {Vector3::back(), Quaternion::Euler(0, 180, 0)},
        {Vector3::left(), Quaternion::Euler(0, 270, 0)},
        // Straight up or down: pitch only, no roll or yaw.
        {Vector3::up(), Quaternion(-0.70710678f, 0, 0, 0.70710678f)},
        {Vector3::down(), Quaternion(0.70710678f, 0, 0, 0.70710678f)},
        {Vector3{1, 1, 1}, Quaternion::Euler(pitchDiag, 45, 0)},
        {Vector3{0, 0, 5}, Quaternion::identity()},
        {Vector3{-2, 0, -2}, Quaternion::Euler(0, 225, 0)},
    };
    // The comparison with the expected quaternion also pins the roll, which the forward check
    // cannot see, since rolling about forward leaves forward in place. The directions of length
    // other than 1 show that length does not matter.
    for (const Case& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.dir);
        EXPECT_TRUE(IsUnitAndFinite(q)) << c.dir << " " << q;
        EXPECT_LT(RotErrorDeg(q, c.expected), 0.01) << c.dir << ": " << q << " expected " << c.expected;
        ExpectVecNear(q * Vector3::forward(), c.dir.normalized());
    }
}

TEST(QuaternionTest, LookRotationKeepsUpAsCloseAsPossible) {
    // The last direction is almost straight down but still has a small horizontal part, so it has
    // a definite yaw and must not be treated as the pole.
    const std::vector<Vector3> dirs = {{1, 0.5f, 0}, {-3, -1, 2}, {0.1f, 0.9f, 0.1f}, {0, -1, 0.01f}};
    for (Vector3 d : dirs) {
        Quaternion q = Quaternion::LookRotation(d);
        // Right stays horizontal and up stays on the upper side: no roll.
        EXPECT_NEAR(Vector3::Dot(q * Vector3::right(), Vector3::up()), 0.0f, 1e-5f) << d;
        // Without roll this value is the horizontal share of the direction. For (0, -1, 0.01) it
        // is about 0.01, small but still positive.
        EXPECT_GT(Vector3::Dot(q * Vector3::up(), Vector3::up()), 0.0f) << d;
        ExpectVecNear(q * Vector3::forward(), d.normalized());
    }
    // A custom up is honoured exactly when perpendicular to forward.
    Quaternion rolled = Quaternion::LookRotation(Vector3::forward(), Vector3::right());
    ExpectVecNear(rolled * Vector3::up(), Vector3::right());
    ExpectVecNear(rolled * Vector3::forward(), Vector3::forward());
    // A roll of +90 takes right to up, so taking up to right is a roll of -90, which is 270.
    EXPECT_LT(RotErrorDeg(rolled, Quaternion::Euler(0, 0, 270)), 0.01);
    // A slanted up is projected onto the plane perpendicular to forward.
    Quaternion slanted = Quaternion::LookRotation(Vector3::right(), Vector3{1, 1, 0});
    // Removing the part of (1, 1, 0) that lies along forward (1, 0, 0) leaves (0, 1, 0), which is
    // plain up.
    ExpectVecNear(slanted * Vector3::up(), Vector3::up());
}

TEST(QuaternionTest, LookRotationDegenerateInputsStayValid) {
    // A zero vector gives no direction to look along, so identity is the agreed result.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
    struct Case {
        Vector3 forward, up;
    };
    // Here up is parallel to forward, opposite to it or zero, so their cross product has no length
    // and cannot supply a right axis. The roll is then a free choice, so the loop checks just a
    // valid unit result and the forward direction.
    const std::vector<Case> cases = {
        {Vector3::up(), Vector3::up()},      {Vector3::down(), Vector3::up()}, {{0, 5, 0}, {0, -2, 0}},
        {Vector3::forward(), Vector3::forward()}, {{1, 1, 0}, {2, 2, 0}},    {Vector3::right(), Vector3::zero()},
        {Vector3::back(), Vector3::forward()},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(IsUnitAndFinite(q)) << c.forward << " up " << c.up << " -> " << q;
        ExpectVecNear(q * Vector3::forward(), c.forward.normalized());
    }
}

TEST(QuaternionTest, FromToRotationTakesFromOntoTo) {
    struct Case {
        Vector3 from, to;
    };
    // For exactly opposite vectors any perpendicular axis will do, so the checks accept any half
    // turn that lands on the target. The last pair is about 0.006 degrees short of opposite, where
    // the cross product is tiny but still has a direction.
    const std::vector<Case> cases = {
        {Vector3::forward(), Vector3::right()}, {Vector3::up(), {1, 1, 1}},        {{2, 0, 0}, {0, 0, -3}},
        {Vector3::forward(), Vector3::back()},  {Vector3::up(), Vector3::down()},  {Vector3::right(), Vector3::left()},
        {{1, 1, 1}, {-1, -1, -1}},              {{1, 2, 3}, {1, 2, 3}},            {{0.3f, -0.2f, 0.9f}, {-0.3f, 0.2f, -0.9f}},
        {{1, 0, 0}, {-1, 1e-4f, 0}},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        EXPECT_TRUE(IsUnitAndFinite(q)) << c.from << " -> " << c.to;
        // Snapping the nearly opposite pair to a plain half turn onto (-1, 0, 0) would miss y by
        // 1e-4, five times this tolerance.
        ExpectVecNear(q * c.from.normalized(), c.to.normalized(), 2e-5f);
        // The shortest such rotation turns by exactly the angle between them.
        EXPECT_NEAR(RotErrorDeg(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 0.01)
            << c.from << " -> " << c.to;
    }
    // With no source direction there is nothing to turn from, so the result is identity.
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
}

TEST(QuaternionTest, SlerpEndsClampAndShortestPath) {
    Quaternion a = Quaternion::Euler(10, 20, 30);
    Quaternion b = Quaternion::Euler(-40, 100, 5);
    double total = RotErrorDeg(a, b);
    EXPECT_LT(RotErrorDeg(Quaternion::Slerp(a, b, 0), a), 1e-3);
    EXPECT_LT(RotErrorDeg(Quaternion::Slerp(a, b, 1), b), 1e-3);
    // Factors outside 0 to 1 are clamped: 2 ends at b, and -1 on the next line ends at a.
    EXPECT_LT(RotErrorDeg(Quaternion::Slerp(a, b, 2), b), 1e-3);
    EXPECT_LT(RotErrorDeg(Quaternion::Slerp(a, b, -1), a), 1e-3);
    // Constant angular speed: a quarter of the way is a quarter of the angle.
    for (float t : {0.25f, 0.5f, 0.75f}) {
        // Both distances are checked because a point off the arc could still be the right distance
        // from a. They add up to the total only on the shortest path.
        Quaternion m = Quaternion::Slerp(a, b, t);
        EXPECT_NEAR(RotErrorDeg(a, m), total * t, 1e-3) << t;
        EXPECT_NEAR(RotErrorDeg(m, b), total * (1 - t), 1e-3) << t;
    }
    // Unclamped extrapolates along the same great circle.
    EXPECT_NEAR(RotErrorDeg(a, Quaternion::SlerpUnclamped(a, b, 1.5f)), total * 1.5, 1e-2);

    // -q is the same rotation: interpolation must not take the long way round.
    Quaternion from = Quaternion::identity();
    Quaternion to = Quaternion::AngleAxis(90, Vector3::up());
    // The dot product with identity is now negative, about -0.71. Interpolating without flipping a
    // sign would go the long way and reach -135 degrees about up at the halfway point, not 45.
    Quaternion negTo{-to.x, -to.y, -to.z, -to.w};
    Quaternion half = Quaternion::AngleAxis(45, Vector3::up());
    EXPECT_LT(RotErrorDeg(Quaternion::Slerp(from, negTo, 0.5f), half), 1e-3);
    // Lerp can be held to the Slerp result here because, by symmetry, the two agree at the
    // midpoint. At other factors between the ends they differ slightly.
    EXPECT_LT(RotErrorDeg(Quaternion::Lerp(from, negTo, 0.5f), half), 1e-3);
    EXPECT_LT(RotErrorDeg(Quaternion::Lerp(from, to, 3.0f), to), 1e-3);
    // Lerp has to normalize its result: a plain blend of these two at 0.3 has a length of about
    // 0.94.
    EXPECT_TRUE(IsUnitAndFinite(Quaternion::Lerp(from, to, 0.3f)));
    // Nearly equal inputs do not blow up.
    Quaternion tiny = Quaternion::AngleAxis(1e-4f, Vector3::right());
    // The dot product of these inputs rounds to 1 in float, so the angle between them reads as 0
    // and the usual division by its sine would be a division by zero.
    EXPECT_TRUE(IsUnitAndFinite(Quaternion::Slerp(from, tiny, 0.5f)));
}

TEST(QuaternionTest, RotateTowardsStepsByAtMostMaxDegrees) {
    Quaternion from = Quaternion::Euler(0, 0, 0);
    Quaternion to = Quaternion::Euler(0, 120, 0);
    struct Case {
        float maxDeg;
        double expectedFromStart;
    };
    // A step of 0 stays at the start, 119 stops just short, and 500 must stop at the target
    // instead of overshooting it.
    const std::vector<Case> cases = {{0, 0}, {30, 30}, {119, 119}, {120, 120}, {500, 120}};
    for (const Case& c : cases) {
        Quaternion r = Quaternion::RotateTowards(from, to, c.maxDeg);
        EXPECT_NEAR(RotErrorDeg(from, r), c.expectedFromStart, 1e-2) << c.maxDeg;
        // Always on the path towards the target.
        EXPECT_NEAR(RotErrorDeg(r, to), 120.0 - c.expectedFromStart, 1e-2) << c.maxDeg;
    }
    // Already there: returns the target itself.
    EXPECT_EQ(Quaternion::RotateTowards(to, to, 5), to);
}

TEST(QuaternionTest, AngleBetweenRotations) {
    struct Case {
        float angle, expected;
    };
    // The result is the unsigned shortest angle: 270 reads as 90 the other way round, 360 as no
    // turn, and -45 as 45.
    const std::vector<Case> cases = {{1, 1}, {30, 30}, {90, 90}, {179, 179}, {180, 180}, {270, 90}, {360, 0}, {-45, 45}};
    Vector3 axis = Vector3{1, 2, -1}.normalized();
    for (const Case& c : cases) {
        Quaternion q = Quaternion::AngleAxis(c.angle, axis);
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), c.expected, 1e-3f) << c.angle;
        Quaternion base = Quaternion::Euler(20, 30, 40);
        // Since q is the right operand, base cancels out of the relative rotation and the expected
        // angle stays the same.
        EXPECT_NEAR(Quaternion::Angle(base, base * q), c.expected, 1e-2f) << c.angle;
    }
    EXPECT_EQ(Quaternion::Angle(Quaternion::Euler(5, 6, 7), Quaternion::Euler(5, 6, 7)), 0.0f);
    // Rotations equal under == (within about 0.16 degrees) read as 0, as the engine always has.
    EXPECT_EQ(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.1f, Vector3::up())), 0.0f);
    // Just outside the dead zone the real angle has to come back, not 0.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.2f, Vector3::up())), 0.2f, 1e-3f);
}

TEST(QuaternionTest, InverseUndoesRotation) {
    const std::vector<Quaternion> qs = {Quaternion::identity(), Quaternion::Euler(10, 20, 30),
                                        Quaternion::Euler(90, 0, 0), Quaternion::AngleAxis(180, Vector3{1, 1, 0}),
                                        Quaternion::Euler(-300, 45, 720)};
    for (Quaternion q : qs) {
        // Both orders are checked, since an inverse has to cancel from the left and from the
        // right.
        EXPECT_LT(RotErrorDeg(Quaternion::Inverse(q) * q, Quaternion::identity()), 1e-3) << q;
        EXPECT_LT(RotErrorDeg(q * Quaternion::Inverse(q), Quaternion::identity()), 1e-3) << q;
        ExpectVecNear(Quaternion::Inverse(q) * (q * Vector3{1, -2, 3}), Vector3{1, -2, 3}, 1e-5f);
    }
    // Inverse of a non-unit quaternion still undoes it.
    Quaternion scaled{0, 0, 0, 2};
    // The inverse is the conjugate divided by the squared length, 4, so its w is 0.5 and the
    // product's w is 1.
    EXPECT_EQ(Quaternion::Inverse(scaled) * scaled, Quaternion::identity());
}

TEST(QuaternionTest, AngleAxisRoundTrip) {
    struct Case {
        float angle;
        Vector3 axis;
    };
    const std::vector<Case> cases = {{30, Vector3::up()}, {170, {1, 1, 1}}, {250, {0, 0, -2}}, {90, Vector3::right()}};
    for (const Case& c : cases) {
        Quaternion q = Quaternion::AngleAxis(c.angle, c.axis);
        // Starting from -1, which is outside the allowed range, shows that the call really wrote
        // the angle.
        float angle = -1;
        Vector3 axis;
        q.ToAngleAxis(angle, axis);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LE(angle, 360.0f);
        EXPECT_NEAR(axis.magnitude(), 1.0f, 1e-5f);
        // Angle and axis may come back as another pair: 250 about -z is the same rotation as 110
        // about +z. So the rebuilt rotation is compared, not the pair.
        EXPECT_LT(RotErrorDeg(Quaternion::AngleAxis(angle, axis), q), 1e-3) << c.angle;
    }
    float angle = -1;
    Vector3 axis;
    // Identity has no axis of its own, so a fixed one, right, is returned with angle 0 and callers
    // still get a unit vector.
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3::right());
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero()), Quaternion::identity());
}

TEST(QuaternionTest, NormalizeAndEquality) {
    EXPECT_EQ(Quaternion::Normalize(Quaternion(0, 0, 0, 0)), Quaternion::identity());
    Quaternion n = Quaternion(1, 2, 3, 4).normalized();
    EXPECT_NEAR(Quaternion::Dot(n, n), 1.0f, 1e-6f);
    Quaternion q = Quaternion::Euler(10, 20, 30);
    // Negating all four components gives the same rotation, and == has to treat it so. One degree
    // of difference, on the next line, must still count as unequal.
    EXPECT_EQ(q, Quaternion(-q.x, -q.y, -q.z, -q.w));
    EXPECT_NE(q, Quaternion::Euler(10, 20, 31));
    EXPECT_EQ(Quaternion().w, 1.0f);  // default is identity, not a zero quaternion
    EXPECT_EQ(Quaternion::identity().ToString(), "(0.00000, 0.00000, 0.00000, 1.00000)");
}

}  // namespace
}  // namespace engine
