// The headers of a recorded area as the folder-layout backup of a card reads them from an image
// file: the times of a closed area from its first and last frame blocks, the end header
// made for an area the recorder never closed (block numbers 100 to 399 give 300 frames), the
// areas it refuses, and an area over its ring's end with the sectors the recorder left unused
// before the end inside its run.
#include "backup/card_area_headers.h"
#include "loading/card_reader.h"
#include "records/chunk_header.h"
#include "records/ql_area_dat.h"
#include "tests/fixtures/raw_area.h"
#include "tests/fixtures/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

struct AreaCase {
    const char* what;
    std::uint8_t cameras; // headers of the start group: 1 + settings sectors
    bool endHeader;
    bool tornLastTail;
    bool otherPass; // the last frame written in another pass than the first
    BYTE result;
    std::uint32_t frames; // the element's frame count
};

class AreaHeaders : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaHeaders, FillTheAreaFromItsHeadersAndBlocks) {
    const AreaCase& c = GetParam();
    fixtures::RawAreaPlan plan;
    plan.firstSector = 64;
    plan.cameras = c.cameras;
    plan.firstFrameId = 100;
    plan.frames = fixtures::MainCameraFrames(300, 700);
    plan.writeEndHeader = c.endHeader;
    plan.frames.back().tornTail = c.tornLastTail;
    if (c.otherPass) {
        plan.frames.back().sequence = plan.sequence + 1;
    }
    fixtures::VectorSink sink;
    const fixtures::RawAreaLayout layout = fixtures::WriteRawArea(sink, plan);
    fixtures::TempDir dir;
    const std::string path = dir.file("image.tmp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.bytes().data()),
               static_cast<std::streamsize>(sink.bytes().size()));

