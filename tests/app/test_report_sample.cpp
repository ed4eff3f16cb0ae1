// Drive reports of the bundled sample card from the main window: the hard brake's event report
// with its five frames and graphs, and the history report of the card's log with its trips. Both
// write CSV files equal to the committed references and print one page into a PDF, whose page
// pdfinfo and pdftoppm check; the history table shows every text whole. Offline, the reports open
// without a map and the CSV files keep their positions. With CORVANE_SCREENSHOT_DIR set the
// dialogs, previews and PDF pages are saved.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/web/null_page_engine.h"
#include "playback/play_data.h"
#include "reports/report_csv.h"
#include "reports/report_data.h"
#include "reports/ttlz_log_dlg.h"
#include "reports/ttlz_preview_dlg.h"
#include "reports/ttlz_rec_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/app/test_player_support.h"
#include "tests/export/golden_files.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/reports/history_table_check.h"
#include "views/p_slider_ctrl.h"

#include <QHeaderView>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace report_sample_test {

using namespace mainwnd;

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    if (sample != nullptr && *sample != '\0') {
        return sample;
    }
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

// Saves a PDF page picture beside the screenshots.
void SavePdfPage(const std::string& png, const char* name) {
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    if (folder != nullptr && *folder != '\0') {
        QImage(QString::fromStdString(png)).save(QString::fromStdString(std::string(folder) + "/" + name));
    }
}

// Pixels other than the paper's white in a part of a page picture given in fractions of its size.
int Inked(const QImage& page, double x0, double y0, double x1, double y1) {
    int dark = 0;
    for (int y = static_cast<int>(y0 * page.height()); y < static_cast<int>(y1 * page.height()); ++y) {
        for (int x = static_cast<int>(x0 * page.width()); x < static_cast<int>(x1 * page.width()); ++x) {
            dark += qGray(page.pixel(x, y)) < 230 ? 1 : 0;
        }
    }
    return dark;
}

// The headings of the table's columns that are narrower than their heading or one of their cells
// needs, as the table's own font measures them.
std::vector<std::string> CutColumns(const CListCtrl& table) {
    std::vector<std::string> cut;
    const auto* view = qobject_cast<const QTreeWidget*>(table.GetWidget());
    if (view == nullptr) {
        return {"no table"};
    }
    QStyleOptionViewItem option;
    option.initFrom(view);
    for (int c = 0; c < view->columnCount(); ++c) {
        const int width = view->columnWidth(c);
        bool whole = width >= view->header()->sectionSizeHint(c);
        for (int r = 0; r < view->topLevelItemCount(); ++r) {
            whole =
                whole && width >= view->itemDelegate()->sizeHint(option, view->model()->index(r, c)).width();
        }
        if (!whole) {
            cut.push_back(view->headerItem()->text(c).toStdString());
        }
    }
    return cut;
}

class ReportSample : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleCard())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }

    // Answers the CSV questions and checks both files against their references. The folder ends
    // with a separator, as the default output folder does: the question still names each file
    // with one separator after its folder.
    void WriteCsv(CDialog& report, int csvButton, int folderEdit, fixtures::PromptScript& prompts,
                  const std::string& summary, const std::string& data, const std::string& summaryGolden,
                  const std::string& dataGolden) {
        report.SetDlgItemText(folderEdit, (dir_.path() + "/").c_str());
        prompts.Expect(dir_.file(summary) + "\n" + dir_.file(data) + "\nに保存します。よろしいですか？",
                       IDYES);
        prompts.Expect("完了しました", IDOK);
        Click(report, csvButton);
        EXPECT_EQ(
            test_export::CompareWithGolden(summaryGolden, test_export::ReadFileBytes(dir_.file(summary))),
            "");
        EXPECT_EQ(test_export::CompareWithGolden(dataGolden, test_export::ReadFileBytes(dir_.file(data))),
                  "");
    }

    // Prints the preview into pdf and answers its question; the page picture at 50 dots per inch.
    QImage PrintPreview(CTtlzPreviewDLG& preview, fixtures::PrintScript& print,
                        fixtures::PromptScript& prompts, const std::string& pdf, const char* screenshot) {
        print.PdfFile(pdf);
        prompts.Expect("表示画面を印刷します。\nよろしいですか？", IDOK);
        Click(preview, CTtlzPreviewDLG::kIdcPrint);
        const fixtures::PdfInfo info = fixtures::ReadPdfInfo(pdf);
        EXPECT_TRUE(info.ok);
        EXPECT_EQ(info.pages, 1);
        EXPECT_EQ(info.paper, "A4");
        EXPECT_LT(info.widthPt, info.heightPt) << "portrait";
        const std::vector<std::string> pages = fixtures::RenderPdfPages(pdf, 50, pngs_.path());
        if (pages.size() != 1) {
            ADD_FAILURE() << "pdftoppm gave " << pages.size() << " pages";
            return QImage();
        }
        SavePdfPage(pages[0], screenshot);
        return QImage(QString::fromStdString(pages[0]));
    }

    fixtures::TempDir pngs_;
};

