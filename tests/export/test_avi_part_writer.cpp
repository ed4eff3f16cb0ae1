/*
 * Drives CAviPartWriter with small made-up movies and checks the AVI files it leaves, by parsing
 * them and by running ffprobe over them. A movie is written as Open, then for each frame a
 * picture, its sound and a buffer check, with sound chunks in between, and at last Finish. Picture
 * and sound bytes are derived from the frame number, so a test can rebuild what a file should hold
 * and notice a frame lost, doubled or moved. AviPartLimits shrink the buffer, flush and split
 * sizes until a few frames fill several parts, and a CRunFiles collects the paths of a run's
 * files.
 */
#include "export/avi_part_writer.h"
#include "tests/export/avi_file_check.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using avicheck::AviFile;
using avicheck::Bytes;
using avicheck::ReadAvi;
using avicheck::StreamEntries;
using avicheck::U32;
using fixtures::FileCardFolder;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Picture n of the movie as a JPEG that shows its number.
const Bytes& Jpeg(int n) {
    // Each picture is encoded once and shared by all tests in the process. The references handed
    // out stay valid because a std::map does not move its entries when others are added.
    static std::map<int, Bytes> cache;
    auto it = cache.find(n);
    if (it == cache.end()) {
        it = cache
                 .emplace(n, FileCardFolder::EncodeJpeg(FileCardFolder::FrameLuma(n, kWidth, kHeight), kWidth,
                                                        kHeight))
                 .first;
    }
    return it->second;
}

// The sound of frame n: 267 bytes (an odd block) that encode n.
Bytes SoundBlock(int n) {
    Bytes block(267);
    for (std::size_t k = 0; k < block.size(); ++k) {
        // Frame 0 starts with 0, 1, 2 and frame 1 with 7, 8, 9, so neighbouring blocks differ at
        // every byte. The values repeat after 256 frames, more than any movie here has.
        block[k] = static_cast<std::uint8_t>((n * 7 + k) % 256);
    }
    return block;
}

std::function<std::string(int)> PartNames(const std::string& dir) {
    // The folder is captured by value, so the function stays usable after the caller's string is
    // gone. Part 1 becomes movie_001.avi.
    return [dir](int part) {
        char name[32];
        std::snprintf(name, sizeof name, "/movie_%03d.avi", part);
        return dir + name;
    };
}

AviStreamFormat MjpegWithSound(WORD rate) {
    AviStreamFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.framesPerUnit = rate;
    // The handler keeps its default here; the H.264 tests set their own.
    format.sound = AviSoundFormat{};
    return format;
}

// Writes frames 0..count-1 as a Motion JPEG converter does: a picture, the frame's sound, one
// sound chunk per group of `group` frames (the first after frame 0), a buffer check per frame.
BYTE WriteMovie(CAviPartWriter& writer, int count, int group) {
    for (int i = 0; i < count; ++i) {
        // A failure of any step is reported as the general kResultFailed, and the writer's own
        // code is dropped. A test that needs the exact cause calls the writer directly.
        if (writer.AddVideoChunk(Jpeg(i), true) != kResultDone ||
            writer.GatherAudio(SoundBlock(i)) != kResultDone) {
            return kResultFailed;
        }
        // With 20 frames in groups of 15 this writes after frames 0 and 15. The sound of frames 16
        // to 19 is still pending when the loop ends and is left to Finish.
        if (i % group == 0 && writer.WriteAudioChunk() != kResultDone) {
            return kResultFailed;
        }
        if (writer.CheckBuffer() != kResultDone) {
            return kResultFailed;
        }
    }
    return writer.Finish();
}

std::vector<const avicheck::Chunk*> ChunksOf(const AviFile& file, const std::string& id) {
    std::vector<const avicheck::Chunk*> out;
    for (const auto& c : file.chunks) {
        if (c.id == id) {
            // The pointers lead into file.chunks, so the AviFile must outlive the result and stay
            // unchanged.
            out.push_back(&c);
        }
    }
    return out;
}

