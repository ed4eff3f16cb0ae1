/*
 * Checks how CQLAreaDat keeps a pair of start and end headers and what it derives from them:
 * validity, sequences, source data and whether a walk step leaves the area. Headers are made from
 * field sets by HeaderOf, handed over with SetHeaders and turned back into bytes by Image, so
 * whole sectors can be compared. The made-up flag and the last block time are not part of those
 * bytes and are checked on their own. AreaOver builds areas with chosen bounds for the ring walk.
 */
#include "records/ql_area_dat.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

// Serialising into a fresh sector makes the result comparable byte for byte with
// ChunkHeaderSector, and with an untouched sector when the header is cleared.
Bytes Image(const CChunkHeader& header) {
    Bytes image = fixtures::MakeSector();
    header.Serialize(image);
    return image;
}

Bytes Image(const CAreaHeader& header) {
    return Image(header.ToChunkHeader());
}

// The fields go through raw bytes and Parse, so a header made here holds only what the sector
// format carries; flag and block time must be set afterwards.
CChunkHeader HeaderOf(const fixtures::ChunkHeaderFields& fields) {
    CChunkHeader header;
    header.Parse(fixtures::ChunkHeaderSector(fields));
    return header;
}

fixtures::ChunkHeaderFields StartFields() {
    fixtures::ChunkHeaderFields f;
    f.tag = 0xFFFFD103;
    f.id = 0x77;
    f.kind = 3;
    f.rateUnit = 1;
    f.frameRate = 15;
    f.margin = 1;
    f.formatId = 4;
    f.firstSector = 100;
    f.lastSector = 180;
    f.startTime = {24, 3, 5, 10, 0, 0, 0};
    f.sequence = 9;
    f.cardIdText = "CARD-7";
    return f;
}

// Taking over StartFields keeps id, sectors and sequence equal in both headers. The key 0xABCD is
// set here alone, so finding it later proves that the end header was read.
fixtures::ChunkHeaderFields EndFields() {
    fixtures::ChunkHeaderFields f = StartFields();
    f.tag = 0xFFFFD104;
    f.positionMark = 40;
    f.timeCorrectionKey = 0xABCD;
    f.endTime = {24, 3, 5, 10, 0, 30, 0};
    return f;
}

TEST(QLAreaDat, FreshAreaHasDefaultKeyAndIsNotValid) {
    const CQLAreaDat area;
    // The region key begins at 122 rather than 0, unlike the other numbers checked here.
    // SetSourceInfo replaces it.
    EXPECT_EQ(area.GetRegionKey(), 122);
    EXPECT_FALSE(area.IsValid());
    EXPECT_EQ(area.GetFrameCount(), 0);
    EXPECT_EQ(area.GetStartFrame(), 0);
    EXPECT_EQ(area.GetFirstFrameId(), 0u);
    EXPECT_EQ(area.GetBaseOffset(), 0);
    EXPECT_TRUE(area.GetFileName().IsEmpty());
    EXPECT_EQ(area.GetEndHeader().GetTag(), 0u);
}

TEST(QLAreaDat, SetHeadersTakesBothThroughTheirSectorImage) {
    CChunkHeader start = HeaderOf(StartFields());
    CChunkHeader end = HeaderOf(EndFields());
    start.SetSynthesised(true);
    start.SetLastBlockTime(1111);
    end.SetLastBlockTime(2222);

    CQLAreaDat area;
    area.SetFirstFrameId(17);
    // The area's own start header gets 5555 while the incoming one carries 1111, so the check
    // below can tell which of the two survives. Likewise the frame id 17 is there to be reset to
    // 0.
    area.GetStartHeader().SetLastBlockTime(5555);
    ASSERT_TRUE(area.SetHeaders(start, end));

    EXPECT_TRUE(area.IsValid());
    EXPECT_EQ(area.GetFirstFrameId(), 0u);
    EXPECT_EQ(Image(area.GetStartHeader()), fixtures::ChunkHeaderSector(StartFields()));
    EXPECT_EQ(Image(area.GetEndHeader()), fixtures::ChunkHeaderSector(EndFields()));
    // The flag travels with its header even though the byte image leaves it out.
    EXPECT_TRUE(area.GetStartHeader().IsSynthesised());
    EXPECT_FALSE(area.GetEndHeader().IsSynthesised());
    // The end header's block time is taken over; the start header keeps its own.
    EXPECT_EQ(area.GetEndHeader().GetLastBlockTime().GetTime(), 2222);
    EXPECT_EQ(area.GetStartHeader().GetLastBlockTime().GetTime(), 5555);
    EXPECT_EQ(area.GetFirstSector(), 100u);
    EXPECT_EQ(area.GetLastSector(), 180u);
    EXPECT_EQ(area.GetEndSequence(), 9u);
}

