/*
 * Checks a recording reader against recordings written on the spot into a temporary card folder. A
 * test plans a recording, lets the folder builder write its files, wraps the result in a
 * CFileRecItem and passes it to SetRecording; frames and sound are read once LoadIndexes has
 * returned 1. The built pictures are numbered, so a delivered picture is judged by the number it
 * resembles most, while sound and stored JPEG bytes are compared exactly with what the builder
 * returned. The fixture's members are made anew for each test. The last test checks the A-law
 * expansion by itself.
 */
#include "loading/file_rec_reader.h"
#include "loading/g711_alaw.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::BuiltRecording;
using fixtures::Bytes;
using fixtures::FileCardFolder;
using fixtures::FolderFrameValues;
using fixtures::RecordingPlan;

class FileRecReaderTest : public ::testing::Test {
protected:
    // Fields not set here keep the defaults of RecordingPlan; a test changes them on the returned
    // copy before it calls AddRecording.
    RecordingPlan Plan(std::uint32_t sequence, CTime start, int frames, fixtures::VideoCodec codec) {
        RecordingPlan plan;
        plan.sequence = sequence;
        plan.start = start;
        plan.frames = frames;
        plan.codec = codec;
        return plan;
    }

    // An entry of the recordings, one file each, as the card scan builds it.
    static CFileRecItem Entry(const std::vector<BuiltRecording>& files, bool event = false) {
        CFileRecItem item;
        // The order of the vector becomes the file numbers the reader reports: with {a, b}, frames
        // of a belong to file 0 and frames of b to file 1.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const CString index = CString::FromUtf8(files[i].basePath + ".vdx");
            const CString data = CString::FromUtf8(files[i].basePath + ".vdd");
            // The first file has to start the item, and the later ones are appended to it as the
            // same kind, normal or event.
            if (i == 0) {
                event ? item.StartEvent(index, data, 0) : item.StartNormal(index, data, 0);
            } else {
                event ? item.AppendEvent(index, data) : item.AppendNormal(index, data);
            }
        }
        return item;
    }

    // The number whose picture the frame buffer's JPEG shows best, with the margin to the next
    // best of the numbers around it.
    static int ShownNumber(const Bytes& jpeg, int expected, double* psnr = nullptr,
                           double* margin = nullptr) {
        int width = 0;
        int height = 0;
        const Bytes luma = FileCardFolder::DecodeJpegLuma(jpeg, width, height);
        int best = -1;
        double bestPsnr = -1.0;
        double second = -1.0;
        // Only the expected number and up to two on each side are tried, and none below 0: 42 is
        // held against 40 to 44, and 0 against 0 to 2. The neighbours let a read that is one or
        // two frames off return its own number.
        for (int n = std::max(0, expected - 2); n <= expected + 2; ++n) {
            // The reference picture is drawn at the size found in the JPEG, so callers need not
            // pass the recording's size.
            const double p = FileCardFolder::Psnr(luma, FileCardFolder::FrameLuma(n, width, height));
            if (p > bestPsnr) {
                // The old best moves down to second place before it is replaced. For the values
                // 20, 38, 25 the best ends at 38 and the second at 25, which gives a margin of 13.
                second = bestPsnr;
                bestPsnr = p;
                best = n;
            } else if (p > second) {
                second = p;
            }
        }
        if (psnr) {
            *psnr = bestPsnr;
        }
        if (margin) {
            *margin = bestPsnr - second;
        }
        return best;
    }

    // MPEG-4 recordings store A-law bytes but the reader delivers unsigned 8-bit samples, so
    // stored chunks pass through here before they are compared. One byte gives one sample, so
    // lengths stay equal.
    static Bytes Expanded(const Bytes& alaw) {
        Bytes out;
        for (std::uint8_t b : alaw) {
            out.push_back(ALawToUnsigned8(b));
        }
        return out;
    }

    // The range is not checked: from + count must not exceed the size of bytes.
    static Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
    }

    // Overwrites four bytes in place, lowest byte first: 0xFFFFFF00 is written as 00 FF FF FF. The
    // file must already exist.
    static void PatchU32(const std::string& path, std::size_t offset, std::uint32_t value) {
        // Opening for both reading and writing keeps the rest of the file; output mode alone would
        // empty it.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        file.write(reinterpret_cast<const char*>(bytes), 4);
    }

    // Members are built in this order. The zone must be set before noon_ turns its local time into
    // a CTime, and dir_ must exist before folder_ takes its path.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
    FileCardFolder folder_{dir_.path()};
    CTime noon_{2015, 1, 2, 12, 0, 0};
    // Declared last, so the reader is destroyed before the folder whose files it reads.
    CFileRecReader reader_;
};