TEST(AviPartWriter, AMotionJpegMovieWithSoundIsOneCleanFile) {
    fixtures::TempDir dir;
    CRunFiles files;
    CAviPartWriter writer(PartNames(dir.path()), MjpegWithSound(15), files);
    ASSERT_EQ(writer.Open(), kResultDone);
    ASSERT_EQ(WriteMovie(writer, 20, 15), kResultDone);
    ASSERT_EQ(files.Paths(), std::vector<std::string>{dir.file("movie_001.avi")});

    const AviFile file = ReadAvi(dir.file("movie_001.avi"));
    ASSERT_FALSE(file.chunks.empty());
    // Index offsets count from the "movi" list type, four bytes before the first chunk, so 4 is
    // the lowest possible value.
    EXPECT_EQ(file.chunks[0].offset, 4u) << "the first chunk sits at byte 2060";
    // Frame 0 and its sound, frames 1..15 and theirs, frames 16..19 and the sound still pending
    // at the end, which is the file's last chunk.
    std::vector<std::string> ids;
    for (const auto& c : file.chunks) {
        ids.push_back(c.id);
    }
    std::vector<std::string> expectedIds = {"00dc", "01wb"};
    expectedIds.insert(expectedIds.end(), 15, "00dc");
    expectedIds.push_back("01wb");
    expectedIds.insert(expectedIds.end(), 4, "00dc");
    expectedIds.push_back("01wb");
    EXPECT_EQ(ids, expectedIds);
    const auto video = ChunksOf(file, "00dc");
    ASSERT_EQ(video.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(video[i]->data, Jpeg(i)) << "picture " << i;
    }
    // These chunks hold 267, 4005 and 1068 bytes. The first two are odd, so a pad byte follows
    // them in the file, which must not show up in the data.
    const std::vector<std::vector<int>> groups = {
        {0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {16, 17, 18, 19}};
    const auto sound = ChunksOf(file, "01wb");
    ASSERT_EQ(sound.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Bytes expected;
        for (int n : groups[g]) {
            const Bytes block = SoundBlock(n);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        EXPECT_EQ(sound[g]->data, expected) << "sound chunk " << g;
    }
    for (const auto& e : file.index) {
        EXPECT_EQ(e.flags, 16u) << "every Motion JPEG picture and every sound chunk is a key";
    }
    // The main AVI header's data begins at byte 32, after the RIFF, list and chunk headers, and
    // its frame count lies 16 bytes into it.
    EXPECT_EQ(U32(file.bytes, 48), 20u) << "TotalFrames";
    // The sound is 8-bit mono, so one byte is one sample and 20 frames give 5340.
    EXPECT_EQ(U32(file.bytes, 264), 20u * 267) << "sound Length in samples";

    const avicheck::StreamsProbe probe =
        avicheck::ProbeStreams(dir.file("movie_001.avi"), "codec_name,width,height,r_frame_rate,nb_read_frames",
                               "codec_name,sample_rate,channels,bits_per_sample");
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.video, "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=15000/1001\nnb_read_frames=20\n");
    EXPECT_EQ(probe.audio, "codec_name=pcm_u8\nsample_rate=8000\nchannels=1\nbits_per_sample=8\n");
}

// A finished stream's chunk buffer serves the next stream of its size: nothing of the movie
// written through it before (here 0xEE everywhere, odd chunks whose pad bytes it filled) shows in
// the next file, which equals the same movie written through fresh memory.
TEST(AviPartWriter, AMovieThroughAKeptBufferHoldsOnlyItsOwnBytes) {
    const AviPartLimits kept;
    AviPartLimits fresh = kept;
    // A different size is what keeps this stream from being served the kept buffer, so its file is
    // the reference to compare with.
    fresh.bufferBytes += 4096; // no buffer of this size was kept
    fixtures::TempDir dir;
    {
        // The inner block finishes and destroys this writer before the next one opens, so its
        // buffer is free to be taken over. The old movie goes to a folder of its own, away from
        // the files compared below.
        fixtures::TempDir before;
        CRunFiles files;
        CAviPartWriter writer(PartNames(before.path()), MjpegWithSound(15), files, kept);
        ASSERT_EQ(writer.Open(), kResultDone);
        for (int i = 0; i < 40; ++i) {
            // Sizes run from 4001 to 4079 in steps of two, always odd, so each picture needs a pad
            // byte and the chunks start at shifting places in the buffer.
            ASSERT_EQ(writer.AddVideoChunk(Bytes(4001 + 2 * i, 0xEE), true), kResultDone);
            ASSERT_EQ(writer.GatherAudio(Bytes(267, 0xEE)), kResultDone);
            ASSERT_EQ(writer.WriteAudioChunk(), kResultDone);
        }
        ASSERT_EQ(writer.Finish(), kResultDone);
    }
    const auto write = [&](const AviPartLimits& limits, const std::string& name) {
        CRunFiles files;
        CAviPartWriter writer([&](int) { return dir.file(name); }, MjpegWithSound(15), files, limits);
        return writer.Open() == kResultDone ? WriteMovie(writer, 20, 15) : kResultFailed;
    };
    ASSERT_EQ(write(kept, "kept.avi"), kResultDone);
    ASSERT_EQ(write(fresh, "fresh.avi"), kResultDone);
    const Bytes written = avicheck::ReadFile(dir.file("kept.avi"));
    // Two files that are equal because both are empty or hold nothing but a header area would
    // prove nothing, so the size is checked first.
    ASSERT_GT(written.size(), std::size_t{2060});
    EXPECT_TRUE(written == avicheck::ReadFile(dir.file("fresh.avi")));
}

// Players read the declared rate: Scale 1001 over the Rate, reduced.
TEST(AviPartWriter, PlayersReadTheRateEachStreamDeclares) {
    struct Case {
        WORD frames;
        WORD unit;
        const char* rate;
    };
    // The last row is 2 frames in 60 seconds: 2000 / 60 is 33 in whole numbers, and 33/1001
    // reduces by 11 to 3/91. One frame a second is expected as exactly 1/1, not as 1000/1001.
    const Case cases[] = {
        {1, 1, "1/1"},
        {15, 1, "15000/1001"},
        {30, 1, "30000/1001"},
        {2, 60, "3/91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        fixtures::TempDir dir;
        CRunFiles files;
        AviStreamFormat format = MjpegWithSound(c.frames);
        format.unitSeconds = c.unit;
        CAviPartWriter writer(PartNames(dir.path()), format, files);
        ASSERT_EQ(writer.Open(), kResultDone);
        ASSERT_EQ(WriteMovie(writer, 3, 1), kResultDone);
        EXPECT_EQ(StreamEntries(dir.file("movie_001.avi"), "v", "r_frame_rate,nb_read_frames"),
                  std::string("r_frame_rate=") + c.rate + "\nnb_read_frames=3\n");
    }
}

// Copied H.264 frames: only key frames are indexed as keys, so players seek to them alone.
TEST(AviPartWriter, CopiedH264FramesKeepTheirKeyFramesInTheIndex) {
    fixtures::TempDir dir;
    const fixtures::H264Clip& clip = fixtures::EncodedH264Clip(2, 40);
    AviStreamFormat format;
    // Five characters, so that the terminating zero is copied along with the four letters.
    std::copy_n("H264", 5, format.handler);
    format.width = static_cast<DWORD>(clip.width);
    format.height = static_cast<DWORD>(clip.height);
    format.framesPerUnit = 30;
    CRunFiles files;
    CAviPartWriter writer(PartNames(dir.path()), format, files);
    ASSERT_EQ(writer.Open(), kResultDone);
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        ASSERT_EQ(writer.AddVideoChunk(clip.frames[i], clip.keyFrames[i]), kResultDone);
        ASSERT_EQ(writer.CheckBuffer(), kResultDone);
    }
    ASSERT_EQ(writer.Finish(), kResultDone);

    const std::string path = dir.file("movie_001.avi");
    const AviFile file = ReadAvi(path);
    // This format has no sound, so the index has one entry per frame. That lets the loop below use
    // the frame number for both the index and the chunk list.
    ASSERT_EQ(file.index.size(), clip.frames.size());
    std::string expectedFlags;
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        // 16 is the key frame flag of an AVI index entry (0x10); other pictures must have no flag
        // at all.
        EXPECT_EQ(file.index[i].flags, clip.keyFrames[i] ? 16u : 0u) << "frame " << i;
        EXPECT_EQ(file.chunks[i].data, clip.frames[i]) << "frame " << i;
        expectedFlags += clip.keyFrames[i] ? "flags=K_\n" : "flags=__\n";
    }
    // A clip made of key frames alone would pass the checks above without testing the unflagged
    // case.
    EXPECT_NE(std::count(clip.keyFrames.begin(), clip.keyFrames.end(), false), 0) << "the clip has P frames";
    EXPECT_EQ(StreamEntries(path, "v", "codec_name,width,height,r_frame_rate,nb_read_frames"),
              "codec_name=h264\nwidth=" + std::to_string(clip.width) + "\nheight=" +
                  std::to_string(clip.height) + "\nr_frame_rate=30000/1001\nnb_read_frames=40\n");
    const avicheck::ProbeResult packets =
        avicheck::Ffprobe("-v error -show_entries packet=flags -of default=noprint_wrappers=1", path);
    EXPECT_EQ(packets.err, "");
    EXPECT_EQ(packets.out, expectedFlags);
}

