// The records the log conversion reads: the ticked logs of a raw-layout card, of its backup images
// and of its PC copies give the same records, each where its record number puts it; a log over the
// end of the log area reads whole; logs whose numbers cannot be true are not read; a cancel stops
// the reading; the ticked GPS logs of a file-layout folder give their samples.
#include "export/log_tracks.h"
#include "platform/core/app_messages.h"
#include "tests/export/log_test_sources.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/three_sources.h"
#include "tests/fixtures/track_logs.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using fixtures::TrackPoint;

// Record k of a raw-layout track log is stamped at slot k (record 0) or k + 1 of the log's clock.
CTime RawRecordTime(int k) {
    return CTime(2024, 5, 17, 9, 0, k == 0 ? 0 : k + 1);
}

// The records of a track equal the points they were written from.
void ExpectRecords(ILogTrack& track, DWORD first, const std::vector<TrackPoint>& points, const char* what) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        LogTrackRecord record;
        ASSERT_TRUE(track.ReadRecord(first + static_cast<DWORD>(k), record)) << what << " " << k;
        const TrackPoint& p = points[k];
        EXPECT_TRUE(record.present) << what << " " << k;
        EXPECT_EQ(record.hasPosition, p.fix) << what << " " << k;
        EXPECT_EQ(record.time.GetTime(), RawRecordTime(static_cast<int>(k)).GetTime()) << what << " " << k;
        // The card keeps the Tokyo datum: WGS 84 lies a few thousandths of a degree away.
        EXPECT_NEAR(record.latitude, p.latitude, 0.01) << what << " " << k;
        EXPECT_NEAR(record.longitude, p.longitude, 0.01) << what << " " << k;
        EXPECT_NEAR(record.speedKmh, p.speedKmh, 0.036) << what << " " << k;
        EXPECT_NEAR(record.heading, p.heading, 0.00001) << what << " " << k;
        EXPECT_EQ(record.pulseCount, p.pulses) << what << " " << k;
        EXPECT_EQ(record.pulseHundredths, p.pulseHundredths) << what << " " << k;
    }
}

class LogTracks : public ::testing::Test {
protected:
    void SetUp() override { test_export::DrainThreadQueue(); }
    void TearDown() override { test_export::DrainThreadQueue(); }

    void Load(const std::string& place) {
        data_.CloseSource();
        reader_.Close();
        reader_.ClearRegions();
        BYTE family = 0;
        ASSERT_EQ(test_export::LoadSource(data_, reader_, place, family), 1) << place;
    }
    void TickLogs(std::initializer_list<WORD> logs) {
        for (WORD i : logs) {
            data_.SetLogEntryFlags(i, CPlayData::kEntryMarked);
        }
    }

    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
};

TEST_F(LogTracks, TheCardItsBackupImagesAndItsCopiesGiveTheSameRecords) {
    fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(256));
    // A folder of PC copies holds recordings of both kinds beside its logs.
    const fixtures::RecordedAreaPlace area = card.AddRecordedArea(fixtures::RecordedAreaPlan{});
    fixtures::RecordedAreaPlan eventPlan;
    eventPlan.kind = 2;
    const fixtures::RecordedAreaPlace event = card.AddRecordedArea(eventPlan);
    // Nine records (ten slots, five sectors) with fixes here and there, then five with fixes all
    // along in the next three sectors.
    const std::vector<TrackPoint> first = fixtures::TrackPoints(9, {1, 2, 4, 5, 7});
    const std::vector<TrackPoint> second = fixtures::TrackPoints(5, {0, 1, 2, 3, 4});
    fixtures::AddTrackLog(card, first, 8);
    fixtures::AddTrackLog(card, second);
    card.Write();
    const std::uint32_t log = card.LogStart();
    const fixtures::CardRuns runs = fixtures::RunsOf({area}, {event}, {{log, log + 4}, {log + 5, log + 7}});
    const std::string images = dir_.file("images");
    fixtures::WriteBackupImages(images, card, runs);
    const std::string copies = dir_.file("copies");
    fixtures::WritePcCopies(copies, card, runs);

    for (const std::string& place : {card.path(), images, copies}) {
        Load(place);
        ASSERT_EQ(data_.GetLogCount(), 2) << place;
        TickLogs({0, 1});
        std::unique_ptr<ILogTrack> track = MakeLogTrack(data_, CPlayData::kTypeRawLog);
        ASSERT_NE(track, nullptr) << place;
        EXPECT_EQ(track->GetStartTime().GetTime(), RawRecordTime(0).GetTime()) << place;
        ASSERT_EQ(track->Load(0), 1) << place;
        ASSERT_EQ(track->GetRecordCount(), 14u) << place;
        ExpectRecords(*track, 0, first, place.c_str());
        ExpectRecords(*track, 9, second, place.c_str());
        // The first log's history record names eight pulses a turn.
        EXPECT_EQ(track->GetPulseDivisor(), 8) << place;
        LogTrackRecord past;
        EXPECT_FALSE(track->ReadRecord(14, past));
        EXPECT_FALSE(past.present);
    }
}

