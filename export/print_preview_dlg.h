// CPrintPreviewDLG: the stills chosen in the print dialog as paper pages before they are printed
// (dialog 111): one frame or four frames a page, each with its camera pictures (turned, mirrored
// and zoomed as the window shows them, projected cameras as their views render them) and a block
// of its recorded values, and the page number. The user switches between one and four frames a
// page, pages back and forth, sets the printer up and prints every page of the current layout.
//
// The class is spread over files by concern: print_preview_dlg.cpp (set-up, loading the frames
// of a page, de-warping, the buttons and the page image), print_preview_dlg_print.cpp (printer
// set-up and printing). The pages are printed by a job of the progress dialog, so the window stays
// drawn and the print can be cancelled.
#pragma once

#include "export/print_page.h"
#include "platform/ui/dialog.h"
#include "platform/ui/print_dialog.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CD3DView;
class CPlayData;
class CPrintPreviewDLG;
class CPrinterDC;

// The page's drawing surface (over the frame 12500): it shows the page image.
class CPrintPageWnd : public CWnd {
public:
    explicit CPrintPageWnd(CPrintPreviewDLG& owner) : m_owner(owner) {}

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CPrintPreviewDLG& m_owner;
};

class CPrintPreviewDLG : public CDialog {
public:
    enum { IDD = 111 };
    static constexpr int kIdcPage = 12500;
    // The window that shows the page image over the frame 12500.
    static constexpr int kIdcPageView = 12501;
    static constexpr int kIdcPrint = 12510;
    static constexpr int kIdcPrinterSetup = 12511;
    static constexpr int kIdcOneFrame = 12512;
    static constexpr int kIdcFourFrames = 12513;
    static constexpr int kIdcPrevPage = 12514;
    static constexpr int kIdcNextPage = 12515;
    // The page image.
    static constexpr int kPageWidth = 942;
    static constexpr int kPageHeight = 655;
    // The model whose pages name each frame's triggers.
    static constexpr std::int32_t kTriggerModel = 22;
    // The progress dialog's job that prints the pages.
    static constexpr BYTE kJobPrint = 28;

    explicit CPrintPreviewDLG(CWnd* pParent = nullptr);
    ~CPrintPreviewDLG() override;

    // The selection (first frame, count, step) of the recording open in playData, with the window's
    // speed source, camera mode bytes (camera 1 low nibble), the visible part of each camera's
    // picture and the cameras' angles (camera 1 first). The two-camera form also takes the display
    // types (camera 1 low nibble), which camera is in front and the two views that render projected
    // cameras. Both true.
    bool SetupSelection(BYTE listType, CPlayData* playData, DWORD start, DWORD count, DWORD step,
                        BYTE screenMode, BYTE speedSource, BYTE packedModes,
                        const std::vector<CRect>& sourceRects, const int* cameraAngles);
    bool SetupTwoCameraSelection(BYTE listType, CPlayData* playData, DWORD start, DWORD count, DWORD step,
                                 BYTE screenMode, BYTE cameraTypes, BYTE frontCamera, BYTE speedSource,
                                 BYTE packedModes, const std::vector<CRect>& sourceRects,
                                 const int* cameraAngles, CD3DView* firstView, CD3DView* secondView);

    // Bit 0 camera 1, bit 1 camera 2: the cameras shown through a projection, which print as their
    // views render them.
    BYTE GetDewarpMask() const;
    // The screen geometry of turned pictures for the current cameras.
    void BuildTurnedGeometry();
    // The paper's geometry: its printable width and height in hundredths of an inch.
    void BuildPrintTurnedGeometry(int width, int height, bool twoCameraPage);

    // The state the tests and the page read.
    BYTE GetLayoutKind() const { return m_nLayoutKind; }
    DWORD GetCurrentPage() const { return m_nCurrentPage; }
    DWORD GetPageCount() const { return m_nPageCount; }
    short GetCopyCount() const { return m_nCopyCount; }
    bool HasPrinterSetup() const { return m_bPrintSetupValid; }
    const PrintSettings& GetPrinterSetup() const { return m_printSetup; }
    const PrintTurnedGeometry& GetTurnedGeometry() const { return m_geometry; }
    const std::array<PrintCamera, 2>& GetPrintCameras() const { return m_cameras; }
    // Frames loaded into the slots of the page shown (-1: the slot is empty).
    std::array<long long, 4> GetSlotFrames() const { return m_slotFrames; }
    const PrintSlotTexts& GetSlotTexts(int slot) const { return m_slotTexts[static_cast<std::size_t>(slot)]; }
    // What the page of the current layout shows, and the page image.
    PrintPageInput PageInput(bool oneFramePage) const;
    QImage ComposePageImage();

