/*
 * Builds backup image headers and entry tables byte by byte and checks that CBackupHeader reads
 * back what was put in. HeaderBytes and TableBytes make the plain bytes, and WriteImage joins
 * them, scrambles what follows the header and writes the result to a temporary directory. Tests in
 * memory call Parse, then AllocateEntryTable, then ParseEntryTable before they ask for entries;
 * tests on files go through ReadImage or PrepareEntryTable. The last test checks the scrambling by
 * itself.
 */
#include "loading/backup_header.h"
#include "loading/backup_scramble.h"
#include "platform/core/index_error.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

// One table row of 32 bytes. The end is inclusive, so a run from 0 to 511 has a length of 512.
struct Entry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t fileOffset = 0; // the part number in the top byte
    std::uint64_t length = 0;
};

// The 48-byte header of a backup image as the writers lay it out.
Bytes HeaderBytes(std::uint64_t entries, std::uint8_t selector, std::string_view magic = "ZMQBACKUP___") {
    Bytes header = fixtures::MakeBytes(CBackupHeader::kHeaderSize);
    fixtures::PokeText(header, 0, magic);
    fixtures::PokeU32(header, 12, 1);
    const std::uint8_t created[] = {24, 3, 15, 10, 20, 30};
    // The six bytes fill offsets 16 to 21, right up to the selector at 22.
    fixtures::PokeBytes(header, 16, created);
    fixtures::PokeU8(header, 22, selector);
    fixtures::PokeU8(header, 23, 0xEE); // not read
    fixtures::PokeU64(header, 24, entries);
    // The value needs 33 bits, so a reader that kept just the low 32 bits would fail the
    // comparison in ParsesTheHeaderFields.
    fixtures::PokeU64(header, 32, 0x123456789ULL);
    return header;
}

Bytes TableBytes(const std::vector<Entry>& entries) {
    // Row i starts at 32 * i, so three entries make 96 bytes. Together with the 48-byte header
    // that puts the first data byte at 144, the file offset of the first entry in kEntries.
    Bytes table = fixtures::MakeBytes(entries.size() * 32);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fixtures::PokeU64(table, 32 * i, entries[i].start);
        fixtures::PokeU64(table, 32 * i + 8, entries[i].end);
        fixtures::PokeU64(table, 32 * i + 16, entries[i].fileOffset);
        fixtures::PokeU64(table, 32 * i + 24, entries[i].length);
    }
    return table;
}

