// The map host on the null page engine: the creation chain, the page it hands to the view, the
// scripts it runs (numbers always with a decimal point), the capture and its notices, and what
// Close leaves behind.
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/web/null_page_engine.h"
#include "platform/web/page_resource.h"
#include "tests/views/views_test_support.h"
#include "views/map_host.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using views_test::Pump;

// A window that keeps the messages the host sends it.
class NoticeWindow : public IWindowTarget {
public:
    // Registered with the UI dispatcher, the object gets a handle the host can use as
    // m_hNotifyWnd. Messages reach WindowProc while that registration stands, and the destructor
    // ends it so that the handle does not outlive the object.
    NoticeWindow() : hwnd(RegisterWindow(this, CUiDispatcher::Get())) {}
    ~NoticeWindow() override { UnregisterWindow(hwnd); }
    // Keeps the message number and drops both parameters, so the tests can tell how often a notice
    // came but not what it carried.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        received.push_back(message);
        return 0;
    }
    // Counts since `received` was last cleared. A test that does not clear it has to compare with
    // a running total.
    int Count(UINT message) const {
        return static_cast<int>(std::count(received.begin(), received.end(), message));
    }

    HWND hwnd;
    std::vector<UINT> received;
};

// The engine under the host and the test share one NullPageLog. The test sets its switches to make
// a step fail, and the engine writes there what it was asked to do. Nothing the host starts
// finishes until Pump runs the queued completions.
class MapHostTest : public ::testing::Test {
protected:
    void SetUp() override { SetPageEngine(NullPageEngine(log)); }
    // An empty PageEngine puts the built-in engine back, so the null engine does not stay in place
    // for tests outside this fixture.
    void TearDown() override { SetPageEngine(PageEngine()); }

    // Starts the host on page `page` and runs the creation chain to its end.
    void Open(CMapHost& host, int page) {
        // The page number and the notice window have to be in the host before the chain starts,
        // because the chain reads them as it goes.
        host.m_nPageId = page;
        host.m_hNotifyWnd = notices.hwnd;
        // The answer is 0 even where the environment or the view is going to fail, since that
        // comes out only while pumping. A failed ASSERT here leaves Open alone and not the calling
        // test, so tests that need the page check m_bPageLoaded themselves.
        ASSERT_EQ(host.CreateEnvironment(), 0);
        Pump();
    }

    // The engine holds this same object. To start afresh a test assigns to *log; putting a new
    // pointer here would leave the engine writing to the old log.
    std::shared_ptr<NullPageLog> log = std::make_shared<NullPageLog>();
    NoticeWindow notices;
};

// Removes the three bytes of the UTF-8 byte order mark. A page without one comes back unchanged.
QByteArray WithoutMark(QByteArray page) {
    if (page.startsWith("\xEF\xBB\xBF")) {
        page.remove(0, 3);
    }
    return page;
}

