/*
 * Exercises how a recorder card's settings are read, saved and scanned: block sets start at the
 * head of the second partition, and their mirrors are counted back from its last sector. The tests
 * build sparse images with TestCard, alter the area, the image or its readability, and then run
 * CRawCardData on the result through a CPhysicalDrive. Sealing is the turning point: a change made
 * before it is covered by the checksums, while one made after it stays as damage. Saves are
 * checked both on raw sectors and by opening the card again with a new reader.
 */
#include "loading/management_area.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/recording_window.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::FormatBlockBytes;
using fixtures::ManagementAreaImage;

// Sector numbers in this code are absolute on the card, so offsets within the recorder partition
// are added to kFirst. With the default last sector the partition is 200000 sectors long and ends
// at kFirst + 199999.
constexpr std::uint32_t kFirst = ManagementAreaImage::kFormatBlockSector;
constexpr std::uint32_t kTotalSectors = kFirst + 200000;
// Records carry this id as well as the block. A header past its counter but with kFormatId + 1
// does not count as a newer recording, so StartHeader and LogSector use this value unless a test
// passes another.
constexpr std::uint8_t kFormatId = 3;
constexpr std::uint32_t kModelId = 20; // JX-35
// The three counters differ from each other, so an area compared with the counter of another area
// gives a wrong result. Tests make older or newer records by adding to or subtracting from these
// values.
constexpr std::uint32_t kNormalCounter = 10;
constexpr std::uint32_t kEventCounter = 20;
constexpr std::uint32_t kLogCounter = 30;

// A sparse card image: a FAT partition and the recorder partition from kFirst to the last sector,
// whose management area is built by the test and written with Write().
class TestCard {
public:
    // A set is one block followed by its N sub-blocks, and there are M further sets after the main
    // one, so each end of the partition gives up (N + 1) * (M + 1) sectors. With N = 2 and M = 1
    // that is 6 sectors at the head and 6 at the tail.
    explicit TestCard(std::uint8_t subBlocks = 0, std::uint8_t extraSets = 0,
                      std::uint32_t last = kTotalSectors - 1)
        : area(subBlocks, extraSets), image(dir.file("card.img")), last_(last) {
        // The image spans kTotalSectors even when a test passes a smaller `last`, so only the
        // second partition shrinks and the card itself keeps its size.
        fixtures::CreateSparseImage(image, kTotalSectors);
        fixtures::WriteCardPartitionTable(image, 63, 931707, kFirst, last - kFirst + 1);
        const std::uint32_t sets = area.AllSetsSectors();
        // The recording areas fill the gap between head sets and mirrors without overlap. With N =
        // 2 and M = 0 the normal area starts at kFirst + 3 and the log area ends at last - 3,
        // which leaves last - 2 to last for the mirrors. The save tests rely on this tight fit:
        // moving a border by one sector already collides.
        normalStart = kFirst + sets;
        eventStart = normalStart + 50000;
        logStart = eventStart + 50000;
        logEnd = last - sets;
        // Set 0 is the main set, so the loop runs up to and including extraSets. All sets get the
        // same field values here, and a test that must tell them apart changes one before Write().
        for (std::size_t set = 0; set <= extraSets; ++set) {
            area.Block(set)
                .FormatId(kFormatId)
                .ModelId(kModelId)
                .Areas(normalStart, eventStart - 1, eventStart, logStart - 1, logStart, logEnd)
                .PassCounters(kNormalCounter, kEventCounter, kLogCounter)
                .Stamp(24, 5, 6, 7, 8, 9);
        }
    }

    // Seals the area (unless the test did) and writes it into the image.
    void Write() {
        // Sealing a second time would bring the checksums up to date and so hide damage done after
        // the first Seal(). The flag makes Write() keep the area exactly as the test left it.
        if (!sealed_) {
            Seal();
        }
        area.WriteTo(image, kFirst, last_);
    }
    // Returns the sealed area so that damage can be chained directly, as in
    // card.Seal().ShiftChecksum(-1). From then on Write() no longer seals.
    ManagementAreaImage& Seal() {
        sealed_ = true;
        return area.Seal();
    }

    CString Path() const { return CString::FromUtf8(image); }
    std::uint32_t Last() const { return last_; }

    // Members are initialized in the order of declaration, and `image` gets its path from `dir`,
    // so `dir` must stay declared before it. It is also destroyed after the others.
    fixtures::TempDir dir;
    ManagementAreaImage area;
    std::string image;
    // These are set in the constructor and do not follow later changes to the block's area table.
    // Tests that rewrite the table with Areas() still find the original positions here.
    std::uint32_t normalStart = 0;
    std::uint32_t eventStart = 0;
    std::uint32_t logStart = 0;
    std::uint32_t logEnd = 0;

private:
    std::uint32_t last_;
    bool sealed_ = false;
};

TEST(ReadCardSettings, ReadsEverySetAtItsSectors) {
    struct Case {
        std::uint8_t subBlocks;
        std::uint8_t extraSets;
    };
    // The pairs cover a lone block, sub-blocks only, one further set, and several of both. The
    // last one, N = 3 and M = 2, takes 12 sectors at each end, and a wrong stride between sets
    // shows there.
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{1, 1}, Case{3, 2}}) {
        SCOPED_TRACE(testing::Message() << "N " << int(c.subBlocks) << ", M " << int(c.extraSets));
        TestCard card(c.subBlocks, c.extraSets);
        // Further sets differ from the primary one so that a set read at the wrong place shows.
        for (std::size_t set = 1; set <= c.extraSets; ++set) {
            // This must come before Write(), so that the seal covers the changed byte; afterwards
            // the set would count as damaged. The first further set gets 0x41 and the second 0x42,
            // which the reader's copy blocks must return in that order.
            card.area.Block(set).Poke8(FormatBlockBytes::kRecSettings + 1,
                                       static_cast<std::uint8_t>(0x40 + set));
        }
        card.Write();

        CRawCardData data;
        CPhysicalDrive drive;
        ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
        EXPECT_TRUE(drive.IsOpen());
        // Reading opens the card without write access. The save tests pass such a drive on to
        // WriteCardSettings, which therefore has to gain write access itself.
        EXPECT_FALSE(drive.HasWriteAccess());
        EXPECT_TRUE(data.IsCardOpened());
        EXPECT_EQ(data.GetPartitionCount(), 2);
        EXPECT_EQ(data.GetAreaFirstSector(), kFirst);
        EXPECT_EQ(data.GetAreaLastSector(), kTotalSectors - 1);
        EXPECT_EQ(data.GetSubBlockCount(), c.subBlocks);
        EXPECT_EQ(data.GetCopyCount(), c.extraSets);
        // The block stores the model as id 20, and the getter turns that into the model number 35.
        EXPECT_EQ(data.GetPrimaryBlock().GetModelNumber(), 35);
        EXPECT_EQ(data.GetPrimaryBlock().GetValue(FormatField::eventPassCounter), kEventCounter);
        EXPECT_EQ(data.GetMirrorBlock().GetValue(FormatField::logAreaEnd), card.logEnd);
        ASSERT_EQ(data.GetPrimarySubBlocks().size(), c.subBlocks);
        ASSERT_EQ(data.GetMirrorSubBlocks().size(), c.subBlocks);
        for (std::size_t i = 0; i < c.subBlocks; ++i) {
            EXPECT_EQ(data.GetPrimarySubBlocks()[i].GetValue(SubBlockField::subBlockNumber), i + 1);
            EXPECT_EQ(data.GetMirrorSubBlocks()[i].GetValue(SubBlockField::subBlockNumber), i + 1);
        }
        ASSERT_EQ(data.GetCopyBlocks().size(), c.extraSets);
        // The sub-blocks of all further sets lie in one flat list, grouped by set. Sub-block i of
        // further set j is at j * N + i: with N = 3, the second further set starts at index 3. The
        // group number stored in a sub-block is j + 1, since the main set is not part of this
        // list.
        ASSERT_EQ(data.GetCopySubBlocks().size(), std::size_t{c.extraSets} * c.subBlocks);
        for (std::size_t j = 0; j < c.extraSets; ++j) {
            EXPECT_EQ(data.GetCopyBlocks()[j].GetRecSettings().GetByte(1), 0x41 + j);
            for (std::size_t i = 0; i < c.subBlocks; ++i) {
                const CFormatSubBlock& sub = data.GetCopySubBlocks()[j * c.subBlocks + i];
                EXPECT_EQ(sub.GetValue(SubBlockField::groupNumber), j + 1);
                EXPECT_EQ(sub.GetValue(SubBlockField::subBlockNumber), i + 1);
            }
        }
    }
}

