/*
 * Brings a web view up through a chain of asynchronous steps and then drives its page with script
 * text. CreateEnvironment requests an environment, its completion requests a view, and that
 * completion places the view and loads the page. m_bPageLoaded is the gate for scripts, visibility
 * and captures; it is set once the view accepts the page text, while the notify window hears of
 * the page when navigation has succeeded. The completions run through Guarded, so Close can break
 * the chain at whatever step it has reached.
 */
#include "views/map_host.h"

#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/wnd.h"
#include "platform/web/page_resource.h"

#include <QImage>
#include <QStringDecoder>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// The map service key, kept out of the program's plain text: two pieces, each masked with a byte of
// its own, joined into the 39 characters of the key.
constexpr BYTE kKeyMaskA = 0x5A;
constexpr BYTE kKeyPieceA[21] = {0x19, 0x0C, 0x14, 0x37, 0x3B, 0x2A, 0x6D, 0x3C, 0x69, 0x0B, 0x63,
                                 0x22, 0x11, 0x68, 0x16, 0x2D, 0x08, 0x62, 0x2E, 0x18, 0x6F};
constexpr BYTE kKeyMaskB = 0x2D;
constexpr BYTE kKeyPieceB[18] = {0x43, 0x65, 0x1C, 0x49, 0x67, 0x1B, 0x5E, 0x77, 0x19,
                                 0x5D, 0x74, 0x1D, 0x58, 0x68, 0x1E, 0x4C, 0x79, 0x4A};
constexpr int kKeyLength = 39;

// XOR with the mask of its piece restores each byte. The pieces give 21 + 18 = 39 characters, so
// the resize changes nothing now; if a piece changes length, kKeyLength must follow, or the key is
// cut or padded with zero bytes.
CString BuildKey() {
    std::string key;
    for (BYTE b : kKeyPieceA) {
        key.push_back(static_cast<char>(b ^ kKeyMaskA));
    }
    for (BYTE b : kKeyPieceB) {
        key.push_back(static_cast<char>(b ^ kKeyMaskB));
    }
    key.resize(kKeyLength);
    return CString(key.c_str());
}

// Guards the numbers that are formatted into scripts: %f turns a NaN or an infinity into a word
// instead of a number.
bool AllFinite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

} // namespace

// Remembers the generation at the time of wrapping: a completion wrapped at 4 is dropped once
// Close has moved the counter to 5. The weak pointer covers the destroyed host, where lock gives
// null and the captured this is not touched. The return type is deduced, so this definition must
// stay above its uses.
template <class F> auto CMapHost::Guarded(F call) {
    return [weak = std::weak_ptr<unsigned>(m_generation), generation = *m_generation,
            call = std::move(call)](auto&&... args) mutable {
        const std::shared_ptr<unsigned> current = weak.lock();
        if (current && *current == generation) {
            call(std::forward<decltype(args)>(args)...);
        }
    };
}

CMapHost::CMapHost() : m_strKey(BuildKey()) {}

CMapHost::~CMapHost() {
    Close();
    m_generation.reset();
}

bool CMapHost::Create(HWND hostWnd) {
    m_hHostWnd = hostWnd;
    m_nPageId = kMainMapPage;
    CreateEnvironment();
    return true;
}

int CMapHost::CreateEnvironment() {
    // Close has to come before Guarded: it moves the generation on, and a completion wrapped
    // earlier would be dropped as outdated.
    Close();
    const bool started = CreatePageEnvironment(Guarded([this](std::shared_ptr<CPageEnvironment> environment) {
        OnEnvironmentCreated(std::move(environment));
    }));
    return started ? 0 : -1;
}

int CMapHost::Close() {
    // Whatever the old view still had under way is dropped with it; a capture that never answered
    // no longer counts as pending.
    ++*m_generation;
    if (m_pWebView) {
        m_pWebView->Close();
    }
    m_pWebView.reset();
    m_pEnvironment.reset();
    m_bCapturePending = false;
    // A later view must get its page again before it takes scripts.
    m_bPageLoaded = 0;
    return 0;
}

