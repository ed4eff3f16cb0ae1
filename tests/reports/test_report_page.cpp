// The report page on screen and on paper: where each kind puts its frames, pictures and boxes,
// the map kept in its shape, the printed frames whole, the table's pitch and the frame band, and
// the preview around it: remarks within their limits,
// the printer set-up (portrait only), the print into a one-page PDF and the close request.
#include "platform/core/app_messages.h"
#include "reports/report_page.h"
#include "reports/ttlz_memo_dlg.h"
#include "reports/ttlz_preview_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/reports/history_table_check.h"
#include "views/utf8_text.h"

#include <QPageSize>
#include <QPainter>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace report_page_test {

using namespace report;

void Click(CDialog& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

QImage Filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

ReportPageInput EventPage(bool withPictures) {
    ReportPageInput page;
    page.kind = kEventReport;
    page.texts = {CString("2024/05/17 09:00:15"), CString(), J("平均速度 19.1 km/h"),
                  J("最高速度 35 km/h"),          CString(), J("急ブレーキ")};
    page.timeLabels = {CString("09:00:15"), CString("09:00:21"), CString("09:00:26")};
    page.speedScale = 40;
    page.gScale = 2;
    page.gGraphSize = page.speedGraphSize = QSize(563, 141);
    page.gGraph = Filled(563, 141, QColor(0, 0, 255));
    page.speedGraph = Filled(563, 141, QColor(0, 160, 0));
    page.mapSize = QSize(285, 210);
    page.frameWidth = 640;
    page.frameHeight = 480;
    if (withPictures) {
        page.map = Filled(285, 210, QColor(255, 255, 0));
        for (QImage& frame : page.frames) {
            frame = Filled(640, 480, QColor(255, 0, 0));
        }
    }
    return page;
}

TEST(ReportScreenPage, EachKindPutsItsPicturesAndBoxes) {
    const QImage event = ComposeScreenPage(EventPage(true));
    ASSERT_EQ(event.size(), QSize(kScreenPageWidth, kScreenPageHeight));
    EXPECT_EQ(event.pixelColor(4, 100), kBlack) << "the page frame";
    EXPECT_EQ(event.pixelColor(335, 90), QColor(255, 255, 0)) << "the small map";
    EXPECT_EQ(event.pixelColor(230, 180), QColor(0, 160, 0)) << "the speed graph";
    EXPECT_EQ(event.pixelColor(230, 280), QColor(0, 0, 255)) << "the acceleration graph";
    for (const QPoint& at :
         {QPoint(96, 385), QPoint(234, 385), QPoint(96, 495), QPoint(234, 495), QPoint(372, 495)}) {
        EXPECT_EQ(event.pixelColor(at), QColor(255, 0, 0)) << "frame at " << at.x() << "," << at.y();
    }
    EXPECT_EQ(event.pixelColor(30, 590), kBlack) << "the remarks box";

    // Without pictures: black frames where they would be, white inside, and no map note.
    const QImage empty = ComposeScreenPage(EventPage(false));
    EXPECT_EQ(empty.pixelColor(275, 90), kBlack);
    EXPECT_EQ(empty.pixelColor(335, 90), kWhite);
    for (const QPoint& at :
         {QPoint(36, 385), QPoint(174, 385), QPoint(36, 495), QPoint(174, 495), QPoint(312, 495)}) {
        EXPECT_EQ(empty.pixelColor(at), kBlack) << "frame box at " << at.x();
        EXPECT_EQ(empty.pixelColor(at + QPoint(60, 0)), kWhite);
    }

    ReportPageInput continuous = EventPage(true);
    continuous.kind = kContinuousReport;
    continuous.mapSize = QSize(285, 470);
    const QImage page = ComposeScreenPage(continuous);
    EXPECT_EQ(page.pixelColor(230, 220), QColor(0, 160, 0)) << "the speed graph";
    EXPECT_EQ(page.pixelColor(230, 320), QColor(0, 0, 255)) << "the acceleration graph";
    EXPECT_EQ(page.pixelColor(230, 460), QColor(255, 255, 0)) << "the map";
    // The tall map keeps its shape in the middle of its box; no frame stands beside it.
    EXPECT_EQ(page.pixelColor(96, 385), kWhite) << "no frames on a continuous page";
}

ReportPageInput HistoryPage(int trips, DWORD code, std::int32_t model) {
    ReportPageInput page;
    page.kind = kHistoryReport;
    page.modelCode = code;
    page.modelNumber = model;
    page.columns = TripColumns(code, model, false);
    for (int r = 0; r < trips; ++r) {
        std::vector<CString> row;
        for (std::size_t c = 0; c < page.columns.size(); ++c) {
            row.push_back(CString("88"));
        }
        page.rows.push_back(row);
    }
    page.mapSize = QSize(786, 200);
    return page;
}

// Every recorder model's history table on the preview's page and on paper shows each column of its
// list under its heading, so that each trip's event cells add up to its count: the sharp-turn
// column of the VT-58 and VT-59 and the external trigger of the VT-08, VT-21 and VT-26, which
// their codes add to the list, among them.
TEST(ReportHistoryTable, EveryColumnOfTheListStandsUnderItsHeadingAndTheEventsAddUp) {
    struct Model {
        const char* name;
        DWORD code;
        std::int32_t number;
    } const models[] = {
        {"VT-59", 0x464F, 59},  {"VT-58", 0x14647, 58},       {"VT-26", 0x64D, 26},
        {"VT-08", 0x70D, 8},    {"VT-21", 0x464D, 21},        {"VT-17", 0x445, 17},
        {"VT-51", 0x74C5, 51},  {"VT-54", 0x4441 | 0x80, 54}, {"VT-56", 0x14645 | 0x8080, 56},
        {"WLM-34", 0x5A53, 34}, {"WLM-52", 0x5ADB, 52},       {"GNT-60", 0x16CC5, 60},
        {"PX-22", 0x840, 22},
    };
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        ReportPageInput page;
        page.kind = kHistoryReport;
        page.modelCode = m.code;
        page.modelNumber = m.number;
        page.columns = TripColumns(m.code, m.number, false);
        // Three trips, each with a different number of every event kind, and the totals.
        for (int r = 0; r < 4; ++r) {
            std::vector<CString> row;
            int events = 0;
            int kind = 0;
            for (const TripColumn& column : page.columns) {
                switch (column.kind) {
                case TripColumn::Date:
                    row.push_back(r < 3 ? CStringFormat("2024/05/1%d", r) : J("合計"));
                    break;
                case TripColumn::Event: {
                    const int n = r < 3 ? r + 1 + kind : 3 * (2 + kind);
                    ++kind;
                    events += n;
                    row.push_back(CStringFormat("%d", n));
                    break;
                }
                case TripColumn::Count:
                    row.push_back(CStringFormat("%d", events));
                    break;
                default:
                    row.push_back(CString("--"));
                    break;
                }
            }
            page.rows.push_back(row);
        }
        std::vector<PlacedText> screen;
        ComposeScreenPage(page, &screen);
        EXPECT_EQ(report_test::HistoryTableFaults(screen, page.columns, page.rows),
                  std::vector<std::string>{})
            << "on the preview's page";
        QImage paper(790, 1120, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        const PaperBoxes boxes = DrawPaperPage(painter, page, 790, 1120, 15.0f);
        painter.end();
        EXPECT_EQ(report_test::HistoryTableFaults(boxes.texts, page.columns, page.rows),
                  std::vector<std::string>{})
            << "on paper";
        // The printed table stays on the paper.
        EXPECT_LE(boxes.table.right(), 790.0);
    }
}

// The lowest row of the table area with ink in the date column.
int LowestInk(const QImage& page, int x0, int x1) {
    for (int y = 379; y > 70; --y) {
        for (int x = x0; x < x1; ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                return y;
            }
        }
    }
    return 0;
}