// Each case spoils one thing after the area was sealed; the card must not be accepted.
// Where the two copies of a set (each a block with its own sub-blocks) do not agree, each is judged
// alone: a whole copy is taken, and the other is named damaged or unreadable; a card with no whole
// copy of a set is refused. A save stopped part way or a worn sector leaves such cards.
TEST(ReadCardSettings, TakesTheWholeCopyOfEverySet) {
    using F = CopyFault;
    struct Case {
        const char* what;
        std::uint8_t subBlocks;
        std::uint8_t extraSets;
        // Runs on the sealed area before it is written, so nothing corrects the checksums
        // afterwards.
        std::function<void(ManagementAreaImage&)> spoil;
        std::vector<std::uint32_t> unreadable; // sectors from kFirst (head) or from the last (negative)
        bool accepted;
        // Tells which copy of the main set is in use. It stays false when only a further set has a
        // damaged primary, even though that copy is then reported under `primary`.
        bool mirrorTaken;
        // The two faults sum up all sets. A bad main set is still reported when a further set is
        // good, and a bad further set is reported although the main set is whole.
        F primary;
        F mirror;
    };
    auto none = [](ManagementAreaImage&) {};
    // Acceptance needs one whole copy of every set. ShiftChecksum spoils both copies of a set, so
    // those cards are refused, whichever set it is; CorruptMirror or a poke into one copy leaves
    // the other to be taken. A changed sub-block condemns its whole copy, because the checksum in
    // the block also covers the sub-blocks.
    const Case cases[] = {
        {"both copies good", 2, 0, none, {}, true, false, F::kNone, F::kNone},
        {"checksum off by one",
         2,
         0,
         [](ManagementAreaImage& a) { a.ShiftChecksum(1); },
         {},
         false,
         false,
         F::kDamaged,
         F::kDamaged},
        {"mirror block changed",
         2,
         0,
         [](ManagementAreaImage& a) { a.CorruptMirror(); },
         {},
         true,
         false,
         F::kNone,
         F::kDamaged},
        {"mirror sub-block changed",
         2,
         0,
         [](ManagementAreaImage& a) { fixtures::PokeU8(a.MirrorSubBlock(1), 100, 7); },
         {},
         true,
         false,
         F::kNone,
         F::kDamaged},
        {"mirror with another checksum word",
         0,
         0,
         [](ManagementAreaImage& a) {
             // The checksum word at byte 18 and a data byte are both changed, so the mirror is
             // neither equal to the primary nor consistent in itself. The primary still sums up
             // correctly and is taken.
             fixtures::PokeU16(a.MirrorBlock(), 18, 0x1234);
             fixtures::PokeU8(a.MirrorBlock(), 300, 1);
         },
         {},
         true,
         false,
         F::kNone,
         F::kDamaged},
        {"mirror without magic",
         0,
         0,
         [](ManagementAreaImage& a) { fixtures::PokeFill(a.MirrorBlock(), 1, 17, 0); },
         {},
         true,
         false,
         F::kNone,
         F::kDamaged},
        {"primary block changed",
         2,
         0,
         [](ManagementAreaImage& a) { a.Block().Poke8(140, 9); },
         {},
         true,
         true,
         F::kDamaged,
         F::kNone},
        {"primary sub-block changed",
         2,
         0,
         [](ManagementAreaImage& a) { fixtures::PokeU8(a.SubBlock(1), 100, 7); },
         {},
         true,
         true,
         F::kDamaged,
         F::kNone},
        {"primary without magic",
         1,
         0,
         [](ManagementAreaImage& a) { a.Block().Poke8(1, 'X'); },
         {},
         true,
         true,
         F::kDamaged,
         F::kNone},
        {"primary block unreadable", 1, 0, none, {0}, true, true, F::kUnreadable, F::kNone},
        {"primary sub-block unreadable", 2, 0, none, {2}, true, true, F::kUnreadable, F::kNone},
        {"mirror block unreadable",
         1,
         0,
         none,
         {kTotalSectors - 1 - kFirst},
         true,
         false,
         F::kNone,
         F::kUnreadable},
        {"both blocks unreadable",
         0,
         0,
         none,
         {0, kTotalSectors - 1 - kFirst},
         false,
         false,
         F::kUnreadable,
         F::kUnreadable},
        {"primary unreadable, mirror changed",
         0,
         0,
         [](ManagementAreaImage& a) { a.CorruptMirror(); },
         {0},
         false,
         false,
         F::kUnreadable,
         F::kDamaged},
        {"bad primary set before a good further set",
         1,
         1,
         [](ManagementAreaImage& a) { a.ShiftChecksum(2); },
         {},
         false,
         false,
         F::kDamaged,
         F::kDamaged},
        {"bad further set after a good primary set",
         1,
         1,
         [](ManagementAreaImage& a) { a.ShiftChecksum(2, 1); },
         {},
         false,
         false,
         F::kDamaged,
         F::kDamaged},
        {"further set's mirror changed",
         1,
         1,
         [](ManagementAreaImage& a) { a.CorruptMirror(1); },
         {},
         true,
         false,
         F::kNone,
         F::kDamaged},
        {"further set's primary changed",
         1,
         1,
         [](ManagementAreaImage& a) { a.Block(1).Poke8(140, 9); },
         {},
         true,
         false,
         F::kDamaged,
         F::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCard card(c.subBlocks, c.extraSets);
        // Sealing happens before the damage. If the order were turned round, the seal would cover
        // the changed bytes and the card would have no checksum fault.
        c.spoil(card.Seal());
        card.Write();
        std::vector<fixtures::FailingSectors::FileBytes> spans;
        for (const std::uint32_t at : c.unreadable) {
            // An offset of 0 is the main block, 2 is its second sub-block, and kTotalSectors - 1 -
            // kFirst = 199999 is the last sector, which holds the mirror of the main block. The
            // second bound is the last byte of the sector, hence start + 511.
            spans.push_back({card.image, (kFirst + at) * 512ull, (kFirst + at) * 512ull + 511});
        }
        // Reads of the listed sectors fail with EIO while this object lives, so it must stay in
        // scope across ReadCardSettings. With an empty list it leaves all reads alone.
        const fixtures::FailingSectors worn(spans, EIO);
        CRawCardData data;
        CPhysicalDrive drive;
        EXPECT_EQ(data.ReadCardSettings(card.Path(), 1, drive), c.accepted);
        const BlockCopyChoice& choice = data.GetAreaChoice();
        EXPECT_EQ(choice.usable, c.accepted);
        EXPECT_EQ(choice.mirrorTaken, c.mirrorTaken);
        EXPECT_EQ(choice.primary, c.primary);
        EXPECT_EQ(choice.mirror, c.mirror);
        if (c.accepted) {
            // The copy taken stands for both, and the bytes changed in the other are not taken.
            EXPECT_EQ(data.GetPrimaryBlock().GetValue(FormatField::option140), 0u);
            EXPECT_EQ(data.GetSubBlockCount(), c.subBlocks);
            EXPECT_EQ(data.GetPrimarySubBlocks().size(), c.subBlocks);
            EXPECT_EQ(data.GetCopyBlocks().size(), c.extraSets);
            const bool oneCopy = c.primary != F::kNone || c.mirror != F::kNone;
            // With a single set, a fault in one copy means that the other was used for both, so
            // the serialized blocks must be equal byte for byte. With further sets the fault can
            // lie in one of those, which this comparison does not look at.
            if (oneCopy && c.extraSets == 0) {
                std::array<BYTE, 512> primary{};
                std::array<BYTE, 512> mirror{};
                data.GetPrimaryBlock().Serialize(primary, 0);
                data.GetMirrorBlock().Serialize(mirror, 0);
                EXPECT_EQ(primary, mirror);
            }
        }
    }
}

// An empty recorder area sums to zero, which its zero checksum word matches: only the magic
// texts tell that there is no format block at all.
TEST(ReadCardSettings, AnAreaWithoutFormatBlockIsRefused) {
    // Write() is not called, so the image holds a partition table and nothing of the area built in
    // memory.
    TestCard card;
    CRawCardData data;
    CPhysicalDrive drive;
    EXPECT_FALSE(data.ReadCardSettings(card.Path(), 1, drive));
}

TEST(ReadCardSettings, RefusesWhatIsNoRawCard) {
    struct Case {
        const char* what;
        std::function<void(TestCard&)> spoil;
    };
    // Each change is made to a finished card that would otherwise open. The table with
    // kTotalSectors as the length from kFirst ends kFirst sectors past the card. The one starting
    // at sector 0 fits the card by length and is refused for its start. Cutting the image by one
    // sector removes just the mirror block, as there are no sub-blocks here.
    const Case cases[] = {
        {"no partition table signature",
         [](TestCard& c) { fixtures::WriteImageSector(c.image, 0, fixtures::MakeBytes(512)); }},
        {"one partition",
         [](TestCard& c) {
             Bytes mbr = fixtures::ReadImageSector(c.image, 0);
             // Partition entries in a master boot record are 16 bytes long and begin at byte 446,
             // so byte 462 is the second entry. The signature and the first partition stay intact.
             fixtures::PokeFill(mbr, 462, 16, 0);
             fixtures::WriteImageSector(c.image, 0, mbr);
         }},
        {"recorder partition beyond the card",
         [](TestCard& c) { fixtures::WriteCardPartitionTable(c.image, 63, 931707, kFirst, kTotalSectors); }},
        {"recorder partition starting at sector 0",
         [](TestCard& c) { fixtures::WriteCardPartitionTable(c.image, 63, 931707, 0, kTotalSectors); }},
        {"block sets larger than the area",
         [](TestCard& c) {
             fixtures::WriteCardPartitionTable(c.image, 63, 931707, kFirst, 1000);
             Bytes block = c.area.Block().bytes();
             fixtures::PokeU8(block, 20, 255);
             fixtures::PokeU8(block, 23, 255);
             fixtures::WriteImageSector(c.image, kFirst, block);
         }},
        {"image cut short before the mirror",
         [](TestCard& c) { fs::resize_file(c.image, (kTotalSectors - 1) * 512ull); }},
    };
    for (const Case& c : cases) {
        TestCard card(0, 0);
        card.Write();
        c.spoil(card);
        CRawCardData data;
        CPhysicalDrive drive;
        EXPECT_FALSE(data.ReadCardSettings(card.Path(), 1, drive)) << c.what;
        EXPECT_FALSE(data.IsCardOpened()) << c.what;
        // A refused card has no counters to compare with, and the answer is then 0, the same as
        // for a card without new recordings.
        EXPECT_EQ(data.HasNewerRecordings(), 0) << c.what;
    }

    TestCard card;
    card.Write();
    CRawCardData data;
    CPhysicalDrive drive;
    // The card is good, so the refusal depends on the kind alone. The drive must not even be
    // opened, unlike with kind 1, which the other tests use for the same sort of image.
    for (const BYTE kind : {BYTE{0}, BYTE{2}, BYTE{3}, BYTE{4}}) {
        EXPECT_FALSE(data.ReadCardSettings(card.Path(), kind, drive)) << int(kind);
        EXPECT_FALSE(drive.IsOpen()) << int(kind);
    }
}

// The card's config files live on its first partition, reached through its mount point.
class CardConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Describes the card to the reader as disk 8:16 with partitions 8:17 and 8:18. The numbers
        // must agree with those given to AddMount below, since the mount point is what leads from
        // the path to the disk.
        tree.AddDisk("sdb", 8, 16, kTotalSectors, true);
        tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, 931707);
        tree.AddPartition("sdb", "sdb2", 8, 18, 2, kFirst, kTotalSectors - kFirst);
        const std::string disk = tree.AddDeviceImage("sdb", kTotalSectors * 512ull);
        // The device file made by the tree is replaced by a link to the card image. The link is
        // followed on opening, so a later card.Write() changes what the disk contains, and SetUp()
        // can run before the test has finished its area.
        fs::remove(disk);
        fs::create_symlink(card.image, disk);
        mountPoint = card.dir.path() + "/media/CARD";
        // The directory is spelled `Config` here and `config` in the ReadLocalTimeFile tests. The
        // files have to be found under both spellings.
        fs::create_directories(mountPoint + "/Config");
        tree.AddMount(mountPoint, 8, 17, "vfat", "/dev/sdb1");
    }

    void WriteConfig(const char* name, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the text is in the
        // file before Read() looks for it.
        std::ofstream(mountPoint + "/Config/" + name, std::ios::binary) << text;
    }

    // Opens by mount point, not by image path, which is how the config files come into reach. The
    // drive is gone on return, so the tests then use only what `data` has kept.
    bool Read(CRawCardData& data) {
        CPhysicalDrive drive(tree.Roots());
        return data.ReadCardSettings(CString::FromUtf8(mountPoint), 1, drive);
    }

    // `tree` lies inside the temporary directory of `card`, so `card` must be declared first.
    // Destruction runs in reverse order and the tree goes before its parent directory.
    TestCard card{2, 0};
    fixtures::SysfsTree tree{card.dir.path() + "/sys-root"};
    std::string mountPoint;
};

