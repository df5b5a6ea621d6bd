/*
 * Builds, inverts and takes apart 4x4 transforms. TRS does the work for Translate, Rotate, Scale
 * and LookAt, while the projections fill their entries directly and fall back to the zero matrix
 * on degenerate ranges. inverse and determinant share one cofactor routine, and rotation and
 * lossyScale share one sign test, so both put a mirror on the x axis. Products that could overflow
 * or cancel in float are mostly formed in double and narrowed at the end.
 */
#include "engine/core/Matrix4x4.h"

#include <cmath>

namespace engine {

Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s) {
    // The matrix terms below hold only for a unit quaternion; an all-zero q becomes identity here.
    q = q.normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    // Each column is a rotated axis times that axis's scale, so scaling happens before rotation. A
    // 90 degree turn about y has yy = wy = 0.5, giving m[0] = 0, m[2] = -s.x and m[8] = s.z: +Z
    // goes to +X.
    r.m[0] = (1.0f - 2.0f * (yy + zz)) * s.x;
    r.m[1] = 2.0f * (xy + wz) * s.x;
    r.m[2] = 2.0f * (xz - wy) * s.x;
    r.m[4] = 2.0f * (xy - wz) * s.y;
    r.m[5] = (1.0f - 2.0f * (xx + zz)) * s.y;
    r.m[6] = 2.0f * (yz + wx) * s.y;
    r.m[8] = 2.0f * (xz + wy) * s.z;
    r.m[9] = 2.0f * (yz - wx) * s.z;
    r.m[10] = (1.0f - 2.0f * (xx + yy)) * s.z;
    r.m[12] = pos.x;
    r.m[13] = pos.y;
    r.m[14] = pos.z;
    r.m[15] = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v) { return TRS(v, Quaternion::identity(), Vector3::one()); }
Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }
Matrix4x4 Matrix4x4::Scale(Vector3 v) { return TRS(Vector3::zero(), Quaternion::identity(), v); }

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    // Cotangent of half the field of view: 90 degrees gives about 1, and 0 degrees gives infinity,
    // which the next test catches.
    double f = 1.0 / std::tan(fovDeg * Mathf::Deg2Rad() * 0.5);
    // Degenerate frusta give the zero matrix (draws nothing) instead of infinities.
    if (!std::isfinite(f) || aspect == 0.0f || zNear == zFar) return zero();
    // Negative when zFar > zNear, which gives the z terms their GL signs.
    double depth = static_cast<double>(zNear) - zFar;
    Matrix4x4 r;
    r(0, 0) = static_cast<float>(f / aspect);
    r(1, 1) = static_cast<float>(f);
    // With near 1 and far 3, depth is -2 and the z row is (-2, -3). View z = -1 gives -1 over w =
    // 1, and z = -3 gives 3 over w = 3, so NDC runs from -1 to 1.
    r(2, 2) = static_cast<float>((static_cast<double>(zFar) + zNear) / depth);
    r(2, 3) = static_cast<float>(2.0 * zFar * zNear / depth);
    // Makes w equal to -z, so the later divide shrinks distant points; r(3, 3) must stay 0.
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    if (left == right || bottom == top || zNear == zFar) return zero();
    double w = static_cast<double>(right) - left;
    double h = static_cast<double>(top) - bottom;
    double d = static_cast<double>(zFar) - zNear;
    Matrix4x4 r;
    // Scale and offset together map each range to -1..1. For left 0 and right 800 they are 0.0025
    // and -1, so x = 800 lands on 1.
    r(0, 0) = static_cast<float>(2.0 / w);
    r(1, 1) = static_cast<float>(2.0 / h);
    // Negative because view space looks down -Z: near 1 and far 3 give z' = -z - 2, taking -1 to
    // -1 and -3 to 1.
    r(2, 2) = static_cast<float>(-2.0 / d);
    r(0, 3) = static_cast<float>(-(static_cast<double>(right) + left) / w);
    r(1, 3) = static_cast<float>(-(static_cast<double>(top) + bottom) / h);
    r(2, 3) = static_cast<float>(-(static_cast<double>(zFar) + zNear) / d);
    r(3, 3) = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 eye, Vector3 target, Vector3 up) {
    // When target equals eye the direction is zero, LookRotation returns identity, and only the
    // move to eye remains.
    return TRS(eye, Quaternion::LookRotation(target - eye, up), Vector3::one());
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) r.m[row * 4 + c] = m[c * 4 + row];
    }
    return r;
}

