// The map beside the video and the report maps: a web view laid over a host window that shows one
// of the program's map pages, moves the map by calling the page's script functions, and captures
// the page as a picture for the drive reports. Without a page engine nothing is created and every
// call answers false.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/ui/gdi_objects.h"
#include "platform/web/page_view.h"

#include <QByteArray>
#include <memory>

class CMapHost {
public:
    // Page numbers of the two map pages.
    static constexpr int kMainMapPage = 51138;
    static constexpr int kReportMapPage = 35;
    static constexpr int kRoutePointsPerScript = 500;

    CMapHost();
    ~CMapHost();
    CMapHost(const CMapHost&) = delete;
    CMapHost& operator=(const CMapHost&) = delete;

    // The main window's map on the host window.
    bool Create(HWND hostWnd);
    // Closes any view and starts making a new one over m_hHostWnd with page m_nPageId (owners set
    // m_hHostWnd, m_hNotifyWnd and m_nPageId first). 0 when the creation started, -1 when the
    // program has no page engine.
    int CreateEnvironment();
    // Closes the view; the page must be loaded again before scripts run. Returns 0.
    int Close();

    bool SetVisible(bool visible);
    bool ChangeCenterPosition(double latitude, double longitude);
    bool SetCenterPosition(double latitude, double longitude, double latitudeExtent, double longitudeExtent);
    // text is the script's third argument as the caller built it (a quoted script string).
    BYTE SetMarker(double latitude, double longitude, const CString& text);
    // One point of the route per index whose kind is 2 and whose coordinates are both non-zero,
    // as "SetLatLng( %f, %f )" calls joined by "; ", kRoutePointsPerScript of them a script run.
    bool SetLatLngs(const double* latitudes, const double* longitudes, const BYTE* kinds, int count);
    bool DrawPPLine(int size);
    // Starts capturing the page; m_image holds the picture once m_hNotifyWnd got 0x601.
    bool CapturePreview();
    // Runs a script of the page (code page 932 text); false before the page loaded or when refused.
    bool RunScript(const CString& script);

    // The page text that is handed to the view: the resource without its byte-order mark, the main
    // map page with the key after its first "key=". Empty when the page cannot be made.
    QByteArray BuildPageText() const;

    std::shared_ptr<CPageEnvironment> m_pEnvironment;
    // The web view with its placement over the host window.
    std::unique_ptr<CPageView> m_pWebView;
    HWND m_hHostWnd = 0;
    HWND m_hNotifyWnd = 0;
    int m_nPageId = kMainMapPage;
    // The last captured picture; valid while m_bImageReady is set.
    CBitmap m_image;
    bool m_bImageReady = false;
    // A capture was started and its picture has not arrived yet.
    bool m_bCapturePending = false;
    CString m_strKey;
    BYTE m_bPageLoaded = 0;

private:
    void OnEnvironmentCreated(std::shared_ptr<CPageEnvironment> environment);
    void OnControllerCreated(std::unique_ptr<CPageView> view);
    void OnNavigationCompleted(bool succeeded);
    void OnPreviewCaptured(bool succeeded, const QByteArray& jpeg);
    bool LoadPage();
    void ReleaseCapture();

    // Completions check that they belong to the view they were started for: Close and the
    // destructor move the generation on, and a completion of an older one does nothing.
    template <class F> auto Guarded(F call);
    std::shared_ptr<unsigned> m_generation = std::make_shared<unsigned>(0);
};
