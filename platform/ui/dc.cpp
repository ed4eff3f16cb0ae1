/*
 * Offers GDI-style drawing on top of a Qt painter. A CDC keeps the selected pen, brush, font,
 * colours and mapping as its own state and hands them to the painter when it draws, so they can be
 * set before a painter exists. Begin opens the painter on a bitmap, an attached device or a
 * window, End closes it, and painter_ is non-null only in between. From BeginPath to EndPath,
 * lines, boxes, polygons and text are gathered in path_ instead of being drawn. CClientDC and
 * CPaintDC open and close the painter in their constructors and destructors.
 */
#include "platform/ui/dc.h"

#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"
#include "platform/ui/wnd.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

QColor ToColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromRgb(QRgb rgb) {
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// The stock objects are function statics shared by the DCs. They live until the program ends, so a
// DC may keep the plain pointer. An index without a case gives the black pen.
CPen* StockPen(int index) {
    static CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    static CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    static CPen none(PS_NULL, 1, RGB(0, 0, 0));
    switch (index) {
    case WHITE_PEN:
        return &white;
    case NULL_PEN:
        return &none;
    default:
        return &black;
    }
}

CBrush* StockBrush(int index) {
    static CBrush white(RGB(255, 255, 255));
    static CBrush lightGray(RGB(192, 192, 192));
    static CBrush gray(RGB(128, 128, 128));
    static CBrush darkGray(RGB(64, 64, 64));
    static CBrush black(RGB(0, 0, 0));
    // Carries no colour of its own; the filling methods look at the hollow flag and skip the fill.
    static CBrush hollow = []() {
        CBrush b;
        b.hollow = true;
        return b;
    }();
    switch (index) {
    case LTGRAY_BRUSH:
        return &lightGray;
    case GRAY_BRUSH:
        return &gray;
    case DKGRAY_BRUSH:
        return &darkGray;
    case BLACK_BRUSH:
        return &black;
    case NULL_BRUSH:
        return &hollow;
    default:
        return &white;
    }
}

// The font of a DC before the program selects one (the system font's size) and the GUI font.
CFont* StockFont(int index) {
    static CFont system = []() {
        CFont f;
        f.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS UI Gothic");
        return f;
    }();
    static CFont gui = []() {
        CFont f;
        f.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS UI Gothic");
        return f;
    }();
    // Any other index gives the system font, which is how the constructor's 0 gets it.
    return index == DEFAULT_GUI_FONT ? &gui : &system;
}

Qt::PenStyle PenStyleOf(int style) {
    switch (style) {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case PS_NULL:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// The flag is needed beside the result because an unknown code and SRCCOPY both answer
// CompositionMode_Source.
QPainter::CompositionMode ModeOf(DWORD rop, bool* known) {
    *known = true;
    switch (rop) {
    case SRCCOPY:
        return QPainter::CompositionMode_Source;
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case NOTSRCCOPY:
        return QPainter::RasterOp_NotSource;
    default:
        *known = false;
        return QPainter::CompositionMode_Source;
    }
}

// A rectangle given by a corner and extents; a negative extent runs from the corner backwards
// and includes the corner's own pixel, as the system's mirrored blits count it.
QRect Extent(int x, int y, int w, int h) {
    // With x 10 and w -4 the rectangle starts at 7 and is 4 wide, covering pixels 7 to 10.
    return QRect(w < 0 ? x + w + 1 : x, h < 0 ? y + h + 1 : y, std::abs(w), std::abs(h));
}

} // namespace

// Starting with stock objects keeps the three pointers non-null, since SelectObject ignores null;
// the drawing methods use them without a test.
CDC::CDC() : pen_(StockPen(BLACK_PEN)), brush_(StockBrush(WHITE_BRUSH)), font_(StockFont(0)) {}

CDC::~CDC() {
    End();
}

bool CDC::Begin(QPaintDevice* device) {
    // An open painter is finished first, as one DC works on one device at a time.
    End();
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(device)) {
        // Dropped on failure, so that the other methods can take a non-null painter_ as one that
        // is ready to draw.
        painter_.reset();
        return false;
    }
    painter_->setRenderHint(QPainter::Antialiasing, antialias_);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    // A new painter starts with the identity transform, so the mapping chosen earlier has to be
    // applied again.
    ApplyOrigin();
    return true;
}

// Answers true when no painter was open; otherwise it passes on what the painter reports.
bool CDC::End() {
    bool ended = true;
    if (painter_) {
        ended = painter_->end();
        painter_.reset();
    }
    return ended;
}

// Only marks the DC as a memory DC; the argument is not used. The painter comes when a bitmap is
// selected, and until then drawing has no target.
BOOL CDC::CreateCompatibleDC(CDC*) {
    if (painter_ || memory_ || attached_) {
        return FALSE;
    }
    memory_ = true;
    return TRUE;
}

// Works for memory and attached DCs. The bitmap is forgotten but not destroyed, and the selected
// pen, brush and font stay.
BOOL CDC::DeleteDC() {
    if (!memory_ && !attached_) {
        return FALSE;
    }
    End();
    memory_ = false;
    attached_ = false;
    bitmap_ = nullptr;
    return TRUE;
}

BOOL CDC::AttachDevice(QPaintDevice* device) {
    if (painter_ || memory_ || device == nullptr) {
        return FALSE;
    }
    attached_ = Begin(device);
    return attached_ ? TRUE : FALSE;
}

// Keeps the pointer without owning it, so the pen must outlive its selection. Null changes nothing
// and answers the current pen; the brush and font versions below follow the same rules.
CPen* CDC::SelectObject(CPen* pen) {
    CPen* previous = pen_;
    if (pen != nullptr) {
        pen_ = pen;
    }
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* previous = brush_;
    if (brush != nullptr) {
        brush_ = brush;
    }
    return previous;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* previous = font_;
    if (font != nullptr) {
        font_ = font;
    }
    return previous;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // Only a memory DC takes a bitmap. Null answers both a refusal and the first successful
    // selection, so the result alone does not tell them apart.
    if (!memory_ || bitmap == nullptr || !bitmap->GetSafeHandle()) {
        return nullptr;
    }
    CBitmap* previous = bitmap_;
    // The painter on the old bitmap is closed before the new one is opened. The new bitmap must
    // stay alive while it is selected, because both bitmap_ and the painter refer to it.
    End();
    bitmap_ = bitmap;
    Begin(&bitmap->GetImage());
    return previous;
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    // The index picks the kind of object, and the pointer type then picks the SelectObject
    // overload. Indexes not listed select nothing and answer null.
    switch (nIndex) {
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
        return SelectObject(StockPen(nIndex));
    case DEFAULT_GUI_FONT:
        return SelectObject(StockFont(nIndex));
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
        return SelectObject(StockBrush(nIndex));
    default:
        return nullptr;
    }
}

const QImage* CDC::GetImage() const {
    // Only a memory DC with a bitmap has pixels that can be read back. For other DCs this is null,
    // so they cannot be the source of a blit and GetPixel answers CLR_INVALID.
    return memory_ && bitmap_ != nullptr ? &bitmap_->GetImage() : nullptr;
}

COLORREF CDC::SetTextColor(COLORREF color) {
    const COLORREF previous = textColor_;
    textColor_ = color;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    const COLORREF previous = bkColor_;
    bkColor_ = color;
    return previous;
}

int CDC::SetBkMode(int nBkMode) {
    const int previous = bkMode_;
    // An unknown mode is ignored, and the previous mode is answered either way.
    if (nBkMode == TRANSPARENT || nBkMode == OPAQUE) {
        bkMode_ = nBkMode;
    }
    return previous;
}

UINT CDC::SetTextAlign(UINT nFlags) {
    const UINT previous = textAlign_;
    textAlign_ = nFlags;
    return previous;
}

int CDC::SetStretchBltMode(int nStretchMode) {
    const int previous = stretchMode_;
    stretchMode_ = nStretchMode;
    return previous;
}

void CDC::SetAntialias(BOOL bSmooth) {
    antialias_ = bSmooth != FALSE;
    if (painter_) {
        painter_->setRenderHint(QPainter::Antialiasing, antialias_);
    }
}

QTransform CDC::BaseTransform() const {
    QTransform base = QTransform::fromTranslate(origin_.x, origin_.y);
    if (mapMode_ == MM_ANISOTROPIC) {
        // Qt applies the left factor first, so a point is scaled and then moved by the origin,
        // which thus stays in device pixels. With a window extent of 100, a viewport extent of 200
        // and an origin of 10, x 5 becomes 5 * 2 + 10 = 20. The casts keep the ratio from being an
        // integer division.
        base = QTransform::fromScale(static_cast<double>(viewportExt_.cx) / windowExt_.cx,
                                     static_cast<double>(viewportExt_.cy) / windowExt_.cy) *
               base;
    }
    return base;
}

void CDC::ApplyOrigin() {
    // Without a painter the values are merely kept; Begin applies them later.
    if (painter_) {
        painter_->setTransform(BaseTransform());
    }
}

int CDC::SetMapMode(int nMapMode) {
    const int previous = mapMode_;
    // The extents take effect only in MM_ANISOTROPIC but may be set before the mode. Other modes
    // are ignored.
    if (nMapMode == MM_TEXT || nMapMode == MM_ANISOTROPIC) {
        mapMode_ = nMapMode;
        ApplyOrigin();
    }
    return previous;
}

CSize CDC::SetWindowExt(int cx, int cy) {
    const CSize previous = windowExt_;
    // An extent of 0 would divide; the call is refused as the system refuses it.
    if (cx != 0 && cy != 0) {
        windowExt_ = CSize(cx, cy);
        ApplyOrigin();
    }
    return previous;
}

CSize CDC::SetViewportExt(int cx, int cy) {
    const CSize previous = viewportExt_;
    // A zero extent would collapse the drawing to nothing, so it is ignored and the old one kept.
    if (cx != 0 && cy != 0) {
        viewportExt_ = CSize(cx, cy);
        ApplyOrigin();
    }
    return previous;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    const CPoint previous = origin_;
    origin_ = CPoint(x, y);
    ApplyOrigin();
    return previous;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(origin_.x + dx, origin_.y + dy);
}

// Pushes the drawing attributes and answers the new depth, 1 for the first save. Map mode,
// extents, current position and selected bitmap are not part of a State, so RestoreDC leaves them
// as they are. Pens, brushes and fonts are saved as pointers and must still exist at the restore.
int CDC::SaveDC() {
    saved_.push_back(State{pen_, brush_, font_, textColor_, bkColor_, bkMode_, textAlign_, stretchMode_,
                           antialias_, origin_});
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int nSavedDC) {
    const int count = static_cast<int>(saved_.size());
    // Negative numbers count back from the latest save and positive ones from the first. With
    // three saves, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is refused.
    const int index = nSavedDC < 0 ? count + nSavedDC : nSavedDC - 1;
    if (index < 0 || index >= count) {
        return FALSE;
    }
    // Copied, because the resize below destroys the entry together with those saved after it.
    const State s = saved_[static_cast<std::size_t>(index)];
    saved_.resize(static_cast<std::size_t>(index));
    pen_ = s.pen;
    brush_ = s.brush;
    font_ = s.font;
    textColor_ = s.textColor;
    bkColor_ = s.bkColor;
    bkMode_ = s.bkMode;
    textAlign_ = s.textAlign;
    stretchMode_ = s.stretchMode;
    // These two go through their setters, since the painter holds its own copy of them; the plain
    // fields above are read at the next drawing call.
    SetAntialias(s.antialias);
    SetViewportOrg(s.origin.x, s.origin.y);
    return TRUE;
}

int CDC::GetDeviceCaps(int nIndex) const {
    // Sizes come from the device being painted and are 0 without one, while resolution and colour
    // depth are fixed answers.
    const QPaintDevice* device = painter_ ? painter_->device() : nullptr;
    switch (nIndex) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case HORZRES:
        return device != nullptr ? device->width() : 0;
    case VERTRES:
        return device != nullptr ? device->height() : 0;
    case BITSPIXEL:
        return 32;
    default:
        return 0;
    }
}

