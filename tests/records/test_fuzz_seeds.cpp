// The record fuzz target starts from seed sectors kept under fuzz/corpus/fuzz_records/: records
// as the recorders write them, made by the raw-record builder, so that fuzzing begins deep inside
// the parsers. These tests keep the committed files equal to what the builder makes and check
// that each seed is a valid record. After a deliberate layout change, run them once with
// CORVANE_WRITE_FUZZ_SEEDS=1 to write the files anew.
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/sensor_block.h"
#include "tests/fixtures/raw_records.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using fixtures::Bytes;

// The path is rooted in the source tree through a build-time macro, so the test reads and writes
// the committed files whatever its working directory is.
const std::filesystem::path kCorpus = std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_records";

// Shared by the chunk and the sensor seeds, so a change to one value here alters four seed files
// at once: both chunk files and both sensor files.
fixtures::FrameInfoFields SeedFrameInfo() {
    fixtures::FrameInfoFields f;
    f.videoFormat = 2;
    f.timeStamp = {24, 3, 5, 6, 7, 8, 3};
    f.formatId = 3;
    f.secondDateTime = {24, 3, 5, 6, 7, 8};
    f.resolution = 10;
    f.rateUnit = 1;
    f.frameRate = 15;
    f.statusWord = 1;
    f.latitude = 21300000;
    f.longitude = 81000000;
    f.height = 120;
    f.speed = 1500;
    f.statusBits = 0x05;
    f.accelX = 12;
    f.accelY = -34;
    f.accelZ = 980;
    f.triggerWord = 0x02;
    f.firstText = "SD-CARD-0001";
    f.secondText = "DEV-01";
    return f;
}

// Start and end seeds differ only in the tag passed in. Sequence 12 and format 3 are the values
// the validity checks in kSeeds ask for, so they must change together with those checks. The end
// stamp's last value, 14, stays below the frame rate of 15.
Bytes ChunkSeed(std::uint32_t tag) {
    fixtures::ChunkHeaderFields h;
    h.tag = tag;
    h.id = 1001;
    h.positionMark = 450;
    h.kind = 3;
    h.resolution = 10;
    h.rateUnit = 1;
    h.frameRate = 15;
    h.cardIdText = "SD-CARD-0001";
    h.settingsText = "DEV-01";
    h.timeCorrection = -60;
    h.formatId = 3;
    h.frameInfo = SeedFrameInfo();
    h.timeCorrectionKey = 77;
    h.firstSector = 40000;
    h.lastSector = 40999;
    h.startTime = {24, 3, 5, 6, 7, 8, 0};
    h.endTime = {24, 3, 5, 6, 8, 0, 14};
    h.sequence = 12;
    return fixtures::ChunkHeaderSector(h);
}

// The numbers agree with each other and with the chunk seed: 40100 to 40161 inclusive is 62, the
// block count, and lies within the chunk's sectors 40000 to 40999. The GPS time carries a full
// year while the block time has a two-digit one, and 4 March 21:07:08 plus nine hours is the
// block's 5 March 06:07:08.
Bytes SensorSeed(std::uint32_t tag) {
    fixtures::SensorBlockFields b;
    b.tag = tag;
    b.blockId = 450;
    b.kind = 3;
    b.frameInfo = SeedFrameInfo();
    b.timeCorrection = -60;
    b.gpsTime = {2024, 3, 4, 21, 7, 8, 0};
    b.timeCorrectionKey = 77;
    b.blockTime = {24, 3, 5, 6, 7, 8, 3};
    b.uintD = 30000;
    b.blockCount = 62;
    b.uintA = 40100;
    b.uintB = 40161;
    b.dataSize = 2000;
    b.chunkId = 9;
    b.sequence = 12;
    b.headerId = 1001;
    b.modelId = 36;
    return fixtures::SensorBlockSector(b);
}

// The sector argument matters for a first sample: IsE201Record holds only if the stored own sector
// number equals the sector number given to Parse. The tail tag is left to the fixture's default,
// which is the sample tail.
fixtures::LogRecordFields SeedSample(std::uint32_t head, std::uint32_t sector) {
    fixtures::LogRecordFields f;
    f.headTag = head;
    f.gpsStatus = 2;
    f.gpsTime = {2024, 3, 4, 21, 7, 8, 0};
    f.latitude = 21300000;
    f.longitude = 81000000;
    f.speed = 1500;
    f.height = 12000;
    f.satellitesInView = 9;
    f.satellites[0] = {5, 40, 30, -120};
    f.firstText = "SD-CARD-0001";
    f.sequence = 12;
    f.sampleCounter = 100;
    f.ownSectorNumber = sector;
    f.formatId = 3;
    f.timeStamp = {24, 3, 5, 6, 7, 8, 0};
    return f;
}

Bytes LogSamplesSeed() {
    Bytes sector = fixtures::MakeSector();
    fixtures::WriteLogRecord(sector, 0, SeedSample(log_tags::kSampleFirst, 5000));
    fixtures::WriteLogRecord(sector, 256, SeedSample(log_tags::kSampleNext, 5000));
    return sector;
}

