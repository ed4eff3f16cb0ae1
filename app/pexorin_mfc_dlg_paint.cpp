// The main window's repaint of the current frame: the video area composed for the screen layout
// (camera pictures through their geometry, the 16-split tiles, the history screen's small picture,
// the 3D views, the outlined frame counter and tile numbers), the small graph, the map's centre,
// the value texts, the lamp panel and the sliders, with the value fields kept on the rows of the
// value panel drawn. Painting only presents what the data set
// prepared when the frame was stepped; it reads the pictures and texts under the step lock.
#include "app/commands/frame_counter.h"
#include "app/commands/paint_rules.h"
#include "app/commands/value_texts.h"
#include "app/main_control_ids.h"
#include "app/main_layouts.h"
#include "app/main_skin_images.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/dc.h"
#include "platform/ui/png_resource.h"
#include "views/outlined_text.h"
#include "views/view_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

using namespace mainwnd;

namespace {

// The outlined numbers: Liberation Sans stands in for Arial with the same metrics.
constexpr const char* kCounterFace = "Liberation Sans";
const QColor kCounterFill(192, 192, 192);

// A camera picture of the data set as something to draw: decoded pixels or JPEG bytes decoded
// here. The picture object is held for as long as this lives.
struct Picture {
    std::shared_ptr<const CFramePicture> held;
    QImage image;
    bool jpeg = false;

    bool IsNull() const { return image.isNull(); }
    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
};

Picture Wrap(std::shared_ptr<const CFramePicture> picture) {
    Picture out;
    if (!picture) {
        return out;
    }
    out.held = std::move(picture);
    const CFramePicture& p = *out.held;
    if (p.IsBitmap()) {
        if (p.GetWidth() > 0 && p.GetHeight() > 0 && p.GetStride() != 0) {
            out.image = QImage(p.GetBytes().data(), p.GetWidth(), p.GetHeight(),
                               static_cast<qsizetype>(p.GetStride()), QImage::Format_BGR888);
        }
    } else {
        out.jpeg = true;
        const std::span<const BYTE> bytes = p.GetBytes();
        out.image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPG");
    }
    return out;
}

// A row of 24-bit pixels (blue, green, red bytes) as 32-bit pixels. A 32-bit pixel is the same
// blue, green, red bytes and an opaque fourth: four bytes read at once, the fourth set, which the
// compiler turns into a few wide shuffles a row. The last pixel reads its three bytes alone (the
// row may end the picture's memory).
void BgrRowToRgb32(const uchar* in, QRgb* out, int width) {
    int x = 0;
    for (; x + 1 < width; ++x) {
        std::uint32_t bgr;
        std::memcpy(&bgr, in + 3 * x, sizeof bgr);
        out[x] = qToLittleEndian(bgr) | 0xFF000000u;
    }
    for (; x < width; ++x) {
        const uchar* p = in + 3 * x;
        out[x] = qRgb(p[2], p[1], p[0]);
    }
}

// A 24-bit picture as 32-bit rows, converted on this thread into the kept image: Qt converts a
// picture of this size for drawing on its pool of threads, and waking them for every paint costs
// more than the conversion. Other formats are drawn as they are.
const QImage& Rgb32Rows(const QImage& picture, QImage* kept) {
    if (picture.format() != QImage::Format_BGR888) {
        return picture;
    }
    if (kept->size() != picture.size() || kept->format() != QImage::Format_RGB32) {
        *kept = QImage(picture.size(), QImage::Format_RGB32);
    }
    for (int y = 0; y < picture.height(); ++y) {
        BgrRowToRgb32(picture.constScanLine(y), reinterpret_cast<QRgb*>(kept->scanLine(y)), picture.width());
    }
    return *kept;
}

// Puts a 24-bit picture at a place of a 32-bit surface the painter draws into untransformed and
// unclipped, converting its rows straight into the surface's (what drawing the converted copy
// there with the source composition gives, without the copy). False when the surface or the
// picture is of another kind.
bool ConvertRowsOnto(QPainter& painter, const QImage& picture, QPoint at) {
    auto* surface = dynamic_cast<QImage*>(painter.device());
    if (surface == nullptr || surface->format() != QImage::Format_RGB32 ||
        picture.format() != QImage::Format_BGR888 || !painter.transform().isIdentity() || painter.hasClipping()) {
        return false;
    }
    const QRect part = QRect(at, picture.size()).intersected(surface->rect());
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uchar* in = picture.constScanLine(y - at.y()) + 3 * (part.left() - at.x());
        BgrRowToRgb32(in, reinterpret_cast<QRgb*>(surface->scanLine(y)) + part.left(), part.width());
    }
    return true;
}