// Copied H.264 frames split only where a key frame begins the next part, so that every part plays
// from its first picture; a stream without key frames for twice the split size splits anyway.
TEST(AviPartWriter, CopiedFramesSplitBeforeAKeyFrame) {
    struct Case {
        const char* what;
        int gop;
        bool keys; // the clip's key frames are marked as such
    };
    const Case cases[] = {
        {"a key frame every 10 frames", 10, true},
        {"a key frame every 4 frames", 4, true},
        {"no picture marked as a key after the first", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 60, c.gop);
        AviStreamFormat format;
        std::copy_n("H264", 5, format.handler);
        format.width = 320;
        format.height = 240;
        format.framesPerUnit = 30;
        CRunFiles files;
        // The limits are a 64 KiB buffer, a flush size of 2 KiB and a split size of 5 KiB, small
        // enough for 60 little pictures to fill several parts.
        CAviPartWriter writer(PartNames(dir.path()), format, files, {64 << 10, 2 << 10, 5 << 10, 15 << 20});
        ASSERT_EQ(writer.Open(), kResultDone);
        for (std::size_t i = 0; i < clip.frames.size(); ++i) {
            // In the case without keys the first picture alone is announced as a key, although the
            // clip has others. The writer has to go by this argument, so it finds no key frame to
            // split at.
            ASSERT_EQ(writer.AddVideoChunk(clip.frames[i], (c.keys || i == 0) && clip.keyFrames[i]),
                      kResultDone);
            ASSERT_EQ(writer.CheckBuffer(), kResultDone);
        }
        ASSERT_EQ(writer.Finish(), kResultDone);
        ASSERT_GE(writer.GetPartNumber(), 2);
        // Counts the pictures of all parts read so far, so at the top of each round it is the
        // index of the picture the part should begin with.
        std::size_t picture = 0;
        for (int part = 1; part <= writer.GetPartNumber(); ++part) {
            SCOPED_TRACE(part);
            const std::string path = PartNames(dir.path())(part);
            const AviFile file = ReadAvi(path);
            ASSERT_FALSE(file.chunks.empty());
            // Without announced keys a part may begin at a picture that depends on one in the part
            // before, so neither the key check nor a clean decode can be asked for.
            if (c.keys) {
                EXPECT_TRUE(clip.keyFrames[picture]) << "part " << part << " begins at a key frame";
                EXPECT_EQ(avicheck::Ffprobe("-v error", path).err, "");
            }
            if (part < writer.GetPartNumber()) {
                // The bound is 10240 + 2048 + 4096 = 16384 bytes: twice the split size, one flush
                // and some room for headers and index. The last part is not measured, as it ends
                // with the movie.
                EXPECT_LE(file.bytes.size(), 2u * (5 << 10) + (2 << 10) + 4096)
                    << "at most twice the split size";
            }
            for (const auto* v : ChunksOf(file, "00dc")) {
                EXPECT_EQ(v->data, clip.frames[picture]) << "picture " << picture;
                ++picture;
            }
        }
        EXPECT_EQ(picture, clip.frames.size());
    }
}

