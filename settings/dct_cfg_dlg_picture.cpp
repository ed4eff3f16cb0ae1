// The person-detection dialog's reference picture: choosing and reading the reference recording,
// the frame shown, the view with the three figures over it, drawing the figures with the mouse,
// and the one-shot timers that gather quick changes into one repaint.
#include "platform/ui/dc.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/sys_colors.h"
#include "playback/loaded_source.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/dct_sel_dlg.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The view's fixed colours. kAreaColours is indexed by figure number, 0 and 1 for the two areas;
// the driver rectangle has a colour of its own.
constexpr COLORREF kDriverColour = RGB(10, 255, 10);
constexpr COLORREF kAreaColours[2] = {RGB(255, 0, 0), RGB(255, 255, 0)};
constexpr int kCentreX = CDctCfgDLG::kViewWidth / 2;
constexpr int kCentreY = CDctCfgDLG::kViewHeight / 2;
// The largest circle reaches the top and bottom of the view.
constexpr int kMaxRadius = 240;

// Scales a stored 16-bit size to pixels, rounding down: 0 gives 0, 32768 gives 120 and 65535 gives
// the full 240. OnLButtonUp holds the reverse conversion.
int CircleRadius(WORD value) {
    return static_cast<int>(static_cast<std::int64_t>(value) * kMaxRadius / 65535);
}

// The larger of the two distances from the centre counts, not the diagonal: a pointer 30 pixels
// right of and 50 below the centre gives a radius of 50. The result is not capped here.
int RubberRadius(CPoint point) {
    return std::max(std::abs(point.x - kCentreX), std::abs(point.y - kCentreY));
}

// The hollow brush leaves the picture visible inside the circle. The pen is local, so the old one
// has to be selected back before the pen is destroyed.
void DrawCircle(CDC& dc, int radius, COLORREF colour) {
    CPen pen(PS_SOLID, 2, colour);
    CPen* oldPen = dc.SelectObject(&pen);
    CGdiObject* oldBrush = dc.SelectStockObject(HOLLOW_BRUSH);
    dc.Ellipse(kCentreX - radius, kCentreY - radius, kCentreX + radius, kCentreY + radius);
    dc.SelectObject(oldPen);
    // SelectStockObject hands back the base class, and the old brush can be selected again only as
    // a CBrush.
    if (auto* brush = dynamic_cast<CBrush*>(oldBrush)) {
        dc.SelectObject(brush);
    }
}

// Gives a null image for no bytes as well as for bytes that do not decode; callers tell by
// isNull().
QImage DecodeJpeg(const std::vector<BYTE>& bytes) {
    QImage picture;
    if (!bytes.empty()) {
        picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPG");
    }
    return picture;
}

} // namespace

// --- The picture control ---

BEGIN_MESSAGE_MAP(CDctPictureWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CDctPictureWnd::OnPaint() {
    // The whole view is composed off screen and copied in one step, so a half-drawn picture never
    // shows and the background needs no erasing.
    CPaintDC dc(this);
    CBitmap view;
    view.Attach(m_owner.ComposeView());
    CDC source;
    source.CreateCompatibleDC(&dc);
    source.SelectObject(&view);
    dc.BitBlt(0, 0, CDctCfgDLG::kViewWidth, CDctCfgDLG::kViewHeight, &source, 0, 0, SRCCOPY);
}

// The three mouse handlers pass the point on in the control's own coordinates, which are the view
// coordinates the dialog calculates with.
void CDctPictureWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    m_owner.OnLButtonDown(nFlags, point);
}

void CDctPictureWnd::OnMouseMove(UINT nFlags, CPoint point) {
    m_owner.OnMouseMove(nFlags, point);
}

void CDctPictureWnd::OnLButtonUp(UINT nFlags, CPoint point) {
    m_owner.OnLButtonUp(nFlags, point);
}

// --- The reference recording ---

