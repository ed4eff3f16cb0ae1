// The main window's layouts around a loaded recording: a model chosen while a recording plays
// closes it before the model's layout goes up, the open command stops playback before its picker,
// the graph fills the pane each layout gives it and a click on it lands on the frame under the
// cursor, the side pane places the other camera's picture by that camera's geometry, and the graph
// scale and the view left turned are written at exit and come back at the next start. The buttons
// each play layout shows, the history screen's picture gone with 閉じる, and the map of a model
// chosen after a WLM recording.
#include "app/main_control_ids.h"
#include "cardformat/card_model_table.h"
#include "platform/core/app_messages.h"
#include "platform/ui/list_box.h"
#include "platform/web/null_page_engine.h"
#include "platform/web/page_view.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/sample_card.h"
#include "tests/playback/history_card.h"
#include "views/image_button.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>

namespace window_layouts_test {

using namespace mainwnd;
namespace pm = playmode;
using test_player::Format;
using test_player::PlayerTest;
using test_player::PlayerWindow;

class WindowLayouts : public PlayerTest {
protected:
    static void Command(CPexorin_MFCDlg& main, UINT id) { main.SendMessage(WM_COMMAND, id, 0); }
    static bool Visible(const CWnd& main, int id) {
        const CWnd* item = main.GetDlgItem(id);
        return item != nullptr && item->IsWindowVisible() != FALSE;
    }
    static bool Selected(const CWnd& main, int id) {
        const auto* tab = dynamic_cast<const CImageTab*>(main.GetDlgItem(id));
        return tab != nullptr && tab->GetSelected() != FALSE;
    }
    static CRect ClientRectOf(const CWnd& main, int id) {
        CRect rect;
        main.GetDlgItem(id)->GetWindowRect(&rect);
        main.ScreenToClient(&rect);
        return rect;
    }
    // Handles the window's events for a while, as the frame clock would go on ticking.
    static void RunEventsFor(std::chrono::milliseconds period) {
        const auto end = std::chrono::steady_clock::now() + period;
        while (std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // What a control shows now.
    static QImage Shown(const CWnd& main, int id) {
        return main.GetDlgItem(id)->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A click on a control at x pixels from its left edge.
    static void ClickAt(CPexorin_MFCDlg& main, int id, int x) {
        QWidget* pane = main.GetDlgItem(id)->GetWidget();
        QCursor::setPos(pane->mapToGlobal(QPoint(x, 5)));
        main.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
};

// The dotted grid of the graphs.
constexpr QRgb kGridColour = qRgb(80, 80, 80);

bool ColumnHasGrid(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) == kGridColour) {
            return true;
        }
    }
    return false;
}

TEST_F(WindowLayouts, AModelChosenWhilePlayingClosesTheRecordingBeforeItsLayout) {
    const struct {
        UINT command;
        DWORD group;
        CRect picture;
        const char* what;
    } cases[] = {
        {428, 0x2000, CRect(14, 71, 1014, 551), "JX-35"},
        {435, 0x3000, CRect(45, 70, 530, 760), "RK-43"},
        {402, 0, CRect(14, 71, 655, 551), "VT-17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Click(main, kPlay);
            ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() > 2; }));
            Command(main, c.command);
            EXPECT_FALSE(main.IsRecordingLoaded());
            EXPECT_FALSE(main.IsFrameTimerRunning());
            EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
            EXPECT_EQ(SpeedLabel(main), "");
            EXPECT_TRUE(Visible(main, kFileList));
            EXPECT_FALSE(Visible(main, kPlayList));
            EXPECT_FALSE(Visible(main, kClose));
            EXPECT_EQ(main.GetModelCode() & 0x3000, c.group);
            EXPECT_EQ(ClientRectOf(main, kPicture), c.picture);
            // Nothing moves on behind the new layout.
            const DWORD at = main.GetCurrentFrame();
            RunEventsFor(std::chrono::milliseconds(200));
            EXPECT_EQ(main.GetCurrentFrame(), at);
            // The recording loads again under the new model.
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            EXPECT_TRUE(main.IsRecordingLoaded());
        });
    }
}

