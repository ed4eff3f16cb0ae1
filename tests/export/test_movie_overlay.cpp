// What the Motion JPEG conversion burns into a picture, checked at its pixels: every subtitle in
// its box by the recording's width, and the lamp icons of each variant lit by the signal word.
#include "export/movie_overlay.h"
#include "platform/ui/png_resource.h"
#include "playback/play_data.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

const QRgb kGround = qRgb(40, 90, 130);

QImage Ground(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(kGround);
    return picture;
}

// The bounding box of the pixels that differ from the ground inside area.
QRect ChangedIn(const QImage& picture, const QRect& area) {
    QRect box;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), picture.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), picture.width() - 1); ++x) {
            if (picture.pixel(x, y) != kGround) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

struct TextBox {
    const char* text;
    QRect box; // as the recorders' players place it: x, y, n characters wide, one line high
};

TEST(MovieOverlay, SubtitlesStandInTheirBoxesByTheRecordingsWidth) {
    struct Case {
        const char* what;
        int width;
        int height;
        MovieOverlayTexts texts;
        std::vector<QRect> boxes;
    };
    const Case cases[] = {
        {"320 wide: the date, 12 pixels high",
         320,
         240,
         {QStringLiteral("2024/05/17 09:00:00"), {}, {}, {}, {}},
         {QRect(5, 215, 240, 12)}},
        {"640 wide: the speed alone, centred",
         640,
         480,
         {{}, QStringLiteral("12km/h"), {}, {}, {}},
         {QRect(278, 455, 147, 21)}},
        {"640 wide: acceleration above, position at the right",
         640,
         480,
         {{},
          {},
          QStringLiteral("X: 0.12 Y:-0.03 Z: 1.00"),
          QStringLiteral(" 35°00'01.00\"N"),
          QStringLiteral("139°00'00.00\"E")},
         {QRect(320 - 24 * 6, 425, 24 * 21, 21), QRect(640 - 15 * 11 - 10, 425, 15 * 21, 21),
          QRect(640 - 15 * 11 - 10, 455, 15 * 21, 21)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BYTE items = CMovieOverlay::kDateTime | CMovieOverlay::kSpeed | CMovieOverlay::kPosition |
                           CMovieOverlay::kAccel;
        const CMovieOverlay overlay(items, 0, static_cast<DWORD>(c.width));
        QImage picture = Ground(c.width, c.height);
        overlay.Draw(picture, c.texts, 0);
        // Every drawn pixel lies in a box (give or take the outline), and every box holds text
        // that starts at its left edge.
        QRect boxes;
        for (const QRect& box : c.boxes) {
            boxes = boxes.united(box.adjusted(-2, -2, 2, 3));
            const QRect drawn = ChangedIn(picture, box.adjusted(-2, -2, 2, 3));
            ASSERT_FALSE(drawn.isEmpty()) << box.x() << "," << box.y();
            // A text that begins with a blank (the latitude's sign) starts half a character in.
            EXPECT_GE(drawn.left(), box.left() - 3) << box.x() << "," << box.y();
            EXPECT_LE(drawn.left(), box.left() + box.height() / 2 + 3) << box.x() << "," << box.y();
            EXPECT_GE(drawn.top(), box.top() - 2) << box.x() << "," << box.y();
            EXPECT_GE(drawn.height(), box.height() / 2) << box.x() << "," << box.y();
        }
        int outside = 0;
        bool silver = false;
        bool black = false;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                outside += p != kGround && !boxes.contains(x, y) ? 1 : 0;
                silver = silver || (std::abs(qRed(p) - 192) < 24 && std::abs(qGreen(p) - 192) < 24 &&
                                    std::abs(qBlue(p) - 192) < 24);
                black = black || p == qRgb(0, 0, 0);
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_TRUE(silver) << "silver letters";
        EXPECT_TRUE(black) << "a black outline";
    }
}

// Pixels of the picture at origin that differ from the icon's, leaving out (when keyed) those of
// the icon's key colour, through which whatever lies below shows.
int IconMismatches(const QImage& picture, const QImage& icon, QPoint origin, bool keyed,
                   std::optional<QRgb> keyColour = std::nullopt) {
    const QRgb key = keyColour.value_or(icon.pixel(0, 0));
    int mismatches = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (keyed && icon.pixel(x, y) == key) {
                continue;
            }
            mismatches += picture.pixel(origin + QPoint(x, y)) != (icon.pixel(x, y) | 0xFF000000) ? 1 : 0;
        }
    }
    return mismatches;
}

TEST(MovieOverlay, AccelerationSubtitlesKeepTheMinusOfSmallNegativeValues) {
    struct Case {
        std::int16_t thousandths;
        const char* text;
    } const cases[] = {{-1, "-0.00"}, {-9, "-0.00"}, {-10, "-0.01"}, {0, " 0.00"}, {9, " 0.00"}};
    for (const Case& c : cases) {
        CPlayData data;
        ASSERT_TRUE(data.FormatAccelTexts(c.thousandths, c.thousandths, 1000));
        const QString want = QStringLiteral("X:") + QString::fromUtf8(c.text) + QStringLiteral(" Y:") +
                             QString::fromUtf8(c.text) + QStringLiteral(" Z: 1.00");
        EXPECT_EQ(CMovieOverlay::TextsOf(data, CMovieOverlay::kAccel, 0).accel, want) << c.thousandths;
    }
}

TEST(MovieOverlay, LampIconsShowTheSignalsOfTheirVariant) {
    constexpr int kW = 640;
    constexpr int kH = 480;
    const QImage brakeLit = LoadPngResource(40671);
    const QImage turnLit = LoadPngResource(40675);
    const QImage turnUnlit = LoadPngResource(40676);
    const QImage inputLit = LoadPngResource(40673);
    const QImage inputUnlit = LoadPngResource(40674);
    ASSERT_FALSE(brakeLit.isNull());

    // Variant 8 with the brake and the right turn on: both brake icons lit (drawn under the turn
    // icons), the right turn lit, the left one not.
    CMovieOverlay lamps(CMovieOverlay::kLamps, 8, kW);
    ASSERT_TRUE(lamps.LoadLamps());
    QImage picture = Ground(kW, kH);
    lamps.Draw(picture, {}, 0x6);
    EXPECT_EQ(IconMismatches(picture, turnLit, {kW - 32, kH - 80}, true), 0) << "right turn lit";
    EXPECT_EQ(IconMismatches(picture, turnUnlit, {kW - 144, kH - 80}, true), 0) << "left turn unlit";
    // The brake icons where no turn icon lies over them: columns 21 on of the first, up to 46 of
    // the second.
    EXPECT_EQ(IconMismatches(picture, brakeLit.copy(21, 0, 48, brakeLit.height()), {kW - 148 + 21, kH - 84},
                             true, brakeLit.pixel(0, 0)),
              0)
        << "first brake lit";
    EXPECT_EQ(IconMismatches(picture, brakeLit.copy(0, 0, 47, brakeLit.height()), {kW - 79, kH - 84}, true,
                             brakeLit.pixel(0, 0)),
              0)
        << "second brake lit";
    EXPECT_EQ(picture.pixel(kW - 148, kH - 84), kGround) << "the brake icon's corner is keyed";

    // Variant 16: four inputs by bits 0x10 to 0x80, their white corners drawn.
    CMovieOverlay inputs(CMovieOverlay::kLamps, 16, kW);
    ASSERT_TRUE(inputs.LoadLamps());
    picture = Ground(kW, kH);
    inputs.Draw(picture, {}, 0x50);
    const int rights[] = {84, 64, 44, 24};
    for (int k = 0; k < 4; ++k) {
        const bool lit = ((0x50 >> (4 + k)) & 1) != 0;
        EXPECT_EQ(IconMismatches(picture, (lit ? inputLit : inputUnlit).convertToFormat(QImage::Format_RGB32),
                                 {kW - rights[k], kH - 79}, false),
                  0)
            << "input " << k;
    }

    // The lamps item cleared, or a variant without a layout: nothing is drawn.
    for (const auto& [items, variant] : {std::pair<BYTE, BYTE>{CMovieOverlay::kDateTime, 24},
                                         std::pair<BYTE, BYTE>{CMovieOverlay::kLamps, 32}}) {
        CMovieOverlay none(items, variant, kW);
        EXPECT_TRUE(none.LoadLamps());
        picture = Ground(kW, kH);
        none.Draw(picture, {}, 0xFF);
        EXPECT_TRUE(ChangedIn(picture, picture.rect()).isEmpty()) << static_cast<int>(variant);
    }
}

} // namespace
