// The outputs of the bundled sample card's first continuous recording while the card fails to read
// part of it: two thirds into the recording to the card's end, or a stretch of 64 sectors there,
// armed before the recording opens or during the run. A movie ends at the last frame the card
// gave, holds every frame before it, and says which part of the recording it left out after the
// program's "完了しました"; a still run leaves out the stills the card could not give and names
// them. Each gives up a part it knows unreadable after a few failed reads, and a cancel given
// during a failing read ends the run with nothing left behind.
#include "export/convert_result.h"
#include "export/log_cvt_dlg.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_registry.h"
#include "platform/ui/prompt_service.h"
#include "playback/frame_decoder.h"
#include "playback/play_sequence.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/log_test_sources.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace failing_card_outputs_test {

constexpr BYTE kType = CPlayData::kTypeRawNormal;
// What a copy of the stored H.264 frames of a range that begins between key frames tells.
constexpr const char* kCopyStartLead =
    "H.264の動画は直前のキーフレームからしか再生できないため、指定した範囲の前のキーフレームから変換しまし"
    "た。";
constexpr const char* kMovieLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分から後を"
    "除いて変換しました。";
// A part of the card known unreadable is given up after a bounded number of failed reads: the run
// reads one frame of it (its block, picture and sound, each run read again in halves: about 70
// failed reads), not every frame of it (the whole failing part took 8,517).
constexpr int kMostFailedReads = 100;
// A still run gives the card up after three stills in a row it could not give.
constexpr int kMostFailedStillReads = 3 * kMostFailedReads;

// Answers every box, a question with Yes, and keeps their texts and captions.
class RecordingPresenter : public IPromptPresenter {
public:
    RecordingPresenter() { previous_ = CPromptService::Get().SetPresenter(this); }
    ~RecordingPresenter() override { CPromptService::Get().SetPresenter(previous_); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.text.ToUtf8());
        captions_.push_back(request.caption.ToUtf8());
        return (request.type & 0x0F) == MB_YESNO ? IDYES : IDOK;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<std::string> Captions() const {
        std::lock_guard lock(mutex_);
        return captions_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<std::string> captions_;
    IPromptPresenter* previous_ = nullptr;
};

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
}

class FailingCardOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(SampleImage())), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, info, reader_);
        ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
        ASSERT_GT(data_.GetNormalCount(), 0);
        const CQLRecList& entry = data_.GetRawCard().GetNormalList().GetAt(0);
        const CUnitArray<CQLAreaDat>& areas = entry.GetAreas();
        first_ = areas.GetAt(0).GetFirstSector();
        last_ = areas.GetAt(areas.GetSize() - 1).GetLastSector();
        // Every frame's own time, from the healthy card.
        ASSERT_EQ(play_tests::Open(data_, kType, 0), 1);
        frames_ = data_.GetFrameCount();
        ASSERT_EQ(frames_, 15u * 30u);
        for (DWORD f = 0; f < frames_; ++f) {
            ASSERT_TRUE(data_.UpdateFrameTexts(f, kType)) << f;
            times_.push_back(data_.GetFrameTime());
        }
        start_ = data_.GetStartTime(kType);
    }
    void TearDown() override { play_tests::DrainQueue(); }

    // Opens the recording again, so that its reads go to the card (the reader keeps the run it
    // opened in memory).
    void Reopen() {
        ASSERT_EQ(play_tests::Open(data_, kType, 0), 1);
        DWORD shown = 0;
        data_.SeekFrameAllCameras(shown, kType, 0);
    }

    // The card's failed reads once the recording's index workers have finished: they read the
    // failing part beside the run at whatever pace the machine gives them.
    int SettledFailedReads(const fixtures::FailingSectors& failing) {
        data_.WaitForIndexWorkers();
        return failing.FailedReads();
    }

    std::uint32_t FailFrom() const { return first_ + (last_ - first_) * 2 / 3; }
    std::uint32_t StretchEnd() const { return FailFrom() + 63; }
    std::uint32_t CardEnd() const {
        return static_cast<std::uint32_t>(std::filesystem::file_size(SampleImage()) / 512 - 1);
    }

    // The message of a movie that holds frames [0, kept) of the recording.
    std::string MovieLeftOut(DWORD kept) const {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", (frames_ - kept) / 30.0);
        return std::string(kMovieLead) + "\n常時録画 " + start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
               "（除いた部分：" + times_[kept].Format("%H:%M:%S").ToUtf8() + "～" +
               times_.back().Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）";
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
    fixtures::TempDir out_;
    std::uint32_t first_ = 0;
    std::uint32_t last_ = 0;
    DWORD frames_ = 0;
    std::vector<CTime> times_;
    CTime start_;
};