TEST_F(WindowLayouts, TheOpenCommandStopsPlaybackBeforeItsPicker) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kPlay);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() > 2; }));
        const std::size_t asked = picker_.prompts.size();
        // No place is queued: the picker is cancelled and the recording stays, stopped.
        Click(main, kOpenFolder);
        EXPECT_EQ(picker_.prompts.size(), asked + 1);
        EXPECT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        EXPECT_EQ(SpeedLabel(main), "");
        const DWORD at = main.GetCurrentFrame();
        RunEventsFor(std::chrono::milliseconds(200));
        EXPECT_EQ(main.GetCurrentFrame(), at);
        // Play goes on from there.
        Click(main, kPlay);
        EXPECT_EQ(main.GetPlayMode(), pm::kForward);
        EXPECT_EQ(SpeedLabel(main), "x1");
        Click(main, kPause);
    });
}

TEST_F(WindowLayouts, TheGraphFillsItsPaneInEachLayoutAndAClickLandsUnderTheCursor) {
    const struct {
        UINT command; // 0: the card's own model
        int width;
        const char* what;
    } cases[] = {
        {0, 384, "standard"},
        {428, 251, "JX-35"},
        {451, 251, "GNT-60"},
        {435, 384, "RK-43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, test_open::BuiltSources().card);
            ASSERT_TRUE(main.IsSourceLoaded());
            if (c.command != 0) {
                Command(main, c.command);
            }
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            main.SendMessage(kMsgGraphSamplesComplete, 0, 0);
            const CGraphPanel& graph = main.GetGraph();
            EXPECT_EQ(graph.GetScrollingWidth(), c.width);
            // The grid's vertical lines stand at the quarters of the pane.
            main.UpdateWindow();
            const QImage shown = Shown(main, kGraphPane);
            for (int x : {c.width / 4, c.width / 2, (c.width / 4) * 3}) {
                EXPECT_TRUE(ColumnHasGrid(shown, x)) << "no grid line at " << x;
            }
            // The whole recording fits the pane: a click lands on the frame under the cursor.
            const DWORD frames = main.GetRecordingFormat().frameCount;
            ASSERT_GT(frames, 10u);
            ASSERT_GE(graph.GetWindowLength(), graph.GetSampleCount());
            for (int x : {c.width / 4, c.width / 2, c.width - 1}) {
                ClickAt(main, kGraphPane, x);
                EXPECT_NEAR(static_cast<double>(main.GetCurrentFrame()),
                            static_cast<double>(x) * frames / c.width, 1.0)
                    << "a click at " << x << " of " << frames << " frames";
            }
            Click(main, kClose);
        });
    }
}