// Puts a picture as it was built at a place of the surface: straight from the decoded rows where
// the surface allows, else through a converted copy kept in rows.
void PutPictureAsBuilt(CDC& surface, const QImage& picture, QPoint at, QImage* rows) {
    if (QPainter* painter = surface.GetPainter(); painter != nullptr && !ConvertRowsOnto(*painter, picture, at)) {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawImage(at, Rgb32Rows(picture, rows));
        painter->restore();
    }
}

// A memory DC over a picture (the picture shares the pixels; nothing is copied).
struct PictureDC {
    CBitmap bitmap;
    CDC dc;
    explicit PictureDC(const QImage& image) {
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
};

// A black off-screen surface of a size, made for this paint or over a kept image that is filled
// black again (the video area is drawn at every step, and a new picture of its size each time
// costs the allocation and the first touch of every page).
struct Surface {
    CBitmap bitmap;
    CDC dc;
    Surface(int width, int height) {
        bitmap.CreateBitmap(width, height);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, RGB(0, 0, 0));
    }
    Surface(int width, int height, CBitmap* kept) {
        if (!kept->GetSafeHandle() || kept->GetBitmapDimension() != CSize(width, height)) {
            kept->DeleteObject();
            kept->CreateBitmap(width, height);
        }
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(kept);
        dc.FillSolidRect(0, 0, width, height, RGB(0, 0, 0));
    }
};