// Small limits split a short movie: every part is a movie of its own, with its own index from
// offset 4 and its own header, and together they hold every picture and every sound byte in order.
struct SplitCase {
    const char* what;
    AviPartLimits limits;
    int frames;
    int group;
};

// The case's words joined by underscores: the test's name in CTest, the same in every run.
void PrintTo(const SplitCase& c, std::ostream* os) {
    // GoogleTest finds this overload by the type's namespace. Each character that is neither
    // letter nor digit becomes an underscore of its own, so "6 KiB, split" gives "6_KiB__split"
    // with two. The cast matters because isalnum is undefined for negative char values.
    for (const char* p = c.what; *p != '\0'; ++p) {
        *os << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    }
}

// One test a case, so that each stays short.
class AviPartWriterSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AviPartWriterSplit, PartsSplitAtAFlushPastTheSplitSizeAndStandAlone) {
    const SplitCase& c = GetParam();
    SCOPED_TRACE(c.what);
    fixtures::TempDir dir;
    CRunFiles files;
    CAviPartWriter writer(PartNames(dir.path()), MjpegWithSound(15), files, c.limits);
    ASSERT_EQ(writer.Open(), kResultDone);
    ASSERT_EQ(WriteMovie(writer, c.frames, c.group), kResultDone);
    const int parts = writer.GetPartNumber();
    EXPECT_GE(parts, 2);
    // The paths are read by part number below, so the count has to match first; the order must be
    // that of the parts.
    ASSERT_EQ(files.Paths().size(), static_cast<std::size_t>(parts));

