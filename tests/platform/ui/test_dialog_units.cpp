#include "platform/ui/dialog.h"
#include "platform/ui/font_faces.h"
#include "platform/ui/resource_script.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QDir>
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

// Every dialog the program opens fits the screen its main window is made for, 1024 x 768, with its
// caption bar and frame, and every control of it lies inside it, so that no button is out of
// reach. The main window (100) is that size itself.
TEST(DialogUnits, EveryProgramDialogFitsTheScreenOfTheMainWindow) {
    constexpr int kScreenWidth = 1024;
    constexpr int kScreenHeight = 768;
    // A caption bar and the frame on each side, as a desktop draws them.
    constexpr int kCaption = 30;
    constexpr int kBorder = 4;
    const QStringList files = QDir(QStringLiteral(":/corvane/dialogs")).entryList();
    int opened = 0;
    for (const QString& file : files) {
        const UINT id = QString(file).remove(QStringLiteral(".rc")).toUInt();
        // The tests' own templates are numbered from 59000.
        if (id == 0 || id == 100 || id >= 59000) {
            continue;
        }
        SCOPED_TRACE(id);
        CDialog dlg(id);
        QSize client;
        std::vector<std::pair<std::string, QRect>> outside;
        WhenShown([&]() {
            QWidget* window = dlg.GetWidget();
            client = window->size();
            for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!QRect(QPoint(0, 0), client).contains(child->geometry())) {
                    outside.emplace_back(child->metaObject()->className(), child->geometry());
                }
            }
            dlg.EndDialog(IDOK);
        });
        ASSERT_EQ(IDOK, dlg.DoModal());
        ++opened;
        EXPECT_LE(client.width() + 2 * kBorder, kScreenWidth) << client.width() << " x " << client.height();
        EXPECT_LE(client.height() + kCaption + 2 * kBorder, kScreenHeight)
            << client.width() << " x " << client.height();
        for (const auto& [control, at] : outside) {
            ADD_FAILURE() << "a " << control << " at " << at.x() << ", " << at.y() << " size " << at.width()
                          << " x " << at.height() << " lies outside " << client.width() << " x "
                          << client.height();
        }
    }
    EXPECT_GT(opened, 30);
}

} // namespace
