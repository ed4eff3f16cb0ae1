// A whole synthetic card read back through the card volume reader: a 2 GB sparse image with ten
// recorded areas (one wrapped around its ring, one without end headers) and a log, read sector
// for sector, and its management area read by the settings loader.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlan;

// Builds synthetic card images and checks that the loading code gives back what the builder wrote.
// One large image is made once for the CardImageReadBack tests and shared through static members,
// so those tests only read it. Its sectors are grouped into runs of one identity, each run is
// registered with the reader as a region, and the contents are compared with the builder's own
// sector map. The settings loader is checked against the same image, and against small images with
// a deliberate fault. The last test decodes the fixture's video clips with libavcodec.
struct WrittenRun {
    std::uint32_t first = 0;
    // One past the last sector, so end - first is the run's length.
    std::uint32_t end = 0;
    fixtures::WrittenSector identity;
};

// Compares the four values that select a region in the reader; the sector's bytes play no part.
bool SameIdentity(const fixtures::WrittenSector& a, const fixtures::WrittenSector& b) {
    return a.passNumber == b.passNumber && a.formatId == b.formatId && a.areaWord == b.areaWord &&
           a.regionClass == b.regionClass;
}

// Runs of consecutive sectors that the builder wrote under one identity.
std::vector<WrittenRun> RunsOf(const std::map<std::uint32_t, fixtures::WrittenSector>& sectors) {
    // The map iterates in ascending sector order, so comparing with the last run is enough.
    // Sectors 100, 101, 102 and 104 of one identity give the runs 100 to 103 and 104 to 105, ends
    // exclusive.
    std::vector<WrittenRun> runs;
    for (const auto& [sector, written] : sectors) {
        if (runs.empty() || runs.back().end != sector || !SameIdentity(runs.back().identity, written)) {
            // The new run starts empty; the assignment after the if extends it over this sector,
            // just as it does for a continued run.
            runs.push_back(WrittenRun{sector, sector, written});
        }
        runs.back().end = sector + 1;
    }
    return runs;
}

class CardImageReadBack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order of the areas below is fixed: the tests address them by index, 6 for the
        // unclosed one, 7 for the wrapped one, 8 and 9 for the two event areas.
        dir = new fixtures::TempDir();
        CardImage::Options options;
        options.sectors = 4u << 20; // 2 GiB
        // The management area test expects model number 45 back, and the read-back test registers
        // its regions with the same number.
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 6000;
        options.eventSectors = 4000;
        // The sub-block count and the extra set are repeated as literals, 2 and 1, in the
        // management area test.
        options.subBlocks = 2;
        options.extraSets = 1;
        image = new CardImage(dir->file("card.img"), options);

        RecordedAreaPlan normal;
        for (int i = 0; i < 5; ++i) {
            // The areas get 6 to 10 frames. The plan keeps the last value, so the plans copied
            // from it below have 10 frames unless they set their own.
            normal.frames = 6 + i;
            places.push_back(image->AddRecordedArea(normal));
        }
        // Two cameras at 1280 x 720, and an area the recorder never closed.
        RecordedAreaPlan twoCameras = normal;
        twoCameras.cameras = 2;
        twoCameras.sizeCode = 7;
        places.push_back(image->AddRecordedArea(twoCameras));
        RecordedAreaPlan open = normal;
        open.endHeaders = false;
        open.tornLastTail = true;
        places.push_back(image->AddRecordedArea(open));
        // The next area runs over the ring's end and goes on at its start in the next pass.
        image->SetNextSector(1, image->NormalEnd() - 20);
        RecordedAreaPlan wrapping = normal;
        wrapping.frames = 12;
        places.push_back(image->AddRecordedArea(wrapping));

        RecordedAreaPlan event = normal;
        event.kind = 2;
        event.sizeCode = 13;
        places.push_back(image->AddRecordedArea(event));
        // The second event area differs from the first only in this flag, which shows up as a
        // different format id.
        event.staleGeneration = true;
        places.push_back(image->AddRecordedArea(event));
        image->AddLog(40);
        image->Write();
    }
    static void TearDownTestSuite() {
        // The image's file lies in the temporary directory, so the image goes first.
        delete image;
        delete dir;
        // Set-up appends to this vector. If the suite runs again in one process, as with gtest's
        // repeat option, leftover entries would make the count 20 instead of 10.
        places.clear();
    }

    static fixtures::TempDir* dir;
    static CardImage* image;
    static std::vector<fixtures::RecordedAreaPlace> places;
};

