// The card volume reader: region lookups and reads in the three layout modes, descrambling,
// continuity across regions and the region table building.
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using fixtures::PatternSector;

// Writes card sectors [first, first + count) of source tag at a file position, every byte XORed
// with xorValue (the scrambling of a backup image); the file grows to at least minSize bytes.
void WriteSectors(const std::string& path, std::uint64_t filePosition, DWORD tag, DWORD first, DWORD count,
                  BYTE xorValue = 0, std::uint64_t minSize = 0) {
    // The file is created when missing but not truncated, so several calls can build one image.
    // MakeBackup relies on this when it puts plain leading sectors and then scrambled ones into
    // a.bak.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    for (DWORD i = 0; i < count; ++i) {
        // The pattern follows the card sector number and the tag, not the file position. A test
        // can therefore tell from the bytes alone which sector it got and, where the images have
        // different tags, from which image.
        Bytes bytes = PatternSector(first + i, tag);
        for (BYTE& b : bytes) {
            b ^= xorValue;
        }
        // The 512ULL factor keeps the offset arithmetic in 64 bits. A short write counts as a
        // failure, and the ASSERT then leaves only this helper, which is why it must return void.
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(filePosition + i * 512ULL)),
                  512);
    }
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    if (static_cast<std::uint64_t>(st.st_size) < minSize) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(minSize)), 0);
    }
    ::close(fd);
}

class CardReaderTest : public ::testing::Test {
protected:
    // A card image of 4096 sectors of tag 0 with two normal regions and one log region.
    void MakeCard() {
        // The regions cover sectors 100..199 (pass 5, word 0xA1) and 300..399 (pass 6, word 0xA2).
        // The end argument is exclusive, so 200..299 belongs to no region, and the tests use that
        // hole for lookups that must fail. The byte offset is 0 because a card image holds each
        // sector at its own place: sector 150 starts at byte 76800.
        card = dir.file("card.img");
        WriteSectors(card, 0, 0, 0, 4096);
        reader.SetLayoutMode(kLayoutCard);
        ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(card), 100, 200, 5, 7, 0xA1, 1, 2, "rec", "r2",
                                     kRegionClassNormal, kLayoutCard, 20, kExactRegionKey, 0));
        ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(card), 300, 400, 6, 7, 0xA2, 3, 4, "rec", "r2",
                                     kRegionClassNormal, kLayoutCard, 20, kExactRegionKey, 0));
        ASSERT_TRUE(reader.Open(CString::FromUtf8(card), true));
    }

    // Two backup images: card sectors 1000..1099 in a.bak (key 3) at file position 4096, and
    // 1100..1199 in b.bak (key 200) at file position 512, both of one recording.
    void MakeBackup() {
        imageA = dir.file("a.bak");
        imageB = dir.file("b.bak");
        // Eight unscrambled sectors with tag 99 fill bytes 0..4095, right up to the first recorded
        // sector. Their own tag keeps them apart from the recording when they are read back by
        // image position.
        WriteSectors(imageA, 0, 99, 0, 8);
        WriteSectors(imageA, 4096, 1, 1000, 100, BackupScrambleKey(3));
        WriteSectors(imageB, 512, 2, 1100, 100, BackupScrambleKey(200));
        reader.SetLayoutMode(kLayoutBackup);
        // The byte offset is what must be added to sector * 512 to get the place in the image.
        // Here it is 4096 - 512000 = -507904, so sector 1000 lands on byte 4096 and sector 1099 on
        // byte 54784.
        ASSERT_TRUE(reader.AddBackupRegion(CString::FromUtf8(imageA), 1000, 1100, 9, 4, 0x55, 0, 0, "rec",
                                           "r2", kRegionClassNormal, kLayoutBackup, 20, 3,
                                           4096 - 1000 * 512LL, 4096));
        // Pass, format, area word and name equal those of the first region, and 1100 is where that
        // one ends. The scramble key, the file and the byte offset differ, so a reader that
        // crosses the border must change all three together.
        ASSERT_TRUE(reader.AddBackupRegion(CString::FromUtf8(imageB), 1100, 1200, 9, 4, 0x55, 0, 0, "rec",
                                           "r2", kRegionClassNormal, kLayoutBackup, 20, 200,
                                           512 - 1100 * 512LL, 512));
        ASSERT_TRUE(reader.Open(CString::FromUtf8(imageA), false));
    }

    // Members are destroyed in reverse order, so the reader goes before the directory object that
    // its images live in. Keep dir declared ahead of reader.
    fixtures::TempDir dir;
    CCardReader reader;
    std::string card;
    std::string imageA;
    std::string imageB;
    // Exactly one sector, zero filled. Tests that need another size bring their own buffer or call
    // assign.
    Bytes buffer = Bytes(512);
};

// --- Reads ---------------------------------------------------------------------------------

TEST_F(CardReaderTest, CardReadsFollowTheRegionsOfOneDrive) {
    MakeCard();
    ASSERT_TRUE(reader.ReadSector(buffer, 150, 5, 7, 0xA1));
    EXPECT_EQ(buffer, PatternSector(150, 0));
    // A sector of the second region moves the stream there.
    ASSERT_TRUE(reader.ReadSector(buffer, 350, 6, 7, 0xA2));
    EXPECT_EQ(buffer, PatternSector(350, 0));
    EXPECT_EQ(reader.GetCurrentRegion(), 1);
    // Sector 199 is the last one of region 0, whose end of 200 is exclusive. The stream has to
    // come back from the second region for it.
    ASSERT_TRUE(reader.ReadSector(buffer, 199, 5, 7, 0xA1));
    EXPECT_EQ(buffer, PatternSector(199, 0));
    EXPECT_EQ(reader.GetCurrentRegion(), 0);
    EXPECT_EQ(reader.GetCurrentRegionTag(), 20u);
}

