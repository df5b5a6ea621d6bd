#include "engine/core/Quaternion.h"

#include <cmath>

namespace engine {

namespace {

// Rotations are computed in double and stored as float: Euler round trips and small-angle
// readings stay accurate to well under a hundredth of a degree.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg2Rad = kPi / 180.0;
constexpr double kRad2Deg = 180.0 / kPi;

struct DQuat {
    double x, y, z, w;
};

DQuat ToD(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

Quaternion ToF(DQuat q) {
    double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(n > 0.0) || !std::isfinite(n)) return Quaternion::identity();
    return {static_cast<float>(q.x / n), static_cast<float>(q.y / n), static_cast<float>(q.z / n),
            static_cast<float>(q.w / n)};
}

struct DVec {
    double x, y, z;
};

DVec Cross(DVec a, DVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(DVec a, DVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(DVec a) { return std::sqrt(Dot(a, a)); }

// Unit direction, or false when v is zero or not finite.
bool UnitD(Vector3 v, DVec& out) {
    DVec d{v.x, v.y, v.z};
    double len = Length(d);
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    out = {d.x / len, d.y / len, d.z / len};
    return true;
}

DVec AnyPerpendicularD(DVec n) {
    DVec other = std::fabs(n.x) < 0.9 ? DVec{1, 0, 0} : DVec{0, 1, 0};
    DVec p = Cross(n, other);
    double len = Length(p);
    return {p.x / len, p.y / len, p.z / len};
}

// Rotation whose columns are the orthonormal basis (right, up, forward).
DQuat FromBasisD(DVec r, DVec u, DVec f) {
    double m00 = r.x, m10 = r.y, m20 = r.z;
    double m01 = u.x, m11 = u.y, m21 = u.z;
    double m02 = f.x, m12 = f.y, m22 = f.z;
    double trace = m00 + m11 + m22;
    DQuat q{};
    if (trace > 0.0) {
        double s = 0.5 / std::sqrt(trace + 1.0);
        q = {(m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25 / s};
    } else if (m00 > m11 && m00 > m22) {
        double s = 2.0 * std::sqrt(1.0 + m00 - m11 - m22);
        q = {0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        double s = 2.0 * std::sqrt(1.0 + m11 - m00 - m22);
        q = {(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        double s = 2.0 * std::sqrt(1.0 + m22 - m00 - m11);
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s};
    }
    return q;
}

DQuat FromToD(DVec f, DVec t) {
    double d = Dot(f, t);
    DVec c = Cross(f, t);
    double w = 1.0 + d;
    if (w < 0.0) w = 0.0;
    if (Dot(c, c) + w * w < 1e-20) {
        // Exactly opposite: half a turn about any perpendicular axis.
        DVec axis = AnyPerpendicularD(f);
        return {axis.x, axis.y, axis.z, 0.0};
    }
    return {c.x, c.y, c.z, w};
}

// Wraps degrees into [0, 360) as a float (never 360 after rounding, never -0).
float WrapDegrees(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) r += 360.0;
    float f = static_cast<float>(r);
    if (f >= 360.0f || f == 0.0f) f = 0.0f;
    return f;
}

}  // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
    double hx = x * kDeg2Rad * 0.5, hy = y * kDeg2Rad * 0.5, hz = z * kDeg2Rad * 0.5;
    double sx = std::sin(hx), cx = std::cos(hx);
    double sy = std::sin(hy), cy = std::cos(hy);
    double sz = std::sin(hz), cz = std::cos(hz);
    // AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward), expanded.
    DQuat q{cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
    return ToF(q);
}

Vector3 Quaternion::eulerAngles() const {
    DQuat q = ToD(*this);
    double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(n > 0.0) || !std::isfinite(n)) return Vector3::zero();
    q = {q.x / n, q.y / n, q.z / n, q.w / n};

    // Rotation matrix R = Ry * Rx * Rz; entries named Rrc.
    double r00 = 1 - 2 * (q.y * q.y + q.z * q.z), r01 = 2 * (q.x * q.y - q.w * q.z), r02 = 2 * (q.x * q.z + q.w * q.y);
    double r10 = 2 * (q.x * q.y + q.w * q.z), r11 = 1 - 2 * (q.x * q.x + q.z * q.z), r12 = 2 * (q.y * q.z - q.w * q.x);
    double r20 = 2 * (q.x * q.z - q.w * q.y), r21 = 2 * (q.y * q.z + q.w * q.x), r22 = 1 - 2 * (q.x * q.x + q.y * q.y);

    // r12 = -sin x, and (r10, r11) = cos x * (sin z, cos z): atan2 stays accurate near the poles.
    double sx = -r12;
    double cx = std::hypot(r10, r11);
    double ex, ey, ez;
    if (cx < 1e-5) {
        // Gimbal pole: only y - z (x = 90) or y + z (x = -90) is defined; put all of it in y.
        // Dropping the rest costs under 0.001 degrees at this threshold.
        ex = sx > 0 ? 90.0 : -90.0;
        ey = (sx > 0 ? std::atan2(r01 - r20, r00 + r21) : std::atan2(-(r01 + r20), r00 - r21)) * kRad2Deg;
        ez = 0.0;
    } else {
        // In double the 1 / cos x amplification near the poles stays far below float precision.
        ex = std::atan2(sx, cx) * kRad2Deg;
        ey = std::atan2(r02, r22) * kRad2Deg;
        ez = std::atan2(r10, r11) * kRad2Deg;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    DVec a;
    if (!UnitD(axis, a)) return identity();
    double h = angleDeg * kDeg2Rad * 0.5;
    double s = std::sin(h);
    return ToF({a.x * s, a.y * s, a.z * s, std::cos(h)});
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    DQuat q = ToD(Normalize(*this));
    double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    angleDeg = static_cast<float>(2.0 * std::atan2(s, q.w) * kRad2Deg);
    if (s > 1e-7) {
        axis = {static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s)};
    } else {
        axis = Vector3::right();
    }
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    DVec f;
    if (!UnitD(forward, f)) return identity();
    DVec u;
    DVec r{0, 0, 0};
    bool haveUp = UnitD(up, u);
    if (haveUp) r = Cross(u, f);
    double rLen = Length(r);
    if (!haveUp || rLen < 1e-6) {
        // No usable up: the shortest turn from +Z (looking straight up pitches back, no roll).
        return ToF(FromToD({0, 0, 1}, f));
    }
    r = {r.x / rLen, r.y / rLen, r.z / rLen};
    DVec u2 = Cross(f, r);
    return ToF(FromBasisD(r, u2, f));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    DVec f, t;
    if (!UnitD(from, f) || !UnitD(to, t)) return identity();
    return ToF(FromToD(f, t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    DQuat qa = ToD(Normalize(a));
    DQuat qb = ToD(Normalize(b));
    double cosT = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    if (cosT < 0.0) {
        // Shortest path.
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        cosT = -cosT;
    }
    double wa, wb;
    if (cosT > 0.9999999) {
        wa = 1.0 - t;
        wb = t;
    } else {
        double theta = std::acos(cosT);
        double sinT = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / sinT;
        wb = std::sin(t * theta) / sinT;
    }
    return ToF({qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    double s = Dot(a, b) < 0.0f ? -1.0 : 1.0;
    double u = 1.0 - t;
    return ToF({a.x * u + s * b.x * t, a.y * u + s * b.y * t, a.z * u + s * b.z * t, a.w * u + s * b.w * t});
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = Mathf::Min(Mathf::Abs(Dot(a, b)), 1.0f);
    if (d > 1.0f - 1e-6f) return 0.0f;
    // From the relative rotation by atan2: acos of a float dot loses small angles.
    DQuat qa = ToD(Inverse(a));
    DQuat qb = ToD(b);
    DQuat r{qa.w * qb.x + qa.x * qb.w + qa.y * qb.z - qa.z * qb.y, qa.w * qb.y + qa.y * qb.w + qa.z * qb.x - qa.x * qb.z,
            qa.w * qb.z + qa.z * qb.w + qa.x * qb.y - qa.y * qb.x, qa.w * qb.w - qa.x * qb.x - qa.y * qb.y - qa.z * qb.z};
    double s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return static_cast<float>(2.0 * std::atan2(s, std::fabs(r.w)) * kRad2Deg);
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (!(n > 0.0f)) return identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) { return ToF(ToD(q)); }

namespace detail {
Quaternion QuaternionFromBasis(Vector3 right, Vector3 up, Vector3 forward) {
    return ToF(FromBasisD({right.x, right.y, right.z}, {up.x, up.y, up.z}, {forward.x, forward.y, forward.z}));
}
}  // namespace detail

}  // namespace engine