namespace {

// Cofactors of a 4x4 matrix (any consistent layout), in double; returns the determinant.
double Adjugate(const float* mf, double* inv) {
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = mf[i];
    // These are not yet divided by the determinant. Row-major or column-major input works alike,
    // because the inverse of a transpose is the transpose of the inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first four entries, reusing the cofactors just computed.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

// Triple product a . (b x c); a negative sign means the three columns mirror. In float, columns of
// length 1e-16 would underflow to 0 and lose that sign.
double Det3(Vector3 a, Vector3 b, Vector3 c) {
    return static_cast<double>(a.x) * (static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y) -
           static_cast<double>(a.y) * (static_cast<double>(b.x) * c.z - static_cast<double>(b.z) * c.x) +
           static_cast<double>(a.z) * (static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x);
}

}  // namespace

Matrix4x4 Matrix4x4::inverse() const {
    double inv[16];
    double det = Adjugate(m, inv);
    // Only an exact zero counts as singular, so a tiny but valid scale still inverts.
    if (det == 0.0 || !std::isfinite(det)) return zero();
    Matrix4x4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    return r;
}

float Matrix4x4::determinant() const {
    double inv[16];
    // Narrowing can round to 0 where inverse() still succeeds, as with a uniform scale of 1e-16,
    // so a zero here does not prove the matrix singular.
    return static_cast<float>(Adjugate(m, inv));
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector3 r = MultiplyPoint3x4(p);
    // The bottom row gives w. It is 1 for a TRS matrix, so the divide changes nothing there; under
    // Perspective it is -p.z.
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w != 0.0f) r /= w;
    return r;
}

Quaternion Matrix4x4::rotation() const {
    Vector3 c0 = GetColumn(0).xyz(), c1 = GetColumn(1).xyz(), c2 = GetColumn(2).xyz();
    // Flipping x turns a mirrored basis into a proper rotation. lossyScale negates the same axis,
    // so the two recombine even if the mirror was set on y: scale (1, -1, 1) reads back as half a
    // turn about z with scale (-1, 1, 1).
    if (Det3(c0, c1, c2) < 0.0) c0 = -c0;
    c0.Normalize();
    c1.Normalize();
    c2.Normalize();
    // A zero column has no direction to build a basis from. Columns are normalized but not made
    // orthogonal, so a sheared matrix does not give a true basis.
    if (c0 == Vector3::zero() || c1 == Vector3::zero() || c2 == Vector3::zero()) return Quaternion::identity();
    return detail::QuaternionFromBasis(c0, c1, c2);
}

Vector3 Matrix4x4::lossyScale() const {
    Vector3 c0 = GetColumn(0).xyz(), c1 = GetColumn(1).xyz(), c2 = GetColumn(2).xyz();
    Vector3 s{c0.magnitude(), c1.magnitude(), c2.magnitude()};
    // Lengths lose the sign, so the determinant restores it on x, matching rotation().
    if (Det3(c0, c1, c2) < 0.0) s.x = -s.x;
    return s;
}

std::string Matrix4x4::ToString() const {
    std::string out;
    for (int row = 0; row < 4; ++row) {
        // Prints by row, although storage runs by column.
        out += fmt::format("{:.5f}\t{:.5f}\t{:.5f}\t{:.5f}\n", (*this)(row, 0), (*this)(row, 1), (*this)(row, 2),
                           (*this)(row, 3));
    }
    return out;
}

}  // namespace engine