// The other camera of the two-camera screens goes into the 349 x 263 side pane: as it was built at
// (16, 135 - height / 2), moved by (16, 15) when mirrored or turned by 180 degrees, and over the
// whole pane when zoomed.
TEST_F(WindowLayouts, TheSidePanePlacesTheOtherCameraByItsGeometry) {
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        Click(main, kSurroundRing);
        ASSERT_EQ(main.GetScreenMode(), 11);
        const auto picture = main.GetPlayData().GetSubPictureBitmap(0);
        ASSERT_TRUE(picture && picture->IsBitmap());
        const QImage built = QImage(picture->GetBytes().data(), picture->GetWidth(), picture->GetHeight(),
                                    static_cast<qsizetype>(picture->GetStride()), QImage::Format_BGR888)
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_LE(built.height(), 263);
        main.Invalidate(FALSE);
        main.UpdateWindow();
        QImage shown = Shown(main, kSecondCameraPane);
        // The pane shows 347 of the surface's 349 columns.
        ASSERT_EQ(shown.height(), 263);
        const int paneWidth = shown.width();
        // As built: pixel for pixel from (16, 135 - h / 2), as far as the pane reaches.
        const int top = 135 - built.height() / 2;
        int differing = 0;
        for (int y = 0; y < built.height() && top + y < 263; ++y) {
            for (int x = 0; x < built.width() && 16 + x < paneWidth; ++x) {
                differing += shown.pixel(16 + x, top + y) != built.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << "the picture as built stands elsewhere";

        // Mirrored: the geometry's place in a 320 x 240 view, moved by (16, 15).
        Command(main, 525);
        ASSERT_EQ(main.GetGeometry().GetCameraMode(0) & 0xF, 0x4);
        main.Invalidate(FALSE);
        main.UpdateWindow();
        shown = Shown(main, kSecondCameraPane);
        const ViewBox d = main.GetGeometry().ExtraCamera(0)->destRect;
        const int left = 16 + std::min(d.x, d.x + d.w);
        const int upper = 15 + std::min(d.y, d.y + d.h);
        const int right = left + std::abs(d.w);
        const int lower = upper + std::abs(d.h);
        auto lit = [&](int x0, int y0, int x1, int y1) {
            int count = 0;
            for (int y = std::max(y0, 0); y < std::min(y1, 263); ++y) {
                for (int x = std::max(x0, 0); x < std::min(x1, paneWidth); ++x) {
                    count += (shown.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
                }
            }
            return count;
        };
        EXPECT_EQ(lit(0, 0, paneWidth, upper), 0) << "above the moved place";
        EXPECT_EQ(lit(0, lower, paneWidth, 263), 0) << "below the moved place";
        EXPECT_EQ(lit(0, 0, left, 263), 0) << "left of the moved place";
        EXPECT_GT(lit(left, lower - 8, right, lower), 0) << "the picture's last rows";
        EXPECT_GT(lit(right - 8, upper, right, lower), 0) << "the picture's last columns";

        // Zoomed: the destination is the pane's own, not cut 320 wide.
        Command(main, 525);
        Command(main, 527);
        ASSERT_EQ(main.GetGeometry().GetCameraMode(0) & 0x8, 0x8);
        main.Invalidate(FALSE);
        main.UpdateWindow();
        shown = Shown(main, kSecondCameraPane);
        const ViewBox z = main.GetGeometry().ExtraCamera(0)->destRect;
        const int zoomRight = std::max(z.x, z.x + z.w);
        ASSERT_GT(zoomRight, 336) << "a zoomed picture reaching past a 320 wide box at 16";
        EXPECT_GT(lit(337, 0, std::min(zoomRight, paneWidth), 263), 0) << "cut at 320 wide";
        EXPECT_GT(lit(std::max(z.x, 0), 0, std::max(z.x, 0) + 4, 263), 0) << "moved to the right";
        Click(main, kClose);
    });
}

TEST_F(WindowLayouts, TheGraphScaleAndTheTurnedViewComeBackAtTheNextStart) {
    BYTE mode = 0;
    int angle = 0;
    {
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Click(main, kGraphShrink);
            Click(main, kGraphShrink);
            ASSERT_EQ(main.GetGraph().GetScale(), 4);
            // Flipped, and the window closed with the recording still open.
            Command(main, 506);
            mode = static_cast<BYTE>(main.GetGeometry().GetMainMode() & 0x7);
            angle = main.GetGeometry().MainCamera().angle;
            ASSERT_EQ(mode & 0x3, 0x2);
            ASSERT_EQ(angle, 180);
        });
    }
    const std::string written = ReadFile(dir_.file("pcsw.ini"));
    EXPECT_NE(written.find("[GVSz] 4\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[RSTS] " + std::to_string(mode) + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[RAng] 180, 0\r\n"), std::string::npos) << written;
    PlayerWindow again;
    again.Script().ScriptFormat(Format(100));
    again.Script().ScriptFrameMoves();
    Run(again, [&](CPexorin_MFCDlg& main) {
        EXPECT_EQ(main.GetGraph().GetScale(), 4);
        EXPECT_EQ(main.GetGeometry().GetSavedModes(), mode);
        EXPECT_EQ(main.GetGeometry().GetSavedAngle(), angle);
        // The next recording opens flipped as it was left.
        LoadCardRecordings(main, {0});
        EXPECT_EQ(main.GetGeometry().GetMainMode() & 0x7, mode);
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, angle);
        Click(main, kClose);
    });
}

