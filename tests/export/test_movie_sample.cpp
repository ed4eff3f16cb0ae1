// The bundled sample card's first continuous recording converted as a user converts it: through
// the dialog and the progress window, whole, with each codec. ffprobe finds nothing to complain
// about, the files declare the recording's size, rate, sound and frame count, and the copied H.264
// packets are the frames the card stores (read back by the export walk over the card itself).
// With CORVANE_SCREENSHOT_DIR set the dialog is saved as a picture.
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "playback/progress_job_setup.h"
#include "records/frame_export.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sample_card.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {


class MovieSample : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, info, reader_);
        ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
        ASSERT_EQ(data_.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
        ASSERT_EQ(play_tests::Open(data_, CPlayData::kTypeRawNormal, 0), 1);
        DWORD shown = 0;
        ASSERT_TRUE(data_.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
    }
    void TearDown() override { play_tests::DrainQueue(); }

    // The MD5 sums of the main camera's frames as the export walk reads them from the card.
    std::vector<std::string> StoredFrames() {
        CQLRecList recording = data_.GetRawCard().GetNormalList()[0];
        std::vector<BYTE> log(64 * kCardSectorSize);
        std::vector<BYTE> frame(1 << 20);
        std::vector<BYTE> second(1 << 20);
        std::vector<BYTE> other(1 << 20);
        std::vector<BYTE> otherSecond(1 << 20);
        CExportFrame out;
        out.sectorLog = log;
        out.frameData = {frame, other};
        out.secondPart = {second, otherSecond};
        DWORD area = 0;
        DWORD sector = recording.GetAreas()[0].GetFirstSector();
        std::vector<std::string> sums;
        while (area < static_cast<DWORD>(recording.GetAreaCount())) {
            out.sectorLogCount = 0;
            if (recording.ReadFrameForExport(reader_, sector, area, out) != 1) {
                ADD_FAILURE() << "the walk stopped at sector " << sector;
                break;
            }
            if (out.frameFlag == 1 && out.chunkType == 0) {
                sums.push_back(movie_tests::Md5(std::span(frame).first(out.frameSize[0])));
            }
        }
        return sums;
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
    fixtures::TempDir out_;
};

struct CodecCase {
    const char* what;
    int codec;
    const char* name;
    const char* videoCodec;
};

// The case's words joined by underscores: the test's name in CTest, the same in every run.
void PrintTo(const CodecCase& c, std::ostream* os) {
    for (const char* p = c.name; *p != '\0'; ++p) {
        *os << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    }
}

// One test a codec, so that each stays short.
class MovieSampleCodec : public MovieSample, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(MovieSampleCodec, TheFirstContinuousRecordingConverts) {
    const DWORD frames = data_.GetFrameCount();
    ASSERT_EQ(frames, 15u * 30u);
    const CodecCase& c = GetParam();
    SCOPED_TRACE(c.what);
    CMovNCvtDLG dialog;
    dialog.m_nFamily = kFamilyRaw;
    dialog.m_pPlayData = &data_;
    dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
    fixtures::PromptScript prompts;
    if (c.codec == CMovNCvtDLG::kIdcMotionJpeg) {
        prompts.Expect(
            "この動画変換は画像変換処理の実行のために長い時間を必要とします。\n動画変換を実行しますか？",
            IDYES);
    }
    prompts.Expect("完了しました", IDOK);
    bool started = false;
    test_progress::EnsureQtApplication();
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog || started) {
            return false;
        }
        started = true;
        dialog.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264, c.codec);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(c.codec, BN_CLICKED), 0);
        dialog.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString::FromUtf8(c.name));
        if (c.codec == CMovNCvtDLG::kIdcMotionJpeg) {
            test_progress::SaveScreenshot(dialog, "movie_dialog.png");
        }
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcStart, BN_CLICKED), 0);
        return true;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const std::string path = out_.file(std::string(c.name) + "_001.avi");
    const std::vector<std::string> files = movie_tests::AviFiles(out_.path());
    ASSERT_NE(std::find(files.begin(), files.end(), path), files.end());

    const avicheck::StreamsProbe probe =
        avicheck::ProbeStreams(path, "codec_name,width,height,r_frame_rate,nb_read_frames",
                               "codec_name,sample_rate,channels");
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.video, "codec_name=" + std::string(c.videoCodec) +
                               "\nwidth=640\nheight=480\nr_frame_rate=30000/1001\nnb_read_frames=450\n");
    // The sample recorder's sound is 16-bit, and the files say so.
    EXPECT_EQ(probe.audio, "codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n");
    if (c.codec == CMovNCvtDLG::kIdcH264) {
        EXPECT_EQ(movie_tests::VideoPacketMd5s(path), StoredFrames());
    }
}