TEST_F(CardConfigFiles, CarPulseTypeSetsThePulseByteOfBothBlocks) {
    // The pulse byte has to be 1 for the file to be used at all. The key occurs several times in
    // the text and the last line gives the result, 3.
    card.area.Block().RecSettingsByte(56, 1);
    card.Write();
    WriteConfig("carpulsetype.ini", "[SET]\r\nCARPULSETYPE=4\r\ncarpulsetype=9\r\nCARPULSETYPE=3\r\n");

    CRawCardData data;
    ASSERT_TRUE(Read(data));
    EXPECT_EQ(data.GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn), 3);
    EXPECT_EQ(data.GetMirrorBlock().GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn), 3);

    // The checksum word covers the changed block and its sub-blocks, as a save will write it.
    FormatBlockBytes expected = card.area.Block();
    expected.RecSettingsByte(56, 3);
    const std::uint16_t subSum =
        static_cast<std::uint16_t>(ManagementAreaImage::SumOf(card.area.SubBlock(0)) +
                                   ManagementAreaImage::SumOf(card.area.SubBlock(1)));
    expected.Checksum(subSum);
    const DWORD expectedChecksum = fixtures::PeekU16(expected.bytes(), FormatBlockBytes::kChecksum);
    EXPECT_EQ(data.GetPrimaryBlock().GetValue(FormatField::checksum), expectedChecksum);
    EXPECT_EQ(data.GetMirrorBlock().GetValue(FormatField::checksum), expectedChecksum);
}