TEST_F(ReportSample, TheHardBrakeEventReportShowsFiveFramesWritesCsvAndPrints) {
    fixtures::PrintScript print;
    fixtures::PromptScript prompts;
    CPexorin_MFCDlg dialog;
    QImage screen, paper;
    std::array<std::optional<std::uint32_t>, 5> frames;
    CString kind;
    CString date;
    std::vector<DWORD> marks;
    CString markLabel;
    QImage accel;
    BYTE gps = 0;
    bool mapStarted = true;
    CDialog* reportWindow = nullptr;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kEventTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        test_progress::WhileOpen([&](CDialog& open) {
            if (auto* preview = dynamic_cast<CTtlzPreviewDLG*>(&open)) {
                screen = preview->ComposePageImage();
                test_progress::SaveScreenshot(*preview, "report_event_preview.png");
                paper =
                    PrintPreview(*preview, print, prompts, dir_.file("event.pdf"), "report_event_pdf.png");
                Click(*preview, IDOK);
                reportWindow->PostMessage(WM_COMMAND, IDOK, 0);
                return true;
            }
            auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
            if (report == nullptr || reportWindow != nullptr) {
                return false;
            }
            reportWindow = report;
            frames = report->GetFrameIndexes();
            kind = report->GetCountText();
            date = report->GetDateText();
            const CPlayData& data = *report->m_pPlayData;
            const std::span<const DWORD> positions = data.GetRecordPositions();
            marks.assign(positions.begin(),
                         positions.begin() + std::min<std::size_t>(data.GetRecordCount(), positions.size()));
            if (!marks.empty()) {
                markLabel = data.FormatRecordTime(0, CPlayData::kTypeRawEvent);
            }
            accel = report->GetGraph().RenderReportAccel(data.GetModelCode());
            gps = report->GetGpsFlag();
            mapStarted = report->GetMapHost().m_hHostWnd != 0;
            report->UpdateWindow();
            test_progress::SaveScreenshot(*report, "report_event.png");
            WriteCsv(*report, CTtlzRecDLG::kIdcCsv, CTtlzRecDLG::kIdcFolder, prompts,
                     "20240517090024_イベント記録レポート_集計.csv",
                     "20240517090024_イベント記録レポート_データ.csv", "reports/event_summary.csv",
                     "reports/event_data.csv");
            report->PostMessage(WM_COMMAND, MAKEWPARAM(CTtlzRecDLG::kIdcPrint, BN_CLICKED), 0);
            return false;
        });
        Click(main, kReport);
        Click(main, kClose);
    });
    EXPECT_EQ(print.PdfFolders(), std::vector<std::string>{dir_.path() + "/"})
        << "the PDF opens in the report's folder";
    EXPECT_EQ(kind.ToUtf8(), "急ブレーキ");
    EXPECT_EQ(gps & 1, 1) << "the sample has positions";
    EXPECT_FALSE(mapStarted) << "offline: no map";
    // The event stands at the first frame of its trigger area, after the ten seconds of its
    // pre-event area: every one of the five pictures is there.
    constexpr std::uint32_t kEvent = fixtures::SampleCard::kEventSecondsBefore * 30;
    EXPECT_EQ(frames[0], 0u);
    EXPECT_EQ(frames[1], kEvent - 60);
    EXPECT_EQ(frames[2], kEvent);
    EXPECT_EQ(frames[3], kEvent + 60);
    EXPECT_EQ(frames[4], fixtures::SampleCard::kEventSeconds * 30 - 1u);
    EXPECT_EQ(date.ToUtf8(), "2024/05/17 09:00:24");
    // The graphs' mark stands at the event, in the middle of the recording, with its time.
    EXPECT_EQ(marks, std::vector<DWORD>{kEvent});
    EXPECT_EQ(markLabel.ToUtf8(), "09:00:24");
    ASSERT_FALSE(accel.isNull());
    const auto markAt = [&accel](int x) {
        for (int y = 40; y <= 60; ++y) {
            if (accel.pixelColor(x, y) == QColor(10, 10, 10)) {
                return true;
            }
        }
        return false;
    };
    bool middle = false;
    for (int x = 270; x <= 295 && !middle; ++x) {
        middle = markAt(x);
    }
    EXPECT_TRUE(middle) << "the mark in the middle of the graph";
    EXPECT_FALSE(markAt(0) || markAt(1) || markAt(2)) << "no mark on the graph's left edge";
    ASSERT_FALSE(screen.isNull());
    for (const QPoint& at :
         {QPoint(96, 385), QPoint(234, 385), QPoint(96, 495), QPoint(234, 495), QPoint(372, 495)}) {
        EXPECT_NE(screen.pixelColor(at), QColor(255, 255, 255)) << at.x() << "," << at.y();
    }
    ASSERT_FALSE(paper.isNull());
    // On paper: the speed graph across the middle band, the frames in the lower part.
    EXPECT_GT(Inked(paper, 0.2, 0.25, 0.8, 0.35), 200) << "the speed graph";
    EXPECT_GT(Inked(paper, 0.13, 0.62, 0.33, 0.72), 100) << "the first frame";
}