    // The sound is joined over all parts and compared once at the end, because a split may fall
    // between any two sound chunks. Pictures are compared one by one with a count that runs on
    // across the parts.
    Bytes allSound;
    int picture = 0;
    for (int part = 1; part <= parts; ++part) {
        SCOPED_TRACE(part);
        const std::string path = PartNames(dir.path())(part);
        ASSERT_EQ(files.Paths()[part - 1], path);
        const AviFile file = ReadAvi(path);
        ASSERT_FALSE(file.index.empty());
        EXPECT_EQ(file.index[0].offset, 4u);
        const auto video = ChunksOf(file, "00dc");
        std::size_t partSound = 0;
        for (const auto* s : ChunksOf(file, "01wb")) {
            allSound.insert(allSound.end(), s->data.begin(), s->data.end());
            partSound += s->data.size();
        }
        for (const auto* v : video) {
            EXPECT_EQ(v->data, Jpeg(picture)) << "picture " << picture;
            ++picture;
        }
        // The header counts start again with each part: they must match the chunks found in this
        // file and not the running totals.
        EXPECT_EQ(U32(file.bytes, 48), video.size()) << "TotalFrames of this part";
        EXPECT_EQ(U32(file.bytes, 264), partSound) << "sound Length of this part";
        // The last part ends because the movie does, so it may be shorter than the split size.
        if (part < parts) {
            EXPECT_GT(file.bytes.size(), c.limits.splitBytes) << "a part ends only past the split size";
        }
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(path, "codec_name,nb_read_frames", "codec_name");
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.video, "codec_name=mjpeg\nnb_read_frames=" + std::to_string(video.size()) + "\n");
        EXPECT_EQ(probe.audio, "codec_name=pcm_u8\n");
    }
    EXPECT_EQ(picture, c.frames);
    Bytes expectedSound;
    for (int n = 0; n < c.frames; ++n) {
        const Bytes block = SoundBlock(n);
        expectedSound.insert(expectedSound.end(), block.begin(), block.end());
    }
    EXPECT_EQ(allSound, expectedSound) << "no sound is lost at a split or at the end";
}