fixtures::TempDir* CardImageReadBack::dir = nullptr;
CardImage* CardImageReadBack::image = nullptr;
std::vector<fixtures::RecordedAreaPlace> CardImageReadBack::places;

TEST_F(CardImageReadBack, ImageHoldsTenAreasOneWrappedOneUnclosed) {
    // Fatal on purpose, since the checks below index up to places[9].
    ASSERT_EQ(places.size(), 10u);
    int wrapped = 0;
    for (const auto& place : places) {
        wrapped += place.wrapped ? 1 : 0;
    }
    EXPECT_EQ(wrapped, 1);
    EXPECT_TRUE(places[7].wrapped);
    EXPECT_EQ(places[7].endPassNumber, places[7].passNumber + 1);
    // The tail of the wrapped area lies at the ring's start, so its last sector number is below
    // its first.
    EXPECT_LT(places[7].lastSector, places[7].firstSector);
    EXPECT_NE(places[9].formatId, places[8].formatId);
    // The unclosed area ends with its last frame's tail block, half of it lost.
    const Bytes& tail = image->Sectors().at(places[6].lastSector).bytes;
    EXPECT_EQ(fixtures::PeekU32(tail, 0), 0xFFFFD102u);
    // Offset 508 is the last 32-bit word of the 512-byte sector.
    EXPECT_EQ(fixtures::PeekU32(tail, 508), 0u);
}

TEST_F(CardImageReadBack, EverySectorReadsBackThroughTheReader) {
    CCardReader reader;
    reader.SetLayoutMode(kLayoutCard);
    const CString path = CString::FromUtf8(image->path());
    const std::vector<WrittenRun> runs = RunsOf(image->Sectors());
    ASSERT_GT(runs.size(), 10u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const WrittenRun& r = runs[i];
        // Each run becomes a region of its own under the identity it was written with; the run's
        // index fills both number arguments and the name.
        ASSERT_TRUE(reader.AddRegion(path, r.first, r.end, r.identity.passNumber, r.identity.formatId,
                                     r.identity.areaWord, static_cast<DWORD>(i), static_cast<DWORD>(i),
                                     CStringFormat("run%zu", i), "", r.identity.regionClass, kLayoutCard, 45,
                                     kExactRegionKey, 0));
    }
    ASSERT_TRUE(reader.Open(path, true));
    EXPECT_EQ(reader.GetTotalSectors(), image->options().sectors);

    std::size_t compared = 0;
    Bytes sector(512);
    // Forwards sector by sector, then every run in one read, backwards from the card's end.
    for (const auto& [number, written] : image->Sectors()) {
        // As the walkers do, the region of an area is selected before its sectors are read.
        DWORD pass = 0;
        ASSERT_TRUE(
            reader.SelectRegionFor(number, written.passNumber, written.formatId, written.areaWord, pass));
        ASSERT_TRUE(reader.ReadSector(sector, number, written.passNumber, written.formatId, written.areaWord))
            << number;
        ASSERT_EQ(sector, written.bytes) << number;
        ++compared;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const DWORD count = run->end - run->first;
        Bytes bytes(count * 512ULL);
        DWORD pass = 0;
        ASSERT_TRUE(reader.SelectRegionFor(run->first, run->identity.passNumber, run->identity.formatId,
                                           run->identity.areaWord, pass));
        // This call takes a byte offset where ReadSector takes a sector number: sector 1000 is
        // passed as 512000.
        ASSERT_TRUE(reader.ReadSectors(bytes, run->first * 512ULL, count, run->identity.passNumber,
                                       run->identity.formatId, run->identity.areaWord));
        for (DWORD k = 0; k < count; ++k) {
            ASSERT_TRUE(std::equal(bytes.begin() + k * 512, bytes.begin() + (k + 1) * 512,
                                   image->Sectors().at(run->first + k).bytes.begin()))
                << run->first + k;
        }
    }
    EXPECT_EQ(compared, image->Sectors().size());
    // The partition table and the format block are read raw.
    ASSERT_TRUE(reader.ReadRawSector(sector, 0));
    // The expected bytes come from the fixture's own file access, independent of the reader.
    EXPECT_EQ(sector, fixtures::ReadImageSector(image->path(), 0));
    ASSERT_TRUE(reader.ReadRawSector(sector, image->AreaFirstSector()));
    // The 16-character signature occupies bytes 1 to 16; byte 0 is left out of the comparison.
    EXPECT_EQ(std::string(sector.begin() + 1, sector.begin() + 17), "QL_FORMAT_1.01__");
}