// Every bundled sample with events names each event at its trigger, the second its trip log
// names: the slider's marker, the event report's date, its five pictures and its graph's mark all
// stand at the first frame of the trigger area, ten seconds into the recording.
TEST_F(ReportSample, EverySamplesEventsStandAtTheirTriggerInTheSliderTheReportAndTheTripLog) {
    const std::string folder = fixtures::SampleCardFolder();
    using fixtures::SampleCard;
    struct Sample {
        const char* name;
        int fps;
        bool log; // a trip log that names the events
    } const samples[] = {
        {SampleCard::kFullSizeImage, 30, true},
        {SampleCard::kRawImage, 30, true},
        {SampleCard::kPxImage, 30, false},
        {SampleCard::kVt26Image, 30, true},
        {SampleCard::kWlmImage, SampleCard::kWlmFps, true},
        {SampleCard::kFileFolder, 15, false},
    };
    const std::vector<std::string> triggers = {"09:00:24", "09:00:57"};
    struct Seen {
        std::uint32_t frames = 0;
        int sliderRange = 0;
        std::vector<int> sliderColumns;
        CString date;
        std::array<std::optional<std::uint32_t>, 5> pictures;
        int shown = 0; // pictures made
        std::vector<DWORD> marks;
        std::vector<std::string> markLabels;
    };
    struct SampleSeen {
        std::size_t events = 0;
        std::vector<Seen> seen;
        std::vector<std::string> logEvents;
    };
    std::vector<SampleSeen> all(std::size(samples));
    fixtures::ScopedTimeZone tokyo("Asia/Tokyo");
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (std::size_t k = 0; k < std::size(samples); ++k) {
            SampleSeen& sample = all[k];
            Open(main, folder + "/" + samples[k].name);
            ASSERT_TRUE(main.IsSourceLoaded()) << samples[k].name;
            Click(main, kEventTab);
            sample.events = test_open::ColumnTexts(main, 1).size();
            for (std::size_t row = 0; row < sample.events; ++row) {
                for (std::size_t other = 0; other < sample.events; ++other) {
                    test_open::SetRowChecked(main, static_cast<int>(other), other == row);
                }
                Click(main, kLoad);
                ASSERT_TRUE(main.IsRecordingLoaded()) << samples[k].name << " event " << row;
                Seen seen;
                seen.frames = main.GetPlayData().GetFrameCount();
                const auto* slider = dynamic_cast<const CPSliderCtrl*>(main.GetDlgItem(kPositionSlider));
                ASSERT_NE(slider, nullptr);
                seen.sliderRange = static_cast<int>(slider->GetRange());
                for (UINT m = 0; m < slider->GetMarkerCount(); ++m) {
                    seen.sliderColumns.push_back(slider->GetMarkerColumn(m));
                }
                test_progress::WhileOpen([&](CDialog& open) {
                    auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
                    if (report == nullptr) {
                        return false;
                    }
                    seen.date = report->GetDateText();
                    seen.pictures = report->GetFrameIndexes();
                    for (const QImage& picture : report->GetFramePictures()) {
                        seen.shown += picture.isNull() ? 0 : 1;
                    }
                    const CPlayData& data = *report->m_pPlayData;
                    const std::span<const DWORD> positions = data.GetRecordPositions();
                    for (WORD i = 0; i < data.GetRecordCount() && i < positions.size(); ++i) {
                        seen.marks.push_back(positions[i]);
                        seen.markLabels.push_back(data.FormatRecordTime(i, report->m_nListType).ToUtf8());
                    }
                    report->PostMessage(WM_COMMAND, IDOK, 0);
                    return true;
                });
                Click(main, kReport);
                Click(main, kClose);
                sample.seen.push_back(seen);
            }
            if (!samples[k].log) {
                continue;
            }
            Click(main, kHistoryTab);
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded()) << samples[k].name << " history";
            // The records of the log that carry an event, as its report's data file gives them.
            const CPlayData& data = main.GetPlayData();
            const BYTE type = main.GetListState();
            const std::vector<int> events = report::EventNumbersBySample(data, type, data.GetFrameCount());
            for (DWORD i = 0; i < data.GetFrameCount() && i < events.size(); ++i) {
                const report::CsvSample record = report::ReadCsvSample(data, type, i, events[i]);
                if (!record.eventLabels.IsEmpty()) {
                    sample.logEvents.push_back(
                        CTime(data.GetFrameTimeAt(i, type)).Format("%H:%M:%S").ToUtf8());
                }
            }
            Click(main, kClose);
        }
    });
    for (std::size_t k = 0; k < std::size(samples); ++k) {
        SCOPED_TRACE(samples[k].name);
        const SampleSeen& sample = all[k];
        ASSERT_EQ(sample.events, std::size_t{SampleCard::kEventRecordings});
        ASSERT_EQ(sample.seen.size(), triggers.size());
        const std::uint32_t event =
            static_cast<std::uint32_t>(SampleCard::kEventSecondsBefore * samples[k].fps);
        const std::uint32_t two = static_cast<std::uint32_t>(2 * samples[k].fps);
        for (std::size_t e = 0; e < triggers.size(); ++e) {
            SCOPED_TRACE(triggers[e]);
            const Seen& seen = sample.seen[e];
            ASSERT_EQ(seen.frames, static_cast<std::uint32_t>(SampleCard::kEventSeconds * samples[k].fps));
            EXPECT_EQ(seen.date.ToUtf8(), "2024/05/17 " + triggers[e]);
            EXPECT_EQ(seen.pictures[0], 0u);
            EXPECT_EQ(seen.pictures[1], event - two);
            EXPECT_EQ(seen.pictures[2], event);
            EXPECT_EQ(seen.pictures[3], event + two);
            EXPECT_EQ(seen.pictures[4], seen.frames - 1);
            EXPECT_EQ(seen.shown, 5) << "pictures made";
            EXPECT_EQ(seen.marks, std::vector<DWORD>{event});
            EXPECT_EQ(seen.markLabels, std::vector<std::string>{triggers[e]});
            ASSERT_GT(seen.sliderRange, 0);
            const int trackWidth = CPSliderCtrl::kTrackWidth;
            EXPECT_EQ(seen.sliderColumns,
                      std::vector<int>{static_cast<int>(event * trackWidth / seen.sliderRange)});
        }
        if (samples[k].log) {
            EXPECT_EQ(sample.logEvents, triggers) << "the trip log's events";
        }
    }
}