bool CDctCfgDLG::LoadFrame() {
    // Everything of the frame shown before is dropped first, so that each failing return below
    // leaves no old picture behind.
    m_frame.reset();
    m_mainPicture = QImage();
    m_subPicture = QImage();
    // Noted before the fetch, so that a frame that fails is not fetched again at each repaint:
    // RepaintPicture loads only when this differs from m_nFrame.
    m_nLoadedFrame = m_nFrame;
    if (m_source == nullptr || !HasReference()) {
        return false;
    }
    // The dialog counts frames from 1, the source from 0.
    std::optional<DctReferenceFrame> frame =
        m_source->FetchFrame(m_nListType, static_cast<WORD>(m_nFrame - 1));
    if (!frame || frame->frameCount == 0) {
        return false;
    }
    m_nFrameCount = frame->frameCount;
    // The source may land on another frame than the one asked for, so the dialog takes over the
    // frame it got, limited to the last: index 120 of 100 frames becomes frame 100.
    m_nFrame = static_cast<WORD>(std::min<int>(frame->frameIndex, m_nFrameCount - 1) + 1);
    // Set again because m_nFrame may just have changed; otherwise the next repaint would load the
    // same frame a second time.
    m_nLoadedFrame = m_nFrame;
    m_mainPicture = DecodeJpeg(frame->mainJpeg);
    m_subPicture = DecodeJpeg(frame->subJpeg);
    // A picture whose size the recording does not tell is placed by the size it decodes to.
    if ((frame->mainWidth <= 0 || frame->mainHeight <= 0) && !m_mainPicture.isNull()) {
        frame->mainWidth = m_mainPicture.width();
        frame->mainHeight = m_mainPicture.height();
    }
    if ((frame->subWidth <= 0 || frame->subHeight <= 0) && !m_subPicture.isNull()) {
        frame->subWidth = m_subPicture.width();
        frame->subHeight = m_subPicture.height();
    }
    // From here on frame refers to nothing usable; the sizes had to be filled in before the move.
    m_frame = std::move(frame);
    return true;
}

// The state without a reference. Only the choose button can stay usable, and only if choosing is
// offered and there is a source to read from.
void CDctCfgDLG::DisableReferenceControls() {
    for (int id : {kIdcCameraMain, kIdcCameraSub, kIdcFrameBar, kIdcFrameEdit, kIdcFrameSpin, kIdcFigureA,
                   kIdcFigureB, kIdcFigureDriver}) {
        Enable(id, false);
    }
    Enable(kIdcChoose, m_bOfferChoice && m_source != nullptr);
    // An id outside the group clears all three radio buttons. ChosenFigure then gives -1, and a
    // mouse press starts no drag.
    CheckRadioButton(kIdcFigureA, kIdcFigureDriver, 0);
    SetDlgItemText(kIdcReferenceCaption, "");
}

// Brings the controls in line with the recording just read. LoadFrame has to run first, since it
// supplies the frame count and the corrected frame number used for the ranges below.
void CDctCfgDLG::ShowReference() {
    if (!HasReference() || !LoadFrame()) {
        // A recording that cannot be read or shows no frame is no reference.
        m_nListType = kNoReference;
        DisableReferenceControls();
        return;
    }
    for (int id : {kIdcCameraMain, kIdcFrameBar, kIdcFrameEdit, kIdcFrameSpin, kIdcFigureA, kIdcFigureB,
                   kIdcFigureDriver, kIdcChoose}) {
        Enable(id, true);
    }
    Enable(kIdcCameraSub, m_nCameraCaps == 3);
    // A figure the user has already picked stays picked; only an empty group falls back to the
    // first one.
    if (ChosenFigure() < 0) {
        CheckRadioButton(kIdcFigureA, kIdcFigureDriver, kIdcFigureA);
    }
    if (auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFrameBar))) {
        // The range goes before the position, which would otherwise be limited to the range of the
        // recording shown before.
        bar->SetRange(1, m_nFrameCount, TRUE);
        bar->SetPos(m_nFrame);
    }
    if (CSpinButtonCtrl* spin = Spin(kIdcFrameSpin)) {
        spin->SetRange32(1, m_nFrameCount);
    }
    SetSpin(kIdcFrameSpin, m_nFrame);
    CString caption;
    if (m_pData != nullptr) {
        // The caption of the recording in the list it was chosen from (the chooser offers the
        // normal and the event list only).
        if (m_nListType == ILoadedRecordings::kTypeRawEvent && m_nRecIndex < m_pData->GetEventCount()) {
            caption = m_pData->GetEventEntryCaption(m_nRecIndex);
        } else if (m_nListType == ILoadedRecordings::kTypeRawNormal && m_nRecIndex < m_pData->GetNormalCount()) {
            caption = m_pData->GetNormalEntryCaption(m_nRecIndex);
        }
    }
    SetDlgItemText(kIdcReferenceCaption, caption);
}