// Through the dialog and the progress window, each codec: the movie holds the frames the card
// gave, up to the first it could not give where the card gives no more, past a stretch it could
// not give where it does, ffprobe reads it without complaint, and the user is told which part is
// missing before "完了しました".
TEST_F(FailingCardOutputs, AMovieEndsWhereTheCardStopsAndSaysWhatItLeftOut) {
    enum class Arm { BeforeOpen, DuringRun };
    struct Case {
        const char* what;
        int codec;
        bool toTheEnd; // else 64 sectors
        Arm arm;
    };
    const Case cases[] = {
        {"Motion JPEG, failing to the card's end", CMovNCvtDLG::kIdcMotionJpeg, true, Arm::BeforeOpen},
        {"Motion JPEG, a stretch failing", CMovNCvtDLG::kIdcMotionJpeg, false, Arm::BeforeOpen},
        {"Motion JPEG, the card failing after the open", CMovNCvtDLG::kIdcMotionJpeg, true, Arm::DuringRun},
        {"H.264, failing to the card's end", CMovNCvtDLG::kIdcH264, true, Arm::BeforeOpen},
        {"H.264, a stretch failing", CMovNCvtDLG::kIdcH264, false, Arm::BeforeOpen},
        {"H.264, the card failing after the open", CMovNCvtDLG::kIdcH264, true, Arm::DuringRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = out_.file(std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::uint32_t to = c.toTheEnd ? CardEnd() : StretchEnd();
        std::optional<fixtures::FailingSectors> failing;
        if (c.arm == Arm::BeforeOpen) {
            failing.emplace(SampleImage(), FailFrom(), to, EIO);
        }
        Reopen();
        CMovNCvtDLG dialog;
        dialog.m_nFamily = kFamilyRaw;
        dialog.m_pPlayData = &data_;
        dialog.m_strSaveFolder = CString::FromUtf8(folder);
        if (c.arm == Arm::DuringRun) {
            dialog.m_frameHook = [&](DWORD offset) {
                if (offset == 100) {
                    failing.emplace(SampleImage(), FailFrom(), to, EIO);
                }
            };
        }
        RecordingPresenter prompts;
        bool started = false;
        test_progress::EnsureQtApplication();
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open != &dialog || started) {
                return false;
            }
            started = true;
            dialog.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264, c.codec);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(c.codec, BN_CLICKED), 0);
            dialog.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString("movie"));
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcStart, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        test_progress::CancelOpenSteps();
        ASSERT_TRUE(failing.has_value());
        // The reader holds the recording's run in memory from the open on: a card that fails
        // after it gives the run whole.
        const bool leavesOut = c.arm == Arm::BeforeOpen;
        const int failedReads = SettledFailedReads(*failing);
        if (leavesOut) {
            EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
        }
        EXPECT_LE(failedReads, kMostFailedReads);

        const std::string path = folder + "/movie_001.avi";
        ASSERT_TRUE(std::filesystem::exists(path));
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(path, "nb_read_frames", "codec_name");
        EXPECT_EQ(probe.err, "");
        ASSERT_EQ(probe.video.rfind("nb_read_frames=", 0), 0u) << probe.video;
        const DWORD kept = static_cast<DWORD>(std::stoul(probe.video.substr(15)));
        EXPECT_GT(kept, 100u);
        failing.reset();
        // The question before a Motion JPEG run, the part left out, the end of the run.
        std::vector<std::string> told = {"完了しました"};
        if (leavesOut && c.toTheEnd) {
            EXPECT_LT(kept, frames_);
            told.insert(told.begin(), MovieLeftOut(kept));
        } else if (leavesOut) {
            // Past a stretch the movie goes on: the stretch (and the frames after it that do not
            // decode before the next key frame) keeps its time as empty pictures, and is named.
            std::vector<DWORD> empty;
            DWORD frame = 0;
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
                if (chunk.id == "00dc") {
                    if (chunk.data.empty()) {
                        empty.push_back(frame);
                    }
                    ++frame;
                }
            }
            EXPECT_EQ(frame, frames_);
            EXPECT_EQ(kept + empty.size(), frames_);
            ASSERT_FALSE(empty.empty());
            EXPECT_EQ(empty.back() - empty.front() + 1, empty.size()) << "one part left out";
            EXPECT_LT(empty.back() + 1, frames_) << "the frames after the stretch are kept";
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f秒", empty.size() / 30.0);
            told.insert(told.begin(),
                        "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を"
                        "除いて変換しました。\n常時録画 " +
                            start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（除いた部分：" +
                            times_[empty.front()].Format("%H:%M:%S").ToUtf8() + "～" +
                            times_[empty.back()].Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）");
        } else {
            EXPECT_EQ(kept, frames_);
        }
        if (c.codec == CMovNCvtDLG::kIdcMotionJpeg) {
            told.insert(told.begin(),
                        "この動画変換は画像変換処理の実行のために長い時間を必要とします。\n動画変換を実行"
                        "しますか？");
        }
        EXPECT_EQ(prompts.Texts(), told);
        EXPECT_EQ(prompts.Captions(), std::vector<std::string>(told.size(), "動画変換"));
    }
}

