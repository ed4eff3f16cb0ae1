// A recording that runs over the end of the card's ring: the export walk reads it from its first
// chunk at the ring's end through the ring's first sector to its end headers, and both codecs
// convert it whole; where a block after the ring's end points back before it, the walk ends there.
#include "export/convert_result.h"
#include "records/frame_export.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/export_buffers.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/parked_ring.h"
#include "tests/playback/frame_decoder_support.h"

#include <gtest/gtest.h>

namespace {

using fixtures::RecordedAreaPlace;

constexpr std::uint32_t kHeadTag = 0xFFFFD101;

// A card whose normal ring holds a few recordings of numbered pictures, the last one over its end.
class WrappedRecording : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        fixtures::MovieRecordingPlan plan;
        plan.frames = 40;
        recording_ = fixtures::NumberedMovieRecording(plan);
        places_ = fixtures::FillRingUntilWrapped(source_.image(), recording_->plan, 0x57520001);
        ASSERT_TRUE(source_.Load(data_));
        ASSERT_GT(data_.GetNormalCount(), 0);
        // The wrapped recording is the newest: the last of the list.
        entry_ = static_cast<WORD>(data_.GetNormalCount() - 1);
        const CQLRecList& listed = data_.GetNormalRecording(entry_);
        ASSERT_EQ(listed.GetAreaCount(), 1);
        ASSERT_TRUE(listed.GetAreas()[0].RunsOverRingEnd());
        ASSERT_EQ(listed.GetAreas()[0].GetFirstSector(), places_.back().firstSector);
    }
    void TearDown() override { play_tests::DrainQueue(); }

    static fixtures::CardImage::Options Card() {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.storedModelId = 44; // VT-59
        options.normalSectors = 2400;
        return options;
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    play_tests::RawSource source_{Card()};
    std::unique_ptr<fixtures::MovieRecording> recording_;
    std::vector<RecordedAreaPlace> places_;
    CPlayData data_;
    WORD entry_ = 0;
};

TEST_F(WrappedRecording, TheExportWalkYieldsEveryChunkAndHeaderInOrder) {
    const RecordedAreaPlace& place = places_.back();
    ASSERT_TRUE(place.wrapped);
    // What the fixture wrote: the start headers, each frame's head block, the end headers.
    const auto& sectors = source_.image().Sectors();
    std::vector<fixtures::Bytes> expectedLog;
    std::uint32_t s = place.firstSector;
    for (; sectors.at(s).bytes[0] != 0x01 || sectors.at(s).bytes[1] != 0xD1; ++s) {
        expectedLog.push_back(sectors.at(s).bytes);
    }
    for (const fixtures::WrittenFrame& frame : place.frames) {
        expectedLog.push_back(sectors.at(frame.head).bytes);
    }
    for (s = place.frames.back().tail + 1; s <= place.lastSector; ++s) {
        expectedLog.push_back(sectors.at(s).bytes);
    }

    CQLRecList recording = data_.GetNormalRecording(entry_);
    CCardReader& reader = source_.reader();
    std::vector<BYTE> log(8 * kCardSectorSize);
    std::vector<BYTE> frame(1 << 20);
    std::vector<BYTE> sound(1 << 20);
    std::vector<BYTE> other(1 << 20);
    std::vector<BYTE> otherSound(1 << 20);
    CExportFrame out;
    out.sectorLog = log;
    out.frameData = {frame, other};
    out.secondPart = {sound, otherSound};
    DWORD area = 0;
    DWORD sector = recording.GetAreas()[0].GetFirstSector();
    std::vector<fixtures::Bytes> walkedLog;
    int frames = 0;
    for (int calls = 0; area < 1 && calls < 1000; ++calls) {
        out.sectorLogCount = 0;
        const DWORD before = sector;
        ASSERT_EQ(recording.ReadFrameForExport(reader, sector, area, out), 1)
            << "call " << calls << " from " << before;
        for (int slot = 0; slot < out.sectorLogCount; ++slot) {
            const auto at = log.begin() + slot * static_cast<std::ptrdiff_t>(kCardSectorSize);
            walkedLog.emplace_back(at, at + kCardSectorSize);
        }
        if (out.frameFlag == 1) {
            ASSERT_LT(frames, 40);
            EXPECT_EQ(fixtures::Bytes(frame.begin(), frame.begin() + out.frameSize[0]),
                      recording_->main.frames[static_cast<std::size_t>(frames)])
                << "frame " << frames;
            EXPECT_EQ(fixtures::Bytes(sound.begin(), sound.begin() + out.secondSize[0]),
                      fixtures::FrameCodedSound(frames, 266))
                << "frame " << frames;
            ++frames;
        }
    }
    EXPECT_EQ(area, 1u) << "the walk came to the recording's end";
    EXPECT_EQ(frames, 40);
    ASSERT_EQ(walkedLog.size(), expectedLog.size());
    for (std::size_t i = 0; i < walkedLog.size(); ++i) {
        EXPECT_EQ(walkedLog[i], expectedLog[i]) << "logged sector " << i;
    }
    const std::uint32_t head = static_cast<std::uint32_t>(walkedLog[expectedLog.size() / 2][0]) |
                               static_cast<std::uint32_t>(walkedLog[expectedLog.size() / 2][1]) << 8;
    EXPECT_EQ(head, kHeadTag & 0xFFFF);
}