void CDC::UsePen() {
    if (pen_->style == PS_NULL) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToColor(pen_->color));
    pen.setStyle(PenStyleOf(pen_->style));
    // Qt treats width 0 as one device pixel at any scale, so a pen of width 0 is raised to 1 and
    // scales with the mapping.
    pen.setWidth(std::max(1, pen_->width));
    if (pen_->width > 1) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    painter_->setPen(pen);
}

void CDC::UseBrush() {
    if (brush_->hollow) {
        painter_->setBrush(Qt::NoBrush);
    } else {
        painter_->setBrush(ToColor(brush_->color));
    }
}

void CDC::UseNoBrush() {
    painter_->setBrush(Qt::NoBrush);
}

QFont CDC::CurrentFont() const {
    return font_->GetQFont();
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
    if (!painter_ || rect == nullptr || brush == nullptr || brush->hollow) {
        return;
    }
    // The right and bottom edges are left out: {0, 0, 10, 5} fills columns 0 to 9 and rows 0 to 4.
    // fillRect takes the colour directly and leaves the painter's pen and brush alone.
    painter_->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                       ToColor(brush->color));
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    if (painter_ && rect != nullptr) {
        painter_->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                           ToColor(color));
    }
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
    if (!painter_ || rect == nullptr || brush == nullptr || brush->hollow) {
        return;
    }
    const QColor c = ToColor(brush->color);
    const int w = rect->right - rect->left;
    const int h = rect->bottom - rect->top;
    // An empty or inverted rectangle would put the edges outside it, so it draws nothing.
    if (w <= 0 || h <= 0) {
        return;
    }
    // Four strips one pixel thick, all inside the rectangle: with bottom 20 the lower strip lies
    // on row 19.
    painter_->fillRect(QRect(rect->left, rect->top, w, 1), c);
    painter_->fillRect(QRect(rect->left, rect->bottom - 1, w, 1), c);
    painter_->fillRect(QRect(rect->left, rect->top, 1, h), c);
    painter_->fillRect(QRect(rect->right - 1, rect->top, 1, h), c);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
    if (!painter_ || rect == nullptr) {
        return;
    }
    const int x = rect->left;
    const int y = rect->top;
    const int w = rect->right - rect->left;
    const int h = rect->bottom - rect->top;
    // The top and left strips stop one pixel short, which leaves the top right and bottom left
    // corners to the other colour.
    FillSolidRect(x, y, w - 1, 1, topLeft);
    FillSolidRect(x, y, 1, h - 1, topLeft);
    FillSolidRect(x + w, y, -1, h, bottomRight);
    FillSolidRect(x, y + h, w, -1, bottomRight);
}