TEST_F(FileRecReaderTest, JpegFramesAreDeliveredAsStoredBehindAStartOfImage) {
    const BuiltRecording built = folder_.AddRecording(Plan(1, noon_, 20, fixtures::VideoCodec::Mjpeg));
    reader_.SetRecording(Entry({built}));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    EXPECT_EQ(reader_.GetWidth(), 320);
    EXPECT_EQ(reader_.GetHeight(), 240);
    // A start of image (FF D8), then a comment segment (FF FE) whose length 0x000C counts its own
    // two bytes and the ten zeros after them: 16 bytes in all.
    const Bytes prefix = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i : {0, 1, 7, 19}) {
        ASSERT_TRUE(reader_.ReadFrameAt(i)) << i;
        Bytes expected = prefix;
        // The builder's frame begins with its own start of image. Those two bytes are skipped
        // because the prefix already has one, and a second would make the comparison fail.
        expected.insert(expected.end(), built.frames[static_cast<std::size_t>(i)].begin() + 2,
                        built.frames[static_cast<std::size_t>(i)].end());
        EXPECT_EQ(reader_.GetFrameBuffer(), expected) << i;
        EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), i), i);
    }
    // Twenty frames are numbered 0 to 19, so 20 and -1 lie just outside. A failed read must also
    // drop the frame read before it, which the size of 0 shows.
    EXPECT_FALSE(reader_.ReadFrameAt(20));
    EXPECT_FALSE(reader_.ReadFrameAt(-1));
    EXPECT_EQ(reader_.GetFrameSize(), 0u);
}

TEST_F(FileRecReaderTest, FramesOfSeveralFilesAreIndexedInTheirOwnFiles) {
    const BuiltRecording a = folder_.AddRecording(Plan(1, noon_, 30, fixtures::VideoCodec::Mjpeg));
    // Thirty frames fill the first two seconds, so the second file starts at noon plus two. Its
    // pictures are numbered from 30, so that picture number and frame index agree across both
    // files.
    RecordingPlan second = Plan(2, noon_ + CTimeSpan(2), 15, fixtures::VideoCodec::Mjpeg);
    second.firstNumber = 30;
    const BuiltRecording b = folder_.AddRecording(second);
    reader_.SetRecording(Entry({a, b}));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    ASSERT_EQ(reader_.GetFrameCount(), 45);
    // Frames 0 to 29 come from file 0, and frame 30 is the first of file 1.
    EXPECT_EQ(reader_.GetFrameFiles()[29], 0);
    EXPECT_EQ(reader_.GetFrameFiles()[30], 1);
    // Positions count from the start of the frame's own file, not over the whole recording. Both
    // files therefore begin with the same value: the picture follows a 65-byte header.
    EXPECT_EQ(reader_.GetFramePositions()[0], 65u);
    EXPECT_EQ(reader_.GetFramePositions()[30], 65u);
    // Two bytes less than the built frame, because the file holds the picture without its start of
    // image.
    EXPECT_EQ(reader_.GetFrameSizes()[30], b.frames[0].size() - 2);
    EXPECT_EQ(reader_.GetFrameTimes()[30], noon_ + CTimeSpan(2));
    // Frame 44 is the fifteenth of the second file and still falls in that file's first second.
    EXPECT_EQ(reader_.GetHeaderTimes()[44], noon_ + CTimeSpan(2));
    ASSERT_TRUE(reader_.ReadFrameAt(31));
    EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), 31), 31);
    ASSERT_TRUE(reader_.ReadFrameHeader(31));
    EXPECT_EQ(reader_.GetFrameRecord().GetFrameTime().GetUtcTime(), noon_ + CTimeSpan(2));
    // Per-frame values of the index: the route of the fixture.
    EXPECT_NEAR(reader_.GetLatitudes()[3], 35.6003, 1e-9);
    EXPECT_EQ(reader_.GetSpeeds()[3], 23u);
    EXPECT_EQ(reader_.GetGpsFlags()[3], 4);
    EXPECT_TRUE(reader_.HasGps());
    EXPECT_NEAR(reader_.GetFirstLatitude(), 35.6, 1e-9);
}

