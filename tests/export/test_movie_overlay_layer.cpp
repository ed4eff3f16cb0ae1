// The Motion JPEG overlay drawn once per state of texts and lamps: the layer put onto a picture
// gives the pixels that painting the texts and icons straight onto that picture gives, and a
// state is drawn once however many pictures show it.
#include "export/movie_overlay.h"
#include "resources/corvane_resources.h"

#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Where every pass covers a pixel whole, or none does, both give the same colour. Only the
// smoothed edges of the letters can differ: painting straight onto the picture rounds after
// each of its up to ten outline and fill passes over a pixel, the layer after the same passes
// over transparency and once more when it goes onto the picture (2 levels at most on these
// pictures); and where the outlines of two neighbouring glyphs share a pixel the layer adds their
// coverages rounded to 1/255 each, where the painter adds them before rounding, so a pixel
// outlined five times (the first text) can move by one level a pass more.
constexpr int kEdgeLevels = 5;

QImage Noise(int width, int height, unsigned seed) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF),
                          static_cast<int>(random() & 0xFF));
        }
    }
    return picture;
}

// Every grey level in turn along each row, shifted by one each row.
QImage Ramp(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int level = (x + y) & 0xFF;
            row[x] = qRgb(level, level, level);
        }
    }
    return picture;
}

struct Difference {
    int most = 0;   // the largest difference of a channel
    int pixels = 0; // pixels that differ at all
    QPoint first{-1, -1};
};

Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int most =
                std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                          std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
            if (most != 0) {
                if (d.pixels++ == 0) {
                    d.first = QPoint(x, y);
                }
                d.most = std::max(d.most, most);
            }
        }
    }
    return d;
}

int Changed(const QImage& before, const QImage& after) {
    return Compare(before, after).pixels;
}

const MovieOverlayTexts kAllTexts{QStringLiteral("2024/05/17 09:00:00"), QStringLiteral("123km/h"),
                                  QStringLiteral("X: 0.12 Y:-0.03 Z: 1.00"),
                                  QStringLiteral(" 35°00'01.00\"N"), QStringLiteral("139°00'00.00\"E")};

constexpr BYTE kAllItems = CMovieOverlay::kDateTime | CMovieOverlay::kSpeed | CMovieOverlay::kPosition |
                           CMovieOverlay::kAccel | CMovieOverlay::kLamps;

TEST(MovieOverlayLayer, TheLayerGivesThePixelsOfPaintingEachPicture) {
    InitCorvaneResources();
    struct Case {
        const char* what;
        int width;
        int height;
        BYTE variant;
        MovieOverlayTexts texts;
        WORD word;
    };
    const Case cases[] = {
        {"640 x 480: all five texts, lamps with brake and left turn lit", 640, 480, 8, kAllTexts, 0x0A},
        {"640 x 480: all five texts, lamps and inputs, none lit", 640, 480, 24, kAllTexts, 0},
        {"320 x 240: small texts, inputs lit", 320, 240, 16, kAllTexts, 0xF0},
        {"640 x 480: the date alone",
         640,
         480,
         0,
         {QStringLiteral("2024/05/17 09:00:01"), {}, {}, {}, {}},
         0},
        {"narrower than the texts: clipped at the picture's edges", 200, 120, 8, kAllTexts, 0x06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMovieOverlay overlay(kAllItems, c.variant, static_cast<DWORD>(c.width));
        ASSERT_TRUE(overlay.LoadLamps());
        for (const QImage& ground : {Noise(c.width, c.height, 7), Ramp(c.width, c.height)}) {
            QImage painted = ground;
            {
                QPainter painter(&painted);
                overlay.Paint(painter, c.width, c.height, c.texts, c.word);
            }
            QImage layered = ground;
            overlay.Draw(layered, c.texts, c.word);
            ASSERT_GT(Changed(ground, painted), 500) << "the case draws nothing to compare";
            const Difference d = Compare(painted, layered);
            EXPECT_LE(d.most, kEdgeLevels)
                << d.pixels << " pixels differ, the first at " << d.first.x() << "," << d.first.y();
            // The edges are a small share of what is drawn: most pixels are the same.
            EXPECT_LT(d.pixels * 4, Changed(ground, painted)) << "the layer is not the painted overlay";
        }
    }
}

// A full-range BT.601 YUV 4:2:0 picture and its RGB pixels, unrounded.
struct YuvPicture {
    int width;
    int height;
    std::vector<unsigned char> y;
    std::vector<unsigned char> u;
    std::vector<unsigned char> v;
    YuvPicture(int w, int h, unsigned seed)
        : width(w), height(h), y(static_cast<std::size_t>(w) * h),
          u(static_cast<std::size_t>(w / 2) * (h / 2)), v(u.size()) {
        std::mt19937 random(seed);
        // Luma away from the ends and chroma near grey keep the pixels inside the RGB cube.
        for (auto& level : y) {
            level = static_cast<unsigned char>(40 + random() % 176);
        }
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<unsigned char>(108 + random() % 40);
            v[i] = static_cast<unsigned char>(108 + random() % 40);
        }
    }
    MovieYuvPlanes Planes() {
        return {width, height, y.data(), width, u.data(), width / 2, v.data(), width / 2};
    }
    void Rgb(int x, int yy, float rgb[3]) const {
        const float l = y[static_cast<std::size_t>(yy) * width + x];
        const std::size_t c = static_cast<std::size_t>(yy / 2) * (width / 2) + x / 2;
        const float cb = u[c] - 128.0f;
        const float cr = v[c] - 128.0f;
        rgb[0] = l + 1.402f * cr;
        rgb[1] = l - 0.344136f * cb - 0.714136f * cr;
        rgb[2] = l + 1.772f * cb;
    }
};

