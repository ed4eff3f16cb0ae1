// A history of two drives whose recorder was set to another picture size in between, played in
// the main window: a selection in the play list jumps to the start of that log, and the window
// follows the picture size of the log it jumped to, as a click in the overview graph does. The
// overview fills the wide pane of the group's history layout.
#include "app/main_control_ids.h"
#include "cardformat/card_model_table.h"
#include "platform/ui/dc.h"
#include "platform/ui/list_box.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/playback/history_card.h"

#include <QCursor>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace history_jumps_test {

using namespace mainwnd;
using history_tests::TwoDrives;

class HistoryJumps : public test_player::PlayerTest {
protected:
    // The four logs of the two drives on a card; drive B records 640 x 480 pictures.
    std::string WriteCard() {
        fixtures::CardImage::Options options;
        options.sectors = 1u << 18;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 120000;
        options.eventSectors = 60000;
        options.logSectors = 256;
        fixtures::CardImage card(cardDir_.file("history.img"), options);
        drives_.widthB = 640;
        drives_.heightB = 480;
        std::uint32_t word = 0x50440001;
        drives_.Build(card, [&](std::vector<fixtures::RecordedAreaPlan> areas) {
            std::vector<fixtures::RecordedAreaPlace> places;
            for (std::size_t a = 0; a < areas.size(); ++a) {
                areas[a].areaWord = word;
                areas[a].continuesPrevious = a > 0;
                areas[a].continuedNext = a + 1 < areas.size();
                places.push_back(card.AddRecordedArea(areas[a]));
            }
            ++word;
            return places;
        });
        card.Write();
        return card.path();
    }

    // Opens the card and loads its four logs into the history screen.
    void LoadAllLogs(CPexorin_MFCDlg& main, const std::string& card) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kHistoryTab);
        for (int row = 0; row < 4; ++row) {
            test_open::SetRowChecked(main, row, true);
        }
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        ASSERT_EQ(main.GetScreenMode(), 3);
    }

    static void SelectPlayListRow(CPexorin_MFCDlg& main, int row) {
        auto* list = dynamic_cast<CListBox*>(main.GetDlgItem(kPlayList));
        ASSERT_NE(list, nullptr);
        list->SetCurSel(row);
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kPlayList, LBN_SELCHANGE), 0);
    }

    fixtures::TempDir cardDir_;
    TwoDrives drives_;
};

TEST_F(HistoryJumps, APlayListJumpFollowsThePictureSizeOfItsLog) {
    const std::string card = WriteCard();
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        ASSERT_NO_FATAL_FAILURE(LoadAllLogs(main, card));
        ASSERT_EQ(main.GetPlayListRecords().size(), 4u);
        // The play list holds the logs in list order: drive A's two, then drive B's two.
        const struct {
            int row;
            DWORD width;
            DWORD height;
        } jumps[] = {{2, 640, 480}, {1, 320, 240}, {3, 640, 480}, {0, 320, 240}};
        for (const auto& jump : jumps) {
            SCOPED_TRACE(jump.row);
            SelectPlayListRow(main, jump.row);
            EXPECT_EQ(main.GetCurrentFrame(), static_cast<DWORD>(TwoDrives::kStarts[jump.row]));
            EXPECT_EQ(main.GetPlayData().GetFrameWidth(), jump.width);
            EXPECT_EQ(main.GetPlayData().GetFrameHeight(), jump.height);
            // The view is made again for the log's pictures: a view of the other size would cut
            // them or show them in a corner.
            EXPECT_EQ(main.GetMainView().GetFrameTextureWidth(), static_cast<int>(jump.width));
            EXPECT_EQ(main.GetMainView().GetFrameTextureHeight(), static_cast<int>(jump.height));
        }
        Click(main, kClose);
    });
}

// The group's history layout gives the overview a pane 950 wide: its grid, its traces and a click
// on it span the whole pane. Minimising draws the overview whole, whatever was left in its pane.
TEST_F(HistoryJumps, TheOverviewFillsItsWidePaneAndMinimisingDrawsItWhole) {
    const std::string card = WriteCard();
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        ASSERT_NO_FATAL_FAILURE(LoadAllLogs(main, card));
        CWnd* pane = main.GetDlgItem(kLogGraph);
        ASSERT_EQ(pane->GetWidget()->width(), 950);
        EXPECT_EQ(main.GetGraph().GetOverviewWidth(), 950);
        auto shown = [&] {
            return pane->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        auto gridAt = [](const QImage& image, int x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) == qRgb(80, 80, 80)) {
                    return true;
                }
            }
            return false;
        };
        main.Invalidate(FALSE);
        main.UpdateWindow();
        const QImage drawn = shown();
        for (int x : {237, 475, 711}) {
            EXPECT_TRUE(gridAt(drawn, x)) << "no grid line at " << x;
        }
        // Half way along the pane is half way through the 15 records: the 8th, in the second log.
        QCursor::setPos(pane->GetWidget()->mapToGlobal(QPoint(475, 5)));
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kLogGraph, 0), 0);
        EXPECT_EQ(main.GetCurrentFrame(), 7u);

        // Whatever the pane was left showing, the overview is drawn whole before the window goes down.
        {
            CClientDC dc(pane);
            dc.FillSolidRect(0, 0, 950, 119, RGB(0, 0, 0));
        }
        ASSERT_FALSE(gridAt(shown(), 475));
        Click(main, kMinimize);
        const QImage minimised = shown();
        for (int x : {237, 475, 711}) {
            EXPECT_TRUE(gridAt(minimised, x)) << "no grid line at " << x;
        }
        main.ShowWindow(SW_RESTORE);
        Click(main, kClose);
    });
}

} // namespace history_jumps_test