INSTANTIATE_TEST_SUITE_P(EachCodec, MovieSampleCodec,
                         ::testing::Values(CodecCase{"Motion JPEG", CMovNCvtDLG::kIdcMotionJpeg, "mjpeg", "mjpeg"},
                                           CodecCase{"H.264 copied", CMovNCvtDLG::kIdcH264, "h264", "h264"}));

// A range of a sample recording copied as H.264 through the dialog and the progress window: the
// movie begins at the key frame at or before the range's start (a key frame a second on both
// samples), so that ffprobe decodes every picture of every camera; its pictures are those of the
// whole recording's movie from that frame to the range's end, and its sound the same stretch of
// the whole movie's sound. A movie that begins before the range says so before "完了しました":
// the time of its first frame (the frame's own clock) and how long before the range it begins.
struct RangeCase {
    const char* what;
    const char* image;
    DWORD recording;
    int startSlider; // the sliders' positions: the range's first and last frame, 1-based
    int endSlider;
    DWORD first; // the movie's first frame, 0-based
    std::vector<std::string> files;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    for (const char* p = c.what; *p != '\0'; ++p) {
        *os << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    }
}

class MovieSampleRange : public ::testing::TestWithParam<RangeCase> {
protected:
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }

    // Converts the open recording through the dialog into folder as "movie", whole or the range;
    // the run ends with told, then "完了しました".
    void Convert(const std::string& folder, bool whole, const std::string& told = {}) {
        const RangeCase& c = GetParam();
        std::filesystem::create_directories(folder);
        CMovNCvtDLG dialog;
        dialog.m_nFamily = kFamilyRaw;
        dialog.m_pPlayData = &data_;
        dialog.m_strSaveFolder = CString::FromUtf8(folder);
        fixtures::PromptScript prompts;
        if (!told.empty()) {
            prompts.Expect(told, IDOK);
        }
        prompts.Expect("完了しました", IDOK);
        bool started = false;
        test_progress::EnsureQtApplication();
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open != &dialog || started) {
                return false;
            }
            started = true;
            dialog.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264,
                                    CMovNCvtDLG::kIdcH264);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcH264, BN_CLICKED), 0);
            if (!whole) {
                dialog.CheckDlgButton(CMovNCvtDLG::kIdcConvertAll, 0);
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcConvertAll, BN_CLICKED), 0);
                dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(CMovNCvtDLG::kIdcStartBar))
                    ->SetPos(c.startSlider);
                dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(CMovNCvtDLG::kIdcEndBar))->SetPos(c.endSlider);
            }
            dialog.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString("movie"));
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcStart, BN_CLICKED), 0);
            return true;
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        if (!whole) {
            EXPECT_EQ(dialog.m_nRangeFirst, static_cast<DWORD>(c.startSlider - 1));
            EXPECT_EQ(dialog.m_nRangeEnd, static_cast<DWORD>(c.endSlider));
        }
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
    fixtures::TempDir out_;
};

