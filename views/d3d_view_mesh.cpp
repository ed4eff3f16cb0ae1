// CD3DView: the lens projection meshes. Each display type's surface is one triangle strip whose
// texture coordinates map the fisheye picture through the view's image shape (centre cu, cv and
// scales su, sv); rows of a strip are joined by two degenerate linking vertices with texture
// (0, 0), or directly where a row ends where the next one starts.
#include "views/d3d_view.h"
#include "views/d3d_view_constants.h"

#include <cmath>

namespace {

// Computes the vertices of the surfaces the frame is drawn on: planes, a cylinder, a dome,
// spherical caps and the two-lens sphere. BuildMesh reads the image shape, mirror flag, ring
// factor and lens mode, checks the buffers, and hands writers over their memory to one builder per
// type, leaving the triangle count for the draw calls. The builders walk rows from A to B and emit
// a vertex pair per column, so vertex order and row counts are fixed by the loops. The buffers
// must already exist, and any change of shape, mirror or lens mode needs another build.
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kHalfPi = kPi / 2.0f;

// Sine and cosine of the single value, computed wide and narrowed.
float Sin(float a) {
    return static_cast<float>(std::sin(static_cast<double>(a)));
}
float Cos(float a) {
    return static_cast<float>(std::cos(static_cast<double>(a)));
}

// Triangles each type's strip is drawn with.
constexpr UINT kGridCount = 4027;
constexpr UINT kPanoramaCount = 7996;
constexpr UINT kRingCount = 3966;
constexpr UINT kDomeCount = 1982;
constexpr UINT kVrCount = 32280;
constexpr UINT kTwoLensCount = 32640;
// 63 rows of 66 vertices make 4158 and so 4156 triangles, again drawn without the last empty one.
constexpr UINT kPairPanoramaCount = 4155;

// Half height of the ring cylinder.
constexpr float kRingHalfHeight = 0.477705f;

// Maps picture radius r and angle a to u = r * cos(a) * su + cu, and v likewise with sine, sv and
// cv. With cu = 0.5, su = 0.75, r = 0.5 and a = 0, u is 0.875.
struct Shape {
    float cu, cv, su, sv;
};

// Writes vertices one after another.
class StripWriter {
public:
    // Writes into the buffer's own memory without a bounds check, so the buffer must hold all
    // vertices the builder emits.
    explicit StripWriter(VertexPT* out) : out_(out) {}
    void Put(float x, float y, float z, float u, float v) { *out_++ = {x, y, z, u, v}; }

private:
    VertexPT* out_;
};

class BandWriter {
public:
    // Like StripWriter, but for the layout with a colour per vertex, which carries the fade of the
    // bands.
    explicit BandWriter(VertexPCT* out) : out_(out) {}
    void Put(float x, float y, float z, RenderColour colour, float u, float v) {
        *out_++ = {x, y, z, colour, u, v};
    }

private:
    VertexPCT* out_;
};

// Type 1: the whole frame on a plane 1 wide and su high.
void FisheyeGrid(StripWriter& w, const Shape& s) {
    for (int i = 0; i < 31; ++i) {
        const float A = static_cast<float>(i) / 31.0f, B = static_cast<float>(i + 1) / 31.0f;
        const float yA = (0.5f - A) * s.su, yB = (0.5f - B) * s.su;
        // This repeats the position of the row's first vertex, as the Put after the columns
        // repeats its last. The triangles leading from the right end back to the left then have no
        // area. 130 vertices per row is an even number, so each row keeps the same winding.
        w.Put(-0.5f, yA, 0, 0, 0);
        for (int k = 0; k < 64; ++k) {
            const float t = static_cast<float>(k) / 63.0f;
            w.Put(t - 0.5f, yA, 0, t, A);
            w.Put(t - 0.5f, yB, 0, t, B);
        }
        w.Put(0.5f, yB, 0, 0, 0);
    }
}

// Texture point of the de-warping grid at row parameter R and column s. A zero sine or cosine
// divides to infinity, whose reciprocal is 0.
void DewarpTexture(float R, float t, const Shape& s, float* u, float* v) {
    const float x = t - 0.5f, y = R - 0.5f;
    // At t = 0.5 both x and the sine of a are 0, and x * x / (sa * sa) would be 0 / 0. The 64
    // columns step by 1/63 and so never hit 0.5; an odd column count would.
    const float a = t * kPi - kHalfPi;
    const float g = 0.1f * s.cu * s.cv;
    const float d = std::sqrt(s.cu * s.cv + x * x + y * y);
    const float sa = Sin(a), ca = Cos(a);
    const float sr = Sin(R * kPi), cr = Cos(R * kPi);
    // In the first row R is 0, so sr is 0 and p infinite. The 1 / p term of u then vanishes and
    // the root leaves just sa squared.
    const float p = std::sqrt(x * x / (sa * sa) + g + 0.5f * y * y / (sr * sr));
    *u = std::sqrt(1.0f / (1.25f * p) + sa * sa * sa * sa) * (1.1f * x / d) * 0.5f * s.su + s.cu;
    const float q = std::sqrt(x * x / (ca * ca) + g + y * y / (cr * cr));
    *v = std::sqrt(1.0f / (1.25f * q) + cr * cr * cr * cr) * (1.1f * (0.5f - R) / d) * 0.5f * s.sv + s.cv;
}

// Type 2.
void DewarpGrid(StripWriter& w, const Shape& s) {
    for (int i = 0; i < 31; ++i) {
        const float A = static_cast<float>(i) / 31.0f, B = static_cast<float>(i + 1) / 31.0f;
        // Rows climb from y = -0.5, while DewarpTexture gives the lowest row the largest v, so the
        // picture stands the same way up as in type 1.
        w.Put(-0.5f, A - 0.5f, 0, 0, 0);
        for (int k = 0; k < 64; ++k) {
            const float t = static_cast<float>(k) / 63.0f;
            float u, v;
            DewarpTexture(A, t, s, &u, &v);
            w.Put(t - 0.5f, A - 0.5f, 0, u, v);
            DewarpTexture(B, t, s, &u, &v);
            w.Put(t - 0.5f, B - 0.5f, 0, u, v);
        }
        w.Put(0.5f, B - 0.5f, 0, 0, 0);
    }
}

// Radius in the picture of a panorama or ring row: the square root spreads the rim.
float RingRadius(float A, float k3) {
    // With k3 = 0.8, A = 0 gives 0.2, A = 0.25 gives 0.6 and A = 1 gives 1, so the first quarter
    // of the rows covers half of the radius range.
    return k3 * std::sqrt(A) + (1.0f - k3);
}

// Type 3: the full turn unrolled twice side by side, so the panorama camera can wrap around.
void PanoramaStrip(StripWriter& w, const Shape& s, float k3) {
    for (int i = 0; i < 31; ++i) {
        const float A = static_cast<float>(i) / 31.0f, B = static_cast<float>(i + 1) / 31.0f;
        const float rA = RingRadius(A, k3), rB = RingRadius(B, k3);
        const float yA = (A - 0.5f) * kPanoramaHeight, yB = (B - 0.5f) * kPanoramaHeight;
        w.Put(-1.0f, yA, 0, 0, 0);
        for (int half = 0; half < 2; ++half) {
            for (int k = 0; k < 64; ++k) {
                const float t = static_cast<float>(k) / 63.0f;
                const float a = kTwoPi * t;
                // The first half ends at x = 0 with a full turn and the second starts there at
                // angle 0. Both are the same picture point, so the halves join without linking
                // vertices.
                const float x = half == 0 ? t - 1.0f : t;
                const float ca = Cos(a), sa = Sin(a);
                w.Put(x, yA, 0, rA * ca * 0.5f * s.su + s.cu, rA * sa * 0.5f * s.sv + s.cv);
                w.Put(x, yB, 0, rB * ca * 0.5f * s.su + s.cu, rB * sa * 0.5f * s.sv + s.cv);
            }
        }
        w.Put(1.0f, yB, 0, 0, 0);
    }
}

// Type 4: a cylinder of radius 1 about the y axis, the fisheye centre at its bottom edge.
void RingCylinder(StripWriter& w, const Shape& s, float k3, float m) {
    for (int i = 0; i < 31; ++i) {
        const float A = static_cast<float>(i) / 31.0f, B = static_cast<float>(i + 1) / 31.0f;
        const float rA = RingRadius(A, k3), rB = RingRadius(B, k3);
        // A = 0 lies at the bottom, y = -0.477705, and A = 1 at the top, where the picture radius
        // is largest.
        const float yA = (1.0f - 2.0f * A) * -kRingHalfHeight, yB = (1.0f - 2.0f * B) * -kRingHalfHeight;
        for (int k = 0; k < 64; ++k) {
            const float a = kTwoPi * static_cast<float>(k) / 63.0f;
            const float ca = Cos(a), sa = Sin(a);
            // No linking vertices are needed: a row ends at a full turn on its upper edge, which
            // is where the next row starts. Mirroring flips only x; the texture coordinates stay.
            w.Put(-m * sa, yA, ca, rA * ca * 0.5f * s.su + s.cu, rA * sa * 0.5f * s.sv + s.cv);
            w.Put(-m * sa, yB, ca, rB * ca * 0.5f * s.su + s.cu, rB * sa * 0.5f * s.sv + s.cv);
        }
    }
}

// Type 5: a unit hemisphere from the pole to the equator, radius in the picture proportional
// to the polar angle.
void DomeHemisphere(StripWriter& w, const Shape& s, float m) {
    for (int i = 0; i < 31; ++i) {
        // i / 62 of pi runs from 0 at the pole to a quarter turn at i = 31, while the radius runs
        // from 0 to 0.5 in step with it.
        const float thA = static_cast<float>(i) * kPi / 62.0f, thB = static_cast<float>(i + 1) * kPi / 62.0f;
        const float rA = 0.5f * static_cast<float>(i) / 31.0f, rB = 0.5f * static_cast<float>(i + 1) / 31.0f;
        const float sA = Sin(thA), cA = Cos(thA), sB = Sin(thB), cB = Cos(thB);
        for (int k = 0; k < 32; ++k) {
            const float b = kTwoPi * static_cast<float>(k) / 31.0f;
            const float sb = Sin(b), cb = Cos(b);
            w.Put(m * sb * sA, cA, cb * sA, rA * cb * s.su + s.cu, rA * sb * s.sv + s.cv);
            w.Put(m * sb * sB, cB, cb * sB, rB * cb * s.su + s.cu, rB * sb * s.sv + s.cv);
        }
    }
}

// Types 6 and 14: a spherical cap of 120 degrees whose texture spirals outwards.
void VrCap(StripWriter& w, const Shape& s, float m, BYTE lensMode) {
    const float capRadius = lensMode == 1 ? 0.75f : 0.55f;
    for (int i = 0; i < 255; ++i) {
        const float rowA = static_cast<float>(i) / 255.0f, rowB = static_cast<float>(i + 1) / 255.0f;
        // 2.0944057 radians is the 120 degrees at the cap's last row; the picture radius grows
        // evenly with the angle up to capRadius.
        const float thA = 2.0944057f * rowA, thB = 2.0944057f * rowB;
        const float rA = capRadius * rowA, rB = capRadius * rowB;
        // The weights of t and g add up to 1, so the twist grows from nothing in the middle to 70%
        // in the last row.
        const float wA = 1.0f - 0.7f * rowA, wB = 1.0f - 0.7f * rowB;
        const float sA = Sin(thA), cA = Cos(thA), sB = Sin(thB), cB = Cos(thB);
        for (int k = 0; k < 64; ++k) {
            const float t = static_cast<float>(k) / 63.0f;
            const float phi = kTwoPi * t + 1.6650441f;
            float g;
            // g bends the turn but keeps its ends: 0 at t = 0, about 0.5 at t = 0.5 and about 1 at
            // t = 1, so the texture still closes after a full turn. At t = 0.1 it is about 0.177,
            // and in the last row the angle there becomes 0.03 + 0.7 * 0.177 = 0.154 of a turn.
            if (t <= 0.5f) {
                g = std::sqrt(t) * (0.65f - t) + 3.155f * t * t * t;
            } else {
                const float h = t - 0.5f;
                g = std::sqrt(h) * (1.15f - t) + 3.155f * h * h * h + 0.5f;
            }
            const float psiA = kTwoPi * (t * wA + 0.7f * rowA * g) + kHalfPi;
            const float psiB = kTwoPi * (t * wB + 0.7f * rowB * g) + kHalfPi;
            const float sp = Sin(phi), cp = Cos(phi);
            w.Put(-m * sp * sA, cA, cp * sA, rA * Cos(psiA) * s.su + s.cu, rA * Sin(psiA) * s.sv + s.cv);
            w.Put(-m * sp * sB, cB, cp * sB, rB * Cos(psiB) * s.su + s.cu, rB * Sin(psiB) * s.sv + s.cv);
        }
    }
}

// One vertex of a two-lens hemisphere at polar fraction f (of a quarter turn) and column angle
// phi; the second lens looks the other way.
struct LensPoint {
    float x, y, z, u, v;
};

LensPoint HemispherePoint(bool second, float f, float phi, float radius, float centre, const Shape& s,
                          float m) {
    // f = 1 is the equator and the lens circle. The bands pass values up to 271/255, about 95.6
    // degrees, where ct turns negative and r exceeds radius.
    const float th = f * kHalfPi;
    const float r = f * radius;
    const float st = Sin(th), ct = Cos(th), sp = Sin(phi), cp = Cos(phi);
    if (second) {
        // Changing the sign of both x and y is a half turn about the z axis, so the second lens
        // faces the other way without being mirrored.
        return {m * sp * st, -ct, cp * st, r * cp * s.su + centre, r * sp * s.sv + 0.5f};
    }
    return {-m * sp * st, ct, cp * st, r * cp * s.su + centre, r * sp * s.sv + 0.5f};
}

// Type 7: rows [firstRow, firstRow + rows) of 255 of one lens's hemisphere.
template <typename Put>
void HemisphereRows(int firstRow, int rows, bool second, float radius, float centre, const Shape& s, float m,
                    Put put) {
    for (int j = 0; j < rows; ++j) {
        const float fA = static_cast<float>(firstRow + j) / 255.0f;
        const float fB = static_cast<float>(firstRow + j + 1) / 255.0f;
        for (int k = 0; k < 64; ++k) {
            const float phi = kTwoPi * static_cast<float>(k) / 63.0f;
            // j counts from 0 within the requested rows, not from firstRow, so a band's fade
            // begins at its own first row. Both edges of a row get the same j, so the fade moves
            // in steps of one row.
            put(j, HemispherePoint(second, fA, phi, radius, centre, s, m));
            put(j, HemispherePoint(second, fB, phi, radius, centre, s, m));
        }
    }
}

// Row 239 of 255 is at about 84.4 degrees and row 271 at about 95.6. The bands of the two lenses
// therefore cover the same zone around the equator, where they are blended.
constexpr int kHemisphereRows = 239;
constexpr int kBandRows = 32;

// Type 9: buffer 0 the picture turned by a quarter turn, buffer 4 the plain 4:3 picture.
void PairFisheye(StripWriter& w0, StripWriter& w4) {
    for (int i = 0; i < 31; ++i) {
        const float A = static_cast<float>(i) / 31.0f, B = static_cast<float>(i + 1) / 31.0f;
        w0.Put(0.5f, 0.5f - A, 0, 0, 0);
        w4.Put(-0.5f, 0.75f * (0.5f - A), 0, 0, 0);
        for (int k = 0; k < 64; ++k) {
            const float t = static_cast<float>(k) / 63.0f;
            // The plane is square while the picture is 4:3, so u takes only the rows from A =
            // 0.125 (u = 0) to A = 0.875 (u about 1). The rows beyond reach outside the picture.
            w0.Put(0.5f - t, 0.5f - A, 0, (A - 0.125f) * 1.333f, t);
            w0.Put(0.5f - t, 0.5f - B, 0, (B - 0.125f) * 1.333f, t);
            w4.Put(t - 0.5f, 0.75f * (0.5f - A), 0, t, A);
            w4.Put(t - 0.5f, 0.75f * (0.5f - B), 0, t, B);
        }
        w0.Put(-0.5f, 0.5f - B, 0, 0, 0);
        w4.Put(0.5f, 0.75f * (0.5f - B), 0, 0, 0);
    }
}

// Type 10.
void PairFlat(StripWriter& w0, StripWriter& w4, const Shape& s) {
    for (int i = 0; i < 31; ++i) {
        const float a = static_cast<float>(i) / 31.0f, b = static_cast<float>(i + 1) / 31.0f;
        // The angle is smallest in the middle row and largest at the edges. Through the cosine
        // below, the width factor is 1 at a = 0.5 and about 0.64 at a = 0.
        const float pa = 2.0f * std::sqrt(std::fabs(a - 0.5f)) * 0.07f * kPi + 0.5654867f;
        const float pb = 2.0f * std::sqrt(std::fabs(b - 0.5f)) * 0.07f * kPi + 0.5654867f;
        const float ca = Cos(2.0f * pa * a - pa), cb = Cos(2.0f * pb * b - pb);
        w0.Put(0.5f - a, 0.5f, 0, 0, 0);
        w4.Put(-0.5f, 0.75f * (0.5f - a), 0, 0, 0);
        for (int k = 0; k < 64; ++k) {
            const float t = static_cast<float>(k) / 63.0f;
            // q swings between 55 and 66 degrees. It must stay clear of 90, where the reciprocal
            // of the cosine below would blow up.
            const float q = std::fabs(11.0f * Sin(kTwoPi * t)) + 55.0f;
            const float qr = q * kPi / 180.0f;
            const float iq = 1.0f / Cos(qr);
            // The angle runs from q to 180 - q over the rows. Cosine times iq thus goes from 1 to
            // -1 in every column, and v spans the full height, cv - sv / 2 to cv + sv / 2,
            // whatever q is.
            const float e = (180.0f - 2.0f * q) / 180.0f * kPi;
            const float x2 = 2.0f * (t - 0.5f);
            // Blends a sine in the middle with a cube at the sides: -1 at t = 0, 0 at t = 0.5,
            // about 0.66 at t = 0.75 and 1 at t = 1.
            const float wv = Sin(t * kPi - kHalfPi) * (1.0f - x2 * x2) + x2 * x2 * x2;
            const float vA = s.cv - Cos(e * a + qr) * 0.5f * iq * s.sv;
            const float vB = s.cv - Cos(e * b + qr) * 0.5f * iq * s.sv;
            const float fA = ca * wv * 1.66f * 0.5f, fB = cb * wv * 1.66f * 0.5f;
            w0.Put(0.5f - a, 0.5f - t, 0, fA * s.su + s.cu, vA);
            w0.Put(0.5f - b, 0.5f - t, 0, fB * s.su + s.cu, vB);
            // Dividing by 1.66 takes out the first grid's widening, and 1.4142 takes its place for
            // this grid.
            w4.Put(t - 0.5f, 0.75f * (0.5f - a), 0, fA * s.su / 1.66f * 1.4142f + s.cu, vA);
            w4.Put(t - 0.5f, 0.75f * (0.5f - b), 0, fB * s.su / 1.66f * 1.4142f + s.cu, vB);
        }
        w0.Put(0.5f - b, -0.5f, 0, 0, 0);
        w4.Put(0.5f, 0.75f * (0.5f - b), 0, 0, 0);
    }
}

// Type 15: rows 0..32 run from left to right, rows 33..62 back from right to left.
void PairPanorama(StripWriter& w0, StripWriter& w4, const Shape& s) {
    for (int i = 0; i < 63; ++i) {
        const float a = static_cast<float>(i) / 63.0f, b = static_cast<float>(i + 1) / 63.0f;
        const float qa = (std::fabs(11.0f * Sin(kTwoPi * a)) + 55.0f) * kPi / 180.0f;
        const float qb = (std::fabs(11.0f * Sin(kTwoPi * b)) + 55.0f) * kPi / 180.0f;
        const float ea = kPi - 2.0f * qa, eb = kPi - 2.0f * qb;
        const float ia = 1.0f / Cos(qa), ib = 1.0f / Cos(qb);
        const float xa = 2.0f * (a - 0.5f), xb = 2.0f * (b - 0.5f);
        const float pa = a * kPi, pb = b * kPi;
        // The linking vertices depend on the direction too: each row's first link sits on the side
        // where its columns start, and its last link where they end.
        const bool forward = i <= 32;
        if (forward) {
            w0.Put(-0.5f, 0.5f - a, 0, 0, 0);
            w4.Put(a - 0.5f, -0.375f, 0, 0, 0);
        } else {
            w0.Put(0.5f, 0.5f - a, 0, 0, 0);
            w4.Put(a - 0.5f, 0.375f, 0, 0, 0);
        }
        for (int k = 0; k < 32; ++k) {
            const float t = static_cast<float>(k) / 31.0f;
            const float wv = kPi / 4.0f - 2.0f * std::sqrt(std::fabs(t - 0.5f)) * 0.0001f * kPi;
            // The cosine falls slightly below 0 near t = 1, so without fabs the root would yield
            // NaN there.
            const float h = std::sqrt(std::fabs(Cos(t * kPi - 1.5488052f))) * 0.15f * kPi + 1.0995574f;
            const float cc = Cos(2.0f * wv * t - wv);
            const float gA = (Sin(pa - h) * (1.0f - xa * xa) + xa * xa * xa) * cc;
            const float gB = (Sin(pb - h) * (1.0f - xb * xb) + xb * xb * xb) * cc;
            if (forward) {
                const float vA = Cos(t * ea + qa) * 0.5f * ia * s.sv + s.cv;
                const float vB = Cos(t * eb + qb) * 0.5f * ib * s.sv + s.cv;
                w0.Put(t - 0.5f, 0.5f - a, 0, 0.5f * gA * 1.72f * s.su + s.cu, vA);
                w0.Put(t - 0.5f, 0.5f - b, 0, 0.5f * gB * 1.72f * s.su + s.cu, vB);
                w4.Put(a - 0.5f, 0.75f * (t - 0.5f), 0, 0.5f * gA * 1.4342f * s.su + s.cu, vA);
                w4.Put(b - 0.5f, 0.75f * (t - 0.5f), 0, 0.5f * gB * 1.4342f * s.su + s.cu, vB);
            } else {
                // Both the column direction and the sign of the cosine are turned round. At the
                // left edge a forward row (t = 0) and a backward row (t = 1) thus both get v = cv
                // + sv / 2, and v does not jump between them.
                const float vA = s.cv - Cos(t * ea + qa) * 0.5f * ia * s.sv;
                const float vB = s.cv - Cos(t * eb + qb) * 0.5f * ib * s.sv;
                w0.Put(0.5f - t, 0.5f - a, 0, 0.5f * (1.0f - gA) * 1.57f * s.su + s.cu, vA);
                w0.Put(0.5f - t, 0.5f - b, 0, 0.5f * (1.0f - gB) * 1.57f * s.su + s.cu, vB);
                w4.Put(a - 0.5f, 0.75f * (0.5f - t), 0, 0.5f * (1.0f - gA) * 1.4342f * s.su + s.cu, vA);
                w4.Put(b - 0.5f, 0.75f * (0.5f - t), 0, 0.5f * (1.0f - gB) * 1.4342f * s.su + s.cu, vB);
            }
        }
        if (forward) {
            w0.Put(0.5f, 0.5f - b, 0, 0, 0);
            w4.Put(b - 0.5f, 0.375f, 0, 0, 0);
        } else {
            w0.Put(-0.5f, 0.5f - b, 0, 0, 0);
            w4.Put(b - 0.5f, -0.375f, 0, 0, 0);
        }
    }
}

// Buffer i exists in the layout and size a mesh needs.
bool Holds(const std::unique_ptr<CVertexBuffer>& buffer, VertexLayout layout, std::size_t vertices) {
    // The layout matters as much as the size, because buffer 4 serves the pair grids without
    // colour and the 360 band with colour.
    return buffer && buffer->Layout() == layout && buffer->VertexCount() >= vertices;
}

} // namespace