TEST_F(CardReaderTest, SectorOfTheCurrentRegionUnderAnotherPassFails) {
    MakeCard();
    ASSERT_TRUE(reader.ReadSector(buffer, 150, 5, 7, 0xA1));
    // Pass 6 is the pass of the other region, while sector 150 and word 0xA1 fit the current one.
    // A lookup must match all of them, and a failed one leaves the current region where it was.
    EXPECT_FALSE(reader.ReadSector(buffer, 150, 6, 7, 0xA1));
    EXPECT_EQ(reader.GetCurrentRegion(), 0);
    // Wrong format id, and a sector no region holds.
    EXPECT_FALSE(reader.ReadSector(buffer, 150, 5, 8, 0xA1));
    // Sector 250 lies in the hole between the two regions, so the right pass, format and word do
    // not help.
    EXPECT_FALSE(reader.ReadSector(buffer, 250, 5, 7, 0xA1));
}

TEST_F(CardReaderTest, BadArgumentsFailWithoutInputOutput) {
    MakeCard();
    Bytes small(511);
    Bytes smallHalf(255);
    // Taken after MakeCard, so that whatever opening the image reads is not counted. The
    // comparison at the end then shows that each refusal came before any file read.
    const std::uint64_t reads = reader.GetFileReadCount();
    EXPECT_FALSE(reader.ReadSector(small, 150, 5, 7, 0xA1));
    EXPECT_FALSE(reader.ReadSector(buffer, kNoSector, 5, 7, 0xA1));
    // Two sectors need 1024 bytes and the buffer holds 512. The next call asks for zero sectors,
    // which is refused as well instead of counting as a trivial success.
    EXPECT_FALSE(reader.ReadSectors(buffer, 150 * 512ULL, 2, 5, 7, 0xA1));
    EXPECT_FALSE(reader.ReadSectors(buffer, 150 * 512ULL, 0, 5, 7, 0xA1));
    EXPECT_FALSE(reader.ReadRawSector(small, 0));
    // Position and offset add up to -1, a place before the start of the file.
    EXPECT_FALSE(reader.ReadSectorAt(buffer, 100, -101, 3));
    EXPECT_FALSE(reader.ReadHalfSector(smallHalf, 150 * 512ULL, 5, 7, 0xA1));
    EXPECT_EQ(reader.GetFileReadCount(), reads);
}

TEST_F(CardReaderTest, ShortReadIsAnErrorAndLeavesNoOldBytes) {
    card = dir.file("short.img");
    WriteSectors(card, 0, 0, 0, 64);
    reader.SetLayoutMode(kLayoutCard);
    // The region claims sectors beyond the end of the card.
    ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(card), 0, 100, 1, 1, 0, 0, 0, "", "", kRegionClassNormal,
                                 kLayoutCard, 0, kExactRegionKey, 0));
    ASSERT_TRUE(reader.Open(CString::FromUtf8(card), true));
    // The 0xAA fill makes untouched bytes visible: a failed read has to overwrite them with zeros.
    Bytes run(4 * 512, 0xAA);
    // The run covers sectors 62..65, but the image ends after 63. The whole buffer must come back
    // as zeros, including the part for the two sectors that do exist, so that a caller cannot
    // mistake half a run for data.
    EXPECT_FALSE(reader.ReadSectors(run, 62 * 512ULL, 4, 1, 1, 0));
    EXPECT_EQ(run, Bytes(4 * 512, 0));
    buffer.assign(512, 0xAA);
    EXPECT_FALSE(reader.ReadSector(buffer, 70, 1, 1, 0));
    EXPECT_EQ(buffer, Bytes(512, 0));
    // Sector 63 is the last one in the image. Reading it shows that the two failures before did
    // not leave the reader unusable.
    EXPECT_TRUE(reader.ReadSector(buffer, 63, 1, 1, 0));
}

TEST_F(CardReaderTest, BackupSectorsComeBackDescrambledWithTheirRegionsKey) {
    MakeBackup();
    ASSERT_TRUE(reader.ReadSector(buffer, 1000, 9, 4, 0x55));
    EXPECT_EQ(buffer, PatternSector(1000, 1));
    // The next region lies in another image with another key.
    ASSERT_TRUE(reader.ReadSector(buffer, 1100, 9, 4, 0x55));
    // Tag 2 was written only to b.bak, so a match proves both the change of image and the change
    // of key. Descrambling with key 3 would be caught here too.
    EXPECT_EQ(buffer, PatternSector(1100, 2));
    EXPECT_EQ(reader.GetPrimaryStream().path, CString::FromUtf8(imageB));
    // And back again.
    ASSERT_TRUE(reader.ReadSector(buffer, 1099, 9, 4, 0x55));
    EXPECT_EQ(buffer, PatternSector(1099, 1));
    EXPECT_EQ(reader.GetPrimaryStream().path, CString::FromUtf8(imageA));
    // The raw read gives the stored bytes.
    ASSERT_TRUE(reader.ReadRawSector(buffer, 8));
    Bytes stored = PatternSector(1000, 1);
    for (BYTE& b : stored) {
        b ^= BackupScrambleKey(3);
    }
    EXPECT_EQ(buffer, stored);
    // The area word tells backup regions apart.
    EXPECT_FALSE(reader.ReadSector(buffer, 1000, 9, 4, 0x56));
}

