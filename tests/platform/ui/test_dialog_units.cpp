#include "platform/ui/dialog.h"
#include "platform/ui/font_faces.h"
#include "platform/ui/resource_script.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <functional>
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

    // The cell height is the font's ascent and descent as the system rounds them (IPA Gothic's
    // 1802 and 401 of 2048 units): 13 pixels at 9 points, 17 at 12.
    EXPECT_EQ(13, units.cy);

    const DialogBaseUnits large = DialogBaseUnits::ForFont(DialogFont("MS UI Gothic", 12));
    EXPECT_EQ(8, large.cx);
    EXPECT_EQ(17, large.cy);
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

// The recording-settings dialogs of the format-block families keep the sizes they are made at,
// which hold their texts at the 9-point font. (The MC dialog, 132, is wider: its three columns
// need its labels, its picture-size boxes and its card-format check box side by side.)
TEST(DialogUnits, TheSettingsDialogsOfTheFormatBlockFamiliesKeepTheirSizes) {
    const struct {
        UINT id;
        int cx;
        int cy;
    } sizes[] = {{133, 477, 331}, {134, 488, 337}, {135, 488, 386}, {136, 488, 407}};
    for (const auto& size : sizes) {
        std::shared_ptr<const DialogTemplate> dialog;
        ASSERT_EQ(LoadDialogTemplate(size.id, &dialog), ResourceStatus::Ok) << size.id;
        EXPECT_EQ(dialog->cx, size.cx) << size.id;
        EXPECT_EQ(dialog->cy, size.cy) << size.id;
        EXPECT_EQ(dialog->pointSize, 9) << size.id;
    }
}

// A laptop's screen of 1366 x 768 less a desktop panel of 30 pixels, and the width of the main
// window that the program's dialogs open over.
constexpr QSize kLaptopWorkArea(1366, 738);
constexpr int kMainWindowWidth = 1024;
// A caption bar and the frame on each side, as a desktop draws them.
constexpr int kCaption = 30;
constexpr int kBorder = 4;

// Opens every dialog template of the program (not the main window, 100, which sets its own size,
// nor the tests' own templates, numbered from 59000) and hands each shown window to look.
void ForEveryProgramDialog(const std::function<void(UINT, QWidget&)>& look) {
    const QStringList files = QDir(QStringLiteral(":/corvane/dialogs")).entryList();
    int opened = 0;
    for (const QString& file : files) {
        const UINT id = QString(file).remove(QStringLiteral(".rc")).toUInt();
        if (id == 0 || id == 100 || id >= 59000) {
            continue;
        }
        SCOPED_TRACE(id);
        CDialog dlg(id);
        WhenShown([&]() {
            look(id, *dlg.GetWidget());
            dlg.EndDialog(IDOK);
        });
        ASSERT_EQ(IDOK, dlg.DoModal());
        ++opened;
    }
    EXPECT_GT(opened, 30);
}

// Every dialog fits a laptop's work area and the main window's width with its caption bar and
// frame, and every control of it lies inside it, so that no button is out of reach.
TEST(DialogUnits, EveryProgramDialogFitsALaptopsWorkArea) {
    ForEveryProgramDialog([](UINT, QWidget& window) {
        const QSize client = window.size();
        EXPECT_LE(client.width() + 2 * kBorder, kMainWindowWidth)
            << client.width() << " x " << client.height();
        EXPECT_LE(client.height() + kCaption + 2 * kBorder, kLaptopWorkArea.height())
            << client.width() << " x " << client.height();
        for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect at = child->geometry();
            if (!QRect(QPoint(0, 0), client).contains(at)) {
                ADD_FAILURE() << "a " << child->metaObject()->className() << " at " << at.x() << ", "
                              << at.y() << " size " << at.width() << " x " << at.height() << " lies outside "
                              << client.width() << " x " << client.height();
            }
        }
    });
}

// Every dialog opens where its caption bar and frame, as a desktop draws them around it, lie
// inside the screen's work area: the place a window asks for is its frame's top-left corner. The
// screen must hold a laptop's work area (the test PlatformUi.OnALaptopScreen gives it one).
TEST(DialogUnits, EveryProgramDialogOpensInsideTheWorkArea) {
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    if (workArea.width() < kLaptopWorkArea.width() || workArea.height() < kLaptopWorkArea.height()) {
        GTEST_SKIP() << "the screen's work area is " << workArea.width() << " x " << workArea.height();
    }
    ForEveryProgramDialog([&](UINT, QWidget& window) {
        const QRect frame(window.frameGeometry().topLeft(),
                          window.size() + QSize(2 * kBorder, kCaption + kBorder));
        EXPECT_TRUE(workArea.contains(frame))
            << "the frame at " << frame.x() << ", " << frame.y() << " size " << frame.width() << " x "
            << frame.height() << " in a work area of " << workArea.width() << " x " << workArea.height();
    });
}

} // namespace