// The rows differ in how the sound falls. With 60 frames in groups of 15, frames 46 to 59 are left
// to Finish; in groups of one nothing is pending at the end; with 45 frames in groups of 7 the
// last regular chunk follows frame 42 and Finish writes 43 and 44. A flush size of 1 byte is
// passed by any chunk.
INSTANTIATE_TEST_SUITE_P(
    SmallLimits, AviPartWriterSplit,
    ::testing::Values(SplitCase{"flush at 6 KiB, split at 20 KiB", {64 << 10, 6 << 10, 20 << 10, 15 << 20}, 60, 15},
                      SplitCase{"flush at every chunk, split at 8 KiB", {64 << 10, 1, 8 << 10, 15 << 20}, 30, 1},
                      SplitCase{"sound of 7 frames per chunk", {64 << 10, 10 << 10, 12 << 10, 15 << 20}, 45, 7}));

TEST(AviPartWriter, PartsEndAtTheirFlushPointsHoweverOftenTheBufferReachesTheFile) {
    // Pictures of 256 KiB chunks after the 2060 bytes of the header area: the bytes since a
    // flush point pass 3 MiB with the twelfth picture and then with every thirteenth, and a part
    // passes 5 MiB at its second flush point, after 25 pictures, while the buffer reached the file
    // after every few pictures. Every part is whole: its pictures in order and its header's frame
    // count.
    fixtures::TempDir dir;
    CRunFiles files;
    AviPartLimits limits;
    limits.bufferBytes = 4u << 20;
    limits.flushBytes = 3u << 20;
    limits.splitBytes = 5u << 20;
    AviStreamFormat format = MjpegWithSound(30);
    // Sound chunks would add to the bytes of a part and move the flush points away from the
    // picture counts expected below.
    format.sound.reset();
    CAviPartWriter writer(PartNames(dir.path()), format, files, limits);
    ASSERT_EQ(writer.Open(), kResultDone);
    // The eight bytes left out are the chunk's id and length, so a picture takes exactly 256 KiB
    // in the file. Its bytes all hold its number, which shows a picture out of place.
    const auto picture = [](int n) { return Bytes((256u << 10) - 8, static_cast<std::uint8_t>(n)); };
    for (int n = 0; n < 60; ++n) {
        ASSERT_EQ(writer.AddVideoChunk(picture(n), true), kResultDone) << n;
        ASSERT_EQ(writer.CheckBuffer(), kResultDone) << n;
    }
    ASSERT_EQ(writer.Finish(), kResultDone);
    // The expected counts have three entries, one for each part, so the loop below relies on this
    // number.
    ASSERT_EQ(writer.GetPartNumber(), 3);
    const std::size_t counts[] = {25, 25, 10};
    int n = 0;
    for (int part = 1; part <= 3; ++part) {
        SCOPED_TRACE(part);
        const AviFile file = ReadAvi(PartNames(dir.path())(part));
        const auto video = ChunksOf(file, "00dc");
        ASSERT_EQ(video.size(), counts[part - 1]);
        EXPECT_EQ(U32(file.bytes, 48), video.size()) << "TotalFrames of this part";
        for (const auto* v : video) {
            EXPECT_TRUE(v->data == picture(n)) << "picture " << n;
            ++n;
        }
    }
}

TEST(AviPartWriter, SoundBeyondThePendingRoomBecomesAChunkEarly) {
    fixtures::TempDir dir;
    CRunFiles files;
    AviPartLimits limits;
    limits.pendingSoundBytes = 1000;
    CAviPartWriter writer(PartNames(dir.path()), MjpegWithSound(30), files, limits);
    ASSERT_EQ(writer.Open(), kResultDone);
    ASSERT_EQ(writer.AddVideoChunk(Jpeg(0), true), kResultDone);
    const Bytes a(600, 1);
    const Bytes b(600, 2);
    const Bytes big(1500, 3);
    ASSERT_EQ(writer.GatherAudio(a), kResultDone);
    // 600 + 600 is more than the room of 1000, so the first block becomes a chunk and the second
    // is what stays pending.
    ASSERT_EQ(writer.GatherAudio(b), kResultDone);
    EXPECT_EQ(writer.GetPendingAudioBytes(), 600u);
    // 1500 bytes do not fit even an empty room. The pending block has to go out first to keep the
    // order, then this one becomes a chunk of its own and nothing is left for Finish.
    ASSERT_EQ(writer.GatherAudio(big), kResultDone);
    EXPECT_EQ(writer.GetPendingAudioBytes(), 0u);
    ASSERT_EQ(writer.Finish(), kResultDone);
    const AviFile file = ReadAvi(dir.file("movie_001.avi"));
    const auto sound = ChunksOf(file, "01wb");
    ASSERT_EQ(sound.size(), 3u);
    EXPECT_EQ(sound[0]->data, a);
    EXPECT_EQ(sound[1]->data, b);
    EXPECT_EQ(sound[2]->data, big);
}