int Level(float value) {
    return static_cast<int>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

TEST(MovieOverlayLayer, OntoYuvTheLayerGivesThePixelsOfPaintingTheRgbPicture) {
    InitCorvaneResources();
    CMovieOverlay overlay(kAllItems, 8, 640);
    ASSERT_TRUE(overlay.LoadLamps());
    YuvPicture yuv(640, 480, 3);
    // The reference: the picture in RGB, painted, and taken back to YUV with each block's mean
    // chroma.
    QImage rgb(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            float c[3];
            yuv.Rgb(x, y, c);
            rgb.setPixel(x, y, qRgb(Level(c[0]), Level(c[1]), Level(c[2])));
        }
    }
    {
        QPainter painter(&rgb);
        overlay.Paint(painter, 640, 480, kAllTexts, 0x0A);
    }
    overlay.Draw(yuv.Planes(), kAllTexts, 0x0A);
    int worstLuma = 0;
    int worstChroma = 0;
    for (int by = 0; by < 480; by += 2) {
        for (int bx = 0; bx < 640; bx += 2) {
            float sumU = 0;
            float sumV = 0;
            for (int y = by; y < by + 2; ++y) {
                for (int x = bx; x < bx + 2; ++x) {
                    const QRgb p = rgb.pixel(x, y);
                    const float r = qRed(p);
                    const float g = qGreen(p);
                    const float b = qBlue(p);
                    const int luma = Level(0.299f * r + 0.587f * g + 0.114f * b);
                    worstLuma =
                        std::max(worstLuma, std::abs(luma - yuv.y[static_cast<std::size_t>(y) * 640 + x]));
                    sumU += -0.168736f * r - 0.331264f * g + 0.5f * b;
                    sumV += 0.5f * r - 0.418688f * g - 0.081312f * b;
                }
            }
            const std::size_t c = static_cast<std::size_t>(by / 2) * 320 + bx / 2;
            worstChroma = std::max({worstChroma, std::abs(Level(sumU / 4 + 128) - yuv.u[c]),
                                    std::abs(Level(sumV / 4 + 128) - yuv.v[c])});
        }
    }
    // The layer's edges (kEdgeLevels) and the reference's own rounding to RGB levels and back.
    EXPECT_LE(worstLuma, kEdgeLevels + 1);
    EXPECT_LE(worstChroma, kEdgeLevels + 1);
}

TEST(MovieOverlayLayer, EachStateOfTextsAndLampsIsDrawnOnce) {
    InitCorvaneResources();
    CMovieOverlay overlay(kAllItems, 8, 640);
    ASSERT_TRUE(overlay.LoadLamps());
    QImage picture(640, 480, QImage::Format_RGB32);
    MovieOverlayTexts texts = kAllTexts;
    // A second of frames with the turn signal blinking: two states.
    for (int frame = 0; frame < 30; ++frame) {
        picture.fill(Qt::darkBlue);
        overlay.Draw(picture, texts, (frame / 8) % 2 == 0 ? 0x04 : 0x00);
    }
    EXPECT_EQ(overlay.GetLayersDrawn(), 2);
    // Signal bits no lamp shows do not make a new state.
    overlay.Draw(picture, texts, 0x04 | 0x100);
    EXPECT_EQ(overlay.GetLayersDrawn(), 2);
    // The next second's date is a new state, and each layer shows its own text.
    QImage before(640, 480, QImage::Format_RGB32);
    before.fill(Qt::darkBlue);
    QImage first = before;
    overlay.Draw(first, texts, 0);
    texts.dateTime = QStringLiteral("2024/05/17 09:00:01");
    QImage second = before;
    overlay.Draw(second, texts, 0);
    EXPECT_EQ(overlay.GetLayersDrawn(), 3);
    EXPECT_GT(Changed(first, second), 0);
}

} // namespace