TEST_F(CardConfigFiles, CarPulseTypeIsReadOnlyWhenThePulseByteIsOne) {
    card.area.Block().RecSettingsByte(56, 2);
    card.Write();
    // The file offers 4, but the byte on the card is 2, so the file has no effect. The checksum
    // must then also be the one sealed into the card.
    WriteConfig("carpulsetype.ini", "CARPULSETYPE=4\r\n");
    CRawCardData data;
    ASSERT_TRUE(Read(data));
    EXPECT_EQ(data.GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn), 2);
    EXPECT_EQ(data.GetPrimaryBlock().GetValue(FormatField::checksum),
              fixtures::PeekU16(card.area.Block().bytes(), FormatBlockBytes::kChecksum));
}

TEST_F(CardConfigFiles, SelfAdjustAndTimeFiles) {
    // Time fields in the file are local time, and so are the arguments of CTime. Fixing the zone
    // keeps both sides equal whatever the zone of the machine.
    fixtures::ScopedTimeZone tokyo("Asia/Tokyo");
    card.Write();
    CRawCardData without;
    ASSERT_TRUE(Read(without));
    EXPECT_FALSE(without.GetPrimaryBlock().IsSelfAdjustPresent());
    EXPECT_FALSE(without.GetPrimaryBlock().IsLocalTimeRead());

    // An empty file is enough here: its presence sets the flag, not its contents.
    WriteConfig("selfadj.ini", "");
    WriteConfig("time.ini", "[SET]\nLOCALTIME=2024.2.29;13:05:09\n");
    CRawCardData with;
    ASSERT_TRUE(Read(with));
    EXPECT_TRUE(with.GetPrimaryBlock().IsSelfAdjustPresent());
    EXPECT_TRUE(with.GetPrimaryBlock().IsLocalTimeRead());
    EXPECT_EQ(with.GetPrimaryBlock().GetLocalTime(), CTime(2024, 2, 29, 13, 5, 9));
}

// time.ini lines: the last line that names a real local time wins; without one, the current time.
TEST(ReadLocalTimeFile, TakesTheLastRealTime) {
    // The zone must be in force before the table below is built, because its CTime values are
    // converted from local time as they are constructed.
    fixtures::ScopedTimeZone tokyo("Asia/Tokyo");
    struct Case {
        const char* text;
        CTime expected; // 0: the current time
    };
    // A line counts only if the key is in capitals and followed by `=`, and if the fields name a
    // date and time that exist. 2024.02.30 and 2023.02.29 are not carried over into March, and
    // hour 24 is not taken as the next day. A bad line does not cancel an earlier good one, so in
    // the pair with 2024.02.30 the time of 2024.01.02 remains.
    const Case cases[] = {
        {"LOCALTIME=2024.02.29;13:05:09", CTime(2024, 2, 29, 13, 5, 9)},
        {"LOCALTIME=2024.02.30;13:05:09", CTime()},
        {"LOCALTIME=2023.02.29;00:00:00", CTime()},
        {"LOCALTIME=1969.12.31;23:59:59", CTime()},
        {"LOCALTIME=2024.13.01;00:00:00", CTime()},
        {"LOCALTIME=2024.01.01;24:00:00", CTime()},
        {"LOCALTIME=2024.01.01", CTime(2024, 1, 1, 0, 0, 0)}, // the missing fields read as 0
        {"LOCALTIME 2024.01.01;10:00:00", CTime()},
        {"localtime=2024.01.01;10:00:00", CTime()},
        {"LOCALTIME=2024.01.02;03:04:05\nLOCALTIME=2024.02.30;01:01:01", CTime(2024, 1, 2, 3, 4, 5)},
        {"LOCALTIME=2024.01.02;03:04:05\r\nLOCALTIME=2025.06.07;08:09:10\r\n", CTime(2025, 6, 7, 8, 9, 10)},
        {"", CTime()},
    };
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        fs::create_directories(dir.path() + "/config");
        std::ofstream(dir.path() + "/config/time.ini", std::ios::binary) << c.text;
        // The clock is read on both sides of the call, so the fallback can be checked as a range
        // without knowing its exact second.
        const CTime before = CTime::GetCurrentTime();
        const std::optional<CTime> time = ReadLocalTimeFile(CString::FromUtf8(dir.path()));
        const CTime after = CTime::GetCurrentTime();
        // An existing file gives a time even when it is empty or has no usable line. No value at
        // all is the answer for a missing file, as the end of the test checks.
        ASSERT_TRUE(time.has_value()) << c.text;
        // The settings dialog reads the same text through the card's file system: the same time,
        // and none where the file falls back to the current time.
        const std::optional<CTime> fromText = LocalTimeOfTimeIni(c.text);
        if (c.expected.GetTime() != 0) {
            EXPECT_EQ(*time, c.expected) << c.text;
            EXPECT_EQ(fromText, c.expected) << c.text;
        } else {
            EXPECT_FALSE(fromText.has_value()) << c.text;
            EXPECT_GE(*time, before) << c.text;
            EXPECT_LE(*time, after) << c.text;
        }
    }
    fixtures::TempDir empty;
    EXPECT_FALSE(ReadLocalTimeFile(CString::FromUtf8(empty.path())).has_value());
}

TEST(ReadLocalTimeFile, AnHourThatDaylightSavingSkipsIsNoTime) {
    fixtures::ScopedTimeZone berlin("Europe/Berlin");
    fixtures::TempDir dir;
    fs::create_directories(dir.path() + "/config");
    // On that day clocks in this zone go from 02:00 straight to 03:00, so 02:30 does not exist.
    // The second line is dropped, not moved to 01:30 or 03:30, and the first line's time stands.
    std::ofstream(dir.path() + "/config/time.ini") << "LOCALTIME=2024.03.31;01:30:00\n"
                                                   << "LOCALTIME=2024.03.31;02:30:00\n";
    EXPECT_EQ(ReadLocalTimeFile(CString::FromUtf8(dir.path())), CTime(2024, 3, 31, 1, 30, 0));
}

