// The H.264 copy of a recording into AVI files, checked byte by byte and with ffprobe and ffmpeg:
// the stored frames unchanged with only the key frames indexed as keys, the sound a second per
// chunk (a frame per chunk for a time-lapse), a file per camera, parts that stand alone, and a
// stopped run that leaves nothing behind.
#include "export/convert_result.h"
#include "platform/core/app_messages.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace movie_h264_test {

using avicheck::ReadAvi;
using movie_tests::AviFiles;
using movie_tests::Md5;
using movie_tests::OpenedMovie;

constexpr std::size_t kBlock = 266;

// The frames whose sound an audio chunk holds, in order.
std::vector<int> SoundFrames(const avicheck::Chunk& chunk) {
    std::vector<int> frames;
    for (std::size_t at = 0; at + kBlock <= chunk.data.size(); at += kBlock) {
        frames.push_back(fixtures::FrameOfSoundBlock(std::span(chunk.data).subspan(at, kBlock)));
    }
    return frames;
}

std::vector<int> Range(int first, int end) {
    std::vector<int> out;
    for (int k = first; k < end; ++k) {
        out.push_back(k);
    }
    return out;
}

class MovieH264 : public ::testing::Test {
protected:
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }
    fixtures::TempDir out_;
};

TEST_F(MovieH264, SoundGoesASecondAChunkAndThePicturesUnchanged) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 70;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcH264);
    ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
    const std::vector<std::string> files = AviFiles(out_.path());
    ASSERT_EQ(files, std::vector<std::string>{out_.file("movie_001.avi")});

    const avicheck::AviFile avi = ReadAvi(files[0]);
    std::vector<int> pictures;
    std::vector<std::vector<int>> sound;
    for (std::size_t c = 0; c < avi.chunks.size(); ++c) {
        const avicheck::Chunk& chunk = avi.chunks[c];
        if (chunk.id == "00dc") {
            const int k = static_cast<int>(pictures.size());
            pictures.push_back(k);
            EXPECT_EQ(chunk.data, movie.recording().main.frames[static_cast<std::size_t>(k)])
                << "frame " << k;
            EXPECT_EQ(avi.index[c].flags,
                      movie.recording().main.keyFrames[static_cast<std::size_t>(k)] ? 16u : 0u)
                << "frame " << k;
        } else {
            ASSERT_EQ(chunk.id, "01wb");
            EXPECT_EQ(avi.index[c].flags, 16u);
            sound.push_back(SoundFrames(chunk));
        }
    }
    EXPECT_EQ(pictures.size(), 70u);
    // 31 blocks (frames 0 to 30), 30 blocks, then the rest, each following its pictures.
    EXPECT_EQ(sound, (std::vector<std::vector<int>>{Range(0, 31), Range(31, 61), Range(61, 70)}));
    EXPECT_EQ(avi.index[0].offset, 4u);

    const avicheck::StreamsProbe probe =
        avicheck::ProbeStreams(files[0], "codec_name,width,height,r_frame_rate,nb_read_frames",
                               "codec_name,sample_rate,channels");
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.video, "codec_name=h264\nwidth=320\nheight=240\nr_frame_rate=30000/1001\nnb_read_frames=70\n");
    EXPECT_EQ(probe.audio, "codec_name=pcm_u8\nsample_rate=8000\nchannels=1\n");
    std::vector<std::string> stored;
    for (const fixtures::Bytes& frame : movie.recording().main.frames) {
        stored.push_back(Md5(frame));
    }
    EXPECT_EQ(movie_tests::VideoPacketMd5s(files[0]), stored);
}

TEST_F(MovieH264, OneFrameIsOneFileWithItsPictureAndSound) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 12;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcH264);
    // The key frame at position 11: a copied range plays from a key frame.
    dialog.m_bConvertAll = 0;
    dialog.m_nStartPos = 11;
    dialog.m_nEndPos = 11;
    ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
    EXPECT_EQ(dialog.m_nRangeFirst, 10u);
    EXPECT_EQ(dialog.m_nRangeEnd, 11u);
    const avicheck::AviFile avi = ReadAvi(out_.file("movie_001.avi"));
    ASSERT_EQ(avi.chunks.size(), 2u);
    EXPECT_EQ(avi.chunks[0].data, movie.recording().main.frames[10]);
    EXPECT_EQ(SoundFrames(avi.chunks[1]), std::vector<int>{10});
    const avicheck::StreamsProbe probe = avicheck::ProbeStreams(out_.file("movie_001.avi"), "nb_read_frames");
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.video, "nb_read_frames=1\n");
}

