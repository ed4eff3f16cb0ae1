// Complete and quick formats of sparse card images through the stages and initialisers, checked by
// our own management-area reader and by fsck.fat, mtools and sfdisk; and the safety rules: a
// write-protected or unsuitable card stays byte-identical, a busy card is waited for until cancel.
#include "loading/card_formatter.h"
#include "loading/file_card_data.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using fixtures::k32GB;
using fixtures::PeekU32;
using fixtures::ReadImageSector;
using fixtures::TempDir;

// In sectors: 16777216 * 512 bytes = 8 GiB.
constexpr std::uint64_t k8GiB = 16777216;

// Keeps each message and progress step in the order they arrive, so that tests can check both the
// text and how many there were. The last argument of ShowProgress is not recorded.
struct RecordingReport : ICardFormatReport {
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> progress;
    void ShowMessage(const CString& text) override { messages.push_back(text.ToUtf8()); }
    void ShowProgress(int percent, int captionPercent, bool) override {
        progress.emplace_back(percent, captionPercent);
    }
};

// The 16 characters start at byte 1, not at byte 0, so the sector must hold at least 17 bytes.
bool HasMagic(const std::vector<BYTE>& sector) {
    return std::string(sector.begin() + 1, sector.begin() + 17) == "QL_FORMAT_1.01__";
}

// The model's factory settings set: block, N sub-blocks.
CCardFormatter::RawSettings FactorySettings(int model, BYTE subBlocks, BYTE extraBlocks = 0) {
    CCardFormatter::RawSettings s;
    s.block.SetModel(model);
    s.block.SetFactoryDefaults();
    // The counts are set after the defaults, so they stand whatever the defaults put in these
    // fields, and before the block is copied below, so each extra block carries them too.
    s.block.SetByte(FormatField::subBlockCount, subBlocks);
    s.block.SetByte(FormatField::extraSetCount, extraBlocks);
    for (BYTE i = 0; i < subBlocks; ++i) {
        CFormatSubBlock sub;
        // Sub-blocks are numbered from 1 while the loop counts from 0.
        sub.SetFactoryDefaults(model, static_cast<BYTE>(i + 1));
        s.subBlocks.push_back(sub);
    }
    for (BYTE u = 0; u < extraBlocks; ++u) {
        CFormatBlock extra = s.block;
        s.extraBlocks.push_back(extra);
        for (BYTE j = 0; j < subBlocks; ++j) {
            // The sub-blocks of the extra sets go into one flat list, set after set: sub-block j
            // of set u is at u * subBlocks + j. Two sub-blocks and one extra set give two entries
            // here.
            s.extraSubBlocks.push_back(s.subBlocks[j]);
        }
    }
    return s;
}

// One card image in a temporary directory of its own, with the report that formatters working on
// it write to. The directory is declared first because the image path is built from it in the
// constructor.
struct FormatImage {
    TempDir dir;
    std::string image;
    RecordingReport report;

    explicit FormatImage(std::uint64_t sectors) : image(dir.file("card.img")) {
        // A sparse file takes up disk space just for what is written, which makes cards of 32 GB
        // and more practical in a test.
        fixtures::CreateSparseImage(image, sectors);
    }
    CString Path() const { return CString::FromUtf8(image); }
    void Prepare(CCardFormatter& f) {
        // The formatter gets the address of the report, so this object has to outlive the
        // formatter's work; the tests declare the card first.
        f.SetReport(&report);
        // A fixed clock keeps the times used by the format the same on each run.
        f.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
    }
    // Job 9: partition, format partition 1, eject.
    void CompleteRawFormat() {
        CCardFormatter f;
        Prepare(f);
        // A failed ASSERT leaves just this helper. The failure is recorded, but the calling test
        // carries on with its next line.
        ASSERT_TRUE(f.PartitionCard(Path(), kRawCardFatBytes));
        ASSERT_TRUE(f.FormatFirstPartition(Path(), kRawCardFatBytes));
        EXPECT_TRUE(f.EjectCard(Path()));
    }
    // Samples three sectors instead of reading the whole image: the partition table in sector 0,
    // the first sector of partition 1 at 63 and the first sector of the recorder's area at 931770.
    // The image must be longer than that last sector.
    std::string Fingerprint() const {
        std::ifstream in(image, std::ios::binary);
        std::ostringstream s;
        for (std::uint64_t sector : {std::uint64_t(0), std::uint64_t(63), std::uint64_t(931770)}) {
            const auto bytes = ReadImageSector(image, sector);
            s.write(reinterpret_cast<const char*>(bytes.data()), 512);
        }
        return s.str();
    }
};

