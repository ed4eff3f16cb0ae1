// The G graph of the main window shows only what the card gave: the samples of a raw-layout
// recording arrive while its index fills, and one not read yet is a gap in the traces, never a
// value. On the WLM-34 sample's first event (a pre-event area, then the trigger area) the graph
// comes whole soon after the load, as the VT-59's does, also after a jump to the trigger.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/ui/list_box.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/sample_card.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace graph_samples_test {

using namespace mainwnd;

std::string WlmImage() {
    return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kWlmImage;
}

// Every frame's sample as the healthy card gives it to a data set that steps through the whole
// recording.
std::vector<CGraphPanel::Sample> IntactSamples(BYTE type, WORD index) {
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(WlmImage()), 1, CRawCardData::kCardSource, &reader);
    EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    data.SelectRecording(type, index);
    EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(type & 0xF0)), 1);
    const DWORD frames = data.GetFrameCount();
    for (DWORD f = 0; f < frames; ++f) {
        DWORD at = f;
        EXPECT_TRUE(data.StepFrameAllCameras(at, type, 0)) << f;
    }
    data.StopBackgroundWork();
    std::vector<CGraphPanel::Sample> samples;
    for (DWORD f = 0; f < frames; ++f) {
        samples.push_back({data.GetAccelXSamples(type)[f], data.GetAccelYSamples(type)[f],
                           data.GetAccelZSamples(type)[f], data.GetFrameTimes(type)[f]});
        EXPECT_NE(samples.back().time, 0) << "the healthy card gives frame " << f;
    }
    return samples;
}

class GraphSamples : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(WlmImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }
};

// Loaded from the event list, and jumped from the trigger list to the event's trigger at once: at
// every turn of the window's events, each sample the graph shows is the card's own for that frame,
// and the graph is whole once the index workers have read the recording. No wait asks for a
// speed: the test looks until every sample is there.
TEST_F(GraphSamples, TheGraphShowsOnlyWhatTheCardGave) {
    const BYTE type = CPlayData::kTypeRawEvent;
    const std::vector<CGraphPanel::Sample> intact = IntactSamples(type, 0);
    ASSERT_FALSE(intact.empty());
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jumped to the trigger" : "loaded");
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, WlmImage());
            ASSERT_TRUE(main.IsSourceLoaded());
            Click(main, kEventTab);
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            ASSERT_EQ(main.GetListState(), type);
            const CGraphPanel& graph = main.GetGraph();
            ASSERT_EQ(graph.GetSampleCount(), intact.size());
            // The samples shown now; a value the card did not give fails the test.
            const auto shown = [&] {
                std::size_t count = 0;
                for (UINT i = 0; i < graph.GetSampleCount(); ++i) {
                    const std::optional<CGraphPanel::Sample> sample = graph.GetShownSample(i);
                    if (!sample) {
                        continue;
                    }
                    ++count;
                    const CGraphPanel::Sample& card = intact[i];
                    EXPECT_TRUE(sample->x == card.x && sample->y == card.y && sample->z == card.z &&
                                sample->time == card.time)
                        << "sample " << i << ": " << sample->x << ", " << sample->y << ", " << sample->z
                        << " at " << sample->time << " where the card gave " << card.x << ", " << card.y
                        << ", " << card.z << " at " << card.time;
                    if (::testing::Test::HasFailure()) {
                        return intact.size() + 1;
                    }
                }
                return count;
            };
            shown();
            if (jump) {
                Click(main, kTriggerDisplay);
                auto* triggers = dynamic_cast<CListBox*>(main.GetDlgItem(kTriggerList));
                ASSERT_NE(triggers, nullptr);
                triggers->SetCurSel(0);
                main.SendMessage(WM_COMMAND, MAKEWPARAM(kTriggerList, LBN_SELCHANGE), 0);
                Click(main, kTriggerDisplay);
                ASSERT_GT(main.GetCurrentFrame(), 0u);
                shown();
            }
            EXPECT_TRUE(WaitUntil([&] { return shown() >= intact.size(); }))
                << "the graph holds " << shown() << " of the recording's " << intact.size() << " samples";
            Click(main, kClose);
        });
    }
}

} // namespace graph_samples_test
