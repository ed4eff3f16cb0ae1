/*
 * Builds the preview pages of a print selection: it works out each camera's print size and mode,
 * loads the frames of one page and draws that page as an image. A Setup method has to run before
 * the dialog opens, because OnInitDialog reads the recording through the pointer it stores. Paging
 * and layout buttons change the page number or layout kind, then LoadPage refills the slots, each
 * by decoding the pictures, copying the texts and replacing projected cameras with their rendered
 * views. Painting composes the image from those slots and from the pictures held by the recording
 * object, so the two must belong to the same page.
 */
#include "export/print_preview_dlg.h"

#include "export/frame_image.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dc.h"
#include "playback/play_data.h"
#include "views/d3d_view.h"

#include <QWidget>
#include <algorithm>

namespace {

// A picture size with all bits set counts as no picture, just like a size of 0.
constexpr DWORD kNoPicture = 0xFFFFFFFF;

bool HasPictureData(DWORD size) {
    return size != 0 && size != kNoPicture;
}

// Display types printed as their views render them.
bool IsRenderedType(BYTE type) {
    // Type 0 is not in the list, so cameras left at the initial type 0 are never rendered through
    // a view.
    switch (type) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 9:
    case 10:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

// The size a camera of display type t prints at, from its source size.
CSize PrintSizeOf(BYTE t, int width, int height, DWORD modelCode) {
    // Types 2 and 3 keep the height and get a 4:3 width: a height of 480 gives 480 * 640 / 480 =
    // 640. The multiplication has to come first, as 640 / 480 in integers is 1.
    switch (t) {
    case 2:
    case 3:
        return CSize(height * 640 / 480, height);
    case 6:
    case 14:
        // Both bits of 0x3000 must be set for the swapped size; with one of them alone the picture
        // keeps its width and gets a 4:3 height, so 640 wide gives 640 x 480.
        if ((modelCode & 0x3000) == 0x3000) {
            return CSize(height, width);
        }
        return CSize(width, width * 480 / 640);
    case 9:
    case 10:
    case 15:
        return CSize(height, width);
    default:
        return CSize(width, height);
    }
}

// Renders camera picture through view with display type t as a print page's picture (the type
// plus 0x10); JPEG pictures are decoded first. False when the view did not render.
bool RenderForPrint(CD3DView& view, BYTE t, const std::shared_ptr<const CFramePicture>& picture) {
    // The conversion to 32 bits per pixel is what makes the 4 bytes per pixel passed below true
    // for every source picture. A picture that could not be decoded stays null through it and ends
    // the call.
    const QImage image = FramePictureImage(picture).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    // This only points into image, so image must stay alive and unchanged until the view has
    // rendered.
    const FramePixels pixels{image.constBits(), image.width(), image.height(),
                             static_cast<std::size_t>(image.bytesPerLine()), 4};
    // The output has the size of the source picture. The rendered pixels stay in the view's own
    // buffer, where DewarpFirstSlot and DewarpSlot read them straight after a true result.
    return view.RenderToPixels(static_cast<BYTE>(t | 0x10), pixels, image.width(), image.height()) ==
           kResultDone;
}

} // namespace

BEGIN_MESSAGE_MAP(CPrintPageWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CPrintPageWnd::OnPaint() {
    CPaintDC dc(this);
    // Declared before the source context so that it is destroyed after it: the bitmap must outlive
    // the context it is selected into.
    CBitmap page;
    page.Attach(m_owner.m_bPrinting ? m_owner.m_printingPage : m_owner.ComposePageImage());
    CDC source;
    source.CreateCompatibleDC(&dc);
    source.SelectObject(&page);
    dc.BitBlt(0, 0, CPrintPreviewDLG::kPageWidth, CPrintPreviewDLG::kPageHeight, &source, 0, 0, SRCCOPY);
}

BEGIN_MESSAGE_MAP(CPrintPreviewDLG, CDialog)
ON_BN_CLICKED(CPrintPreviewDLG::kIdcOneFrame, &CPrintPreviewDLG::OnBnClickedOneFrame)
ON_BN_CLICKED(CPrintPreviewDLG::kIdcFourFrames, &CPrintPreviewDLG::OnBnClickedFourFrames)
ON_BN_CLICKED(CPrintPreviewDLG::kIdcPrevPage, &CPrintPreviewDLG::OnBnClickedPrevPage)
ON_BN_CLICKED(CPrintPreviewDLG::kIdcNextPage, &CPrintPreviewDLG::OnBnClickedNextPage)
ON_BN_CLICKED(CPrintPreviewDLG::kIdcPrinterSetup, &CPrintPreviewDLG::OnBnClickedPrinterSetup)
ON_BN_CLICKED(CPrintPreviewDLG::kIdcPrint, &CPrintPreviewDLG::OnBnClickedPrint)
ON_MESSAGE(kMsgCloseDialogs, &CPrintPreviewDLG::OnAbort)
END_MESSAGE_MAP()

CPrintPreviewDLG::CPrintPreviewDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CPrintPreviewDLG::~CPrintPreviewDLG() = default;

void CPrintPreviewDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

bool CPrintPreviewDLG::SetupSelection(BYTE listType, CPlayData* playData, DWORD start, DWORD count,
                                      DWORD step, BYTE screenMode, BYTE speedSource, BYTE packedModes,
                                      const std::vector<CRect>& sourceRects, const int* cameraAngles) {
    // The fields are stored before FinishSetup, which works from them. playData must not be null,
    // as FinishSetup reads the frame sizes through it at once.
    m_nListType = listType;
    m_pPlayData = playData;
    m_nStartFrame = start;
    m_nSelectionCount = count;
    m_nFrameStep = step;
    m_nSpeedSource = speedSource;
    m_nPackedModes = packedModes;
    // A missing rectangle becomes an empty one and missing angles become 0. When cameraAngles is
    // given it must hold two values.
    for (std::size_t c = 0; c < 2; ++c) {
        m_sourceRects[c] = c < sourceRects.size() ? sourceRects[c] : CRect();
        m_cameraAngles[c] = cameraAngles != nullptr ? cameraAngles[c] : 0;
    }
    FinishSetup(screenMode, false);
    return true;
}

bool CPrintPreviewDLG::SetupTwoCameraSelection(BYTE listType, CPlayData* playData, DWORD start, DWORD count,
                                               DWORD step, BYTE screenMode, BYTE cameraTypes,
                                               BYTE frontCamera, BYTE speedSource, BYTE packedModes,
                                               const std::vector<CRect>& sourceRects, const int* cameraAngles,
                                               CD3DView* firstView, CD3DView* secondView) {
    // FinishSetup takes each camera's type from m_nCameraTypes, so the types have to be stored
    // before it runs. The views are only kept as pointers and must live as long as pages are
    // loaded.
    m_nCameraTypes = cameraTypes;
    m_nFrontCamera = frontCamera;
    m_pFirstView = firstView;
    m_pSecondView = secondView;
    m_nListType = listType;
    m_pPlayData = playData;
    m_nStartFrame = start;
    m_nSelectionCount = count;
    m_nFrameStep = step;
    m_nSpeedSource = speedSource;
    m_nPackedModes = packedModes;
    for (std::size_t c = 0; c < 2; ++c) {
        m_sourceRects[c] = c < sourceRects.size() ? sourceRects[c] : CRect();
        m_cameraAngles[c] = cameraAngles != nullptr ? cameraAngles[c] : 0;
    }
    FinishSetup(screenMode, true);
    return true;
}

void CPrintPreviewDLG::FinishSetup(BYTE screenMode, bool twoCameraForm) {
    const CPlayData& data = *m_pPlayData;
    const int width = static_cast<int>(data.GetFrameWidth());
    const int height = static_cast<int>(data.GetFrameHeight());
    const bool channels = data.GetChannelCount() != 0;
    // Without channels camera 2 gets a source size of 0 x 0.
    const int subWidth = channels ? static_cast<int>(data.GetSubFrameWidth(0)) : 0;
    const int subHeight = channels ? static_cast<int>(data.GetSubFrameHeight(0)) : 0;
    const BYTE mask = GetDewarpMask();
    for (int c = 0; c < 2; ++c) {
        // Camera 1 is the low nibble, camera 2 the high one: 0x62 gives type 2 for camera 1 and
        // type 6 for camera 2. The one-camera form uses type 0 for both, which leaves the source
        // size as it is.
        const BYTE type = static_cast<BYTE>(twoCameraForm ? (m_nCameraTypes >> (4 * c)) & 0x0F : 0);
        const CSize size = c == 0 ? PrintSizeOf(type, width, height, data.GetModelCode())
                                  : PrintSizeOf(type, subWidth, subHeight, data.GetModelCode());
        PrintCamera& camera = m_cameras[static_cast<std::size_t>(c)];
        camera.printWidth = size.cx;
        camera.printHeight = size.cy;
        camera.angle = m_cameraAngles[static_cast<std::size_t>(c)];
        // A camera shown through a projection prints its rendered view as it is.
        camera.mode = (mask >> c & 1) != 0 ? 0 : static_cast<BYTE>((m_nPackedModes >> (4 * c)) & 0x0F);
        // Turned, flipped and mirrored pictures print whole; zoomed ones the part the window shows.
        switch (camera.mode) {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
            // The whole picture is given in print size, after any swap of width and height, and
            // replaces the visible part passed by the caller.
            m_sourceRects[static_cast<std::size_t>(c)] = CRect(0, 0, size.cx, size.cy);
            break;
        default:
            break;
        }
    }
    // Must follow the loop, because the geometry is computed from a copy of m_cameras.
    BuildTurnedGeometry();
    bool twoCameras = false;
    // Modes 4, 5, 6 and 9 show two cameras whichever form was called; 10 to 14 do so only from the
    // two-camera form. Either way the dialog starts with one frame a page.
    switch (screenMode) {
    case 4:
    case 5:
    case 6:
    case 9:
        twoCameras = true;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        twoCameras = twoCameraForm;
        break;
    default:
        break;
    }
    m_nLayoutKind = twoCameras ? kPrintTwoCameras : kPrintOneCamera;
}

BYTE CPrintPreviewDLG::GetDewarpMask() const {
    BYTE mask = 0;
    // For types 0x61 the low nibble 1 is not rendered and the high nibble 6 is, so the mask is 2.
    if (IsRenderedType(m_nCameraTypes & 0x0F)) {
        mask |= 0x01;
    }
    if (IsRenderedType(m_nCameraTypes >> 4)) {
        mask |= 0x02;
    }
    return mask;
}

PrintGeometryInput CPrintPreviewDLG::GeometryInput() const {
    PrintGeometryInput input;
    input.cameras = m_cameras;
    if (m_pPlayData != nullptr) {
        // A channel mask of exactly 1 counts as one camera even when the recording has channels.
        input.twoCameras = m_pPlayData->GetChannelCount() != 0 && m_pPlayData->GetChannelMask() != 1;
        input.frameWidth = static_cast<int>(m_pPlayData->GetFrameWidth());
        input.frameHeight = static_cast<int>(m_pPlayData->GetFrameHeight());
    }
    return input;
}

void CPrintPreviewDLG::BuildTurnedGeometry() {
    // The leading :: is needed: without it the name would find this member, which takes no
    // arguments, instead of the free function.
    m_geometry = ::BuildTurnedGeometry(GeometryInput());
}

void CPrintPreviewDLG::BuildPrintTurnedGeometry(int width, int height, bool twoCameraPage) {
    // Overwrites the same m_geometry that the screen page uses, so BuildTurnedGeometry has to run
    // again before the screen page is composed from it.
    m_geometry = ::BuildPrintTurnedGeometry(GeometryInput(), width, height, twoCameraPage);
}

BOOL CPrintPreviewDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // The template's frame marks where the page goes; the page is drawn by a window of its own there.
    if (CWnd* frame = GetDlgItem(kIdcPage); frame != nullptr && frame->GetWidget() != nullptr) {
        // Only the position comes from the template; the size is that of the page image, so the
        // bitmap is shown unscaled.
        const QRect at = frame->GetWidget()->geometry();
        frame->ShowWindow(SW_HIDE);
        m_page = std::make_unique<CPrintPageWnd>(*this);
        m_page->Create(WS_CHILD | WS_VISIBLE,
                       CRect(at.left(), at.top(), at.left() + kPageWidth, at.top() + kPageHeight), this,
                       kIdcPageView);
    }
    const CPlayData& data = *m_pPlayData;
    const DWORD code = data.GetModelCode();
    // The model code decides which text lines are printed. For 0x0D, bit 0 turns acceleration on,
    // bit 2 turns GPS on, and bits 3 to 5 give signal variant 1, the one that prints the signal
    // lines.
    m_bShowAccel = (code & 0x01) != 0;
    m_bShowGps = (code & 0x04) != 0 || ((code & 0xE00) == 0xA00 && data.IsGpsValid());
    m_nSignalVariant = static_cast<BYTE>((code >> 3) & 7);
    m_bShowTrigger = data.GetModel() == kTriggerModel;
    m_nRecordingFrameCount = data.GetFrameCount();
    // Only frames of the recording make pages: a selection past its end (a recording without a
    // frame among them) has none there.
    if (m_nStartFrame >= m_nRecordingFrameCount) {
        m_nSelectionCount = 0;
    } else {
        // Rounds up the number of steps that fit in the recording. With start 10, step 30 and 100
        // frames, (90 + 29) / 30 = 3, for frames 10, 40 and 70. The minimum of 1 keeps the
        // division from a step of 0.
        const DWORD step = std::max<DWORD>(m_nFrameStep, 1);
        m_nSelectionCount =
            std::min(m_nSelectionCount, (m_nRecordingFrameCount - m_nStartFrame + step - 1) / step);
    }
    m_nCurrentPage = 1;
    // One entry makes one page here. An empty selection gives 0 pages while the current page stays
    // 1, which leaves both paging buttons disabled.
    m_nPageCount = m_nSelectionCount;
    LoadPage(1);
    UpdatePageButtons();
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    // FALSE tells the dialog that the focus has been set already, so it keeps the one given to the
    // cancel button.
    return FALSE;
}

CD3DView* CPrintPreviewDLG::ViewOf(int camera) const {
    // The comparison swaps the views when m_nFrontCamera is 1: camera 0 then gets the second view
    // and camera 1 the first. The result can be null, which the de-warping methods check.
    const bool first = (camera == 0) != (m_nFrontCamera == 1);
    return first ? m_pFirstView : m_pSecondView;
}

void CPrintPreviewDLG::LoadSlot(DWORD frame, int slot, BYTE mask) {
    CPlayData& data = *m_pPlayData;
    PrintSlotTexts& texts = m_slotTexts[static_cast<std::size_t>(slot)];
    // Cleared first, so that the early return below leaves empty texts and not those of the page
    // shown before.
    texts = PrintSlotTexts();
    texts.frame = frame;
    // A frame whose values cannot be read prints its number and pictures without another frame's values.
    const bool values = data.UpdateFrameTexts(frame, m_nListType);
    // The pictures are decoded even when the values could not be read. This choice must match the
    // one in PageInput and PictureOf, which look for the pictures in the same places.
    if (IsFourFramePage(m_nLayoutKind)) {
        data.DecodeCameraFrameForPrint(frame, static_cast<BYTE>(slot), m_nListType, mask);
    } else {
        data.DecodeFrameAllCamerasForExport(frame, m_nListType, mask);
    }
    if (!values) {
        return;
    }
    // The texts are copied because the recording object holds those of one frame at a time, while
    // a page can show four.
    texts.dateTime = data.GetFrameTime().FormatJapanese("%Y/%m/%d[%a] %H:%M:%S");
    texts.accelX = data.GetAccelXText();
    texts.accelY = data.GetAccelYText();
    texts.accelZ = data.GetAccelZText();
    texts.latitude = data.GetLatitudeText();
    texts.longitude = data.GetLongitudeText();
    // The same setting picks the pulse or GPS label in BuildPrintTextLines, so the number and its
    // label must both follow it.
    texts.speed = m_nSpeedSource != 0 ? data.GetPulseSpeedText() : data.GetSpeedText();
    texts.signalWord = data.GetVehicleSignals();
    if (m_bShowTrigger) {
        texts.trigger = data.GetFrameEventCaption(m_nListType, frame);
    }
}

DWORD CPrintPreviewDLG::FrameOfOneFramePage(DWORD page) const {
    // Pages count from 1: with start 10 and step 30, page 3 is frame 10 + 2 * 30 = 70.
    return m_nStartFrame + (page - 1) * m_nFrameStep;
}

std::vector<DWORD> CPrintPreviewDLG::FourFramePageFrames(DWORD page) const {
    std::vector<DWORD> frames;
    for (DWORD k = 0; k < 4; ++k) {
        // Computed in 64 bits so that a large step cannot wrap round to a valid frame number. With
        // start 10 and step 30, page 2 covers entries 4 to 7, frames 130, 160, 190 and 220; a
        // selection of 6 stops after 160.
        const std::uint64_t entry = std::uint64_t{page - 1} * 4 + k;
        const std::uint64_t frame = m_nStartFrame + entry * m_nFrameStep;
        if (entry >= m_nSelectionCount || frame >= m_nRecordingFrameCount) {
            break;
        }
        frames.push_back(static_cast<DWORD>(frame));
    }
    return frames;
}

void CPrintPreviewDLG::LoadPage(DWORD page) {
    // All slots are emptied first and each is marked only once loaded, so a page without frames is
    // drawn blank and a short last page has its empty slots at the end.
    m_slotFrames.fill(-1);
    const bool twoCameras = m_nLayoutKind == kPrintTwoCameras || m_nLayoutKind == kPrintTwoCamerasFour;
    // One-camera layouts use no rendered views, whatever the display types are.
    const BYTE mask = twoCameras ? GetDewarpMask() : 0;
    if (!IsFourFramePage(m_nLayoutKind)) {
        const DWORD frame = FrameOfOneFramePage(page);
        if (m_nSelectionCount == 0 || frame >= m_nRecordingFrameCount) {
            return;
        }
        LoadSlot(frame, 0, mask);
        // Has to follow LoadSlot, since it renders the picture that LoadSlot has just decoded.
        DewarpFirstSlot(mask);
        m_slotFrames[0] = frame;
        return;
    }
    const std::vector<DWORD> frames = FourFramePageFrames(page);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        LoadSlot(frames[k], static_cast<int>(k), mask);
        DewarpSlot(mask, static_cast<int>(k));
        m_slotFrames[k] = frames[k];
    }
}