namespace {

std::uint32_t StoredIdOf(int model) {
    return FindCardModelByNumber(model)->storedId;
}

// A card image of 128 MiB formatted for a model, as these tests' cards are.
fixtures::CardImage::Options CardOptionsOf(int model) {
    fixtures::CardImage::Options options;
    options.sectors = 1u << 18;
    options.storedModelId = StoredIdOf(model);
    options.normalSectors = 120000;
    options.eventSectors = 60000;
    options.logSectors = 256;
    return options;
}

// The history tests' card of two drives of a two-camera recorder of a model, with its logs; its
// settings name subBlocks extra camera channels.
std::string WriteHistoryCard(const std::string& path, int model, std::uint8_t subBlocks = 1) {
    fixtures::CardImage::Options options = CardOptionsOf(model);
    options.subBlocks = subBlocks;
    fixtures::CardImage card(path, options);
    history_tests::TwoDrives drives;
    std::uint32_t word = 0x50440001;
    drives.Build(card, [&](std::vector<fixtures::RecordedAreaPlan> areas) {
        std::vector<fixtures::RecordedAreaPlace> places;
        for (fixtures::RecordedAreaPlan& area : areas) {
            area.areaWord = word;
            places.push_back(card.AddRecordedArea(area));
        }
        ++word;
        return places;
    });
    card.Write();
    return card.path();
}

// A card of one recording of a model, of one camera or two, whose frames carry a position near
// Tokyo Station.
void WritePositionCard(const std::string& path, int model, int cameras) {
    fixtures::CardImage image(path, CardOptionsOf(model));
    fixtures::RecordedAreaPlan plan;
    plan.frames = 8;
    plan.cameras = cameras;
    plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        block.frameInfo.statusWord = 0x0003;
        block.frameInfo.latitude = 35 * 600000 + 408000 + frame;   // 35.68 degrees, in 1/600000
        block.frameInfo.longitude = 139 * 600000 + 459000 + frame; // 139.765 degrees
    };
    image.AddRecordedArea(plan);
    image.Write();
}

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    return sample != nullptr && *sample != '\0' ? sample : (fixtures::SampleCardFolder() + "/sample-raw.img");
}

} // namespace

// The play layout of the 360-degree group has no layout buttons and no tiles of a second column:
// neither the load nor another row of the play list brings "Single", "16分割", 右上 or 右下 up.
TEST_F(WindowLayouts, TheGroup3000PlayLayoutShowsNoLayoutButtons) {
    const struct {
        int cameras;
        const char* what;
    } cases[] = {{1, "one camera"}, {2, "two cameras"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = dir_.file(std::string("rk43-") + std::to_string(c.cameras) + ".img");
        if (c.cameras == 2) {
            fixtures::TwoCameraCard wide;
            wide.storedModelId = StoredIdOf(43);
            wide.surround = false;
            fixtures::WriteTwoCameraCard(card, wide);
        } else {
            WritePositionCard(card, 43, 1);
        }
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadRecordings(main, card, {0});
            ASSERT_EQ(main.GetModelCode() & 0x3000, 0x3000u);
            auto hidden = [&](const char* when) {
                for (int id : {kSingle, kSplit16, kQuadrantUpperRight, kQuadrantLowerRight}) {
                    EXPECT_FALSE(Visible(main, id)) << id << " " << when;
                }
            };
            hidden("after the load");
            auto* list = dynamic_cast<CListBox*>(main.GetDlgItem(kPlayList));
            ASSERT_NE(list, nullptr);
            list->SetCurSel(0);
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kPlayList, LBN_SELCHANGE), 0);
            ASSERT_TRUE(main.IsRecordingLoaded());
            hidden("after the play list's row");
            Click(main, kClose);
        });
    }
}

// The history screen offers the camera tiles for the extra camera channels the card names (its
// settings sub-blocks; the VT-59 sample names one): the four, the first pressed, those of the
// channels enabled, and the first brings the main camera back after another; a card that names
// none shows no tiles, which could only show the logo.
TEST_F(WindowLayouts, TheHistoryScreenShowsTheTilesOfTheCardsCameras) {
    const std::string twoCameras = WriteHistoryCard(dir_.file("vt17-history.img"), 17);
    const std::string noChannels = WriteHistoryCard(dir_.file("vt17-main-only.img"), 17, 0);
    const struct {
        std::string card;
        bool tiles;
        const char* what;
    } cases[] = {{SampleCard(), true, "the VT-59 sample"},
                 {twoCameras, true, "two cameras"},
                 {noChannels, false, "no extra channel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, c.card);
            ASSERT_TRUE(main.IsSourceLoaded());
            Click(main, kHistoryTab);
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            ASSERT_EQ(main.GetScreenMode(), 3);
            ASSERT_EQ(main.GetPlayData().GetChannelCount(), c.tiles ? 1 : 0);
            for (int id = kQuadrantUpperLeft; id <= kQuadrantLowerRight; ++id) {
                EXPECT_EQ(Visible(main, id), c.tiles) << id;
            }
            if (c.tiles) {
                const bool enabled[] = {true, true, false, false};
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(main.GetDlgItem(kQuadrantUpperLeft + i)->IsWindowEnabled() != FALSE, enabled[i])
                        << kQuadrantUpperLeft + i;
                }
                EXPECT_TRUE(Selected(main, kQuadrantUpperLeft));
                EXPECT_EQ(main.GetCurrentCameraRow(), 0);
                Click(main, kQuadrantUpperRight);
                EXPECT_EQ(main.GetCurrentCameraRow(), 1);
                Click(main, kQuadrantUpperLeft);
                EXPECT_EQ(main.GetCurrentCameraRow(), 0);
                EXPECT_TRUE(main.GetPlayData().GetFrameBitmap()) << "the main camera's picture is back";
            }
            Click(main, kClose);
            for (int id = kQuadrantUpperLeft; id <= kQuadrantLowerRight; ++id) {
                EXPECT_FALSE(Visible(main, id)) << id << " after 閉じる";
            }
        });
    }
}