TEST_F(FileRecReaderTest, Mpeg4FrameFortyTwoDecodesToTheBuildersFrameFortyTwo) {
    RecordingPlan plan = Plan(1, noon_, 60, fixtures::VideoCodec::Mpeg4);
    const BuiltRecording built = folder_.AddRecording(plan);
    reader_.SetRecording(Entry({built}));
    // An MPEG-4 frame header is one byte longer than the 65 of a JPEG recording. The length is
    // already known after SetRecording, before any index is loaded.
    ASSERT_EQ(reader_.GetFrameRecord().GetFrameHeaderLength(), 66u);
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    EXPECT_EQ(reader_.GetMode(), kModeMpeg4);
    for (int i = 0; i < 60; ++i) {
        // The distance back to the nearest key frame. With one key frame in 15, frames 0, 15, 30
        // and 45 have 0 and frame 44 has 14.
        EXPECT_EQ(reader_.GetKeyDistances()[static_cast<std::size_t>(i)], i % 15) << i;
    }
    // Frame 42 is 12 frames after its key frame 30, so a direct read has to decode from 30 onwards
    // to get the right picture.
    ASSERT_TRUE(reader_.ReadFrameAt(42));
    double psnr = 0.0;
    double margin = 0.0;
    EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), 42, &psnr, &margin), 42);
    // The number only tells which of 40 to 44 fits best. The PSNR floor shows that the picture is
    // really close, and the margin that no neighbour fits nearly as well.
    EXPECT_GT(psnr, 30.0);
    EXPECT_GT(margin, 5.0);
}

TEST_F(FileRecReaderTest, SequentialMpeg4PlaybackShowsEveryFrameAndJumpsStartFromTheKeyFrame) {
    const BuiltRecording built = folder_.AddRecording(Plan(1, noon_, 40, fixtures::VideoCodec::Mpeg4));
    reader_.SetRecording(Entry({built}));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    // Played in order, each frame builds on the one decoded just before it.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(reader_.ReadNextFrame(i)) << i;
        EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), i), i);
    }
    // Backwards, and a second read of the same frame, go through the key frame.
    for (int i : {12, 12, 3, 39, 16}) {
        ASSERT_TRUE(reader_.ReadNextFrame(i)) << i;
        EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), i), i);
    }
    ASSERT_TRUE(reader_.ReadFrameAt(39));
    EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), 39), 39);
}

