// The recording report of the bundled sample card on the real page engine, with tiles from a
// loopback tile server: the report map's capture (tiles, the route and the event's marker, without
// the map's buttons and links, which the map on the screen keeps) is the picture on the preview's
// page and on the printed page of the PDF.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "playback/play_data.h"
#include "reports/ttlz_preview_dlg.h"
#include "reports/ttlz_rec_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/qt_test_environment.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/views/map/tile_server.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

const ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new fixtures::QtTestEnvironment("test_reports_map"));

using map_test::Near;

const QColor kGround(230, 200, 40);
const QColor kRoute(0x33, 0x33, 0x99);
constexpr int kEngineWaitMs = 60000;

// Keeps a picture beside the screenshots when CORVANE_SCREENSHOT_DIR names a folder.
void Keep(const QImage& picture, const char* name) {
    const QByteArray folder = qgetenv("CORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty() && !picture.isNull()) {
        picture.save(QString::fromUtf8(folder) + '/' + name);
    }
}

std::string SampleCard() {
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

// Pixels of a colour in a part of a picture.
int CountNear(const QImage& picture, const QRect& part, QColor colour, int tolerance) {
    int count = 0;
    const QRect inside = part.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += Near(picture.pixel(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Where the report map has its buttons and its link to the tile provider: the zoom buttons at the
// top left, the attribution at the bottom right (the sample's route and marker stay clear of both:
// the route of its hard brake ends just left of the attribution's right part, which is looked at).
QRect ZoomButtonsOf(const QImage& map) {
    return QRect(8, 8, 26, 50).intersected(map.rect());
}
QRect AttributionOf(const QImage& map) {
    return QRect(map.width() - 58, map.height() - 80, 55, 25).intersected(map.rect());
}

// Whether a part of the map shows the tiles only.
bool AllTiles(const QImage& map, const QRect& part) {
    return !part.isEmpty() && CountNear(map, part, kGround, 30) >= part.width() * part.height() * 95 / 100;
}

TEST(ReportMap, TheMapsCaptureWithItsRouteIsOnTheScreenPageAndInThePrintedPdf) {
    if (!std::filesystem::exists(SampleCard())) {
        GTEST_SKIP() << "the sample card is not built";
    }
    map_test::TileServer tiles([](const map_test::Tile&) { return kGround; });
    map_test::ScopedMapHost mapHost(tiles.HostPort());
    fixtures::TempDir dir;

    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(SampleCard()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    data.SelectRecording(CPlayData::kTypeRawEvent, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kFamilyRaw), 1);

    CTtlzRecDLG report;
    report.m_pPlayData = &data;
    report.m_nListType = CPlayData::kTypeRawEvent;
    report.m_bMapAvailable = 1;
    report.m_strOutputFolder = CString(dir.path());

    fixtures::PrintScript print;
    fixtures::PromptScript prompts;
    const std::string pdf = dir.file("report.pdf");
    QImage screen;
    QImage capture;
    QImage shownMap;
    bool printed = false;
    bool asked = false;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer shownSince;
    test_progress::WhileOpen([&](CDialog& open) {
        if (auto* preview = dynamic_cast<CTtlzPreviewDLG*>(&open)) {
            screen = preview->ComposePageImage();
            print.PdfFile(pdf);
            prompts.Expect("表示画面を印刷します。\nよろしいですか？", IDOK);
            preview->SendMessage(WM_COMMAND, MAKEWPARAM(CTtlzPreviewDLG::kIdcPrint, BN_CLICKED), 0);
            printed = true;
            preview->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return false;
        }
        auto* shown = dynamic_cast<CTtlzRecDLG*>(&open);
        if (shown == nullptr) {
            return false;
        }
        if (printed || waited.elapsed() > kEngineWaitMs) {
            capture = shown->GetMapHost().m_bImageReady ? shown->GetMapHost().m_image.GetImage() : QImage();
            // The map as the dialog shows it after the print, once the page has drawn its buttons
            // again (or the wait is over).
            if (!shownSince.isValid()) {
                shownSince.start();
            }
            if (CWnd* host = CWnd::FromHandle(shown->GetMapHost().m_hHostWnd); host && host->GetWidget()) {
                shownMap = host->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            }
            if (AllTiles(shownMap, ZoomButtonsOf(shownMap)) && shownSince.elapsed() < kEngineWaitMs / 4) {
                return false;
            }
            shown->PostMessage(WM_COMMAND, IDOK, 0);
            return true;
        }
        // The print waits for the map's tiles itself; the test only waits for the route.
        if (!asked && (shown->GetGpsFlag() & 2) != 0) {
            asked = true;

            shown->PostMessage(WM_COMMAND, MAKEWPARAM(CTtlzRecDLG::kIdcPrint, BN_CLICKED), 0);
        }
        return false;
    });
    report.DoModal();
    ASSERT_TRUE(printed) << "the preview never opened";
    ASSERT_FALSE(capture.isNull()) << "no map capture";
    Keep(capture, "report_map_capture.png");
    Keep(screen, "report_map_screen_page.png");

    // The capture: the tiles, and the route drawn over them.
    EXPECT_GT(CountNear(capture, capture.rect(), kGround, 30), capture.width() * capture.height() / 3);
    EXPECT_GT(CountNear(capture, capture.rect(), kRoute, 40), 50) << "the route's colour";

    // The capture for paper holds no buttons nor links, where the map on the screen has them back.
    EXPECT_TRUE(AllTiles(capture, ZoomButtonsOf(capture))) << "zoom buttons on paper";
    EXPECT_TRUE(AllTiles(capture, AttributionOf(capture))) << "the attribution link on paper";
    Keep(shownMap, "report_map_shown.png");
    ASSERT_EQ(shownMap.size(), capture.size());
    EXPECT_FALSE(AllTiles(shownMap, ZoomButtonsOf(shownMap))) << "no zoom buttons on the screen";
    EXPECT_FALSE(AllTiles(shownMap, AttributionOf(shownMap))) << "no attribution on the screen";

    // The preview's page holds it in the event report's map box.
    ASSERT_FALSE(screen.isNull());
    const QRect box(275, 50, 120, 80);
    EXPECT_GT(CountNear(screen, box, kGround, 40), box.width() * box.height() / 3)
        << "tiles on the screen page";
    EXPECT_GT(CountNear(screen, box, kRoute, 60), 10) << "route on the screen page";

    // And so does the printed page.
    const fixtures::PdfInfo info = fixtures::ReadPdfInfo(pdf);
    ASSERT_TRUE(info.ok);
    fixtures::TempDir pngs;
    const std::vector<std::string> pages = fixtures::RenderPdfPages(pdf, 100, pngs.path());
    ASSERT_EQ(pages.size(), 1u);
    const QImage paper = QImage(QString::fromStdString(pages[0])).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(paper.isNull());
    Keep(paper, "report_map_printed_page.png");
    const int tilesOnPaper = CountNear(paper, paper.rect(), kGround, 40);
    EXPECT_GT(tilesOnPaper, 1500) << "tile pixels on the printed page";
    // Only the map is of that colour: it lies in the page's upper half, right of the middle.
    const int upperRight =
        CountNear(paper, QRect(paper.width() / 2, 0, paper.width() / 2, paper.height() / 2), kGround, 40);
    EXPECT_GT(upperRight, tilesOnPaper * 9 / 10);
    EXPECT_GT(CountNear(paper, paper.rect(), kRoute, 60), 10) << "route on the printed page";
}

} // namespace