TEST_F(LogTracks, OnlyTheTickedLogsAndWithoutATickTheSelectedOne) {
    fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(256));
    fixtures::AddTrackLog(card, fixtures::TrackPoints(9, {0}));
    fixtures::AddTrackLog(card, fixtures::TrackPoints(5, {0}));
    card.Write();
    Load(card.path());
    EXPECT_EQ(MakeLogTrack(data_, CPlayData::kTypeRawLog), nullptr);
    EXPECT_EQ(MakeLogTrack(data_, CPlayData::kTypeRawNormal), nullptr);
    data_.SelectRecording(CPlayData::kTypeRawLog, 1);
    std::unique_ptr<ILogTrack> selected = MakeLogTrack(data_, CPlayData::kTypeRawLog);
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->Load(0), 1);
    EXPECT_EQ(selected->GetRecordCount(), 5u);
    TickLogs({0});
    std::unique_ptr<ILogTrack> ticked = MakeLogTrack(data_, CPlayData::kTypeRawLog);
    ASSERT_EQ(ticked->Load(0), 1);
    EXPECT_EQ(ticked->GetRecordCount(), 9u);
}

TEST_F(LogTracks, ALogOverTheEndOfTheLogAreaReadsWhole) {
    // Sixteen sectors: the filler takes ten, the track's 21 slots go over the end (and over the
    // filler's first records, which leaves a log whose numbers run backwards).
    fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(16));
    card.AddLog(20);
    const std::vector<TrackPoint> points = fixtures::TrackPoints(20, {0, 3, 6, 9, 12, 15, 18, 19});
    fixtures::AddTrackLog(card, points);
    card.Write();
    Load(card.path());
    std::optional<WORD> wrapped;
    for (WORD i = 0; i < data_.GetLogCount(); ++i) {
        const CQLLogList& log = data_.GetLog(i);
        if (log.GetStartRecord().GetSectorNumber() > log.GetEndRecord().GetSectorNumber()) {
            wrapped = i;
        }
    }
    ASSERT_TRUE(wrapped.has_value());
    TickLogs({*wrapped});
    std::unique_ptr<ILogTrack> track = MakeLogTrack(data_, CPlayData::kTypeRawLog);
    ASSERT_EQ(track->Load(0), 1);
    ASSERT_EQ(track->GetRecordCount(), 20u);
    ExpectRecords(*track, 0, points, "wrapped");
}