// The counter and the tile numbers change for every frame over a new picture: their coverages are
// kept and put onto the surface's pixels as the painter would fill the two paths there (the same
// pixels), which saves rasterising the stroke's outline at every paint. A surface the painter
// draws into through a transform or a clip gets the paths filled.
void DrawOutlined(CDC& dc, const CString& text, const CounterBox& box, int emSize, qreal penWidth) {
    QPainter* painter = dc.GetPainter();
    if (painter == nullptr) {
        return;
    }
    const OutlinedText& outlined =
        KeptOutlinedText(text.GetString(), QRect(box.x, box.y, box.width, box.height), kCounterFace, emSize, penWidth);
    auto* surface = dynamic_cast<QImage*>(painter->device());
    if (surface != nullptr && surface->format() == QImage::Format_RGB32 && painter->transform().isIdentity() &&
        !painter->hasClipping()) {
        BlendCoverage(*surface, outlined.strokeCover, outlined.area, qRgb(0, 0, 0));
        BlendCoverage(*surface, outlined.letterCover, outlined.area, kCounterFill.rgb());
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(outlined.area);
    painter->fillPath(outlined.stroke, Qt::black);
    painter->fillPath(outlined.letters, kCounterFill);
    painter->restore();
}

void ShowControl(CWnd& window, int id, bool show) {
    CWnd* control = window.GetDlgItem(id);
    if (control != nullptr && (control->IsWindowVisible() != FALSE) != show) {
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

// The browse layout of the model's layout group, whose rectangle the speed field has on every
// panel but the lamp panel with a speed row.
ControlRect LayoutSpeedField(DWORD modelCode) {
    const DWORD group = modelCode & 0x3000;
    const MainLayout layout = group == 0x2000   ? MainLayout::Group2000Browse
                              : group == 0x3000 ? MainLayout::Group3000Browse
                                                : MainLayout::Standard;
    for (const ControlRect& r : LayoutRects(layout)) {
        if (r.id == kSpeed) {
            return r;
        }
    }
    return {};
}

// Keeps the speed and position fields on the rows of the value panel image that is drawn: the
// lamp panels have no position rows, and the one with a speed row has it under its lamp well.
// Only what differs is changed, so painting again changes nothing.
void FitValueFieldsToPanel(CWnd& window, DWORD modelCode, bool speedFromPulse) {
    const ValuePanelFields fields = ValuePanelFieldsOf(modelCode, speedFromPulse);
    CWnd* panel = window.GetDlgItem(kValuePanel);
    CWnd* speed = window.GetDlgItem(kSpeed);
    if (panel == nullptr || speed == nullptr) {
        return;
    }
    const bool panelShown = panel->IsWindowVisible() != FALSE;
    CRect target;
    if (fields.speedOnLampRow) {
        panel->GetWindowRect(&target);
        window.ScreenToClient(&target);
        target = CRect(target.left + kLampSpeedFieldX, target.top + kLampSpeedFieldY,
                       target.left + kLampSpeedFieldX + kLampSpeedFieldWidth,
                       target.top + kLampSpeedFieldY + kLampSpeedFieldHeight);
    } else {
        const ControlRect r = LayoutSpeedField(modelCode);
        target = CRect(r.x, r.y, r.x + r.cx, r.y + r.cy);
    }
    CRect current;
    speed->GetWindowRect(&current);
    window.ScreenToClient(&current);
    if (current != target) {
        speed->MoveWindow(target.left, target.top, target.Width(), target.Height(), FALSE);
    }
    ShowControl(window, kSpeed, panelShown && fields.speed);
    ShowControl(window, kLatitude, panelShown && fields.positions);
    ShowControl(window, kLongitude, panelShown && fields.positions);
}

} // namespace

void CPexorin_MFCDlg::OnPaint() {
    // The value fields follow the value panel image drawn now, whichever command changed the
    // model, the speed source or the layout.
    FitValueFieldsToPanel(*this, m_dwModelCode, m_bSpeedSource == 1);
    PlaceLampValueFields(m_dwModelCode);
    {
        CPaintDC dc(this);
        OnEraseBkgnd(&dc);
        // A step changes the pictures and values while it runs: they are read between steps. A step
        // held up by a stalled card must not hold the window: the skin alone is drawn then, and the
        // step's own repaint brings the rest.
        const std::unique_lock lock = LockPicturesBriefly();
        if (!lock.owns_lock()) {
            return;
        }
        if (m_bPlayListActive) {
            ComposeVideoArea();
            PaintGestureMarks();
        }
        if (CWnd* graph = GetDlgItem(kGraphPane)) {
            m_graph.DrawSmall(graph, m_currentFrame, m_dwModelCode);
        }
        const double latitude = m_data.GetLatitude();
        const double longitude = m_data.GetLongitude();
        if (m_bPlayListActive && (m_data.IsPositionChanged() & CPlayData::kPosMoved) != 0 &&
            (m_nMapFlags & 0x3) == 0x3 && m_bInternet != 0 && latitude != 0.0 && longitude != 0.0) {
            m_mapHost.ChangeCenterPosition(latitude, longitude);
            m_data.SetPositionChanged(0);
            if ((m_nPaneState & 0x3) != 2) {
                m_mapHost.SetVisible(true);
                ShowItem(kMapHostPane, true);
                ShowItem(kSidePane, false);
            }
        }
        PaintValueTexts();
        PaintLampsAndSliders();
    }
    // The map shows once its page is there and while its pane is shown.
    if (CWnd* pane = GetDlgItem(kMapHostPane)) {
        m_mapHost.SetVisible(pane->IsWindowVisible() != FALSE);
    }
}

bool CPexorin_MFCDlg::TryLockPictures() {
    std::unique_lock lock = LockPicturesBriefly();
    if (!lock.owns_lock()) {
        return false;
    }
    // Held on for the detached window, which gives it back through UnlockPictures.
    lock.release();
    return true;
}

std::unique_lock<std::recursive_timed_mutex> CPexorin_MFCDlg::LockPicturesBriefly() {
    // While a dialog has the data set lent it moves the pictures to other frames: they are not read.
    if (m_bDataSetLent) {
        return {};
    }
    return LockStepBriefly();
}

std::unique_lock<std::recursive_timed_mutex> CPexorin_MFCDlg::LockStepBriefly() {
    // A step of a card that answers ends well within this; a paint or a gesture does not wait
    // longer, so that a step held up by a stalled card never holds the window.
    constexpr std::chrono::milliseconds kBriefStepWait{500};
    std::unique_lock lock(m_stepLock, std::defer_lock);
    (void)lock.try_lock_for(std::min(m_stepWaitBound, kBriefStepWait));
    return lock;
}

void CPexorin_MFCDlg::InvalidateStepAreas() {
    // The paint draws into every one of these controls, so each must lie whole in the area it
    // paints: a control drawn into outside it would ask for a paint of its own.
    const ValueFieldIds fields = ValueFieldsOf(m_dwModelCode);
    const int areas[] = {kPicture,         kSecondPicture,    kSecondCameraPane, kHistoryPane,
                         kLogGraph,        kLogGraphOverlay1, kLogGraphOverlay2, kGraphPane,
                         kLampsIwb,        kLampsNwb,         kLampsGin,         kLampsRbb,
                         kPositionSlider,  kVolumeSlider,     kTimeText,         kSpeed,
                         kLatitude,        kLongitude,        kGraphTimeLeft,    kGraphTimeMid,
                         kGraphTimeRight,  kDeviceTime,       kGpsTime,          kRecordSpeed,
                         kRecordLatitude,  kRecordLongitude,  fields.x,          fields.y,
                         fields.z,         fields.fourth};
    for (const int id : areas) {
        CWnd* area = id != 0 ? GetDlgItem(id) : nullptr;
        if (area == nullptr || !area->IsWindowVisible()) {
            continue;
        }
        CRect rect;
        area->GetWindowRect(&rect);
        ScreenToClient(&rect);
        InvalidateRect(&rect, FALSE);
    }
}

void CPexorin_MFCDlg::DrawBlank(CDC& dc, UINT id, int x, int y, int cx, int cy, int fromRow) {
    const QImage* blank = SkinImage(id);
    if (blank == nullptr) {
        return;
    }
    PictureDC source(*blank);
    dc.BitBlt(x, y, cx, cy, &source.dc, 0, fromRow, SRCCOPY);
}

void CPexorin_MFCDlg::DrawCounter(CDC& dc, const CString& text, int y) {
    DrawOutlined(dc, text, CounterRect(text, y), 21, 4);
}

void CPexorin_MFCDlg::DrawTileNumber(CDC& dc, DWORD number, int tileX, int tileY) {
    const CString text = CStringFormat("%u", number);
    DrawOutlined(dc, text, TileNumberRect(text, tileX, tileY), 11, 4);
}

bool CPexorin_MFCDlg::DrawCameraPicture(CDC& surface, bool secondCamera, int boxX, int boxY, int boxW,
                                        int boxH, bool jpegScreen) {
    const Picture picture = Wrap(secondCamera ? m_data.GetSubPictureBitmap(0) : m_data.GetFrameBitmap());
    if (picture.IsNull()) {
        return false;
    }
    const ViewCamera* camera = secondCamera ? m_geometry.ExtraCamera(0) : &m_geometry.MainCamera();
    const BYTE mode = camera != nullptr ? camera->mode : 0;
    // The one-picture screen of JPEG recordings stretches every picture through its geometry; the
    // others put a plain picture in as it was built: straight from the decoded rows, which the
    // painter reads as it draws, rather than through a converted copy of the whole picture.
    if (camera == nullptr || (!jpegScreen && (mode == 0 || mode > 15))) {
        PutPictureAsBuilt(surface, picture.image, QPoint(boxX, boxY + boxH / 2 - picture.Height() / 2),
                          &m_pictureRows);
        return true;
    }
    PictureDC frame(Rgb32Rows(picture.image, &m_pictureRows));
    // The geometry's rectangles are relative to the box: the picture is drawn into a box of its
    // own and that box into the surface.
    Surface box(boxW, boxH);
    Surface canvas(800, 800);
    PaintCameraPicture(box.dc, frame.dc, canvas.dc, *camera,
                       secondCamera ? m_geometry.GetSubPlgPoints() : m_geometry.GetPlgPoints());
    surface.BitBlt(boxX, boxY, boxW, boxH, &box.dc, 0, 0, SRCCOPY);
    return true;
}

bool CPexorin_MFCDlg::DrawSidePanePicture(CDC& surface, bool secondCamera, bool twoCameraScreen) {
    const Picture picture = Wrap(secondCamera ? m_data.GetSubPictureBitmap(0) : m_data.GetFrameBitmap());
    if (picture.IsNull()) {
        return false;
    }
    const ViewCamera* camera = secondCamera ? m_geometry.ExtraCamera(0) : &m_geometry.MainCamera();
    const SidePanePlacement place =
        SidePanePlacementOf(camera != nullptr ? camera->mode : 0, !secondCamera && twoCameraScreen);
    if (camera == nullptr || place.way == SidePanePlacement::Way::AsBuilt) {
        PutPictureAsBuilt(surface, picture.image,
                          QPoint(kSidePanePictureLeft, kSidePanePictureMiddle - picture.Height() / 2), &m_pictureRows);
        return true;
    }
    // The geometry's destination lies in the pane itself, moved as the placement says; a turned
    // picture is laid on the 400 x 400 canvas that holds the pane's turned pictures.
    PictureDC frame(Rgb32Rows(picture.image, &m_pictureRows));
    Surface canvas(400, 400);
    ViewCamera moved = *camera;
    moved.destRect.x += place.dx;
    moved.destRect.y += place.dy;
    PaintCameraPicture(surface, frame.dc, canvas.dc, moved,
                       secondCamera ? m_geometry.GetSubPlgPoints() : m_geometry.GetPlgPoints());
    return true;
}

void CPexorin_MFCDlg::DrawTile(CDC& dc, const QImage& tile, bool bitmapTile, int x, int y) {
    const bool second = bitmapTile && m_bCurrentCameraRow != 0;
    const ViewCamera* camera = second ? m_geometry.ExtraCamera(0) : &m_geometry.MainCamera();
    const BYTE mode = camera != nullptr ? camera->mode : 0;
    PictureDC source(tile);
    // Bitmap tiles of a plain, half-turned or mirrored picture go in unscaled.
    if (camera == nullptr ||
        (bitmapTile && (mode == 0 || mode == 3 || mode == 7 || mode == 11 || mode > 14))) {
        dc.BitBlt(x, y + 60 - tile.height() / 2, tile.width(), tile.height(), &source.dc, 0, 0, SRCCOPY);
        return;
    }
    Surface box(160, 120);
    box.dc.SetStretchBltMode(bitmapTile ? HALFTONE : COLORONCOLOR);
    const CRect& s = camera->srcRect;
    const ViewBox& d = camera->destRect;
    if (d.w > 160 || d.h > 120 || d.w == 0 || d.h == 0 || s.Width() == 0 || s.Height() == 0) {
        // The geometry is not in its tile view: the whole picture fills the tile.
        const int h = tile.width() > 0 ? tile.height() * 160 / tile.width() : 120;
        box.dc.StretchBlt(0, 60 - h / 2, 160, h, &source.dc, 0, 0, tile.width(), tile.height(), SRCCOPY);
    } else {
        // The source rectangle is in the camera's own picture size; the tile may be smaller.
        const int sourceWidth =
            static_cast<int>(second ? m_data.GetSubFrameWidth(0) : m_data.GetFrameWidth());
        const double f = sourceWidth > 0 ? static_cast<double>(tile.width()) / sourceWidth : 1.0;
        box.dc.StretchBlt(d.x, d.y, d.w, d.h, &source.dc, static_cast<int>(s.left * f),
                          static_cast<int>(s.top * f), static_cast<int>(s.Width() * f),
                          static_cast<int>(s.Height() * f), SRCCOPY);
    }
    dc.BitBlt(x, y, 160, 120, &box.dc, 0, 0, SRCCOPY);
}

void CPexorin_MFCDlg::ComposeVideoArea() {
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    const int mainW = group == CModelTable::kGroup2000 ? 1000 : group == CModelTable::kGroup3000 ? 485 : 640;
    const int mainH = group == CModelTable::kGroup3000 ? 690 : 480;
    const UINT mainBlank = group == CModelTable::kGroup2000   ? 40013
                           : group == CModelTable::kGroup3000 ? 40015
                                                              : 40010;
    const DWORD current = m_currentFrame;
    const CString counter = FrameCounterText(current, m_format.frameCount, m_format.rateUnit,
                                             m_format.frameRate, m_format.hasAudio);
    const BYTE layout = m_screenMode;
    const BYTE low = static_cast<BYTE>(m_nCameraTypes & 0x0F);
    const BYTE high = static_cast<BYTE>(m_nCameraTypes >> 4);
    auto drawToView = [](CD3DView& view, BYTE type, const Picture& picture, int w, int h) {
        if (picture.IsNull() || !view.HasDevice()) {
            return;
        }
        const QImage rgb = picture.image.format() == QImage::Format_BGR888
                               ? picture.image
                               : picture.image.convertToFormat(QImage::Format_BGR888);
        FramePixels pixels{rgb.constBits(), rgb.width(), rgb.height(),
                           static_cast<std::size_t>(rgb.bytesPerLine()), 3};
        view.DrawFrame(type, pixels, w, h);
    };
    const Picture first = Wrap(m_data.GetFrameBitmap());
    const Picture second = Wrap(m_data.GetSubPictureBitmap(0));

    // The 3D-only layouts.
    if (layout == 12) {
        const Picture& front = m_bPictureSwap != 0 ? second : first;
        const Picture& other = m_bPictureSwap != 0 ? first : second;
        drawToView(m_mainView, m_bPictureSwap != 0 ? high : low, front, front.Width(), front.Height());
        drawToView(m_secondView, m_bPictureSwap != 0 ? low : high, other, other.Width(), other.Height());
        return;
    }
    if (layout == 14) {
        const bool row = m_bCurrentCameraRow != 0;
        const Picture& shown = row ? second : first;
        drawToView(m_mainView, row ? high : low, shown, shown.Width(), shown.Height());
        return;
    }

    // The history screen's small picture and the large graph.
    if (layout == 3) {
        CWnd* pane = GetDlgItem(kHistoryPane);
        if (group == CModelTable::kGroup2000 || group == CModelTable::kGroup3000) {
            const bool has = !first.IsNull();
            ShowItem(kHistoryPane, !has);
            ShowItem(kSecondPicture, has);
            if (has) {
                drawToView(m_mainView, group == CModelTable::kGroup2000 ? 7 : 9, first,
                           static_cast<int>(m_data.GetFrameWidth()),
                           static_cast<int>(m_data.GetFrameHeight()));
            } else if (pane != nullptr) {
                const int w = group == CModelTable::kGroup2000 ? 640 : 243;
                const int h = group == CModelTable::kGroup2000 ? 270 : 345;
                CClientDC dc(pane);
                DrawBlank(dc, group == CModelTable::kGroup2000 ? 40014 : 40016, 0, 0, w, h);
            }
        } else if (pane != nullptr) {
            Surface surface(320, 240);
            if (first.jpeg && !first.IsNull() && m_data.GetDisplayWidth() != 0) {
                const int h = static_cast<int>(m_data.GetDisplayHeight() * 320 / m_data.GetDisplayWidth());
                PictureDC frame(first.image);
                surface.dc.SetStretchBltMode(HALFTONE);
                surface.dc.StretchBlt(0, 120 - h / 2, 320, h, &frame.dc, 0, 0, first.Width(), first.Height(),
                                      SRCCOPY);
                const CString text = counter;
                DrawOutlined(surface.dc, text, HistoryCounterRect(text), 15, 3);
            } else {
                DrawBlank(surface.dc, 40011, 0, 0, 320, 240);
            }
            CClientDC dc(pane);
            dc.BitBlt(0, 0, 320, 240, &surface.dc, 0, 0, SRCCOPY);
        }
        m_graph.DrawLarge(GetDlgItem(kLogGraph), GetDlgItem(kLogGraphOverlay1), GetDlgItem(kLogGraphOverlay2),
                          current, m_dwModelCode);
        return;
    }

    Surface surface(mainW, mainH, &m_videoSurface);
    CDC& dc = surface.dc;
    dc.SetStretchBltMode(m_needsRedecode != 0 || layout == 2 ? COLORONCOLOR : HALFTONE);
    int counterY = 455;
    bool drawCounter = true;
    switch (layout) {
    case 2:
    case 8:
    case 6:
        drawCounter = false;
        for (BYTE i = 0; i < 16; ++i) {
            const int x = 160 * (i % 4);
            const int y = 120 * (i / 4);
            const BYTE slot = m_data.GetTileSlot(i);
            const Picture tile = Wrap(m_data.GetSubPictureBitmap(slot));
            const std::optional<DWORD> number =
                TileFrameNumber(current, m_nTilePosition, i, m_format.frameCount);
            if (tile.IsNull() || !number) {
                DrawBlank(dc, 40012, x, y, 160, 120);
                continue;
            }
            DrawTile(dc, tile.image, layout == 6, x, y);
            DrawTileNumber(dc, *number, x, y);
        }
        break;
    case 4:
    case 9:
    case 10: {
        const bool swap = m_bPictureSwap != 0;
        if (!DrawCameraPicture(dc, swap, 0, 0, 640, 480)) {
            DrawBlank(dc, 40010, 0, 0, 640, 480);
        }
        if (layout == 4) {
            const BYTE corner = m_nSubPictureCorner & 3;
            const int ix = corner == 1 || corner == 3 ? 320 : 0;
            const int iy = corner == 2 || corner == 3 ? 240 : 0;
            const Picture& inset = swap ? first : second;
            if (inset.IsNull()) {
                DrawBlank(dc, 40011, ix, iy, 320, 240);
            } else {
                PictureDC source(Rgb32Rows(inset.image, &m_insetRows));
                const int h = inset.Width() > 0 ? inset.Height() * 320 / inset.Width() : 240;
                dc.StretchBlt(ix, iy + 120 - h / 2, 320, h, &source.dc, 0, 0, inset.Width(), inset.Height(),
                              SRCCOPY);
            }
            if ((corner == 2 || corner == 3) && (m_nPaneState & 0x3) != 2) {
                counterY = 10;
            }
        } else if (layout == 9 && (m_nPaneState & 0x3) == 2) {
            if (CWnd* pane = GetDlgItem(kSecondCameraPane)) {
                Surface side(kSidePaneWidth, kSidePaneHeight);
                if (!DrawSidePanePicture(side.dc, !swap, true)) {
                    DrawBlank(side.dc, 40042, 0, 0, kSidePaneWidth, kSidePaneHeight, 35);
                }
                CClientDC paneDc(pane);
                paneDc.BitBlt(0, 0, kSidePaneWidth, kSidePaneHeight, &side.dc, 0, 0, SRCCOPY);
            }
            if ((m_nSubPictureCorner & 2) != 0 && (m_nPaneState & 0x3) != 2) {
                counterY = 10;
            }
        } else if (layout == 10) {
            const Picture& other = swap ? first : second;
            drawToView(m_secondView, swap ? low : high, other, other.Width(), other.Height());
        }
        break;
    }
    case 11: {
        drawCounter = false;
        const bool swap = m_bPictureSwap != 0;
        const Picture& front = swap ? second : first;
        drawToView(m_mainView, swap ? high : low, front, front.Width(), front.Height());
        if (CWnd* pane = GetDlgItem(kSecondCameraPane)) {
            Surface side(kSidePaneWidth, kSidePaneHeight);
            if (!DrawSidePanePicture(side.dc, !swap, false)) {
                DrawBlank(side.dc, 40042, 0, 0, kSidePaneWidth, kSidePaneHeight, 35);
            }
            CClientDC paneDc(pane);
            paneDc.BitBlt(0, 0, kSidePaneWidth, kSidePaneHeight, &side.dc, 0, 0, SRCCOPY);
        }
        return;
    }
    case 5:
    case 13:
        if (!DrawCameraPicture(dc, m_bCurrentCameraRow != 0, 0, 0, 640, 480)) {
            DrawBlank(dc, 40010, 0, 0, 640, 480);
        }
        break;
    case 16:
        DrawBlank(dc, mainBlank, 0, 0, mainW, mainH);
        break;
    default:
        if (first.jpeg && !first.IsNull()) {
            if (!DrawCameraPicture(dc, false, 0, 0, mainW, mainH, true)) {
                DrawBlank(dc, mainBlank, 0, 0, mainW, mainH);
            }
        } else {
            DrawBlank(dc, mainBlank, 0, 0, mainW, mainH);
            drawCounter = false;
        }
        break;
    }
    if (drawCounter) {
        DrawCounter(dc, counter, counterY);
    }
    if (CWnd* picture = GetDlgItem(kPicture)) {
        CClientDC target(picture);
        target.BitBlt(0, 0, mainW, mainH, &dc, 0, 0, SRCCOPY);
    }
}

void CPexorin_MFCDlg::PaintValueTexts() {
    const DWORD code = m_dwModelCode;
    const bool open = m_bPlayListActive != 0;
    const ValueFieldIds fields = ValueFieldsOf(code);
    if (!open) {
        ShowNoRecordingTexts();
        return;
    }
    m_strTime = FormatFrameTime(m_data.GetFrameTime());
    m_strSpeed = m_bSpeedSource != 0 ? m_data.GetPulseSpeedText() : m_data.GetSpeedText();
    m_strAccel[0] = m_data.GetAccelXText();
    m_strAccel[1] = m_data.GetAccelYText();
    m_strAccel[2] = m_data.GetAccelZText();
    m_strLatitude = m_data.GetLatitudeText();
    m_strLongitude = m_data.GetLongitudeText();
    SetDlgItemText(fields.x, m_strAccel[0]);
    SetDlgItemText(fields.y, m_strAccel[1]);
    SetDlgItemText(fields.z, m_strAccel[2]);
    if (fields.fourth != 0 && (code & 0xE00) != 0xC00) {
        SetDlgItemText(fields.fourth, m_data.GetAuxText());
    }
    SetDlgItemText(kTimeText, m_strTime);
    if (m_screenMode == 3) {
        const BYTE type = m_nListType;
        SetDlgItemText(kDeviceTime, J("本体時刻　　　:　") + m_data.FormatDeviceTime(type));
        SetDlgItemText(kGpsTime, J("ＧＰＳ時刻　　:　") + m_data.FormatGpsTime(type));
        SetDlgItemText(kRecordSpeed, J("速度　　　　　:　") + m_strSpeed +
                                         (m_bKnots != 0 ? " knot" : " km/h") + m_data.GetHeadingText());
        SetDlgItemText(kRecordLatitude, J("緯度　　　　　:　") + m_strLatitude);
        SetDlgItemText(kRecordLongitude, J("経度　　　　　:　") + m_strLongitude);
    }
    SetDlgItemText(kLatitude, m_strLatitude);
    SetDlgItemText(kLongitude, m_strLongitude);
    SetDlgItemText(kSpeed, m_strSpeed);
    SetDlgItemText(kGraphTimeLeft, m_graph.FormatWindowStartTime());
    SetDlgItemText(kGraphTimeMid, m_graph.FormatWindowMidTime());
    SetDlgItemText(kGraphTimeRight, m_graph.FormatWindowEndTime());
}

void CPexorin_MFCDlg::PaintLampsAndSliders() {
    const DWORD code = m_dwModelCode;
    {
        // Without a recording no signal is on: the lamps go dark with the values.
        const WORD signalWord = m_bPlayListActive ? m_data.GetVehicleSignals() : 0;
        switch (code & 0x38) {
        case 8:
            m_lampsNwb.DrawLamps(signalWord);
            break;
        case 16:
            m_lampsGin.DrawLamps(signalWord);
            break;
        case 24:
            m_lampsIwb.DrawLamps(signalWord);
            break;
        case 32:
            m_lampsRbb.DrawLamps(signalWord);
            break;
        default:
            break;
        }
    }
    if (m_screenMode == 3 && m_bPlayListActive) {
        return;
    }
    m_sliderPosition.SetSliderEnabled(m_bPlayListActive);
    const int x = m_bPlayListActive ? SliderThumbX(m_currentFrame, m_sliderPosition.GetRange(),
                                                   m_sliderPosition.GetTrackWidth())
                                    : 0;
    m_sliderPosition.DrawAt(x);
    m_sliderVolume.DrawAt(m_nVolume - kVolumeMin);
}