// The sound bytes of a movie file: its sound chunks one after the other.
avicheck::Bytes SoundBytes(const std::string& path) {
    avicheck::Bytes sound;
    for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
        if (chunk.id.size() == 4 && chunk.id.substr(2) == "wb") {
            sound.insert(sound.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return sound;
}

// The pictures of a movie file: its video chunks that hold one.
DWORD PictureCount(const std::string& path) {
    DWORD pictures = 0;
    for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
        pictures += chunk.id == "00dc" && !chunk.data.empty() ? 1 : 0;
    }
    return pictures;
}

// A recording whose last sectors the card can no longer read still has its sound: the open learns
// it from the frames' own closing blocks. Through the dialog and the progress window, each codec:
// a movie of frames 10 to 100, all of which the card gives, holds the same sound as the healthy
// card's (24,206 samples, byte for byte) and is told as done alone; a movie of the whole recording
// ends at the last frame the card gave, with the sound of every frame it kept, and names the part
// it left out. The open asks the dead end only a bounded number of times.
TEST_F(FailingCardOutputs, AMovieKeepsTheSoundOfARecordingWhoseEndCannotBeRead) {
    constexpr std::uint32_t kDeadSectors = 35;
    constexpr std::size_t kSampleBytes = 2; // 16-bit mono
    // The end scan reads back over the dead sectors up to its walk limit; the rest of the open
    // reads what the card gives.
    constexpr int kMostFailedReadsOfTheOpen = 40;
    struct Run {
        std::vector<std::string> told;
        std::string audio; // ffprobe's entries of the sound stream
        avicheck::Bytes sound;
        DWORD pictures = 0;
        int failedReadsOfTheOpen = 0;
    };
    const auto convert = [&](const std::string& folder, int codec, bool whole, bool dying) {
        std::filesystem::create_directories(folder);
        std::optional<fixtures::FailingSectors> failing;
        if (dying) {
            failing.emplace(SampleImage(), last_ - (kDeadSectors - 1), last_, EIO);
        }
        Run run;
        // The open's own reads, on this thread: the index workers it starts read beside it.
        const std::uint64_t before = CCardReader::GetThreadReadErrorCount();
        Reopen();
        run.failedReadsOfTheOpen = static_cast<int>(CCardReader::GetThreadReadErrorCount() - before);
        CMovNCvtDLG dialog;
        dialog.m_nFamily = kFamilyRaw;
        dialog.m_pPlayData = &data_;
        dialog.m_strSaveFolder = CString::FromUtf8(folder);
        RecordingPresenter prompts;
        bool started = false;
        test_progress::EnsureQtApplication();
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open != &dialog || started) {
                return false;
            }
            started = true;
            dialog.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264, codec);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(codec, BN_CLICKED), 0);
            if (!whole) {
                dialog.CheckDlgButton(CMovNCvtDLG::kIdcConvertAll, 0);
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcConvertAll, BN_CLICKED), 0);
                // 1-based positions: frames 10 to 100.
                dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(CMovNCvtDLG::kIdcStartBar))->SetPos(11);
                dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(CMovNCvtDLG::kIdcEndBar))->SetPos(101);
            }
            dialog.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString("movie"));
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcStart, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        test_progress::CancelOpenSteps();
        failing.reset();
        run.told = prompts.Texts();
        const std::string path = folder + "/movie_001.avi";
        EXPECT_TRUE(std::filesystem::exists(path));
        if (!std::filesystem::exists(path)) {
            return run;
        }
        // A copy of the stored H.264 frames of frames 10 on begins at the key frame before them:
        // every movie decodes whole.
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(path, "", "codec_name,sample_rate");
        EXPECT_EQ(probe.err, "");
        run.audio = probe.audio;
        run.sound = SoundBytes(path);
        run.pictures = PictureCount(path);
        return run;
    };
    const std::string question =
        "この動画変換は画像変換処理の実行のために長い時間を必要とします。\n動画変換を実行しますか？";
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
        std::vector<std::string> done = {"完了しました"};
        if (codec == CMovNCvtDLG::kIdcMotionJpeg) {
            done.insert(done.begin(), question);
        }
        const std::string tag = std::to_string(codec);
        // Frames 10 to 100; the H.264 copy from the key frame before them, the recording's first.
        const bool h264 = codec == CMovNCvtDLG::kIdcH264;
        const Run healthy = convert(out_.file("healthy" + tag), codec, false, false);
        ASSERT_EQ(healthy.audio, "codec_name=pcm_s16le\nsample_rate=8000\n");
        ASSERT_EQ(healthy.sound.size(), (h264 ? 26866 : 24206) * kSampleBytes);
        const Run range = convert(out_.file("range" + tag), codec, false, true);
        EXPECT_GT(range.failedReadsOfTheOpen, 0) << "the open never reached the dead end";
        EXPECT_LE(range.failedReadsOfTheOpen, kMostFailedReadsOfTheOpen);
        EXPECT_EQ(range.pictures, h264 ? 101u : 91u);
        EXPECT_EQ(range.audio, healthy.audio);
        EXPECT_EQ(range.sound, healthy.sound);
        // The H.264 copy says that it begins at 09:00:00, 9 frames before the range.
        std::vector<std::string> rangeDone = done;
        if (h264) {
            rangeDone.insert(rangeDone.begin(), std::string(kCopyStartLead) + "\n常時録画 " +
                                                    start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                                                    "（動画の始まり：09:00:00、範囲の始まりの0.3秒前）");
        }
        EXPECT_EQ(healthy.told, rangeDone);
        EXPECT_EQ(range.told, rangeDone);

        // The whole recording, up to the last frame the card gives.
        const Run whole = convert(out_.file("whole" + tag), codec, true, false);
        const Run cut = convert(out_.file("cut" + tag), codec, true, true);
        EXPECT_LE(cut.failedReadsOfTheOpen, kMostFailedReadsOfTheOpen);
        ASSERT_EQ(whole.pictures, frames_);
        ASSERT_GT(cut.pictures, 400u);
        ASSERT_LT(cut.pictures, frames_);
        EXPECT_EQ(cut.audio, whole.audio);
        // Each frame's sound, as long as the healthy card's, for every frame kept.
        const std::size_t perFrame = whole.sound.size() / frames_;
        ASSERT_EQ(cut.sound.size(), perFrame * cut.pictures);
        EXPECT_TRUE(std::equal(cut.sound.begin(), cut.sound.end(), whole.sound.begin()));
        std::vector<std::string> told = done;
        told.insert(told.end() - 1, MovieLeftOut(cut.pictures));
        EXPECT_EQ(cut.told, told);
    }
}