TEST_F(CardImageReadBack, ManagementAreaReportsModelCountersAndChecksum) {
    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(CString::FromUtf8(image->path()), CRawCardData::kCardSource, drive));
    const CFormatBlock& block = data.GetPrimaryBlock();
    EXPECT_EQ(block.GetModelNumber(), 45);
    EXPECT_EQ(block.GetValue(FormatField::normalPassCounter), image->options().normalPassCounter);
    EXPECT_EQ(block.GetValue(FormatField::eventPassCounter), image->options().eventPassCounter);
    EXPECT_EQ(block.GetValue(FormatField::logPassCounter), image->options().logPassCounter);
    EXPECT_EQ(data.GetSubBlockCount(), 2);
    EXPECT_EQ(data.GetCopyCount(), 1);
    WORD sum = block.GetByteSum();
    for (const CFormatSubBlock& sub : data.GetPrimarySubBlocks()) {
        // The addition is done in int and cut back to 16 bits, so the sum wraps modulo 65536.
        sum = static_cast<WORD>(sum + sub.GetByteSum());
    }
    // The stored value is twice the sum over the primary block and its sub-blocks, again cut to 16
    // bits: a sum of 0x9000 would be stored as 0x2000.
    EXPECT_EQ(block.GetValue(FormatField::checksum), static_cast<WORD>(2 * sum));
    RecordProperty("model", block.GetModelNumber());
    RecordProperty("checksum", static_cast<int>(block.GetValue(FormatField::checksum)));
}

// A checksum that neither copy matches is refused; a corrupted mirror leaves the primary copy,
// which is taken.
TEST(CardImageFaults, CorruptedChecksumIsRefusedAndACorruptedMirrorPassedOver) {
    // Knob 0 shifts the checksum and expects a refusal; knob 1 spoils only the mirror and expects
    // success.
    for (int knob = 0; knob < 2; ++knob) {
        fixtures::TempDir dir;
        CardImage::Options options;
        options.sectors = 1u << 16;
        options.logSectors = 256;
        options.checksumShift = knob == 0 ? 1 : 0;
        options.corruptMirror = knob == 1;
        CardImage image(dir.file("card.img"), options);
        image.Write();
        CRawCardData data;
        CPhysicalDrive drive;
        EXPECT_EQ(data.ReadCardSettings(CString::FromUtf8(image.path()), CRawCardData::kCardSource, drive),
                  knob == 1)
            << knob;
        // The mirror is reported damaged in both cases, so this holds whether or not the settings
        // were accepted.
        EXPECT_EQ(data.GetAreaChoice().mirror, CopyFault::kDamaged) << knob;
    }
}

TEST(CardImageFaults, PayloadsAreRealH264OfTheSizeCode) {
    for (std::uint8_t code : {std::uint8_t{2}, std::uint8_t{13}}) {
        const fixtures::H264Clip& clip = fixtures::EncodedH264Clip(code, 3);
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ASSERT_NE(codec, nullptr);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int decoded = 0;
        for (const Bytes& access : clip.frames) {
            Bytes padded = access;
            // libavcodec may read past the end of the data, so zeroed padding must follow it; the
            // packet size below leaves the padding out.
            padded.resize(access.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = padded.data();
            packet->size = static_cast<int>(access.size());
            // The packet only points into the vector. The decoder copies data that is not
            // reference counted, so the vector may go at the end of the iteration.
            ASSERT_EQ(avcodec_send_packet(context, packet), 0);
            while (avcodec_receive_frame(context, frame) == 0) {
                int width = 0, height = 0;
                fixtures::VideoSizeOfCode(code, width, height);
                EXPECT_EQ(frame->width, width);
                EXPECT_EQ(frame->height, height);
                ++decoded;
            }
        }
        // A null packet starts draining: the decoder may hold frames back for reordering, and
        // without this the count could fall short of 3.
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0) {
            ++decoded;
        }
        EXPECT_EQ(decoded, 3);
        EXPECT_TRUE(clip.keyFrames.front());
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
}

} // namespace
