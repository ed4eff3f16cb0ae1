// The complete index that reports and backups read: one card read as itself, as backup images and
// as PC copies indexes alike and as playback's own index does; the report values of every frame;
// the read groups; frames placed by their numbers; events; damaged units, cancels and progress.
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/raw_read_fault.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/fixtures/three_sources.h"
#include "tests/playback/frame_decoder_support.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

using decoder_tests::IndexEverything;
using decoder_tests::OwnerWindow;
using decoder_tests::TestCard;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// Everything the complete index holds for one frame.
struct Row {
    WORD area;
    DWORD lba;
    DWORD size;
    WORD keyDistance;
    DWORD subLba;
    DWORD subSize;
    DWORD audioLba;
    DWORD audioSize;
    std::int16_t x;
    std::int16_t y;
    std::int16_t z;
    std::int64_t time;
    DWORD speed;
    double latitude;
    double longitude;
    std::int64_t clock;
    std::string text24;
    std::string text10;
    BYTE fix;
    BYTE byte58;
    std::int16_t short59;
    BYTE byte61;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{area " << r.area << ", lba " << r.lba << ", size " << r.size << ", key " << r.keyDistance
               << ", sub " << r.subLba << "/" << r.subSize << ", audio " << r.audioLba << "/" << r.audioSize
               << ", time " << r.time << ", speed " << r.speed << ", clock " << r.clock << ", '" << r.text24
               << "' '" << r.text10 << "', fix " << int{r.fix} << "}";
}

std::vector<Row> RowsOf(const CFrameDecoder& d) {
    std::vector<Row> rows;
    for (long long i = 0; i < d.GetFrameCount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        rows.push_back({d.GetFrameArea(i),
                        d.GetFrameLba(i),
                        d.GetFrameSize(i),
                        d.GetKeyDistance(i),
                        d.GetSubLba(i),
                        d.GetSubSize(i),
                        d.GetAudioLba(i),
                        d.GetAudioSize(i),
                        d.GetAccX(i),
                        d.GetAccY(i),
                        d.GetAccZ(i),
                        d.GetFrameTime(i).GetTime(),
                        d.GetSpeedRaw().at(k),
                        d.GetLatitudes().at(k),
                        d.GetLongitudes().at(k),
                        d.GetClockTimes().at(k),
                        d.GetTexts24().at(k).str(),
                        d.GetTexts10().at(k).str(),
                        d.GetFixStates().at(k),
                        d.GetBytes58().at(k),
                        d.GetShorts59().at(k),
                        d.GetBytes61().at(k)});
    }
    return rows;
}

struct Events {
    std::vector<std::int64_t> times;
    std::vector<UINT> frames;
    std::vector<UINT> flags;
    bool operator==(const Events&) const = default;
};

Events EventsOf(const CFrameDecoder& d) {
    Events e;
    for (int i = 0; i < d.GetEventCount(); ++i) {
        e.times.push_back(d.GetEventTimes().GetAt(i).GetTime());
        e.frames.push_back(d.GetEventFrames().GetAt(i));
        e.flags.push_back(d.GetEventFlags().GetAt(i));
    }
    return e;
}

// Per-frame values that differ from frame to frame and from the defaults.
void VaryValues(int frame, fixtures::SensorBlockFields& block) {
    fixtures::FrameInfoFields& info = block.frameInfo;
    info.speed = 100u * static_cast<std::uint32_t>(frame + 1);
    info.statusWord = static_cast<std::uint16_t>(frame % 4);
    info.latitude = 35 * 600000 + frame * 60;
    info.longitude = 135 * 600000 + frame * 90;
    info.byte49 = static_cast<std::uint8_t>(frame + 1);
    info.word50 = static_cast<std::uint16_t>(0xFF00 + frame);
    info.byte52 = static_cast<std::uint8_t>(200 + frame);
    info.accelX = static_cast<std::int16_t>(frame * 10);
    info.accelY = static_cast<std::int16_t>(-frame * 7);
    info.accelZ = static_cast<std::int16_t>(1000 + frame);
    info.firstText = "DRIVER-" + std::to_string(frame);
    info.secondText = "S" + std::to_string(frame);
}

// A raw-layout source loaded as the list job loads it.
struct LoadedSource {
    CCardReader reader;
    CRawCardData content;