bool CD3DView::BuildMesh(BYTE t) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Shape s{m_shape[0], m_shape[1], m_shape[2], m_shape[3]};
    // 7998 vertices is the panorama, 31 rows of 258 and the largest grid of buffer 0. The same
    // size is asked for whatever the type, even when buffer 0 is not written.
    if (s.su < 0.0f || s.sv < 0.0f || !Holds(m_pMesh[0], VertexLayout::PositionTexture, 7998)) {
        return false;
    }
    const float m = m_bMirror != 0 ? -1.0f : 1.0f;
    // The second grid of the pair types lives in the pair buffer, which a released device lacks.
    if (IsPairType(t) && !Holds(m_pMesh[4], VertexLayout::PositionTexture, 4158)) {
        return false;
    }
    StripWriter w0(m_pMesh[0]->PositionTexture());
    switch (t) {
    case 1:
        FisheyeGrid(w0, s);
        m_nPrimitiveCount = kGridCount;
        break;
    case 2:
        DewarpGrid(w0, s);
        m_nPrimitiveCount = kGridCount;
        break;
    case 3:
        PanoramaStrip(w0, s, m_fRingFactor);
        m_nPrimitiveCount = kPanoramaCount;
        break;
    case 4:
        RingCylinder(w0, s, m_fRingFactor, m);
        m_nPrimitiveCount = kRingCount;
        break;
    case 5:
        DomeHemisphere(w0, s, m);
        m_nPrimitiveCount = kDomeCount;
        break;
    case 9: {
        StripWriter w4(m_pMesh[4]->PositionTexture());
        PairFisheye(w0, w4);
        m_nPrimitiveCount = kGridCount;
        break;
    }
    case 10: {
        StripWriter w4(m_pMesh[4]->PositionTexture());
        PairFlat(w0, w4, s);
        m_nPrimitiveCount = kGridCount;
        break;
    }
    case 15: {
        StripWriter w4(m_pMesh[4]->PositionTexture());
        PairPanorama(w0, w4, s);
        m_nPrimitiveCount = kPairPanoramaCount;
        break;
    }
    // Types 6, 7 and 14 pass through here and are built in buffers 1 to 4 below; an unknown type
    // leaves the triangle count as it was.
    default:
        break;
    }
    if (!m_pMesh[1]) {
        return true;
    }

    // The two-lens camera's lens radius and texture centres by lens mode.
    float radius = 0.463f;
    // The radius is scaled by su before it becomes a distance in u. With su = 0.5, the default
    // 0.463 reaches 0.2315 from a centre at 0.25 and so stays in its half of the picture.
    switch (m_nLensMode) {
    case 2:
        radius = 0.445f;
        break;
    case 3:
    case 4:
        radius = 0.442f;
        break;
    case 5:
        radius = 0.4559f;
        break;
    default:
        break;
    }
    // The lenses lie side by side in the picture, and mode 5 swaps which half feeds which
    // hemisphere.
    const float c1 = m_nLensMode == 5 ? 0.75f : 0.25f;
    const float c2 = m_nLensMode == 5 ? 0.25f : 0.75f;

    VertexPT* sphere = m_pMesh[1]->PositionTexture();
    if (t == 6 || t == 14) {
        StripWriter w1(sphere);
        VrCap(w1, s, m, m_nLensMode);
        m_nPrimitiveCount = kVrCount;
    } else if (t == 7) {
        StripWriter w1(sphere);
        HemisphereRows(0, kHemisphereRows, false, radius, c1, s, m,
                       [&](int, const LensPoint& p) { w1.Put(p.x, p.y, p.z, p.u, p.v); });
        m_nPrimitiveCount = kTwoLensCount;
    }
    if (!m_pMesh[2]) {
        return false;
    }
    if (t == 7) {
        StripWriter w2(m_pMesh[2]->PositionTexture());
        HemisphereRows(0, kHemisphereRows, true, radius, c2, s, m,
                       [&](int, const LensPoint& p) { w2.Put(p.x, p.y, p.z, p.u, p.v); });
    }
    if (!m_pMesh[3]) {
        return true;
    }
    if (t == 7) {
        // The bands continue each hemisphere past the equator and the lens circle and fade out.
        BandWriter w3(m_pMesh[3]->PositionColourTexture());
        // Starts at the row where the hemisphere stops. Alpha falls by 7 per row from 255 to 38
        // while the colour stays white.
        HemisphereRows(kHemisphereRows, kBandRows, false, radius, c1, s, m, [&](int j, const LensPoint& p) {
            w3.Put(p.x, p.y, p.z, MakeRenderColour(255 - 7 * j, 255, 255, 255), p.u, p.v);
        });
        if (!Holds(m_pMesh[4], VertexLayout::PositionColourTexture, 4096)) {
            return false;
        }
        BandWriter w4(m_pMesh[4]->PositionColourTexture());
        HemisphereRows(kHemisphereRows, kBandRows, true, radius, c2, s, m, [&](int j, const LensPoint& p) {
            // Colour and alpha fall together, because the draw adds this band without multiplying
            // it by its alpha.
            const int c = 255 - 7 * j;
            w4.Put(p.x, p.y, p.z, MakeRenderColour(c, c, c, c), p.u, p.v);
        });
    }
    return true;
}