// A movie whose frames the card gives but not the sound of some of them keeps those frames, with
// silence in the place of their sound, and says so after "完了しました" as it names a part it left
// out: here the sound sectors of frames 40 to 49 fail, in a movie of frames 10 to 100.
TEST_F(FailingCardOutputs, AMovieNamesThePartWhoseSoundTheCardCouldNotGive) {
    constexpr DWORD kFirstSilent = 40;
    constexpr DWORD kLastSilent = 49;
    constexpr DWORD kRangeFirst = 10;
    constexpr DWORD kRangeLast = 100;
    // Where each frame's sound lies on the card, from its closing block on.
    std::vector<fixtures::FailingSectors::FileBytes> soundSpans;
    {
        // The data set's own workers read through the same reader: they stop first.
        data_.StopBackgroundWork();
        CFrameDecoder decoder;
        decoder.AttachRecording(data_.GetRawCard().GetNormalList().GetAt(0), &reader_);
        ASSERT_EQ(decoder.OpenRecording(0), 1);
        for (long long f = 0; f <= kLastSilent; ++f) {
            long long at = f;
            ASSERT_EQ(decoder.StepFrame(at, 0), 1);
            if (f < kFirstSilent) {
                continue;
            }
            const DWORD closing = decoder.GetAudioLba(f);
            const DWORD sectors = (decoder.GetAudioSize(f) + 511) / 512;
            ASSERT_NE(closing, CFrameDecoder::kNone);
            ASSERT_GT(sectors, 0u);
            soundSpans.push_back(
                {SampleImage(), std::uint64_t{closing - sectors} * 512, std::uint64_t{closing} * 512 - 1});
        }
        decoder.Close();
    }
    constexpr const char* kSoundLead =
        "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分の音声を無音にして"
        "変換しました。";
    const std::string silenced = std::string(kSoundLead) + "\n常時録画 " +
                                 start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（無音にした部分：" +
                                 times_[kFirstSilent].Format("%H:%M:%S").ToUtf8() + "～" +
                                 times_[kLastSilent].Format("%H:%M:%S").ToUtf8() + "、0.3秒）";
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
        // The H.264 copy begins at the key frame before the range, the sample's first frame.
        const DWORD first = codec == CMovNCvtDLG::kIdcH264 ? 0 : kRangeFirst;
        std::vector<avicheck::Bytes> sound;
        for (const bool dying : {false, true}) {
            const std::string folder = out_.file((dying ? "silent" : "whole") + std::to_string(codec));
            std::filesystem::create_directories(folder);
            std::optional<fixtures::FailingSectors> failing;
            if (dying) {
                failing.emplace(soundSpans, EIO);
            }
            Reopen();
            data_.StopBackgroundWork();
            CMovNCvtDLG dialog;
            movie_tests::PrepareRun(dialog, data_, folder, codec);
            dialog.m_bConvertAll = 0;
            dialog.m_nStartPos = static_cast<int>(kRangeFirst) + 1;
            dialog.m_nEndPos = static_cast<int>(kRangeLast) + 1;
            RecordingPresenter prompts;
            const BYTE result =
                codec == CMovNCvtDLG::kIdcH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg();
            EXPECT_EQ(result, kResultDone);
            // The H.264 copy begins 10 frames before the range, and says so.
            const std::string copyStart = codec == CMovNCvtDLG::kIdcH264
                                              ? std::string(kCopyStartLead) + "\n常時録画 " +
                                                    start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                                                    "（動画の始まり：09:00:00、範囲の始まりの0.3秒前）"
                                              : std::string();
            if (dying) {
                const int failedReads = SettledFailedReads(*failing);
                EXPECT_GT(failedReads, 0) << "the reads never reached the failing sound";
                EXPECT_LE(failedReads, kMostFailedReads);
                EXPECT_EQ(prompts.Texts(),
                          std::vector<std::string>{silenced + (copyStart.empty() ? "" : "\n" + copyStart)});
            } else {
                EXPECT_EQ(prompts.Texts(), copyStart.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{copyStart});
            }
            const std::vector<std::string> files = movie_tests::AviFiles(folder);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(PictureCount(files[0]), kRangeLast - first + 1);
            sound.push_back(SoundBytes(files[0]));
        }
        // The same sound but for the silent frames' (16-bit samples: silence is 0).
        const avicheck::Bytes& healthy = sound[0];
        const avicheck::Bytes& silent = sound[1];
        ASSERT_EQ(silent.size(), healthy.size());
        const std::size_t perFrame = healthy.size() / (kRangeLast - first + 1);
        const std::size_t from = (kFirstSilent - first) * perFrame;
        const std::size_t to = (kLastSilent + 1 - first) * perFrame;
        EXPECT_TRUE(std::equal(silent.begin(), silent.begin() + from, healthy.begin()));
        EXPECT_TRUE(
            std::all_of(silent.begin() + from, silent.begin() + to, [](std::uint8_t b) { return b == 0; }));
        EXPECT_FALSE(
            std::all_of(healthy.begin() + from, healthy.begin() + to, [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(silent.begin() + to, silent.end(), healthy.begin() + to));
    }
}

// A still run over the failing part, one still a second, through the worker the progress window
// runs: the stills the card gave are written as they are, the ones it could not give are left out
// and named (the data set does not ask the card again for what failed, so a still past the failure
// costs no new read); a run of which the card gave
// nothing fails with the input/output message; a cancel given during a failed read ends the run
// at once with nothing left behind.
TEST_F(FailingCardOutputs, AStillRunLeavesOutTheStillsTheCardCouldNotGive) {
    enum class End { Done, Whole, Unread, Cancelled };
    struct Case {
        const char* what;
        bool toTheEnd;
        DWORD from;  // the run's first frame
        int seconds; // and the run's length
        End end;
    };
    const Case cases[] = {
        {"into the part failing to the card's end", true, 240, 7, End::Done},
        // The frame index passes the stretch: the stills after it (none of the seven lies in it)
        // are written.
        {"into a stretch failing", false, 240, 7, End::Whole},
        {"wholly in the failing part", true, 390, 2, End::Unread},
        {"cancelled at the first failed read", true, 240, 7, End::Cancelled},
    };
    constexpr const char* kStillLead =
        "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分の静止画を"
        "除いて変換しました。";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = out_.file("stills" + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::uint32_t last = c.toTheEnd ? CardEnd() : StretchEnd();
        const DWORD from = c.from;
        ASSERT_LE(from + 30 * (c.seconds - 1), frames_ - 1);
        fixtures::FailingSectors failing(SampleImage(), FailFrom(), last, EIO);
        // The index workers the open starts are held until the run has ended: else, on a machine
        // that gives them the time, they fail the part first and the run meets it only as known
        // unread, without a read of the card to count or to cancel in. What the workers add is
        // counted with the whole operation below.
        data_.HoldIndexWorkers(true);
        Reopen();
        const int failedAtOpen = failing.FailedReads();
        if (c.end == End::Cancelled) {
            // As the progress window's cancel button posts it to the worker (here the test's
            // thread), at the run's first failed read.
            const ThreadId worker = GetCurrentThreadId();
            failing.SetFailedReadHook([failedAtOpen, worker](int failed) {
                if (failed == failedAtOpen + 1) {
                    PostThreadMessage(worker, kMsgCancelJob, 0, 0);
                }
            });
        }
        CPicCvtDLG dialog;
        dialog.m_nListType = kType;
        dialog.m_nScreenMode = 1;
        dialog.m_pPlayData = &data_;
        dialog.m_nCurrentFrame = from;
        dialog.m_strSaveFolder = CString::FromUtf8(folder);
        dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
        dialog.m_intervalValues = {3600};
        dialog.m_nIntervalIndex = 0;
        dialog.m_nRunSeconds = c.seconds;
        std::vector<DWORD> asked;
        dialog.m_stillHook = [&](DWORD frame) { asked.push_back(frame); };
        RecordingPresenter prompts;
        const BYTE result = dialog.ConvertToJpegFiles();
        const int failedReads = failing.FailedReads() - failedAtOpen;
        data_.HoldIndexWorkers(false);
        MSG left;
        PeekMessage(&left, 0, 0, PM_REMOVE);
        EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
        EXPECT_LE(failedReads, c.end == End::Cancelled ? kMostFailedReads : kMostFailedStillReads);
        // The open, its workers and the run together: the workers do not read again what the run
        // could not read.
        EXPECT_LE(SettledFailedReads(failing), kMostFailedStillReads + kMostFailedReads);
        const std::vector<std::string> written = dialog.WrittenFiles();
        if (c.end == End::Cancelled) {
            EXPECT_EQ(result, kResultCancelled);
            EXPECT_TRUE(prompts.Texts().empty());
            for (const std::string& file : written) {
                EXPECT_FALSE(std::filesystem::exists(file)) << file;
            }
            continue;
        }
        ASSERT_EQ(asked.size(), static_cast<std::size_t>(c.seconds));
        if (c.end == End::Unread) {
            EXPECT_EQ(result, kResultSourceUnread);
            EXPECT_TRUE(written.empty());
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"入出力エラーが発生しました。"});
            continue;
        }
        EXPECT_EQ(result, kResultDone);
        if (c.end == End::Whole) {
            EXPECT_EQ(written.size(), asked.size());
            EXPECT_TRUE(prompts.Texts().empty()) << prompts.Texts().front();
            continue;
        }
        // The stills written are those of the frames the card gave, each the frame's picture; the
        // others are named by the times of their frames.
        failing.SetFailedReadHook({});
        std::vector<DWORD> stillFrames;
        for (const std::string& file : written) {
            const std::string name = std::filesystem::path(file).filename().string();
            bool matched = false;
            for (const DWORD frame : asked) {
                matched =
                    matched || name.find(times_[frame].Format("%Y%m%d_%H%M%S").ToUtf8()) != std::string::npos;
            }
            EXPECT_TRUE(matched) << name;
        }
        ASSERT_FALSE(written.empty());
        ASSERT_LT(written.size(), asked.size());
        // The stills left out: the frames from the first still missing, run by run.
        const std::size_t kept = written.size();
        char count[32];
        std::snprintf(count, sizeof count, "静止画%zu枚", asked.size() - kept);
        const std::string part = "\n常時録画 " + start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                                 "（除いた部分：" + times_[asked[kept]].Format("%H:%M:%S").ToUtf8() + "～" +
                                 times_[asked.back()].Format("%H:%M:%S").ToUtf8() + "、" + count + "）";
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{std::string(kStillLead) + part}));
    }
}