// Runs in steps, each of which can stop the rest: read the card's lists once, let the user choose,
// read that recording, show it. A result of 4 from either read means the progress dialog was
// closed from outside, and this dialog then ends as cancelled too.
void CDctCfgDLG::OnBnClickedChoose() {
    if (m_source == nullptr) {
        return;
    }
    if (m_bRecordingsRead == 0) {
        const INT_PTR read = m_source->ReadRecordingLists();
        if (read == 4) {
            EndWith(IDCANCEL);
            return;
        }
        if (read != IDOK) {
            // Cancelled or failed: lists that were not read do not count as read.
            return;
        }
        // Set only after a successful read, so a cancelled one is tried again at the next click
        // and a successful one is not repeated.
        m_bRecordingsRead = 1;
    }
    CDctSelDLG chooser;
    chooser.m_pData = m_pData;
    if (chooser.DoModal() != IDOK) {
        return;
    }
    const BYTE listType = chooser.m_nListType;
    const auto index = static_cast<WORD>(chooser.m_nIndex);
    // Another recording starts at its first frame, whichever list it comes from.
    if (listType != m_nListType || index != m_nRecIndex) {
        m_nFrame = 1;
    }
    m_nListType = listType;
    m_nRecIndex = index;
    // The read below closes the earlier recording, so its frame goes now. Frames count from 1, so
    // 0 never matches m_nFrame and marks that nothing is loaded.
    m_frame.reset();
    m_nLoadedFrame = 0;
    const INT_PTR read = m_source->ReadRecording(listType, index);
    if (read == 4) {
        EndWith(IDCANCEL);
        return;
    }
    if (read != IDOK) {
        // The recording read before was closed for this one: nothing is shown any more.
        m_nListType = kNoReference;
        DisableReferenceControls();
    } else {
        ShowReference();
    }
    // Runs for success and failure alike: it shows either the new frame or the empty view.
    RepaintPicture();
}

// --- The view ---

const QImage* CDctCfgDLG::ShownPicture() const {
    // The second camera is shown only if the frame really has one; otherwise the main picture is
    // used even with m_nCamera at 1.
    const bool sub = m_frame && m_frame->hasSubCamera && m_nCamera == 1;
    const QImage& picture = sub ? m_subPicture : m_mainPicture;
    // The pointer leads into a member and holds only until the next LoadFrame replaces the
    // pictures.
    return picture.isNull() ? nullptr : &picture;
}

// Has to pick the camera by the same test as ShownPicture, or the driver rectangle would be placed
// by the size of the other picture.
DctViewScale CDctCfgDLG::ShownScale() const {
    if (!m_frame) {
        return DctViewScale{};
    }
    if (m_frame->hasSubCamera && m_nCamera == 1) {
        return DctViewScale::Of(m_frame->subWidth, m_frame->subHeight);
    }
    return DctViewScale::Of(m_frame->mainWidth, m_frame->mainHeight);
}

// Draws the stored figures that are not hidden, then the one being dragged on top. The driver
// rectangle is kept in picture coordinates and converted here, while the circles depend on the
// view alone and need no picture scale.
void CDctCfgDLG::DrawFigures(CDC& dc) const {
    const DctViewScale scale = ShownScale();
    // A rectangle whose right or bottom lies before its left or top counts as no figure.
    if (!m_bHidden[kFigureDriver] && m_drawn.right >= m_drawn.left && m_drawn.bottom >= m_drawn.top) {
        const int x1 = scale.ViewX(m_drawn.left);
        const int y1 = DctViewScale::ViewY(m_drawn.top);
        const int x2 = scale.ViewX(m_drawn.right);
        const int y2 = DctViewScale::ViewY(m_drawn.bottom);
        CPen pen(PS_SOLID, 2, kDriverColour);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(x1, y1);
        dc.LineTo(x1, y2);
        dc.LineTo(x2, y2);
        dc.LineTo(x2, y1);
        dc.LineTo(x1, y1);
        dc.SelectObject(old);
    }
    for (int a = 0; a < 2; ++a) {
        if (!m_bHidden[static_cast<std::size_t>(a)]) {
            DrawCircle(dc, CircleRadius(m_area[static_cast<std::size_t>(a)].display), kAreaColours[a]);
        }
    }
    if (!m_bDragging) {
        return;
    }
    // FrameRect draws a line one pixel wide, so two nested frames match the two-pixel pen. Until
    // the mouse first moves the rectangle is empty and nothing is drawn.
    if (m_nDragFigure == kFigureDriver) {
        CBrush brush(kDriverColour);
        CRect edge = m_lastDrag;
        for (int i = 0; i < 2 && !edge.IsRectEmpty(); ++i) {
            dc.FrameRect(&edge, &brush);
            edge.DeflateRect(1, 1);
        }
    } else {
        DrawCircle(dc, RubberRadius(m_dragPoint), kAreaColours[m_nDragFigure]);
    }
}