TEST_F(ReportSample, TheHistoryReportListsTheTripWritesCsvAndPrints) {
    fixtures::PrintScript print;
    fixtures::PromptScript prompts;
    CPexorin_MFCDlg dialog;
    QImage screen, paper;
    std::vector<std::vector<CString>> rows;
    std::vector<std::string> cutColumns{"not looked at"};
    CDialog* reportWindow = nullptr;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kHistoryTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        test_progress::WhileOpen([&](CDialog& open) {
            if (auto* preview = dynamic_cast<CTtlzPreviewDLG*>(&open)) {
                screen = preview->ComposePageImage();
                test_progress::SaveScreenshot(*preview, "report_history_preview.png");
                paper = PrintPreview(*preview, print, prompts, dir_.file("history.pdf"),
                                     "report_history_pdf.png");
                Click(*preview, IDOK);
                reportWindow->PostMessage(WM_COMMAND, IDOK, 0);
                return true;
            }
            auto* report = dynamic_cast<CTtlzLogDLG*>(&open);
            if (report == nullptr || reportWindow != nullptr) {
                return false;
            }
            reportWindow = report;
            rows = report->GetRows();
            report->UpdateWindow();
            cutColumns = CutColumns(report->GetTable());
            test_progress::SaveScreenshot(*report, "report_history.png");
            WriteCsv(*report, CTtlzLogDLG::kIdcCsv, CTtlzLogDLG::kIdcFolder, prompts,
                     "20240517090000_20240517090132_履歴記録レポート_集計.csv",
                     "20240517090000_20240517090132_履歴記録レポート_データ.csv",
                     "reports/history_summary.csv", "reports/history_data.csv");
            report->PostMessage(WM_COMMAND, MAKEWPARAM(CTtlzLogDLG::kIdcPrint, BN_CLICKED), 0);
            return false;
        });
        Click(main, kReport);
        Click(main, kClose);
    });
    EXPECT_EQ(print.PdfFolders(), std::vector<std::string>{dir_.path() + "/"})
        << "the PDF opens in the report's folder";
    EXPECT_EQ(cutColumns, std::vector<std::string>{}) << "columns too narrow for their heading or a cell";
    ASSERT_EQ(rows.size(), 2u) << "one trip and the totals";
    EXPECT_EQ(rows[1][0].ToUtf8(), "合計");
    ASSERT_FALSE(screen.isNull());
    ASSERT_FALSE(paper.isNull());
    EXPECT_GT(Inked(paper, 0.06, 0.06, 0.94, 0.12), 100) << "the table's headings";
}

// The printed page's picture at 100 dots per inch, one pixel a unit of the page's painter, and where
// the painter's origin lies on it: the page frame's top-left corner stands at boxes.page there.
QPoint PrintedOrigin(const QImage& page, const report::PaperBoxes& boxes) {
    const auto dark = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    for (int y = 0; y < page.height(); ++y) {
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            run = dark(x, y) ? run + 1 : 0;
            if (run > page.width() / 2) {
                // The frame's top line: its first dark pixel is the frame's left edge.
                int left = x;
                while (left > 0 && dark(left - 1, y)) {
                    --left;
                }
                return QPoint(left - static_cast<int>(boxes.page.x()), y - static_cast<int>(boxes.page.y()));
            }
        }
    }
    return QPoint(-1, -1);
}