TEST(WriteCardSettings, WritesTheBlockAndItsSubBlocksToBothEnds) {
    // Each set takes 3 sectors: the main block at kFirst, its sub-blocks at kFirst + 1 and + 2,
    // and the further block at kFirst + 3. The mirrors run the other way, with the main block at
    // last and its sub-blocks at last - 1 and last - 2.
    TestCard card(2, 1);
    card.Write();
    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));

    CFormatBlock block = data.GetPrimaryBlock();
    block.SetWord(FormatField::option141, 0x2468);
    std::vector<CFormatSubBlock> subs = data.GetPrimarySubBlocks();
    subs[1].SetByte(SubBlockField::code82, 0x77);
    subs[1].UpdateChecksum();
    // A sub-block changed without its sum brought up to date is summed as it is written.
    subs[0].SetByte(SubBlockField::code82, 0x55);
    // This form of the call takes no further sets. The block still names one, and that is
    // accepted: the one on the card is simply left alone.
    ASSERT_EQ(data.WriteCardSettings(drive, block, subs), RAW_WRITE_DONE);

    const std::uint32_t last = card.Last();
    EXPECT_EQ(fixtures::PeekU16(fixtures::ReadImageSector(card.image, kFirst), 141), 0x2468);
    EXPECT_EQ(fixtures::ReadImageSector(card.image, kFirst), fixtures::ReadImageSector(card.image, last));
    EXPECT_EQ(fixtures::PeekU8(fixtures::ReadImageSector(card.image, kFirst + 2), 82), 0x77);
    EXPECT_EQ(fixtures::ReadImageSector(card.image, kFirst + 1),
              fixtures::ReadImageSector(card.image, last - 1));
    EXPECT_EQ(fixtures::ReadImageSector(card.image, kFirst + 2),
              fixtures::ReadImageSector(card.image, last - 2));
    // The further set stays as it was.
    EXPECT_EQ(fixtures::ReadImageSector(card.image, kFirst + 3), card.area.Block(1).bytes());

    CRawCardData again;
    CPhysicalDrive reader;
    // Opening succeeds only if the checksums on the card match the new bytes, so this also checks
    // the sums made during the save.
    ASSERT_TRUE(again.ReadCardSettings(card.Path(), 1, reader));
    EXPECT_EQ(again.GetPrimaryBlock().GetValue(FormatField::option141), 0x2468u);
    EXPECT_EQ(again.GetPrimarySubBlocks()[1].GetValue(SubBlockField::code82), 0x77u);
    EXPECT_EQ(again.GetPrimarySubBlocks()[0].GetValue(SubBlockField::code82), 0x55u);
}

// Further sets given with the image are written after the main set, each at its own place with
// its own checksum, and the card reads back whole.
TEST(WriteCardSettings, FurtherSetsGoAfterTheMainSetWithTheirOwnChecksums) {
    TestCard card(1, 2);
    card.Write();
    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));

    CFormatBlock block = data.GetPrimaryBlock();
    std::vector<CFormatSubBlock> subs = data.GetPrimarySubBlocks();
    std::vector<CFormatBlock> extras = data.GetCopyBlocks();
    std::vector<CFormatSubBlock> extraSubs = data.GetCopySubBlocks();
    ASSERT_EQ(extras.size(), 2u);
    ASSERT_EQ(extraSubs.size(), 2u);
    for (std::size_t k = 0; k < extras.size(); ++k) {
        // No checksum is updated by hand here, so the sums found on the card below must come from
        // the save. The values start at 0x41 and 0x61 for the first further set.
        extras[k].SetByte(FormatField::option140, static_cast<BYTE>(0x41 + k));
        extraSubs[k].SetByte(SubBlockField::code82, static_cast<BYTE>(0x61 + k));
    }
    DWORD written = 0;
    ASSERT_EQ(data.WriteCardSettings(drive, block, subs, extras, extraSubs, &written), RAW_WRITE_DONE);
    // Three sets of one block and one sub-block make 6 sectors, written at both ends: 12.
    EXPECT_EQ(written, 12u);

    const std::uint32_t last = card.Last();
    for (std::uint32_t k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        // A set is 2 sectors long, so further set k begins at kFirst + 2k, and its mirror block
        // lies at last - 2k with the sub-block just before it. For k = 1 that is kFirst + 2 and +
        // 3 at the head, and last - 2 and - 3 at the tail.
        const Bytes head = fixtures::ReadImageSector(card.image, kFirst + 2 * k);
        const Bytes sub = fixtures::ReadImageSector(card.image, kFirst + 2 * k + 1);
        EXPECT_EQ(fixtures::PeekU8(head, 140), 0x40 + k);
        EXPECT_EQ(fixtures::PeekU8(sub, 82), 0x60 + k);
        EXPECT_EQ(fixtures::ReadImageSector(card.image, last - 2 * k), head);
        EXPECT_EQ(fixtures::ReadImageSector(card.image, last - 2 * k - 1), sub);
        // Twice the byte sum of the set's block (without its checksum word) and sub-block.
        Bytes summed = head;
        // The checksum word is left out of its own sum, so its two bytes are cleared before
        // adding. Sum and doubling both wrap at 16 bits, hence the casts.
        summed[18] = summed[19] = 0;
        const auto sum =
            static_cast<std::uint16_t>(ManagementAreaImage::SumOf(summed) + ManagementAreaImage::SumOf(sub));
        EXPECT_EQ(fixtures::PeekU16(head, 18), static_cast<std::uint16_t>(2 * sum));
    }
    CRawCardData again;
    CPhysicalDrive reader;
    ASSERT_TRUE(again.ReadCardSettings(card.Path(), 1, reader));
    EXPECT_EQ(again.GetCopyBlocks()[1].GetValue(FormatField::option140), 0x42u);
    EXPECT_EQ(again.GetCopySubBlocks()[0].GetValue(SubBlockField::code82), 0x61u);
}

// An image whose sets do not fit what it lays out, or whose counts disagree with what goes with
// it, writes nothing at all.
TEST(WriteCardSettings, AnImageThatDoesNotFitTheCardWritesNothing) {
    struct FitCase {
        const char* what;
        std::function<void(CFormatBlock&, std::vector<CFormatSubBlock>&)> spoil;
    };
    // With N = 2 and M = 0 the head sets end at kFirst + 2 and the mirrors begin at last - 2, one
    // past the log area. Starting the normal area at kFirst + 2, or ending the log area one sector
    // later, therefore overlaps by a single sector. Naming one further set doubles the sets to 6
    // sectors, which runs into the normal area at kFirst + 3.
    const FitCase cases[] = {
        {"more sub-blocks named than given",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) { b.SetByte(FormatField::subBlockCount, 3); }},
        {"fewer sub-blocks named than given",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) { b.SetByte(FormatField::subBlockCount, 1); }},
        {"the normal area reaches into the head sets",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) {
             b.SetUInt(FormatField::normalAreaStart, kFirst + 2);
         }},
        {"the log area reaches into the mirrors",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) {
             b.SetUInt(FormatField::logAreaEnd, b.GetValue(FormatField::logAreaEnd) + 1);
         }},
        {"an extra area over the mirrors",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) {
             b.SetUInt(FormatField::areaFStart, b.GetValue(FormatField::logAreaEnd) + 1);
             b.SetUInt(FormatField::areaFEnd, b.GetValue(FormatField::logAreaEnd) + 3);
         }},
        {"an area ending before it starts",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) {
             b.SetUInt(FormatField::eventAreaEnd, b.GetValue(FormatField::eventAreaStart) - 1);
         }},
        {"a further set named that does not fit the area",
         [](CFormatBlock& b, std::vector<CFormatSubBlock>&) { b.SetByte(FormatField::extraSetCount, 1); }},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestCard card(2, 0);
        card.Write();
        const Bytes before = fixtures::ReadImageSector(card.image, kFirst);
        CRawCardData data;
        CPhysicalDrive drive;
        ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
        CFormatBlock block = data.GetPrimaryBlock();
        std::vector<CFormatSubBlock> subs = data.GetPrimarySubBlocks();
        // A change that would be valid by itself. Without it, a save that went through by mistake
        // could leave the sector as it was and pass the comparison below.
        block.SetByte(FormatField::option140, 9);
        c.spoil(block, subs);
        // Starts at a value no expectation uses, so the check for 0 shows that the failed save has
        // set it.
        DWORD written = 99;
        EXPECT_FALSE(data.SettingsImageFits(block, subs.size(), 0, 0, drive.GetSectorCount()));
        EXPECT_EQ(data.WriteCardSettings(drive, block, subs, {}, {}, &written), RAW_WRITE_FAILED);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(fixtures::ReadImageSector(card.image, kFirst), before);
    }
}

