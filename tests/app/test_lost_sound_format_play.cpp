// The bundled WLM-34 and VT-59 samples played in the main window with start headers the card
// cannot read from before the open. Where another header of the card names the sound's format the
// recording plays with its sound in the format it was recorded in, without a word; where none
// does, the load (and the play list's choice of another recording) says once, naming the
// recording, that it plays without sound, and no view or transport opens a sound output that
// would play its blocks in a format guessed for them.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/sound/null_sound_sink.h"
#include "platform/sound/sound_sink.h"
#include "platform/ui/list_box.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lost_sound_format_play_test {

using namespace mainwnd;
namespace pm = playmode;
using fixtures::FailingSectors;
using fixtures::SampleCard;

constexpr const char* kSoundLostLead =
    "次の記録は音声の形式を読み込めなかったため、音声を除いて再生します。\n";
// The open passes each lost header in reads by the doublings of its length; the loads, the play
// list's pick and the plays read none of them again.
constexpr int kMostFailedReads = 64;

std::string Image(const char* name) {
    return std::string(CORVANE_SAMPLE_DIR) + "/" + name;
}

// The formats of the sound outputs the window's players opened, in order.
class OpenedOutputs {
public:
    std::vector<SoundFormat> Formats() const {
        std::lock_guard lock(mutex_);
        return formats_;
    }
    void Add(const SoundFormat& format) {
        std::lock_guard lock(mutex_);
        formats_.push_back(format);
    }

private:
    mutable std::mutex mutex_;
    std::vector<SoundFormat> formats_;
};

// A sink without a device that notes the format of each ring it opens on.
class NotingSink : public CNullSoundSink {
public:
    explicit NotingSink(std::shared_ptr<OpenedOutputs> opened)
        : CNullSoundSink(Pacing::SteadyClock), opened_(std::move(opened)) {}
    ~NotingSink() override { CloseSink(); }

    bool Open(std::shared_ptr<CSoundBuffer> buffer) override {
        const SoundFormat format = buffer->GetFormat();
        if (!CNullSoundSink::Open(std::move(buffer))) {
            return false;
        }
        opened_->Add(format);
        return true;
    }

private:
    std::shared_ptr<OpenedOutputs> opened_;
};

// Which start headers of the card cannot be read.
enum class Lost {
    None,
    FirstStart, // the start header of the first recording of the list played
    EveryStart, // the start header of every area of every recording
};

struct Case {
    const char* what;
    const char* image;
    std::uint32_t headerSectors; // a start header's length: the WLM-34 writes it twice
    bool event;
    Lost lost;
};

// What the intact card tells of a recording: the time its list entry names it by and the format
// its headers give its sound.
struct Intact {
    CTime named;
    SoundFormat sound;
};

class LostSoundFormatPlay : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Image(SampleCard::kRawImage)) ||
            !std::filesystem::exists(Image(SampleCard::kWlmImage))) {
            GTEST_SKIP() << "the sample cards are not built";
        }
    }
    ~LostSoundFormatPlay() override { SetSoundSinkFactory({}); }

    // The intact card's first two recordings of the list, and the sectors of the start headers
    // the case loses.
    static std::vector<Intact> ReadIntact(const Case& c, std::vector<FailingSectors::FileBytes>& dead) {
        std::vector<Intact> intact;
        CCardReader reader;
        CPlayData data;
        const std::string path = Image(c.image);
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        const CRawCardData& card = data.GetRawCard();
        const CUnitArray<CQLRecList>& played = c.event ? card.GetEventList() : card.GetNormalList();
        EXPECT_GE(played.GetSize(), 2);
        const auto lose = [&](const CQLAreaDat& area) {
            const std::uint64_t header = area.GetFirstSector();
            dead.push_back({path, header * 512, (header + c.headerSectors) * 512 - 1});
        };
        if (c.lost == Lost::FirstStart) {
            lose(played.GetAt(0).GetAreas()[0]);
        } else if (c.lost == Lost::EveryStart) {
            for (const CUnitArray<CQLRecList>* list : {&card.GetNormalList(), &card.GetEventList()}) {
                for (const CQLRecList& recording : *list) {
                    for (const CQLAreaDat& area : recording.GetAreas()) {
                        lose(area);
                    }
                }
            }
        }
        const BYTE type = c.event ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal;
        for (WORD i = 0; i < 2; ++i) {
            Intact recording;
            recording.named = data.GetEntryStartTime(i, type);
            data.SelectRecording(type, i);
            EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
            EXPECT_TRUE(data.HasAudio());
            recording.sound = {data.GetAudioChannels(), DWORD{data.GetAudioRate()} * 100,
                               data.GetAudioBits()};
            data.StopBackgroundWork();
            intact.push_back(recording);
        }
        return intact;
    }

    static std::string SoundLostText(const Case& c, const Intact& recording) {
        return kSoundLostLead + std::string(c.event ? "イベント記録 " : "常時録画 ") +
               recording.named.Format("%Y/%m/%d %H:%M:%S").ToUtf8();
    }

    // Presses each of the transport's plays in the view shown, from the middle of the recording,
    // and stops it again.
    void PressEveryPlay(CPexorin_MFCDlg& main, const std::shared_ptr<OpenedOutputs>& opened) {
        for (const int button : {kPlay, kReverse, kFastForward, kFastReverse}) {
            SCOPED_TRACE("button " + std::to_string(button));
            main.SendMessage(kMsgSliderButton, 320, 0);
            Click(main, button);
            EXPECT_NE(main.GetPlayMode(), pm::kStopped) << "the press did not play";
            EXPECT_NE(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
            Click(main, kPause);
            EXPECT_TRUE(
                WaitUntil([&] { return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning(); }));
            EXPECT_TRUE(opened->Formats().empty()) << "a sound output opened";
        }
    }
};