void CMapHost::OnEnvironmentCreated(std::shared_ptr<CPageEnvironment> environment) {
    // Without an environment the chain ends here; m_bPageLoaded stays 0, so script calls keep
    // answering false.
    if (!environment) {
        return;
    }
    m_pEnvironment = std::move(environment);
    m_pEnvironment->CreateView(m_hHostWnd, Guarded([this](std::unique_ptr<CPageView> view) {
                                   OnControllerCreated(std::move(view));
                               }));
}

void CMapHost::OnControllerCreated(std::unique_ptr<CPageView> view) {
    if (!view) {
        return;
    }
    m_pWebView = std::move(view);
    // The view stays hidden until its page is in. The navigation handler is set before LoadPage so
    // that the end of that navigation is reported.
    m_pWebView->SetVisible(false);
    m_pWebView->SetNavigationCompleted(Guarded([this](bool succeeded) { OnNavigationCompleted(succeeded); }));
    RECT bounds{};
    if (CWnd* host = CWnd::FromHandle(m_hHostWnd)) {
        host->GetClientRect(&bounds);
    }
    m_pWebView->SetBounds(bounds);
    LoadPage();
}

QByteArray CMapHost::BuildPageText() const {
    QByteArray page = LoadTextResource(m_nPageId);
    if (page.startsWith(kUtf8Mark)) {
        page.remove(0, 3);
    }
    // Tested after the mark is removed, so a resource that holds nothing but the mark also counts
    // as empty.
    if (page.isEmpty()) {
        return QByteArray();
    }
    if (m_nPageId == kMainMapPage) {
        static const QByteArray kKeyParameter("key=");
        const qsizetype at = page.indexOf(kKeyParameter);
        if (at < 0) {
            return QByteArray();
        }
        // The key goes directly behind the parameter: with "key=" found at offset 100 it is
        // inserted at 104, and the text that followed moves back.
        page.insert(at + kKeyParameter.size(), m_strKey.ToUtf8().c_str());
    }
    return page;
}

// Loads the page at most once per view. A failure leaves m_bPageLoaded at 0, so scripts stay
// blocked.
bool CMapHost::LoadPage() {
    if (m_bPageLoaded == 1) {
        return true;
    }
    if (!m_pWebView) {
        return false;
    }
    const QByteArray page = BuildPageText();
    if (page.isEmpty()) {
        return false;
    }
    // The whole page goes to the view; a page that is not UTF-8 is refused rather than cut.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Storing the result as a QString is what runs the decoder, so hasError can only be asked
    // afterwards.
    const QString html = decoder.decode(page);
    if (decoder.hasError() || !m_pWebView->NavigateToString(html)) {
        return false;
    }
    // The main window shows its map itself, when it paints.
    if (m_nPageId != kMainMapPage) {
        m_pWebView->SetVisible(true);
    }
    m_bPageLoaded = 1;
    return true;
}

// SendMessage returns after the window has handled the message, so its handler runs inside this
// completion.
void CMapHost::OnNavigationCompleted(bool succeeded) {
    if (succeeded && m_hNotifyWnd != 0) {
        ::SendMessage(m_hNotifyWnd, kMsgMapPageLoaded, 0, 0);
    }
}

bool CMapHost::SetVisible(bool visible) {
    if (m_bPageLoaded != 1 || !m_pWebView) {
        return false;
    }
    m_pWebView->SetVisible(visible);
    return true;
}

bool CMapHost::RunScript(const CString& script) {
    if (m_bPageLoaded != 1 || !m_pWebView) {
        return false;
    }
    std::string utf8;
    // Text that cannot be converted fails here, before the page has run any part of it.
    if (!script.TryToUtf8(utf8)) {
        return false;
    }
    return m_pWebView->ExecuteScript(QString::fromStdString(utf8));
}

// Unlike SetCenterPosition and SetMarker, this accepts the position 0, 0.
bool CMapHost::ChangeCenterPosition(double latitude, double longitude) {
    if (m_bPageLoaded != 1 || !AllFinite({latitude, longitude})) {
        return false;
    }
    return RunScript(CStringFormat("ChangeCenterPosition( %f, %f )", latitude, longitude));
}