// Builds the complete view in a bitmap: background, picture, then figures, in that order so that
// the figures stay on top. It changes no member, so OnPaint can call it as often as needed.
QImage CDctCfgDLG::ComposeView() const {
    CBitmap view;
    view.CreateBitmap(kViewWidth, kViewHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&view);
    const CRect all(0, 0, kViewWidth, kViewHeight);
    if (!HasReference()) {
        // No reference recording: an empty frame, and nothing is drawn.
        dc.FillSolidRect(&all, GetSysColor(COLOR_BTNFACE));
        CBrush frame(RGB(0, 0, 0));
        dc.FrameRect(&all, &frame);
        dc.DeleteDC();
        return view.GetImage();
    }
    // Black stays visible beside a picture narrower than the view, and everywhere when the picture
    // could not be decoded.
    dc.FillSolidRect(&all, RGB(0, 0, 0));
    if (const QImage* picture = ShownPicture()) {
        const DctViewScale scale = ShownScale();
        const auto scaled = static_cast<int>(scale.ScaledWidth());
        CBitmap source;
        source.Attach(*picture);
        CDC sourceDc;
        sourceDc.CreateCompatibleDC(&dc);
        sourceDc.SelectObject(&source);
        dc.SetStretchBltMode(HALFTONE);
        // The picture fills the full height, and its scaled width is centred; what is wider than
        // the view is cut off equally on both sides.
        dc.StretchBlt(kCentreX - scaled / 2, 0, scaled, kViewHeight, &sourceDc, 0, 0, picture->width(),
                      picture->height(), SRCCOPY);
        sourceDc.DeleteDC();
    }
    DrawFigures(dc);
    // The device context goes before the image is taken, so that all drawing into the bitmap is
    // finished.
    dc.DeleteDC();
    return view.GetImage();
}

// The common way to refresh the view. It reads a frame only when the number has changed since the
// last attempt, so repaints during a drag cost no decoding.
void CDctCfgDLG::RepaintPicture() {
    if (HasReference() && m_nLoadedFrame != m_nFrame) {
        // A frame that cannot be decoded shows black; the recording stays the reference.
        LoadFrame();
    }
    if (m_picture != nullptr) {
        m_picture->Invalidate(FALSE);
    }
}

// Setting a timer that is already running starts its delay anew, so a burst of quick changes ends
// in one repaint, kRedrawDelayMs after the last of them.
void CDctCfgDLG::StartRedraw(Redraw timer) {
    if (m_hWnd == 0) {
        return;
    }
    SetTimer(static_cast<UINT_PTR>(timer), kRedrawDelayMs);
    m_pendingRedraw[static_cast<std::size_t>(timer)] = true;
}

bool CDctCfgDLG::IsRedrawPending(Redraw timer) const {
    return m_pendingRedraw[static_cast<std::size_t>(timer)];
}

void CDctCfgDLG::OnTimer(UINT_PTR nIDEvent) {
    // The timer ids serve as indexes into m_pendingRedraw, so the range is tested first. A tick
    // that arrives without its flag set is ignored.
    if (nIDEvent >= m_pendingRedraw.size() || !m_pendingRedraw[nIDEvent]) {
        return;
    }
    // Windows timers repeat; stopping it here makes it fire once.
    KillTimer(nIDEvent);
    m_pendingRedraw[nIDEvent] = false;
    RepaintPicture();
}

// --- Drawing with the mouse ---