// A chunk holds a tenth of a second, so a frame at 15 fps lasts two thirds of a chunk and one at
// 30 fps a third. Frame 1 at 15 fps runs from 2/3 to 4/3: the last third of chunk 0 and the first
// of chunk 1. At 5 fps a frame takes two whole chunks, so frame 3 gets chunks 6 and 7.
TEST_F(FileRecReaderTest, Mpeg4SoundIsReadPerFrameFromTenthSecondChunks) {
    struct Case {
        int fps;
        int frame;
        // Chunk, start and count in thirds of a chunk (or whole chunks when thirds is 0).
        std::vector<std::tuple<int, int, int>> pieces;
        bool thirds;
    };
    const std::vector<Case> cases = {
        {15, 0, {{0, 0, 2}}, true},
        {15, 1, {{0, 2, 1}, {1, 0, 1}}, true},
        {15, 2, {{1, 1, 2}}, true},
        {15, 3, {{2, 0, 2}}, true},
        {15, 59, {{39, 1, 2}}, true},
        {30, 4, {{1, 1, 1}}, true},
        {5, 3, {{6, 0, 0}, {7, 0, 0}}, false},
    };
    std::uint32_t sequence = 1;
    for (const Case& c : cases) {
        // Starts 100 seconds apart keep the recordings, which share one folder, clear of each
        // other's sound files, since those are matched by time.
        RecordingPlan plan =
            Plan(sequence, noon_ + CTimeSpan(100 * sequence), 60, fixtures::VideoCodec::Mpeg4);
        ++sequence;
        plan.fps = c.fps;
        plan.width = 64;
        plan.height = 48;
        const BuiltRecording built = folder_.AddRecording(plan);
        reader_.Close();
        reader_.SetRecording(Entry({built}));
        ASSERT_EQ(reader_.LoadIndexes(0), 1);
        ASSERT_TRUE(reader_.HasAudio());
        Bytes expected;
        for (const auto& [chunk, start, count] : c.pieces) {
            const Bytes& bytes = built.audioChunks[static_cast<std::size_t>(chunk)];
            const std::size_t third = bytes.size() / 3;
            // Start and count are used only for cases in thirds; otherwise the whole chunk is
            // taken and the zeros in the table have no effect.
            const Bytes piece = c.thirds ? Slice(bytes, start * third, count * third) : bytes;
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        ASSERT_TRUE(reader_.ReadAudio(c.frame)) << c.fps << " fps, frame " << c.frame;
        EXPECT_EQ(reader_.GetAudioBuffer(), Expanded(expected)) << c.fps << " fps, frame " << c.frame;
    }
    // The reader still holds the last case, 60 frames at 5 fps: 12 seconds, or chunks 0 to 119.
    // The argument is 120, past the last chunk and past the last frame.
    EXPECT_FALSE(reader_.ReadAudioForFrame(60 / 5 * 10));
}

TEST_F(FileRecReaderTest, SoundThatEndsInsideAFrameIsFilledWithSilence) {
    RecordingPlan plan = Plan(1, noon_, 60, fixtures::VideoCodec::Mpeg4);
    plan.width = 64;
    plan.height = 48;
    const BuiltRecording built = folder_.AddRecording(plan);
    // Only 39 of the 40 chunks are indexed: frame 58 needs a third of the missing chunk 39.
    std::filesystem::resize_file(built.audioBasePath + ".adx", 39 * 35);
    reader_.SetRecording(Entry({built}));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    ASSERT_EQ(reader_.GetChunkCount(), 39);
    ASSERT_TRUE(reader_.ReadAudio(58));
    // Frame 58 starts at 58 * 2/3 = 38 2/3 chunks. A chunk is 798 bytes, so its last third is the
    // 266 bytes from 532.
    Bytes expected = Expanded(Slice(built.audioChunks[38], 532, 266));
    // 128 is the middle of unsigned 8-bit sound. The buffer keeps the length of a full frame, 532
    // bytes, although half of its sound is absent.
    expected.insert(expected.end(), 266, 128);
    EXPECT_EQ(reader_.GetAudioBuffer(), expected);
    // Frame 59 starts at 39 1/3 chunks, wholly beyond the indexed sound, so the read fails instead
    // of giving silence.
    EXPECT_FALSE(reader_.ReadAudio(59));
}

TEST_F(FileRecReaderTest, JpegRecordingsReadTheirSoundChunkByChunk) {
    const BuiltRecording built = folder_.AddRecording(Plan(1, noon_, 10, fixtures::VideoCodec::Mjpeg));
    reader_.SetRecording(Entry({built}));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    ASSERT_EQ(reader_.GetChunkCount(), 10);
    for (int c = 0; c < 10; ++c) {
        ASSERT_TRUE(reader_.ReadAudio(c));
        // Unlike MPEG-4 sound, these bytes come back as stored, without A-law expansion, and the
        // argument of ReadAudio counts chunks.
        EXPECT_EQ(reader_.GetAudioBuffer(), built.audioChunks[static_cast<std::size_t>(c)]) << c;
    }
    EXPECT_FALSE(reader_.ReadAudio(10));
}

TEST_F(FileRecReaderTest, SoundFilesBelongByTheTimeInTheirNames) {
    struct Case {
        int offset;
        bool event;
        bool upperCase;
        bool found;
    };
    std::uint32_t sequence = 1;
    // A sound file named up to one second after the recording still belongs to it, while two
    // seconds is too far. The last case repeats the exact match for an event recording with
    // upper-case folder names.
    for (const Case& c : {Case{0, false, false, true}, Case{1, false, false, true},
                          Case{2, false, false, false}, Case{0, true, true, true}}) {
        RecordingPlan plan =
            Plan(sequence, noon_ + CTimeSpan(100 * sequence), 3, fixtures::VideoCodec::Mjpeg);
        ++sequence;
        plan.width = 64;
        plan.height = 48;
        plan.audioNameOffset = c.offset;
        plan.event = c.event;
        plan.upperCaseFolders = c.upperCase;
        const BuiltRecording built = folder_.AddRecording(plan);
        reader_.Close();
        reader_.SetRecording(Entry({built}, c.event));
        ASSERT_EQ(reader_.LoadIndexes(0), 1);
        EXPECT_EQ(reader_.HasAudio(), c.found) << c.offset;
        if (c.found) {
            ASSERT_EQ(reader_.GetAudioFiles().GetSize(), 1);
            // The reader keeps the path without an extension, in the builder's spelling.
            EXPECT_EQ(reader_.GetAudioFiles()[0], CString::FromUtf8(built.audioBasePath));
        }
    }
}

TEST_F(FileRecReaderTest, EventsOfTheOpenedRecordingAndTheirLabels) {
    RecordingPlan plan = Plan(1, noon_, 9, fixtures::VideoCodec::Mjpeg);
    plan.event = true;
    plan.width = 64;
    plan.height = 48;
    // One frame per second, so that a frame's index is also its second after noon.
    plan.frameSeconds = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // State 1 means no open event. An event starts when the state leaves 1 or changes while open:
    // frame 1 starts one, frame 2 continues it, frame 3 changes from 3 to 4, and frames 5 and 7
    // start again after a 1.
    const int states[] = {1, 3, 3, 4, 1, 4, 1, 3, 3};
    for (int i = 0; i < 9; ++i) {
        FolderFrameValues v;
        v.state = static_cast<std::uint8_t>(states[i]);
        v.trigger = 0x01;
        plan.values.push_back(v);
    }
    // The last two records: a new detail within an open event starts another one.
    plan.values[7].trigger = 0x02;
    plan.values[7].detail = 0x09;
    plan.values[8].trigger = 0x20;
    plan.values[8].detail = 0x08;
    const BuiltRecording built = folder_.AddRecording(plan);
    reader_.SetRecording(Entry({built}, true));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    EXPECT_EQ(reader_.GetEventFrames(), (std::vector<std::int32_t>{1, 3, 5, 7, 8}));
    EXPECT_EQ(reader_.GetEventTimes()[1], noon_ + CTimeSpan(3));
    // Labels are asked for by event number, not by frame: event 3 is frame 7 and event 4 is frame
    // 8. Event 0 has no labels, and 5 is past the last event; both give an empty string.
    EXPECT_EQ(reader_.FormatEventLabels(3), CString::FromUtf8("[衝撃], [ワンタッチ]"));
    EXPECT_EQ(reader_.FormatEventLabels(4), CString::FromUtf8("[外部トリガ]"));
    EXPECT_EQ(reader_.FormatEventLabels(0), CString());
    EXPECT_EQ(reader_.FormatEventLabels(5), CString());

    reader_.Close();
    EXPECT_TRUE(reader_.GetEventFrames().empty());
}

TEST_F(FileRecReaderTest, JpegFramesAboveTheLimitAreRefused) {
    RecordingPlan plan = Plan(1, noon_, 2, fixtures::VideoCodec::Mjpeg);
    plan.audio = false;
    // The limit counts the 16 bytes put before the stored data. The first frame reaches it exactly
    // and is still read; the second is one byte over. The fill bytes are no pictures, which is no
    // hindrance as JPEG frames are passed on without decoding.
    plan.storedData = {Bytes(CFileRecReader::kMaxJpegFrame - 16, 0x11),
                       Bytes(CFileRecReader::kMaxJpegFrame - 15, 0x22)};
    const BuiltRecording built = folder_.AddRecording(plan);
    reader_.SetRecording(Entry({built}));
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    ASSERT_TRUE(reader_.ReadFrameAt(0));
    EXPECT_EQ(reader_.GetFrameSize(), CFileRecReader::kMaxJpegFrame);
    EXPECT_FALSE(reader_.ReadFrameAt(1));
    EXPECT_EQ(reader_.GetFrameSize(), 0u);
}

// Index records whose frame lengths cannot be are damage: their frames are passed over, with no
// huge read, and the frames after them are placed by their own records' offsets, each showing its
// own picture instead of the bytes of the frames around it.
TEST_F(FileRecReaderTest, DamagedFrameSizesArePassedOverAndTheFramesAfterThemPlay) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::uint32_t>> lengths; // frame, stored length (0: doubled)
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"less than its header at 2, nearly 4 GiB at 5", {{2, 10}, {5, 0xFFFFFF00}}, {0, 1, 3, 4, 6, 7}},
        {"one byte at 3", {{3, 1}}, {0, 1, 2, 4, 5, 6, 7}},
        {"doubled at 3", {{3, 0}}, {0, 1, 2, 4, 5, 6, 7}},
        {"past the data at the first frame", {{0, 0xFFFFFFF0}}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        // Each case gets a folder and reader of its own, because the plan is the same each time
        // and the index is damaged in place.
        fixtures::TempDir dir;
        FileCardFolder folder(dir.path());
        const BuiltRecording built = folder.AddRecording(Plan(1, noon_, 8, fixtures::VideoCodec::Mjpeg));
        for (const auto& [frame, length] : c.lengths) {
            // Index records are 69 bytes long with the frame length at byte 9, so the length of
            // frame 3 is at 3 * 69 + 9 = 216.
            const std::size_t at = static_cast<std::size_t>(frame) * 69 + 9;
            // The stored length covers the 65-byte header and the picture without its start of
            // image.
            const std::uint32_t own =
                static_cast<std::uint32_t>(built.frames[static_cast<std::size_t>(frame)].size() - 2 + 65);
            PatchU32(built.basePath + ".vdx", at, length != 0 ? length : 2 * own);
        }
        CFileRecReader reader;
        reader.SetRecording(Entry({built}));
        ASSERT_EQ(reader.LoadIndexes(0), 1) << c.what;
        // Frames passed over leave no gap in the numbering: in the first case six frames remain,
        // and index 2 shows picture 3.
        ASSERT_EQ(reader.GetFrameCount(), static_cast<std::int32_t>(c.shown.size())) << c.what;
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            ASSERT_TRUE(reader.ReadFrameAt(static_cast<std::int32_t>(k))) << c.what << ", frame " << k;
            EXPECT_EQ(ShownNumber(reader.GetFrameBuffer(), c.shown[k]), c.shown[k])
                << c.what << ", frame " << k;
        }
        EXPECT_FALSE(reader.ReadFrameAt(static_cast<std::int32_t>(c.shown.size()))) << c.what;
    }
}