// Every mirror copy goes first, its sub-blocks before its block, and is flushed to the card before
// the primary copy is touched, which is flushed in turn; a card that fails at the primary block
// keeps the mirror written and says how far the write came.
TEST(WriteCardSettings, TheMirrorCopyIsOnTheCardBeforeThePrimaryIsWritten) {
    // Marks a flush in the list of sectors. All bits set is far beyond the sectors of this card,
    // so it cannot be mistaken for a write.
    constexpr std::uint64_t kFlush = ~std::uint64_t{0};
    TestCard card(2, 0);
    card.Write();
    std::vector<std::uint64_t> order;
    std::optional<std::uint64_t> failing;
    SystemRoots roots;
    // Called with the sector of each write; returning true makes that write fail. `failing` is
    // captured by reference, so the fault can be switched on later for the same drive, and the
    // sector is noted even if its write then fails.
    roots.writeFault = [&](std::uint64_t sector) {
        order.push_back(sector);
        return failing && sector == *failing;
    };
    roots.beforeFlush = [&] { order.push_back(kFlush); };
    CRawCardData data;
    CPhysicalDrive drive(roots);
    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
    CFormatBlock block = data.GetPrimaryBlock();
    DWORD written = 0;
    ASSERT_EQ(data.WriteCardSettings(drive, block, data.GetPrimarySubBlocks(), {}, {}, &written),
              RAW_WRITE_DONE);
    const std::uint32_t last = card.Last();
    // The block comes last in each copy because its checksum covers the sub-blocks: until it is
    // written, the copy does not match. The flush between the copies keeps the primary from being
    // touched while the mirror is still on its way to the card.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{last - 1, last - 2, last, kFlush, kFirst + 1, kFirst + 2,
                                                 kFirst, kFlush}));
    EXPECT_EQ(written, 6u);

    order.clear();
    failing = kFirst;
    block.SetByte(FormatField::option140, 7);
    std::vector<CFormatSubBlock> subs = data.GetPrimarySubBlocks();
    // A sub-block has to differ too. Otherwise the primary would keep its old block with matching
    // old sub-blocks, count as whole, and not lead the reader to the mirror.
    subs[0].SetByte(SubBlockField::channelInUse, 7);
    EXPECT_EQ(data.WriteCardSettings(drive, block, subs, {}, {}, &written), RAW_WRITE_FAILED);
    // Three mirror sectors and the two primary sub-blocks are done before the main block fails,
    // which makes 5.
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(fixtures::PeekU8(fixtures::ReadImageSector(card.image, last), 140), 7);
    EXPECT_EQ(fixtures::PeekU8(fixtures::ReadImageSector(card.image, kFirst), 140), 0);
    EXPECT_EQ(drive.GetLastError().error, EIO);
    // The primary holds a new sub-block with the old block: the card opens with the new settings
    // of its mirror.
    CRawCardData again;
    CPhysicalDrive againDrive;
    EXPECT_TRUE(again.ReadCardSettings(card.Path(), 1, againDrive));
    EXPECT_TRUE(again.GetAreaChoice().mirrorTaken);
    EXPECT_EQ(again.GetPrimaryBlock().GetValue(FormatField::option140), 7u);
}

// A save that stops after any of its writes (a card pulled, the power gone) leaves a card that
// opens whole, with every set as it was before the save or as the save meant it: never a block
// with another save's sub-blocks.
TEST(WriteCardSettings, ASaveStoppedAfterAnyWriteLeavesOneWholeCopy) {
    struct Shape {
        std::uint8_t subBlocks;
        std::uint8_t extraSets;
    };
    for (const Shape shape : {Shape{0, 0}, Shape{2, 0}, Shape{1, 1}}) {
        const std::size_t sets = shape.extraSets + 1u;
        // Both ends, all sets, and one block with its sub-blocks in each: 2, 6 and 8 writes for
        // the three shapes.
        const std::size_t writes = 2 * sets * (shape.subBlocks + 1u);
        for (std::size_t stop = 0; stop <= writes; ++stop) {
            SCOPED_TRACE(testing::Message() << "N " << int(shape.subBlocks) << ", M " << int(shape.extraSets)
                                            << ", stopped after " << stop << " writes");
            TestCard card(shape.subBlocks, shape.extraSets);
            card.Write();
            std::size_t seen = 0;
            SystemRoots roots;
            // Lets the first `stop` writes through and fails each one after that, as if the card
            // had gone. With `stop` equal to `writes` nothing fails, the one case in which the
            // save must report success.
            roots.writeFault = [&](std::uint64_t) { return ++seen > stop; };
            CRawCardData data;
            CPhysicalDrive drive(roots);
            ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
            // Every block and sub-block of the save differs from the card's.
            CFormatBlock block = data.GetPrimaryBlock();
            block.SetByte(FormatField::option140, 7);
            std::vector<CFormatSubBlock> subs = data.GetPrimarySubBlocks();
            for (CFormatSubBlock& sub : subs) {
                sub.SetByte(SubBlockField::channelInUse, 7);
            }
            std::vector<CFormatBlock> extras = data.GetCopyBlocks();
            for (CFormatBlock& extra : extras) {
                extra.SetByte(FormatField::option140, 7);
            }
            std::vector<CFormatSubBlock> extraSubs = data.GetCopySubBlocks();
            for (CFormatSubBlock& sub : extraSubs) {
                sub.SetByte(SubBlockField::channelInUse, 7);
            }
            const BYTE result = data.WriteCardSettings(drive, block, subs, extras, extraSubs);
            EXPECT_EQ(result == RAW_WRITE_DONE, stop == writes);
            // The writing drive is closed first, so the second reader, which has no fault hook,
            // sees the card as the stopped save left it.
            drive.Close();

            CRawCardData after;
            CPhysicalDrive afterDrive;
            ASSERT_TRUE(after.ReadCardSettings(card.Path(), 1, afterDrive));
            const DWORD value = after.GetPrimaryBlock().GetValue(FormatField::option140);
            // Both outcomes are valid, depending on `stop`. With two sub-blocks and no further
            // set, one write leaves a mixed mirror, so the old primary is used and gives 0. Four
            // writes leave a new mirror beside a mixed primary, so the mirror is used and gives 7.
            EXPECT_TRUE(value == 0 || value == 7) << value;
            if (stop == writes) {
                EXPECT_EQ(value, 7u);
                EXPECT_EQ(after.GetAreaChoice().mirror, CopyFault::kNone);
            }
            // The sub-blocks must belong to the same save as the block. The image builder puts 1
            // in this field and the save puts 7, so a mixture would show.
            const BYTE channel = value == 7 ? 7 : 1;
            for (const CFormatSubBlock& sub : after.GetPrimarySubBlocks()) {
                EXPECT_EQ(sub.GetValue(SubBlockField::channelInUse), channel);
            }
            for (const CFormatBlock& extra : after.GetCopyBlocks()) {
                // Each further set is checked by itself, since it may be at another stage than the
                // main set when the save stops.
                const DWORD extraValue = extra.GetValue(FormatField::option140);
                EXPECT_TRUE(extraValue == 0 || extraValue == 7) << extraValue;
            }
        }
    }
}

