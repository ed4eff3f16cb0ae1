/*
 * Creates and releases drawing objects around one flag, created_: a Create call fails while the
 * object already holds something, and DeleteObject resets it so that it can be created again. The
 * font calls with separate arguments or a point size fill a LOGFONT and end in CreateFontIndirect,
 * which builds the Qt font. Bitmaps hold a 32-bit QImage, either black from CreateBitmap or
 * converted from a given picture by Attach.
 */
#include "platform/ui/gdi_objects.h"

#include "platform/core/cstring.h"
#include "platform/ui/font_faces.h"

#include <QFontMetrics>
#include <cstdlib>
#include <cstring>

BOOL CGdiObject::DeleteObject() {
    if (!created_) {
        return FALSE;
    }
    Reset();
    // Reset of a pen or brush assigns a fresh object and so clears the flag already; that of a
    // font or bitmap does not, so it is cleared here.
    created_ = false;
    return TRUE;
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    if (created_ || nPenStyle < PS_SOLID || nPenStyle > PS_INSIDEFRAME) {
        return FALSE;
    }
    style = nPenStyle;
    width = std::max(0, nWidth);
    color = crColor;
    created_ = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    if (created_) {
        return FALSE;
    }
    color = crColor;
    hollow = false;
    created_ = true;
    return TRUE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision,
                       BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily, const char* lpszFacename) {
    LOGFONT lf;
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    lf.lfStrikeOut = cStrikeOut;
    lf.lfCharSet = nCharSet;
    lf.lfOutPrecision = nOutPrecision;
    lf.lfClipPrecision = nClipPrecision;
    lf.lfQuality = nQuality;
    lf.lfPitchAndFamily = nPitchAndFamily;
    if (lpszFacename != nullptr) {
        // One byte less than the array is copied, so a long name is cut at 31 bytes and the last
        // byte keeps its initial zero.
        std::strncpy(lf.lfFaceName, lpszFacename, sizeof(lf.lfFaceName) - 1);
    }
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (created_ || lf == nullptr) {
        return FALSE;
    }
    // The request is kept as given, so GetLogFont answers the face and height asked for, not the
    // mapped ones.
    logFont_ = *lf;
    const std::string face = CString(lf->lfFaceName).ToUtf8();
    QFont font(MapFontFace(face));
    int pixels = 0;
    if (lf->lfHeight < 0) {
        pixels = -lf->lfHeight;
    } else if (lf->lfHeight > 0) {
        // A positive height is the whole cell: scale the character height to fit it.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetrics metrics(probe);
        const int cell = metrics.ascent() + metrics.descent();
        // If the face at 100 pixels has a cell of 125, a height of 20 gives 20 * 100 / 125 = 16
        // pixels.
        pixels = cell > 0 ? MulDiv(lf->lfHeight, 100, cell) : lf->lfHeight;
    } else {
        pixels = 12;
    }
    font.setPixelSize(std::max(1, pixels));
    // Weight 0 (FW_DONTCARE) leaves Qt's default weight.
    if (lf->lfWeight > 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf->lfWeight, 100, 900)));
    }
    font.setItalic(lf->lfItalic != 0);
    font.setUnderline(lf->lfUnderline != 0);
    font.setStrikeOut(lf->lfStrikeOut != 0);
    if (lf->lfQuality == NONANTIALIASED_QUALITY) {
        font.setStyleStrategy(QFont::NoAntialias);
    }
    if (lf->lfWidth > 0) {
        const QFontMetrics metrics(font);
        const int average = metrics.averageCharWidth();
        if (average > 0) {
            // Stretch is a percentage: a width of 6 where the average is 8 gives 75. The average
            // is measured with size and weight already set, since both change it.
            font.setStretch(std::clamp(MulDiv(lf->lfWidth, 100, average), 1, 4000));
        }
    }
    font_ = font;
    created_ = true;
    return TRUE;
}

BOOL CFont::CreatePointFont(int nPointSize, const char* lpszFaceName) {
    LOGFONT lf;
    // Tenths of a point, hence 720: 90 gives -12, and the minus sign marks a character height.
    lf.lfHeight = -MulDiv(nPointSize, 96, 720);
    if (lpszFaceName != nullptr) {
        std::strncpy(lf.lfFaceName, lpszFaceName, sizeof(lf.lfFaceName) - 1);
    }
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* lf) const {
    if (!created_ || lf == nullptr) {
        return 0;
    }
    *lf = logFont_;
    return static_cast<int>(sizeof(LOGFONT));
}

void CFont::FromQFont(const QFont& font) {
    font_ = font;
    logFont_ = LOGFONT();
    logFont_.lfHeight = -font.pixelSize();
    logFont_.lfWeight = font.weight();
    const CString face = CString::FromUtf8(font.family().toStdString());
    std::strncpy(logFont_.lfFaceName, face.GetString(), sizeof(logFont_.lfFaceName) - 1);
    created_ = true;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int nWidth, int nHeight) {
    return CreateBitmap(nWidth, nHeight);
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight) {
    if (created_ || nWidth <= 0 || nHeight <= 0 || nWidth > 32767 || nHeight > 32767) {
        return FALSE;
    }
    image_ = QImage(nWidth, nHeight, QImage::Format_RGB32);
    // Qt answers a null image when it cannot allocate one; created_ stays false, so the call can
    // be repeated.
    if (image_.isNull()) {
        return FALSE;
    }
    image_.fill(Qt::black);
    created_ = true;
    return TRUE;
}

BOOL CBitmap::Attach(const QImage& image) {
    if (created_ || image.isNull()) {
        return FALSE;
    }
    // Alpha is kept where the picture has it; both formats take 32 bits per pixel.
    image_ = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                     : image.convertToFormat(QImage::Format_RGB32);
    created_ = true;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* bm) const {
    if (!created_ || bm == nullptr) {
        return 0;
    }
    bm->bmWidth = image_.width();
    bm->bmHeight = image_.height();
    bm->bmWidthBytes = static_cast<LONG>(image_.bytesPerLine());
    bm->bmBitsPixel = static_cast<WORD>(image_.depth());
    return static_cast<int>(sizeof(BITMAP));
}