avicheck::Bytes SampleSoundBytes(const std::string& path) {
    avicheck::Bytes sound;
    for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
        if (chunk.id == "01wb") {
            sound.insert(sound.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return sound;
}

TEST_P(MovieSampleRange, AnH264RangeDecodesFromItsFirstPicture) {
    const RangeCase& c = GetParam();
    const std::string card = fixtures::SampleCardFolder() + "/" + c.image;
    CSourceInfo info;
    ASSERT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, info, reader_);
    ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
    ASSERT_EQ(play_tests::Open(data_, CPlayData::kTypeRawNormal, static_cast<int>(c.recording)), 1);
    DWORD shown = 0;
    ASSERT_TRUE(data_.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
    const std::string range = out_.file("range");
    const std::string whole = out_.file("whole");
    // What the movie of a range that begins before it tells.
    std::string told;
    const auto asked = static_cast<DWORD>(c.startSlider - 1);
    if (c.first < asked) {
        const BYTE type = CPlayData::kTypeRawNormal;
        ASSERT_TRUE(data_.UpdateFrameTexts(c.first, type));
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒",
                      static_cast<double>(asked - c.first) / data_.GetFrameRate());
        told = "H.264の動画は直前のキーフレームからしか再生できないため、指定した範囲の前のキーフレーム"
               "から変換しました。\n常時録画 " +
               data_.GetStartTime(type).Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（動画の始まり：" +
               data_.GetFrameTime().Format("%H:%M:%S").ToUtf8() + "、範囲の始まりの" + seconds + "前）";
    }
    Convert(range, false, told);
    Convert(whole, true);
    std::vector<std::string> names;
    for (const std::string& path : movie_tests::AviFiles(range)) {
        names.push_back(std::filesystem::path(path).filename().string());
    }
    ASSERT_EQ(names, c.files);
    const auto frames = static_cast<std::size_t>(c.endSlider) - c.first;
    for (const std::string& name : c.files) {
        SCOPED_TRACE(name);
        const avicheck::StreamsProbe probe =
            avicheck::ProbeStreams(range + "/" + name, "codec_name,nb_read_frames", "codec_name");
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.video, "codec_name=h264\nnb_read_frames=" + std::to_string(frames) + "\n");
        const std::vector<std::string> all = movie_tests::VideoPacketMd5s(whole + "/" + name);
        ASSERT_GE(all.size(), c.first + frames);
        EXPECT_EQ(movie_tests::VideoPacketMd5s(range + "/" + name),
                  std::vector<std::string>(all.begin() + c.first, all.begin() + c.first + frames));
        // The sound of those frames: from the first frame's on, a stretch of the whole movie's.
        const avicheck::Bytes sound = SampleSoundBytes(range + "/" + name);
        const avicheck::Bytes wholeSound = SampleSoundBytes(whole + "/" + name);
        ASSERT_FALSE(sound.empty());
        if (c.first == 0) {
            ASSERT_LE(sound.size(), wholeSound.size());
            EXPECT_TRUE(std::equal(sound.begin(), sound.end(), wholeSound.begin()));
        } else {
            EXPECT_NE(std::search(wholeSound.begin(), wholeSound.end(), sound.begin(), sound.end()),
                      wholeSound.end());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, MovieSampleRange,
    ::testing::Values(
        RangeCase{
            "VT-59 frames 10 to 100", fixtures::SampleCard::kRawImage, 0, 11, 101, 0, {"movie_001.avi"}},
        RangeCase{"VT-59 frames 29 to 99, a frame before the second key frame",
                  fixtures::SampleCard::kRawImage,
                  0,
                  30,
                  100,
                  0,
                  {"movie_001.avi"}},
        RangeCase{"VT-59 from the key frame at 30",
                  fixtures::SampleCard::kRawImage,
                  0,
                  31,
                  101,
                  30,
                  {"movie_001.avi"}},
        RangeCase{"VT-59 second recording from frame 44",
                  fixtures::SampleCard::kRawImage,
                  1,
                  45,
                  80,
                  30,
                  {"movie_001.avi"}},
        RangeCase{"WLM-34 both cameras from frame 7",
                  fixtures::SampleCard::kWlmImage,
                  0,
                  8,
                  40,
                  5,
                  {"movie_001_Camera1.avi", "movie_001_Camera2.avi"}},
        RangeCase{"WLM-34 frames 9 to 99",
                  fixtures::SampleCard::kWlmImage,
                  0,
                  10,
                  100,
                  5,
                  {"movie_001_Camera1.avi", "movie_001_Camera2.avi"}}));

} // namespace