struct MaskCase {
    const char* what;
    BYTE mask;
    std::vector<std::string> files;
    int subEvery = 1;
};

// The case's words joined by underscores: the test's name in CTest, the same in every run.
void PrintTo(const MaskCase& c, std::ostream* os) {
    for (const char* p = c.what; *p != '\0'; ++p) {
        *os << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    }
}

// One test a case, so that each stays short.
class MovieH264Mask : public MovieH264, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MovieH264Mask, EachCameraOfTheMaskHasItsOwnFile) {
    const MaskCase& c = GetParam();
    SCOPED_TRACE(c.what);
    fixtures::TempDir out;
    fixtures::MovieRecordingPlan plan;
    plan.frames = 20;
    plan.cameras = 2;
    plan.subSizeCode = 1; // 320 x 120
    plan.subEvery = c.subEvery;
    OpenedMovie movie(plan, 59, c.mask);
    ASSERT_TRUE(movie.ok());
    ASSERT_EQ(movie.data().GetChannelMask(), c.mask);
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcH264);
    ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
    std::vector<std::string> expected;
    for (const std::string& name : c.files) {
        expected.push_back(out.file(name));
    }
    ASSERT_EQ(AviFiles(out.path()), expected);
    const auto stored = [](const fixtures::H264Clip& clip) {
        std::vector<std::string> sums;
        for (const fixtures::Bytes& frame : clip.frames) {
            sums.push_back(Md5(frame));
        }
        return sums;
    };
    EXPECT_EQ(movie_tests::VideoPacketMd5s(expected[0]), stored(movie.recording().main));
    if (expected.size() == 2) {
        EXPECT_EQ(movie_tests::VideoPacketMd5s(expected[1]), stored(movie.recording().sub));
    }
    // The recorder keeps the sound with the first camera's units: the recording has sound
    // whichever camera's unit ends its area, and every file carries it.
    EXPECT_TRUE(movie.data().HasAudio());
    for (const std::string& file : expected) {
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(file, "width,height", "codec_name");
        EXPECT_EQ(probe.err, "") << file;
        EXPECT_EQ(probe.audio, "codec_name=pcm_u8\n") << file;
        if (file == expected.back() && expected.size() == 2) {
            EXPECT_EQ(probe.video, "width=320\nheight=120\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, MovieH264Mask,
    ::testing::Values(MaskCase{"both cameras", 3, {"movie_001_Camera1.avi", "movie_001_Camera2.avi"}},
                      MaskCase{"the first camera only, still named as one of two", 1, {"movie_001_Camera1.avi"}},
                      // A frame without a second-camera block adds nothing to its file: repeating
                      // the last block would put a predicted frame twice into the stream.
                      MaskCase{"the second camera at half the rate", 3,
                               {"movie_001_Camera1.avi", "movie_001_Camera2.avi"}, 2}));

// A second camera at a lower rate has no frame of its own at every other frame: once a
// conversion has indexed the recording, a second one reads what it copies and walks no area
// again for a frame that has no second-camera frame.
TEST_F(MovieH264, ASecondConversionOfASecondCameraAtALowerRateWalksNoAreaAgain) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 40;
    plan.cameras = 2;
    plan.subEvery = 2;
    OpenedMovie movie(plan, 59, 3);
    ASSERT_TRUE(movie.ok());
    std::vector<std::uint64_t> reads;
    for (int pass = 0; pass < 2; ++pass) {
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcH264);
        // Every read of a pass goes to the card, none is served from what playback kept.
        movie.reader().ClearSectorCache();
        const std::uint64_t before = movie.reader().GetFileReadCount();
        ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone) << pass;
        reads.push_back(movie.reader().GetFileReadCount() - before);
        ASSERT_EQ(AviFiles(out.path()).size(), 2u) << pass;
    }
    // The first camera's block, picture and sound of each frame and the second camera's block and
    // picture every other frame: four reads a frame, where walking the area again costs a read for
    // every sector of it at each frame without a second-camera frame.
    EXPECT_LE(reads[1], static_cast<std::uint64_t>(4 * plan.frames)) << "the first pass read " << reads[0];
}