TEST_F(CardReaderTest, BackupRunAcrossRegionsJoinsBothImages) {
    MakeBackup();
    Bytes run(4 * 512);
    // Sectors 1098 and 1099 come from a.bak with key 3, 1100 and 1101 from b.bak with key 200. One
    // call has to split the run at the region border and descramble each part with its own key.
    ASSERT_TRUE(reader.ReadSectors(run, 1098 * 512ULL, 4, 9, 4, 0x55));
    for (DWORD i = 0; i < 4; ++i) {
        const DWORD sector = 1098 + i;
        EXPECT_EQ(Bytes(run.begin() + i * 512, run.begin() + (i + 1) * 512),
                  PatternSector(sector, sector < 1100 ? 1 : 2))
            << sector;
    }
}

TEST_F(CardReaderTest, ReadsAtImagePositionsUseTheGivenKey) {
    MakeBackup();
    // Here the caller gives the place and the key, without pass, format or area word: position 0
    // plus offset 4096 is the first scrambled sector, card sector 1000.
    ASSERT_TRUE(reader.ReadSectorAt(buffer, 0, 4096, 3));
    EXPECT_EQ(buffer, PatternSector(1000, 1));
    Bytes two(1024);
    // Byte 512 is the second of the eight leading sectors, which were written without scrambling.
    // With the reserved selector they must come back exactly as stored.
    ASSERT_TRUE(reader.ReadSectorsAt(two, 512, 2, 0, kBackupReservedSelector));
    EXPECT_EQ(Bytes(two.begin(), two.begin() + 512), PatternSector(1, 99));
    // The position is 1 TiB into an image of 55296 bytes, so there is nothing to read and the call
    // must fail.
    EXPECT_FALSE(reader.ReadSectorAt(buffer, 1LL << 40, 0, 3));
}

TEST_F(CardReaderTest, CopiesStepAcrossRegionsAndReadTheNextSectorInPlace) {
    const std::string first = dir.file("a.qfd");
    const std::string second = dir.file("b.qfd");
    // Each copy file starts with the first sector of its region, hence the negative offsets below:
    // sector 503 of the first file is at 503 * 512 - 500 * 512 = byte 1536.
    WriteSectors(first, 0, 1, 500, 10);
    WriteSectors(second, 0, 2, 510, 10);
    reader.SetLayoutMode(kLayoutCopies);
    ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(first), 500, 510, 3, 1, 7, 0, 9, "rec", "r2",
                                 kRegionClassNormal, kLayoutCopies, 20, kExactRegionKey, -500 * 512LL));
    ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(second), 510, 520, 4, 1, 7, 10, 19, "rec", "r2",
                                 kRegionClassNormal, kLayoutCopies, 20, kExactRegionKey, -510 * 512LL));
    ASSERT_EQ(reader.GetRegionTable(kLayoutCopies)[0].path, CString::FromUtf8(first));
    ASSERT_TRUE(reader.Open(CString::FromUtf8(first), false));
    // Adding a region in the copies layout moves the current region, as
    // CopyRegionInsertedBeforeBecomesCurrent shows. The index is set back so that reading starts
    // in the first file.
    reader.SetCurrentRegion(0);

    DWORD sector = 510;
    int region = 0;
    // Sector 510 is one past the end of region 0 and the first of region 1, whose pass is 4. Both
    // sector and region are passed by reference, and here only the region changes.
    ASSERT_TRUE(reader.StepAcrossRegion(sector, 4, region));
    EXPECT_EQ(sector, 510u);
    EXPECT_EQ(region, 1);
    sector = 509;
    // Stepping back works with the pass of the region being left: 509 belongs to region 0 with
    // pass 3, yet it is found under pass 4 coming from region 1.
    ASSERT_TRUE(reader.StepAcrossRegion(sector, 4, region));
    EXPECT_EQ(sector, 509u);
    EXPECT_EQ(region, 0);

    ASSERT_TRUE(reader.ReadSector(buffer, 503, 3, 1, 7));
    EXPECT_EQ(reader.GetLastSector(), 503u);
    ASSERT_TRUE(reader.ReadNextSector(buffer, 504, 3, 1, 7));
    EXPECT_EQ(buffer, PatternSector(504, 1));
    // After a run the next sector is still the one after the sector named.
    Bytes run(3 * 512);
    // The run ends with sector 507, so the file position alone would lead to 508 next. The read
    // after it names 506 and must get 506.
    ASSERT_TRUE(reader.ReadSectors(run, 505 * 512ULL, 3, 3, 1, 7));
    ASSERT_TRUE(reader.ReadNextSector(buffer, 506, 3, 1, 7));
    EXPECT_EQ(buffer, PatternSector(506, 1));
}