// A failed file call ends the stream with the code of its cause and deletes every file of the run,
// those of the other cameras included.
TEST(AviPartWriter, AFailedWriteDeletesTheRunsFilesAndAnswersItsCause) {
    struct Case {
        const char* what;
        std::string name; // of part 1 in the scratch folder
        std::size_t pictureBytes;
        int writeError; // what every write of the part fails with (0: none)
        BYTE result;
    };
    const Case cases[] = {
        {"disk full at the first flush", "movie.avi", 100, ENOSPC, kResultDiskFull},
        {"write-protected at the first flush", "movie.avi", 100, EROFS, kResultWriteProtected},
        {"folder missing", "missing/movie.avi", 100, 0, kResultFileFailed},
        {"name taken by a folder", "taken", 100, 0, kResultFileFailed},
        {"picture larger than the buffer", "movie.avi", 70000, 0, kResultFileFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        std::filesystem::create_symlink("/dev/full", dir.file("full.avi"));
        std::filesystem::create_directory(dir.file("taken"));
        CRunFiles files;
        // Stands for another camera's output in the same run: this writer did not create it, but
        // it is registered in the shared list and so must go when the run fails.
        const std::string other = dir.file("other_Camera2.avi");
        std::ofstream(other) << "part of camera 2";
        files.Add(other);

        // With a flush size of 1 byte a single picture is enough to reach a write, so the fault
        // shows without a long movie. The buffer of 65536 bytes takes the 100-byte pictures but
        // not the one of 70000.
        AviPartLimits limits{64 << 10, 1, 1 << 20, 15 << 20};
        AviStreamFormat format = MjpegWithSound(30);
        CAviPartWriter writer([&](int) { return dir.file(c.name); }, format, files, limits);
        writer.SetWriteFault([&c](const std::string&, std::uint64_t) { return c.writeError; });
        // Each step runs only while the ones before succeeded, so result keeps the code of the
        // first failure, wherever in the sequence the case meets it.
        BYTE result = writer.Open();
        if (result == kResultDone) {
            result = writer.AddVideoChunk(Bytes(c.pictureBytes, 0xAB), true);
        }
        if (result == kResultDone) {
            result = writer.CheckBuffer();
        }
        if (result == kResultDone) {
            result = writer.Finish();
        }
        EXPECT_EQ(result, c.result);
        // Calling Finish on a failed stream must repeat the first cause and not report success or
        // a later error.
        EXPECT_EQ(writer.Finish(), c.result) << "the failure stays";
        EXPECT_FALSE(std::filesystem::exists(other)) << "the run's other files are deleted";
        EXPECT_TRUE(files.Paths().empty());
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken"))) << "a folder is never deleted";
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
        // Nothing of the run is left, its unfinished part neither.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            left.push_back(entry.path().filename().string());
        }
        // Directory order is not fixed, so the names are sorted before they are compared. What
        // remains is what the test itself put there: the link and the folder.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"full.avi", "taken"}));
    }
}