bool CDctCfgDLG::InsidePicture(CPoint point) {
    return point.x >= 0 && point.x < kViewWidth && point.y >= 0 && point.y < kViewHeight;
}

// Relies on the radio button ids following one another: the distance from the first is the figure
// number that indexes m_bHidden and, for the circles, m_area. -1 means none is chosen.
int CDctCfgDLG::ChosenFigure() const {
    const int id = GetCheckedRadioButton(kIdcFigureA, kIdcFigureDriver);
    return id >= kIdcFigureA && id <= kIdcFigureDriver ? id - kIdcFigureA : -1;
}

// Starts a drag, which OnMouseMove follows and OnLButtonUp ends. Without a reference or a chosen
// figure the press is ignored.
void CDctCfgDLG::OnLButtonDown(UINT, CPoint point) {
    const int figure = ChosenFigure();
    if (!HasReference() || !InsidePicture(point) || figure < 0 || m_picture == nullptr) {
        return;
    }
    // With the capture, moves and the release still arrive when the pointer leaves the control.
    m_picture->SetCapture();
    m_dragStart = point;
    m_dragPoint = point;
    m_bDragging = true;
    m_nDragFigure = figure;
    // The stored figure is hidden for the length of the drag, so only the one being drawn is seen.
    m_bHidden[static_cast<std::size_t>(figure)] = true;
    // Clears the rectangle of the previous drag, which would otherwise flash up until the first
    // move.
    m_lastDrag = CRect();
    RepaintPicture();
}

void CDctCfgDLG::OnMouseMove(UINT, CPoint point) {
    if (!m_bDragging || point == m_dragPoint) {
        return;
    }
    m_dragPoint = point;
    if (m_nDragFigure == kFigureDriver) {
        // Ordering the corners lets the user drag in any direction: from (200, 150) to (120, 180)
        // gives left 120, top 150, right 200, bottom 180.
        m_lastDrag = CRect(std::min(m_dragStart.x, point.x), std::min(m_dragStart.y, point.y),
                           std::max(m_dragStart.x, point.x), std::max(m_dragStart.y, point.y));
    }
    RepaintPicture();
}

void CDctCfgDLG::OnLButtonUp(UINT, CPoint point) {
    if (!m_bDragging || !InsidePicture(point)) {
        // Let go outside the picture the drag goes on: the next release inside ends it.
        return;
    }
    const int figure = m_nDragFigure;
    m_bDragging = false;
    ReleaseCapture();
    if (figure == kFigureDriver) {
        // The rectangle was drawn in view pixels and is stored in picture coordinates, so that it
        // fits whatever the view scale is. DrawFigures converts it back.
        const DctViewScale scale = ShownScale();
        m_drawn = DctRect{scale.PictureX(m_lastDrag.left), DctViewScale::PictureY(m_lastDrag.top),
                          scale.PictureX(m_lastDrag.right), DctViewScale::PictureY(m_lastDrag.bottom)};
    } else {
        Area& area = m_area[static_cast<std::size_t>(figure)];
        // Without the cap a radius above 240 would give more than 65535 below and wrap around in
        // the WORD.
        const int radius = std::min(RubberRadius(point), kMaxRadius);
        // The reverse of CircleRadius: 240 gives 65535, and 120 gives 32767 after rounding down.
        area.display = static_cast<WORD>(radius * 131070 / 480);
        // Each value comes from the one before: the distance from the circle and m_nHeight, the
        // metres from the distance. The order cannot be changed.
        area.shownCm = DistanceFromCircle(m_nHeight, area.display);
        area.metres = area.shownCm / 100;
        area.changed = true;
        // The up-down holds 1..5 m: a circle it cannot show becomes that many whole metres.
        if (SetSpin(kIdcMetresASpin + figure, area.metres) != area.metres) {
            ApplyMetres(figure);
        }
    }
    // The stored figure returns only now that it holds the new values.
    m_bHidden[static_cast<std::size_t>(figure)] = false;
    RepaintPicture();
}

BOOL CDctCfgDLG::PreTranslateMessage(MSG* pMsg) {
    // Enter and Escape would end the dialog in the middle of a drag.
    if (m_bDragging && pMsg != nullptr && pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        // TRUE marks the message as handled, so the key goes no further.
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}