// The VT-59 shows the sharp-turn column in its history table on screen: the preview's page and the
// printed PDF have it too, and every trip's cells stand under their headings and add up to 回数.
TEST_F(ReportSample, TheVt59HistoryTablePrintsAndPreviewsEveryColumnItShowsOnScreen) {
    fixtures::PrintScript print;
    fixtures::PromptScript prompts;
    CPexorin_MFCDlg dialog;
    std::vector<report::TripColumn> columns;
    std::vector<std::vector<CString>> rows;
    std::vector<report::PlacedText> previewed;
    report::PaperBoxes printed;
    std::vector<std::string> pages;
    const std::string pdf = dir_.file("history-table.pdf");
    CDialog* reportWindow = nullptr;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kHistoryTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        test_progress::WhileOpen([&](CDialog& open) {
            if (auto* preview = dynamic_cast<CTtlzPreviewDLG*>(&open)) {
                previewed = preview->ComposePageTexts();
                print.PdfFile(pdf);
                prompts.Expect("表示画面を印刷します。\nよろしいですか？", IDOK);
                Click(*preview, CTtlzPreviewDLG::kIdcPrint);
                printed = preview->GetPrintedBoxes();
                Click(*preview, IDOK);
                reportWindow->PostMessage(WM_COMMAND, IDOK, 0);
                return true;
            }
            auto* report = dynamic_cast<CTtlzLogDLG*>(&open);
            if (report == nullptr || reportWindow != nullptr) {
                return false;
            }
            reportWindow = report;
            columns = report->GetColumns();
            for (const std::vector<CString>& row : report->GetRows()) {
                rows.push_back(row);
            }
            report->PostMessage(WM_COMMAND, MAKEWPARAM(CTtlzLogDLG::kIdcPrint, BN_CLICKED), 0);
            return false;
        });
        Click(main, kReport);
        Click(main, kClose);
    });
    const auto named = [](const std::vector<report::PlacedText>& texts, const char* text) {
        return std::find_if(texts.begin(), texts.end(),
                            [text](const report::PlacedText& t) { return t.text.ToUtf8() == text; });
    };
    ASSERT_FALSE(columns.empty());
    EXPECT_NE(std::find_if(columns.begin(), columns.end(),
                           [](const report::TripColumn& c) { return c.label.ToUtf8() == "急旋回"; }),
              columns.end())
        << "the screen's table has the sharp-turn column";
    ASSERT_GE(rows.size(), 2u) << "a trip and the totals";
    EXPECT_EQ(report_test::HistoryTableFaults(previewed, columns, rows), std::vector<std::string>{})
        << "on the preview's page";
    EXPECT_EQ(report_test::HistoryTableFaults(printed.texts, columns, rows), std::vector<std::string>{})
        << "on paper";
    // The PDF carries what the print drew: ink where the sharp-turn heading stands.
    const fixtures::PdfInfo info = fixtures::ReadPdfInfo(pdf);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.pages, 1);
    const std::vector<std::string> rendered = fixtures::RenderPdfPages(pdf, 100, pngs_.path());
    ASSERT_EQ(rendered.size(), 1u);
    const QImage page(QString::fromStdString(rendered[0]));
    const QPoint origin = PrintedOrigin(page, printed);
    ASSERT_GE(origin.x(), 0) << "the page frame on the PDF's page";
    const auto heading = named(printed.texts, "急旋回");
    ASSERT_NE(heading, printed.texts.end()) << "no sharp-turn heading printed";
    const int x0 = origin.x() + static_cast<int>(heading->x);
    const int y0 = origin.y() + static_cast<int>(heading->y);
    const int w = static_cast<int>(heading->em * 3);
    const int h = static_cast<int>(heading->em) + 1;
    int ink = 0;
    for (int y = y0; y < y0 + h && y < page.height(); ++y) {
        for (int x = x0; x < x0 + w && x < page.width(); ++x) {
            ink += qGray(page.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 10) << "the heading's glyphs on the PDF's page";
}

// A VT-59 card of one continuous recording whose frames turn at up to 43.5 degrees a second.
std::string TurningVt59Card(const std::string& folder) {
    const std::string path = folder + "/turning.img";
    fixtures::CardImage::Options options;
    options.sectors = 1u << 20;
    options.storedModelId = fixtures::SampleCard::kRawStoredModelId;
    fixtures::CardImage card(path, options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 30;
    plan.startSecond = 0;
    plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        block.frameInfo.short75 = static_cast<std::int16_t>(frame * 15);
    };
    card.AddRecordedArea(plan);
    card.Write();
    return path;
}

// The G axis of a model with the gyro trace names the gyro scale beside each G label only where the
// recording's scale is not 0: the sample's recordings do not turn the gyro (scale 0, no gyro trace
// drawn), a recording that turns at 43.5 degrees a second gets the scale 540.
TEST_F(ReportSample, TheGAxisNamesTheGyroScaleOnlyWhenItIsNotZero) {
    const struct Case {
        const char* what;
        std::string card;
        BYTE type;
        std::array<const char*, 4> labels;
        const char* zero;
    } cases[] = {
        {"the sample's hard brake, scale 0",
         SampleCard(),
         CPlayData::kTypeRawEvent,
         {"1.0", "0.5", "-0.5", "-1.0"},
         "0.0"},
        {"a turning recording, scale 540",
         TurningVt59Card(dir_.path()),
         CPlayData::kTypeRawNormal,
         {"1.0, 54", "0.5, 27", "-0.5, -27", "-1.0, -54"},
         "0.0, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(c.card), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        ASSERT_NE(data.GetModelCode() & 0x2, 0u) << "a model with the gyro trace";
        data.SelectRecording(c.type, 0);
        ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
        ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kFamilyRaw), 1);
        CTtlzRecDLG report;
        report.m_pPlayData = &data;
        report.m_nListType = c.type;
        report.m_strOutputFolder = CString(dir_.path());
        std::vector<std::string> labels;
        std::string zero;
        test_progress::WhileOpen([&](CDialog& open) {
            auto* shown = dynamic_cast<CTtlzRecDLG*>(&open);
            if (shown == nullptr) {
                return false;
            }
            for (int i = 0; i < 4; ++i) {
                labels.push_back(
                    test_progress::ItemText(*shown, CTtlzRecDLG::kIdcFirstGLabel + (i < 2 ? i : i + 1)));
            }
            zero = test_progress::ItemText(*shown, CTtlzRecDLG::kIdcGZeroLabel);
            shown->PostMessage(WM_COMMAND, IDOK, 0);
            return true;
        });
        report.DoModal();
        EXPECT_EQ(labels, std::vector<std::string>(c.labels.begin(), c.labels.end()));
        EXPECT_EQ(zero, c.zero);
    }
}

