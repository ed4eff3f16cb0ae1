#include "platform/ui/dialog.h"
#include "platform/ui/font_faces.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace ui_test;

namespace {

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, result;
    };
    for (const Case& k :
         {Case{7, 6, 4, 11}, Case{-7, 6, 4, -11}, Case{5, 13, 8, 8}, Case{3, 13, 8, 5}, Case{158, 6, 4, 237},
          Case{9, 96, 72, 12}, Case{12, 96, 72, 16}, Case{1, 1, 0, -1}, Case{7, -6, 4, -11}}) {
        EXPECT_EQ(k.result, MulDiv(k.a, k.b, k.c)) << k.a << "*" << k.b << "/" << k.c;
    }
}

TEST(DialogUnits, FaceNamesOfTheSystemMapToTheIpaFonts) {
    EXPECT_EQ(QString("IPAGothic"), MapFontFace("MS UI Gothic"));
    EXPECT_EQ(QString("IPAGothic"), MapFontFace("MS Shell Dlg"));
    EXPECT_EQ(QString("IPAGothic"), MapFontFace("ＭＳ ゴシック"));
    EXPECT_EQ(QString("IPAMincho"), MapFontFace("ＭＳ 明朝"));
    EXPECT_EQ(QString("IPAPMincho"), MapFontFace("ＭＳ Ｐ明朝"));
    EXPECT_EQ(QString("Arial"), MapFontFace("Arial"));
}

// IPA Gothic's Latin letters are half an em wide: at 9 points (12 pixels) the average is 6.
TEST(DialogUnits, BaseUnitsComeFromTheDialogFont) {
    const QFont font = DialogFont("MS UI Gothic", 9);
    EXPECT_EQ(QString("IPAGothic"), QFontInfo(font).family());
    EXPECT_EQ(12, font.pixelSize());
    const DialogBaseUnits units = DialogBaseUnits::ForFont(font);
    EXPECT_EQ(6, units.cx);
    const QFontMetrics metrics(font);
    EXPECT_EQ(metrics.ascent() + metrics.descent(), units.cy);
    EXPECT_EQ(CRect(11, MulDiv(7, units.cy, 8), MulDiv(164, 6, 4), MulDiv(25, units.cy, 8)),
              units.ToPixels(CRect(7, 7, 164, 25)));

    const DialogBaseUnits large = DialogBaseUnits::ForFont(DialogFont("MS UI Gothic", 12));
    EXPECT_EQ(8, large.cx);
}

TEST(DialogUnits, ControlsAndTheClientAreaArePlacedInPixelsOfTheFont) {
    const DialogBaseUnits units = DialogBaseUnits::ForFont(DialogFont("MS UI Gothic", 9));
    CDialog dlg(60001);
    QRect trackbar;
    QSize client;
    CRect mapped(7, 95, 107, 110);
    WhenShown([&]() {
        trackbar = dlg.GetDlgItem(150)->GetWidget()->geometry();
        client = dlg.GetWidget()->size();
        dlg.MapDialogRect(&mapped);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // Each of position and size is converted on its own, as the system does.
    EXPECT_EQ(QRect(units.XToPixels(7), units.YToPixels(95), units.XToPixels(100), units.YToPixels(15)),
              trackbar);
    EXPECT_EQ(QSize(units.XToPixels(240), units.YToPixels(200)), client);
    EXPECT_EQ(CRect(units.XToPixels(7), units.YToPixels(95), units.XToPixels(107), units.YToPixels(110)),
              mapped);
}

} // namespace
