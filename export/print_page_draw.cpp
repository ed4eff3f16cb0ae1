// Drawing a composed print page through a device context: on the screen's page image and on a
// printer alike.
#include "export/print_page.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"

#include <memory>

namespace {

// The source rectangle in the picture's own pixels: the printed part is given in the print size,
// and a picture decoded at another size (a rendered view, a recorder's odd frame) is scaled to it.
CRect SourceInPicture(const PrintPictureItem& item, const QImage& image) {
    CRect source = item.source;
    if (source.Width() <= 0 || source.Height() <= 0) {
        return CRect(0, 0, image.width(), image.height());
    }
    if (item.printWidth > 0 && item.printHeight > 0 &&
        (image.width() != item.printWidth || image.height() != item.printHeight)) {
        source = CRect(source.left * image.width() / item.printWidth,
                       source.top * image.height() / item.printHeight,
                       source.right * image.width() / item.printWidth,
                       source.bottom * image.height() / item.printHeight);
    }
    return source;
}

void DrawPicture(CDC& dc, const PrintPictureItem& item, const QImage& image) {
    CBitmap bitmap;
    bitmap.Attach(image.convertToFormat(QImage::Format_RGB32));
    CDC source;
    source.CreateCompatibleDC(&dc);
    source.SelectObject(&bitmap);
    const CRect s = SourceInPicture(item, image);
    const int x = item.x, y = item.y, w = item.w, h = item.h;
    switch (item.mode) {
    case 1:
    case 5:
    case 9:
    case 13: {
        // Mirrored cameras have their corners exchanged already.
        const POINT corners[3] = {item.corners[0], item.corners[1], item.corners[2]};
        dc.PlgBlt(corners, &source, s.left, s.top, s.Width(), s.Height(), nullptr, 0, 0);
        break;
    }
    case 2:
    case 10:
        dc.StretchBlt(x + w, y + h, -w, -h, &source, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
        break;
    case 4:
    case 12:
        dc.StretchBlt(x + w, y, -w, h, &source, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
        break;
    case 6:
    case 14:
        dc.StretchBlt(x, y + h, w, -h, &source, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
        break;
    case 8:
        dc.StretchBlt(x, y, w, h, &source, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
        break;
    default:
        dc.StretchBlt(x, y, w, h, &source, 0, 0, image.width(), image.height(), SRCCOPY);
        break;
    }
}

void DrawFrame(CDC& dc, int x, int y, int w, int h) {
    // The outline covers both edges, as a pen's rectangle of that size does.
    dc.Rectangle(x, y, x + w + 1, y + h + 1);
}

} // namespace

void DrawPrintPage(CDC& dc, const PrintPagePlan& plan, const PrintPictureSource& pictures, bool bold) {
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush black(RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.SetStretchBltMode(HALFTONE);
    dc.SetAntialias(TRUE);
    for (const PrintPictureItem& item : plan.pictures) {
        const QImage image = pictures(item.slot);
        if (image.isNull() || item.w <= 0 || item.h <= 0) {
            // A picture that cannot be decoded prints as a camera without one.
            dc.SetAntialias(FALSE);
            DrawFrame(dc, item.x, item.y, item.w, item.h);
            dc.SetAntialias(TRUE);
            continue;
        }
        DrawPicture(dc, item, image);
    }
    // Frames as crisp lines of the pen's width.
    dc.SetAntialias(FALSE);
    for (const PrintFrameItem& frame : plan.frames) {
        DrawFrame(dc, frame.x, frame.y, frame.w, frame.h);
    }
    dc.SetAntialias(TRUE);
    CFont* oldFont = dc.GetCurrentFont();
    dc.BeginPath();
    for (const PrintTextItem& text : plan.texts) {
        CFont font;
        font.CreateFont(-text.em, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                        CString::FromUtf8("ＭＳ 明朝").GetString());
        dc.SelectObject(&font);
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            dc.TextOut(text.x, text.y + static_cast<int>(i) * text.lineHeight, text.lines[i]);
        }
        dc.SelectObject(oldFont);
    }
    dc.EndPath();
    dc.SelectObject(&black);
    dc.FillPath();
    dc.SelectObject(oldPen);
    if (auto* brush = dynamic_cast<CBrush*>(oldBrush)) {
        dc.SelectObject(brush);
    }
}