// A part takes its name only once it is whole: at every write of a movie in three parts, each
// file under a part's name is that part as the finished movie holds it (never one cut short, nor
// one whose header is still zero); the unfinished part is only under its temporary name. A stream
// that goes unfinished leaves no file.
TEST(AviPartWriter, APartTakesItsNameOnlyOnceWhole) {
    fixtures::TempDir dir;
    const auto listing = [&] {
        std::map<std::string, Bytes> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            files[entry.path().filename().string()] = fixtures::ReadFileBytes(entry.path().string());
        }
        return files;
    };
    std::vector<std::map<std::string, Bytes>> atWrites;
    const AviPartLimits limits{64 << 10, 6 << 10, 20 << 10, 15 << 20};
    {
        CRunFiles files;
        CAviPartWriter writer(PartNames(dir.path()), MjpegWithSound(15), files, limits);
        // The fault hook serves as an observer here: it records the whole folder at each write and
        // returns 0, which lets the write go on.
        writer.SetWriteFault([&](const std::string&, std::uint64_t) {
            atWrites.push_back(listing());
            return 0;
        });
        ASSERT_EQ(writer.Open(), kResultDone);
        ASSERT_EQ(WriteMovie(writer, 60, 15), kResultDone);
        ASSERT_GE(writer.GetPartNumber(), 3);
        EXPECT_EQ(files.Paths().size(), static_cast<std::size_t>(writer.GetPartNumber()));
    }
    // Listed after the block has destroyed the writer, so these are the final bytes that the
    // earlier snapshots are measured against.
    const std::map<std::string, Bytes> finished = listing();
    for (const auto& [name, bytes] : finished) {
        EXPECT_EQ(avicheck::Ffprobe("-v error", dir.path() + "/" + name).err, "") << name;
    }
    // Enough snapshots must exist for the comparison to mean something; the check on temporaries
    // after the loop likewise proves that unfinished parts were seen.
    ASSERT_GT(atWrites.size(), 9u);
    std::size_t temporaries = 0;
    for (std::size_t k = 0; k < atWrites.size(); ++k) {
        for (const auto& [name, bytes] : atWrites[k]) {
            if (name.ends_with(CAviPartWriter::kTemporarySuffix)) {
                ++temporaries;
                continue;
            }
            const auto whole = finished.find(name);
            // A name that appeared during the run but is missing at the end would also be a
            // failure, and the iterator must be valid before the bytes are compared.
            ASSERT_NE(whole, finished.end()) << "write " << k << ": " << name;
            EXPECT_TRUE(bytes == whole->second) << "write " << k << ": " << name << " is not whole";
        }
    }
    EXPECT_GT(temporaries, 0u);

    fixtures::TempDir unfinished;
    {
        CRunFiles files;
        CAviPartWriter writer(PartNames(unfinished.path()), MjpegWithSound(15), files, limits);
        ASSERT_EQ(writer.Open(), kResultDone);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(writer.AddVideoChunk(Jpeg(i), true), kResultDone);
            ASSERT_EQ(writer.CheckBuffer(), kResultDone);
        }
        // At least one part is whole and has its final name by now while another is still being
        // written, so the deletion has to deal with both kinds.
        ASSERT_GE(writer.GetPartNumber(), 2);
        // Called while the writer still has its part open. The folder is checked after the block,
        // when the writer is gone too, so nothing may come back on its destruction.
        files.DeleteAll();
    }
    EXPECT_TRUE(std::filesystem::is_empty(unfinished.path()));
}

TEST(AviPartWriter, AStreamWithoutARateDoesNotStart) {
    fixtures::TempDir dir;
    CRunFiles files;
    CAviPartWriter writer(PartNames(dir.path()), MjpegWithSound(0), files);
    // The rate of zero has to be refused before a file is created, and the stream must then turn
    // down pictures as well.
    EXPECT_EQ(writer.Open(), kResultFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.file("movie_001.avi")));
    EXPECT_EQ(writer.AddVideoChunk(Jpeg(0), true), kResultFailed);
}

TEST(ConvertResult, FileFailuresMapToTheRunsResultCodes) {
    // A used-up quota counts as a full disk, while a denied access is a plain file failure and not
    // write protection, which is kept for a read-only file system.
    const std::pair<int, BYTE> cases[] = {
        {0, kResultDone},          {EROFS, kResultWriteProtected}, {ENOSPC, kResultDiskFull},
        {EDQUOT, kResultDiskFull}, {EBUSY, kResultFileFailed},     {EACCES, kResultFileFailed},
        {EIO, kResultFileFailed},  {EFBIG, kResultFileFailed},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(ConvertResultOf(SysError{StatusFromErrno(error), error}), code) << error;
    }
}

} // namespace