// The rows of a history table whose event cells do not add up to the count at its end, as
// "row: the event cells ≠ the count".
std::vector<std::string> RowsNotAddingUp(const std::vector<report::TripColumn>& columns,
                                         const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> wrong;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != columns.size()) {
            wrong.push_back(std::to_string(r) + ": " + std::to_string(rows[r].size()) + " cells");
            continue;
        }
        int events = 0;
        int count = -1;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].kind == report::TripColumn::Event) {
                events += std::stoi(rows[r][c]);
            } else if (columns[c].kind == report::TripColumn::Count) {
                count = std::stoi(rows[r][c]);
            }
        }
        if (events != count) {
            wrong.push_back(std::to_string(r) + ": " + std::to_string(events) + " in the event cells, " +
                            std::to_string(count) + " counted");
        }
    }
    return wrong;
}

// The lines of a CSV file in code page 932 as UTF-8 fields (the history summary quotes none).
std::vector<std::vector<std::string>> CsvRows(const std::string& bytes) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(CString(bytes.c_str()).ToUtf8());
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        if (!line.empty() && line.back() == ',') {
            fields.emplace_back();
        }
        rows.push_back(fields);
    }
    return rows;
}

// Every bundled sample with a history: its report's table on screen and its CSV summary give each
// trip and the totals as many events in the event columns as the count says. The VT-59's table
// has only the combined 急発進/急ブレーキ column, and the card's hard brake is the separate
// sudden-braking trigger: it counts there.
TEST_F(ReportSample, EveryBundledSamplesHistoryTableAddsUpToItsCountOnScreenAndInTheCsv) {
    const std::string folder = fixtures::SampleCardFolder();
    struct Sample {
        const char* name;
        bool history; // the sample is known to hold a history
    } const samples[] = {
        {fixtures::SampleCard::kFullSizeImage, true}, {fixtures::SampleCard::kRawImage, true},
        {fixtures::SampleCard::kFileFolder, false},   {fixtures::SampleCard::kWlmImage, false},
        {fixtures::SampleCard::kPxImage, false},      {fixtures::SampleCard::kVt26Image, false},
    };
    struct Seen {
        bool opened = false;
        bool hasHistory = false;
        std::vector<report::TripColumn> columns;
        std::vector<std::vector<std::string>> shown;
        std::string summary;
    };
    std::vector<Seen> seen(std::size(samples));
    fixtures::PromptScript prompts;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (std::size_t k = 0; k < std::size(samples); ++k) {
            Seen& s = seen[k];
            Open(main, folder + "/" + samples[k].name);
            s.opened = main.IsSourceLoaded();
            s.hasHistory = s.opened && main.GetPlayData().GetLogCount() > 0;
            if (!s.hasHistory) {
                continue;
            }
            Click(main, kHistoryTab);
            const std::size_t logs = test_open::ColumnTexts(main, 1).size();
            for (std::size_t row = 0; row < logs; ++row) {
                test_open::SetRowChecked(main, static_cast<int>(row), true);
            }
            Click(main, kLoad);
            if (!main.IsRecordingLoaded()) {
                continue;
            }
            const std::string out = dir_.file(std::string("csv-") + samples[k].name);
            std::filesystem::create_directories(out);
            test_progress::WhileOpen([&](CDialog& open) {
                auto* report = dynamic_cast<CTtlzLogDLG*>(&open);
                if (report == nullptr) {
                    return false;
                }
                s.columns = report->GetColumns();
                CListCtrl& table = report->GetTable();
                for (int r = 0; r < table.GetItemCount(); ++r) {
                    std::vector<std::string> row;
                    for (std::size_t c = 0; c < s.columns.size(); ++c) {
                        row.push_back(table.GetItemText(r, static_cast<int>(c)).ToUtf8());
                    }
                    s.shown.push_back(row);
                }
                report->SetDlgItemText(CTtlzLogDLG::kIdcFolder, out.c_str());
                report->UpdateData(TRUE);
                const std::string summaryPath = report->SummaryPath().ToUtf8();
                prompts.Expect(summaryPath + "\n" + report->DataPath().ToUtf8() +
                                   "\nに保存します。よろしいですか？",
                               IDYES);
                prompts.Expect("完了しました", IDOK);
                Click(*report, CTtlzLogDLG::kIdcCsv);
                s.summary = test_export::ReadFileBytes(summaryPath);
                report->PostMessage(WM_COMMAND, IDOK, 0);
                return true;
            });
            Click(main, kReport);
            Click(main, kClose);
        }
    });
    int reported = 0;
    for (std::size_t k = 0; k < std::size(samples); ++k) {
        SCOPED_TRACE(samples[k].name);
        const Seen& s = seen[k];
        ASSERT_TRUE(s.opened);
        EXPECT_TRUE(s.hasHistory || !samples[k].history) << "the sample lost its history";
        if (!s.hasHistory) {
            continue;
        }
        ++reported;
        ASSERT_GE(s.shown.size(), 2u) << "a trip and the totals";
        EXPECT_EQ(RowsNotAddingUp(s.columns, s.shown), std::vector<std::string>{}) << "on screen";
        std::vector<std::vector<std::string>> csv = CsvRows(s.summary);
        ASSERT_EQ(csv.size(), s.shown.size() + 1) << "the heading, then the rows";
        std::vector<std::string> labels;
        for (const report::TripColumn& column : s.columns) {
            labels.push_back(column.label.ToUtf8());
        }
        EXPECT_EQ(csv.front(), labels);
        csv.erase(csv.begin());
        EXPECT_EQ(RowsNotAddingUp(s.columns, csv), std::vector<std::string>{}) << "in the CSV";
    }
    EXPECT_GE(reported, 2);
}