    // The print job, run by the progress dialog: the window that takes its progress, and the
    // printing of every page and copy onto the document started on the user-interface thread
    // (1 printed, kResultCancelled or kResultAborted when stopped, kResultFailed when the printer
    // failed a page).
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    int RunJob(BYTE jobType, BYTE family);
    // A test's look between two pages of the print: called on the print's worker each time a page
    // is done, with the pages done so far (copies counted), after its progress went out.
    void SetPageDoneHook(std::function<void(std::uint64_t done)> hook) { m_pageDoneHook = std::move(hook); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnBnClickedOneFrame();
    void OnBnClickedFourFrames();
    void OnBnClickedPrevPage();
    void OnBnClickedNextPage();
    void OnBnClickedPrinterSetup();
    void OnBnClickedPrint();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    friend class CPrintPageWnd;

    // The print sizes and the turned geometry for the selection; the layout kind by screen mode.
    void FinishSetup(BYTE screenMode, bool twoCameraForm);
    // Loads frame into page slot k: its values and texts, and the pictures (the whole frame for
    // one-frame pages, slot k and k + 8 for four-frame pages) with the cameras of mask as bitmaps.
    void LoadSlot(DWORD frame, int slot, BYTE mask);
    // Loads the page p of the current layout (with the de-warping of its cameras); false for a
    // recording whose frames cannot be read.
    void LoadPage(DWORD page);
    // The frames of a four-frame page: the selection's entries from (p - 1) x 4 on, up to the
    // first past the selection or the recording.
    std::vector<DWORD> FourFramePageFrames(DWORD page) const;
    DWORD FrameOfOneFramePage(DWORD page) const;
    void DewarpFirstSlot(BYTE mask);
    void DewarpSlot(BYTE mask, int slot);
    // The view that renders camera c (0 or 1): the first view for camera 1 unless camera 2 is in front.
    CD3DView* ViewOf(int camera) const;
    void UpdatePageButtons();
    void EnableItem(int id, bool enable);
    QImage PictureOf(int slot) const;
    PrintTextOptions TextOptions() const;
    PrintGeometryInput GeometryInput() const;
    // Draws the page p of the current layout on a printer context of width x height (hundredths of
    // an inch) with the text size em, loading its frames.
    void PrintPage(CDC& dc, DWORD page, int width, int height, int em);
    // The job's work on the worker: every page of every copy, with its progress and cancel check.
    int PrintPages();

    BYTE m_nListType = 0;
    CPlayData* m_pPlayData = nullptr;
    DWORD m_nStartFrame = 0;
    DWORD m_nFrameStep = 0;
    DWORD m_nSelectionCount = 0;
    DWORD m_nCurrentPage = 1;
    DWORD m_nPageCount = 1;
    short m_nCopyCount = 1;
    PrintSettings m_printSetup;
    bool m_bPrintSetupValid = false;
    BYTE m_nLayoutKind = kPrintOneCamera;
    BYTE m_nCameraTypes = 0;
    BYTE m_bShowAccel = 0;
    BYTE m_bShowGps = 0;
    BYTE m_nSignalVariant = 0;
    BYTE m_nSpeedSource = 0;
    BYTE m_bShowTrigger = 0;
    BYTE m_nFrontCamera = 0;
    BYTE m_nPackedModes = 0;
    std::array<CRect, 2> m_sourceRects;
    std::array<int, 2> m_cameraAngles{};
    std::array<PrintCamera, 2> m_cameras;
    PrintTurnedGeometry m_geometry;
    DWORD m_nRecordingFrameCount = 0;
    std::array<PrintSlotTexts, 4> m_slotTexts;
    std::array<long long, 4> m_slotFrames{-1, -1, -1, -1};
    CD3DView* m_pFirstView = nullptr;
    CD3DView* m_pSecondView = nullptr;
    std::unique_ptr<CPrintPageWnd> m_page;

    // While the print job runs, its worker loads the pages into the slots and the data set's
    // pictures: the page window shows the picture of the page taken before it started.
    bool m_bPrinting = false;
    QImage m_printingPage;
    HWND m_hProgress = 0;
    CPrinterDC* m_pPrintDc = nullptr;
    std::function<void(std::uint64_t)> m_pageDoneHook;
    int m_nPrintWidth = 0;
    int m_nPrintHeight = 0;
    int m_nPrintEm = 0;
};