void CPrintPreviewDLG::DewarpFirstSlot(BYTE mask) {
    CPlayData& data = *m_pPlayData;
    for (int c = 0; c < 2; ++c) {
        CD3DView* view = ViewOf(c);
        const BYTE type = static_cast<BYTE>((m_nCameraTypes >> (4 * c)) & 0x0F);
        // A camera that is not projected, has no view or fails to render is skipped and keeps its
        // picture as decoded; the other camera is still handled.
        if ((mask >> c & 1) == 0 || view == nullptr ||
            !RenderForPrint(*view, type, c == 0 ? data.GetFrameBitmap() : data.GetSubPictureBitmap(0))) {
            continue;
        }
        const PrintCamera& camera = m_cameras[static_cast<std::size_t>(c)];
        // A look into the view's buffer, not a copy: it must be encoded before that view renders
        // again. Its length is the view's byte count, not the size of the container.
        const std::span<const BYTE> pixels(view->m_pPixels.data(),
                                           static_cast<std::size_t>(view->m_nPixelBytes));
        if (c == 0) {
            data.EncodeMainStill(m_nListType, pixels, view->m_nPixelWidth, view->m_nPixelHeight,
                                 camera.printWidth, camera.printHeight);
        } else {
            data.EncodeFirstSubStill(m_nListType, pixels, view->m_nPixelWidth, view->m_nPixelHeight,
                                     camera.printWidth, camera.printHeight);
        }
    }
}

