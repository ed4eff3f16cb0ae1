// The Motion JPEG conversion of a recording, checked by the pictures' own numbers, the sound's
// frame codes, ffprobe and the lamp icons burnt into each picture: the output rate picks every
// n-th frame, the sound goes a second (or, for a time-lapse, a frame) per chunk, each camera of the
// mask gets its files, and a stopped run leaves nothing behind, also one stopped while it places a
// frame the index has not reached.
#include "export/convert_result.h"
#include "platform/core/app_messages.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/numbered_pictures.h"

#include <gtest/gtest.h>

namespace movie_mjpeg_test {

using avicheck::ReadAvi;
using movie_tests::AviFiles;
using movie_tests::OpenedMovie;

constexpr std::size_t kBlock = 266;

struct Decoded {
    fixtures::Bytes bgr;
    int width = 0;
    int height = 0;
};

Decoded Decode(const fixtures::Bytes& jpeg) {
    Decoded picture;
    EXPECT_TRUE(fixtures::DecodeJpegPicture(jpeg, picture.bgr, picture.width, picture.height));
    return picture;
}

// The pictures' numbers and the sound chunks' frames of a file.
struct Contents {
    std::vector<int> pictures;
    std::vector<std::vector<int>> sound;
    std::vector<Decoded> decoded;
};

Contents ContentsOf(const std::string& path) {
    Contents contents;
    for (const avicheck::Chunk& chunk : ReadAvi(path).chunks) {
        if (chunk.id == "00dc") {
            Decoded picture = Decode(chunk.data);
            contents.pictures.push_back(
                fixtures::ReadPictureNumber(picture.bgr, picture.width, picture.height));
            contents.decoded.push_back(std::move(picture));
        } else {
            std::vector<int> frames;
            for (std::size_t at = 0; at + kBlock <= chunk.data.size(); at += kBlock) {
                frames.push_back(fixtures::FrameOfSoundBlock(std::span(chunk.data).subspan(at, kBlock)));
            }
            contents.sound.push_back(frames);
        }
    }
    return contents;
}

std::vector<int> Range(int first, int end, int step = 1) {
    std::vector<int> out;
    for (int k = first; k < end; k += step) {
        out.push_back(k);
    }
    return out;
}

class MovieMotionJpeg : public ::testing::Test {
protected:
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }
    fixtures::TempDir out_;
};

TEST_F(MovieMotionJpeg, TheOutputRatePicksFramesAndGroupsTheSound) {
    struct Case {
        const char* what;
        int frames;
        std::uint8_t rateUnit;
        int rateIndex;
        std::vector<int> pictures;
        std::vector<std::vector<int>> sound;
        const char* rate;
    };
    std::vector<std::vector<int>> tenAtATime{Range(0, 11)};
    for (int first = 11; first < 100; first += 10) {
        tenAtATime.push_back(Range(first, std::min(first + 10, 100)));
    }
    std::vector<std::vector<int>> oneAtATime;
    for (int k = 0; k < 12; ++k) {
        oneAtATime.push_back({k});
    }
    const Case cases[] = {
        {"30 a second at 10: every third frame, the first chunk 11 blocks", 100, 1, 2, Range(0, 100, 3),
         tenAtATime, "10000/1001"},
        {"30 a second at 30: every frame, the sound left at the end",
         30,
         1,
         0,
         Range(0, 30),
         {Range(0, 30)},
         "30000/1001"},
        // 33/1001, as ffprobe reduces it.
        {"30 a minute at 2: every fifteenth frame, a chunk per frame", 12, 2, 0, {0}, oneAtATime, "3/91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir out;
        fixtures::MovieRecordingPlan plan;
        plan.frames = c.frames;
        plan.rateUnit = c.rateUnit;
        OpenedMovie movie(plan);
        ASSERT_TRUE(movie.ok());
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcMotionJpeg, c.rateIndex);
        dialog.m_bSubtitle = {1, 1, 1, 1, 1};
        dialog.m_nLampVariant = 8;
        ASSERT_EQ(dialog.ConvertToMotionJpeg(), kResultDone);
        const std::string path = out.file("movie_001.avi");
        ASSERT_EQ(AviFiles(out.path()), std::vector<std::string>{path});
        const Contents contents = ContentsOf(path);
        EXPECT_EQ(contents.pictures, c.pictures);
        EXPECT_EQ(contents.sound, c.sound);
        const avicheck::StreamsProbe probe =
            avicheck::ProbeStreams(path, "codec_name,width,height,r_frame_rate,nb_read_frames",
                                   "codec_name,sample_rate,channels");
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.video, "codec_name=mjpeg\nwidth=320\nheight=240\nr_frame_rate=" + std::string(c.rate) +
                                   "\nnb_read_frames=" + std::to_string(c.pictures.size()) + "\n");
        EXPECT_EQ(probe.audio, "codec_name=pcm_u8\nsample_rate=8000\nchannels=1\n");
    }
}

