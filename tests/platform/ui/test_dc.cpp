#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kKey = RGB(255, 0, 255);

// A memory DC drawing into its own bitmap, cleared to a colour.
struct Canvas {
    Canvas(int w, int h, COLORREF fill = kWhite) {
        bitmap.CreateBitmap(w, h);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    CBitmap bitmap;
    CDC dc;
};

TEST(CDC, RectanglesLeaveOutTheirRightAndBottomEdge) {
    Canvas c(20, 20);
    CPen pen(PS_SOLID, 1, kBlack);
    CBrush brush(kRed);
    c.dc.SelectObject(&pen);
    c.dc.SelectObject(&brush);
    c.dc.Rectangle(2, 2, 10, 8);
    EXPECT_EQ(kBlack, c.At(2, 2));
    EXPECT_EQ(kBlack, c.At(9, 5));
    EXPECT_EQ(kBlack, c.At(5, 7));
    EXPECT_EQ(kRed, c.At(5, 5));
    EXPECT_EQ(kWhite, c.At(10, 5));
    EXPECT_EQ(kWhite, c.At(5, 8));

    // With no pen the filled area shrinks by the outline's right and bottom pixel.
    c.dc.SelectStockObject(NULL_PEN);
    c.dc.Rectangle(12, 2, 18, 8);
    EXPECT_EQ(kRed, c.At(12, 2));
    EXPECT_EQ(kRed, c.At(16, 6));
    EXPECT_EQ(kWhite, c.At(17, 6));
    EXPECT_EQ(kWhite, c.At(16, 7));

    RECT r{0, 10, 4, 14};
    c.dc.FillRect(&r, &brush);
    EXPECT_EQ(kRed, c.At(3, 13));
    EXPECT_EQ(kWhite, c.At(4, 13));
    EXPECT_EQ(kWhite, c.At(3, 14));
    EXPECT_EQ(CLR_INVALID, c.At(20, 0));
}

TEST(CDC, LinesStopBeforeTheirEndPoint) {
    Canvas c(20, 20);
    CPen pen(PS_SOLID, 1, kBlue);
    c.dc.SelectObject(&pen);
    c.dc.MoveTo(0, 15);
    c.dc.LineTo(10, 15);
    EXPECT_EQ(kBlue, c.At(0, 15));
    EXPECT_EQ(kBlue, c.At(9, 15));
    EXPECT_EQ(kWhite, c.At(10, 15));
    c.dc.LineTo(10, 5);
    EXPECT_EQ(kBlue, c.At(10, 15));
    EXPECT_EQ(kBlue, c.At(10, 6));
    EXPECT_EQ(kWhite, c.At(10, 5));
}

TEST(CDC, EllipsesAndPolygonsFillWithTheBrush) {
    Canvas c(30, 30);
    CBrush brush(kGreen);
    c.dc.SelectObject(&brush);
    c.dc.SelectStockObject(NULL_PEN);
    c.dc.Ellipse(0, 0, 20, 20);
    EXPECT_EQ(kGreen, c.At(10, 10));
    EXPECT_EQ(kWhite, c.At(0, 0));
    const POINT triangle[] = {{20, 20}, {29, 20}, {20, 29}};
    c.dc.Polygon(triangle, 3);
    EXPECT_EQ(kGreen, c.At(22, 22));
    EXPECT_EQ(kWhite, c.At(28, 28));
}

TEST(CDC, TextTakesItsColourAndOpaqueModeFillsItsBox) {
    Canvas c(120, 40);
    CFont font;
    ASSERT_TRUE(
        font.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS UI Gothic"));
    c.dc.SelectObject(&font);
    c.dc.SetTextColor(kRed);
    c.dc.SetBkMode(TRANSPARENT);
    RECT box{0, 0, 120, 40};
    const CString text = CString::FromUtf8("表示");
    c.dc.DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    int red = 0;
    int left = 120;
    int right = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (c.At(x, y) == kRed) {
                ++red;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(red, 20);
    // Centred: as much room on the left as on the right, give or take the glyphs' side bearings.
    EXPECT_NEAR(left, 119 - right, 3);

    RECT measured{0, 0, 0, 0};
    EXPECT_EQ(c.dc.GetTextExtent(text).cy, c.dc.DrawText(text, &measured, DT_CALCRECT | DT_SINGLELINE));
    EXPECT_EQ(c.dc.GetTextExtent(text).cx, measured.right);

    Canvas o(120, 40);
    o.dc.SelectObject(&font);
    o.dc.SetBkMode(OPAQUE);
    o.dc.SetBkColor(kGreen);
    o.dc.TextOut(10, 10, text);
    const CSize extent = o.dc.GetTextExtent(text);
    EXPECT_EQ(kGreen, o.At(10, 10));
    EXPECT_EQ(kGreen, o.At(10 + extent.cx - 1, 10 + extent.cy - 1));
    EXPECT_EQ(kWhite, o.At(10 + extent.cx, 10));
    EXPECT_EQ(kWhite, o.At(9, 10));
}

TEST(CDC, TextPathsFillAndStroke) {
    Canvas c(80, 40);
    CFont font;
    font.CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS UI Gothic");
    c.dc.SelectObject(&font);
    CBrush brush(kBlue);
    c.dc.SelectObject(&brush);
    EXPECT_FALSE(c.dc.FillPath());
    c.dc.BeginPath();
    c.dc.TextOut(2, 2, "IH");
    c.dc.EndPath();
    // Nothing drawn until the path is used.
    EXPECT_EQ(kWhite, c.At(6, 20));
    EXPECT_TRUE(c.dc.FillPath());
    int blue = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            blue += c.At(x, y) == kBlue ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 50);
    EXPECT_FALSE(c.dc.StrokePath()); // the path is used up
}

TEST(CDC, BitBltCopiesAndCombinesWithRasterOperations) {
    Canvas src(4, 4, kBlack);
    src.dc.SetPixel(1, 1, kRed);
    src.dc.SetPixel(2, 1, RGB(0x0F, 0xF0, 0x33));
    Canvas dst(16, 16, RGB(0xF0, 0x0F, 0x11));
    EXPECT_TRUE(dst.dc.BitBlt(10, 10, 4, 4, &src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(kRed, dst.At(11, 11));
    EXPECT_EQ(kBlack, dst.At(10, 10));
    EXPECT_EQ(RGB(0xF0, 0x0F, 0x11), dst.At(9, 9));

    dst.dc.BitBlt(0, 0, 4, 4, &src.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(RGB(0xFF, 0xFF, 0x33), dst.At(2, 1));
    dst.dc.FillSolidRect(0, 0, 4, 4, RGB(0xF0, 0x0F, 0x11));
    dst.dc.BitBlt(0, 0, 4, 4, &src.dc, 0, 0, SRCAND);
    EXPECT_EQ(RGB(0x00, 0x00, 0x11), dst.At(2, 1));
    dst.dc.FillSolidRect(0, 0, 4, 4, RGB(0xF0, 0x0F, 0x11));
    dst.dc.BitBlt(0, 0, 4, 4, &src.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(RGB(0xFF, 0xFF, 0x22), dst.At(2, 1));
    dst.dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, WHITENESS);
    EXPECT_EQ(kWhite, dst.At(1, 1));
    EXPECT_FALSE(dst.dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
}

TEST(CDC, StretchBltScalesAndMirrors) {
    Canvas src(2, 1, kRed);
    src.dc.SetPixel(1, 0, kBlue);
    Canvas dst(8, 8);
    dst.dc.SetStretchBltMode(COLORONCOLOR);
    EXPECT_TRUE(dst.dc.StretchBlt(0, 0, 4, 2, &src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(kRed, dst.At(1, 1));
    EXPECT_EQ(kBlue, dst.At(2, 0));
    EXPECT_EQ(kBlue, dst.At(3, 1));
    EXPECT_EQ(kWhite, dst.At(4, 0));
    // A negative width runs leftwards from its corner: the picture is mirrored into x 0..3.
    EXPECT_TRUE(dst.dc.StretchBlt(3, 4, -4, 2, &src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(kBlue, dst.At(0, 4));
    EXPECT_EQ(kBlue, dst.At(1, 5));
    EXPECT_EQ(kRed, dst.At(3, 4));
    EXPECT_EQ(kWhite, dst.At(4, 4));
}

TEST(CDC, TransparentBltLeavesOutTheKeyColour) {
    Canvas src(4, 4, kKey);
    src.dc.FillSolidRect(1, 1, 2, 2, kRed);
    src.dc.SetPixel(0, 3, RGB(254, 0, 255)); // close to the key, but not it
    Canvas dst(12, 12, kBlue);
    EXPECT_TRUE(dst.dc.TransparentBlt(0, 0, 4, 4, &src.dc, 0, 0, 4, 4, kKey));
    EXPECT_EQ(kBlue, dst.At(0, 0));
    EXPECT_EQ(kRed, dst.At(1, 1));
    EXPECT_EQ(kRed, dst.At(2, 2));
    EXPECT_EQ(kBlue, dst.At(3, 1));
    EXPECT_EQ(RGB(254, 0, 255), dst.At(0, 3));
    // Stretched to twice the size, the key stays out.
    EXPECT_TRUE(dst.dc.TransparentBlt(4, 4, 8, 8, &src.dc, 0, 0, 4, 4, kKey));
    EXPECT_EQ(kBlue, dst.At(5, 5));
    EXPECT_EQ(kRed, dst.At(6, 6));
    EXPECT_EQ(kRed, dst.At(9, 9));
    EXPECT_EQ(kBlue, dst.At(10, 6));
    // A source rectangle outside the picture is refused.
    EXPECT_FALSE(dst.dc.TransparentBlt(0, 0, 4, 4, &src.dc, 2, 2, 4, 4, kKey));
}

TEST(CDC, PlgBltMapsOntoAParallelogram) {
    Canvas src(4, 2, kRed);
    src.dc.FillSolidRect(2, 0, 2, 2, kGreen);
    Canvas dst(8, 8);
    // The source's top edge goes down the destination's column 2, its left edge leftwards.
    const POINT corners[3] = {{2, 0}, {2, 4}, {0, 0}};
    EXPECT_TRUE(dst.dc.PlgBlt(corners, &src.dc, 0, 0, 4, 2, nullptr, 0, 0));
    EXPECT_EQ(kRed, dst.At(1, 0));
    EXPECT_EQ(kRed, dst.At(0, 1));
    EXPECT_EQ(kGreen, dst.At(1, 3));
    EXPECT_EQ(kWhite, dst.At(3, 0));
    EXPECT_EQ(kWhite, dst.At(1, 5));
}

TEST(CDC, AnisotropicMappingScalesLogicalUnitsAfterTheOrigin) {
    // Three device pixels per logical unit, the origin two device pixels in: logical (1, 1) of
    // size 2 x 2 covers device pixels 5 .. 10; a parallelogram blit is scaled the same way.
    Canvas c(24, 24);
    c.dc.SetViewportOrg(2, 2);
    EXPECT_EQ(MM_TEXT, c.dc.SetMapMode(MM_ANISOTROPIC));
    c.dc.SetWindowExt(1, 1);
    c.dc.SetViewportExt(3, 3);
    c.dc.FillSolidRect(1, 1, 2, 2, kGreen);
    Canvas src(2, 2, kRed);
    const POINT corners[3] = {{4, 4}, {6, 4}, {4, 6}};
    EXPECT_TRUE(c.dc.PlgBlt(corners, &src.dc, 0, 0, 2, 2, nullptr, 0, 0));
    const QImage& image = c.bitmap.GetImage();
    const auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(0x00FF00u, at(5, 5));
    EXPECT_EQ(0x00FF00u, at(10, 10));
    EXPECT_EQ(0xFFFFFFu, at(4, 4));
    EXPECT_EQ(0xFFFFFFu, at(11, 11));
    EXPECT_EQ(0xFF0000u, at(14, 14));
    EXPECT_EQ(0xFF0000u, at(19, 19));
    EXPECT_EQ(0xFFFFFFu, at(20, 20));
    // An extent of 0 is refused and the scale stays.
    EXPECT_EQ(CSize(3, 3), c.dc.SetViewportExt(0, 5));
    EXPECT_EQ(MM_ANISOTROPIC, c.dc.SetMapMode(MM_TEXT));
    c.dc.FillSolidRect(0, 0, 1, 1, kBlue);
    EXPECT_EQ(0x0000FFu, at(2, 2));
    EXPECT_EQ(0xFFFFFFu, at(3, 3));
}

TEST(CDC, StateIsSavedRestoredAndTheOriginMoves) {
    Canvas c(10, 10);
    c.dc.SetTextColor(kRed);
    const int saved = c.dc.SaveDC();
    c.dc.SetTextColor(kBlue);
    c.dc.SetViewportOrg(5, 5);
    c.dc.FillSolidRect(0, 0, 1, 1, kGreen);
    EXPECT_EQ(kGreen, c.dc.GetPixel(0, 0));
    EXPECT_TRUE(c.dc.RestoreDC(saved));
    EXPECT_EQ(kRed, c.dc.GetTextColor());
    EXPECT_EQ(kGreen, c.At(5, 5));
    EXPECT_EQ(kWhite, c.At(0, 0));
    EXPECT_FALSE(c.dc.RestoreDC(saved));
}

TEST(CFont, NamesOfTheProgramMapToInstalledFonts) {
    struct Case {
        const char* face;
        const char* family;
    };
    for (const Case& k : {Case{"MS UI Gothic", "IPAGothic"}, Case{"ＭＳ ゴシック", "IPAGothic"},
                          Case{"MS ゴシック", "IPAGothic"}, Case{"ＭＳ 明朝", "IPAMincho"},
                          Case{"ＭＳ Ｐゴシック", "IPAPGothic"}}) {
        CFont font;
        ASSERT_TRUE(font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                                    CString::FromUtf8(k.face)));
        EXPECT_EQ(QString(k.family), QFontInfo(font.GetQFont()).family()) << k.face;
        EXPECT_EQ(20, font.GetQFont().pixelSize());
    }
    // A positive height is the cell: ascent and descent together.
    CFont cell;
    cell.CreateFont(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS UI Gothic");
    const QFontMetrics metrics(cell.GetQFont());
    EXPECT_NEAR(40, metrics.ascent() + metrics.descent(), 1);
    EXPECT_LT(cell.GetQFont().pixelSize(), 40);
}

// A custom window that paints itself in WM_PAINT.
class Swatch : public CWnd {
public:
    COLORREF colour = kBlue;
    int paints = 0;
    // A child this window draws red into while it paints, as a window draws into its picture
    // controls.
    Swatch* drawInto = nullptr;

protected:
    void OnPaint() {
        ++paints;
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, colour);
        if (drawInto != nullptr) {
            CClientDC into(drawInto);
            into.FillSolidRect(0, 0, 40, 30, kRed);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Swatch, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

QColor ColourOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TEST(WindowDrawing, PaintDrawsInWmPaintAndClientDrawingStaysUntilInvalidated) {
    CDialog dlg(60002);
    Swatch swatch;
    QImage painted;
    QImage withClient;
    QImage invalidated;
    ui_test::WhenShown([&]() {
        ASSERT_TRUE(swatch.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 30), &dlg, 900));
        QWidget* w = swatch.GetWidget();
        painted = w->grab().toImage();
        {
            CClientDC dc(&swatch);
            dc.FillSolidRect(0, 0, 10, 10, kRed);
        }
        withClient = w->grab().toImage();
        swatch.colour = kGreen;
        swatch.Invalidate();
        invalidated = w->grab().toImage();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(ColourOf(kBlue), painted.pixelColor(20, 20));
    EXPECT_EQ(ColourOf(kRed), withClient.pixelColor(5, 5));
    EXPECT_EQ(ColourOf(kBlue), withClient.pixelColor(20, 20));
    EXPECT_EQ(ColourOf(kGreen), invalidated.pixelColor(5, 5));
    EXPECT_GE(swatch.paints, 3);
}

// The paints from now until the window rests: events are handled until it has painted once and a
// round of the event loop that handles every posted event brings no further paint, however slow
// the machine. A window whose paint asks for another never rests; the bound only keeps it from
// holding the test, and its count then shows the paints.
int PaintsUntilAtRest(const std::function<int()>& count) {
    const int before = count();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int last = -1;
    while (std::chrono::steady_clock::now() < bound && (count() == before || count() != last)) {
        last = count();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return count() - before;
}

// A window that draws the same into a child while it paints: a paint of only part of the child
// leaves the rest as it was, so it must not ask for a paint of the rest, which would ask for the
// first part again, and so on for as long as the window rests.
TEST(WindowDrawing, DrawingTheSameIntoAChildWhilePaintingPartOfItAsksForNoFurtherPaint) {
    CDialog dlg(60002);
    Swatch board;
    Swatch swatch;
    int settled = -1;
    int atRest = -1;
    QImage shown;
    ui_test::WhenShown([&]() {
        ASSERT_TRUE(board.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 80), &dlg, 901));
        ASSERT_TRUE(swatch.Create(WS_CHILD | WS_VISIBLE, CRect(20, 20, 60, 50), &board, 902));
        board.drawInto = &swatch;
        board.Invalidate();
        settled = PaintsUntilAtRest([&] { return board.paints; });
        // Half of the child, as a step repaints a strip across it.
        CRect part(0, 0, 40, 35);
        board.InvalidateRect(&part, FALSE);
        atRest = PaintsUntilAtRest([&] { return board.paints; });
        shown = swatch.GetWidget()->grab().toImage();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_GE(settled, 1);
    EXPECT_GE(atRest, 1);
    EXPECT_LE(atRest, 3) << "each paint of part of the child asked for the rest";
    EXPECT_EQ(ColourOf(kRed), shown.pixelColor(30, 25));
}

} // namespace