void CPrintPreviewDLG::DewarpSlot(BYTE mask, int slot) {
    CPlayData& data = *m_pPlayData;
    for (int c = 0; c < 2; ++c) {
        // Camera 2's pictures lie 8 slots above camera 1's: page slot 2 uses pictures 2 and 10.
        // PageInput relies on the same offset.
        const BYTE pictureSlot = static_cast<BYTE>(slot + 8 * c);
        CD3DView* view = ViewOf(c);
        const BYTE type = static_cast<BYTE>((m_nCameraTypes >> (4 * c)) & 0x0F);
        if ((mask >> c & 1) == 0 || view == nullptr ||
            !RenderForPrint(*view, type, data.GetSubPictureBitmap(pictureSlot))) {
            continue;
        }
        const PrintCamera& camera = m_cameras[static_cast<std::size_t>(c)];
        const std::span<const BYTE> pixels(view->m_pPixels.data(),
                                           static_cast<std::size_t>(view->m_nPixelBytes));
        data.EncodeSubStill(m_nListType, pictureSlot, static_cast<BYTE>(c), pixels, view->m_nPixelWidth,
                            view->m_nPixelHeight, camera.printWidth, camera.printHeight);
    }
}

void CPrintPreviewDLG::EnableItem(int id, bool enable) {
    if (CWnd* item = GetDlgItem(id)) {
        item->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CPrintPreviewDLG::UpdatePageButtons() {
    EnableItem(kIdcPrevPage, m_nCurrentPage > 1);
    EnableItem(kIdcNextPage, m_nCurrentPage < m_nPageCount);
}

void CPrintPreviewDLG::OnBnClickedOneFrame() {
    if (!IsFourFramePage(m_nLayoutKind)) {
        return;
    }
    // Goes to the first frame of the current page: four-frame page 3 starts at entry 8, which is
    // one-frame page 9.
    m_nCurrentPage = m_nCurrentPage * 4 - 3;
    m_nPageCount = m_nSelectionCount;
    // Taken before the layout kind is overwritten, as it is needed again after the page is loaded.
    // The new kind must be set before LoadPage, which chooses its way of loading by it.
    const bool twoCameras = m_nLayoutKind == kPrintTwoCamerasFour;
    m_nLayoutKind = twoCameras ? kPrintTwoCameras : kPrintOneCamera;
    LoadPage(m_nCurrentPage);
    if (twoCameras) {
        m_pPlayData->ResetSlotPictureSizes(m_nListType);
    }
    UpdatePageButtons();
    Invalidate(FALSE);
}

void CPrintPreviewDLG::OnBnClickedFourFrames() {
    if (IsFourFramePage(m_nLayoutKind)) {
        return;
    }
    CPlayData& data = *m_pPlayData;
    // The slot picture sizes are set before LoadPage decodes into those slots.
    if (m_nLayoutKind == kPrintOneCamera) {
        for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
            data.SetSubPictureSize(slot, data.GetDisplayWidth(), data.GetDisplayHeight());
        }
        m_nLayoutKind = kPrintOneCameraFour;
    } else {
        data.ResetSlotPictureSizes(m_nListType);
        m_nLayoutKind = kPrintTwoCamerasFour;
    }
    // Finds the page that holds the current frame: one-frame page 6 becomes (6 - 1) / 4 + 1 = 2.
    // The page count rounds up, so 6 frames need (6 + 3) / 4 = 2 pages. Switching back from page 2
    // lands on page 5, not 6.
    m_nCurrentPage = (m_nCurrentPage - 1) / 4 + 1;
    m_nPageCount = (m_nSelectionCount + 3) / 4;
    LoadPage(m_nCurrentPage);
    UpdatePageButtons();
    Invalidate(FALSE);
}

void CPrintPreviewDLG::OnBnClickedPrevPage() {
    if (m_nCurrentPage <= 1) {
        return;
    }
    --m_nCurrentPage;
    LoadPage(m_nCurrentPage);
    UpdatePageButtons();
    Invalidate(FALSE);
}

void CPrintPreviewDLG::OnBnClickedNextPage() {
    if (m_nCurrentPage >= m_nPageCount) {
        return;
    }
    ++m_nCurrentPage;
    LoadPage(m_nCurrentPage);
    UpdatePageButtons();
    Invalidate(FALSE);
}

LRESULT CPrintPreviewDLG::OnAbort(WPARAM, LPARAM) {
    // Ends the dialog with 4 as the result of its modal call.
    EndDialog(4);
    return 0;
}

QImage CPrintPreviewDLG::PictureOf(int slot) const {
    // A negative slot stands for the main picture of a one-frame page; other numbers are
    // sub-picture slots.
    return FramePictureImage(slot < 0 ? m_pPlayData->GetFrameBitmap()
                            : m_pPlayData->GetSubPictureBitmap(static_cast<BYTE>(slot)));
}

PrintTextOptions CPrintPreviewDLG::TextOptions() const {
    PrintTextOptions options;
    options.showAccel = m_bShowAccel != 0;
    options.showGps = m_bShowGps != 0;
    options.signalVariant = m_nSignalVariant;
    options.speedSource = m_nSpeedSource;
    options.showTrigger = m_bShowTrigger != 0;
    options.knots = m_pPlayData != nullptr && m_pPlayData->GetSpeedUnit() == 1;
    // The total is that of the recording, not of the selection, so a printed frame number reads as
    // its place in the whole recording.
    options.frameCount = m_nRecordingFrameCount;
    return options;
}

PrintPageInput CPrintPreviewDLG::PageInput(bool oneFramePage) const {
    PrintPageInput page;
    page.layoutKind = m_nLayoutKind;
    page.channelMask = m_pPlayData->GetChannelMask();
    page.cameras = GeometryInput();
    page.geometry = m_geometry;
    page.sources = m_sourceRects;
    const PrintTextOptions options = TextOptions();
    for (std::size_t k = 0; k < 4; ++k) {
        // Slots are filled from the front, so the first empty one ends the page.
        if (m_slotFrames[k] < 0) {
            break;
        }
        PrintPageSlot slot;
        // oneFramePage must agree with the layout the page was loaded for: one-frame pages keep
        // camera 2 in sub-picture 0, the slot that holds camera 1 of the first frame on four-frame
        // pages.
        if (oneFramePage) {
            slot.firstPicture = HasPictureData(m_pPlayData->GetFrameDataSize());
            slot.secondPicture = HasPictureData(m_pPlayData->GetSubPictureDataSize(0));
        } else {
            slot.firstPicture = HasPictureData(m_pPlayData->GetSubPictureDataSize(static_cast<BYTE>(k)));
            slot.secondPicture = HasPictureData(m_pPlayData->GetSubPictureDataSize(static_cast<BYTE>(k + 8)));
        }
        slot.lines = BuildPrintTextLines(m_slotTexts[k], options, oneFramePage);
        page.pageSlots.push_back(std::move(slot));
    }
    return page;
}

QImage CPrintPreviewDLG::ComposePageImage() {
    CBitmap bitmap;
    bitmap.CreateBitmap(kPageWidth, kPageHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    // The grey desk, the paper's shadow, the paper and its printable border.
    dc.FillSolidRect(0, 0, kPageWidth, kPageHeight, RGB(0x80, 0x80, 0x80));
    // The shadow is the paper's size moved by 3 pixels each way. It has to be drawn before the
    // paper, which leaves only a strip at the right and bottom.
    dc.FillSolidRect(253, 8, 446, 630, RGB(0, 0, 0));
    dc.FillSolidRect(250, 5, 446, 630, RGB(255, 255, 255));
    if (m_pPlayData != nullptr) {
        PrintPagePlan plan = ComposeScreenPage(PageInput(!IsFourFramePage(m_nLayoutKind)));
        // The border lies 10 pixels inside the paper at the left, top and right: 260 + 426 = 686
        // against the paper's edge at 696. It ends at 605, which leaves room for the page number
        // at 610.
        plan.frames.push_back(PrintFrameItem{260, 15, 426, 590});
        const CString number =
            CStringFormat("%d/%d", static_cast<int>(m_nCurrentPage), static_cast<int>(m_nPageCount));
        plan.texts.push_back(PrintTextItem{450, 610, 10, 10, {number}});
        DrawPrintPage(
            dc, plan, [this](int slot) { return PictureOf(slot); }, true);
    }
    dc.DeleteDC();
    // The deep copy lets the returned image outlive the local bitmap.
    return bitmap.GetImage().copy();
}