bool CMapHost::SetCenterPosition(double latitude, double longitude, double latitudeExtent,
                                 double longitudeExtent) {
    // Only both coordinates at zero count as no position; latitude 0 with longitude 100 passes
    // here, whereas SetLatLngs drops a point when either one is zero.
    if (m_bPageLoaded != 1 || (latitude == 0 && longitude == 0) ||
        !AllFinite({latitude, longitude, latitudeExtent, longitudeExtent})) {
        return false;
    }
    return RunScript(CStringFormat("SetCenterPosition( %f, %f, %f, %f )", latitude, longitude, latitudeExtent,
                                   longitudeExtent));
}

BYTE CMapHost::SetMarker(double latitude, double longitude, const CString& text) {
    if (m_bPageLoaded != 1 || (latitude == 0 && longitude == 0) || !AllFinite({latitude, longitude})) {
        return 0;
    }
    CString script = CStringFormat("SetMarker( %f, %f, ", latitude, longitude);
    script += text;
    script += ")";
    return RunScript(script) ? 1 : 0;
}

// With 1200 drawable points the page gets three scripts, of 500, 500 and 200 calls. When one fails
// the rest are not sent, but the points of earlier batches are already on the page.
bool CMapHost::SetLatLngs(const double* latitudes, const double* longitudes, const BYTE* kinds, int count) {
    if (m_bPageLoaded != 1) {
        return false;
    }
    // The points go to the page in batches: a day of records is not one script run a point.
    CString batch;
    int inBatch = 0;
    for (int i = 0; i < count; ++i) {
        const double latitude = latitudes[i];
        const double longitude = longitudes[i];
        // Only fixes with a position become route points; a point the page cannot draw is left out.
        if (kinds[i] != 2 || latitude == 0 || longitude == 0 || !AllFinite({latitude, longitude})) {
            continue;
        }
        if (inBatch != 0) {
            batch += "; ";
        }
        batch += CStringFormat("SetLatLng( %f, %f )", latitude, longitude);
        if (++inBatch == kRoutePointsPerScript) {
            if (!RunScript(batch)) {
                return false;
            }
            batch.Empty();
            inBatch = 0;
        }
    }
    // Sends the incomplete last batch. Nothing left over counts as success, also when count is 0
    // or every point was skipped.
    return inBatch == 0 || RunScript(batch);
}

bool CMapHost::DrawPPLine(int size) {
    if (m_bPageLoaded != 1) {
        return false;
    }
    return RunScript(CStringFormat("DrawPPLine( %d )", size));
}

void CMapHost::ReleaseCapture() {
    m_image.DeleteObject();
    m_bImageReady = false;
}

bool CMapHost::CapturePreview() {
    if (m_bPageLoaded != 1 || !m_pWebView) {
        return false;
    }
    // A second request joins the one under way: it answers true, and the single completion serves
    // both.
    if (m_bCapturePending) {
        return true;
    }
    ReleaseCapture();
    // Set before the call, because OnPreviewCaptured ignores a picture when no capture is pending,
    // even one delivered during the call itself. A refused start takes the flag back so that a
    // later call can try again.
    m_bCapturePending = true;
    if (!m_pWebView->CapturePreview(
            Guarded([this](bool succeeded, QByteArray jpeg) { OnPreviewCaptured(succeeded, jpeg); }))) {
        m_bCapturePending = false;
        return false;
    }
    return true;
}

void CMapHost::OnPreviewCaptured(bool succeeded, const QByteArray& jpeg) {
    if (!m_bCapturePending) {
        return;
    }
    // A capture that failed or gave no readable picture ends here: the next call starts a new one,
    // and the owner is not told of a picture that is not there.
    m_bCapturePending = false;
    QImage picture;
    if (!succeeded || jpeg.isEmpty() || !picture.loadFromData(jpeg, "JPEG") || picture.isNull()) {
        return;
    }
    m_image.Attach(picture.convertToFormat(QImage::Format_RGB32));
    // The picture and its flag are in place before the message goes out, since the receiver may
    // read m_image while handling it.
    m_bImageReady = true;
    if (m_hNotifyWnd != 0) {
        ::SendMessage(m_hNotifyWnd, kMsgMapSnapshotReady, 0, 0);
    }
}
