// Left-handed matrix, vector and quaternion helpers with the conventions of the recorder software's
// 3D views: row vectors multiplied on the left (v' = v * M), translation in the fourth row, depth
// 0..1 after projection. Single precision throughout; a zero vector normalises to zero.
#pragma once

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

// m[row][column].
struct Matrix4 {
    float m[4][4] = {};

    bool operator==(const Matrix4& other) const;
};

Vector3 Vec3Add(const Vector3& a, const Vector3& b);
Vector3 Vec3Subtract(const Vector3& a, const Vector3& b);
Vector3 Vec3Scale(const Vector3& a, float s);
float Vec3Dot(const Vector3& a, const Vector3& b);
Vector3 Vec3Cross(const Vector3& a, const Vector3& b);
float Vec3Length(const Vector3& a);
// The vector of length 1 in the direction of a; the zero vector stays zero.
Vector3 Vec3Normalize(const Vector3& a);
// (a, 1) * m divided by the resulting w.
Vector3 Vec3TransformCoord(const Vector3& a, const Matrix4& m);

Matrix4 MatrixIdentity();
// a * b: the transform of a followed by that of b.
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
// The inverse; false (and *out untouched) for a singular matrix.
bool MatrixInverse(const Matrix4& a, Matrix4* out);
Matrix4 MatrixTranslation(float x, float y, float z);
Matrix4 MatrixRotationX(float angle);
Matrix4 MatrixRotationY(float angle);
Matrix4 MatrixRotationZ(float angle);
Matrix4 MatrixRotationQuaternion(const Quaternion& q);
// The view transform of an eye at `eye` looking at `at` with `up` roughly upwards.
Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
// yScale = 1/tan(fovY/2), xScale = yScale/aspect; depth zn..zf maps to 0..1. A negative field of
// view turns the picture by a half turn, a negative aspect mirrors it left to right.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf);

// The turn by `angle` about `axis` (normalised here; a zero axis gives no turn).
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle);