TEST_F(CardReaderTest, HalfSectorAtTheStartOfAMidSectorLogIsTheFilesFirstRecord) {
    const std::string log = dir.file("a.qlog");
    WriteSectors(log, 0, 5, 700, 4);
    reader.SetLayoutMode(kLayoutCopies);
    // The copied log starts with the second record of card sector 700.
    ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(log), 700, 704, 2, 1, 7, 0, 0, "log", "", kRegionClassLog,
                                 kLayoutCopies, 20, 0, -700 * 512LL - 256));
    // The offset given was -358656, which is half a sector off; the table holds it raised by 256,
    // to -358400, a multiple of 512. LogOffsetsInsideASectorAreMarked checks the flag that goes
    // with such a change.
    ASSERT_EQ(reader.GetRegionTable(kLayoutCopies)[0].byteOffset, -700 * 512LL);
    ASSERT_TRUE(reader.Open(CString::FromUtf8(log), false));
    Bytes half(256);
    // The position is 700 * 512 + 256 = 358656. With the offset originally given that is byte 0 of
    // the file, and the first 256 bytes are what must come back, although the rounded offset in
    // the table would lead to byte 256.
    ASSERT_TRUE(reader.ReadHalfSector(half, 700 * 512ULL + 256, 2, 1, 7));
    const Bytes first = PatternSector(700, 5);
    EXPECT_EQ(half, Bytes(first.begin(), first.begin() + 256));
    // One sector further the rounded offset applies: 359168 - 358400 = byte 768, the second half
    // of the file's second sector. Only the very start of the log is the special case.
    ASSERT_TRUE(reader.ReadHalfSector(half, 701 * 512ULL + 256, 2, 1, 7));
    const Bytes second = PatternSector(701, 5);
    EXPECT_EQ(half, Bytes(second.begin() + 256, second.end()));
}

TEST_F(CardReaderTest, NearReadsFindTheNeighbourOfTheSameRecording) {
    MakeBackup();
    // The search for a neighbour starts from region 0. Sector 1150 lies in region 1, in the other
    // image, and the path check below shows that the secondary stream serves it.
    reader.SetNearRegion(0);
    // Two entries: the neighbour is found all the same.
    ASSERT_TRUE(reader.ReadSectorNear(buffer, 1150));
    EXPECT_EQ(buffer, PatternSector(1150, 2));
    EXPECT_EQ(reader.GetSecondaryStream().path, CString::FromUtf8(imageB));
    ASSERT_TRUE(reader.ReadSectorNear(buffer, 1001));
    EXPECT_EQ(buffer, PatternSector(1001, 1));
    // Sector 1300 is beyond both regions of the recording, so no neighbour holds it.
    EXPECT_FALSE(reader.ReadSectorNear(buffer, 1300));
}

TEST_F(CardReaderTest, ScanViewSelectsTheAreaAndReadsRunsOfIt) {
    MakeCard();
    // Through the base class, ReadSectors takes a sector number and a count and answers with a
    // status code, where the reader's own version takes a byte position and the identity of the
    // area.
    CCardSectorReader& scans = reader;
    CardAreaSource area;
    area.layoutMode = kLayoutCard;
    area.fileName = CString::FromUtf8(card);
    area.sequence = 6;
    area.formatId = 7;
    area.key = 0xA2;
    // The sequence is matched with the pass number and the key with the area word, which gives
    // region 1. Sector 399 is the last one it holds.
    ASSERT_EQ(scans.SelectArea(area, 399), CCardSectorReader::kOk);
    EXPECT_EQ(scans.GetCurrentRegionTag(), 20u);
    EXPECT_EQ(scans.GetTotalSectors(), 4096u);
    Bytes run(2 * 512);
    ASSERT_EQ(scans.ReadSectors(398, 2, run), CCardSectorReader::kOk);
    EXPECT_EQ(Bytes(run.begin() + 512, run.end()), PatternSector(399, 0));
    EXPECT_EQ(scans.ReadSectors(398, 3, run), CCardSectorReader::kBufferTooSmall);
    // Sectors 4095 and 4096 are asked for and the image has 4096, numbered from 0. Sector 4095 is
    // in no region either, so the answer shows that the limit of the image is checked before the
    // region.
    EXPECT_EQ(scans.ReadSectors(4095, 2, run), CCardSectorReader::kOutOfRange);
    // Sector 150 does lie in a region, but in that of pass 5 and word 0xA1, not in the selected
    // area.
    EXPECT_EQ(scans.ReadSectors(150, 1, run), CCardSectorReader::kNoRegion);
    area.sequence = 99;
    EXPECT_EQ(scans.SelectArea(area, 399), CCardSectorReader::kNoRegion);
}

TEST_F(CardReaderTest, CloseForgetsTheSourceButKeepsTheTables) {
    MakeCard();
    reader.SetOwnerWindow(5);
    ASSERT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.GetPrimaryPath().IsEmpty());
    EXPECT_EQ(reader.GetOwnerWindow(), 0);
    EXPECT_EQ(reader.GetState(), kReaderStateNormal);
    EXPECT_EQ(reader.GetRegionCount(), 2);
    // The region for sector 150 is still in the table. The read fails because no source is open.
    EXPECT_FALSE(reader.ReadSector(buffer, 150, 5, 7, 0xA1));
    // A missing file does not open.
    EXPECT_FALSE(reader.Open(CString::FromUtf8(dir.file("missing.img")), false));
    reader.ClearRegions();
    EXPECT_EQ(reader.GetRegionCount(), 0);
}