// Common to Rectangle and Ellipse. Corners may come in either order. Inside a path the full box is
// added and no painter is needed; otherwise the shape is drawn with the selected pen and brush.
BOOL CDC::DrawBoxShape(int x1, int y1, int x2, int y2, bool ellipse) {
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    if (inPath_) {
        const QRectF box(x1, y1, x2 - x1, y2 - y1);
        if (ellipse) {
            path_.addEllipse(box);
        } else {
            path_.addRect(box);
        }
        return TRUE;
    }
    // A box less than two pixels wide or high has no room for an outline. It draws nothing but
    // still counts as success when there is a painter.
    if (!painter_ || x2 - x1 < 2 || y2 - y1 < 2) {
        return painter_ ? TRUE : FALSE;
    }
    UsePen();
    UseBrush();
    // The outline lies on the first and the last pixel inside; the right and bottom edge are left out.
    const QRect inside(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    // For x1 0 and x2 10, inside is 9 wide, and Qt draws its one-pixel outline on columns 0 and 9.
    if (ellipse) {
        painter_->drawEllipse(inside);
    } else {
        painter_->drawRect(inside);
    }
    return TRUE;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    return DrawBoxShape(x1, y1, x2, y2, false);
}

BOOL CDC::Rectangle(const RECT* rect) {
    return rect != nullptr ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return DrawBoxShape(x1, y1, x2, y2, true);
}

BOOL CDC::Ellipse(const RECT* rect) {
    return rect != nullptr ? Ellipse(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

CPoint CDC::MoveTo(int x, int y) {
    // The position is kept here as well as in the path, because LineTo and TextOut read it when no
    // path is open.
    const CPoint previous = position_;
    position_ = CPoint(x, y);
    if (inPath_) {
        path_.moveTo(x, y);
    }
    return previous;
}

BOOL CDC::LineTo(int x, int y) {
    const CPoint from = position_;
    // The position moves even when nothing is drawn, so a chain of LineTo calls continues from the
    // right point with a null pen or without a painter.
    position_ = CPoint(x, y);
    if (inPath_) {
        path_.lineTo(x, y);
        return TRUE;
    }
    if (!painter_) {
        return FALSE;
    }
    const int dx = x - from.x;
    const int dy = y - from.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // A line of no length draws nothing, and the division by steps below must not see a zero.
    if (steps == 0 || pen_->style == PS_NULL) {
        return TRUE;
    }
    UsePen();
    if (pen_->width <= 1) {
        // The end point itself is not drawn: stop one step short along the longer axis.
        const double t = static_cast<double>(steps - 1) / steps;
        // From (0, 0) to (10, 0) there are 10 steps, t is 0.9 and the line ends on pixel 9. With a
        // single step the end equals the start and one pixel is drawn.
        const QPoint end(static_cast<int>(std::lround(from.x + dx * t)),
                         static_cast<int>(std::lround(from.y + dy * t)));
        painter_->drawLine(QPoint(from.x, from.y), end);
    } else {
        // A thick line is drawn to its full end, where its round cap covers the joint with the
        // next one.
        painter_->drawLine(QPoint(from.x, from.y), QPoint(x, y));
    }
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int nCount) {
    if (points == nullptr || nCount < 2) {
        return FALSE;
    }
    QPolygon polygon;
    for (int i = 0; i < nCount; ++i) {
        polygon << QPoint(points[i].x, points[i].y);
    }
    if (inPath_) {
        path_.addPolygon(polygon);
        // Joins the last point to the first, as drawPolygon does outside a path.
        path_.closeSubpath();
        return TRUE;
    }
    if (!painter_) {
        return FALSE;
    }
    UsePen();
    UseBrush();
    // Odd-even filling leaves areas enclosed twice unfilled, such as the middle of a five-pointed
    // star drawn in one stroke.
    painter_->drawPolygon(polygon, Qt::OddEvenFill);
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int nCount) {
    if (points == nullptr || nCount < 2) {
        return FALSE;
    }
    const CPoint saved = position_;
    // Built on MoveTo and LineTo, so it gathers into an open path as well and leaves out the last
    // pixel of a thin line.
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < nCount; ++i) {
        LineTo(points[i].x, points[i].y);
    }
    // The current position is put back, so that a later LineTo starts where it would have without
    // this call.
    position_ = saved;
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (!painter_) {
        return CLR_INVALID;
    }
    // Filled as a one-unit square, so it follows the mapping like other fills. The colour asked
    // for is answered without reading the pixel back.
    painter_->fillRect(QRect(x, y, 1, 1), ToColor(color));
    return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
    const QImage* image = GetImage();
    // The image knows nothing of the painter's transform, so the origin is added by hand. A point
    // outside the image answers CLR_INVALID.
    const int px = x + origin_.x;
    const int py = y + origin_.y;
    if (image == nullptr || !image->valid(px, py)) {
        return CLR_INVALID;
    }
    return FromRgb(image->pixel(px, py));
}

// Translates the DT_ flags to Qt's, then either measures into rect (DT_CALCRECT) or draws, and
// answers the text's height. Measuring needs no painter: without one, a call that would draw still
// answers the height of the text.
int CDC::DrawText(const CString& text, RECT* rect, UINT nFormat) {
    if (rect == nullptr) {
        return 0;
    }
    const QFont font = CurrentFont();
    const QFontMetrics metrics(font);
    QString value = ToQString(text);
    int flags = 0;
    if (nFormat & DT_RIGHT) {
        flags |= (nFormat & DT_CENTER) == DT_CENTER && (nFormat & DT_RIGHT) == 0 ? Qt::AlignHCenter
                                                                                 : Qt::AlignRight;
    } else if (nFormat & DT_CENTER) {
        flags |= Qt::AlignHCenter;
    } else {
        flags |= Qt::AlignLeft;
    }
    // Vertical centring and bottom alignment count only for a single line; text of several lines
    // starts at the top.
    if (nFormat & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (nFormat & DT_VCENTER) {
            flags |= Qt::AlignVCenter;
        } else if (nFormat & DT_BOTTOM) {
            flags |= Qt::AlignBottom;
        } else {
            flags |= Qt::AlignTop;
        }
    } else {
        flags |= Qt::AlignTop;
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (nFormat & DT_WORDBREAK) {
            flags |= Qt::TextWordWrap;
        }
    }
    if (nFormat & DT_EXPANDTABS) {
        flags |= Qt::TextExpandTabs;
    }
    // Unless DT_NOPREFIX is given, an & marks the next character as underlined and is not shown
    // itself.
    if ((nFormat & DT_NOPREFIX) == 0) {
        flags |= Qt::TextShowMnemonic;
    }
    QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if ((nFormat & DT_END_ELLIPSIS) && (nFormat & DT_SINGLELINE)) {
        // Shortened before measuring, so that DT_CALCRECT reports the width of the text with its
        // ellipsis.
        value = metrics.elidedText(value, Qt::ElideRight, box.width(), flags);
    }
    if (nFormat & DT_CALCRECT) {
        // Measured in a box too large to limit the text. Only DT_WORDBREAK keeps the caller's
        // width, because the lines are broken to fit it.
        const QRect bound = metrics.boundingRect(
            QRect(box.left(), box.top(), (nFormat & DT_WORDBREAK) ? box.width() : 100000, 100000),
            (flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom)) |
                Qt::AlignLeft | Qt::AlignTop,
            value);
        const int lineHeight = metrics.ascent() + metrics.descent();
        // Only right and bottom change. Empty text still gets the height of one line.
        rect->right =
            rect->left + ((nFormat & DT_SINGLELINE) ? metrics.horizontalAdvance(value) : bound.width());
        rect->bottom =
            rect->top + ((nFormat & DT_SINGLELINE) ? lineHeight : std::max(bound.height(), lineHeight));
        return rect->bottom - rect->top;
    }
    QRect bound = metrics.boundingRect(box, flags, value);
    if (nFormat & DT_SINGLELINE) {
        // One line is as high as the character cell, as the system counts it.
        const int lineHeight = metrics.ascent() + metrics.descent();
        if (nFormat & DT_VCENTER) {
            bound.setTop(box.top() + (box.height() - lineHeight) / 2);
        } else if (nFormat & DT_BOTTOM) {
            // QRect::bottom() is the last row inside, one less than top plus height, hence the +
            // 1.
            bound.setTop(box.bottom() + 1 - lineHeight);
        } else {
            bound.setTop(box.top());
        }
        // Must follow setTop, which keeps the bottom edge and thereby changes the height.
        bound.setHeight(lineHeight);
    }
    if (!painter_) {
        return bound.height();
    }
    // Font, clip and pen are set between save and restore, so the clip does not affect later
    // drawing.
    painter_->save();
    painter_->setFont(font);
    if ((nFormat & DT_NOCLIP) == 0) {
        painter_->setClipRect(box, Qt::IntersectClip);
    }
    if (bkMode_ == OPAQUE) {
        // An opaque background covers the text's own bounds, not the whole rectangle.
        painter_->fillRect(bound, ToColor(bkColor_));
    }
    painter_->setPen(ToColor(textColor_));
    painter_->drawText(box, flags, value);
    painter_->restore();
    if ((nFormat & DT_SINGLELINE) && (nFormat & (DT_VCENTER | DT_BOTTOM))) {
        // For centred or bottom text the answer runs from the top of the rectangle to the bottom
        // of the line: 7 + 16 = 23 in a box 30 high with a 16-pixel line.
        return bound.bottom() + 1 - box.top();
    }
    return bound.height();
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    const QFont font = CurrentFont();
    const QFontMetrics metrics(font);
    const QString value = ToQString(text);
    // With TA_UPDATECP the text starts at the current position and the arguments are ignored.
    if (textAlign_ & TA_UPDATECP) {
        x = position_.x;
        y = position_.y;
    }
    const int width = metrics.horizontalAdvance(value);
    int left = x;
    // TA_CENTER contains the bit of TA_RIGHT, so it is compared as a whole and tested first;
    // otherwise centred text would be taken for right-aligned. TA_BASELINE and TA_BOTTOM below are
    // in the same position.
    if ((textAlign_ & TA_CENTER) == TA_CENTER) {
        left = x - width / 2;
    } else if (textAlign_ & TA_RIGHT) {
        left = x - width;
    }
    // Qt places text by its baseline, so a y that means the top of the character cell is lowered
    // by the ascent.
    int baseline = y + metrics.ascent();
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE) {
        baseline = y;
    } else if (textAlign_ & TA_BOTTOM) {
        baseline = y - metrics.descent();
    }
    if (textAlign_ & TA_UPDATECP) {
        // The next text continues at the right end, or at the left end after right-aligned text.
        // The position advances inside a path and without a painter too.
        position_.x = (textAlign_ & TA_RIGHT) && (textAlign_ & TA_CENTER) != TA_CENTER ? left : left + width;
    }
    if (inPath_) {
        path_.addText(QPointF(left, baseline), font, value);
        return TRUE;
    }
    if (!painter_) {
        return FALSE;
    }
    painter_->save();
    painter_->setFont(font);
    const int escapement = font_->GetEscapement();
    if (escapement != 0) {
        painter_->translate(x, y);
        // The escapement is in tenths of a degree counter-clockwise while Qt turns clockwise, so
        // 900 becomes -90. The two translations make (x, y) the centre of the turn.
        painter_->rotate(-escapement / 10.0);
        painter_->translate(-x, -y);
    }
    if (bkMode_ == OPAQUE) {
        // Filled after the rotation is set, so the background turns with the text.
        painter_->fillRect(
            QRect(left, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
            ToColor(bkColor_));
    }
    painter_->setPen(ToColor(textColor_));
    painter_->drawText(QPoint(left, baseline), value);
    painter_->restore();
    return TRUE;
}

CSize CDC::GetTextExtent(const CString& text) const {
    const QFontMetrics metrics(CurrentFont());
    // The height is that of the character cell, the same as tmHeight and a single line of
    // DrawText, whatever the text contains.
    return CSize(metrics.horizontalAdvance(ToQString(text)), metrics.ascent() + metrics.descent());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
    if (tm == nullptr) {
        return FALSE;
    }
    const QFont font = CurrentFont();
    const QFontMetrics metrics(font);
    tm->tmAscent = metrics.ascent();
    tm->tmDescent = metrics.descent();
    tm->tmHeight = metrics.ascent() + metrics.descent();
    // The part of the cell beyond the font's pixel size; never negative, even when the cell is
    // smaller than that.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
    tm->tmExternalLeading = metrics.leading();
    tm->tmAveCharWidth = metrics.averageCharWidth();
    tm->tmMaxCharWidth = metrics.maxWidth();
    tm->tmWeight = font.weight();
    return TRUE;
}

const QImage* CDC::SourceOf(CDC* source) {
    return source != nullptr ? source->GetImage() : nullptr;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    if (!painter_) {
        return FALSE;
    }
    const QRect target(x, y, nWidth, nHeight);
    // The codes handled here need no source, so pSrcDC may be null for them. The rest go to
    // StretchBlt with equal sizes, which fails without a source picture.
    switch (dwRop) {
    case BLACKNESS:
        painter_->fillRect(target, Qt::black);
        return TRUE;
    case WHITENESS:
        painter_->fillRect(target, Qt::white);
        return TRUE;
    case PATCOPY:
        // A hollow brush paints nothing, yet the call succeeds.
        if (!brush_->hollow) {
            painter_->fillRect(target, ToColor(brush_->color));
        }
        return TRUE;
    case DSTINVERT:
        painter_->save();
        painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
        // This mode inverts what is there and ignores the colour, which only stands for the area.
        painter_->fillRect(target, Qt::black);
        painter_->restore();
        return TRUE;
    default:
        break;
    }
    return StretchBlt(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nWidth, nHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
    const QImage* source = SourceOf(pSrcDC);
    bool known = false;
    const QPainter::CompositionMode mode = ModeOf(dwRop, &known);
    // An unknown raster code or a zero extent is refused before anything is drawn.
    if (!painter_ || source == nullptr || !known || nWidth == 0 || nHeight == 0 || nSrcWidth == 0 ||
        nSrcHeight == 0) {
        return FALSE;
    }
    // Both extents' signs together decide the mirroring, as on the system.
    const bool mirrorX = (nWidth < 0) != (nSrcWidth < 0);
    // A height of -10 drawn from a height of -10 is upright, while -10 drawn from 10 is flipped.
    const bool mirrorY = (nHeight < 0) != (nSrcHeight < 0);
    // The picture is addressed in its own pixels, so the source DC's origin is added here.
    const QRect from = Extent(xSrc, ySrc, nSrcWidth, nSrcHeight).translated(pSrcDC->origin_.x, pSrcDC->origin_.y);
    const QRect target = Extent(x, y, nWidth, nHeight);
    // An opaque picture's part of the same size goes straight from the picture: the same pixels
    // as a copy of the part, without making one.
    if (!mirrorX && !mirrorY && from.size() == target.size() && source->rect().contains(from) &&
        !source->hasAlphaChannel()) {
        painter_->save();
        painter_->setCompositionMode(mode);
        painter_->drawImage(target.topLeft(), *source, from);
        painter_->restore();
        return TRUE;
    }
    // The part may reach beyond the picture; copy fills the outside with zero pixels, whereas the
    // direct way above needs the part to lie wholly inside.
    QImage part = source->copy(from);
    if (mirrorX || mirrorY) {
        part = part.mirrored(mirrorX, mirrorY);
    }
    // Alpha is dropped so that the raster operation combines plain colours.
    if (part.hasAlphaChannel()) {
        part = part.convertToFormat(QImage::Format_RGB32);
    }
    painter_->save();
    painter_->setCompositionMode(mode);
    // Smooth scaling is used only in HALFTONE mode; the other modes take the nearest pixel.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == HALFTONE);
    painter_->drawImage(target, part);
    painter_->restore();
    return TRUE;
}

BOOL CDC::RectVisible(const RECT* rect) const {
    if (!painter_ || rect == nullptr) {
        return FALSE;
    }
    // Without a paint region nothing is known to be hidden, so the rectangle counts as visible.
    if (!paintRegion_) {
        return TRUE;
    }
    const QRect logical(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (logical.isEmpty()) {
        return FALSE;
    }
    // The region is in device pixels, so the rectangle goes through the same mapping as the
    // drawing before they are compared.
    return paintRegion_->intersects(BaseTransform().mapRect(logical)) ? TRUE : FALSE;
}

std::vector<QRect> CDC::VisibleRects() const {
    if (!painter_ || painter_->device() == nullptr) {
        return {};
    }
    // Clipped to the device, so the rectangles can be used as pixel areas; without a paint region
    // the whole device is one rectangle.
    const QRect device(0, 0, painter_->device()->width(), painter_->device()->height());
    if (!paintRegion_) {
        return {device};
    }
    const QRegion visible = paintRegion_->intersected(device);
    return {visible.begin(), visible.end()};
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc,
                         int ySrc, int nSrcWidth, int nSrcHeight, UINT clrTransparent) {
    const QImage* source = SourceOf(pSrcDC);
    // Unlike StretchBlt, negative extents are refused and never mirror.
    if (!painter_ || source == nullptr || nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 ||
        nSrcHeight <= 0) {
        return FALSE;
    }
    const QRect from(xSrc + pSrcDC->origin_.x, ySrc + pSrcDC->origin_.y, nSrcWidth, nSrcHeight);
    // ColourKeyedImage cuts the part down to the picture, and a smaller part would then be
    // stretched to the full target size.
    if (!source->rect().contains(from)) {
        return FALSE;
    }
    QImage part = ColourKeyedImage(*source, from, clrTransparent);
    if (part.width() != nDestWidth || part.height() != nDestHeight) {
        // The key is applied before scaling, and fast scaling picks whole pixels, so no edge pixel
        // becomes a mixture of picture and transparency.
        part = part.scaled(nDestWidth, nDestHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->drawImage(QPoint(xDest, yDest), part);
    painter_->restore();
    return TRUE;
}

BOOL CDC::PlgBlt(const POINT* lpPoint, CDC* pSrcDC, int xSrc, int ySrc, int nWidth, int nHeight,
                 CBitmap* maskBitmap, int xMask, int yMask) {
    const QImage* source = SourceOf(pSrcDC);
    if (!painter_ || lpPoint == nullptr || source == nullptr || nWidth <= 0 || nHeight <= 0) {
        return FALSE;
    }
    // Converted to a format with alpha, as the mask hides pixels by making them transparent.
    QImage part = source->copy(xSrc + pSrcDC->origin_.x, ySrc + pSrcDC->origin_.y, nWidth, nHeight)
                      .convertToFormat(QImage::Format_ARGB32);
    if (maskBitmap != nullptr) {
        if (!maskBitmap->GetSafeHandle()) {
            return FALSE;
        }
        const QImage& mask = maskBitmap->GetImage();
        for (int row = 0; row < part.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
            for (int col = 0; col < part.width(); ++col) {
                const int mx = xMask + col;
                const int my = yMask + row;
                // A picture pixel shows where the mask pixel is not black. Positions outside the
                // mask count as hidden.
                const bool shown = mask.valid(mx, my) && (mask.pixel(mx, my) & 0x00FFFFFF) != 0;
                if (!shown) {
                    line[col] = 0;
                }
            }
        }
    }
    // The affine map that takes the source's corners to the three points.
    const QPointF a(lpPoint[0].x, lpPoint[0].y);
    const QPointF b(lpPoint[1].x, lpPoint[1].y);
    const QPointF c(lpPoint[2].x, lpPoint[2].y);
    // The points are the target's top left, top right and bottom left; the fourth corner follows
    // from them. A source 10 wide between a at 0 and b at 20 gives a factor of 2, so x 10 lands on
    // 20.
    const QTransform map((b.x() - a.x()) / nWidth, (b.y() - a.y()) / nWidth, (c.x() - a.x()) / nHeight,
                         (c.y() - a.y()) / nHeight, a.x(), a.y());
    painter_->save();
    // setTransform replaces the painter's transform, so the DC's own mapping is multiplied in, to
    // act after the parallelogram's.
    painter_->setTransform(map * BaseTransform());
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == HALFTONE);
    painter_->drawImage(QPoint(0, 0), part);
    painter_->restore();
    return TRUE;
}

// Discards an earlier path. inPath_ means shapes are being gathered, and hasPath_ means a finished
// path waits to be drawn.
BOOL CDC::BeginPath() {
    path_ = QPainterPath();
    inPath_ = true;
    hasPath_ = false;
    return TRUE;
}

BOOL CDC::EndPath() {
    if (!inPath_) {
        return FALSE;
    }
    inPath_ = false;
    hasPath_ = true;
    return TRUE;
}

BOOL CDC::AbortPath() {
    inPath_ = false;
    hasPath_ = false;
    path_ = QPainterPath();
    return TRUE;
}

BOOL CDC::StrokePath() {
    if (!painter_ || !hasPath_) {
        return FALSE;
    }
    UsePen();
    // drawPath also fills with the painter's brush, which may be left from an earlier shape.
    UseNoBrush();
    painter_->drawPath(path_);
    // The path is used up by drawing it; a second stroke or fill fails until a new path has been
    // ended.
    hasPath_ = false;
    return TRUE;
}

BOOL CDC::FillPath() {
    if (!painter_ || !hasPath_) {
        return FALSE;
    }
    // A hollow brush fills nothing, but the path is used up all the same.
    if (!brush_->hollow) {
        painter_->fillPath(path_, ToColor(brush_->color));
    }
    hasPath_ = false;
    return TRUE;
}

BOOL CDC::StrokeAndFillPath() {
    if (!painter_ || !hasPath_) {
        return FALSE;
    }
    UsePen();
    UseBrush();
    painter_->drawPath(path_);
    hasPath_ = false;
    return TRUE;
}

// Copies the part of the picture that lies inside it and makes the pixels of the key colour
// transparent. The result can be smaller than the part asked for.
QImage ColourKeyedImage(const QImage& source, const QRect& part, COLORREF key) {
    const QRect from = part.intersected(source.rect());
    QImage opaque = source.copy(from);
    // Both formats store a pixel as one QRgb, which the loop below relies on when it casts the
    // rows.
    if (opaque.format() != QImage::Format_RGB32 && opaque.format() != QImage::Format_ARGB32) {
        opaque = opaque.convertToFormat(QImage::Format_ARGB32);
    }
    QImage keyed(opaque.size(), QImage::Format_ARGB32_Premultiplied);
    // A COLORREF has its bytes in another order than a QRgb, so the key is repacked. The mask
    // removes alpha, which takes no part in the comparison.
    const QRgb colour = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0x00FFFFFF;
    const int width = opaque.width();
    const int height = opaque.height();
    for (int row = 0; row < height; ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(opaque.constScanLine(row));
        auto* out = reinterpret_cast<QRgb*>(keyed.scanLine(row));
        for (int col = 0; col < width; ++col) {
            const QRgb rgb = in[col] & 0x00FFFFFF;
            // A pixel is either zero or fully opaque, so it needs no multiplication for the
            // premultiplied format. The source's own alpha is ignored.
            out[col] = rgb == colour ? 0 : (rgb | 0xFF000000);
        }
    }
    return keyed;
}

namespace {

// The bytes a client DC keeps of its window's area, handed on to the next DC of the thread: a
// window drawn through a client DC at every frame would otherwise allocate, and fault in, a copy
// of its area at every draw.
std::vector<std::vector<uchar>>& SpareAreaCopies() {
    // One list per thread, so it needs no lock.
    thread_local std::vector<std::vector<uchar>> spare;
    return spare;
}

// The byte span of columns [area.left(), area.right()] in a row of the image.
std::pair<qsizetype, qsizetype> RowSpan(const QImage& image, const QRect& area) {
    // Rounded outwards to whole bytes. At 32 bits, columns 10 to 19 give offset 40 and length 40;
    // at 1 bit, columns 3 to 9 give bytes 0 and 1.
    const qsizetype first = static_cast<qsizetype>(area.left()) * image.depth() / 8;
    const qsizetype end = (static_cast<qsizetype>(area.right() + 1) * image.depth() + 7) / 8;
    return {first, end - first};
}

} // namespace

// Draws on the window's surface image and not on the widget. Before that it copies the area that a
// running paint will not show, so that the destructor can tell whether the drawing changed it.
CClientDC::CClientDC(CWnd* pWnd) : wnd_(pWnd) {
    QWidget* widget = pWnd != nullptr ? pWnd->GetWidget() : nullptr;
    ui_detail::WindowHandle* h = widget != nullptr ? ui_detail::WindowHandle::ForWidget(widget) : nullptr;
    if (h != nullptr) {
        const QImage* surface = h->Surface();
        left_ = ui_detail::WindowHandle::LeftUnpainted(widget);
        // Cut to the surface, because the rows are read straight from its memory.
        area_ = left_.boundingRect() & surface->rect();
        if (!area_.isEmpty()) {
            std::vector<std::vector<uchar>>& spare = SpareAreaCopies();
            if (!spare.empty()) {
                // A spare buffer is moved out of the list, so a second client DC open at the same
                // time cannot use it too.
                before_ = std::move(spare.back());
                spare.pop_back();
            }
            const auto [offset, length] = RowSpan(*surface, area_);
            before_.resize(static_cast<std::size_t>(length) * area_.height());
            for (int y = 0; y < area_.height(); ++y) {
                std::memcpy(before_.data() + static_cast<std::size_t>(length) * y,
                            surface->constScanLine(area_.top() + y) + offset, static_cast<std::size_t>(length));
            }
        }
        // Opened after the copy, which must hold the pixels as they were before any drawing.
        Begin(h->Surface());
    }
}

CClientDC::~CClientDC() {
    // The painter must finish before the surface is compared.
    End();
    // What a running paint shows anyway asks for no further paint, and neither does drawing that
    // left the rest as it was: a window that draws the same into a child while it paints part of
    // it would otherwise have each paint ask for the other part, again and again.
    QWidget* widget = wnd_ != nullptr ? wnd_->GetWidget() : nullptr;
    ui_detail::WindowHandle* h = widget != nullptr ? ui_detail::WindowHandle::ForWidget(widget) : nullptr;
    if (h != nullptr && !area_.isEmpty()) {
        const QImage* surface = h->Surface();
        // If the surface no longer covers the area, it counts as changed without reading rows that
        // are not there.
        bool changed = !surface->rect().contains(area_);
        if (!changed) {
            const auto [offset, length] = RowSpan(*surface, area_);
            // A different row length makes the copy incomparable, which also counts as changed.
            // Otherwise the loop stops at the first row that differs.
            changed = before_.size() != static_cast<std::size_t>(length) * area_.height();
            for (int y = 0; !changed && y < area_.height(); ++y) {
                changed = std::memcmp(before_.data() + static_cast<std::size_t>(length) * y,
                                      surface->constScanLine(area_.top() + y) + offset,
                                      static_cast<std::size_t>(length)) != 0;
            }
        }
        if (changed) {
            widget->update(left_);
        }
    }
    // At most four buffers are kept, and a DC that copied nothing hands on none.
    if (before_.capacity() > 0 && SpareAreaCopies().size() < 4) {
        SpareAreaCopies().push_back(std::move(before_));
    }
}

CPaintDC::CPaintDC(CWnd* pWnd) {
    QWidget* widget = pWnd != nullptr ? pWnd->GetWidget() : nullptr;
    // Qt allows painting on a widget only during its paint event. When the painter cannot start,
    // no paint region is set and drawing does nothing.
    if (widget != nullptr && Begin(widget)) {
        // Gives the whole client area even when less needs painting; the narrower region goes to
        // RectVisible and VisibleRects.
        m_ps.rcPaint = RECT{0, 0, widget->width(), widget->height()};
        SetPaintRegion(ui_detail::WindowHandle::PaintingRegion(widget));
    }
}

CPaintDC::~CPaintDC() {
    End();
}