TEST(ReportScreenPage, TheTableKeepsItsRowsAboveTheMap) {
    struct Case {
        int rows;
        double pitch;
    } const cases[] = {{1, 10}, {28, 10}, {29, 6},  {46, 6},  {47, 5},
                       {56, 5}, {57, 2},  {140, 2}, {141, 1}, {280, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenTablePitch(c.rows).pitch, c.pitch) << c.rows;
    }
    EXPECT_LT(ScreenTablePitch(300).pitch * 300, 281.0);
    for (const int rows : {29, 49, 350}) {
        const QImage page = ComposeScreenPage(HistoryPage(rows, 0x1, 1));
        EXPECT_LE(LowestInk(page, 100, 130), 350) << rows << " rows end above the map";
        EXPECT_EQ(page.pixelColor(70, 380), kBlack) << "the map's empty frame";
    }
    // The one-touch table of model 60 stands further in.
    const QImage oneTouch = ComposeScreenPage(HistoryPage(3, 0x1, 60));
    EXPECT_EQ(oneTouch.pixelColor(90, 200), kBlack);
    EXPECT_EQ(oneTouch.pixelColor(35, 200), kWhite);
}

TEST(ReportScreenPage, TheFrameBandStaysInsideThePicture) {
    EXPECT_EQ(FrameBand(640, 480), QRect(0, 27, 640, 426));
    EXPECT_EQ(FrameBand(120, 80), QRect(0, 0, 120, 80));
    // A picture wider than 3:2 gives its whole height, not rows above its top.
    EXPECT_EQ(FrameBand(1280, 400), QRect(0, 0, 1280, 400));
    EXPECT_TRUE(FrameBand(0, 480).isNull());
    EXPECT_TRUE(FrameBand(640, 0).isNull());
}