// Picks the initialiser that matches the settings. Extra blocks are tested first, because that
// call takes the sub-blocks as well; the middle call has no room for extra blocks. The counts come
// from the vectors, not from the fields of the block, so both have to agree, as FactorySettings
// makes them.
bool InitComplete(CCardFormatter& f, const CString& path, CCardFormatter::RawSettings s, BYTE state) {
    const BYTE n = static_cast<BYTE>(s.subBlocks.size());
    const BYTE m = static_cast<BYTE>(s.extraBlocks.size());
    if (m > 0) {
        return f.InitRawCardCompleteExtraBlocks(path, s.block, n, m, s.subBlocks, s.extraBlocks,
                                                s.extraSubBlocks, state);
    }
    if (n > 0) {
        return f.InitRawCardCompleteSubBlocks(path, s.block, n, s.subBlocks, state);
    }
    return f.InitRawCardComplete(path, s.block, state);
}

TEST(RawCardFormat, CompleteFormatMakesACardTheLoaderOpens) {
    FormatImage card(k32GB);
    card.CompleteRawFormat();
    CCardFormatter f;
    card.Prepare(f);
    ASSERT_TRUE(InitComplete(f, card.Path(), FactorySettings(59, 1), 0))
        << testing::PrintToString(card.report.messages);
    // The card is let go before other readers and tools open the image. The data bounds of f are
    // still read further down, so they must outlast the release.
    f.ReleaseCard();

    // The partition entries start at byte 446 and take 16 bytes each, so the second starts at 462.
    // Within an entry the type is at 4, the first sector at 8 and the sector count at 12.
    const auto mbr = ReadImageSector(card.image, 0);
    EXPECT_EQ(0x06, mbr[446 + 4]);
    EXPECT_EQ(63u, PeekU32(mbr, 446 + 8));
    // 63 + 931707 = 931770, so the recorder's area begins directly after the FAT partition.
    EXPECT_EQ(931707u, PeekU32(mbr, 446 + 12));
    // Type 0 normally marks an unused entry, yet this one has a start and a length. The FAT tools
    // leave it alone, while the recorder's area is found through it.
    EXPECT_EQ(0x00, mbr[462 + 4]);
    EXPECT_EQ(931770u, PeekU32(mbr, 462 + 8));
    const auto fsck = fixtures::CheckFatVolume(card.image, 63, 931707);
    EXPECT_EQ(0, fsck.exitCode) << fsck.output;
    // The system directories are added to the path because sfdisk is often installed there and an
    // ordinary user's path may lack them.
    const auto table =
        fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" sfdisk --json " + fixtures::ShellQuote(card.image));
    ASSERT_EQ(0, table.exitCode) << table.output;
    // Blanks and line breaks are dropped, so the searches below do not depend on how sfdisk lays
    // out its JSON.
    std::string compact;
    for (char ch : table.output) {
        if (ch != ' ' && ch != '\n') {
            compact += ch;
        }
    }
    EXPECT_NE(std::string::npos, compact.find("\"start\":63,\"size\":931707,\"type\":\"6\"")) << table.output;
    EXPECT_NE(std::string::npos, compact.find("\"start\":931770,")) << table.output;
    const auto label = fixtures::RunMtools("mlabel", card.image, 63, "-s ::");
    EXPECT_NE(std::string::npos, label.output.find("ZORUVIZI1")) << label.output;

    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
    EXPECT_EQ(59, data.GetPrimaryBlock().GetModelNumber());
    EXPECT_EQ(kRawAreaFirstSector, data.GetAreaFirstSector());
    // The counters start at 9, so a call that left them untouched would give 27 and not 0.
    DWORD c1 = 9, c2 = 9, c3 = 9;
    data.GetRecordCounters(c1, c2, c3);
    EXPECT_EQ(0u, c1 + c2 + c3);
    EXPECT_EQ(0, data.GetPrimaryBlock().GetFormatId());
    EXPECT_EQ(0, data.HasNewerRecordings());
    // The scan of the fixed format-block sector reads the same block.
    CRawCardData scanned;
    CPhysicalDrive scanDrive;
    ASSERT_TRUE(scanDrive.Open(card.Path()));
    ASSERT_TRUE(scanned.ScanFormatArea(0, scanDrive, 1));
    EXPECT_EQ(59, scanned.GetPrimaryBlock().GetModelNumber());
    EXPECT_EQ(data.GetAreaLastSector(), scanned.GetAreaLastSector());
    scanned.GetRecordCounters(c1, c2, c3);
    EXPECT_EQ(0u, c1 + c2 + c3);
    // The recording areas lie between the management sectors at both ends.
    EXPECT_EQ(931772u, f.GetDataFirst());
    EXPECT_EQ(data.GetAreaLastSector() - 2, f.GetDataLast());
    // A zero in the first value means there is no start to compare, so the second one is checked
    // against the lower bound instead.
    EXPECT_GE(data.GetPrimaryBlock().GetUInt445() == 0 ? data.GetPrimaryBlock().GetUInt453()
                                                       : data.GetPrimaryBlock().GetUInt445(),
              931772u);
    EXPECT_LE(data.GetPrimaryBlock().GetUInt465(), f.GetDataLast());
    EXPECT_FALSE(card.report.progress.empty());
    EXPECT_EQ(0, card.report.progress.front().first);
    EXPECT_EQ(1, card.report.progress.front().second) << "captions count from 1";
    for (const auto& [percent, caption] : card.report.progress) {
        EXPECT_LE(percent, 100);
        EXPECT_LE(caption, 100);
    }
}