TEST_F(WrappedRecording, ConvertsWholeWithEitherCodec) {
    ASSERT_EQ(play_tests::Open(data_, CPlayData::kTypeRawNormal, entry_), 1);
    ASSERT_EQ(data_.GetFrameCount(), 40u);
    DWORD shown = 0;
    ASSERT_TRUE(data_.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
    for (const int codec : {CMovNCvtDLG::kIdcH264, CMovNCvtDLG::kIdcMotionJpeg}) {
        SCOPED_TRACE(codec);
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data_, out.path(), codec);
        ASSERT_EQ(codec == CMovNCvtDLG::kIdcH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg(),
                  kResultDone);
        const std::string path = out.file("movie_001.avi");
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(path, "nb_read_frames");
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.video, "nb_read_frames=40\n");
        if (codec == CMovNCvtDLG::kIdcH264) {
            std::vector<std::string> stored;
            for (const fixtures::Bytes& frame : recording_->main.frames) {
                stored.push_back(movie_tests::Md5(frame));
            }
            EXPECT_EQ(movie_tests::VideoPacketMd5s(path), stored);
        }
    }
}

TEST_F(WrappedRecording, TheExportWalkEndsWhereAChainPointsBackOverTheRingsEnd) {
    // After the lists were read, the first frame block after the ring's end goes bad: its length
    // names the recording's first frame before the ring's end as the next unit. The walk yields
    // each frame up to that block once and ends there instead of going round the ring again.
    const std::size_t bad = fixtures::PointChainBackOverRingEnd(source_.image(), places_.back());
    ASSERT_GT(bad, 0u);
    CQLRecList recording = data_.GetNormalRecording(entry_);
    fixtures::ExportBuffers buffers;
    CExportFrame& out = buffers.out;
    DWORD area = 0;
    DWORD sector = recording.GetAreas()[0].GetFirstSector();
    std::size_t frames = 0;
    for (int calls = 0; area < 1 && calls < 100; ++calls) {
        out.sectorLogCount = 0;
        ASSERT_EQ(recording.ReadFrameForExport(source_.reader(), sector, area, out), 1) << "call " << calls;
        if (out.frameFlag == 1) {
            ASSERT_LE(frames, bad);
            EXPECT_EQ(buffers.Frame(CExportFrame::kMainType), recording_->main.frames[frames])
                << "frame " << frames;
            ++frames;
        }
    }
    EXPECT_EQ(area, 1u) << "the walk came to the recording's end";
    EXPECT_EQ(frames, bad + 1);
}

TEST_F(WrappedRecording, AChainPointingBackOverTheRingsEndConvertsUpToWhereItLeaves) {
    // After the lists were read, the first frame block after the ring's end goes bad: its length
    // names the recording's first frame before the ring's end as the next unit. The walk must
    // not go round the ring again: each codec converts the frames up to that block, once each.
    const std::size_t bad = fixtures::PointChainBackOverRingEnd(source_.image(), places_.back());
    ASSERT_GT(bad, 0u);
    ASSERT_EQ(play_tests::Open(data_, CPlayData::kTypeRawNormal, entry_), 1);
    DWORD shown = 0;
    ASSERT_TRUE(data_.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
    std::vector<std::string> stored;
    for (std::size_t k = 0; k <= bad; ++k) {
        stored.push_back(movie_tests::Md5(recording_->main.frames[k]));
    }
    for (const int codec : {CMovNCvtDLG::kIdcH264, CMovNCvtDLG::kIdcMotionJpeg}) {
        SCOPED_TRACE(codec);
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data_, out.path(), codec);
        ASSERT_EQ(codec == CMovNCvtDLG::kIdcH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg(),
                  kResultDone);
        const std::string path = out.file("movie_001.avi");
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(path, "nb_read_frames");
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.video, "nb_read_frames=" + std::to_string(bad + 1) + "\n");
        if (codec == CMovNCvtDLG::kIdcH264) {
            EXPECT_EQ(movie_tests::VideoPacketMd5s(path), stored);
        }
    }
}

TEST(RingWrappedBetweenRecordings, TheOlderStretchsRecordingsConvertWhole) {
    // The region table keeps the newer stretch (a parking recording without an area word) first.
    using fixtures::ParkedRing;
    play_tests::DrainQueue();
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    play_tests::RawSource source(fixtures::ParkedRingCard(decoder_tests::SmallCard()));
    fixtures::AddParkedRing(source.image(), fixtures::ParkedRingPlan{});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(data.GetNormalCount(), 3);
    const fixtures::H264Clip& clip = fixtures::EncodedH264Clip(2, ParkedRing::kDriveAreaFrames);
    std::vector<std::string> clipSums;
    for (const fixtures::Bytes& frame : clip.frames) {
        clipSums.push_back(movie_tests::Md5(frame));
    }
    // The drive plays the clip once an area, the second recording its first 375 frames.
    std::vector<std::string> drive;
    for (int a = 0; a < ParkedRing::kDriveAreas; ++a) {
        drive.insert(drive.end(), clipSums.begin(), clipSums.end());
    }
    const std::vector<std::string> second(clipSums.begin(), clipSums.begin() + ParkedRing::kSecondFrames);
    for (const auto& [entry, stored] : {std::pair{WORD{0}, drive}, std::pair{WORD{1}, second}}) {
        SCOPED_TRACE(entry);
        ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, entry), 1);
        DWORD shown = 0;
        ASSERT_TRUE(data.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data, out.path(), CMovNCvtDLG::kIdcH264);
        ASSERT_EQ(dialog.ConvertToH264Avi(), kResultDone);
        const std::string path = out.file("movie_001.avi");
        EXPECT_EQ(avicheck::Ffprobe("-v error", path).err, "");
        EXPECT_EQ(movie_tests::VideoPacketMd5s(path), stored);
    }
    play_tests::DrainQueue();
}

} // namespace