// Root can write to any file; a card image without write bits must still refuse the save.
TEST(WriteCardSettings, ACardImageWithoutWriteBitsReportsWriteProtection) {
    TestCard card(1, 0);
    card.Write();
    const std::string copy = card.dir.file("copy.img");
    fs::copy_file(card.image, copy);
    // The bits are removed after the copy is made, from the copy only. Reading remains possible,
    // so the refusal comes from the save and not from opening the card.
    fs::permissions(copy, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Bytes before = fixtures::ReadImageSector(copy, kFirst);

    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(CString::FromUtf8(copy), 1, drive));
    CFormatBlock block = data.GetPrimaryBlock();
    block.SetByte(FormatField::option140, 5);
    EXPECT_EQ(data.WriteCardSettings(drive, block, data.GetPrimarySubBlocks()), RAW_WRITE_PROTECTED);
    EXPECT_EQ(fixtures::ReadImageSector(copy, kFirst), before);
    // The refused change must not reach the settings held in memory either, so `data` still agrees
    // with the card.
    EXPECT_EQ(data.GetPrimaryBlock().GetValue(FormatField::option140), 0u);
}

TEST(WriteCardSettings, NothingIsWrittenWithoutACardReadOrWithSetsThatDoNotFit) {
    // A partition of 10000 sectors, kFirst to kFirst + 9999, on a card of the usual size.
    TestCard card(1, 0, kFirst + 9999);
    card.Write();
    const Bytes before = fixtures::ReadImageSector(card.image, kFirst);
    CRawCardData data;
    CPhysicalDrive drive;
    // The drive is opened directly, so it is usable while `data` knows no card. The first save
    // must fail for that reason.
    ASSERT_TRUE(drive.Open(card.Path()));
    CFormatBlock block;
    EXPECT_EQ(data.WriteCardSettings(drive, block, {}), RAW_WRITE_FAILED);

    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
    block = data.GetPrimaryBlock();
    EXPECT_EQ(data.WriteCardSettings(drive, block, {}), RAW_WRITE_FAILED); // one sub-block missing
    // 255 sub-blocks and 255 further sets mean 256 sets of 256 sectors, 65536 at each end, against
    // 10000 in the whole partition. The list handed over does have 255 entries, so the count of
    // main sub-blocks agrees.
    block.SetByte(FormatField::subBlockCount, 255);
    block.SetByte(FormatField::extraSetCount, 255);
    const std::vector<CFormatSubBlock> many(255);
    EXPECT_EQ(data.WriteCardSettings(drive, block, many), RAW_WRITE_FAILED);
    EXPECT_EQ(fixtures::ReadImageSector(card.image, kFirst), before);
}

// The first record of each area, as the recorder writes it.
Bytes StartHeader(std::uint8_t kind, std::uint32_t sequence, std::uint8_t formatId = kFormatId) {
    fixtures::ChunkHeaderFields fields;
    fields.tag = 0xFFFFD103;
    fields.kind = kind;
    fields.sequence = sequence;
    fields.formatId = formatId;
    fields.firstSector = 1234;
    return fixtures::ChunkHeaderSector(fields);
}

// Puts one log record at the start of an otherwise plain sector. A second record can be added at
// byte 256, as one of the scan tests does.
Bytes LogSector(std::uint32_t headTag, std::uint32_t sequence, std::uint32_t ownSector,
                std::uint8_t formatId = kFormatId) {
    Bytes sector = fixtures::MakeBytes(512);
    fixtures::LogRecordFields fields;
    fields.headTag = headTag;
    fields.sequence = sequence;
    fields.ownSectorNumber = ownSector;
    fields.formatId = formatId;
    fixtures::WriteLogRecord(sector, 0, fields);
    return sector;
}

TEST(HasNewerRecordings, OnlyARecordPastItsAreasCounterCounts) {
    struct Case {
        const char* what;
        std::function<void(TestCard&)> record;
        BYTE expected;
    };
    // A record counts only if its sequence is greater than the counter of its own area; an equal
    // one is already known. Its kind must suit the area and its format id must match the card. In
    // the log area the tags 0xFFFFE201 and 0xFFFFE202 count, while the history tag 0xFFFFE204 is
    // passed over even at 31 against a counter of 30.
    const Case cases[] = {
        {"nothing recorded", [](TestCard&) {}, 0},
        {"normal header at the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.normalStart, StartHeader(1, kNormalCounter));
         },
         0},
        {"normal header past the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.normalStart, StartHeader(4, kNormalCounter + 1));
         },
         1},
        {"normal header of an event kind",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.normalStart, StartHeader(2, kNormalCounter + 1));
         },
         0},
        {"normal header of another format generation",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.normalStart,
                                        StartHeader(1, kNormalCounter + 5, kFormatId + 1));
         },
         0},
        {"event header past the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.eventStart, StartHeader(3, kEventCounter + 1));
         },
         1},
        {"event header at the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.eventStart, StartHeader(5, kEventCounter));
         },
         0},
        {"log record past the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.logStart, LogSector(0xFFFFE202, kLogCounter + 1, 0));
         },
         1},
        {"first log record past the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.logStart,
                                        LogSector(0xFFFFE201, kLogCounter + 1, c.logStart));
         },
         1},
        {"log record at the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.logStart, LogSector(0xFFFFE202, kLogCounter, 0));
         },
         0},
        {"history record past the counter",
         [](TestCard& c) {
             fixtures::WriteImageSector(c.image, c.logStart, LogSector(0xFFFFE204, kLogCounter + 1, 0));
         },
         0},
    };
    for (const Case& c : cases) {
        TestCard card;
        card.Write();
        // The record goes into the image after Write(), at the positions TestCard worked out. It
        // lies outside the block sets, so it does not disturb any checksum.
        c.record(card);
        CRawCardData data;
        CPhysicalDrive drive;
        ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive)) << c.what;
        EXPECT_EQ(data.HasNewerRecordings(), c.expected) << c.what;
    }
}

TEST(HasNewerRecordings, NeedsACardReadAndAReadableCard) {
    TestCard card;
    card.Write();
    CRawCardData data;
    EXPECT_EQ(data.HasNewerRecordings(), 0);
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
    // The cut is made right at the first sector of the log area. The block sets were read before,
    // so the counters are known and the failure, reported as 5, comes from reading the records.
    fs::resize_file(card.image, card.logStart * 512ull); // the log area is gone
    EXPECT_EQ(data.HasNewerRecordings(), 5);
    fs::remove(card.image);
    EXPECT_EQ(data.HasNewerRecordings(), 5);
}

// The format-area scan finds the block at the fixed sector and its mirror after the sets that
// follow the last area of the table.
class ScanFormatArea : public ::testing::Test {
protected:
    static constexpr std::uint32_t kLast = kTotalSectors - 1;

    void Load(TestCard& card) {
        card.Write();
        // The sequences become 7, 22 and 34 against counters of 10, 20 and 30: one stale record
        // and two newer ones. This comes after Write(), and a test that needs other records
        // overwrites these sectors afterwards.
        fixtures::WriteImageSector(card.image, card.normalStart, StartHeader(1, kNormalCounter - 3));
        fixtures::WriteImageSector(card.image, card.eventStart, StartHeader(3, kEventCounter + 2));
        fixtures::WriteImageSector(card.image, card.logStart, LogSector(0xFFFFE202, kLogCounter + 4, 0));
    }

    bool Scan(CRawCardData& data, TestCard& card) {
        CPhysicalDrive drive;
        // The expectation does not end the function, since the fatal ASSERT forms work only in
        // functions returning void.
        EXPECT_TRUE(drive.Open(card.Path()));
        return data.ScanFormatArea(window.hwnd(), drive, 0);
    }

    fixtures::RecordingWindow window;
};

