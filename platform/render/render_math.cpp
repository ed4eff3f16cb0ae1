/*
 * Vector, matrix and quaternion arithmetic for placing points and cameras in 3D. Points are row
 * vectors multiplied from the left, so translation sits in the fourth row and the first factor of
 * a product is applied first. The rotation, view and projection builders all follow that layout,
 * and their results are meant to be chained with the product and applied with the point transform,
 * which also does the perspective divide. Nothing is shared between calls. Angles are in radians,
 * and the camera builders are left-handed, looking along +z.
 */
#include "platform/render/render_math.h"

#include <cmath>

namespace {

// Sine and cosine of the single value, computed wide and narrowed, so that every build gives the
// same bits.
float Sin(float a) {
    return static_cast<float>(std::sin(static_cast<double>(a)));
}
float Cos(float a) {
    return static_cast<float>(std::cos(static_cast<double>(a)));
}

} // namespace

bool Matrix4::operator==(const Matrix4& other) const {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // An exact comparison without tolerance: 0 and -0 count as equal, while a matrix
            // holding a NaN differs even from itself.
            if (m[r][c] != other.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

Vector3 Vec3Add(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 Vec3Subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 Vec3Scale(const Vector3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Vec3Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Anti-commutative: x cross y gives +z, y cross x gives -z. MatrixLookAtLH depends on this
// argument order for its handedness.
Vector3 Vec3Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Length(const Vector3& a) {
    return std::sqrt(Vec3Dot(a, a));
}

// A vector of length zero comes back as zero rather than NaN, also when its squares underflow.
// Callers must therefore not assume a unit result.
Vector3 Vec3Normalize(const Vector3& a) {
    const float length = Vec3Length(a);
    if (length == 0.0f) {
        return {};
    }
    return {a.x / length, a.y / length, a.z / length};
}

// Treats a as a point with w = 1, so translation is included; a direction would be shifted wrongly
// by it.
Vector3 Vec3TransformCoord(const Vector3& a, const Matrix4& m) {
    float out[4];
    for (int c = 0; c < 4; ++c) {
        out[c] = a.x * m.m[0][c] + a.y * m.m[1][c] + a.z * m.m[2][c] + m.m[3][c];
    }
    // With w = 0 there is no finite point to divide down to, so the undivided coordinates are
    // returned and the caller gets no signal.
    if (out[3] == 0.0f) {
        return {out[0], out[1], out[2]};
    }
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Writes only the diagonal and relies on a new Matrix4 starting as zeros, as do the builders that
// begin here.
Matrix4 MatrixIdentity() {
    Matrix4 out;
    for (int i = 0; i < 4; ++i) {
        out.m[i][i] = 1.0f;
    }
    return out;
}

// Order matters. Translation by (1, 0, 0) times a quarter turn about z takes the origin to (1, 0,
// 0) and then to (0, 1, 0); with the factors swapped it ends at (1, 0, 0).
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
        }
    }
    return out;
}

bool MatrixInverse(const Matrix4& a, Matrix4* out) {
    // Cofactors in double: the camera bases are near-orthonormal, but a caller may hand any matrix.
    double s[16];
    // Flattened as s[4 * row + column]. Working from this copy lets out point at a itself.
    for (int i = 0; i < 16; ++i) {
        s[i] = a.m[i / 4][i % 4];
    }
    double inv[16];
    // inv collects the cofactors already transposed: inv[4], in row 1 and column 0, belongs to
    // s[1], in row 0 and column 1.
    inv[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] + s[9] * s[7] * s[14] +
             s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
    inv[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] - s[8] * s[7] * s[14] -
             s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
    inv[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] + s[8] * s[7] * s[13] +
             s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
    inv[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] - s[8] * s[6] * s[13] -
              s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
    inv[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] - s[9] * s[3] * s[14] -
             s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
    inv[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] + s[8] * s[3] * s[14] +
             s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
    inv[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] - s[8] * s[3] * s[13] -
             s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
    inv[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] + s[8] * s[2] * s[13] +
              s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
    inv[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] +
             s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
    inv[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] - s[4] * s[3] * s[14] -
             s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
    inv[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] + s[4] * s[3] * s[13] +
              s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
    inv[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] - s[4] * s[2] * s[13] -
              s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
    inv[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] - s[5] * s[3] * s[10] -
             s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
    inv[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] +
             s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
    inv[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] -
              s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
    inv[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] +
              s[8] * s[1] * s[6] - s[8] * s[2] * s[5];
    // Expands along the first row of s, whose cofactors lie in the first column of inv.
    const double det = s[0] * inv[0] + s[1] * inv[4] + s[2] * inv[8] + s[3] * inv[12];
    // Only an exact zero counts as singular, so a nearly singular matrix passes and may yield huge
    // entries. The finite test also stops NaN and infinity. On failure out is left untouched.
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        out->m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
    }
    return true;
}

Matrix4 MatrixTranslation(float x, float y, float z) {
    Matrix4 out = MatrixIdentity();
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

Matrix4 MatrixRotationX(float angle) {
    const float c = Cos(angle), s = Sin(angle);
    Matrix4 out = MatrixIdentity();
    // A positive angle turns +y towards +z.
    out.m[1][1] = c;
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
    return out;
}

Matrix4 MatrixRotationY(float angle) {
    const float c = Cos(angle), s = Sin(angle);
    Matrix4 out = MatrixIdentity();
    out.m[0][0] = c;
    // The minus sign is above the diagonal here, unlike for x and z: a positive angle turns +z
    // towards +x.
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
    return out;
}

Matrix4 MatrixRotationZ(float angle) {
    const float c = Cos(angle), s = Sin(angle);
    Matrix4 out = MatrixIdentity();
    out.m[0][0] = c;
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
    return out;
}

// Expects a unit quaternion and does not normalise. For a quarter turn about z, z = w = 0.7071, so
// m[0][0] = 1 - 2 * 0.5 = 0 and m[0][1] = 2 * 0.5 = 1, matching MatrixRotationZ.
Matrix4 MatrixRotationQuaternion(const Quaternion& q) {
    Matrix4 out = MatrixIdentity();
    out.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    out.m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
    out.m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
    out.m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
    out.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    out.m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
    out.m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
    out.m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
    out.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return out;
}

Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    // If eye equals at, this axis is zero and so are the two derived from it, which leaves a
    // singular matrix. An up parallel to the view direction likewise loses the x and y axes.
    const Vector3 zaxis = Vec3Normalize(Vec3Subtract(at, eye));
    const Vector3 xaxis = Vec3Normalize(Vec3Cross(up, zaxis));
    // Needs no normalising: the cross product of two perpendicular unit vectors has length one.
    const Vector3 yaxis = Vec3Cross(zaxis, xaxis);
    Matrix4 out = MatrixIdentity();
    const Vector3 axes[3] = {xaxis, yaxis, zaxis};
    for (int c = 0; c < 3; ++c) {
        // The axes fill columns, the transpose of the camera's own rotation and thus its inverse.
        // The fourth row then moves eye to the origin.
        out.m[0][c] = axes[c].x;
        out.m[1][c] = axes[c].y;
        out.m[2][c] = axes[c].z;
        out.m[3][c] = -Vec3Dot(axes[c], eye);
    }
    return out;
}

// Needs zf different from zn, and a nonzero aspect and fovY, or the divisions below break down.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / static_cast<float>(std::tan(static_cast<double>(fovY / 2.0f)));
    const float xScale = yScale / aspect;
    Matrix4 out;
    out.m[0][0] = xScale;
    out.m[1][1] = yScale;
    // Maps depth zn to 0 and zf to 1 after the divide by w. With zn = 1 and zf = 5 the terms are
    // 1.25 and -1.25: z = 1 gives 0, z = 5 gives (6.25 - 1.25) / 5 = 1, and z = 2 already gives
    // 0.625.
    out.m[2][2] = zf / (zf - zn);
    // Copies view-space z into w, which Vec3TransformCoord then divides by.
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zn * zf / (zf - zn);
    return out;
}

// The axis may have any length. A zero axis leaves only w, which MatrixRotationQuaternion turns
// into the identity, since w appears there only multiplied by x, y or z.
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle) {
    const Vector3 n = Vec3Normalize(axis);
    const float s = Sin(angle / 2.0f);
    return {n.x * s, n.y * s, n.z * s, Cos(angle / 2.0f)};
}