// The small picture of the history screens of groups 2000 and 3000 goes with 閉じる and stays
// gone when another model is chosen.
TEST_F(WindowLayouts, TheHistoryPictureGoesWithTheClose) {
    const struct {
        int model;
        UINT next; // the model command chosen after the close
        const char* what;
    } cases[] = {{35, 435, "JX-35, then RK-43"}, {43, 428, "RK-43, then JX-35"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card =
            WriteHistoryCard(dir_.file("history-" + std::to_string(c.model) + ".img"), c.model);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_EQ(main.GetModelNumber(), c.model);
            Click(main, kHistoryTab);
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            ASSERT_EQ(main.GetScreenMode(), 3);
            main.UpdateWindow();
            QApplication::processEvents();
            ASSERT_TRUE(Visible(main, kSecondPicture)) << "the history picture is shown";
            Click(main, kClose);
            main.UpdateWindow();
            QApplication::processEvents();
            EXPECT_FALSE(Visible(main, kSecondPicture)) << "after 閉じる";
            Command(main, c.next);
            main.UpdateWindow();
            QApplication::processEvents();
            EXPECT_FALSE(Visible(main, kSecondPicture)) << "after the next model";
            EXPECT_TRUE(Visible(main, kPicture));
        });
    }
}

// A WLM recording lends its model's code the position bit while it plays; after it, a model chosen
// with position texts gets them and its map back, whether the recording was closed first or the
// model command closed it.
TEST_F(WindowLayouts, AModelChosenAfterAWlmRecordingShowsItsMap) {
    const std::string card = dir_.file("wlm.img");
    WritePositionCard(card, 34, 2);
    test_app::LoopbackServer host(test_app::LoopbackServer::Reply::Silent);
    test_app::ScopedEnv mapHost("CORVANE_MAP_HOST", ("127.0.0.1:" + std::to_string(host.Port())).c_str());
    // The map pane is what counts here, not the page in it: a page engine without a browser.
    SetPageEngine(NullPageEngine(std::make_shared<NullPageLog>()));
    struct EngineBack {
        ~EngineBack() { SetPageEngine(PageEngine()); }
    } engineBack;
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "閉じる first" : "the model command closes");
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            ASSERT_TRUE(WaitUntil([&] { return main.HasInternet(); }));
            LoadRecordings(main, card, {0});
            ASSERT_EQ(main.GetModelNumber(), 34);
            ASSERT_NE(main.GetModelCode() & 0x4, 0u) << "the WLM recording's positions";
            if (closeFirst) {
                Click(main, kClose);
            }
            Command(main, 450); // VT-59, a model with speed and position
            ASSERT_FALSE(main.IsRecordingLoaded());
            EXPECT_EQ(main.GetModelCode(), 0x464Fu);
            EXPECT_NE(main.GetMapFlags() & 0x2, 0) << "the model's position capability";
            for (int id : {kSpeed, kLatitude, kLongitude}) {
                EXPECT_TRUE(Visible(main, id)) << id;
            }
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            EXPECT_NE(main.GetPaneState() & 0x1, 0) << "the map pane is up";
            EXPECT_TRUE(Visible(main, kMapHostPane));
            EXPECT_FALSE(Visible(main, kSidePane));
            Click(main, kClose);
        });
    }
}

} // namespace window_layouts_test