// --- Region table building -------------------------------------------------------------------

struct RegionPlan {
    DWORD first;
    // Exclusive, as AddRegion takes it: one past the last sector.
    DWORD end;
    DWORD pass;
    DWORD firstOrder;
    DWORD secondOrder;
    const char* name;
    BYTE regionClass;
};

// Reduces a table to its first sectors, which are unique within each case and so are enough to
// compare the order of the entries.
std::vector<DWORD> FirstSectors(const CArray<ST_VSD_INF>& table) {
    std::vector<DWORD> sectors;
    for (const ST_VSD_INF& e : table) {
        sectors.push_back(e.firstSector);
    }
    return sectors;
}

TEST(CardReaderRegions, EachLayoutModeKeepsARecordingTogetherAndInOrder) {
    struct Case {
        BYTE mode;
        std::vector<RegionPlan> added;
        std::vector<DWORD> expected;
    };
    // The card case separates the sort criteria. 300 comes first because its pass 2 is older than
    // pass 3, although its sector and order values are higher than those of 100. Then recording A
    // follows by order value, 3 before 7. B comes last, even though its order value 1 is the
    // lowest of all.
    const std::vector<Case> cases = {
        // Card: one recording's regions by their first order value; another recording's apart.
        {kLayoutCard,
         {{500, 600, 3, 7, 8, "A", 1},
          {100, 200, 3, 3, 4, "A", 1},
          {900, 950, 3, 1, 2, "B", 2},
          {300, 400, 2, 9, 9, "A", 1}},
         {300, 100, 500, 900}},
        // Backup: regions of one recording by first sector, an older pass in front.
        {kLayoutBackup,
         {{2000, 2100, 4, 0, 0, "A", 1}, {1000, 1100, 4, 0, 0, "A", 1}, {3000, 3100, 3, 0, 0, "A", 1}},
         {3000, 1000, 2000}},
        // Copies: by the order values of the recording.
        {kLayoutCopies,
         {{510, 520, 4, 10, 19, "A", 1}, {500, 510, 4, 0, 9, "A", 1}, {520, 530, 4, 20, 29, "A", 1}},
         {500, 510, 520}},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so that no region or current index is left over from the one
        // before.
        CCardReader reader;
        reader.SetLayoutMode(c.mode);
        for (const RegionPlan& r : c.added) {
            ASSERT_TRUE(reader.AddRegion("f", r.first, r.end, r.pass, 1, 0, r.firstOrder, r.secondOrder,
                                         r.name, "", r.regionClass, c.mode, 0, 0, 0));
        }
        EXPECT_EQ(FirstSectors(reader.GetRegionTable(c.mode)), c.expected) << "mode " << int(c.mode);
    }
}

TEST(CardReaderRegions, LogOffsetsInsideASectorAreMarked) {
    CCardReader reader;
    // A card log with offset 1000, which is not a multiple of 512, gets 256 added and the flag
    // set. The sum 1256 is not a multiple of 512 either: the offset is shifted by half a sector,
    // not rounded.
    ASSERT_TRUE(
        reader.AddRegion("f", 0, 10, 1, 1, 0, 0, 0, "", "", kRegionClassLog, kLayoutCard, 0, 122, 1000));
    EXPECT_EQ(reader.GetRegionTable(kLayoutCard)[0].byteOffset, 1256);
    EXPECT_TRUE(reader.GetRegionTable(kLayoutCard)[0].HasFlag(kRegionFlagHalfOrOverlap));
    ASSERT_TRUE(reader.AddBackupRegion("f", 0, 10, 1, 1, 0, 0, 0, "", "", kRegionClassLog, kLayoutBackup, 0,
                                       9, 1000, 48));
    // A backup log with the same offset is flagged too, but its offset stays at 1000.
    EXPECT_EQ(reader.GetRegionTable(kLayoutBackup)[0].byteOffset, 1000);
    EXPECT_TRUE(reader.GetRegionTable(kLayoutBackup)[0].HasFlag(kRegionFlagHalfOrOverlap));
    EXPECT_EQ(reader.GetRegionTable(kLayoutBackup)[0].imageDataStart, 48u);
    // Copy logs get the exact key and the shift bits of the key argument.
    ASSERT_TRUE(
        reader.AddRegion("f", 0, 10, 1, 1, 0, 0, 0, "", "", kRegionClassLog, kLayoutCopies, 0, 0x0C, 0));
    EXPECT_EQ(reader.GetRegionTable(kLayoutCopies)[0].key, kExactRegionKey);
    EXPECT_EQ(reader.GetRegionTable(kLayoutCopies)[0].flags, 0x0C);
    // Garbage ranges and modes are refused.
    EXPECT_FALSE(reader.AddRegion("f", 10, 9, 1, 1, 0, 0, 0, "", "", 1, kLayoutCard, 0, 122, 0));
    // Mode 4 is none of the three layouts, so there is no table the region could go into.
    EXPECT_FALSE(reader.AddRegion("f", 0, 9, 1, 1, 0, 0, 0, "", "", 1, 4, 0, 122, 0));
}