TEST_F(MapHostTest, CreationChainLoadsThePageOrEndsSilently) {
    struct Case {
        const char* what;
        int page;
        // A plain function pointer is enough because the switches are set through the log passed
        // in, with nothing captured.
        void (*knob)(NullPageLog&);
        bool loaded;
        bool visible;
        int pageNotices;
    } const cases[] = {
        {"main map loads hidden: the main window shows it itself", CMapHost::kMainMapPage,
         [](NullPageLog&) {}, true, false, 1},
        {"report map loads and is shown at once", CMapHost::kReportMapPage, [](NullPageLog&) {}, true, true,
         1},
        {"no environment", CMapHost::kReportMapPage, [](NullPageLog& l) { l.failEnvironment = true; }, false,
         false, 0},
        {"no view", CMapHost::kReportMapPage, [](NullPageLog& l) { l.failView = true; }, false, false, 0},
        {"view refuses the page", CMapHost::kReportMapPage, [](NullPageLog& l) { l.refuseNavigation = true; },
         false, false, 0},
        {"page taken, navigation fails: no notice", CMapHost::kReportMapPage,
         [](NullPageLog& l) { l.failNavigation = true; }, true, true, 0},
        {"no such page", 4242, [](NullPageLog&) {}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *log = NullPageLog{};
        // Set after the log is reset, which would otherwise wipe the switch again.
        c.knob(*log);
        notices.received.clear();
        CMapHost host;
        Open(host, c.page);
        // The flag says that the view took the page, not that the navigation succeeded: in the row
        // where navigation fails it is still 1, while no notice is sent.
        EXPECT_EQ(host.m_bPageLoaded, c.loaded ? 1 : 0);
        // Read before SetVisible(true) below, which asks for the view to be shown and would hide
        // the difference between the main and the report page.
        EXPECT_EQ(log->visible, c.visible);
        EXPECT_EQ(notices.Count(kMsgMapPageLoaded), c.pageNotices);
        EXPECT_EQ(host.SetVisible(true), c.loaded);
        EXPECT_EQ(host.DrawPPLine(5), c.loaded);
    }
}

TEST_F(MapHostTest, PagesGoToTheViewWholeWithTheKeyAfterTheFirstKeyParameter) {
    CMapHost main;
    Open(main, CMapHost::kMainMapPage);
    ASSERT_EQ(log->pages.size(), 1);
    // The stored bytes still carry the mark. Asserting it makes the comparison below prove that
    // the host takes it off.
    const QByteArray stored = LoadTextResource(CMapHost::kMainMapPage);
    ASSERT_TRUE(stored.startsWith("\xEF\xBB\xBF"));
    const QByteArray handed = log->pages[0].toUtf8();
    const QByteArray key = QByteArray(main.m_strKey.ToUtf8().c_str());
    ASSERT_EQ(key.size(), 39);
    // The key goes into an address as it is, so it has to be free of characters that need
    // escaping. The cast is needed because std::isalnum is undefined for negative char values.
    for (char ch : key) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << key.constData();
    }
    // The whole page arrives (far longer than any fixed buffer), without its mark, the key in place.
    QByteArray expected = WithoutMark(stored);
    // The place is found in the stored page, where nothing follows "key=" yet. Four is the length
    // of "key=", so inserting at at + 4 puts the key directly behind it.
    const qsizetype at = expected.indexOf("key=");
    // Without a match `at` would be -1 and the key would be inserted at byte 3, so the test stops
    // here.
    ASSERT_GE(at, 0);
    EXPECT_EQ(handed.indexOf("key=" + key), at);
    expected.insert(at + 4, key);
    EXPECT_EQ(handed, expected);
    // Building the text again gives the same page, so the key stays the same for the life of one
    // host.
    EXPECT_EQ(handed, main.BuildPageText());
    EXPECT_TRUE(handed.contains("ChangeCenterPosition"));

    CMapHost report;
    Open(report, CMapHost::kReportMapPage);
    // The log gathers pages across hosts: the first entry is the main page, the second the report
    // page.
    ASSERT_EQ(log->pages.size(), 2);
    // Apart from the mark, the report page is handed over byte for byte; no key is put into it.
    EXPECT_EQ(log->pages[1].toUtf8(), WithoutMark(LoadTextResource(CMapHost::kReportMapPage)));
    EXPECT_FALSE(log->pages[1].contains(main.m_strKey.ToUtf8().c_str()));
    for (const char* function : {"SetCenterPosition", "SetCenter", "SetLatLng", "DrawPPLine", "SetMarker",
                                 "DrawMarker", "地理院地図"}) {
        EXPECT_TRUE(log->pages[1].contains(QString::fromUtf8(function))) << function;
    }
}

TEST_F(MapHostTest, EveryCallBeforeThePageIsLoadedAnswersFalseAndRunsNothing) {
    CMapHost host;
    host.m_nPageId = CMapHost::kReportMapPage;
    // This only queues the chain. The calls below come before Pump, while there is no page to run
    // them on.
    ASSERT_EQ(host.CreateEnvironment(), 0);
    // The chain has not run yet.
    const double lat[] = {35.0}, lng[] = {139.0};
    const BYTE kind[] = {2};
    EXPECT_FALSE(host.ChangeCenterPosition(35.0, 139.0));
    EXPECT_FALSE(host.SetCenterPosition(35.0, 139.0, 0.01, 0.01));
    // SetMarker answers an int, 1 for a marker set and 0 for a refusal, where its neighbours
    // answer bool.
    EXPECT_EQ(host.SetMarker(35.0, 139.0, "'x'"), 0);
    EXPECT_FALSE(host.SetLatLngs(lat, lng, kind, 1));
    EXPECT_FALSE(host.DrawPPLine(3));
    EXPECT_FALSE(host.SetVisible(true));
    EXPECT_FALSE(host.CapturePreview());
    // Now the page does load. The log staying empty shows that the refused calls were dropped and
    // not saved up for the loaded page.
    Pump();
    EXPECT_TRUE(log->scripts.isEmpty());
    EXPECT_EQ(log->captures, 0);
}