TEST_F(ScanFormatArea, MakesOneEntryPerAreaFromItsFirstRecord) {
    TestCard card(2, 1);
    Load(card);
    CRawCardData data;
    ASSERT_TRUE(Scan(data, card));
    EXPECT_EQ(data.GetAreaFirstSector(), kFirst);
    EXPECT_EQ(data.GetAreaLastSector(), kLast);

    ASSERT_EQ(data.GetNormalCount(), 1);
    ASSERT_EQ(data.GetNormalList().GetSize(), 1);
    // Items are numbered from 1; 0 stands for no item, as the next test shows for an empty list.
    EXPECT_EQ(data.GetNewestNormalItem(), 1);
    const CQLAreaDat& normal = data.GetNormalList()[0].GetAreas()[0];
    EXPECT_TRUE(normal.IsValid());
    EXPECT_EQ(normal.GetStartHeader().GetSequence(), kNormalCounter); // a stale header counts as current
    EXPECT_EQ(normal.GetEndHeader().GetFirstSector(), 1234u);

    ASSERT_EQ(data.GetEventCount(), 1);
    EXPECT_EQ(data.GetEventList()[0].GetAreas()[0].GetEndHeader().GetSequence(), kEventCounter + 2);

    ASSERT_EQ(data.GetLogCount(), 1);
    EXPECT_EQ(data.GetLogList()[0].GetStartRecord().GetSequence(), kLogCounter + 4);

    // Messages for the window are delivered by this call, so the recorded list must not be read
    // before it.
    DispatchPending();
    const auto messages = window.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, kMsgProgress);
    EXPECT_EQ(messages[0].wParam, 10u);
    EXPECT_EQ(messages[1].wParam, 50u);
}

TEST_F(ScanFormatArea, HeadersOfTheOtherListAndLogItemRecords) {
    TestCard card;
    Load(card);
    // Sequence 11 is past the counter, yet kind 2 belongs to the event list, so the normal list
    // stays empty instead of taking a foreign header.
    fixtures::WriteImageSector(card.image, card.normalStart, StartHeader(2, kNormalCounter + 1));
    Bytes log = LogSector(0xFFFFE202, kLogCounter + 1, 0);
    fixtures::LogItemRecordFields items;
    items.sequence = kLogCounter + 9;
    // The item record replaces the log record at the start of the sector, and a real log record
    // follows at byte 256. The scan has to step over the item record, sequence 39, and take 37
    // from the second one.
    fixtures::WriteLogItemRecord(log, 0, items);
    fixtures::LogRecordFields second;
    second.sequence = kLogCounter + 7;
    second.formatId = kFormatId;
    fixtures::WriteLogRecord(log, 256, second);
    fixtures::WriteImageSector(card.image, card.logStart, log);

    CRawCardData data;
    ASSERT_TRUE(Scan(data, card));
    EXPECT_EQ(data.GetNormalCount(), 0);
    EXPECT_EQ(data.GetNormalList().GetSize(), 0);
    EXPECT_EQ(data.GetNewestNormalItem(), 0);
    ASSERT_EQ(data.GetLogCount(), 1);
    EXPECT_EQ(data.GetLogList()[0].GetStartRecord().GetSequence(), kLogCounter + 7);
}

TEST_F(ScanFormatArea, TheMirrorFollowsTheLastRecordingAreaWithoutALogArea) {
    TestCard card(1, 0, kTotalSectors - 1);
    // No log area: the mirror lies one further sector after the sets behind the event area.
    const std::uint32_t eventEnd = kTotalSectors - 1 - card.area.AllSetsSectors() - 1;
    card.area.Block().Areas(card.normalStart, card.eventStart - 1, card.eventStart, eventEnd, 0, 0);
    // Load() still writes a log record at card.logStart, which now lies within the event area. The
    // log count must stay 0, because the table names no log area.
    Load(card);
    CRawCardData data;
    ASSERT_TRUE(Scan(data, card));
    EXPECT_EQ(data.GetAreaLastSector(), kLast);
    EXPECT_EQ(data.GetLogCount(), 0);
    EXPECT_EQ(data.GetEventCount(), 1);
}

TEST_F(ScanFormatArea, RefusesAnAreaItCannotVerify) {
    struct Case {
        const char* what;
        std::function<void(TestCard&)> spoil;
    };
    // The area changes without Seal() are sealed later by Load(), so the checksum is right and the
    // refusal must come from the changed field. The last two cases seal first and keep a checksum
    // fault. An area end of 0xFFFFFFFF plus the 2 sectors of the sets would wrap to sector 1 in 32
    // bits, which lies on the card, so the sum must not be trusted in that width.
    const Case cases[] = {
        {"head magic missing", [](TestCard& c) { c.area.Block().Poke8(1, 'X'); }},
        {"tail magic missing", [](TestCard& c) { c.area.Block().Poke8(492, 'X'); }},
        {"no area ends", [](TestCard& c) { c.area.Block().Areas(0, 0, 0, 0, 0, 0); }},
        {"mirror beyond the card",
         [](TestCard& c) { c.area.Block().Areas(c.normalStart, 0, 0, 0, c.logStart, kTotalSectors); }},
        {"area end that wraps the sector numbers",
         [](TestCard& c) { c.area.Block().Areas(c.normalStart, 0, 0, 0, c.logStart, 0xFFFFFFFF); }},
        {"checksum off by one", [](TestCard& c) { c.Seal().ShiftChecksum(-1); }},
        {"both copies changed",
         [](TestCard& c) {
             c.Seal().CorruptMirror();
             fixtures::PokeU8(c.area.SubBlock(0), 100, 7);
         }},
    };
    for (const Case& c : cases) {
        TestCard card(1, 0);
        c.spoil(card);
        Load(card);
        CRawCardData data;
        // One entry is put in beforehand. A refused scan must leave the existing list and the area
        // bounds as they were, so the size stays 1 and the first sector stays 0.
        data.GetNormalList().Add(CQLRecList());
        EXPECT_FALSE(Scan(data, card)) << c.what;
        EXPECT_EQ(data.GetNormalList().GetSize(), 1) << c.what;
        EXPECT_EQ(data.GetAreaFirstSector(), 0u) << c.what;
    }
}

// A scan before a save takes the whole copy where the other is damaged, as the settings reader
// does: the save then writes both anew.
TEST_F(ScanFormatArea, TakesTheWholeCopyWhereTheOtherIsDamaged) {
    struct Case {
        const char* what;
        std::function<void(ManagementAreaImage&)> spoil;
    };
    const Case cases[] = {
        {"mirror changed", [](ManagementAreaImage& a) { a.CorruptMirror(); }},
        {"primary sub-block changed",
         [](ManagementAreaImage& a) { fixtures::PokeU8(a.SubBlock(0), 100, 7); }},
        {"primary block changed", [](ManagementAreaImage& a) { a.Block().Poke8(140, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCard card(1, 0);
        // Each change hits one copy of a sealed area, and Load() then writes it without sealing
        // again. The expected 0 in byte 140 and 1 in the channel field are the values of the whole
        // copy.
        c.spoil(card.Seal());
        Load(card);
        CRawCardData data;
        ASSERT_TRUE(Scan(data, card));
        EXPECT_EQ(data.GetAreaLastSector(), kLast);
        EXPECT_EQ(data.GetPrimaryBlock().GetValue(FormatField::option140), 0u);
        ASSERT_EQ(data.GetPrimarySubBlocks().size(), 1u);
        EXPECT_EQ(data.GetPrimarySubBlocks()[0].GetBytes(SubBlockField::channelInUse)[0], 1);
        EXPECT_EQ(data.GetNormalCount(), 1);
    }
}

} // namespace