    CCardReader reader;
    ASSERT_TRUE(reader.Open(CString::FromUtf8(path), false));
    reader.SetLayoutMode(1);
    std::vector<BYTE> sector(512);
    CQLAreaDat area;
    const std::uint64_t position = std::uint64_t{layout.firstSector} * 512;
    const std::uint64_t length = (std::uint64_t{layout.lastSector} - layout.firstSector + 1) * 512;
    ASSERT_EQ(ReadCardAreaHeaders(reader, sector, position, length, static_cast<BYTE>(c.cameras - 1), area),
              c.result);
    if (c.result != kAreaRead) {
        EXPECT_FALSE(area.IsValid()) << "an area that is not usable leaves the element as it was";
        return;
    }
    EXPECT_EQ(area.GetFrameCount(), static_cast<std::int32_t>(c.frames));
    const CAreaHeader& end = area.GetEndHeader();
    EXPECT_EQ(end.GetTag(), 0xFFFFD104u);
    // One past the last frame's number.
    EXPECT_EQ(end.GetPositionMark(), c.endHeader ? 400u : c.frames);
    // Its times are those of its first and last frame blocks (the last block's frame number is
    // taken modulo the rate).
    const fixtures::RawFrameLayout& first = layout.frames.front();
    const fixtures::RawFrameLayout& last = layout.frames.back();
    // Date and time; the byte after them is the frame number only where a block's time stamp
    // gave the time.
    const auto bytesOf = [](const CDateTimeWF& t) {
        return Bytes(t.GetBytes().begin(), t.GetBytes().begin() + 6);
    };
    const Bytes firstTime{first.time.year, first.time.month,  first.time.day,
                          first.time.hour, first.time.minute, first.time.second};
    const Bytes lastTime{last.time.year, last.time.month,  last.time.day,
                         last.time.hour, last.time.minute, last.time.second};
    EXPECT_EQ(bytesOf(end.GetEndDateTime()), lastTime);
    if (c.endHeader) {
        EXPECT_EQ(bytesOf(end.GetStartDateTime()), firstTime);
    } else {
        // An unclosed area's header is its start header: the recording's first second.
        EXPECT_EQ(end.GetLastSector(), layout.firstSector + length / 512);
        EXPECT_EQ(end.GetPositionMarkFlag(), 1);
    }
    EXPECT_EQ(area.GetStartHeader().GetTag(), 0xFFFFD103u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AreaHeaders,
    ::testing::Values(AreaCase{"closed", 1, true, false, false, kAreaRead, 300},
                      AreaCase{"closed, two settings sectors", 3, true, false, false, kAreaRead, 300},
                      AreaCase{"never closed: blocks 100 to 399", 1, false, false, false, kAreaRead, 300},
                      AreaCase{"never closed, two settings sectors", 3, false, false, false, kAreaRead, 300},
                      AreaCase{"never closed, its last block torn", 1, false, true, false, kAreaNotUsable, 0},
                      AreaCase{"never closed, its last block of another pass", 1, false, false, true,
                               kAreaNotUsable, 0}),
    [](const auto& info) { return std::to_string(info.index); });

// An area over its ring's end, as the image holds it (the ring's end from its first sector, then
// the ring's start): where the recorder wrapped right after its start headers or right before its
// end headers, the sectors it left unused before the ring's end lie inside the run, holding
// nothing or an earlier pass's records. Its frame count and times are its own frames'.
struct RingEndAreaCase {
    const char* what;
    bool unusedBeforeFirstFrame; // else before the end headers at the ring's start
    bool earlierPass;            // the unused sectors hold an earlier pass's frame; else zeros
    bool endHeader;
};

class AreaOverTheRingsEnd : public ::testing::TestWithParam<RingEndAreaCase> {};

TEST_P(AreaOverTheRingsEnd, TakesItsOwnFirstAndLastFrames) {
    const RingEndAreaCase& c = GetParam();
    fixtures::RawAreaPlan plan;
    plan.firstSector = 0;
    plan.cameras = 2;
    plan.firstFrameId = 100;
    plan.frames = fixtures::MainCameraFrames(30, 700);
    plan.writeEndHeader = c.endHeader;
    fixtures::VectorSink sink;
    const fixtures::RawAreaLayout layout = fixtures::WriteRawArea(sink, plan);
    // An area of the pass before, of another recording and another time.
    fixtures::RawAreaPlan earlier = plan;
    earlier.sequence = plan.sequence - 1;
    earlier.headerId = plan.headerId - 1;
    earlier.startTime = fixtures::StampBytes{24, 3, 4, 9, 0, 0, 0};
    earlier.writeEndHeader = true;
    fixtures::VectorSink earlierSink;
    const fixtures::RawAreaLayout earlierLayout = fixtures::WriteRawArea(earlierSink, earlier);
    const auto sectorsOf = [](const Bytes& bytes, std::uint32_t first, std::uint32_t count) {
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{first} * 512);
        return Bytes(at, at + static_cast<std::ptrdiff_t>(std::size_t{count} * 512));
    };
    // Three unused sectors: zeros, or the earlier area's last frame's head block, a data sector
    // and its closing block.
    const fixtures::RawFrameLayout& stale = earlierLayout.frames.back();
    Bytes unused(3 * 512, 0);
    if (c.earlierPass) {
        unused = sectorsOf(earlierSink.bytes(), stale.head, 2);
        const Bytes staleTail = sectorsOf(earlierSink.bytes(), stale.tail, 1);
        unused.insert(unused.end(), staleTail.begin(), staleTail.end());
    }
    const std::uint32_t group = layout.firstFrameSector - layout.firstSector;
    const std::uint32_t split = c.unusedBeforeFirstFrame ? group : layout.lastSector + 1 - group;
    Bytes image = sectorsOf(sink.bytes(), 0, split);
    image.insert(image.end(), unused.begin(), unused.end());
    const Bytes rest = sectorsOf(sink.bytes(), split, layout.lastSector + 1 - split);
    image.insert(image.end(), rest.begin(), rest.end());
    fixtures::TempDir dir;
    const std::string path = dir.file("image.tmp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    CCardReader reader;
    ASSERT_TRUE(reader.Open(CString::FromUtf8(path), false));
    reader.SetLayoutMode(1);
    std::vector<BYTE> sector(512);
    CQLAreaDat area;
    const std::uint64_t toRingEnd = (std::uint64_t{split} + 3) * 512;
    ASSERT_EQ(ReadCardAreaHeaders(reader, sector, 0, image.size(), static_cast<BYTE>(plan.cameras - 1), area,
                                  toRingEnd),
              kAreaRead);
    EXPECT_EQ(area.GetFrameCount(), 30);
    const auto bytesOf = [](const CDateTimeWF& t) {
        return Bytes(t.GetBytes().begin(), t.GetBytes().begin() + 6);
    };
    const auto timeOf = [](const fixtures::RawFrameLayout& frame) {
        return Bytes{frame.time.year, frame.time.month,  frame.time.day,
                     frame.time.hour, frame.time.minute, frame.time.second};
    };
    EXPECT_EQ(bytesOf(area.GetEndHeader().GetEndDateTime()), timeOf(layout.frames.back()));
    if (c.endHeader) {
        EXPECT_EQ(bytesOf(area.GetEndHeader().GetStartDateTime()), timeOf(layout.frames.front()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AreaOverTheRingsEnd,
    ::testing::Values(
        RingEndAreaCase{"first frame at the ring's start, zeros before it", true, false, true},
        RingEndAreaCase{"first frame at the ring's start, an earlier pass before it", true, true, true},
        RingEndAreaCase{"never closed, first frame at the ring's start, an earlier pass before", true, true,
                        false},
        RingEndAreaCase{"end headers at the ring's start, zeros before them", false, false, true},
        RingEndAreaCase{"end headers at the ring's start, an earlier pass before them", false, true, true}),
    [](const auto& info) { return std::to_string(info.index); });

} // namespace