// Builds a locale with a decimal comma into a folder of its own, so that the test does not depend
// on which locales the machine has generated.
class CommaLocale {
public:
    // Compiles the locale into the temporary folder, points the C library at that folder and
    // switches to it. A failing step leaves ok_ false, which the test has to check before relying
    // on the comma.
    CommaLocale() {
        if (!dir_.isValid()) {
            return;
        }
        const int rc =
            QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", dir_.filePath("de_DE.UTF-8")});
        if (rc != 0) {
            return;
        }
        // LOCPATH names the folder that holds the de_DE.UTF-8 directory, not that directory
        // itself, and has to be set before setlocale looks the name up.
        qputenv("LOCPATH", QFile::encodeName(dir_.path()));
        ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // The locale is switched back first, while its files still exist: dir_ deletes the folder
    // after this body has run.
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        qunsetenv("LOCPATH");
    }
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

TEST_F(MapHostTest, ScriptsCarrySixDecimalsWithAPointAndRefuseWhatThePageCannotTake) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // std::function, because some rows capture nan or inf, which a plain function pointer
        // cannot do.
        std::function<bool(CMapHost&)> call;
        bool result;
        const char* script; // null: none runs
    } const cases[] = {
        {"centre", [](CMapHost& h) { return h.ChangeCenterPosition(35.681236, 139.767125); }, true,
         "ChangeCenterPosition( 35.681236, 139.767125 )"},
        {"centre at 0, 0 still moves", [](CMapHost& h) { return h.ChangeCenterPosition(0, 0); }, true,
         "ChangeCenterPosition( 0.000000, 0.000000 )"},
        {"centre NaN", [nan](CMapHost& h) { return h.ChangeCenterPosition(nan, 139.0); }, false, nullptr},
        {"extent", [](CMapHost& h) { return h.SetCenterPosition(-33.5, 151.25, 0.01, 0.02); }, true,
         "SetCenterPosition( -33.500000, 151.250000, 0.010000, 0.020000 )"},
        {"extent at 0, 0", [](CMapHost& h) { return h.SetCenterPosition(0, 0, 0.01, 0.01); }, false, nullptr},
        {"extent on the meridian of 0 latitude",
         [](CMapHost& h) { return h.SetCenterPosition(0, 139.7, 0.5, 0.5); }, true,
         "SetCenterPosition( 0.000000, 139.700000, 0.500000, 0.500000 )"},
        {"extent infinite", [inf](CMapHost& h) { return h.SetCenterPosition(35.0, 139.0, inf, 0.1); }, false,
         nullptr},
        {"marker",
         [](CMapHost& h) { return h.SetMarker(34.1, 135.2, CString::FromUtf8("'[衝撃] 12:00'")) == 1; }, true,
         "SetMarker( 34.100000, 135.200000, '[衝撃] 12:00')"},
        {"marker at 0, 0", [](CMapHost& h) { return h.SetMarker(0, 0, "'x'") == 1; }, false, nullptr},
        {"marker NaN", [nan](CMapHost& h) { return h.SetMarker(35.0, nan, "'x'") == 1; }, false, nullptr},
        {"route line", [](CMapHost& h) { return h.DrawPPLine(-7); }, true, "DrawPPLine( -7 )"},
    };
    // Stays alive to the end of the test, so the host formats its numbers under the decimal comma
    // throughout.
    CommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no locale with a decimal comma could be made";
    // Under a locale with a point, a script built with the locale's own formatting would pass as
    // well and the rows would prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    CMapHost host;
    Open(host, CMapHost::kReportMapPage);
    ASSERT_EQ(host.m_bPageLoaded, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->scripts.clear();
        // The pair 0, 0 counts as no position for SetCenterPosition and SetMarker, but not for
        // ChangeCenterPosition. One zero alone is not enough for SetCenterPosition to refuse:
        // latitude 0 with longitude 139.7 runs.
        EXPECT_EQ(c.call(host), c.result);
        if (c.script == nullptr) {
            // A refusal has to stop before the view is reached, not just answer false.
            EXPECT_TRUE(log->scripts.isEmpty());
        } else {
            EXPECT_EQ(log->scripts, QStringList{QString::fromUtf8(c.script)});
        }
    }
    // A script the view does not take is a failure.
    log->refuseScripts = true;
    // These coordinates are accepted above in kind, so false here can come only from the view's
    // refusal.
    EXPECT_FALSE(host.ChangeCenterPosition(35.0, 139.0));
}