// A whole image: header, the table XORed with the selector's key, then dataBytes of data.
std::string WriteImage(const fixtures::TempDir& dir, const std::vector<Entry>& entries, std::uint8_t selector,
                       std::size_t dataBytes = 4096) {
    Bytes bytes = HeaderBytes(entries.size(), selector);
    Bytes table = TableBytes(entries);
    // The data is appended before the XOR, so it is scrambled along with the table; the zero bytes
    // come out as the key itself.
    table.resize(table.size() + dataBytes, 0);
    const std::uint8_t key = kBackupScrambleTable[selector];
    for (std::uint8_t& byte : table) {
        byte ^= key;
    }
    // The header goes in unscrambled, since a reader has to take the selector from byte 22 before
    // it can know the key.
    bytes.insert(bytes.end(), table.begin(), table.end());
    const std::string path = dir.file("card_1.bak");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // when the path is returned. A second call with the same directory replaces the earlier image.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The offsets follow on from each other: 144 + 512 = 656 for the second entry. The third lies in
// part 2, to exercise the top byte of the offset field.
const std::vector<Entry> kEntries = {
    {0, 511, 144, 512},
    {931770ull * 512, 931770ull * 512 + 1023, 656, 1024},
    {1000000ull * 512, 1000000ull * 512 + 4095, (std::uint64_t{2} << 56) | 2000, 4096},
};

TEST(BackupHeader, StartsEmptyWithTheReservedSelector) {
    const CBackupHeader header;
    EXPECT_EQ(header.GetSelectorByte(), 122);
    EXPECT_EQ(header.GetEntryCount(), 0u);
    EXPECT_EQ(header.GetPartCount(), 0);
    EXPECT_FALSE(header.HasEntryTable());
    EXPECT_EQ(header.GetEntryTableSectors(), 0u);
}

TEST(BackupHeader, ParsesTheHeaderFields) {
    CBackupHeader header;
    ASSERT_TRUE(header.Parse(HeaderBytes(3, 7)));
    EXPECT_EQ(header.GetMagic(), "ZMQBACKUP___");
    EXPECT_EQ(header.GetVersion(), 1u);
    EXPECT_EQ(header.GetSelectorByte(), 7);
    EXPECT_EQ(header.GetEntryCount(), 3u);
    EXPECT_EQ(header.GetStoredEntryCount(), 3u);
    EXPECT_EQ(header.GetImageLength(), 0x123456789ULL);
    const auto created = header.GetCreationTime().GetBytes();
    EXPECT_EQ(Bytes(created.begin(), created.end()), (Bytes{24, 3, 15, 10, 20, 30}));
}

// A refused Parse must leave the earlier state alone. The refused headers hold a count of 9, so
// the 5 read afterwards can come just from the first, accepted header.
TEST(BackupHeader, AWrongMagicOrAShortBufferIsNoImage) {
    CBackupHeader header;
    ASSERT_TRUE(header.Parse(HeaderBytes(5, 7)));
    EXPECT_FALSE(header.Parse(HeaderBytes(9, 7, "ZMQBACKUP__X")));
    EXPECT_EQ(header.GetEntryCount(), 5u);
    Bytes shortHeader = HeaderBytes(9, 7);
    // One byte below the smallest size that Parse accepts.
    shortHeader.resize(CBackupHeader::kParsedSize - 1);
    EXPECT_FALSE(header.Parse(shortHeader));
    EXPECT_EQ(header.GetEntryCount(), 5u);
}

// A 512-byte sector holds 16 rows of 32 bytes. 16 entries therefore fill one sector exactly, while
// 17 take 544 bytes and need a second one.
TEST(BackupHeader, EntryTableSectorsRoundUpToWholeSectors) {
    const std::pair<std::uint64_t, DWORD> cases[] = {{0, 0},  {1, 1},  {15, 1}, {16, 1},
                                                     {17, 2}, {32, 2}, {33, 3}};
    for (const auto& [entries, sectors] : cases) {
        CBackupHeader header;
        ASSERT_TRUE(header.Parse(HeaderBytes(entries, 0)));
        EXPECT_EQ(header.GetEntryTableSectors(), sectors) << entries << " entries";
    }
}

TEST(BackupHeader, TheTableGivesRunsDeltasAndParts) {
    CBackupHeader header;
    ASSERT_TRUE(header.Parse(HeaderBytes(kEntries.size(), 122)));
    ASSERT_TRUE(header.AllocateEntryTable());
    ASSERT_TRUE(header.ParseEntryTable(TableBytes(kEntries)));
    // The entries lie in parts 0, 0 and 2. The count is the highest part number plus one, not the
    // number of different parts, which would be 2.
    EXPECT_EQ(header.GetPartCount(), 3);
    EXPECT_EQ(header.GetEntrySourceStart(1), 931770ull * 512);
    EXPECT_EQ(header.GetEntrySourceEnd(1), 931770ull * 512 + 1023);
    EXPECT_EQ(header.GetEntryLength(1), 1024u);
    EXPECT_EQ(header.GetEntry1FileOffset(), 656u);
    EXPECT_EQ(header.GetEntryDelta(0), 144);
    // The delta is the file offset minus the source start: 656 - 477066240 = -477065584. It is
    // signed because data usually sits earlier in the image than on the card.
    EXPECT_EQ(header.GetEntryDelta(1), 656 - static_cast<std::int64_t>(931770ull * 512));
    EXPECT_EQ(header.GetEntryPartNumber(2), 2);
    EXPECT_EQ(header.GetEntryFileOffset(2), 2000u);
    EXPECT_EQ(header.GetEntryFileOffsetField(2), (std::uint64_t{2} << 56) | 2000);
    // The part number is taken out of the offset field before the subtraction, so the delta starts
    // from 2000 and not from the full 64-bit field.
    EXPECT_EQ(header.GetEntryDelta(2), 2000 - static_cast<std::int64_t>(1000000ull * 512));
}

TEST(BackupHeader, EntriesOutsideTheTableAreRefused) {
    CBackupHeader header;
    ASSERT_TRUE(header.Parse(HeaderBytes(1, 122)));
    ASSERT_TRUE(header.AllocateEntryTable());
    ASSERT_TRUE(header.ParseEntryTable(TableBytes({kEntries[0]})));
    EXPECT_NO_THROW(header.GetEntrySourceStart(0));
    EXPECT_THROW(header.GetEntrySourceStart(1), CIndexError);
    EXPECT_THROW(header.GetEntryDelta(7), CIndexError);
    // This getter reads entry 1, so a table with a single entry must throw here too.
    EXPECT_THROW(header.GetEntry1FileOffset(), CIndexError);
    // A table shorter than its entries is not read at all.
    CBackupHeader two;
    ASSERT_TRUE(two.Parse(HeaderBytes(2, 122)));
    ASSERT_TRUE(two.AllocateEntryTable());
    // Two entries need 64 bytes and the buffer has 32.
    EXPECT_FALSE(two.ParseEntryTable(TableBytes({kEntries[0]})));
}

TEST(BackupHeader, ReadsTheDescrambledTableOfAnImage) {
    fixtures::TempDir dir;
    // 122 is the selector that leaves the bytes plain; the others make ReadImage undo a real XOR
    // before the rows match.
    for (const std::uint8_t selector :
         {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{122}, std::uint8_t{254}}) {
        const std::string path = WriteImage(dir, kEntries, selector);
        CBackupHeader header;
        ASSERT_TRUE(header.ReadImage(CString::FromUtf8(path))) << int(selector);
        EXPECT_EQ(header.GetImagePath(), CString::FromUtf8(path));
        EXPECT_EQ(header.GetSelectorByte(), selector);
        for (WORD i = 0; i < kEntries.size(); ++i) {
            EXPECT_EQ(header.GetEntrySourceStart(i), kEntries[i].start) << int(selector) << " entry " << i;
            EXPECT_EQ(header.GetEntryLength(i), kEntries[i].length) << int(selector) << " entry " << i;
        }
    }
}

TEST(BackupHeader, ACountThatCannotBeATableIsNotAllocated) {
    fixtures::TempDir dir;
    // With no data after the table the file ends at 48 + 96 = 144 bytes, so three entries just fit
    // and a fourth would need 176.
    const std::string path = WriteImage(dir, kEntries, 9, 0);
    struct Case {
        std::uint64_t stored;
        const char* why;
    };
    // The low half of the first count is 3, which would fit this file if the high half were
    // dropped.
    const Case cases[] = {
        {(std::uint64_t{1} << 32) | 3, "high half set"},
        {CBackupHeader::kMaxEntries + 1, "beyond any card"},
        {4, "more entries than the file holds"},
    };
    for (const Case& c : cases) {
        CBackupHeader header;
        ASSERT_TRUE(header.Parse(HeaderBytes(c.stored, 9)));
        EXPECT_FALSE(header.PrepareEntryTable(CString::FromUtf8(path))) << c.why;
        EXPECT_FALSE(header.HasEntryTable()) << c.why;
        // After a refused PrepareEntryTable there is no table to fill, so parsing has to fail as
        // well.
        EXPECT_FALSE(header.ParseEntryTable(TableBytes(kEntries))) << c.why;
    }
    CBackupHeader fits;
    ASSERT_TRUE(fits.Parse(HeaderBytes(3, 9)));
    EXPECT_TRUE(fits.PrepareEntryTable(CString::FromUtf8(path)));
}

TEST(BackupHeader, ANonImageFileIsRefused) {
    fixtures::TempDir dir;
    const std::string path = dir.file("notes.bak");
    // The text is longer than the 48-byte header, so the refusal comes from the magic and not from
    // a short read.
    std::ofstream(path) << "not an image, just text long enough to hold a header of forty-eight bytes";
    CBackupHeader header;
    EXPECT_FALSE(header.ReadImage(CString::FromUtf8(path)));
    EXPECT_FALSE(header.ReadImage(CString::FromUtf8(dir.file("missing.bak"))));
    EXPECT_FALSE(header.ReadImage(CString::FromUtf8(dir.path())));
}

TEST(BackupHeader, EntryConsistency) {
    const std::vector<Entry> entries = {
        {0, 511, 144, 512},            // one sector
        {1024, 1023, 656, 0},          // empty
        {2048, 2047 + 512, 656, 1024}, // count does not match the run
        {4096, 4095, 656, 512},        // end before start
    };
    CBackupHeader header;
    ASSERT_TRUE(header.Parse(HeaderBytes(entries.size(), 122)));
    ASSERT_TRUE(header.AllocateEntryTable());
    ASSERT_TRUE(header.ParseEntryTable(TableBytes(entries)));
    // A consistent entry ends after it starts and has a length of end - start + 1. The empty entry
    // satisfies the sum, 1023 - 1024 + 1 = 0, and is still refused.
    EXPECT_TRUE(header.IsEntryConsistent(0));
    EXPECT_FALSE(header.IsEntryConsistent(1));
    EXPECT_FALSE(header.IsEntryConsistent(2));
    EXPECT_FALSE(header.IsEntryConsistent(3));
}

TEST(BackupScramble, OnlyTheReservedSelectorLeavesBytesPlain) {
    for (int selector = 0; selector < 256; ++selector) {
        Bytes bytes = {0x00, 0x5A, 0xFF};
        ScrambleBackupBytes(bytes, static_cast<BYTE>(selector));
        if (selector == kBackupReservedSelector) {
            EXPECT_EQ(bytes, (Bytes{0x00, 0x5A, 0xFF}));
        } else {
            EXPECT_NE(bytes, (Bytes{0x00, 0x5A, 0xFF})) << selector;
        }
        // Scrambling twice with the same selector gives the first bytes back, so one function
        // serves both directions.
        ScrambleBackupBytes(bytes, static_cast<BYTE>(selector));
        EXPECT_EQ(bytes, (Bytes{0x00, 0x5A, 0xFF})) << selector;
    }
}

} // namespace
