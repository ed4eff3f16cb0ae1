/*
 * Checks the matrix, vector and quaternion helpers against values worked out by hand, within a
 * small tolerance. The expected numbers fix the conventions: vectors are rows multiplied from the
 * left, translation sits in the fourth row, axes are left-handed and projected depth runs from 0
 * to 1. Many cases build a matrix and push a point through Vec3TransformCoord, so a fault there
 * can fail several tests at once.
 */
#include "platform/render/render_math.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Taking the array by reference to its exact size lets callers pass a nested brace list. A row
// with too few values is filled with zeros without any error, so write out all four.
void ExpectMatrixNear(const Matrix4& actual, const float (&expected)[4][4], float tolerance = 1e-6f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "row " << r << " column " << c;
        }
    }
}

// Failures are reported at these lines rather than at the caller's, so a looping caller needs its
// own trace to show which case failed.
void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(RenderMath, LookAtBuildsTheLeftHandedViewTransform) {
    // Eye behind the origin looking forward: no turn, the world moves 4 forward.
    ExpectMatrixNear(MatrixLookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0}),
                     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 4, 1}});
    // Eye on +x looking at the origin: forward is -x, right is +z (left-handed), up stays y.
    ExpectMatrixNear(MatrixLookAtLH({3, 0, 0}, {0, 0, 0}, {0, 1, 0}),
                     {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 3, 1}});
    // The point looked at lands on the forward axis at the eye's distance.
    const Matrix4 view = MatrixLookAtLH({1, 2, 3}, {-1, 0, 4}, {0, 1, 0});
    // The offset from eye to target is (-2, -2, 1), whose length is 3, hence z 3.
    ExpectVectorNear(Vec3TransformCoord({-1, 0, 4}, view), {0, 0, 3}, 1e-5f);
}

TEST(RenderMath, PerspectiveMapsDepthToZeroOneAndScalesByTheFieldOfView) {
    // fov 90 degrees: yScale 1; aspect 2: xScale 0.5; zn 1, zf 3.
    ExpectMatrixNear(MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 2.0f, 1.0f, 3.0f),
                     {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.5f, 1}, {0, 0, -1.5f, 0}});
    // Depth is (z * zf - zn * zf) / (zf - zn) / z: z 0.5 gives 0 and z 10 gives 95 / 9.5 / 10 = 1.
    const Matrix4 p = MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 1.0f, 0.5f, 10.0f);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 0.5f}, p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 10.0f}, p).z, 1.0f, 1e-6f);
}

TEST(RenderMath, NegativeFieldOfViewTurnsAndNegativeAspectMirrors) {
    // z is positive, so the divide by it keeps the signs of x and y, and any flip comes from the
    // matrix.
    const Vector3 upperRight{1, 1, 2};
    struct Case {
        const char* what;
        float fov, aspect;
        float sx, sy; // signs of the projected x and y
    } cases[] = {
        {"upright", 1.0f, 4.0f / 3, 1, 1},
        {"mirrored", 1.0f, -4.0f / 3, -1, 1},
        {"half turn", -1.0f, 4.0f / 3, -1, -1},
        {"half turn and mirror = upside down", -1.0f, -4.0f / 3, 1, -1},
    };
    for (const Case& c : cases) {
        const Vector3 p = Vec3TransformCoord(upperRight, MatrixPerspectiveFovLH(c.fov, c.aspect, 0.5f, 10));
        // The product is positive only when the signs agree; a coordinate of zero fails too.
        EXPECT_GT(p.x * c.sx, 0.0f) << c.what;
        EXPECT_GT(p.y * c.sy, 0.0f) << c.what;
    }
}

TEST(RenderMath, RotationsTurnTheAxesLeftHanded) {
    struct Case {
        const char* what;
        Matrix4 m;
        Vector3 in, out;
    } cases[] = {
        {"z turns x to y", MatrixRotationZ(std::numbers::pi_v<float> / 2), {1, 0, 0}, {0, 1, 0}},
        {"y turns x to -z", MatrixRotationY(std::numbers::pi_v<float> / 2), {1, 0, 0}, {0, 0, -1}},
        {"x turns y to z", MatrixRotationX(std::numbers::pi_v<float> / 2), {0, 1, 0}, {0, 0, 1}},
        {"translation", MatrixTranslation(1, -2, 3), {1, 1, 1}, {2, -1, 4}},
        {"quaternion about z",
         MatrixRotationQuaternion(QuaternionRotationAxis({0, 0, 5}, std::numbers::pi_v<float> / 2)),
         {1, 0, 0},
         {0, 1, 0}},
        {"quaternion about y",
         MatrixRotationQuaternion(QuaternionRotationAxis({0, 1, 0}, 1.0f)),
         {0, 0, 1},
         {std::sin(1.0f), 0, std::cos(1.0f)}},
        {"quaternion about a zero axis",
         MatrixRotationQuaternion(QuaternionRotationAxis({0, 0, 0}, 1.0f)),
         {1, 2, 3},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectVectorNear(Vec3TransformCoord(c.in, c.m), c.out);
    }
    // The axis has length 2 to show that it gets normalised. The quaternion holds the half angle,
    // so z and w are sin and cos of 45 degrees, about 0.707.
    const Quaternion q = QuaternionRotationAxis({0, 0, 2}, std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
}

TEST(RenderMath, InverseUndoesATransformAndRefusesASingularOne) {
    // With row vectors the leftmost matrix acts first: turn about y, then about z, then move.
    const Matrix4 m = MatrixMultiply(MatrixMultiply(MatrixRotationY(0.7f), MatrixRotationZ(-0.3f)),
                                     MatrixTranslation(2, 3, -1));
    Matrix4 inverse;
    // ASSERT stops the test here on failure, since the product below would otherwise read an
    // inverse that was never filled in.
    ASSERT_TRUE(MatrixInverse(m, &inverse));
    ExpectMatrixNear(MatrixMultiply(m, inverse), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
                     1e-5f);

    Matrix4 singular = MatrixIdentity();
    // A zero z scale flattens space onto a plane, so the determinant is 0 and no inverse exists.
    singular.m[2][2] = 0;
    Matrix4 untouched = MatrixTranslation(7, 7, 7);
    EXPECT_FALSE(MatrixInverse(singular, &untouched));
    // Exact comparison is right here, as a refused inversion must leave the output as it was.
    EXPECT_EQ(untouched, MatrixTranslation(7, 7, 7));
}

TEST(RenderMath, VectorsNormaliseCrossAndTransform) {
    ExpectVectorNear(Vec3Normalize({3, 0, 4}), {0.6f, 0, 0.8f});
    // A zero vector must come back as zero; dividing by its length would give NaN, which fails the
    // comparison.
    ExpectVectorNear(Vec3Normalize({0, 0, 0}), {0, 0, 0});
    ExpectVectorNear(Vec3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    // The fourth coordinate divides: z 2 between zn 1 and zf 3 lands at depth 0.75.
    ExpectVectorNear(
        Vec3TransformCoord({1, 1, 2}, MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 1, 3)),
        {0.5f, 0.5f, 0.75f});
}

} // namespace