// The brake lamp icon is lit on odd frames (the frames' own signal words), at (W - 148, H - 84).
TEST_F(MovieMotionJpeg, LampIconsFollowEachFramesSignals) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 8;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcMotionJpeg);
    dialog.m_bSubtitle = {1, 1, 1, 1, 1};
    dialog.m_nLampVariant = 8;
    ASSERT_EQ(dialog.ConvertToMotionJpeg(), kResultDone);
    const Contents contents = ContentsOf(out_.file("movie_001.avi"));
    ASSERT_EQ(contents.pictures, Range(0, 8));
    for (int k = 0; k < 8; ++k) {
        const Decoded& picture = contents.decoded[static_cast<std::size_t>(k)];
        // The brake icon's body between the left turn icon and its right end.
        long red = 0;
        int count = 0;
        for (int y = picture.height - 84 + 6; y < picture.height - 84 + 18; ++y) {
            for (int x = picture.width - 148 + 22; x < picture.width - 148 + 60; ++x) {
                red += picture.bgr[(static_cast<std::size_t>(y) * picture.width + x) * 3 + 2];
                ++count;
            }
        }
        const bool lit = (fixtures::FrameCodedSignals(k) & 0x02) != 0;
        EXPECT_EQ(red / count > 140, lit) << "frame " << k << " red " << red / count;
    }
}

TEST_F(MovieMotionJpeg, OnlyTheSecondCameraOfItsMask) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 10;
    plan.cameras = 2;
    OpenedMovie movie(plan, 59, BYTE{2});
    ASSERT_TRUE(movie.ok());
    ASSERT_EQ(movie.data().GetChannelMask(), 2);
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcMotionJpeg);
    ASSERT_EQ(dialog.ConvertToMotionJpeg(), kResultDone);
    ASSERT_EQ(AviFiles(out_.path()), std::vector<std::string>{out_.file("movie_001_Camera2.avi")});
    EXPECT_EQ(ContentsOf(out_.file("movie_001_Camera2.avi")).pictures, Range(1000, 1010));
    EXPECT_EQ(avicheck::Ffprobe("-v error", out_.file("movie_001_Camera2.avi")).err, "");
}

TEST_F(MovieMotionJpeg, BothCamerasCarryTheSoundOfTheFirstCamerasUnits) {
    // The recorder keeps the sound with the first camera's units; each area ends with a unit of
    // the second camera, which carries none.
    fixtures::MovieRecordingPlan plan;
    plan.frames = 10;
    plan.cameras = 2;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    ASSERT_TRUE(movie.data().HasAudio());
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcMotionJpeg);
    ASSERT_EQ(dialog.ConvertToMotionJpeg(), kResultDone);
    const std::vector<std::string> files = {out_.file("movie_001_Camera1.avi"),
                                            out_.file("movie_001_Camera2.avi")};
    ASSERT_EQ(AviFiles(out_.path()), files);
    for (const std::string& file : files) {
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(file, "", "codec_name");
        EXPECT_EQ(probe.err, "") << file;
        EXPECT_EQ(probe.audio, "codec_name=pcm_u8\n") << file;
        const Contents contents = ContentsOf(file);
        std::vector<int> heard;
        for (const std::vector<int>& chunk : contents.sound) {
            heard.insert(heard.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(heard, Range(0, 10)) << file;
    }
}

TEST_F(MovieMotionJpeg, AStoppedRunLeavesNoFile) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 20;
    plan.cameras = 2;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    for (const auto& [message, result] :
         {std::pair{kMsgCancelJob, kResultCancelled}, std::pair{kMsgAbortJob, kResultAborted}}) {
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcMotionJpeg);
        dialog.m_partLimits = {1 << 20, 4 << 10, 12 << 10, 1 << 16};
        dialog.m_frameHook = [&, message = message](DWORD offset) {
            if (offset == 15) {
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
        };
        EXPECT_EQ(dialog.ConvertToMotionJpeg(), result);
        play_tests::DrainQueue();
        EXPECT_TRUE(AviFiles(out.path()).empty()) << static_cast<int>(result);
    }
}

// A frame the index has not reached is placed before its texts are read; a cancel or an abort that
// this placing sees ends the run there, with nothing more read for the frame and no file left. The
// decoder's index workers are held, so that the frames past those the first seek found (60) are
// left to the run itself.
TEST_F(MovieMotionJpeg, AStopSeenWhilePlacingAFrameEndsTheRunThere) {
    constexpr int kAreaFrames = 40;
    constexpr DWORD kArmedFrom = 64;
    fixtures::RecordedAreaPlan plan;
    plan.frames = kAreaFrames;
    for (const auto& [message, result] :
         {std::pair{kMsgCancelJob, kResultCancelled}, std::pair{kMsgAbortJob, kResultAborted}}) {
        bool armed = false;
        std::vector<long long> placed;
        OpenedMovie movie({plan, plan, plan}, 59, 1, [&, message = message](CPlayData& data) {
            data.HoldIndexWorkers(true);
            data.SetCallerIndexHook([&, message](long long frame) {
                if (!armed) {
                    return;
                }
                if (placed.empty()) {
                    PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
                }
                placed.push_back(frame);
            });
        });
        ASSERT_TRUE(movie.ok());
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcMotionJpeg);
        dialog.m_frameHook = [&](DWORD offset) { armed = offset >= kArmedFrom; };
        const BYTE ended = dialog.ConvertToMotionJpeg();
        movie.data().HoldIndexWorkers(false);
        movie.data().SetCallerIndexHook({});
        play_tests::DrainQueue();
        EXPECT_EQ(ended, result);
        // The stop came while the run placed the first frame it had to, and nothing placed it
        // again (the texts, the sound or the picture) before the run ended.
        ASSERT_EQ(placed.size(), 1u) << static_cast<int>(result);
        EXPECT_GE(placed.front(), kArmedFrom) << static_cast<int>(result);
        EXPECT_TRUE(AviFiles(out.path()).empty()) << static_cast<int>(result);
    }
}

} // namespace movie_mjpeg_test