// The list a recording or a history is chosen from and its report give it one length: the gap
// between the clocks of its first and last frames (or records), the list in whole seconds up to a
// minute and in whole minutes from one on, the report to the second.
TEST_F(ReportSample, TheListAndTheReportGiveARecordingOneLength) {
    CPexorin_MFCDlg dialog;
    std::vector<std::string> lengths;
    CString reported;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kContinuousTab);
        lengths = test_open::ColumnTexts(main, 3);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        test_progress::WhileOpen([&](CDialog& open) {
            auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
            if (report == nullptr) {
                return false;
            }
            reported = report->GetDurationText();
            report->PostMessage(WM_COMMAND, IDOK, 0);
            return true;
        });
        Click(main, kReport);
        Click(main, kClose);
    });
    // 450 frames at 30 a second, stamped from 09:00:00 to 09:00:14.
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths[0], "14秒");
    EXPECT_EQ(reported.ToUtf8(), "14秒");
}

TEST_F(ReportSample, TheListAndTheReportGiveATripOneLength) {
    CPexorin_MFCDlg dialog;
    std::vector<std::string> lengths;
    std::vector<std::vector<CString>> trips;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kHistoryTab);
        lengths = test_open::ColumnTexts(main, 3);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        test_progress::WhileOpen([&](CDialog& open) {
            auto* report = dynamic_cast<CTtlzLogDLG*>(&open);
            if (report == nullptr) {
                return false;
            }
            trips = report->GetRows();
            report->PostMessage(WM_COMMAND, IDOK, 0);
            return true;
        });
        Click(main, kReport);
        Click(main, kClose);
    });
    // The history's records from 09:00:00 to 09:01:32.
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths[0], "1分");
    ASSERT_EQ(trips.size(), 2u) << "one trip and the totals";
    std::vector<std::string> trip;
    for (const CString& text : trips[0]) {
        trip.push_back(text.ToUtf8());
    }
    EXPECT_NE(std::find(trip.begin(), trip.end(), "00:01:32"), trip.end());
}

// The event report with the map offered, on the null page engine: the page is centred on the
// drive, takes the route (fixed points only, in batches) and the event's marker with its text,
// draws them, and its snapshot goes into the preview; the close request then ends the preview and
// the report with 4.
TEST_F(ReportSample, TheMapTakesTheRouteAndTheEventMarkerAndTheCloseRequestEndsBoth) {
    auto log = std::make_shared<NullPageLog>();
    log->pictureColour = QColor(200, 220, 240);
    SetPageEngine(NullPageEngine(log));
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
    report.m_strOutputFolder = CString(dir_.path());
    QImage page;
    int previewResult = 0;
    test_progress::WhileOpen([&](CDialog& open) {
        if (auto* preview = dynamic_cast<CTtlzPreviewDLG*>(&open)) {
            page = preview->ComposePageImage();
            preview->PostMessage(kMsgCloseDialogs, 0, 0);
            return true;
        }
        auto* shown = dynamic_cast<CTtlzRecDLG*>(&open);
        if (shown == nullptr || (shown->GetGpsFlag() & 2) == 0) {
            return false;
        }
        if (previewResult == 0) {
            previewResult = 1;
            shown->PostMessage(WM_COMMAND, MAKEWPARAM(CTtlzRecDLG::kIdcPrint, BN_CLICKED), 0);
        }
        return false;
    });
    EXPECT_EQ(report.DoModal(), 4) << "the preview's close request ends the report too";
    SetPageEngine(PageEngine());
    const QStringList& scripts = log->scripts;
    ASSERT_GE(scripts.size(), 4);
    EXPECT_TRUE(scripts[0].startsWith("SetCenterPosition( 35.")) << scripts[0].toStdString();
    int points = 0;
    int markers = 0;
    for (const QString& script : scripts) {
        if (script.startsWith("SetLatLng(")) {
            points += static_cast<int>(script.count("SetLatLng("));
            EXPECT_FALSE(script.contains("0.000000, 0.000000"));
        }
        if (script.startsWith("SetMarker(")) {
            ++markers;
            EXPECT_TRUE(script.contains("[急ブレーキ], 速度:")) << script.toStdString();
            EXPECT_TRUE(script.contains("[km/h], 緯度経度:(35.")) << script.toStdString();
        }
    }
    // Every frame of the recording carries a 3D fix.
    EXPECT_EQ(points, static_cast<int>(data.GetFrameCount()));
    EXPECT_LE(points / CMapHost::kRoutePointsPerScript + 1, scripts.size());
    EXPECT_EQ(markers, 1);
    EXPECT_TRUE(scripts.contains("DrawPPLine( 0 )"));
    // The markers come last on the map; the print hides the map's buttons for its capture and then
    // shows them again.
    EXPECT_EQ(scripts.mid(scripts.size() - 3),
              (QStringList{"DrawMarker()", "ShowControls(false)", "ShowControls(true)"}));
    ASSERT_FALSE(page.isNull());
    // The snapshot as the small map (its colour through the page's JPEG).
    const QColor map = page.pixelColor(335, 90);
    EXPECT_NEAR(map.red(), 200, 3);
    EXPECT_NEAR(map.green(), 220, 3);
    EXPECT_NEAR(map.blue(), 240, 3);
}