// A frame whose stream declares a picture far beyond any a recorder writes (as a damaged header
// can, from a few hundred bytes) gives no picture, instead of one decoded and encoded again at that
// size on every step; the largest size the recorders write still plays.
TEST_F(FileRecReaderTest, Mpeg4PicturesFarBeyondTheRecordersSizesGiveNoFrame) {
    struct Case {
        std::uint32_t sequence;
        int width;
        int height;
        bool shown;
    };
    for (const Case& c : {Case{1, 1280, 960, true}, Case{2, 4096, 1024, false}}) {
        RecordingPlan plan =
            Plan(c.sequence, noon_ + CTimeSpan(60 * c.sequence), 2, fixtures::VideoCodec::Mpeg4);
        plan.width = c.width;
        plan.height = c.height;
        // Both cases carry the same resolution code, so the refusal has to come from the size of
        // the picture itself.
        plan.resolutionCode = 5;
        // Both frames form one group, so frame 1 is a picture that depends on the key frame before
        // it.
        plan.gop = 2;
        plan.audio = false;
        const BuiltRecording built = folder_.AddRecording(plan);
        reader_.SetRecording(Entry({built}));
        ASSERT_EQ(reader_.LoadIndexes(0), 1) << c.width;
        for (int frame : {0, 1}) {
            // Direct and sequential reading must agree, so each frame is read both ways.
            EXPECT_EQ(reader_.ReadFrameAt(frame), c.shown) << c.width << ", frame " << frame;
            EXPECT_EQ(reader_.ReadNextFrame(frame), c.shown) << c.width << ", frame " << frame;
            if (c.shown) {
                int width = 0;
                int height = 0;
                FileCardFolder::DecodeJpegLuma(reader_.GetFrameBuffer(), width, height);
                EXPECT_EQ(width, c.width);
                EXPECT_EQ(height, c.height);
            } else {
                EXPECT_EQ(reader_.GetFrameSize(), 0u);
            }
        }
        reader_.Close();
    }
}