    LoadedSource(BYTE kind, const std::string& place, WORD files) {
        content.SetSourceInfo(CString::FromUtf8(place), files, kind, &reader);
        loaded = LoadContent(content, 0) == 1;
    }
    bool loaded = false;
};

// The card's sectors [first, last] as one PC copy in dir, loaded, beside the card itself: the two
// sources of one recording.
struct CardAndCopy {
    CardAndCopy(TestCard& card, const fixtures::TempDir& dir, std::uint32_t first, std::uint32_t last) {
        fixtures::CardRuns runs;
        runs.normal = {{first, last}};
        const int files = fixtures::WritePcCopies(dir.file("copies"), card.image(), runs);
        copied = std::make_unique<LoadedSource>(CRawCardData::kCopySource, dir.file("copies"),
                                                static_cast<WORD>(files));
        sources = {{"card", &card.Normal(0), &card.reader()},
                   {"PC copies", &copied->content.GetNormalList().GetAt(0), &copied->reader}};
    }
    struct Source {
        const char* what;
        const CQLRecList* recording;
        CCardReader* reader;
    };
    std::unique_ptr<LoadedSource> copied;
    std::vector<Source> sources;
};

// The complete index of a recording (a fresh decoder on a freshly attached recording).
struct Completed {
    BYTE result = 0;
    std::vector<Row> rows;
    Events events;
};

Completed CompleteIndex(const CQLRecList& recording, CCardReader& reader, HWND progress = 0) {
    CFrameDecoder decoder;
    decoder.AttachRecording(recording, &reader);
    Completed out;
    out.result = decoder.IndexRecordingData(progress);
    if (out.result == 1) {
        out.rows = RowsOf(decoder);
        out.events = EventsOf(decoder);
    }
    return out;
}

TEST(FrameDecoderComplete, TheCardItsBackupImagesAndItsCopiesIndexAlikeAndAsPlaybackDoes) {
    TestCard card;
    RecordedAreaPlan single;
    single.frames = 12;
    single.skippedFrames = {5};
    single.frameValues = VaryValues;
    const RecordedAreaPlace singlePlace = card.AddRecording({single}).front();
    RecordedAreaPlan part;
    part.frames = 9;
    part.frameValues = VaryValues;
    const std::vector<RecordedAreaPlace> joined = card.AddRecording({part, part});
    RecordedAreaPlan two;
    two.frames = 8;
    two.cameras = 2;
    two.frameValues = VaryValues;
    const RecordedAreaPlace twoCameras = card.AddRecording({two}).front();
    RecordedAreaPlan event;
    event.kind = 2;
    event.frames = 6;
    event.endTriggerWord = 0x1;
    event.endStatusBits = 0x01;
    const RecordedAreaPlace eventPlace = card.AddRecording({event}).front();
    ASSERT_TRUE(card.Load());
    ASSERT_EQ(card.content().GetNormalList().GetSize(), 3);
    ASSERT_EQ(card.content().GetEventList().GetSize(), 1);

    fixtures::TempDir dir;
    fixtures::CardRuns imageRuns;
    imageRuns.normal = fixtures::RunsOf({singlePlace, joined[0], joined[1], twoCameras});
    imageRuns.events = fixtures::RunsOf({eventPlace});
    fixtures::WriteBackupImages(dir.file("images"), card.image(), imageRuns);
    fixtures::CardRuns copyRuns = imageRuns;
    copyRuns.normal = {{singlePlace.firstSector, singlePlace.lastSector},
                       {joined[0].firstSector, joined[1].lastSector},
                       {twoCameras.firstSector, twoCameras.lastSector}};
    const int copies = fixtures::WritePcCopies(dir.file("copies"), card.image(), copyRuns);
    LoadedSource images(CRawCardData::kBackupSource, dir.file("images"), 1);
    LoadedSource copied(CRawCardData::kCopySource, dir.file("copies"), static_cast<WORD>(copies));
    ASSERT_TRUE(images.loaded);
    ASSERT_TRUE(copied.loaded);

    struct Recording {
        const char* what;
        const CQLRecList& onCard;
        const CQLRecList& inImages;
        const CQLRecList& inCopies;
    };
    const Recording recordings[] = {
        {"one area with a skipped frame", card.Normal(0), images.content.GetNormalList().GetAt(0),
         copied.content.GetNormalList().GetAt(0)},
        {"two areas", card.Normal(1), images.content.GetNormalList().GetAt(1),
         copied.content.GetNormalList().GetAt(1)},
        {"two cameras", card.Normal(2), images.content.GetNormalList().GetAt(2),
         copied.content.GetNormalList().GetAt(2)},
        {"an event", card.Event(0), images.content.GetEventList().GetAt(0),
         copied.content.GetEventList().GetAt(0)},
    };
    for (const Recording& r : recordings) {
        const Completed onCard = CompleteIndex(r.onCard, card.reader());
        ASSERT_EQ(onCard.result, 1) << r.what;
        const Completed inImages = CompleteIndex(r.inImages, images.reader);
        ASSERT_EQ(inImages.result, 1) << r.what;
        const Completed inCopies = CompleteIndex(r.inCopies, copied.reader);
        ASSERT_EQ(inCopies.result, 1) << r.what;
        ASSERT_EQ(onCard.rows.size(), static_cast<std::size_t>(r.onCard.GetFrameTotal())) << r.what;
        for (std::size_t i = 0; i < onCard.rows.size(); ++i) {
            EXPECT_EQ(inImages.rows[i], onCard.rows[i]) << r.what << " backup images, frame " << i;
            EXPECT_EQ(inCopies.rows[i], onCard.rows[i]) << r.what << " PC copies, frame " << i;
        }
        EXPECT_EQ(inImages.events, onCard.events) << r.what;
        EXPECT_EQ(inCopies.events, onCard.events) << r.what;

        // Playback's own index of the same recording holds the same first-camera frames.
        CFrameDecoder playing;
        playing.AttachRecording(r.onCard, &card.reader());
        ASSERT_EQ(playing.OpenRecording(0), 1) << r.what;
        ASSERT_TRUE(IndexEverything(playing)) << r.what;
        for (long long i = 0; i < playing.GetFrameCount(); ++i) {
            const Row& row = onCard.rows[static_cast<std::size_t>(i)];
            EXPECT_EQ(row.area, playing.GetFrameArea(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.lba, playing.GetFrameLba(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.size, playing.GetFrameSize(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.keyDistance, playing.GetKeyDistance(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.audioLba, playing.GetAudioLba(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.audioSize, playing.GetAudioSize(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.x, playing.GetAccX(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.z, playing.GetAccZ(i)) << r.what << " frame " << i;
            EXPECT_EQ(row.time, playing.GetFrameTime(i).GetTime()) << r.what << " frame " << i;
        }
    }

    // The frames of the first camera are where the card image put them: the skipped frame is
    // missing and no earlier frame moved, and the second camera's blocks took no frame number.
    const Completed single0 = CompleteIndex(card.Normal(0), card.reader());
    for (const fixtures::WrittenFrame& f : singlePlace.frames) {
        EXPECT_EQ(single0.rows[static_cast<std::size_t>(f.number)].lba, f.head) << f.number;
    }
    EXPECT_EQ(single0.rows[5].size, CFrameDecoder::kNone);
    EXPECT_EQ(single0.rows[5].audioSize, CFrameDecoder::kNone);
    const Completed two0 = CompleteIndex(card.Normal(2), card.reader());
    for (const fixtures::WrittenFrame& f : twoCameras.frames) {
        if (f.camera == 0) {
            EXPECT_EQ(two0.rows[static_cast<std::size_t>(f.number)].lba, f.head) << f.number;
        }
    }
    for (const Row& row : two0.rows) {
        EXPECT_EQ(row.subLba, CFrameDecoder::kNone);
    }
}

TEST(FrameDecoderComplete, ReportValuesAreTheFrameBlocksOwn) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 8;
    plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        VaryValues(frame, block);
        // The clock runs an hour behind from frame 4: the blocks carry the correction.
        block.timeCorrection = frame >= 4 ? 3600 : 0;
    };
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.IndexRecordingData(0), 1);
    // Frame i is stamped 09:01:00 (the first area starts a minute after 09:00), 30 frames a second.
    const std::int64_t start = CTime(2024, 5, 17, 9, 1, 0).GetTime();
    const BYTE fixStates[4] = {0, 1, 2, 2};
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(decoder.GetSpeedRaw()[k], 100u * static_cast<DWORD>(i + 1)) << i;
        EXPECT_EQ(decoder.GetFixStates()[k], fixStates[i % 4]) << i;
        EXPECT_NEAR(decoder.GetLatitudes()[k], 35.0 + i * 0.0001, 0.01) << i;
        EXPECT_NEAR(decoder.GetLongitudes()[k], 135.0 + i * 0.00015, 0.01) << i;
        EXPECT_EQ(decoder.GetClockTimes()[k], start + (i >= 4 ? 3600 : 0)) << i;
        EXPECT_EQ(decoder.GetFrameTime(i).GetTime(), start + (i >= 4 ? 3600 : 0)) << i;
        EXPECT_EQ(decoder.GetTexts24()[k].str(), "DRIVER-" + std::to_string(i)) << i;
        EXPECT_EQ(decoder.GetTexts10()[k].str(), "S" + std::to_string(i)) << i;
        EXPECT_EQ(decoder.GetBytes58()[k], i + 1) << i;
        EXPECT_EQ(decoder.GetShorts59()[k], static_cast<std::int16_t>(0xFF00 + i)) << i;
        EXPECT_EQ(decoder.GetBytes61()[k], 200 + i) << i;
        EXPECT_EQ(decoder.GetAccY(i), -i * 7) << i;
    }
    // Positions differ from frame to frame by a known step, so the derived degrees follow it.
    EXPECT_NEAR(decoder.GetLatitudes()[1] - decoder.GetLatitudes()[0], 60.0 / 600000.0, 1e-6);
    decoder.Close();
    EXPECT_TRUE(decoder.GetSpeedRaw().empty());
    EXPECT_TRUE(decoder.GetTexts24().empty());
}

// A chunk header sector of the fixtures, parsed.
CChunkHeader Header(std::uint32_t tag, std::uint32_t first, std::uint32_t last) {
    fixtures::ChunkHeaderFields fields;
    fields.tag = tag;
    fields.firstSector = first;
    fields.lastSector = last;
    CChunkHeader header;
    header.Parse(fixtures::ChunkHeaderSector(fields));
    return header;
}

TEST(FrameDecoderComplete, ReadGroupsEndAtAWrapAtTheSizeCutAndAtAnotherImage) {
    struct Area {
        std::uint32_t first;
        std::uint32_t last;
        const char* file;
    };
    // 204800 sectors are 100 MiB, 393216 sectors 192 MiB.
    constexpr std::uint32_t k100MiB = 204800;
    constexpr std::uint32_t k192MiB = 393216;
    struct Case {
        const char* what;
        BYTE layout;
        std::vector<Area> areas;
        std::vector<WORD> groups;
    };
    const Case cases[] = {
        {"one area", kLayoutCard, {{1000, 2000, ""}}, {0, 1}},
        {"areas that follow each other",
         kLayoutCard,
         {{1000, 1999, ""}, {2000, 2999, ""}, {3000, 3999, ""}},
         {0, 3}},
        {"the ring wrapped before the third area",
         kLayoutCard,
         {{1000, 1999, ""}, {2000, 2999, ""}, {100, 999, ""}, {1000, 1500, ""}},
         {0, 2, 4}},
        {"a group holds its first area and up to 192 MiB after it",
         kLayoutCard,
         {{1000, 1999, ""}, {2000, 2000 + k192MiB - 1, ""}, {2000 + k192MiB, 2000 + k192MiB, ""}},
         {0, 2, 3}},
        {"areas of 100 MiB: the third passes 192 MiB",
         kLayoutCard,
         {{0, k100MiB - 1, ""},
          {k100MiB, 2 * k100MiB - 1, ""},
          {2 * k100MiB, 3 * k100MiB - 1, ""},
          {3 * k100MiB, 4 * k100MiB - 1, ""}},
         {0, 2, 4}},
        {"backup images: another file starts a group",
         kLayoutBackup,
         {{1000, 1999, "a.bak"}, {2000, 2999, "a.bak"}, {3000, 3999, "b.bak"}},
         {0, 2, 3}},
    };
    for (const Case& c : cases) {
        CUnitArray<CQLAreaDat> areas;
        for (const Area& a : c.areas) {
            CQLAreaDat area;
            area.SetHeaders(Header(CChunkHeader::kTagStart, a.first, a.first),
                            Header(CChunkHeader::kTagEnd, a.first, a.last));
            area.SetFileName(a.file);
            areas.Add(area);
        }
        EXPECT_EQ(CFrameDecoder::CardReadGroups(areas, c.layout), c.groups) << c.what;
    }
}

TEST(FrameDecoderComplete, AnAreaEventTakesItsTimeFromTheEndHeaderWithoutATimeKey) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    struct Case {
        const char* what;
        std::uint32_t areaWord; // 0: no time key
        int correction;         // of the frame blocks
        std::int64_t shift;     // of the event time from the area's start
    };
    const Case cases[] = {
        {"no time key: the end header's start time", 0, 600, 0},
        {"a time key: the first frame's corrected clock", 0x4B455931, 600, 600},
    };
    for (const Case& c : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.kind = 2;
        plan.frames = 5;
        plan.areaWord = c.areaWord;
        plan.startSecond = 120;
        plan.endTriggerWord = 0x4;
        plan.endStatusBits = 0x01;
        plan.startStatusBits = 0x01;
        plan.frameValues = [&c](int, fixtures::SensorBlockFields& block) {
            block.timeCorrection = c.correction;
            block.frameInfo.statusBits = 0x01;
        };
        card.image().AddRecordedArea(plan);
        ASSERT_TRUE(card.Load()) << c.what;
        ASSERT_EQ(card.content().GetEventList().GetSize(), 1) << c.what;
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Event(0), &card.reader());
        ASSERT_EQ(decoder.IndexRecordingData(0), 1) << c.what;
        ASSERT_EQ(decoder.GetEventCount(), 1) << c.what;
        EXPECT_EQ(decoder.GetEventTimes().GetAt(0).GetTime(), CTime(2024, 5, 17, 9, 2, 0).GetTime() + c.shift)
            << c.what;
        EXPECT_EQ(decoder.GetEventFrames().GetAt(0), 0u) << c.what;
        EXPECT_EQ(decoder.GetEventFlags().GetAt(0) & 0xFF, 0x4u) << c.what;
    }
}

TEST(FrameDecoderComplete, AnOpenRecordingIsIndexedWithItsEventsOnceAndItsWorkersStopped) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.kind = 3;
    plan.frames = 30;
    plan.endTriggerWord = 0x1;
    plan.endStatusBits = 0x01;
    plan.startTriggerWord = 0x1;
    plan.startStatusBits = 0x01;
    card.AddRecording({plan, plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Event(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    const Events opened = EventsOf(decoder);
    ASSERT_FALSE(opened.times.empty());
    // Playback runs its workers; the report indexes the same recording beside them.
    long long last = decoder.GetFrameCount() - 1;
    decoder.ScheduleIndexing(last, 1);
    long long i = 0;
    decoder.ScheduleIndexing(i, 0);
    ASSERT_EQ(decoder.IndexRecordingData(0), 1);
    EXPECT_FALSE(decoder.IsWorking());
    EXPECT_EQ(EventsOf(decoder).times.size(), opened.times.size());
    const Completed fresh = CompleteIndex(card.Event(0), card.reader());
    EXPECT_EQ(RowsOf(decoder), fresh.rows);
}

// A frame whose blocks carry a length that cannot be (none, one that points at its own closing
// block or into its data, one longer than the area) costs no frame: the walk goes on past it to
// the frame's own block and the frames before it, where it stopped and left the recording's start
// without a time (a report that began "1970/01/01 00:00:00"). Playback's own index walks on past
// a length that no unit can have to the closing block the frame block names, where it stopped and
// left the rest of the recording without a clock.
TEST(FrameDecoderComplete, ADamagedUnitLengthIsWalkedPastInEachLayout) {
    struct Case {
        const char* what;
        std::uint32_t length;
        bool playbackWalksOn; // a length playback can tell from a unit's
    };
    const Case cases[] = {{"no sectors", 0, true},
                          {"its closing block alone", 1, true},
                          {"into its data", 3, false},
                          {"past the area", 0xFFFFFFF0u, true}};
    for (const auto& [what, length, playbackWalksOn] : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 12;
        plan.unitLengths = {{6, length}};
        const RecordedAreaPlace place = card.AddRecording({plan}).front();
        ASSERT_TRUE(card.Load()) << what;
        fixtures::TempDir dir;
        const CardAndCopy both(card, dir, place.firstSector, place.lastSector);
        ASSERT_TRUE(both.copied->loaded) << what;
        for (const CardAndCopy::Source& s : both.sources) {
            const Completed done = CompleteIndex(*s.recording, *s.reader);
            ASSERT_EQ(done.result, 1) << s.what << ", " << what;
            for (const fixtures::WrittenFrame& f : place.frames) {
                const Row& row = done.rows[static_cast<std::size_t>(f.number)];
                EXPECT_EQ(row.lba, f.head) << s.what << ", " << what << ", frame " << f.number;
                EXPECT_NE(row.clock, 0) << s.what << ", " << what << ", frame " << f.number;
            }
        }
        if (!playbackWalksOn) {
            continue;
        }
        CFrameDecoder playing;
        playing.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(playing.OpenRecording(0), 1) << what;
        EXPECT_TRUE(IndexEverything(playing)) << what;
        for (const fixtures::WrittenFrame& f : place.frames) {
            EXPECT_EQ(playing.GetFrameLba(f.number), f.head)
                << "playback, " << what << ", frame " << f.number;
            EXPECT_NE(playing.GetFrameTime(f.number).GetTime(), 0)
                << "playback, " << what << ", frame " << f.number;
        }
    }
}

TEST(FrameDecoderComplete, CancelAbortProgressAndUnreadableCopies) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 6;
    const std::vector<RecordedAreaPlace> places = card.AddRecording({plan, plan, plan});
    ASSERT_TRUE(card.Load());
    fixtures::TempDir dir;
    const CardAndCopy both(card, dir, places.front().firstSector, places.back().lastSector);
    ASSERT_TRUE(both.copied->loaded);
    for (const CardAndCopy::Source& s : both.sources) {
        for (const auto& [message, result] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
            PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            EXPECT_EQ(CompleteIndex(*s.recording, *s.reader).result, result) << s.what;
            fixtures::DrainQueue();
        }
        OwnerWindow progress;
        ASSERT_EQ(CompleteIndex(*s.recording, *s.reader, progress.handle()).result, 1) << s.what;
        std::vector<WPARAM> percents;
        for (const OwnerWindow::Message& m : progress.Messages()) {
            if (m.message == kMsgProgress) {
                percents.push_back(m.wParam);
            }
        }
        ASSERT_FALSE(percents.empty()) << s.what;
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << s.what;
        EXPECT_LE(percents.back(), 100u) << s.what;
    }

    // Copies that went away after the list was loaded: nothing could be read.
    std::filesystem::remove_all(dir.file("copies"));
    both.copied->reader.Close();
    EXPECT_EQ(CompleteIndex(*both.sources[1].recording, both.copied->reader).result, 0);
}

TEST(FrameDecoderComplete, ADamagedFirstSectorDoesNotTakeTheWalkOutOfItsRegion) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 10;
    const RecordedAreaPlace place = card.AddRecording({plan}).front();
    ASSERT_TRUE(card.Load());
    // The list says the area begins at the card's first sector, far before its region.
    CQLRecList recording = card.Normal(0);
    CQLAreaDat& area = recording.GetAreas().GetAt(0);
    CChunkHeader end = area.GetEndHeader().ToChunkHeader();
    end.SetUInt(CChunkHeader::kFirstSector, 0);
    area.GetEndHeader() = CAreaHeader(end);
    const Completed done = CompleteIndex(recording, card.reader());
    ASSERT_EQ(done.result, 1);
    for (const fixtures::WrittenFrame& f : place.frames) {
        EXPECT_EQ(done.rows[static_cast<std::size_t>(f.number)].lba, f.head) << f.number;
    }
}

} // namespace

// Reads of the byte spans fail with EIO and are counted; the one that reaches cancelAt (0: none)
// posts a cancel to the thread that runs the index, as the progress dialog does while a read is
// under way.
class CountedFailingReads {
public:
    CountedFailingReads(std::vector<fixtures::FailingSectors::FileBytes> spans, int cancelAt)
        : thread_(GetCurrentThreadId()) {
        SetRawReadFault([this, spans = std::move(spans), cancelAt](const std::string& path,
                                                                   std::uint64_t offset, std::size_t size) {
            for (const auto& span : spans) {
                std::error_code code;
                if (size == 0 || offset > span.last || offset + size - 1 < span.first ||
                    !std::filesystem::equivalent(path, span.path, code)) {
                    continue;
                }
                if (++failed_ == cancelAt) {
                    PostThreadMessage(thread_, kMsgCancelJob, 0, 0);
                }
                return EIO;
            }
            return 0;
        });
    }
    ~CountedFailingReads() { SetRawReadFault({}); }
    CountedFailingReads(const CountedFailingReads&) = delete;
    CountedFailingReads& operator=(const CountedFailingReads&) = delete;
    int Failed() const { return failed_.load(); }

private:
    DWORD thread_;
    std::atomic<int> failed_{0};
};

// A recording of 100 MiB that the card cannot read at all. Read again in halves down to single
// sectors it cost two failed reads a sector (412,812 of them), hours at the tens of milliseconds a
// failing card takes a read, and a cancel posted while the reads failed waited for the rest of its
// 32 MiB window (129,071 reads). A run of failed reads ends the halving, and the cancel is seen
// at the next read; the backup images of the card are read under the same rule. A stretch the
// card cannot read inside the recording still costs only its own frames.
TEST(FrameDecoderComplete, AnUnreadableRecordingEndsAfterFewReadsAndACancelAtTheNextRead) {
    fixtures::CardImage::Options options = decoder_tests::SmallCard();
    options.sectors = 1u << 19;
    options.normalSectors = 230000;
    TestCard card(options);
    RecordedAreaPlan plan;
    plan.frames = 400;
    plan.unwrittenData = 256u << 10;
    const RecordedAreaPlace place = card.AddRecording({plan}).front();
    ASSERT_TRUE(card.Load());
    const std::uint64_t bytes = (std::uint64_t{place.lastSector} - place.firstSector + 1) * 512;
    ASSERT_GT(bytes, 100u << 20);

    fixtures::TempDir dir;
    fixtures::CardRuns runs;
    runs.normal = fixtures::RunsOf({place});
    fixtures::WriteBackupImages(dir.file("images"), card.image(), runs);
    LoadedSource images(CRawCardData::kBackupSource, dir.file("images"), 1);
    ASSERT_TRUE(images.loaded);
    const std::string image = dir.file("images") + "/card.bak";
    std::optional<fixtures::BackupEntryBytes> entry;
    for (const fixtures::BackupEntryBytes& e : fixtures::ReadBackupEntries(image)) {
        if (e.sourceStart == std::uint64_t{place.firstSector} * 512) {
            entry = e;
        }
    }
    ASSERT_TRUE(entry.has_value());

    struct Source {
        const char* what;
        const CQLRecList& recording;
        CCardReader& reader;
        fixtures::FailingSectors::FileBytes span;
    };
    const Source sources[] = {
        {"card",
         card.Normal(0),
         card.reader(),
         {card.image().path(), std::uint64_t{place.firstSector} * 512,
          std::uint64_t{place.lastSector} * 512 + 511}},
        {"backup images",
         images.content.GetNormalList().GetAt(0),
         images.reader,
         {image, entry->fileOffset, entry->fileOffset + entry->length - 1}},
    };
    for (const Source& s : sources) {
        fixtures::DrainQueue();
        s.reader.ClearSectorCache();
        int failed = 0;
        BYTE result = 0;
        {
            CountedFailingReads failing({s.span}, 0);
            result = CompleteIndex(s.recording, s.reader).result;
            failed = failing.Failed();
        }
        // No frame could be read: no report of empty rows.
        EXPECT_EQ(result, 0) << s.what;
        // A few dozen failed reads a 32 MiB window of the recording.
        EXPECT_GT(failed, 0) << s.what;
        EXPECT_LE(failed, 4 * 64) << s.what;

        constexpr int kCancelAt = 20;
        s.reader.ClearSectorCache();
        int afterCancel = 0;
        {
            CountedFailingReads failing({s.span}, kCancelAt);
            result = CompleteIndex(s.recording, s.reader).result;
            afterCancel = failing.Failed() - kCancelAt;
        }
        fixtures::DrainQueue();
        EXPECT_EQ(result, kResultCancelled) << s.what;
        EXPECT_LE(afterCancel, 1) << s.what;
        std::cout << "[ figures  ] " << s.what << ", " << bytes / 1024 << " KiB unreadable: " << failed
                  << " failed reads; a cancel posted at failed read " << kCancelAt << " took effect after "
                  << afterCancel << " more\n";
    }

    // A stretch of 40 frames (10 MiB) in the middle costs its own frames and a bounded number of
    // reads: the frames on both sides of it are read, in the window that holds it too.
    const fixtures::WrittenFrame& firstLost = place.frames[180];
    const fixtures::WrittenFrame& lastLost = place.frames[219];
    card.reader().ClearSectorCache();
    int failed = 0;
    Completed done;
    {
        CountedFailingReads failing({{card.image().path(), std::uint64_t{firstLost.head} * 512,
                                      std::uint64_t{lastLost.tail} * 512 + 511}},
                                    0);
        done = CompleteIndex(card.Normal(0), card.reader());
        failed = failing.Failed();
    }
    ASSERT_EQ(done.result, 1);
    EXPECT_LE(failed, 2 * 64);
    for (const fixtures::WrittenFrame& f : place.frames) {
        const Row& row = done.rows[static_cast<std::size_t>(f.number)];
        if (f.number >= 180 && f.number <= 219) {
            EXPECT_EQ(row.size, 0u) << f.number;
        } else {
            EXPECT_EQ(row.lba, f.head) << f.number;
        }
    }
    std::cout << "[ figures  ] card, 40 frames unreadable in the middle: " << failed << " failed reads\n";
}

// A PC copy whose file the drive cannot read from some offset on, or over a stretch inside it: the
// complete index walks past the lost part with a run of failed reads and the doublings of its
// length (a walk that read it sector by sector cost two failed reads a sector), indexes every frame
// that still reads as the intact copy does, and a cancel during the probes ends it at the next read.
TEST(FrameDecoderComplete, ACopyFileThatFailsFromAnOffsetCostsFewReads) {
    fixtures::CardImage::Options options = decoder_tests::SmallCard();
    options.sectors = 1u << 17;
    options.normalSectors = 40000;
    TestCard card(options);
    RecordedAreaPlan plan;
    plan.frames = 300;
    plan.unwrittenData = 8u << 10;
    const RecordedAreaPlace place = card.AddRecording({plan}).front();
    ASSERT_TRUE(card.Load());
    fixtures::TempDir dir;
    const CardAndCopy both(card, dir, place.firstSector, place.lastSector);
    ASSERT_TRUE(both.copied->loaded);
    const CQLRecList& recording = *both.sources[1].recording;
    CCardReader& reader = *both.sources[1].reader;
    const Completed intact = CompleteIndex(recording, reader);
    ASSERT_EQ(intact.result, 1);
    const std::string file = dir.file("copies") + "/normal/" + fixtures::CopyFileName(0, ".qfd");
    // The file's bytes of card sector s.
    const auto at = [&](std::uint32_t s) { return (std::uint64_t{s} - place.firstSector) * 512; };
    const std::uint64_t fileEnd = std::filesystem::file_size(file) - 1;

    // A run of failed reads and the doublings of the lost part's length, for each end of it.
    constexpr int kMostFailedReads = 100;
    struct Case {
        const char* what;
        int firstLost; // the frames whose sectors fail, through lastLost (-1: to the file's end)
        int lastLost;
        int cancelAt;
    };
    const Case cases[] = {
        {"failing from a frame to the file's end", 200, -1, 0},
        {"a stretch of 100 frames inside the file", 100, 199, 0},
        {"a cancel while the walk probes the stretch", 100, 199, 40},
    };
    for (const Case& c : cases) {
        const fixtures::WrittenFrame& firstLost = place.frames.at(static_cast<std::size_t>(c.firstLost));
        const std::uint64_t last =
            c.lastLost < 0 ? fileEnd : at(place.frames.at(static_cast<std::size_t>(c.lastLost)).tail) + 511;
        ASSERT_GT(last - at(firstLost.head), 1000u * 512) << c.what << ": a stretch of many sectors";
        fixtures::DrainQueue();
        reader.ClearSectorCache();
        int failed = 0;
        Completed done;
        {
            CountedFailingReads failing({{file, at(firstLost.head), last}}, c.cancelAt);
            done = CompleteIndex(recording, reader);
            failed = failing.Failed();
        }
        fixtures::DrainQueue();
        std::cout << "[ figures  ] " << c.what << ": " << failed << " failed reads\n";
        if (c.cancelAt != 0) {
            EXPECT_EQ(done.result, kResultCancelled) << c.what;
            EXPECT_GE(failed, c.cancelAt) << c.what;
            EXPECT_LE(failed - c.cancelAt, 1) << c.what;
            continue;
        }
        ASSERT_EQ(done.result, 1) << c.what;
        EXPECT_GT(failed, 0) << c.what;
        EXPECT_LE(failed, kMostFailedReads) << c.what;
        ASSERT_EQ(done.rows.size(), intact.rows.size()) << c.what;
        for (const fixtures::WrittenFrame& f : place.frames) {
            const auto k = static_cast<std::size_t>(f.number);
            const bool lost = f.number >= c.firstLost && (c.lastLost < 0 || f.number <= c.lastLost);
            if (lost) {
                EXPECT_EQ(done.rows[k].size, 0u) << c.what << ", frame " << f.number;
            } else {
                EXPECT_EQ(done.rows[k], intact.rows[k]) << c.what << ", frame " << f.number;
            }
        }
    }
}

// A worn card with a bad sector in every fifth frame of a long recording: each costs the halvings
// of its window, far more of them together than the budget of failed reads the whole index once
// shared, after which every piece with a bad sector was zeroed whole and the frames around it went
// from the index. Every frame clear of the bad sectors is indexed as on the intact card, and the
// failed reads grow with the bad sectors, from the card and from its backup images.
TEST(FrameDecoderComplete, FramesAroundScatteredBadSectorsStayIndexed) {
    fixtures::CardImage::Options options = decoder_tests::SmallCard();
    options.sectors = 1u << 17;
    options.normalSectors = 40000;
    TestCard card(options);
    RecordedAreaPlan plan;
    plan.frames = 1500;
    const RecordedAreaPlace place = card.AddRecording({plan}).front();
    ASSERT_TRUE(card.Load());
    fixtures::TempDir dir;
    fixtures::CardRuns runs;
    runs.normal = fixtures::RunsOf({place});
    fixtures::WriteBackupImages(dir.file("images"), card.image(), runs);
    LoadedSource images(CRawCardData::kBackupSource, dir.file("images"), 1);
    ASSERT_TRUE(images.loaded);
    const std::string image = dir.file("images") + "/card.bak";
    const std::vector<fixtures::BackupEntryBytes> entries = fixtures::ReadBackupEntries(image);

    // The sector after the frame block of every fifth frame.
    std::vector<std::uint64_t> bad;
    for (const fixtures::WrittenFrame& f : place.frames) {
        if (f.number % 5 == 2) {
            bad.push_back(std::uint64_t{f.head} + 1);
        }
    }
    ASSERT_GE(bad.size(), 300u);
    struct Source {
        const char* what;
        const CQLRecList& recording;
        CCardReader& reader;
        bool image;
    };
    const Source sources[] = {
        {"card", card.Normal(0), card.reader(), false},
        {"backup images", images.content.GetNormalList().GetAt(0), images.reader, true},
    };
    for (const Source& s : sources) {
        fixtures::DrainQueue();
        s.reader.ClearSectorCache();
        const Completed intact = CompleteIndex(s.recording, s.reader);
        ASSERT_EQ(intact.result, 1) << s.what;
        std::vector<fixtures::FailingSectors::FileBytes> spans;
        for (const std::uint64_t sector : bad) {
            std::uint64_t at = sector * 512;
            if (s.image) {
                const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
                    return e.sourceStart <= at && at < e.sourceStart + e.length;
                });
                ASSERT_NE(entry, entries.end()) << sector;
                at = entry->fileOffset + (at - entry->sourceStart);
            }
            spans.push_back({s.image ? image : card.image().path(), at, at + 511});
        }
        s.reader.ClearSectorCache();
        int failed = 0;
        Completed done;
        {
            CountedFailingReads failing(spans, 0);
            done = CompleteIndex(s.recording, s.reader);
            failed = failing.Failed();
        }
        std::cout << "[ figures  ] " << s.what << ", " << bad.size() << " bad sectors: " << failed
                  << " failed reads\n";
        ASSERT_EQ(done.result, 1) << s.what;
        EXPECT_GE(failed, static_cast<int>(bad.size())) << s.what;
        // The halvings of a 32 MiB window down to one sector for each.
        EXPECT_LE(failed, static_cast<int>(bad.size()) * 18) << s.what;
        ASSERT_EQ(done.rows.size(), intact.rows.size()) << s.what;
        int kept = 0;
        for (const fixtures::WrittenFrame& f : place.frames) {
            const auto k = static_cast<std::size_t>(f.number);
            if (f.number % 5 != 2) {
                EXPECT_EQ(done.rows[k], intact.rows[k]) << s.what << ", frame " << f.number;
                kept += done.rows[k] == intact.rows[k] ? 1 : 0;
            }
        }
        EXPECT_EQ(kept, plan.frames - static_cast<int>(bad.size())) << s.what;
    }
}