// A fix is sent when its kind is 2 and both coordinates are numbers other than zero. In the first
// row the middle fix has kind 1, so one script carries the first and third points, joined by "; ".
TEST_F(MapHostTest, RoutePointsAreTheFixesWithAPosition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CMapHost host;
    Open(host, CMapHost::kReportMapPage);
    struct Case {
        const char* what;
        std::vector<double> lat, lng;
        std::vector<BYTE> kind;
        bool refuse;
        bool result;
        QStringList scripts;
    } const cases[] = {
        {"kinds 2, 1, 2",
         {35.1, 35.2, 35.3},
         {139.1, 139.2, 139.3},
         {2, 1, 2},
         false,
         true,
         {"SetLatLng( 35.100000, 139.100000 ); SetLatLng( 35.300000, 139.300000 )"}},
        {"a zero latitude or longitude is left out",
         {0, 35.2, 35.3},
         {139.1, 0, 139.3},
         {2, 2, 2},
         false,
         true,
         {"SetLatLng( 35.300000, 139.300000 )"}},
        {"a point that is not a number is left out",
         {nan, 35.2},
         {139.1, 139.2},
         {2, 2},
         false,
         true,
         {"SetLatLng( 35.200000, 139.200000 )"}},
        {"no points", {}, {}, {}, false, true, {}},
        {"the first refused script ends the route", {35.1, 35.2}, {139.1, 139.2}, {2, 2}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->scripts.clear();
        // Set for each row, so a refusal does not carry over to the next.
        log->refuseScripts = c.refuse;
        // In the row without points data() may be null. The count of 0 has to keep the host from
        // reading it, and having nothing to send is a success.
        EXPECT_EQ(host.SetLatLngs(c.lat.data(), c.lng.data(), c.kind.data(), static_cast<int>(c.kind.size())),
                  c.result);
        EXPECT_EQ(log->scripts, c.scripts);
    }
}

TEST_F(MapHostTest, ALongRouteGoesToThePageInBatchesOfItsPoints) {
    CMapHost host;
    Open(host, CMapHost::kReportMapPage);
    const int batch = CMapHost::kRoutePointsPerScript;
    // One batch exactly full, one point too many for it, and two full batches with a remainder.
    for (const int points : {batch, batch + 1, 2 * batch + 7}) {
        SCOPED_TRACE(points);
        std::vector<double> lat(static_cast<std::size_t>(points)), lng(lat.size());
        // Kind 2 throughout, so that no point is filtered out and the number sent equals `points`.
        std::vector<BYTE> kind(lat.size(), 2);
        for (int i = 0; i < points; ++i) {
            // A step of 1e-5 survives the six decimals of the script (35.000010 after 35.000000),
            // so neighbouring points have different texts.
            lat[static_cast<std::size_t>(i)] = 35.0 + i * 1e-5;
            lng[static_cast<std::size_t>(i)] = 139.0 + i * 1e-5;
        }
        log->scripts.clear();
        ASSERT_TRUE(host.SetLatLngs(lat.data(), lng.data(), kind.data(), points));
        // Division rounded up: `batch` points take 1 script and batch + 1 take 2.
        ASSERT_EQ(log->scripts.size(), (points + batch - 1) / batch);
        // Every point once, in order, across the runs.
        const QStringList calls = log->scripts.join("; ").split("; ");
        // Scripts are joined with the separator used inside them, so splitting gives one entry per
        // point whichever script it came in.
        ASSERT_EQ(calls.size(), points);
        EXPECT_EQ(calls.front(), "SetLatLng( 35.000000, 139.000000 )");
        EXPECT_EQ(calls.back(), QString::asprintf("SetLatLng( %f, %f )", lat.back(), lng.back()));
    }
}

TEST_F(MapHostTest, CloseEndsThePageSoThatANewViewGetsItsOwn) {
    CMapHost host;
    Open(host, CMapHost::kReportMapPage);
    ASSERT_EQ(host.m_bPageLoaded, 1);
    EXPECT_EQ(host.Close(), 0);
    EXPECT_EQ(log->closes, 1);
    EXPECT_EQ(host.m_bPageLoaded, 0);
    EXPECT_FALSE(host.ChangeCenterPosition(35.0, 139.0));
    EXPECT_FALSE(host.SetVisible(true));

    // The next view loads the page again and takes the scripts.
    ASSERT_EQ(host.CreateEnvironment(), 0);
    Pump();
    EXPECT_EQ(log->views, 2);
    EXPECT_EQ(log->pages.size(), 2);
    EXPECT_TRUE(host.ChangeCenterPosition(35.0, 139.0));
    // The scripts were not cleared since Open, so the 1 also shows that the call refused after
    // Close ran nothing.
    EXPECT_EQ(log->scripts.size(), 1);

    // A chain closed before it ended makes no view; only the last one started counts.
    log->views = 0;
    // Both starts have completions queued when Pump runs. Those of the closed chain have to be
    // recognised as stale, or two views would be made. The page count goes from 2 to 3 for the
    // same reason.
    host.CreateEnvironment();
    host.Close();
    host.CreateEnvironment();
    Pump();
    EXPECT_EQ(log->views, 1);
    EXPECT_EQ(log->pages.size(), 3);

    // A host destroyed with its completions still queued is not called back.
    {
        // The host goes out of scope before Pump, so its queued completions run when the object is
        // gone and must not touch it.
        CMapHost gone;
        gone.m_nPageId = CMapHost::kReportMapPage;
        gone.m_hNotifyWnd = notices.hwnd;
        gone.CreateEnvironment();
    }
    Pump();
    EXPECT_EQ(log->views, 1);
}

TEST_F(MapHostTest, CaptureIsPendingUntilItsPictureArrivesAndAFailedOneEndsQuietly) {
    CMapHost host;
    Open(host, CMapHost::kReportMapPage);
    notices.received.clear();

    EXPECT_TRUE(host.CapturePreview());
    EXPECT_TRUE(host.CapturePreview()); // still waiting: no second capture
    // The second call answered true without starting anything: true means that a capture is under
    // way.
    EXPECT_EQ(log->captures, 1);
    Pump();
    EXPECT_EQ(notices.Count(kMsgMapSnapshotReady), 1);
    ASSERT_TRUE(host.m_bImageReady);
    EXPECT_EQ(host.m_image.GetBitmapDimension(), CSize(320, 240));
    const QColor seen = host.m_image.GetImage().pixelColor(160, 120);
    EXPECT_NEAR(seen.red(), 200, 4);
    EXPECT_NEAR(seen.blue(), 240, 4);

    // A new capture lets the old picture go first.
    log->pictureSize = QSize(64, 48);
    EXPECT_TRUE(host.CapturePreview());
    // Cleared by the call itself, before the new picture arrives, so the old one cannot be taken
    // for it.
    EXPECT_FALSE(host.m_bImageReady);
    Pump();
    EXPECT_EQ(log->captures, 2);
    EXPECT_EQ(host.m_image.GetBitmapDimension(), CSize(64, 48));
    EXPECT_EQ(notices.Count(kMsgMapSnapshotReady), 2);

    for (NullPageLog::Capture answer : {NullPageLog::Capture::Failure, NullPageLog::Capture::Unreadable}) {
        SCOPED_TRACE(static_cast<int>(answer));
        log->capture = answer;
        // The log's count goes on across the rounds, so each round measures from here.
        const int before = log->captures;
        EXPECT_TRUE(host.CapturePreview());
        Pump();
        EXPECT_FALSE(host.m_bImageReady);
        // Still the 2 from the successful captures above: neither kind of failed answer sends a
        // notice.
        EXPECT_EQ(notices.Count(kMsgMapSnapshotReady), 2);
        // Not pending any more: the next call captures again.
        EXPECT_TRUE(host.CapturePreview());
        EXPECT_EQ(log->captures, before + 2);
        // Finishes the second capture. Left pending, it would make the next round's first call
        // answer true without capturing, and the count would be off.
        Pump();
    }

    // A capture under way when the view closes never reports.
    log->capture = NullPageLog::Capture::Picture;
    // The engine answers with a good picture again, so a missing notice can be due only to the
    // Close that follows.
    EXPECT_TRUE(host.CapturePreview());
    host.Close();
    Pump();
    EXPECT_EQ(notices.Count(kMsgMapSnapshotReady), 2);
    EXPECT_FALSE(host.CapturePreview());
}

TEST_F(MapHostTest, WithTheMapSwitchedOffTheBuiltInEngineMakesNothing) {
    SetPageEngine(PageEngine());
    // Needed for the test to mean anything: without an engine the host would make nothing whatever
    // the setting said.
    ASSERT_TRUE(IsPageEngineAvailable());
    const QByteArray old = qgetenv("CORVANE_MAP_HOST");
    // Set before the host is started, and put back at the end because the environment belongs to
    // the whole process.
    qputenv("CORVANE_MAP_HOST", "off");
    CMapHost host;
    // Being switched off is not an error for the caller, who gets the same 0 as from a chain that
    // starts.
    EXPECT_EQ(host.CreateEnvironment(), 0);
    Pump();
    EXPECT_FALSE(host.m_pEnvironment);
    EXPECT_EQ(host.m_bPageLoaded, 0);
    EXPECT_FALSE(host.SetVisible(true));
    qputenv("CORVANE_MAP_HOST", old);
}

} // namespace