// A movie of a range that lies wholly in the part the card cannot give has no frame to show: each
// codec fails with the input/output message (not the plain "変換に失敗しました。") after a bounded
// number of failed reads, and leaves no file.
TEST_F(FailingCardOutputs, AMovieOfNothingTheCardGivesFailsWithTheInputOutputMessage) {
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec);
        const std::string folder = out_.file("nothing" + std::to_string(codec));
        std::filesystem::create_directories(folder);
        const fixtures::FailingSectors failing(SampleImage(), FailFrom(), CardEnd(), EIO);
        // Held from the open until the run has ended, the index workers cannot fail the range
        // before the run reads it (a fast machine has them through the range first).
        data_.HoldIndexWorkers(true);
        Reopen();
        // The dialog stops the data set's own readers as it opens.
        data_.StopBackgroundWork();
        const int failedAtOpen = failing.FailedReads();
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data_, folder, codec);
        dialog.m_bConvertAll = 0;
        dialog.m_nStartPos = 401;
        dialog.m_nEndPos = static_cast<int>(frames_);
        RecordingPresenter prompts;
        const BYTE result =
            codec == CMovNCvtDLG::kIdcH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg();
        const int failedReads = failing.FailedReads() - failedAtOpen;
        data_.HoldIndexWorkers(false);
        EXPECT_EQ(result, kResultSourceUnread);
        EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
        EXPECT_LE(failedReads, kMostFailedReads);
        // The open, its workers and the run together.
        EXPECT_LE(SettledFailedReads(failing), failedAtOpen + 2 * kMostFailedReads);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"入出力エラーが発生しました。"});
        EXPECT_TRUE(movie_tests::AviFiles(folder).empty());
    }
}