// A cleared area is not a fresh one. Headers, start frame, first frame id, base offset and part
// number go back to zero, while frame count, file name, region key, region tag and layout mode
// stay. Whoever reuses an area must set those anew.
TEST(QLAreaDat, ClearZeroesHeadersButKeepsCountAndRegion) {
    CQLAreaDat area;
    CChunkHeader end = HeaderOf(EndFields());
    end.SetSynthesised(true);
    end.SetLastBlockTime(2222);
    area.SetHeaders(HeaderOf(StartFields()), end);
    area.SetFrameCount(40);
    area.SetStartFrame(12);
    area.SetFirstFrameId(3);
    area.SetFileName("card.img");
    area.SetSourceInfo(4096, 7);
    area.SetKindCode(22);
    area.SetLayoutMode(2);
    area.SetPartNumber(5);

    ASSERT_TRUE(area.Clear());
    EXPECT_FALSE(area.IsValid());
    EXPECT_EQ(Image(area.GetStartHeader()), fixtures::MakeSector());
    EXPECT_EQ(Image(area.GetEndHeader()), fixtures::MakeSector());
    EXPECT_FALSE(area.GetEndHeader().IsSynthesised());
    EXPECT_EQ(area.GetEndHeader().GetLastBlockTime().GetTime(), 0);
    EXPECT_FALSE(area.IsEndKind2Or3());
    EXPECT_EQ(area.GetStartFrame(), 0);
    EXPECT_EQ(area.GetFirstFrameId(), 0u);
    EXPECT_EQ(area.GetBaseOffset(), 0);
    EXPECT_EQ(area.GetPartNumber(), 0);

    EXPECT_EQ(area.GetFrameCount(), 40);
    EXPECT_EQ(area.GetFileName(), CString("card.img"));
    // The 7 given to SetSourceInfo outlives Clear as the region key, although the base offset
    // reads 0.
    EXPECT_EQ(area.GetRegionKey(), 7);
    // The value passed to SetKindCode is read back through GetRegionTag.
    EXPECT_EQ(area.GetRegionTag(), 22);
    EXPECT_EQ(area.GetLayoutMode(), 2);
}

TEST(QLAreaDat, EndKind2Or3) {
    for (std::uint8_t kind = 0; kind <= 6; ++kind) {
        fixtures::ChunkHeaderFields fields = EndFields();
        fields.kind = kind;
        CQLAreaDat area;
        // The start header has kind 3 in each round, so the answer could not become false for
        // kinds 0, 1, 4, 5 and 6 if that header counted too.
        area.SetHeaders(HeaderOf(StartFields()), HeaderOf(fields));
        // Without the conversion the stream would print the 8-bit number as a character.
        EXPECT_EQ(area.IsEndKind2Or3(), kind == 2 || kind == 3) << "kind " << int(kind);
    }
}

TEST(QLAreaDat, CopiesCarryFlagsAndTimesOfBothHeaders) {
    CQLAreaDat area;
    CChunkHeader start = HeaderOf(StartFields());
    CChunkHeader end = HeaderOf(EndFields());
    start.SetSynthesised(true);
    end.SetSynthesised(true);
    end.SetLastBlockTime(2222);
    area.SetHeaders(start, end);
    // SetHeaders does not take over the start header's block time, so it has to be set on the area
    // itself.
    area.GetStartHeader().SetLastBlockTime(1111);
    area.SetFileName("a.qfd");
    area.SetFrameCount(40);
    area.SetInRegionEnd(true);

    CQLAreaDat copy(area);
    CQLAreaDat assigned;
    assigned = area;
    // The copy constructor and the assignment operator must carry the same state, so both results
    // run through one set of checks.
    for (const CQLAreaDat* other : {&copy, &assigned}) {
        EXPECT_EQ(Image(other->GetStartHeader()), Image(area.GetStartHeader()));
        EXPECT_EQ(Image(other->GetEndHeader()), Image(area.GetEndHeader()));
        EXPECT_TRUE(other->GetStartHeader().IsSynthesised());
        EXPECT_TRUE(other->GetEndHeader().IsSynthesised());
        EXPECT_EQ(other->GetStartHeader().GetLastBlockTime().GetTime(), 1111);
        EXPECT_EQ(other->GetEndHeader().GetLastBlockTime().GetTime(), 2222);
        EXPECT_EQ(other->GetFileName(), CString("a.qfd"));
        EXPECT_EQ(other->GetFrameCount(), 40);
        EXPECT_TRUE(other->IsInRegionEnd());
        EXPECT_TRUE(other->IsValid());
    }
}

TEST(QLAreaDat, EndTextsAndSourceComeFromTheEndHeader) {
    CQLAreaDat area;
    area.SetHeaders(HeaderOf(StartFields()), HeaderOf(EndFields()));
    area.SetLayoutMode(3);
    area.SetFileName("rec.qfd");
    ASSERT_TRUE(area.SetEndTexts("TEN-CHARS!", "NEW-CARD-ID"));

    const Bytes image = Image(area.GetEndHeader());
    // Ten characters fill the field at 120 to 129 completely, leaving no room for a terminator.
    EXPECT_EQ(fixtures::PeekBytes(image, 120, 10), Bytes({'T', 'E', 'N', '-', 'C', 'H', 'A', 'R', 'S', '!'}));
    // The card text has 24 bytes, from 96 up to the text at 120. Comparing the whole field also
    // covers the 13 bytes behind the 11 letters.
    Bytes card = fixtures::MakeBytes(24);
    fixtures::PokeText(card, 0, "NEW-CARD-ID");
    EXPECT_EQ(fixtures::PeekBytes(image, 96, 24), card);
    // The start header keeps its texts.
    EXPECT_EQ(fixtures::PeekBytes(Image(area.GetStartHeader()), 96, 6),
              Bytes({'C', 'A', 'R', 'D', '-', '7'}));

    // The source mixes two origins: layout mode and file name belong to the area, while sequence,
    // format id and key come from the end header.
    const CardAreaSource source = area.GetSource();
    EXPECT_EQ(source.layoutMode, 3);
    EXPECT_EQ(source.fileName, CString("rec.qfd"));
    EXPECT_EQ(source.sequence, 9u);
    EXPECT_EQ(source.formatId, 4);
    EXPECT_EQ(source.key, 0xABCDu);
}