// Checks where the blocks lie for different numbers of sub-blocks and extra sets. Each set is a
// block followed by its n sub-blocks, and the sets are mirrored from the end of the area
// backwards. With n = 2 the second set therefore has its block at distance 3 from either end.
TEST(RawCardFormat, ManagementSectorsSitAtBothEnds) {
    struct Case {
        int model;
        BYTE n;
        BYTE m;
        std::vector<DWORD> heads; // sectors after 931770 holding a block
        std::vector<DWORD> tails; // sectors before the area's end holding a block
    } cases[] = {
        {17, 0, 0, {0}, {0}},
        {19, 1, 0, {0}, {0}},
        {48, 2, 1, {0, 3}, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        FormatImage card(k32GB);
        card.CompleteRawFormat();
        CCardFormatter f;
        card.Prepare(f);
        ASSERT_TRUE(InitComplete(f, card.Path(), FactorySettings(c.model, c.n, c.m), 0));
        f.ReleaseCard();
        // The last sector of the area comes from the second partition entry: first sector plus
        // count, minus 1.
        const DWORD end = PeekU32(ReadImageSector(card.image, 0), 462 + 8) +
                          PeekU32(ReadImageSector(card.image, 0), 462 + 12) - 1;
        // The sectors taken at each end: sets times sectors per set. For n = 2 and m = 1 that is 3
        // * 2 = 6, so the data begins at 931776.
        const DWORD group = (c.n + 1u) * (c.m + 1u);
        EXPECT_EQ(931770u + group, f.GetDataFirst());
        EXPECT_EQ(end - group, f.GetDataLast());
        for (DWORD head : c.heads) {
            EXPECT_TRUE(HasMagic(ReadImageSector(card.image, 931770 + head))) << head;
        }
        for (DWORD tail : c.tails) {
            EXPECT_TRUE(HasMagic(ReadImageSector(card.image, end - tail))) << tail;
        }
        for (DWORD i = 1; i <= c.n; ++i) {
            // Sub-blocks do not carry the magic, which is what tells a block from a sub-block when
            // sectors are examined one by one.
            EXPECT_FALSE(HasMagic(ReadImageSector(card.image, 931770 + i))) << "sub-block " << i;
        }
        CRawCardData data;
        CPhysicalDrive drive;
        EXPECT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
        EXPECT_EQ(c.n, data.GetSubBlockCount());
        EXPECT_EQ(c.m, data.GetCopyCount());
    }
}

// States 1 and 3 carry the numbering on, so the counters go from 10 to 11; states 0 and 2 start
// again at 0. State 1 is the one case that keeps the area table it was given.
TEST(RawCardFormat, GenerationFollowsTheCardState) {
    struct Case {
        BYTE state;
        BYTE id;
        DWORD counter;
        bool laidOut;
    } cases[] = {{1, 0, 11, false}, {3, 0, 11, true}, {0, 0, 0, true}, {2, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        FormatImage card(k32GB);
        card.CompleteRawFormat();
        auto settings = FactorySettings(17, 0);
        // The format id is one byte, so the next value after 255 is 0. All four states thus end
        // with id 0, and the counters show whether the numbering went on or was restarted.
        settings.block.SetFormatId(255);
        settings.block.SetRecordCounters(10, 10, 10);
        // A table that fits the new partition, as a card formatted before holds it.
        settings.block.SetUInt(FormatField::normalAreaStart, 1000000);
        settings.block.SetUInt(FormatField::normalAreaEnd, 1499999);
        settings.block.SetUInt(FormatField::eventAreaStart, 1500000);
        settings.block.SetUInt(FormatField::eventAreaEnd, 1799999);
        settings.block.SetUInt(FormatField::logAreaStart, 1800000);
        settings.block.SetUInt(FormatField::logAreaEnd, 2000000);
        CCardFormatter f;
        card.Prepare(f);
        ASSERT_TRUE(InitComplete(f, card.Path(), settings, c.state));
        f.ReleaseCard();
        CFormatBlock written;
        written.Parse(ReadImageSector(card.image, 931770));
        EXPECT_EQ(c.id, written.GetFormatId());
        // The id is stored a second time in the tail field, and both copies must be updated
        // together.
        EXPECT_EQ(c.id, written.GetValue(FormatField::tailFormatId));
        EXPECT_EQ(c.counter, written.GetNormalCounter());
        EXPECT_EQ(c.counter, written.GetLogCounter());
        // 2000000 is the end of the log area set above. If it is still there the table was kept; a
        // new layout for this card size ends elsewhere.
        EXPECT_EQ(c.laidOut, written.GetUInt465() != 2000000u);
    }
}

// The area words of a block: areas C to F, then the normal, event and log areas, first and last.
std::vector<DWORD> AreaWords(const CFormatBlock& block) {
    std::vector<DWORD> words;
    // The fixed order lets two tables be compared word by word as vectors.
    for (const FormatField field :
         {FormatField::areaCStart, FormatField::areaCEnd, FormatField::areaDStart, FormatField::areaDEnd,
          FormatField::areaEStart, FormatField::areaEEnd, FormatField::areaFStart, FormatField::areaFEnd,
          FormatField::normalAreaStart, FormatField::normalAreaEnd, FormatField::eventAreaStart,
          FormatField::eventAreaEnd, FormatField::logAreaStart, FormatField::logAreaEnd}) {
        words.push_back(block.GetValue(field));
    }
    return words;
}

// A format that keeps the card's settings (card state 1) keeps its area table only where the table
// fits the recorder's partition as the format makes it: a card partitioned before to its last
// sector (as the samples and some recorders leave it) gets its areas laid out for the shorter
// partition of the format, else its log ring would run over the new mirrors. On every card size,
// complete and quick, the card then opens: the management area is accepted and every ring lies
// between the block sets.
TEST(RawCardFormat, AKeptAreaTableThatNoLongerFitsIsLaidOutAgain) {
    // In sectors: 12582912 * 512 bytes = 6 GiB.
    constexpr std::uint64_t k6GiB = 12582912;
    for (const std::uint64_t sectors : {k6GiB, k8GiB, k32GB, 2 * k32GB}) {
        for (const bool complete : {true, false}) {
            SCOPED_TRACE(testing::Message() << sectors << " sectors, " << (complete ? "complete" : "quick"));
            FormatImage card(sectors);
            // Both variants need the partitions first; the quick format reads its area from them
            // and does not partition by itself.
            card.CompleteRawFormat();
            // The settings of a card whose recorder partition ran to the card's last sector.
            auto settings = FactorySettings(59, 1);
            const DWORD oldLast = static_cast<DWORD>(sectors - 1);
            // One block and one sub-block take two sectors at each end, hence the + 2 and - 2.
            // This table reaches almost to the last sector of the card, further than the partition
            // made by the format.
            settings.block.LayoutAreasWithExtraAreas(kRawAreaFirstSector + 2, oldLast - 2, 0);
            settings.block.SetFormatId(5);
            settings.block.SetRecordCounters(7, 8, 9);
            const std::vector<DWORD> oldTable = AreaWords(settings.block);
            CCardFormatter f;
            card.Prepare(f);
            if (complete) {
                // State 1 asks to keep the table, so a new layout can come just from the check
                // that it no longer fits.
                ASSERT_TRUE(InitComplete(f, card.Path(), settings, 1))
                    << testing::PrintToString(card.report.messages);
            } else {
                // The quick format takes the partition the complete format of job 9 made.
                ASSERT_TRUE(f.InitRawCardQuickSubBlocks(card.Path(), settings.block, 1, settings.subBlocks))
                    << testing::PrintToString(card.report.messages);
            }
            f.ReleaseCard();

            CRawCardData data;
            CPhysicalDrive drive;
            ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
            const CFormatBlock& block = data.GetPrimaryBlock();
            // The test depends on this. If the new partition were as long as the old one, the old
            // table would fit and there would be nothing to lay out again.
            ASSERT_LT(data.GetAreaLastSector(), oldLast) << "the format made a shorter partition";
            EXPECT_NE(AreaWords(block), oldTable);
            // The same margin of two sectors applies here, measured from the partition as it is
            // now and not from the end of the card.
            EXPECT_TRUE(AreaTableFits(block, data.GetAreaFirstSector() + 2, data.GetAreaLastSector() - 2));
            for (const auto& [first, last] : {std::pair{block.GetValue(FormatField::normalAreaStart),
                                                        block.GetValue(FormatField::normalAreaEnd)},
                                              std::pair{block.GetValue(FormatField::eventAreaStart),
                                                        block.GetValue(FormatField::eventAreaEnd)},
                                              std::pair{block.GetValue(FormatField::logAreaStart),
                                                        block.GetValue(FormatField::logAreaEnd)}}) {
                // A pair of zeros stands for an area that is not in use and has no ring to check.
                if (first != 0 || last != 0) {
                    EXPECT_TRUE(data.IsRingInArea(first, last)) << first << ".." << last;
                }
            }
            // Without this a log area of zeros would be skipped by the loop above and pass
            // unnoticed.
            EXPECT_NE(block.GetValue(FormatField::logAreaEnd), 0u);
            // The card's settings and its numbering go on.
            EXPECT_EQ(6, block.GetFormatId());
            EXPECT_EQ(59, block.GetModelNumber());
            // The FAT partition in front must still be sound after the blocks are written behind
            // it.
            const auto fsck = fixtures::CheckFatVolume(card.image, 63, 931707);
            EXPECT_EQ(0, fsck.exitCode) << fsck.output;
        }
    }
}

TEST(RawCardFormat, QuickFormatTakesTheRawAreaFromTheTable) {
    FormatImage card(k32GB);
    card.CompleteRawFormat();
    {
        // This formatter is given a scope of its own so that it is gone before the next one opens
        // the same image.
        CCardFormatter f;
        card.Prepare(f);
        ASSERT_TRUE(InitComplete(f, card.Path(), FactorySettings(19, 1), 0));
    }
    auto settings = FactorySettings(19, 1);
    // The quick format must go on from these values, so id 4 becomes 5 below.
    settings.block.SetFormatId(4);
    settings.block.SetRecordCounters(7, 8, 9);
    CCardFormatter f;
    card.Prepare(f);
    ASSERT_TRUE(f.InitRawCardQuickSubBlocks(card.Path(), settings.block, 1, settings.subBlocks));
    f.ReleaseCard();
    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(card.Path(), 1, drive));
    EXPECT_EQ(5, data.GetPrimaryBlock().GetFormatId());
    EXPECT_EQ(8u, data.GetPrimaryBlock().GetNormalCounter());

    // A card without the recorder's area (one FAT volume over the whole card) is refused.
    FormatImage whole(k32GB);
    {
        CCardFormatter g;
        whole.Prepare(g);
        // The size passed is that of the whole card, 512 bytes for each sector, in place of the
        // FAT size for recorder cards. This gives a single volume with no recorder's area behind
        // it.
        ASSERT_TRUE(g.PartitionCard(whole.Path(), k32GB * 512));
        ASSERT_TRUE(g.FormatWholeDisk(whole.Path(), k32GB * 512));
    }
    const std::string before = whole.Fingerprint();
    CCardFormatter g;
    whole.Prepare(g);
    EXPECT_FALSE(g.InitRawCardQuickSubBlocks(whole.Path(), settings.block, 1, settings.subBlocks));
    g.ReleaseCard();
    EXPECT_EQ(before, whole.Fingerprint());
    // Exactly one message is expected: the refusal must not be followed by a second, more general
    // error.
    ASSERT_EQ(1u, whole.report.messages.size());
    EXPECT_EQ(kCardNeedsCompleteFormatText, whole.report.messages[0]);
}

// Each row pairs a card with an operation that has to refuse it. The sizes are in sectors: 7741440
// is about 3.96 GB, 134217728 is 64 GiB and 2000000 is about 1.02 GB. The operations are stored as
// functions, so one loop covers partitioning as well as the raw and file-layout initialisers.
TEST(CardFormatSafety, UnsuitableCardsStayByteIdentical) {
    struct Case {
        const char* what;
        std::uint64_t sectors;
        bool readOnly;
        std::function<bool(CCardFormatter&, const CString&)> run;
        const char* message;
    } cases[] = {
        {"write-protected image, partition", k32GB, true,
         [](CCardFormatter& f, const CString& p) { return f.PartitionCard(p, kRawCardFatBytes); },
         kCardWriteProtectedText},
        {"write-protected image, raw quick", k32GB, true,
         [](CCardFormatter& f, const CString& p) {
             // The formatter gets just the block of the settings, as model 17 is used here without
             // sub-blocks.
             return f.InitRawCardQuick(p, FactorySettings(17, 0).block);
         },
         kCardWriteProtectedText},
        {"write-protected image, set.ini quick", k8GiB, true,
         [](CCardFormatter& f, const CString& p) { return f.InitSetIniCardQuick(p, CSetIni()); },
         kCardWriteProtectedText},
        {"4 GB card for a raw-layout recorder", 7741440, false,
         [](CCardFormatter& f, const CString& p) { return f.PartitionCard(p, kRawCardFatBytes); },
         kCardCapacityText},
        {"64 GiB card for a file-layout recorder", 134217728, false,
         [](CCardFormatter& f, const CString& p) { return f.InitSetIniCardComplete(p, CSetIni()); },
         kCardCapacityText},
        {"1 GB card for a file-layout recorder", 2000000, false,
         [](CCardFormatter& f, const CString& p) { return f.InitSetIniCardQuick(p, CSetIni()); },
         kCardCapacityText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormatImage card(c.sectors);
        {
            // Opening for both input and output keeps the contents and length of the file; an
            // output stream opened without the input flag would cut the image down to nothing.
            std::ofstream out(card.image, std::ios::binary | std::ios::in | std::ios::out);
            // Sector 63 is one of the sectors that Fingerprint reads, so an overwrite of this text
            // would show.
            out.seekp(512 * 63);
            out << "old contents";
        }
        const std::string before = card.Fingerprint();
        if (c.readOnly) {
            // The mode is changed after the text is written and the fingerprint taken, since a
            // read-only file could no longer be prepared.
            ASSERT_EQ(0, chmod(card.image.c_str(), 0444));
        }
        CCardFormatter f;
        card.Prepare(f);
        EXPECT_FALSE(c.run(f, card.Path()));
        f.ReleaseCard();
        EXPECT_EQ(before, card.Fingerprint());
        ASSERT_EQ(1u, card.report.messages.size()) << testing::PrintToString(card.report.messages);
        EXPECT_EQ(c.message, card.report.messages[0]);
    }
}

// A second drive object in the same process holds the card, and the formatter must wait for it.
// The first part lets the wait run out, the second ends it by a cancel message, and at the end the
// card is free.
TEST(CardFormatSafety, ABusyCardIsWaitedForUntilCancel) {
    FormatImage card(k32GB);
    CRawDrive other;
    ASSERT_TRUE(other.OpenWritable(card.image, true));
    {
        CCardFormatter f;
        card.Prepare(f);
        // Small retry values make the wait run out quickly. The failure is then a plain error with
        // a message and not a cancel.
        f.SetLockRetry(1, 3);
        EXPECT_FALSE(f.PartitionCard(card.Path(), kRawCardFatBytes));
        EXPECT_FALSE(f.WasCancelled());
        ASSERT_EQ(1u, card.report.messages.size());
        // A result of 0 from find means that the message begins with this text. What follows is
        // left open.
        EXPECT_EQ(0u, card.report.messages[0].find("実行エラー:(6.4:0:")) << card.report.messages[0];
    }
    card.report.messages.clear();
    // The cancel is posted to this thread's own queue before the wait begins, because the test has
    // no second thread that could send it later. The wait has to look into the queue to find it.
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0));
    CCardFormatter f;
    card.Prepare(f);
    // With these values the wait would go on for long, so its early end is due to the cancel.
    f.SetLockRetry(10000, 200);
    EXPECT_FALSE(f.OpenAndLockCard(card.Path()));
    EXPECT_TRUE(f.WasCancelled());
    // The user asked for the cancel, so no error is shown for it.
    EXPECT_TRUE(card.report.messages.empty());
    MSG msg;
    // Empties the queue, so that no cancel message is left to stop the next wait or a later test.
    while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
    }
    other.Close();
    // The same formatter must be usable again after a cancelled wait.
    EXPECT_TRUE(f.OpenAndLockCard(card.Path())) << "free again";
}