// Four items are written but three are read back. The third is left unclosed by its last argument,
// and an unclosed item is not counted, which is why the checks in kSeeds expect 3.
fixtures::LogItemRecordFields SeedItems() {
    fixtures::LogItemRecordFields f;
    f.sequence = 12;
    f.recordNumber = 100;
    f.items = {fixtures::LogItem({1, 2, 3}), fixtures::LogItem({'G', 'P', 'S', 'D', 'A', 'T', 'A'}),
               fixtures::LogItem({9, 8}, std::nullopt, false), fixtures::LogItem({7, 7, 7, 7})};
    return f;
}

Bytes HistoryAndItemsSeed() {
    Bytes sector = fixtures::MakeSector();
    fixtures::HistoryRecordFields h;
    h.areaWord = 77;
    h.timeOffset = -60;
    h.sequence = 12;
    h.recordNumber = 100;
    h.formatId = 3;
    h.timeStamp = {24, 3, 5, 6, 7, 8, 0};
    h.modelId = 19;
    fixtures::WriteHistoryRecord(sector, 0, h);
    fixtures::WriteLogItemRecord(sector, 256, SeedItems());
    return sector;
}

// The seed's validity check parses the item record in the first half; the sample in the second
// half is held in place by the byte comparison with the stored file.
Bytes LogItemsSeed() {
    Bytes sector = fixtures::MakeSector();
    fixtures::WriteLogItemRecord(sector, 0, SeedItems());
    fixtures::WriteLogRecord(sector, 256, SeedSample(log_tags::kSampleNext, 5001));
    return sector;
}

// Making and checking are kept apart so that the test can run the check on exactly the bytes it
// then compares with the file.
struct Seed {
    const char* name;
    std::function<Bytes()> make;
    std::function<bool(const Bytes&)> valid;
};

// The names are file names in the corpus directory, so renaming an entry means renaming its file
// too. The table holds functions, not bytes, so no record is built until the test calls make. The
// arguments of the checks repeat values set by the builders above, such as sequence 12, format 3,
// record number 100 and sector 5000.
const Seed kSeeds[] = {
    {"chunk_start.bin", [] { return ChunkSeed(CChunkHeader::kTagStart); },
     [](const Bytes& b) {
         CChunkHeader h;
         return h.Parse(b) && h.IsValidStart(12, 3);
     }},
    {"chunk_end.bin", [] { return ChunkSeed(CChunkHeader::kTagEnd); },
     [](const Bytes& b) {
         CChunkHeader h;
         return h.Parse(b) && h.IsValidEnd(12, 3);
     }},
    {"sensor_head.bin", [] { return SensorSeed(CSensorBlock::kTagHead); },
     [](const Bytes& b) {
         CSensorBlock s;
         return s.Parse(b) && s.IsValidD101(12, 3);
     }},
    {"sensor_tail.bin", [] { return SensorSeed(CSensorBlock::kTagTail); },
     [](const Bytes& b) {
         CSensorBlock s;
         return s.Parse(b) && s.IsValidD102(12, 3);
     }},
    {"log_samples.bin", LogSamplesSeed,
     [](const Bytes& b) {
         CLogRecord first;
         CLogRecord second;
         return first.Parse(b, 5000) && first.IsE201Record() &&
                second.Parse(std::span<const BYTE>(b).subspan(256), 5000) && second.IsE202Record();
     }},
    {"history_and_items.bin", HistoryAndItemsSeed,
     [](const Bytes& b) {
         CHistoryRecord h;
         CLogRecord items;
         return h.Parse(b) && h.IsValidFor(100, 3) &&
                items.ParseItems(std::span<const BYTE>(b).subspan(256)) && items.IsE302Record() &&
                items.GetItemCount() == 3;
     }},
    {"log_items.bin", LogItemsSeed,
     [](const Bytes& b) {
         CLogRecord items;
         return items.ParseItems(b) && items.GetItemCount() == 3;
     }},
};

TEST(FuzzSeeds, AreValidRecordsMadeByTheBuilder) {
    const char* write = std::getenv("CORVANE_WRITE_FUZZ_SEEDS");
    // The null test must come first, because a std::string cannot be built from a null pointer.
    // Only the exact value "1" turns writing on; an empty value or "0" leaves the files alone.
    const bool writing = write != nullptr && std::string(write) == "1";
    if (writing) {
        std::filesystem::create_directories(kCorpus);
    }
    for (const Seed& seed : kSeeds) {
        const Bytes bytes = seed.make();
        EXPECT_TRUE(seed.valid(bytes)) << seed.name;
        const std::filesystem::path file = kCorpus / seed.name;
        if (writing) {
            // Binary mode keeps bytes such as 0x0A from being translated on platforms that tell
            // text files apart. The stream closes at the end of this block, so the data is flushed
            // before the same file is opened for reading below.
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out.good()) << file;
        }
        std::ifstream in(file, std::ios::binary);
        // A missing file ends the whole test here, while an invalid or differing seed is reported
        // and the loop goes on to the next one.
        ASSERT_TRUE(in.good()) << file << " is missing";
        // The extra parentheses around the first argument stop the line from being parsed as a
        // function declaration. The stream buffer iterators copy raw bytes, including zeros and
        // whitespace.
        const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes) << seed.name << " differs from the builder's record";
    }
}

} // namespace