// The start sequence counts if it is non-zero and not above the end sequence; otherwise the end
// sequence takes its place. With an end of 9, a start of 8 gives 8, but 0 and 10 give 9. The
// made-up flag does not alter the result: 0 gives 9 and 8 gives 8 with or without it.
TEST(QLAreaDat, TheStartSideIsReadInThePassItsStartHeaderWasWrittenIn) {
    struct Case {
        const char* what;
        std::uint32_t startSequence;
        bool startMadeUp;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"one pass", 9, false, 9},
        {"over the ring's end", 8, false, 8},
        {"a start header made up by the loader, which names no pass", 0, true, 9},
        {"a start header made up from a block of the pass before", 8, true, 8},
        {"a start header without a pass", 0, false, 9},
        {"a start header newer than its end", 10, false, 9},
    };
    for (const Case& c : cases) {
        fixtures::ChunkHeaderFields start = StartFields();
        start.sequence = c.startSequence;
        CChunkHeader startHeader = HeaderOf(start);
        startHeader.SetSynthesised(c.startMadeUp);
        CQLAreaDat area;
        area.SetHeaders(startHeader, HeaderOf(EndFields()));
        EXPECT_EQ(area.GetEndSequence(), 9u) << c.what;
        EXPECT_EQ(area.GetStartSequence(), c.expected) << c.what;
    }
}

} // namespace

namespace {

CQLAreaDat AreaOver(std::uint32_t first, std::uint32_t last) {
    fixtures::ChunkHeaderFields end = EndFields();
    // The bounds go into the end header alone. The start header keeps 100 to 180, which lies
    // outside the ring used below, so correct answers depend on the end header's sectors.
    end.firstSector = first;
    end.lastSector = last;
    CQLAreaDat area;
    area.SetHeaders(HeaderOf(StartFields()), HeaderOf(end));
    return area;
}

TEST(QLAreaDat, AForwardWalkLeavesTheAreaOnceItPassesTheLastSectorInRingOrder) {
    // A ring of sectors 1000 to 1999; one area from 1100 to 1500, one from 1800 over the ring's
    // end to 1200 (the card reader carries a walk from 2000 + k to 1000 + k).
    const CQLAreaDat inside = AreaOver(1100, 1500);
    const CQLAreaDat over = AreaOver(1800, 1200);
    // A first sector above the last one, 1800 against 1200, marks an area that wraps.
    ASSERT_TRUE(over.RunsOverRingEnd());
    struct Case {
        const char* what;
        const CQLAreaDat& area;
        // A step goes from one sector to another: ahead is the target before the carry, to the
        // target after it. They differ only when the walk was carried, as in 2004 and 1004.
        // Looking at to alone is not enough: from 1100, a carried step to 1005 lands within the
        // area's sectors but has gone round the whole ring, so it leaves.
        DWORD from, ahead, to;
        bool leaves;
    };
    const Case cases[] = {
        {"a step inside", inside, 1200, 1210, 1210, false},
        {"onto the last sector", inside, 1490, 1500, 1500, false},
        {"past the last sector", inside, 1490, 1501, 1501, true},
        {"carried back over the ring's end", inside, 1490, 2003, 1003, true},
        {"before the ring's end", over, 1900, 1950, 1950, false},
        {"beyond the ring's end, before the carry", over, 1990, 2004, 2004, false},
        {"carried over the ring's end", over, 1990, 2004, 1004, false},
        {"carried onto the last sector", over, 1990, 2200, 1200, false},
        {"carried beyond the last sector", over, 1990, 2201, 1201, true},
        {"after the ring's end", over, 1004, 1100, 1100, false},
        {"after the ring's end past the last sector", over, 1190, 1201, 1201, true},
        {"from after the ring's end onto its own first stretch", over, 1190, 1850, 1850, true},
        {"from after the ring's end onto its first sector", over, 1200, 1800, 1800, true},
        {"carried over the ring's end a second time", over, 1100, 1110, 1005, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.area.StepLeavesArea(c.from, c.ahead, c.to), c.leaves) << c.what;
        // The two-argument form has no room for a carry, so it is compared only where the target
        // was not carried.
        if (c.ahead == c.to) {
            EXPECT_EQ(c.area.StepLeavesArea(c.from, c.to), c.leaves) << c.what;
        }
    }
}

} // namespace