TEST(CardFormatSafety, MountedPartitionsAreUnmountedAndSystemDisksRefused) {
    TempDir root;
    // Stands in for the system's device and mount lists, so the rules for disks and mounts can be
    // tested without a real card or special rights. Device 8:17 is the first partition of disk
    // 8:16, and the mount below refers to it by these numbers.
    fixtures::SysfsTree tree(root.path());
    tree.AddDisk("sdb", 8, 16, k32GB, true);
    tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, 931707);
    const std::string disk = tree.AddDeviceImage("sdb", k32GB * 512);
    tree.AddMount("/media/user/CARD", 8, 17, "vfat", "/dev/sdb1");
    std::vector<std::string> unmounted;
    RecordingReport report;
    CCardFormatter f;
    f.SetSystemRoots(tree.Roots());
    f.SetReport(&report);
    // Takes the place of the real unmount. It notes the mount point and removes the mount from the
    // tree, so the card counts as unmounted if the formatter looks again. An empty SysError
    // reports success.
    f.SetUnmounter([&](const MountEntry& mount) {
        unmounted.push_back(mount.mount_point);
        tree.RemoveMount(mount.mount_point);
        return SysError{};
    });
    ASSERT_TRUE(f.PartitionCard(CString::FromUtf8(disk), kRawCardFatBytes))
        << testing::PrintToString(report.messages);
    // The comparison with a list of one also shows that the mount was handled once and not
    // repeatedly.
    EXPECT_EQ(std::vector<std::string>{"/media/user/CARD"}, unmounted);
    EXPECT_EQ(931770u, PeekU32(ReadImageSector(disk, 0), 462 + 8));

    // The system disk, mounted on "/", is never touched.
    const std::string system = tree.AddDeviceImage("vda", k32GB * 512);
    const std::vector<BYTE> before = ReadImageSector(system, 0);
    // Cleared so that the check below sees just the calls made for the system disk. A refusal has
    // to come before any unmount.
    unmounted.clear();
    EXPECT_FALSE(f.PartitionCard(CString::FromUtf8(system), kRawCardFatBytes));
    EXPECT_TRUE(unmounted.empty());
    EXPECT_EQ(kCardNotFormattableText, report.messages.back());
    EXPECT_EQ(before, ReadImageSector(system, 0));

    // A mount that will not go ends the stage with its code, before anything is written.
    tree.AddMount("/media/user/CARD", 8, 17, "vfat", "/dev/sdb1");
    // EBUSY is 16 on Linux, which appears as hexadecimal 10 in the last field of the message.
    f.SetUnmounter([](const MountEntry&) { return SysError{SysStatus::Busy, EBUSY}; });
    EXPECT_FALSE(f.FormatFirstPartition(CString::FromUtf8(disk), kRawCardFatBytes));
    EXPECT_EQ("実行エラー:(7.3:0:10)", report.messages.back());
}

