// CDC: drawing as the program's painting code does it, over QPainter: the selected pen, brush,
// font and bitmap, text colour and background mode, GDI's pixel rules (rectangles and lines leave
// out their right and bottom edge, the end point of a line is not drawn), blits with raster
// operations, stretching, a colour key and parallelograms, and paths built from text and shapes.
// A memory DC draws into the CBitmap selected into it; a CPaintDC draws into a window during WM_PAINT.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/ui_types.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;
class CWnd;

// Mapping modes: device pixels, or logical units scaled by the window and viewport extents.
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operations of BitBlt and StretchBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// DrawText formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Text alignment of TextOut.
constexpr UINT TA_NOUPDATECP = 0x0;
constexpr UINT TA_UPDATECP = 0x1;
constexpr UINT TA_LEFT = 0x0;
constexpr UINT TA_RIGHT = 0x2;
constexpr UINT TA_CENTER = 0x6;
constexpr UINT TA_TOP = 0x0;
constexpr UINT TA_BOTTOM = 0x8;
constexpr UINT TA_BASELINE = 0x18;

// Device capabilities.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC; it draws once a bitmap is selected into it.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    // Draws into any Qt paint device (a printer, an image) until DeleteDC; for the layer's printing and
    // views.
    BOOL AttachDevice(QPaintDevice* device);

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Selecting a bitmap gives a memory DC its surface; the previous bitmap, or null.
    CBitmap* SelectObject(CBitmap* bitmap);
    // A stock pen or brush (WHITE_BRUSH ... NULL_PEN, DEFAULT_GUI_FONT); the object it replaced.
    CGdiObject* SelectStockObject(int nIndex);
    CFont* GetCurrentFont() const { return font_; }

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bkColor_; }
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return bkMode_; }
    UINT SetTextAlign(UINT nFlags);
    int SetStretchBltMode(int nStretchMode);
    // Anti-aliased shapes, text and paths, as the program draws them with its smooth graphics.
    void SetAntialias(BOOL bSmooth);
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return origin_; }
    CPoint OffsetViewportOrg(int dx, int dy);
    // MM_ANISOTROPIC draws logical units of window extent per viewport extent of device pixels (a
    // printer in hundredths of an inch: window 100, viewport its pixels per inch); MM_TEXT device
    // pixels. The viewport origin stays in device pixels.
    int SetMapMode(int nMapMode);
    CSize SetWindowExt(int cx, int cy);
    CSize SetViewportExt(int cx, int cy);
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const;

    void FillRect(const RECT* rect, CBrush* brush);
    void FillSolidRect(const RECT* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FrameRect(const RECT* rect, CBrush* brush);
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(const RECT* rect);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(const RECT* rect);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL Polygon(const POINT* points, int nCount);
    BOOL Polyline(const POINT* points, int nCount);

    COLORREF SetPixel(int x, int y, COLORREF color);
    // CLR_INVALID outside the surface or on a window DC.
    COLORREF GetPixel(int x, int y) const;

    // Answers the height of the text (DT_CALCRECT: sets rect to the text's extent without drawing).
    int DrawText(const CString& text, RECT* rect, UINT nFormat);
    BOOL TextOut(int x, int y, const CString& text);
    CSize GetTextExtent(const CString& text) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    // Negative extents mirror, as on the system.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    // Copies the source, stretched, leaving out its pixels of the key colour.
    BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc,
                        int ySrc, int nSrcWidth, int nSrcHeight, UINT clrTransparent);
    // Maps the source rectangle onto the parallelogram of three points (upper left, upper right,
    // lower left); where a mask bitmap is given only its non-black pixels are drawn.
    BOOL PlgBlt(const POINT* lpPoint, CDC* pSrcDC, int xSrc, int ySrc, int nWidth, int nHeight,
                CBitmap* maskBitmap, int xMask, int yMask);

    // Paths: between BeginPath and EndPath, lines, shapes and text become the path instead of being drawn.
    BOOL BeginPath();
    BOOL EndPath();
    BOOL AbortPath();
    BOOL StrokePath();
    BOOL FillPath();
    BOOL StrokeAndFillPath();

    // Whether any of the rectangle (logical units) is drawn: a paint draws only into the region it
    // repaints, so what lies wholly outside it need not be drawn at all.
    BOOL RectVisible(const RECT* rect) const;
    // The parts of the device a paint draws into, in device pixels: the repainted region's
    // rectangles for a paint, the whole device otherwise (an empty list when the DC draws nowhere).
    std::vector<QRect> VisibleRects() const;

    // The painter while the DC draws (null for a memory DC without a bitmap).
    QPainter* GetPainter() const { return painter_.get(); }
    // The surface of a memory DC (null without a bitmap).
    const QImage* GetImage() const;

protected:
    // Starts drawing on the device; the DC's state applies to it.
    bool Begin(QPaintDevice* device);
    // Ends drawing; false when the device did not take everything (a document not written).
    bool End();
    // The paint draws into this region of the device only.
    void SetPaintRegion(const QRegion& region) { paintRegion_ = region; }

private:
    struct State {
        CPen* pen;
        CBrush* brush;
        CFont* font;
        COLORREF textColor;
        COLORREF bkColor;
        int bkMode;
        UINT textAlign;
        int stretchMode;
        bool antialias;
        CPoint origin;
    };

    void ApplyOrigin();
    // Logical units to device pixels: the mapping mode's scale, then the viewport origin.
    QTransform BaseTransform() const;
    void UsePen();
    void UseBrush();
    void UseNoBrush();
    // A rectangle or an ellipse in the box of two corners (either order), outlined with the pen
    // and filled with the brush, or added to the open path.
    BOOL DrawBoxShape(int x1, int y1, int x2, int y2, bool ellipse);
    QFont CurrentFont() const;
    // The source picture of a blit, or null.
    static const QImage* SourceOf(CDC* source);

    std::unique_ptr<QPainter> painter_;
    bool memory_ = false;
    bool attached_ = false;
    CBitmap* bitmap_ = nullptr;
    CPen* pen_;
    CBrush* brush_;
    CFont* font_;
    COLORREF textColor_ = RGB(0, 0, 0);
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    UINT textAlign_ = TA_LEFT | TA_TOP;
    int stretchMode_ = BLACKONWHITE;
    bool antialias_ = false;
    CPoint origin_;
    int mapMode_ = MM_TEXT;
    CSize windowExt_{1, 1};
    CSize viewportExt_{1, 1};
    CPoint position_;
    std::vector<State> saved_;
    bool inPath_ = false;
    bool hasPath_ = false;
    QPainterPath path_;
    std::optional<QRegion> paintRegion_;
};

// The part of the picture with the key colour's pixels left out (transparent) and the others opaque,
// premultiplied as the painter draws it fastest; TransparentBlt draws this. Pictures drawn again
// and again with one key are made once with it and drawn as they are.
QImage ColourKeyedImage(const QImage& source, const QRect& part, COLORREF key);

// Drawing into a window at any time outside WM_PAINT: what is drawn stays on the window, over
// its own painting, until the window (or that part of it) is invalidated.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    CWnd* wnd_;
    // The part of the window that no running paint shows, and the bytes its bounding rectangle
    // held before the drawing: only a change there asks for a paint.
    QRegion left_;
    QRect area_;
    std::vector<uchar> before_;
};

// Drawing into a window while it handles WM_PAINT.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    struct PAINTSTRUCT {
        RECT rcPaint{};
    } m_ps;
};