TEST_F(MovieH264, ATimeLapseHasASoundChunkForEveryFrame) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 6;
    plan.rateUnit = 2; // 30 frames a minute
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    ASSERT_EQ(movie.data().GetFrameRateUnit(), 60);
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcH264);
    ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
    const avicheck::AviFile avi = ReadAvi(out_.file("movie_001.avi"));
    ASSERT_EQ(avi.chunks.size(), 12u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(avi.chunks[2 * k].id, "00dc") << k;
        EXPECT_EQ(SoundFrames(avi.chunks[2 * k + 1]), std::vector<int>{k}) << k;
    }
    // 30 frames a minute: a rate of 500 over the scale of 1001, a frame a second with sound.
    EXPECT_EQ(avicheck::U32(avi.bytes, 132), 500u);
    EXPECT_EQ(avicheck::U32(avi.bytes, 32), 1000000u);
    EXPECT_EQ(avicheck::Ffprobe("-v error", out_.file("movie_001.avi")).err, "");
}

TEST_F(MovieH264, PartsSplitPastTheirSizeEachWithItsIndexAndHeader) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 60;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    CMovNCvtDLG dialog;
    movie_tests::PrepareRun(dialog, movie.data(), out_.path(), CMovNCvtDLG::kIdcH264);
    dialog.m_partLimits = {1 << 20, 2 << 10, 6 << 10, 1 << 16};
    ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
    const std::vector<std::string> files = AviFiles(out_.path());
    ASSERT_GE(files.size(), 2u);
    std::vector<std::string> packets;
    std::vector<int> soundFrames;
    for (std::size_t p = 0; p < files.size(); ++p) {
        SCOPED_TRACE(files[p]);
        char name[32];
        std::snprintf(name, sizeof name, "movie_%03zu.avi", p + 1);
        EXPECT_EQ(files[p], out_.file(name));
        const avicheck::AviFile avi = ReadAvi(files[p]);
        ASSERT_FALSE(avi.index.empty());
        EXPECT_EQ(avi.index[0].offset, 4u) << "each part's offsets start again";
        std::uint32_t videoChunks = 0;
        for (const avicheck::Chunk& chunk : avi.chunks) {
            if (chunk.id == "00dc") {
                ++videoChunks;
            } else {
                const std::vector<int> frames = SoundFrames(chunk);
                soundFrames.insert(soundFrames.end(), frames.begin(), frames.end());
            }
        }
        EXPECT_EQ(avicheck::U32(avi.bytes, 48), videoChunks) << "the part's own frame count";
        EXPECT_EQ(avicheck::Ffprobe("-v error", files[p]).err, "");
        const std::vector<std::string> sums = movie_tests::VideoPacketMd5s(files[p]);
        packets.insert(packets.end(), sums.begin(), sums.end());
    }
    std::vector<std::string> stored;
    for (const fixtures::Bytes& frame : movie.recording().main.frames) {
        stored.push_back(Md5(frame));
    }
    EXPECT_EQ(packets, stored);
    EXPECT_EQ(soundFrames, Range(0, 60)) << "no sound is lost at a part's end";
}

TEST_F(MovieH264, AStopAtAnyFrameLeavesNoFile) {
    struct Case {
        const char* what;
        UINT message;
        DWORD frame;
        BYTE result;
    };
    const Case cases[] = {
        {"cancel at the first frame", kMsgCancelJob, 0, kResultCancelled},
        {"cancel in the second part", kMsgCancelJob, 45, kResultCancelled},
        {"abort at the last frame", kMsgAbortJob, 59, kResultAborted},
    };
    fixtures::MovieRecordingPlan plan;
    plan.frames = 60;
    plan.cameras = 2;
    OpenedMovie movie(plan);
    ASSERT_TRUE(movie.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcH264);
        dialog.m_partLimits = {1 << 20, 2 << 10, 6 << 10, 1 << 16};
        bool sawFiles = false;
        dialog.m_frameHook = [&](DWORD offset) {
            if (offset == c.frame) {
                // Its parts, under their temporary names until each is whole.
                sawFiles = !std::filesystem::is_empty(out.path());
                PostThreadMessage(GetCurrentThreadId(), c.message, 0, 0);
            }
        };
        EXPECT_EQ(dialog.ConvertToH264Avi(), c.result);
        play_tests::DrainQueue();
        EXPECT_TRUE(sawFiles) << "the run had made its files";
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "a file of the run is left";
    }
}

} // namespace movie_h264_test