TEST(ReportPaperPage, TheTableFitsAboveTheMapSoTheRemarksKeepTheirBox) {
    // A4 printable area of about 8 x 11 inches at base 15.
    const int W = 790, H = 1120;
    const int available = H * 11 / 25 - (H / 16 + 30);
    ASSERT_EQ(available, 392);
    struct Case {
        int rows;
        double pitch;
    } const cases[] = {{5, 15},    {26, 15}, {27, 11.25}, {40, 7.5},
                       {80, 3.75}, {130, 3}, {200, 1.96}, {300, 392.0 / 300}};
    for (const Case& c : cases) {
        const TablePitch p = PaperTablePitch(c.rows, 15.0f, 10.0f, available);
        EXPECT_DOUBLE_EQ(p.pitch, c.pitch) << c.rows;
        EXPECT_LE(c.rows * p.pitch, available + 0.0) << c.rows;
    }
    QImage paper(W, H, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    ReportPageInput page = HistoryPage(60, 0x83, 1);
    DrawPaperPage(painter, page, W, H, 15.0f);
    painter.end();
    // The remarks box at the foot keeps a height: its top and bottom edges are apart.
    int edges = 0;
    for (int y = H / 2; y < H - 20; ++y) {
        edges +=
            paper.pixelColor(W / 16 + 5, y) == kBlack && paper.pixelColor(W / 16 + 6, y) == kBlack ? 1 : 0;
    }
    EXPECT_GE(edges, 2) << "the remarks box has a top and a bottom";
}

TEST(ReportPaperPage, EveryBoxStaysOnA4PortraitAndLandscapeInThePreviewsShape) {
    // Printable areas of A4 in hundredths of an inch, and pages whose captured pictures are taller
    // than their boxes: a map area taller than wide, graphs captured square.
    ReportPageInput continuous = EventPage(true);
    continuous.kind = kContinuousReport;
    continuous.mapSize = QSize(285, 600);
    continuous.map = Filled(285, 600, QColor(255, 255, 0));
    continuous.gGraphSize = continuous.speedGraphSize = QSize(300, 300);
    ReportPageInput event = EventPage(true);
    event.mapSize = QSize(200, 500);
    ReportPageInput history = HistoryPage(300, 0x83, 1);
    history.mapSize = QSize(300, 900);
    const struct {
        const char* what;
        const ReportPageInput* page;
    } pages[] = {{"continuous", &continuous}, {"event", &event}, {"history", &history}};
    const struct {
        const char* what;
        int width;
        int height;
    } papers[] = {{"A4 portrait", 790, 1120}, {"A4 landscape", 1120, 790}};
    for (const auto& paper : papers) {
        for (const auto& kind : pages) {
            SCOPED_TRACE(std::string(paper.what) + ", " + kind.what);
            QImage image(paper.width, paper.height, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            const PaperBoxes boxes = DrawPaperPage(painter, *kind.page, paper.width, paper.height, 15.0f);
            painter.end();
            const QRectF sheet(0, 0, paper.width, paper.height);
            ASSERT_TRUE(sheet.contains(boxes.page));
            // The page keeps the preview's shape: 468 x 662 inside its 10-unit margin.
            EXPECT_NEAR((boxes.page.width() + 20) / (boxes.page.height() + 20),
                        double(kScreenPageWidth) / kScreenPageHeight, 0.01);
            std::vector<std::pair<const char*, QRectF>> column;
            const auto shaped = [&](const char* name, const QRectF& box, double shape) {
                ASSERT_FALSE(box.isEmpty()) << name;
                EXPECT_TRUE(boxes.page.contains(box)) << name;
                EXPECT_NEAR(box.height(), box.width() * shape, 1.0) << name;
            };
            if (kind.page->kind != kHistoryReport) {
                shaped("speed graph", boxes.speedGraph, 80.0 / 320);
                shaped("acceleration graph", boxes.gGraph, 80.0 / 320);
                column.emplace_back("speed graph", boxes.speedGraph);
                column.emplace_back("acceleration graph", boxes.gGraph);
            }
            if (kind.page->kind == kEventReport) {
                shaped("map", boxes.map, 80.0 / 120);
                // Each frame whole, in the recording's shape.
                for (const QRectF& frame : boxes.frames) {
                    shaped("frame", frame, double(kind.page->frameHeight) / kind.page->frameWidth);
                }
                column.emplace_back("first frame", boxes.frames[0]);
                column.emplace_back("last frame", boxes.frames[4]);
                EXPECT_LE(boxes.map.bottom(), boxes.speedGraph.top());
            } else {
                if (kind.page->kind == kHistoryReport) {
                    EXPECT_TRUE(boxes.page.contains(boxes.table));
                    column.emplace_back("table", boxes.table);
                }
                shaped("map", boxes.map, 160.0 / 320);
                column.emplace_back("map", boxes.map);
            }
            // The remarks keep at least the preview's share of the page below everything else.
            EXPECT_TRUE(boxes.page.contains(boxes.remarks));
            EXPECT_GE(boxes.remarks.height(),
                      std::floor((boxes.page.height() + 20) * 80 / kScreenPageHeight));
            column.emplace_back("remarks", boxes.remarks);
            for (std::size_t i = 1; i < column.size(); ++i) {
                EXPECT_LE(column[i - 1].second.bottom(), column[i].second.top())
                    << column[i - 1].first << " above " << column[i].first;
            }
            // The remarks frame is drawn where the boxes say: its bottom edge lies on the paper.
            const int bottom = static_cast<int>(boxes.remarks.bottom());
            EXPECT_EQ(image.pixelColor(static_cast<int>(boxes.remarks.center().x()), bottom), kBlack);
        }
    }
}

// The printed event page shows each frame whole, a fifth of the page wide and in the recording's
// shape: the stripes at the picture's top and foot are printed at the box's top and foot.
TEST(ReportPaperPage, EachFrameIsPrintedWhole) {
    const struct {
        const char* what;
        int width;
        int height;
    } cases[] = {{"4:3", 640, 480}, {"16:9", 1280, 720}};
    const int W = 790, H = 1120;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportPageInput page = EventPage(true);
        page.frameWidth = c.width;
        page.frameHeight = c.height;
        for (QImage& frame : page.frames) {
            frame = Filled(c.width, c.height, QColor(255, 0, 0));
            QPainter stripes(&frame);
            stripes.fillRect(0, 0, c.width, c.height / 10, QColor(0, 0, 255));
            stripes.fillRect(0, c.height - c.height / 10, c.width, c.height / 10, QColor(0, 255, 0));
        }
        QImage paper(W, H, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        const PaperBoxes boxes = DrawPaperPage(painter, page, W, H, 15.0f);
        painter.end();
        for (const QRectF& box : boxes.frames) {
            EXPECT_EQ(int(box.width()), W / 5);
            EXPECT_NEAR(box.height(), box.width() * c.height / c.width, 1.0);
            const int x = int(box.center().x());
            EXPECT_EQ(paper.pixelColor(x, int(box.top()) + 2), QColor(0, 0, 255)) << "the picture's top";
            EXPECT_EQ(paper.pixelColor(x, int(box.bottom()) - 2), QColor(0, 255, 0)) << "the picture's foot";
        }
    }
}

// The screen page keeps a map's shape in its box, as the printed page does: a map taller than its
// box stands in the box's middle with white beside it.
TEST(ReportScreenPage, AMapKeepsItsShape) {
    const QColor kYellow(255, 255, 0);
    ReportPageInput continuous = EventPage(true);
    continuous.kind = kContinuousReport;
    ReportPageInput history = HistoryPage(3, 0x83, 1);
    for (ReportPageInput* page : {&continuous, &history}) {
        SCOPED_TRACE(page->kind);
        page->mapSize = QSize(200, 500);
        page->map = Filled(200, 500, kYellow);
        const QImage screen = ComposeScreenPage(*page);
        // The box (70, 380) 320 x 160; the map 64 wide in its middle.
        EXPECT_EQ(screen.pixelColor(230, 460), kYellow) << "the map";
        EXPECT_EQ(screen.pixelColor(80, 460), kWhite) << "beside the map";
        EXPECT_EQ(screen.pixelColor(380, 460), kWhite) << "beside the map";
    }
}

// --- The preview dialog ---

class PreviewTest : public ::testing::Test {
protected:
    // Runs the preview with the event page and act on it; the dialog's result.
    INT_PTR Run(const std::function<void(CTtlzPreviewDLG&)>& act, bool close = true) {
        RecordingPageValues values;
        const ReportPageInput page = EventPage(true);
        values.texts = page.texts;
        values.timeLabels = page.timeLabels;
        values.map = tallMap_ ? Filled(200, 500, QColor(255, 255, 0)) : page.map;
        values.mapSize = tallMap_ ? QSize(200, 500) : page.mapSize;
        values.gGraph = page.gGraph;
        values.gGraphSize = page.gGraphSize;
        values.speedGraph = page.speedGraph;
        values.speedGraphSize = page.speedGraphSize;
        values.speedScale = 40;
        values.gScale = 0;
        values.frameWidth = 640;
        values.frameHeight = 480;
        values.frames = page.frames;
        preview_.SetEventReport(values);
        test_progress::WhileOpen([&](CDialog& open) {
            auto* shown = dynamic_cast<CTtlzPreviewDLG*>(&open);
            if (shown == nullptr) {
                return false;
            }
            act(*shown);
            if (close) {
                Click(*shown, IDOK);
            }
            return true;
        });
        return preview_.DoModal();
    }

    // The remarks dialog answers with text (UTF-8, line feeds) or is cancelled.
    static void AnswerRemarks(std::optional<std::string> text) {
        test_progress::OnNextDialog<CTtlzMemoDLG>([text](CTtlzMemoDLG& memo) {
            if (!text) {
                Click(memo, IDCANCEL);
                return;
            }
            CString value = J(text->c_str());
            value.Replace("\n", "\r\n");
            memo.SetDlgItemText(CTtlzMemoDLG::kIdcText, value);
            Click(memo, IDOK);
        });
    }

    CTtlzPreviewDLG preview_;
    fixtures::TempDir dir_;
    // A map taller than wide in place of the page's.
    bool tallMap_ = false;
};

// The preview shows the event page's small map in its own shape, as it will print.
TEST_F(PreviewTest, TheMapKeepsItsShapeAsItWillPrint) {
    tallMap_ = true;
    QImage shown;
    Run([&](CTtlzPreviewDLG& p) { shown = p.ComposePageImage(); });
    ASSERT_FALSE(shown.isNull());
    // The box (275, 50) 120 x 80; the map 32 wide in its middle.
    EXPECT_EQ(shown.pixelColor(335, 90), QColor(255, 255, 0)) << "the map";
    EXPECT_EQ(shown.pixelColor(285, 90), kWhite) << "beside the map";
    EXPECT_EQ(shown.pixelColor(385, 90), kWhite) << "beside the map";
}

TEST_F(PreviewTest, RemarksKeepTheirLinesAndACancelChangesNothing) {
    fixtures::PromptScript prompts;
    std::string shownInDialog;
    std::string eighty;
    for (int i = 1; i <= 80; ++i) {
        eighty += std::to_string(i) + (i < 80 ? "\n" : "");
    }
    EXPECT_EQ(Run([&](CTtlzPreviewDLG& p) {
                  AnswerRemarks(std::string(30, 'a') + "\nnext");
                  Click(p, CTtlzPreviewDLG::kIdcRemarks);
                  EXPECT_EQ(p.GetPage().remarks.ToUtf8(), std::string(26, 'a') + "\naaaa\nnext");
                  EXPECT_EQ(p.GetPage().remarkBreaks, 2);
                  // Cancelled: the remarks and their count stay; the dialog opens on the same lines.
                  test_progress::OnNextDialog<CTtlzMemoDLG>([&](CTtlzMemoDLG& memo) {
                      CString text;
                      memo.GetDlgItemText(CTtlzMemoDLG::kIdcText, text);
                      shownInDialog = text.ToUtf8();
                      Click(memo, IDCANCEL);
                  });
                  Click(p, CTtlzPreviewDLG::kIdcRemarks);
                  EXPECT_EQ(p.GetPage().remarkBreaks, 2);
                  prompts.Expect("備考は78行以内で入力してください。", IDOK);
                  AnswerRemarks(eighty);
                  Click(p, CTtlzPreviewDLG::kIdcRemarks);
              }),
              IDOK);
    EXPECT_EQ(shownInDialog, std::string(26, 'a') + "\r\naaaa\r\nnext");
    EXPECT_EQ(preview_.GetPage().remarkBreaks, kRemarkLines - 1);
    EXPECT_EQ(preview_.GetPage().remarks.Right(3).str(), "\n78");
    EXPECT_EQ(preview_.GetPage().gScale, 1) << "a G scale of 0 counts as 1";
}

TEST_F(PreviewTest, PrintsOnePortraitPageOnTheChosenPaper) {
    struct Case {
        const char* what;
        int paper;
        const char* name;
        // Heights (fractions of the page) of the speed graph, the acceleration graph and the first
        // frame: the text size follows the paper, so the rows above the graphs do too.
        double speed, accel, frame;
    } const cases[] = {{"default A4", QPageSize::A4, "A4", 0.30, 0.46, 0.64},
                       {"A5 chosen", QPageSize::A5, "A5", 0.22, 0.37, 0.51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::PrintScript print;
        fixtures::PromptScript prompts;
        const std::string pdf = dir_.file(std::string(c.name) + ".pdf");
        Run([&](CTtlzPreviewDLG& p) {
            if (c.paper != QPageSize::A4) {
                PrintSettings chosen;
                chosen.paper = c.paper;
                print.Setup(chosen);
                Click(p, CTtlzPreviewDLG::kIdcPrinterSetup);
                EXPECT_TRUE(p.HasPrinterChosen());
            }
            print.PdfFile(pdf);
            prompts.Expect("表示画面を印刷します。\nよろしいですか？", IDOK);
            Click(p, CTtlzPreviewDLG::kIdcPrint);
        });
        const fixtures::PdfInfo info = fixtures::ReadPdfInfo(pdf);
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.pages, 1);
        EXPECT_EQ(info.paper, c.name);
        EXPECT_LT(info.widthPt, info.heightPt);
        EXPECT_EQ(print.DocumentNames(), std::vector<std::string>{"イベント記録レポート"});
        const std::vector<std::string> pages = fixtures::RenderPdfPages(pdf, 50, dir_.path());
        ASSERT_EQ(pages.size(), 1u);
        const QImage page(QString::fromStdString(pages[0]));
        const auto colour = [&](double fx, double fy) {
            return page.pixelColor(int(fx * page.width()), int(fy * page.height()));
        };
        // The graphs across the middle (speed green above acceleration blue), the first frame at the
        // lower left, the small map at the top right.
        EXPECT_GT(colour(0.5, c.speed).green(), 120);
        EXPECT_LT(colour(0.5, c.speed).red(), 80);
        EXPECT_GT(colour(0.5, c.accel).blue(), 200);
        EXPECT_LT(colour(0.5, c.accel).red(), 80);
        EXPECT_GT(colour(0.72, 0.15).red(), 200) << "the map";
        EXPECT_GT(colour(0.72, 0.15).green(), 200) << "the map";
        EXPECT_GT(colour(0.22, c.frame).red(), 200) << "the first frame";
        EXPECT_LT(colour(0.22, c.frame).green(), 80) << "the first frame";
    }
}

TEST_F(PreviewTest, LandscapeIsRefusedAndTheNextPrintGoesToTheDefault) {
    fixtures::PrintScript print;
    fixtures::PromptScript prompts;
    PrintSettings landscape;
    landscape.paper = QPageSize::A5;
    landscape.landscape = true;
    const std::string pdf = dir_.file("default.pdf");
    Run([&](CTtlzPreviewDLG& p) {
        print.Setup(landscape);
        prompts.Expect("横向き印刷には対応していません。", IDOK);
        Click(p, CTtlzPreviewDLG::kIdcPrinterSetup);
        EXPECT_FALSE(p.HasPrinterChosen());
        print.PdfFile(pdf);
        prompts.Expect("表示画面を印刷します。\nよろしいですか？", IDOK);
        Click(p, CTtlzPreviewDLG::kIdcPrint);
    });
    const fixtures::PdfInfo info = fixtures::ReadPdfInfo(pdf);
    ASSERT_TRUE(info.ok);
    EXPECT_LT(info.widthPt, info.heightPt);
}

TEST_F(PreviewTest, TheCloseRequestEndsThePreviewWithFour) {
    EXPECT_EQ(Run([](CTtlzPreviewDLG& p) { p.PostMessage(kMsgCloseDialogs, 0, 0); }, false), 4);
}

} // namespace report_page_test