// Each case loads the first recording of its list, then picks the second in the play list: the
// load and the pick each say that the recording plays without sound where nothing names its
// format, and nothing else; the sound plays, in the intact card's format, where a header names it.
TEST_F(LostSoundFormatPlay, ARecordingWhoseSoundFormatNoHeaderNamesPlaysSilentAndSaysSo) {
    const Case cases[] = {
        {"WLM-34 continuous, intact", SampleCard::kWlmImage, 2, false, Lost::None},
        {"WLM-34 continuous, the first recording's start header lost", SampleCard::kWlmImage, 2, false,
         Lost::FirstStart},
        {"WLM-34 continuous, every start header lost", SampleCard::kWlmImage, 2, false, Lost::EveryStart},
        {"WLM-34 event, every start header lost", SampleCard::kWlmImage, 2, true, Lost::EveryStart},
        {"VT-59 continuous, the first recording's start header lost", SampleCard::kRawImage, 1, false,
         Lost::FirstStart},
        {"VT-59 continuous, every start header lost", SampleCard::kRawImage, 1, false, Lost::EveryStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FailingSectors::FileBytes> dead;
        const std::vector<Intact> intact = ReadIntact(c, dead);
        ASSERT_EQ(intact.size(), 2u);
        const bool silent = c.lost == Lost::EveryStart;
        auto opened = std::make_shared<OpenedOutputs>();
        SetSoundSinkFactory([opened] { return std::make_unique<NotingSink>(opened); });
        std::optional<FailingSectors> failing;
        if (!dead.empty()) {
            failing.emplace(dead, EIO);
        }
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            {
                test_progress::ScriptedPresenter prompts;
                Open(main, Image(c.image));
            }
            ASSERT_TRUE(main.IsSourceLoaded());
            if (c.event) {
                Click(main, kEventTab);
            }
            test_open::SetRowChecked(main, 0, true);
            test_open::SetRowChecked(main, 1, true);
            for (int row = 0; row < 2; ++row) {
                SCOPED_TRACE("recording " + std::to_string(row + 1));
                test_progress::ScriptedPresenter prompts;
                if (row == 0) {
                    Click(main, kLoad);
                } else {
                    auto* list = dynamic_cast<CListBox*>(main.GetDlgItem(kPlayList));
                    ASSERT_NE(list, nullptr);
                    list->SetCurSel(1);
                    main.SendMessage(WM_COMMAND, MAKEWPARAM(kPlayList, LBN_SELCHANGE), 0);
                }
                ASSERT_TRUE(main.IsRecordingLoaded());
                const std::vector<std::string> told =
                    silent ? std::vector<std::string>{SoundLostText(c, intact[row])}
                           : std::vector<std::string>{};
                EXPECT_EQ(prompts.Texts(), told);
                for (const PromptRequest& request : prompts.Requests()) {
                    EXPECT_EQ(request.caption.ToUtf8(), "ファイルの読み込み");
                }
                EXPECT_EQ(main.GetRecordingFormat().hasAudio, !silent);
                const std::vector<SoundFormat> formats = opened->Formats();
                if (silent) {
                    EXPECT_TRUE(formats.empty()) << "a sound output opened";
                    continue;
                }
                // One output a recording, in the format the intact card's headers give its sound.
                ASSERT_EQ(formats.size(), static_cast<std::size_t>(row + 1));
                EXPECT_EQ(formats.back().samplesPerSec, intact[row].sound.samplesPerSec);
                EXPECT_EQ(formats.back().channels, intact[row].sound.channels);
                EXPECT_EQ(formats.back().bitsPerSample, intact[row].sound.bitsPerSample);
                // Play is led by the sound once its output has the first blocks.
                Click(main, kPlay);
                EXPECT_TRUE(
                    WaitUntil([&] { return main.GetFrameTimerProc() == FrameTimerProc::PlayWithSound; }));
                Click(main, kPause);
                EXPECT_TRUE(WaitUntil(
                    [&] { return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning(); }));
            }
            if (silent) {
                // No view plays the sound either: the layout the recording opens in, one picture, the
                // 16-split.
                std::set<BYTE> screens{main.GetScreenMode()};
                PressEveryPlay(main, opened);
                for (const int view : {kSingle, kSplit16}) {
                    SCOPED_TRACE("view " + std::to_string(view));
                    Click(main, view);
                    screens.insert(main.GetScreenMode());
                    PressEveryPlay(main, opened);
                }
                // A recording of one camera opens in the one-picture view already.
                const bool twoCameras = (main.GetPlayData().GetChannelMask() & 0x2) != 0;
                EXPECT_EQ(screens.size(), twoCameras ? 3u : 2u) << "a view button left the screen as it was";
            }
            Click(main, kClose);
        });
        SetSoundSinkFactory({});
        if (failing) {
            EXPECT_GT(failing->FailedReads(), 0) << "the open never met the lost headers";
            EXPECT_LE(failing->FailedReads(), kMostFailedReads);
        }
    }
}

} // namespace lost_sound_format_play_test