TEST_F(LogTracks, NumbersThatCannotBeTrueAreNotRead) {
    fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(256));
    fixtures::AddTrackLog(card, fixtures::TrackPoints(9, {0, 1}));
    card.Write();
    struct Case {
        const char* what;
        DWORD lastNumberAfterFirst; // the end record's number, from the first record's
        bool shifted;               // the end record's number lies before the first's
    };
    const Case cases[] = {
        {"the last number before the first", 1, true},
        {"more records than two a sector", 10000, false},
    };
    for (const Case& c : cases) {
        Load(card.path());
        CQLLogList& log = data_.GetRawCard().GetLogList().GetAt(0);
        CLogRecord start = log.GetStartRecord();
        CLogRecord end = log.GetEndRecord();
        const DWORD first = start.GetSampleCounter();
        if (c.shifted) {
            start.SetUInt(CLogRecord::kSampleCounter, first + c.lastNumberAfterFirst);
            end.SetUInt(CLogRecord::kSampleCounter, first);
        } else {
            end.SetUInt(CLogRecord::kSampleCounter, first + c.lastNumberAfterFirst);
        }
        const CUnitArray<CString> files = log.GetFileNames();
        log.SetRecords(start, end);
        for (int f = 0; f < files.GetSize(); ++f) {
            log.AddPiece(files.GetAt(f), 0, 0, 0);
        }
        TickLogs({0});
        std::unique_ptr<ILogTrack> track = MakeLogTrack(data_, CPlayData::kTypeRawLog);
        EXPECT_EQ(track->Load(0), 0) << c.what;
        EXPECT_EQ(track->GetRecordCount(), 0u) << c.what;
    }
}

TEST_F(LogTracks, ACancelStopsTheReading) {
    fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(256));
    fixtures::AddTrackLog(card, fixtures::TrackPoints(9, {0}));
    card.Write();
    Load(card.path());
    TickLogs({0});
    for (UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        std::unique_ptr<ILogTrack> track = MakeLogTrack(data_, CPlayData::kTypeRawLog);
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), message, 0, 0));
        EXPECT_EQ(track->Load(0), message == kMsgCancelJob ? 2 : 4);
        test_export::DrainThreadQueue();
    }
}

TEST_F(LogTracks, TheTickedGpsLogsOfAFileLayoutFolder) {
    fixtures::FileCardFolder folder(dir_.path());
    folder.MakeFolders();
    folder.WriteSetIni(13);
    const std::vector<TrackPoint> first = fixtures::TrackPoints(6, {1, 2, 4});
    const std::vector<TrackPoint> second = fixtures::TrackPoints(3, {0, 1, 2});
    const CTime start(2015, 1, 2, 12, 0, 1);
    fixtures::AddTrackLog(folder, first, start, 1);
    fixtures::AddTrackLog(folder, second, start + CTimeSpan(600), 2);
    Load(dir_.path());
    ASSERT_EQ(data_.GetLogCount(), 2);
    TickLogs({0, 1});
    std::unique_ptr<ILogTrack> track = MakeLogTrack(data_, CPlayData::kTypeFileLog);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetStartTime().GetTime(), start.GetTime());
    ASSERT_EQ(track->Load(0), 1);
    ASSERT_EQ(track->GetRecordCount(), 9u);
    std::vector<TrackPoint> all = first;
    all.insert(all.end(), second.begin(), second.end());
    for (DWORD i = 0; i < 9; ++i) {
        LogTrackRecord record;
        ASSERT_TRUE(track->ReadRecord(i, record));
        const TrackPoint& p = all[i];
        EXPECT_EQ(record.hasPosition, p.fix) << i;
        const CTime expected = (i < 6 ? start : start + CTimeSpan(600)) + CTimeSpan(i < 6 ? i : i - 6);
        EXPECT_EQ(record.time.GetTime(), expected.GetTime()) << i;
        if (p.fix) {
            EXPECT_NEAR(record.latitude, p.latitude, 1e-6) << i;
            EXPECT_NEAR(record.longitude, p.longitude, 1e-6) << i;
            // The sentence carries knots to a tenth.
            EXPECT_NEAR(record.speedKmh, p.speedKmh, 0.1) << i;
            EXPECT_NEAR(record.heading, p.heading, 0.05) << i;
        }
    }
    EXPECT_EQ(track->GetPulseDivisor(), 0);
}

} // namespace