TEST(CardReaderRegions, CopyRegionInsertedBeforeBecomesCurrent) {
    CCardReader reader;
    reader.SetLayoutMode(kLayoutCopies);
    ASSERT_TRUE(reader.AddRegion("a", 600, 700, 1, 1, 0, 50, 60, "A", "", 1, kLayoutCopies, 0, 0, 0));
    ASSERT_TRUE(reader.AddRegion("b", 800, 900, 1, 1, 0, 70, 80, "A", "", 1, kLayoutCopies, 0, 0, 0));
    // The region just added becomes current wherever it lands. The second goes behind the first,
    // index 1; the third has order value 10, below 50, and so goes to the front and makes index 0
    // current.
    EXPECT_EQ(reader.GetCurrentRegion(), 1);
    ASSERT_TRUE(reader.AddRegion("c", 400, 500, 1, 1, 0, 10, 20, "A", "", 1, kLayoutCopies, 0, 0, 0));
    EXPECT_EQ(reader.GetCurrentRegion(), 0);
    EXPECT_EQ(FirstSectors(reader.GetRegionTable(kLayoutCopies)), (std::vector<DWORD>{400, 600, 800}));
}

TEST(CardReaderRegions, SplitAtTheRegionsEndLeavesAnEmptySecondPart) {
    CCardReader reader;
    reader.SetLayoutMode(kLayoutCard);
    ASSERT_TRUE(reader.AddRegion("f", 100, 200, 1, 1, 0xA, 0, 0, "", "", 1, kLayoutCard, 0, 122, 0));
    // SplitRegionAt takes no index and works on the current region, so this must come first.
    reader.SetCurrentRegion(0);
    // The second part would begin at 201, past the region's end of 200. The refused split must
    // leave the region whole, since the next call splits the same one.
    EXPECT_FALSE(reader.SplitRegionAt(150, 201, 0xB, 2, 0));
    ASSERT_TRUE(reader.SplitRegionAt(150, 200, 0xB, 2, 0));
    const CArray<ST_VSD_INF>& t = reader.GetRegionTable(kLayoutCard);
    ASSERT_EQ(t.GetSize(), 2);
    // The second part becomes current, even when it is empty as here (200..200).
    EXPECT_EQ(reader.GetCurrentRegion(), 1);
    EXPECT_EQ(t[0].firstSector, 100u);
    EXPECT_EQ(t[0].endSector, 150u);
    // The area word passed to the split goes to the first part, which keeps its pass 1, while the
    // pass passed with it goes to the second part.
    EXPECT_EQ(t[0].areaWord, 0xBu);
    EXPECT_EQ(t[0].passNumber, 1u);
    EXPECT_EQ(t[1].firstSector, 200u);
    EXPECT_EQ(t[1].endSector, 200u);
    EXPECT_EQ(t[1].passNumber, 2u);
}

TEST(CardReaderRegions, SplitCopiesThatOverlapAreMarked) {
    CCardReader reader;
    reader.SetLayoutMode(kLayoutCopies);
    ASSERT_TRUE(reader.AddRegion("f", 100, 200, 1, 1, 0xA, 0, 0, "", "", 1, kLayoutCopies, 0, 0, 0));
    // The first part ends after the second begins; both keep pass 1 and area word 0xA.
    ASSERT_TRUE(reader.SplitRegionAt(160, 150, 0xA, 1, 0));
    const CArray<ST_VSD_INF>& t = reader.GetRegionTable(kLayoutCopies);
    ASSERT_EQ(t.GetSize(), 2);
    // The region was added with key 0, yet the second part carries the exact key. The parts are
    // 100..159 and 150..199, sharing ten sectors, and only the later one is marked for it.
    EXPECT_EQ(t[1].key, kExactRegionKey);
    EXPECT_TRUE(t[1].HasFlag(kRegionFlagHalfOrOverlap));
    EXPECT_FALSE(t[0].HasFlag(kRegionFlagHalfOrOverlap));
}

TEST(CardReaderRegions, HalfSectorShiftTogglesAndLowersTheEndOnce) {
    CCardReader reader;
    reader.SetLayoutMode(kLayoutCopies);
    ASSERT_TRUE(
        reader.AddRegion("a", 100, 110, 1, 1, 0, 0, 4, "L", "", kRegionClassLog, kLayoutCopies, 0, 0, 256));
    ASSERT_TRUE(
        reader.AddRegion("b", 109, 120, 1, 1, 0, 5, 9, "L", "", kRegionClassLog, kLayoutCopies, 0, 0, 0));
    // The table is looked at again after each shift through this one reference, so it has to show
    // the reader's live entries and not a copy.
    const CArray<ST_VSD_INF>& t = reader.GetRegionTable(kLayoutCopies);
    // Offset 256 is half a sector, so region a is marked from the start, while b begins unmarked
    // with offset 0.
    ASSERT_TRUE(t[0].HasFlag(kRegionFlagHalfOrOverlap));
    // Each shift adds 256 to the offset of b and toggles its flag. After the first, b stands half
    // a sector in and its end stays 120; after the second, the offset is a whole sector, 512, the
    // flag is gone and the end drops to 119.
    ASSERT_TRUE(reader.ShiftHalfSectorLogRegions());
    EXPECT_EQ(t[1].byteOffset, 256);
    EXPECT_TRUE(t[1].HasFlag(kRegionFlagHalfOrOverlap));
    EXPECT_EQ(t[1].endSector, 120u);
    ASSERT_TRUE(reader.ShiftHalfSectorLogRegions());
    EXPECT_EQ(t[1].byteOffset, 512);
    EXPECT_FALSE(t[1].HasFlag(kRegionFlagHalfOrOverlap));
    EXPECT_EQ(t[1].endSector, 119u);
}

