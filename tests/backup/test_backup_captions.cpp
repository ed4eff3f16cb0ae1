// The AVI backup's captions: a caption drawn once and kept for the next frames gives the pixels
// of one drawn anew, and a changed text (the next second's date) is drawn, not the one kept.
// Drawn onto a YUV picture, the captions look as they do drawn onto its RGB form, and the blocks
// they do not cover keep their bytes.
#include "backup/backup_captions.h"
#include "tests/app/progress/ui_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

QImage Blank() {
    QImage picture(640, 480, QImage::Format_BGR888);
    picture.fill(QColor(40, 60, 80));
    return picture;
}

QImage Captioned(CBackupCaptionPainter& painter, const BackupCaptionTexts& texts) {
    QImage picture = Blank();
    painter.Draw(picture, texts);
    return picture;
}

TEST(BackupCaptions, KeptCaptionsGiveThePixelsOfFreshOnesAndChangedTextsAreDrawnAnew) {
    test_progress::EnsureQtApplication();
    BackupCaptionTexts first;
    first.date = "2024/05/17 09:04:00";
    first.event = QString::fromUtf8("急ブレーキ");
    BackupCaptionTexts next = first;
    next.date = "2024/05/17 09:04:01";

    CBackupCaptionPainter painter;
    const QImage a = Captioned(painter, first);
    const QImage again = Captioned(painter, first);
    const QImage b = Captioned(painter, next);
    CBackupCaptionPainter fresh;
    EXPECT_NE(a, Blank());
    EXPECT_EQ(again, a);
    EXPECT_EQ(b, Captioned(fresh, next));
    EXPECT_NE(b, a);
    // Without texts nothing is drawn.
    EXPECT_EQ(Captioned(painter, BackupCaptionTexts{}), Blank());
}

// A full-range YUV 4:2:0 picture of one colour, with its RGB form for comparison.
struct YuvPicture {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    std::vector<unsigned char> y = std::vector<unsigned char>(kWidth * kHeight);
    std::vector<unsigned char> u = std::vector<unsigned char>(kWidth * kHeight / 4);
    std::vector<unsigned char> v = std::vector<unsigned char>(kWidth * kHeight / 4);

    // BT.601 full range, computed here on its own.
    YuvPicture(int r, int g, int b) {
        std::fill(y.begin(), y.end(),
                  static_cast<unsigned char>(std::lround(0.299 * r + 0.587 * g + 0.114 * b)));
        std::fill(u.begin(), u.end(),
                  static_cast<unsigned char>(std::lround(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)));
        std::fill(v.begin(), v.end(),
                  static_cast<unsigned char>(std::lround(0.5 * r - 0.418688 * g - 0.081312 * b + 128)));
    }
    MovieYuvPlanes Planes() {
        return MovieYuvPlanes{kWidth,   kHeight,    y.data(), kWidth,
                                u.data(), kWidth / 2, v.data(), kWidth / 2};
    }
    QColor At(int x, int row) const {
        const double l = y[static_cast<std::size_t>(row * kWidth + x)];
        const double cb = u[static_cast<std::size_t>((row / 2) * (kWidth / 2) + x / 2)] - 128.0;
        const double cr = v[static_cast<std::size_t>((row / 2) * (kWidth / 2) + x / 2)] - 128.0;
        const auto level = [](double value) {
            return static_cast<int>(std::clamp(std::lround(value), 0l, 255l));
        };
        return QColor(level(l + 1.402 * cr), level(l - 0.344136 * cb - 0.714136 * cr), level(l + 1.772 * cb));
    }
};

TEST(BackupCaptions, OnAYuvPictureTheyLookAsOnItsRgbFormAndLeaveTheOtherBlocksAlone) {
    test_progress::EnsureQtApplication();
    BackupCaptionTexts texts;
    texts.date = "2024/05/17 09:04:00";
    texts.event = QString::fromUtf8("急ブレーキ");
    const int r = 200;
    const int g = 40;
    const int b = 60;
    YuvPicture yuv(r, g, b);
    const YuvPicture plain(r, g, b);
    CBackupCaptionPainter onYuv;
    onYuv.Draw(yuv.Planes(), texts);
    QImage rgb(YuvPicture::kWidth, YuvPicture::kHeight, QImage::Format_RGB888);
    rgb.fill(plain.At(0, 0));
    CBackupCaptionPainter onRgb;
    onRgb.Draw(rgb, texts);

    // Over each caption's box the mean colour agrees (the chroma of 4:2:0 blurs single pixels);
    // every 2 x 2 block that the RGB drawing left alone keeps its bytes.
    for (const QRect& box : {QRect(0, YuvPicture::kHeight - 30, 240, 30), QRect(0, 0, 120, 26)}) {
        double sums[2][3] = {};
        for (int row = box.top(); row <= box.bottom(); ++row) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor a = yuv.At(x, row);
                const QColor c = rgb.pixelColor(x, row);
                sums[0][0] += a.red();
                sums[0][1] += a.green();
                sums[0][2] += a.blue();
                sums[1][0] += c.red();
                sums[1][1] += c.green();
                sums[1][2] += c.blue();
            }
        }
        const double n = static_cast<double>(box.width()) * box.height();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(sums[0][k] / n, sums[1][k] / n, 4.0)
                << "channel " << k << " of the box at " << box.y();
        }
    }
    // A block changes only where the RGB drawing changed a pixel of it or next to it (its faintest
    // edge may round to the colour that was there).
    const auto drawnNear = [&](int x, int row) {
        for (int dy = -2; dy < 4; ++dy) {
            for (int dx = -2; dx < 4; ++dx) {
                const QPoint p(x + dx, row + dy);
                if (rgb.rect().contains(p) && rgb.pixelColor(p) != plain.At(0, 0)) {
                    return true;
                }
            }
        }
        return false;
    };
    int changedBlocks = 0;
    for (int row = 0; row < YuvPicture::kHeight; row += 2) {
        for (int x = 0; x < YuvPicture::kWidth; x += 2) {
            const std::size_t c = static_cast<std::size_t>((row / 2) * (YuvPicture::kWidth / 2) + x / 2);
            bool changed = yuv.u[c] != plain.u[c] || yuv.v[c] != plain.v[c];
            for (int k = 0; k < 4; ++k) {
                const std::size_t l =
                    static_cast<std::size_t>((row + k / 2) * YuvPicture::kWidth + x + k % 2);
                changed = changed || yuv.y[l] != plain.y[l];
            }
            if (changed) {
                ++changedBlocks;
                EXPECT_TRUE(drawnNear(x, row)) << "block at " << x << ", " << row;
            }
        }
    }
    EXPECT_GT(changedBlocks, 500);
}

} // namespace