// The sample card's history converted to KML while the card fails over its log area. Where the card
// gives no record of the log (the whole log area fails), there is no track to write: the conversion
// fails with the input/output message (not the plain "変換に失敗しました。") and leaves no file.
// Where it gives part of it (from two thirds into the log's sectors to the card's end), the track
// holds the records read, and the message names the records left out by the times they have on the
// healthy card. Either after a bounded number of failed reads.
TEST(FailingCardLogConversion, AHistoryTheCardGivesInPartOrNotAtAllIsToldSo) {
    struct Case {
        const char* what;
        bool wholeLog;
    };
    for (const Case& c :
         {Case{"the whole log area", true}, Case{"two thirds into the log to the card's end", false}}) {
        SCOPED_TRACE(c.what);
        test_progress::EnsureQtApplication();
        fixtures::TempDir dir;
        fixtures::ScopedTimeZone zone("Asia/Tokyo");
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        ASSERT_EQ(test_export::LoadSource(data, reader, SampleImage(), family), 1);
        ASSERT_GE(data.GetLogCount(), 1);
        data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
        const CQLLogList& log = data.GetRawCard().GetLogList()[0];
        const auto first = static_cast<std::uint32_t>(log.GetFirstRecordCheckValue());
        const auto last = static_cast<std::uint32_t>(log.GetEndIndex());
        ASSERT_GT(last, first + 2);
        // Every record's time on the healthy card.
        std::vector<BYTE> flags(data.GetLogCount(), 0);
        flags[0] = 1;
        std::vector<std::int64_t> times;
        {
            CPlaySequence healthy;
            WORD chosen = 0;
            ASSERT_EQ(data.GetRawCard().OpenSelectedLogs(healthy, flags, chosen, 0), 1);
            for (DWORD i = 0; i < healthy.GetCount(); ++i) {
                ASSERT_TRUE(healthy.HasRecord(i)) << i;
                times.push_back(healthy.GetRecordTime(i).GetTime());
            }
        }
        const std::uint32_t failFrom = c.wholeLog ? first : first + (last - first) * 2 / 3;
        const std::uint32_t failTo =
            c.wholeLog ? last
                       : static_cast<std::uint32_t>(std::filesystem::file_size(SampleImage()) / 512 - 1);
        const fixtures::FailingSectors failing(SampleImage(), failFrom, failTo, EIO);
        CLogCvtDLG dialog;
        dialog.m_nListType = CPlayData::kTypeRawLog;
        dialog.m_pPlayData = &data;
        dialog.PrepareTrack();
        dialog.m_bWritePoints = 1;
        dialog.m_bWriteRoute = 1;
        const std::string path = dir.file("track.kml");
        dialog.m_strKmlPath = CString::FromUtf8(path);
        RecordingPresenter prompts;
        const BYTE result = dialog.WriteKmlRawFamily();
        const int failedReads = failing.FailedReads();
        EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
        EXPECT_LE(failedReads, kMostFailedReads);
        EXPECT_EQ(prompts.Captions(), std::vector<std::string>{"ログデータ変換"});
        if (c.wholeLog) {
            EXPECT_EQ(result, kResultFailed);
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"入出力エラーが発生しました。"});
            continue;
        }
        EXPECT_EQ(result, kResultDone);
        EXPECT_TRUE(std::filesystem::exists(path));
        // The records the failing card gave: the first of them up to the failure.
        CPlaySequence dying;
        WORD chosen = 0;
        ASSERT_EQ(data.GetRawCard().OpenSelectedLogs(dying, flags, chosen, 0), 1);
        ASSERT_EQ(dying.GetCount(), times.size());
        DWORD kept = 0;
        while (kept < dying.GetCount() && dying.HasRecord(kept)) {
            ++kept;
        }
        ASSERT_GT(kept, 0u) << "no record before the failure was read";
        ASSERT_LT(kept, dying.GetCount()) << "every record was read";
        for (DWORD i = kept; i < dying.GetCount(); ++i) {
            EXPECT_FALSE(dying.HasRecord(i)) << i;
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(dying.GetCount() - kept));
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{"変換元から読み込めなかった部分があります。次の記録は読み込めなか"
                                           "った部分を除いて変換しました。"
                                           "\n履歴記録 " +
                                           log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                                           "（除いた部分：" + CTime(times[kept]).Format("%H:%M:%S").ToUtf8() +
                                           "～" + CTime(times.back()).Format("%H:%M:%S").ToUtf8() + "、" +
                                           seconds + "）"});
    }
}

} // namespace failing_card_outputs_test