// --- Continuity and seeking ------------------------------------------------------------------

class CardReaderContinuity : public ::testing::Test {
protected:
    // Regions a and b form one recording, sectors 500..519 with the pass going from 3 to 4 at 510;
    // c is of another class and name. No file is opened here, so the tests on this reader use only
    // the region table.
    void SetUp() override {
        reader.SetLayoutMode(kLayoutCopies);
        Add("a", 500, 510, 3, 0, 9, 1);
        Add("b", 510, 520, 4, 10, 19, 1);
        Add("c", 600, 610, 4, 0, 9, 2);
    }
    void Add(const char* path, DWORD first, DWORD end, DWORD pass, DWORD a, DWORD b, BYTE regionClass) {
        ASSERT_TRUE(reader.AddRegion(path, first, end, pass, 1, 7, a, b, regionClass == 1 ? "N" : "E", "",
                                     regionClass, kLayoutCopies, 30, kExactRegionKey, 0));
    }
    CCardReader reader;
};

TEST_F(CardReaderContinuity, StepAcrossRegionFollowsOnlyTheSameRecording) {
    struct Case {
        DWORD sector;
        DWORD pass;
        int region;
        bool ok;
        DWORD sectorAfter;
        int regionAfter;
    };
    const std::vector<Case> cases = {
        {505, 3, 0, true, 505, 0},  // inside, right pass
        {505, 4, 0, false, 505, 0}, // inside, wrong pass
        {511, 3, 0, true, 510, 1},  // past the end: next region, its pass minus one
        {510, 4, 0, true, 510, 1},  // at the next region's first sector: its own pass
        {510, 3, 0, false, 510, 0}, // wrong pass at the next first sector
        {509, 4, 1, true, 509, 0},  // before the start: previous region's last sector
        {505, 3, 1, false, 505, 1}, // inside the previous region's range: its pass plus one is needed
        {620, 4, 1, false, 620, 1}, // next region is of another class
        {400, 3, 0, false, 400, 0}, // before the first region
    };
    for (const Case& c : cases) {
        // The call changes sector and region through references, so it works on copies, and the
        // expected values can show that a refused step leaves both alone.
        DWORD sector = c.sector;
        int region = c.region;
        EXPECT_EQ(reader.StepAcrossRegion(sector, c.pass, region), c.ok) << c.sector << "/" << c.pass;
        EXPECT_EQ(sector, c.sectorAfter) << c.sector << "/" << c.pass;
        EXPECT_EQ(region, c.regionAfter) << c.sector << "/" << c.pass;
    }
    DWORD sector = 1;
    int region = 0;
    // In the card layout the step is not checked: sector 1 under pass 99 matches no region and the
    // answer is still true.
    reader.SetLayoutMode(kLayoutCard);
    EXPECT_TRUE(reader.StepAcrossRegion(sector, 99, region));
}

TEST_F(CardReaderContinuity, LastRegionOfAClassAndSteppingBack) {
    DWORD first = 0, last = 0, firstPass = 0, lastPass = 0, firstWord = 0, lastWord = 0;
    BYTE lastFormat = 0;
    // The answer spans the whole class: the first sector and pass come from its first region, the
    // last ones from its last region. Both sectors are inclusive, so the end 520 gives 519.
    ASSERT_TRUE(
        reader.SelectLastRegionOfClass(1, first, last, firstPass, lastPass, firstWord, lastWord, lastFormat));
    EXPECT_EQ(first, 500u);
    EXPECT_EQ(last, 519u);
    EXPECT_EQ(firstPass, 3u);
    EXPECT_EQ(lastPass, 4u);
    EXPECT_EQ(lastFormat, 1);
    EXPECT_EQ(reader.GetCurrentRegion(), 1);
    EXPECT_FALSE(
        reader.SelectLastRegionOfClass(4, first, last, firstPass, lastPass, firstWord, lastWord, lastFormat));

    DWORD sector = 505, pass = 0, word = 0;
    BYTE format = 0;
    // The current region is 1 and sector 505 lies in region 0. The step goes to the last sector of
    // that earlier region, 509, and hands back its pass 3.
    ASSERT_TRUE(reader.StepBackWithinClass(1, sector, pass, word, format));
    EXPECT_EQ(sector, 509u);
    EXPECT_EQ(pass, 3u);
    EXPECT_EQ(reader.GetCurrentRegion(), 0);
    EXPECT_FALSE(reader.StepToPreviousRegion());
    // Sector 400 lies before the first region of the class, so there is nothing to step back to.
    sector = 400;
    EXPECT_FALSE(reader.StepBackWithinClass(1, sector, pass, word, format));

    ASSERT_TRUE(
        reader.SelectLastRegionOfClass(2, first, last, firstPass, lastPass, firstWord, lastWord, lastFormat));
    EXPECT_EQ(first, 600u);
    EXPECT_EQ(last, 609u);
    // Region b stands before c in the table but is of another class, so the step is refused. From
    // b to a, below, it succeeds.
    EXPECT_FALSE(reader.StepToPreviousRegion());
    reader.SetCurrentRegion(1);
    EXPECT_TRUE(reader.StepToPreviousRegion());
    EXPECT_EQ(reader.GetCurrentRegion(), 0);
}