// The first part formats a card for several models, checks it with outside tools and opens a copy
// of the tree. The second part puts other files on a card and checks that a quick format removes
// them.
TEST(SetIniCardFormat, CompleteFormatLaysOutTheTreeOfTheModel) {
    struct Case {
        std::int32_t code;
        bool audio; // the audio folders are made
    } cases[] = {{13, true}, {6, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        FormatImage card(k8GiB);
        CCardFormatter f;
        card.Prepare(f);
        ASSERT_TRUE(f.PartitionCard(card.Path(), k8GiB * 512));
        ASSERT_TRUE(f.FormatWholeDisk(card.Path(), k8GiB * 512));
        CSetIni settings;
        settings.SetModelCode(c.code);
        settings.ResetToModelDefaults();
        // The earlier formatter is still in scope here, so the test also relies on the two stages
        // before it not keeping the card locked after they return.
        CCardFormatter g;
        card.Prepare(g);
        ASSERT_TRUE(g.InitSetIniCardComplete(card.Path(), settings))
            << testing::PrintToString(card.report.messages);
        g.ReleaseCard();
        // The count is read from the partition table and passed to fsck. The volume starts at
        // sector 63 and runs to the end of the card: 16777216 - 63 = 16777153.
        const DWORD count = PeekU32(ReadImageSector(card.image, 0), 446 + 12);
        EXPECT_EQ(k8GiB - 63, count);
        const auto fsck = fixtures::CheckFatVolume(card.image, 63, count);
        EXPECT_EQ(0, fsck.exitCode) << fsck.output;
        const auto dir = fixtures::RunMtools("mdir", card.image, 63, "-/ -b ::");
        for (const char* path : {"::/ch1/normal/", "::/ch1/event/", "::/log/", "::/config/set.ini"}) {
            EXPECT_NE(std::string::npos, dir.output.find(path)) << path << "\n" << dir.output;
        }
        // Compared in both directions: the folders must be there for model 13 and must be absent
        // for 6 and 8.
        EXPECT_EQ(c.audio, dir.output.find("::/audio/") != std::string::npos) << dir.output;
        // The file read back with mtools must match the generated text character for character,
        // line ends included.
        EXPECT_EQ(settings.ToFileText(),
                  fixtures::RunMtools("mtype", card.image, 63, "::/config/set.ini").output);
        EXPECT_NE(std::string::npos,
                  fixtures::RunMtools("mlabel", card.image, 63, "-s ::").output.find("ZORUVIZI1"));
        EXPECT_EQ(100, card.report.progress.back().first);

        // The tree copied off the card opens as an empty card of its model.
        const std::string copy = card.dir.file("copy");
        ASSERT_EQ(0, mkdir(copy.c_str(), 0755));
        // Copies the tree with its subfolders, and -n keeps mcopy from stopping to ask before it
        // overwrites a file.
        const auto copied =
            fixtures::RunMtools("mcopy", card.image, 63, "-s -n '::/*' " + fixtures::ShellQuote(copy));
        ASSERT_EQ(0, copied.exitCode) << copied.output;
        CFileCardData files;
        files.SetSourceInfo(CString::FromUtf8(copy), 1, 0);
        ASSERT_TRUE(files.DetectCard());
        EXPECT_EQ(c.code, files.GetModelNumber());
        // The scan has to succeed on a card without recordings; the next line checks that it found
        // none.
        EXPECT_EQ(1, files.ScanSource(0));
        EXPECT_EQ(0, files.GetNormalCount() + files.GetEventCount() + files.GetLogCount());
    }

    FormatImage card(k8GiB);
    {
        CCardFormatter f;
        card.Prepare(f);
        ASSERT_TRUE(f.PartitionCard(card.Path(), k8GiB * 512));
        ASSERT_TRUE(f.FormatWholeDisk(card.Path(), k8GiB * 512));
    }
    const DWORD count = PeekU32(ReadImageSector(card.image, 0), 446 + 12);
    // Other folders and files on the card, some of them nested.
    const std::string notes = card.dir.file("notes.txt");
    std::ofstream(notes) << "a note";
    // The parent folder is named before its child, since mmd makes them in the order given.
    ASSERT_EQ(0, fixtures::RunMtools("mmd", card.image, 63, "::/photos ::/photos/2024").exitCode);
    ASSERT_EQ(
        0, fixtures::RunMtools("mcopy", card.image, 63, fixtures::ShellQuote(notes) + " ::/photos/2024/a.txt")
               .exitCode);
    ASSERT_EQ(
        0,
        fixtures::RunMtools("mcopy", card.image, 63, fixtures::ShellQuote(notes) + " ::/notes.txt").exitCode);
    // A quick format for model 6 leaves only its tree, set.ini and the label.
    CSetIni six;
    six.SetModelCode(6);
    six.ResetToModelDefaults();
    CCardFormatter q;
    card.Prepare(q);
    ASSERT_TRUE(q.InitSetIniCardQuick(card.Path(), six));
    // The formatter still holds the card after the quick format, so the result is read through its
    // own volume. The pointer is used just until ReleaseCard below.
    CFatVolume* volume = q.HeldVolume();
    ASSERT_NE(nullptr, volume);
    // Unlike the complete format, which leaves these folders out for model 6.
    EXPECT_TRUE(volume->Exists("audio/event")) << "the quick tree always has the audio folders";
    std::vector<std::string> root;
    // A listing that fails becomes an empty list, which then fails the comparison with the
    // expected names.
    for (const FatDirEntry& entry : volume->List("").value_or(std::vector<FatDirEntry>{})) {
        root.push_back(entry.name);
    }
    // Directory order depends on how the entries were written, so the names are sorted before they
    // are compared.
    std::sort(root.begin(), root.end());
    EXPECT_EQ((std::vector<std::string>{"audio", "ch1", "config", "log"}), root);
    const auto written = volume->ReadFile("config/set.ini");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(six.ToFileText(), std::string(written->begin(), written->end()));
    // The card is released first, so that fsck examines the finished image and not one still held
    // open.
    q.ReleaseCard();
    EXPECT_EQ(0, fixtures::CheckFatVolume(card.image, 63, count).exitCode);
}

// Progress is reported once per chunk of 20480 sectors, which is 10 MiB. Exactly 20480 sectors
// give one report, and a single sector more brings a second one.
TEST(ZeroFill, ChunksProgressAndCancel) {
    struct Case {
        DWORD sectors;
        std::vector<std::pair<int, int>> progress;
    } cases[] = {
        {20480, {{0, 1}}},
        {20481, {{0, 1}, {100, 100}}},
        {100, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        FormatImage card(100000);
        {
            std::ofstream out(card.image, std::ios::binary | std::ios::in | std::ios::out);
            // Marks the last sector of the range and the one directly after it. The end passed to
            // the fill is inclusive, so the first mark must be wiped and the second must survive.
            out.seekp(512 * std::streamoff(1000 + c.sectors - 1));
            out << "last sector";
            out.seekp(512 * std::streamoff(1000 + c.sectors));
            out << "kept";
        }
        EXPECT_TRUE(ZeroFillCardSectors(card.Path(), 1000, 1000 + c.sectors - 1, &card.report));
        EXPECT_EQ(c.progress, card.report.progress);
        EXPECT_EQ(std::vector<BYTE>(512, 0), ReadImageSector(card.image, 1000 + c.sectors - 1));
        EXPECT_EQ('k', ReadImageSector(card.image, 1000 + c.sectors)[0]);
    }
    FormatImage card(100000);
    // The cancel is already waiting when the fill starts, so it has to be noticed before the first
    // chunk is reported.
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0));
    EXPECT_FALSE(ZeroFillCardSectors(card.Path(), 0, 50000, &card.report));
    EXPECT_TRUE(card.report.progress.empty());
    MSG msg;
    // Removes what may be left in the queue, so that later tests on this thread do not see a
    // cancel.
    while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
    }
}

TEST(CardReinsertion, AnImageHasNothingToTakeOut) {
    FormatImage card(k32GB);
    CCardFormatter f;
    card.Prepare(f);
    std::array<BYTE, 512> table{};
    // An image file cannot be taken out and put back, so the call has to return 1 without a
    // reinsertion. The image is fresh and has no partitions, so the answer does not depend on an
    // earlier format.
    EXPECT_EQ(1, f.WaitForCardReturn(card.Path(), table));
}

} // namespace