TEST_F(FileRecReaderTest, NoFrameRateDividesNothing) {
    RecordingPlan plan = Plan(1, noon_, 6, fixtures::VideoCodec::Mpeg4);
    plan.width = 64;
    plan.height = 48;
    CFileRecItem entry = Entry({folder_.AddRecording(plan)});
    // Set on the item after the files are built, so the recording itself is sound. Without a rate
    // no stretch of sound can be worked out for a frame, so ReadAudio fails, while pictures do not
    // need the rate.
    entry.frameRate = 0;
    reader_.SetRecording(entry);
    ASSERT_EQ(reader_.LoadIndexes(0), 1);
    EXPECT_FALSE(reader_.ReadAudio(0));
    EXPECT_TRUE(reader_.ReadFrameAt(5));
}

TEST_F(FileRecReaderTest, LoadStopsOnCancelAndWithoutIndex) {
    const BuiltRecording built = folder_.AddRecording(Plan(1, noon_, 3, fixtures::VideoCodec::Mjpeg));
    reader_.SetRecording(Entry({built}));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0));
    // The results of LoadIndexes are 1 for loaded, 2 for cancelled and 0 for nothing to load.
    EXPECT_EQ(reader_.LoadIndexes(0), 2);
    MSG msg;
    // The cancel message is still queued after the load. It has to be taken out here, or the next
    // LoadIndexes would find it and return 2 again.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));

    std::filesystem::remove(built.basePath + ".vdx");
    EXPECT_EQ(reader_.LoadIndexes(0), 0);
    // An item with no files at all gives the same result as one whose index file is gone.
    reader_.SetRecording(CFileRecItem());
    EXPECT_EQ(reader_.LoadIndexes(0), 0);
}

// A-law bytes are stored with alternate bits inverted (XOR 0x55): 0xD5 becomes 0x80, the smallest
// positive step, and 0xAA becomes 0xFF, the largest.
TEST(ALaw, SilenceAndTheExtremesOfTheScale) {
    EXPECT_EQ(ALawToLinear(0xD5), 8);
    EXPECT_EQ(ALawToLinear(0x55), -8);
    EXPECT_EQ(ALawToLinear(0xAA), 32256);
    EXPECT_EQ(ALawToLinear(0x2A), -32256);
    EXPECT_EQ(ALawToUnsigned8(0xD5), 128);
    // The 8-bit value is the linear one divided by 256, rounded down, plus 128. So -8 gives -1 +
    // 128 = 127, not 128, and 32256 gives 126 + 128 = 254.
    EXPECT_EQ(ALawToUnsigned8(0x55), 127);
    EXPECT_EQ(ALawToUnsigned8(0xAA), 254);
    EXPECT_EQ(ALawToUnsigned8(0x2A), 2);
}

} // namespace
