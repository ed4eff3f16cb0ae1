// Pens, brushes, fonts and bitmaps that a CDC draws with. A bitmap is a QImage; a memory DC draws
// into the bitmap selected into it.
#pragma once

#include "platform/ui/ui_types.h"

#include <QFont>
#include <QImage>

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Font weights, qualities and character sets of CreateFont.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    // True once the object was created.
    bool GetSafeHandle() const { return created_; }
    BOOL DeleteObject();

protected:
    virtual void Reset() = 0;
    bool created_ = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);

    int style = PS_SOLID;
    int width = 1;
    COLORREF color = RGB(0, 0, 0);

protected:
    void Reset() override { *this = CPen(); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);

    COLORREF color = RGB(255, 255, 255);
    // A hollow brush fills nothing.
    bool hollow = false;

protected:
    void Reset() override { *this = CBrush(); }
};

struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = OUT_DEFAULT_PRECIS;
    BYTE lfClipPrecision = CLIP_DEFAULT_PRECIS;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = DEFAULT_PITCH;
    char lfFaceName[32] = {};
};

// A font as CreateFont describes it: a negative height is the character height in pixels, a
// positive one the cell height; the face name (code page 932) is mapped to an installed font.
class CFont : public CGdiObject {
public:
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, const char* lpszFacename);
    BOOL CreateFontIndirect(const LOGFONT* lf);
    // Size in tenths of a point at 96 dots per inch.
    BOOL CreatePointFont(int nPointSize, const char* lpszFaceName);
    int GetLogFont(LOGFONT* lf) const;

    const QFont& GetQFont() const { return font_; }
    // Angle of the text line in tenths of a degree, counter-clockwise.
    int GetEscapement() const { return logFont_.lfEscapement; }
    void FromQFont(const QFont& font);

protected:
    void Reset() override {
        font_ = QFont();
        logFont_ = LOGFONT();
    }

private:
    QFont font_;
    LOGFONT logFont_;
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 32;
};

class CDC;

class CBitmap : public CGdiObject {
public:
    // A 32-bit picture of the size, black.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight);
    // Takes a picture (JPEG or PNG decoded by Qt, or one made by code).
    BOOL Attach(const QImage& image);
    int GetBitmap(BITMAP* bm) const;
    CSize GetBitmapDimension() const { return CSize(image_.width(), image_.height()); }

    QImage& GetImage() { return image_; }
    const QImage& GetImage() const { return image_; }

protected:
    void Reset() override { image_ = QImage(); }

private:
    QImage image_;
};