namespace movie_h264_test {

// A stored H.264 frame decodes only after the key frame it follows: a range that starts between
// key frames is copied from the key frame before its start (the earliest of the cameras'), each
// frame with its own sound, so that every picture plays in step with its sound; a range that
// starts on a key frame starts there. Key frames every 10 frames; a second camera at half the
// rate has them every 20 of the first camera's frames. A movie that begins before its range says
// when it begins (its first frame's own time) and how long before the range.
TEST_F(MovieH264, ARangeIsCopiedFromTheKeyFrameAtOrBeforeItsStart) {
    struct Case {
        const char* what;
        int cameras;
        int subEvery;
        int startPos; // 1-based, as the dialog's positions
        int endPos;
        int first; // the movie's first frame
    };
    const Case cases[] = {
        {"on a key frame", 1, 1, 11, 25, 10},
        {"between key frames", 1, 1, 15, 25, 10},
        {"just before a key frame", 1, 1, 20, 22, 10},
        {"two cameras between key frames", 2, 1, 34, 40, 30},
        {"the second camera's key frame further back", 2, 2, 35, 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::MovieRecordingPlan plan;
        plan.frames = 40;
        plan.cameras = c.cameras;
        plan.subEvery = c.subEvery;
        OpenedMovie movie(plan, 59, c.cameras == 2 ? std::optional<BYTE>(3) : std::nullopt);
        ASSERT_TRUE(movie.ok());
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, movie.data(), out.path(), CMovNCvtDLG::kIdcH264);
        dialog.m_bConvertAll = 0;
        dialog.m_nStartPos = c.startPos;
        dialog.m_nEndPos = c.endPos;
        std::vector<std::string> told;
        if (c.first < c.startPos - 1) {
            CPlayData& data = movie.data();
            ASSERT_TRUE(data.UpdateFrameTexts(static_cast<DWORD>(c.first), movie.type()));
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f秒",
                          static_cast<double>(c.startPos - 1 - c.first) / data.GetFrameRate());
            told.push_back("H.264の動画は直前のキーフレームからしか再生できないため、指定した範囲の前のキー"
                           "フレームから変換しました。\n常時録画 " +
                           data.GetStartTime(movie.type()).Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                           "（動画の始まり：" + data.GetFrameTime().Format("%H:%M:%S").ToUtf8() +
                           "、範囲の始まりの" + seconds + "前）");
        }
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
        EXPECT_EQ(prompts.Texts(), told);
        EXPECT_EQ(dialog.m_nRangeFirst, static_cast<DWORD>(c.startPos - 1)) << "the range asked stays";
        const std::vector<std::string> files = AviFiles(out.path());
        ASSERT_EQ(files.size(), static_cast<std::size_t>(c.cameras));
        for (int camera = 0; camera < c.cameras; ++camera) {
            SCOPED_TRACE(files[static_cast<std::size_t>(camera)]);
            const fixtures::H264Clip& clip = camera == 0 ? movie.recording().main : movie.recording().sub;
            const int every = camera == 0 ? 1 : c.subEvery;
            std::vector<std::string> expected;
            for (int f = c.first; f < c.endPos; ++f) {
                if (f % every == 0) {
                    expected.push_back(Md5(clip.frames[static_cast<std::size_t>(f / every)]));
                }
            }
            const std::string& file = files[static_cast<std::size_t>(camera)];
            EXPECT_EQ(movie_tests::VideoPacketMd5s(file), expected);
            std::vector<int> sound;
            for (const avicheck::Chunk& chunk : ReadAvi(file).chunks) {
                if (chunk.id == "01wb") {
                    const std::vector<int> frames = SoundFrames(chunk);
                    sound.insert(sound.end(), frames.begin(), frames.end());
                }
            }
            EXPECT_EQ(sound, Range(c.first, c.endPos));
            const avicheck::StreamsProbe probe = avicheck::ProbeStreams(file, "nb_read_frames");
            EXPECT_EQ(probe.err, "");
            EXPECT_EQ(probe.video, "nb_read_frames=" + std::to_string(expected.size()) + "\n");
        }
    }
}

} // namespace movie_h264_test