// A copy holds one recording, so a region of another copy file is another recording; a backup
// image holds the card's sectors, and a region found in any image (the open one included) is the
// recording's own.
TEST_F(CardReaderContinuity, SelectRegionForAnswersByTheFileOfThePrimaryStreamOnlyForCopies) {
    fixtures::TempDir dir;
    const std::string a = dir.file("a");
    // One sector is enough for Open to succeed. The path "other" is only an entry in the table and
    // is never opened.
    WriteSectors(a, 0, 0, 0, 1);
    CCardReader files;
    for (BYTE mode : {kLayoutBackup, kLayoutCopies}) {
        files.ClearRegions();
        files.SetLayoutMode(mode);
        ASSERT_TRUE(files.AddRegion(CString::FromUtf8(a), 0, 10, 1, 1, 7, 0, 0, "A", "", 1, mode, 0,
                                    kExactRegionKey, 0));
        ASSERT_TRUE(files.AddRegion("other", 10, 20, 1, 1, 7, 1, 1, "A", "", 1, mode, 0, kExactRegionKey, 0));
        ASSERT_TRUE(files.Open(CString::FromUtf8(a), false));
        DWORD pass = 0;
        // Starts from the wrong region on purpose, so that the move to region 0 can be seen.
        files.SetCurrentRegion(1);
        EXPECT_TRUE(files.SelectRegionFor(5, 1, 1, 7, pass)) << int(mode);
        EXPECT_EQ(files.GetCurrentRegion(), 0);
        // Sector 15 belongs to the region in "other", while the primary stream is on a. Only the
        // answer depends on the layout; the region becomes current in both, also when the answer
        // is false.
        EXPECT_EQ(files.SelectRegionFor(15, 1, 1, 7, pass), mode == kLayoutBackup) << int(mode);
        EXPECT_EQ(files.GetCurrentRegion(), 1);
        // Nothing found: true and nothing changes.
        EXPECT_TRUE(files.SelectRegionFor(50, 1, 1, 7, pass));
        EXPECT_EQ(files.GetCurrentRegion(), 1);
        files.Close();
    }
}

TEST_F(CardReaderContinuity, SectorAvailabilityAndEarlierRegions) {
    reader.SetCurrentRegion(1);
    EXPECT_TRUE(reader.IsSectorAvailable(515, 4));
    EXPECT_TRUE(reader.IsSectorAvailable(505, 3));
    EXPECT_FALSE(reader.IsSectorAvailable(505, 4));
    // The exact pass is needed here. StepAcrossRegion is more lenient and accepts 509 under pass 4
    // when it comes from region 1.
    EXPECT_FALSE(reader.IsSectorAvailable(509, 4));
    // A copy region without the exact key accepts any sector below its end for its pass.
    CCardReader loose;
    loose.SetLayoutMode(kLayoutCopies);
    ASSERT_TRUE(loose.AddRegion("a", 500, 510, 3, 1, 7, 0, 9, "N", "", 1, kLayoutCopies, 0, 0, 0));
    // Sector 10 is far below the region's start of 500 and still accepted, because the key is 0.
    // The end stays a hard limit, as the next check with 510 shows.
    EXPECT_TRUE(loose.IsSectorAvailable(10, 3));
    EXPECT_FALSE(loose.IsSectorAvailable(510, 3));

    int region = 0;
    EXPECT_FALSE(reader.SelectEarlierRegion(505, 3, region));
    region = 1;
    // The pass given is that of the later region: 505 under pass 4 finds region 0, whose own pass
    // is 3. From region 0 the search has nothing earlier to look at.
    EXPECT_TRUE(reader.SelectEarlierRegion(505, 4, region));
    EXPECT_EQ(region, 0);
}

TEST_F(CardReaderContinuity, PlaybackLookupsAndAccessors) {
    reader.SetCurrentRegion(0);
    int index = 1;
    // The search runs forward from the given index, so sector 505 of region 0 is not found when it
    // starts at 1.
    EXPECT_FALSE(reader.FindRegionForLba(505, 1, index));
    index = 0;
    ASSERT_TRUE(reader.FindRegionForLba(515, 1, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(reader.GetCurrentRegion(), 1);
    // An index outside the table is refused, and the current region stays at b, which the
    // accessors below then describe.
    index = 99;
    EXPECT_FALSE(reader.FindRegionForLba(515, 1, index));
    EXPECT_EQ(reader.GetCurrentRegionStart(), 510u);
    EXPECT_EQ(reader.GetCurrentRegionFileName(), CString("b"));
    EXPECT_EQ(reader.GetCurrentRegionKey(), kExactRegionKey);
    DWORD last = 0, pass = 0, word = 0;
    BYTE format = 0;
    ASSERT_TRUE(reader.GetCurrentRegionInfo(last, pass, word, format));
    EXPECT_EQ(last, 519u);
    // Mode 0 selects none of the three tables, so there is no current region: the tag reads as all
    // ones and the region info fails.
    reader.SetLayoutMode(0);
    EXPECT_EQ(reader.GetCurrentRegionTag(), 0xFFFFFFFFu);
    EXPECT_FALSE(reader.GetCurrentRegionInfo(last, pass, word, format));
    EXPECT_TRUE(reader.ClearSectorCache());
    for (BYTE slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(reader.GetSlotSegment(slot), kEmptySegment);
    }
}

} // namespace