// The history report's print, as the recording report's, captures its map for paper without the
// map's buttons and links (on the null page engine: the scripts around the capture), and shows
// them again once the capture is taken.
TEST_F(ReportSample, TheHistoryReportsPrintHidesTheMapsButtonsForItsCaptureOnly) {
    auto log = std::make_shared<NullPageLog>();
    SetPageEngine(NullPageEngine(log));
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(SampleCard()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
    data.SelectRecording(CPlayData::kTypeRawLog, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyRaw), 1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobLogReport, kFamilyRaw), 1);
    CTtlzLogDLG report;
    report.m_pPlayData = &data;
    report.m_nListType = CPlayData::kTypeRawLog;
    report.m_bMapAvailable = 1;
    report.m_strOutputFolder = CString(dir_.path());
    bool asked = false;
    bool previewShown = false;
    QStringList scriptsAtPreview;
    test_progress::WhileOpen([&](CDialog& open) {
        if (auto* preview = dynamic_cast<CTtlzPreviewDLG*>(&open)) {
            previewShown = true;
            scriptsAtPreview = log->scripts;
            preview->PostMessage(kMsgCloseDialogs, 0, 0);
            return true;
        }
        auto* shown = dynamic_cast<CTtlzLogDLG*>(&open);
        if (shown == nullptr || (shown->GetGpsFlag() & 2) == 0) {
            return false;
        }
        if (!asked) {
            asked = true;
            shown->PostMessage(WM_COMMAND, MAKEWPARAM(CTtlzLogDLG::kIdcPrint, BN_CLICKED), 0);
        }
        return false;
    });
    EXPECT_EQ(report.DoModal(), 4);
    SetPageEngine(PageEngine());
    ASSERT_TRUE(previewShown);
    ASSERT_GE(scriptsAtPreview.size(), 2);
    EXPECT_EQ(scriptsAtPreview.mid(scriptsAtPreview.size() - 2),
              (QStringList{"ShowControls(false)", "ShowControls(true)"}));
}

// The map note stands under the map it names on screen, as on the printed page: under the
// continuous report's map and under the event report's small map, never across either.
TEST_F(ReportSample, TheMapNoteStandsUnderTheMapOfEitherReport) {
    const struct {
        const char* what;
        BYTE listType;
        int map;
    } cases[] = {
        {"continuous report", CPlayData::kTypeRawNormal, CTtlzRecDLG::kIdcMap},
        {"event report", CPlayData::kTypeRawEvent, CTtlzRecDLG::kIdcSmallMap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetPageEngine(NullPageEngine(std::make_shared<NullPageLog>()));
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(SampleCard()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        data.SelectRecording(c.listType, 0);
        ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
        ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kFamilyRaw), 1);
        CTtlzRecDLG report;
        report.m_pPlayData = &data;
        report.m_nListType = c.listType;
        report.m_bMapAvailable = 1;
        report.m_strOutputFolder = CString(dir_.path());
        QRect map;
        QRect note;
        bool noteShown = false;
        std::string noteText;
        test_progress::WhileOpen([&](CDialog& open) {
            auto* shown = dynamic_cast<CTtlzRecDLG*>(&open);
            if (shown == nullptr) {
                return false;
            }
            map = shown->GetDlgItem(c.map)->GetWidget()->geometry();
            const QWidget* label = shown->GetDlgItem(CTtlzRecDLG::kIdcMapNote)->GetWidget();
            note = label->geometry();
            noteShown = label->isVisible();
            noteText = test_progress::ItemText(*shown, CTtlzRecDLG::kIdcMapNote);
            shown->PostMessage(WM_COMMAND, IDOK, 0);
            return true;
        });
        report.DoModal();
        SetPageEngine(PageEngine());
        EXPECT_TRUE(noteShown);
        EXPECT_EQ(noteText, "※この地図は、国土地理院の電子地形図(タイル)を加工して作成しています");
        EXPECT_FALSE(note.intersects(map))
            << "note " << note.y() << ".." << note.bottom() << ", map " << map.y() << ".." << map.bottom();
        EXPECT_GT(note.top(), map.bottom());
        EXPECT_LE(note.top() - map.bottom(), 10) << "right under the map";
        EXPECT_EQ(note.left(), map.left());
        EXPECT_EQ(note.width(), map.width());
    }
}

} // namespace report_sample_test
