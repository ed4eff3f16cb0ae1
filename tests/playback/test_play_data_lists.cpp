// The lists of the data set: each kind of source (a card image, the same card as backup images and
// as PC copies, a file-layout folder) loaded through the list job into the five text columns, the
// flags and queries the window uses on them, and what cancel, abort and failed loads leave.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/app_messages.h"
#include "platform/core/index_error.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/recording_window.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/fixtures/three_sources.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// Runs a window's messages at once on the thread that posts them, so that a test can answer a
// progress post (with a cancel, as the progress dialog would) while the load goes on.
class InlineDispatcher : public IWindowDispatcher {
public:
    bool Post(std::function<void()> call) override {
        call();
        return true;
    }
    bool IsOwnerThread() const override { return true; }
};

// The progress window of a load: records the progress values posted to it.
class ProgressWindow {
public:
    ProgressWindow() : window_(std::make_shared<InlineDispatcher>()) {}

    HWND hwnd() const { return window_.hwnd(); }
    std::vector<WPARAM> Values() const {
        std::vector<WPARAM> values;
        for (const fixtures::RecordedMessage& m : window_.Messages()) {
            if (m.message == kMsgProgress) {
                values.push_back(m.wParam);
            }
        }
        return values;
    }
    // Posts message to the loading thread when progress value arrives.
    void StopAt(WPARAM value, UINT message) {
        window_.SetHandler([value, message](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            if (msg == kMsgProgress && wParam == value) {
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
            return 0;
        });
    }

    void Forget() { window_.SetHandler(nullptr); }

private:
    fixtures::RecordingWindow window_;
};

// The five columns of every entry of a list.
using Rows = std::vector<std::vector<std::string>>;

Rows RowsOf(const CPlayData& data, BYTE type) {
    Rows rows;
    for (WORD i = 0; i < data.GetListCount(type); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < CPlayData::kColumnCount; ++c) {
            row.push_back(data.GetEntryText(type, i, c).ToUtf8());
        }
        rows.push_back(row);
    }
    return rows;
}

CardImage::Options ListedCard() {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 1600;
    options.eventSectors = 800;
    options.logSectors = 256;
    return options;
}

class PlayDataLists : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }

    // Classifies the place as the open command does, sets up job 1 and runs its body here.
    int Load(const std::string& place) {
        CSourceInfo source;
        EXPECT_EQ(source.ClassifySource(CString::FromUtf8(place.c_str())), 1) << place;
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, source, reader_);
        family_ = setup.family;
        data_.SetProgressWindow(progress_.hwnd());
        return data_.RunJob(setup.jobType, setup.family);
    }

    // A card with twelve one-area normal recordings, two events and two logs.
    void BuildCard() {
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), ListedCard());
        RecordedAreaPlan plan;
        plan.frames = 2;
        for (int i = 0; i < 12; ++i) {
            normal_.push_back(card_->AddRecordedArea(plan));
        }
        RecordedAreaPlan event = plan;
        event.kind = 2;
        event.frames = 3;
        event.name = "CARD-EVENT";
        event.secondName = "DEV9";
        events_.push_back(card_->AddRecordedArea(event));
        events_.push_back(card_->AddRecordedArea(event));
        card_->AddLog(30);
        card_->AddLog(20);
        logEnd_ = card_->LogStart() + 24;
        card_->Write();
    }

    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
    ProgressWindow progress_;
    BYTE family_ = 0;
    std::unique_ptr<CardImage> card_;
    std::vector<RecordedAreaPlace> normal_;
    std::vector<RecordedAreaPlace> events_;
    std::uint32_t logEnd_ = 0;
};

TEST_F(PlayDataLists, AFreshDataSetHoldsNothing) {
    EXPECT_EQ(data_.GetModel(), -1);
    EXPECT_EQ(data_.GetModelCode(), 0u);
    for (BYTE type : {0x10, 0x11, 0x12, 0x14, 0x21, 0x22, 0x24}) {
        EXPECT_EQ(data_.GetListCount(type), 0) << int(type);
    }
    EXPECT_TRUE(data_.GetSourcePath().IsEmpty());
    EXPECT_FALSE(data_.IsSourceCard());
    EXPECT_EQ(data_.GetFamily(), 0);
    EXPECT_EQ(data_.GetScaleMask(), 3);
    EXPECT_TRUE(data_.GetEntryText(0x13, 0, 0).IsEmpty());
    EXPECT_THROW(data_.GetEntryText(0x11, 0, 0), CIndexError);
    EXPECT_THROW(data_.GetEntryStartTime(0, 0x11), CIndexError);
}

TEST_F(PlayDataLists, ACardImageLoadsIntoTheFiveColumnsOfEachList) {
    BuildCard();
    ASSERT_EQ(Load(card_->path()), 1);
    EXPECT_EQ(family_, kFamilyRaw);
    EXPECT_TRUE(data_.HasRawContent());
    EXPECT_TRUE(data_.IsSourceCard());
    EXPECT_EQ(data_.GetSourcePath(), CString::FromUtf8(card_->path().c_str()));
    EXPECT_EQ(data_.GetModel(), 45);
    EXPECT_EQ(data_.GetModelCode(), FindCardModelByNumber(45)->modelCode);
    EXPECT_EQ(data_.GetChannelCount(), 1);

    ASSERT_EQ(data_.GetNormalCount(), 12);
    const Rows normal = RowsOf(data_, 0x11);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(normal[i][0], std::to_string(i + 1));
        EXPECT_EQ(normal[i][1],
                  data_.GetEntryStartTime(static_cast<WORD>(i), 0x11).Format("%Y/%m/%d %H:%M:%S").str());
        EXPECT_EQ(normal[i][3], "SET01");
        EXPECT_EQ(normal[i][4], "CARDID-0001");
        EXPECT_EQ(data_.GetNormalEntryFlags(static_cast<WORD>(i)), 0);
    }
    // The recorder wrote them one minute apart from 09:01 on 2024-05-17, two frames each.
    EXPECT_EQ(normal[0][1], "2024/05/17 09:01:00");
    EXPECT_EQ(normal[11][1], "2024/05/17 09:12:00");
    EXPECT_EQ(normal[11][2], "0秒");
    EXPECT_EQ(data_.GetNormalEntryCaption(11).ToUtf8(), "2024/05/17 09:12:00 [0秒]");

    ASSERT_EQ(data_.GetEventCount(), 2);
    const Rows events = RowsOf(data_, 0x12);
    EXPECT_EQ(events[1][0], "2");
    EXPECT_EQ(events[1][2], data_.GetRawCard().GetEventList().GetAt(1).GetLabel().ToUtf8());
    EXPECT_EQ(events[1][3], "DEV9");
    EXPECT_EQ(events[1][4], "CARD-EVENT");

    ASSERT_EQ(data_.GetLogCount(), 2);
    const Rows logs = RowsOf(data_, 0x14);
    EXPECT_EQ(logs[0][2], data_.GetRawCard().FormatDuration(0, CRawCardData::kLogList).ToUtf8());
    EXPECT_EQ(logs[0][3], "");
    EXPECT_EQ(logs[0][4], "LOG");
    EXPECT_EQ(data_.GetLogEntryCaption(1).ToUtf8(), logs[1][1] + " [" + logs[1][2] + "]");

    // Progress 4 after the normal list and 5 after the event list, after the loader's own.
    const std::vector<WPARAM> posted = progress_.Values();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[posted.size() - 2], CPlayData::kProgressNormalListBuilt);
    EXPECT_EQ(posted.back(), CPlayData::kProgressEventListBuilt);
}

TEST_F(PlayDataLists, TheSameCardShowsTheSameListsAsBackupImagesAndAsPcCopies) {
    BuildCard();
    ASSERT_EQ(Load(card_->path()), 1);
    const Rows normal = RowsOf(data_, 0x11);
    const Rows events = RowsOf(data_, 0x12);
    const Rows logs = RowsOf(data_, 0x14);

    // Each log copied on its own: the first log's 30 records fill 15 sectors.
    const fixtures::CardRuns runs = fixtures::RunsOf(
        normal_, events_, {{card_->LogStart(), card_->LogStart() + 14}, {card_->LogStart() + 15, logEnd_}});
    const std::string images = dir_.file("images");
    fixtures::WriteBackupImages(images, *card_, runs);
    const std::string copies = dir_.file("copies");
    fixtures::WritePcCopies(copies, *card_, runs);

    struct Case {
        const char* what;
        std::string place;
        BYTE kind;
    };
    for (const Case& c : {Case{"backup images", images, CRawCardData::kBackupSource},
                          Case{"PC copies", copies, CRawCardData::kCopySource}}) {
        // The window closes the old source and empties the reader before it opens another.
        data_.CloseSource();
        reader_.Close();
        reader_.ClearRegions();
        ASSERT_EQ(Load(c.place), 1) << c.what;
        EXPECT_EQ(data_.GetRawSourceKind(), c.kind) << c.what;
        EXPECT_FALSE(data_.IsSourceCard()) << c.what;
        EXPECT_EQ(data_.GetSourcePath(), CString::FromUtf8(c.place.c_str())) << c.what;
        EXPECT_EQ(RowsOf(data_, 0x11), normal) << c.what;
        EXPECT_EQ(RowsOf(data_, 0x12), events) << c.what;
        EXPECT_EQ(RowsOf(data_, 0x14), logs) << c.what;
    }
}

TEST_F(PlayDataLists, AFileLayoutFolderLoadsItsRecordingsAndLogs) {
    fixtures::FileCardFolder folder(dir_.path());
    folder.MakeFolders();
    folder.WriteSetIni(13);
    fixtures::AddTwoRecordingsTwoEventsAndALog(folder);
    const CTime noon(2015, 1, 2, 12, 0, 0);

    ASSERT_EQ(Load(dir_.path()), 1);
    EXPECT_EQ(family_, kFamilyFile);
    EXPECT_TRUE(data_.HasFileContent());
    EXPECT_FALSE(data_.IsSourceCard());
    EXPECT_EQ(data_.GetSourcePath(), CString::FromUtf8(dir_.path().c_str()));
    EXPECT_EQ(data_.GetModel(), 13);
    EXPECT_EQ(data_.GetModelCode(), 0x545u);

    const Rows normal = RowsOf(data_, 0x21);
    ASSERT_EQ(normal.size(), 2u);
    // Its 45 frames at 15 a second are stamped 2 s apart: the list gives that gap, as the report
    // counts it.
    EXPECT_EQ(normal[0], (std::vector<std::string>{"1", "2015/01/02 12:00:00", "2秒", "機器A", "SD-77"}));
    EXPECT_EQ(data_.GetEntryLength(0, 0x21), 2);
    EXPECT_EQ(normal[1][1], "2015/01/02 12:10:00");
    const Rows events = RowsOf(data_, 0x22);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][2], "衝撃");
    EXPECT_EQ(events[1][2], "ワンタッチ");
    EXPECT_EQ(data_.GetEventEntryCaption(0).ToUtf8(), "2015/01/02 12:00:30 [衝撃]");
    const Rows logs = RowsOf(data_, 0x24);
    ASSERT_EQ(logs.size(), 1u);
    // 150 s: two whole minutes, the seconds over them cut off.
    EXPECT_EQ(logs[0], (std::vector<std::string>{"1", "2015/01/02 12:00:01", "2分", "ドライバー", "B"}));
    EXPECT_EQ(data_.GetEntryStartTime(0, 0x24), noon + CTimeSpan(1));
    EXPECT_EQ(data_.GetEntryEndTime(0, 0x24), noon + CTimeSpan(150));
    EXPECT_EQ(data_.GetEntryLength(0, 0x24), 150);
    EXPECT_EQ(data_.GetEntryLength(1, 0x21), 0);

    // The trigger filter marks the events that share a bit with the mask and keeps the ticks.
    data_.SetEventEntryChecked(1, 1);
    struct Filter {
        BYTE family;
        DWORD mask;
        BYTE first;
        BYTE second;
    };
    for (const Filter& f :
         {Filter{0x20, 0x1, 0x2, 0x1}, Filter{0x20, 0x200, 0x0, 0x3}, Filter{0x20, 0xFFFF, 0x2, 0x3},
          Filter{0x10, 0xFFFF, 0x0, 0x1}, Filter{0x30, 0xFFFF, 0x0, 0x1}}) {
        EXPECT_TRUE(data_.MarkEventsByType(f.family, f.mask));
        EXPECT_EQ(data_.GetEventEntryFlags(0), f.first) << int(f.family) << " " << f.mask;
        EXPECT_EQ(data_.GetEventEntryFlags(1), f.second) << int(f.family) << " " << f.mask;
    }
    EXPECT_EQ(data_.GetEventWordUnion(0x20), 0u);
}

TEST_F(PlayDataLists, AnEmptyCardLoadsEmptyListsAndStillReportsItsProgress) {
    CardImage card(dir_.file("empty.img"), ListedCard());
    card.Write();
    ASSERT_EQ(Load(card.path()), 1);
    EXPECT_EQ(data_.GetNormalCount() + data_.GetEventCount() + data_.GetLogCount(), 0);
    EXPECT_TRUE(data_.HasRawContent());
    EXPECT_EQ(data_.GetModel(), 45);
    const std::vector<WPARAM> posted = progress_.Values();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[posted.size() - 2], 4u);
    EXPECT_EQ(posted.back(), 5u);
}

TEST_F(PlayDataLists, EntryQueriesAndFlagsStayInsideTheirLists) {
    BuildCard();
    ASSERT_EQ(Load(card_->path()), 1);
    const WORD count = data_.GetNormalCount();
    EXPECT_THROW(data_.GetEntryStartTime(count, 0x11), CIndexError);
    EXPECT_THROW(data_.GetNormalEntryFlags(count), CIndexError);
    EXPECT_THROW(data_.SetLogEntryFlags(data_.GetLogCount(), 1), CIndexError);
    EXPECT_THROW(data_.GetEventEntryCaption(data_.GetEventCount()), CIndexError);
    EXPECT_THROW(data_.GetEntryText(0x11, 0, CPlayData::kColumnCount), CIndexError);
    EXPECT_THROW(data_.SelectRecording(0x12, data_.GetEventCount()), CIndexError);
    // File-layout lists are empty while a raw-layout source is loaded.
    EXPECT_THROW(data_.GetEntryStartTime(0, 0x21), CIndexError);
    EXPECT_EQ(data_.GetEntryStartTime(0, 0x13), CTime());
    EXPECT_EQ(data_.GetEntryLength(0, 0x10), 0);

    EXPECT_TRUE(data_.SetNormalEntryFlags(3, 1));
    EXPECT_TRUE(data_.SetLogEntryFlags(1, 1));
    EXPECT_EQ(data_.GetNormalEntryFlags(3), 1);
    EXPECT_EQ(data_.GetNormalEntryFlags(2), 0);
    EXPECT_EQ(data_.GetLogEntryFlags(1), 1);
    EXPECT_TRUE(data_.MarkEventsByType(0x10, 0xFFFFFFFF));
    const BYTE filtered = data_.GetEventEntryFlags(0);
    EXPECT_TRUE(data_.SetEventEntryChecked(0, 1));
    EXPECT_EQ(data_.GetEventEntryFlags(0), filtered | 1);
    EXPECT_TRUE(data_.SetEventEntryChecked(0, 0));
    EXPECT_EQ(data_.GetEventEntryFlags(0), filtered);

    EXPECT_TRUE(data_.SelectRecording(0x11, 11));
    EXPECT_EQ(data_.GetListKind(), 1);
    EXPECT_EQ(data_.GetSelectedIndex(), 11);
}

TEST_F(PlayDataLists, CloseSourceEmptiesEverythingButTheModel) {
    BuildCard();
    ASSERT_EQ(Load(card_->path()), 1);
    EXPECT_TRUE(data_.CloseSource());
    for (BYTE type : {0x10, 0x11, 0x12, 0x14}) {
        EXPECT_EQ(data_.GetListCount(type), 0);
    }
    EXPECT_EQ(data_.GetChannelCount(), 0);
    EXPECT_EQ(data_.GetFamily(), 0);
    EXPECT_FALSE(data_.HasRawContent());
    EXPECT_FALSE(data_.IsSourceCard());
    EXPECT_TRUE(data_.GetSourcePath().IsEmpty());
    EXPECT_EQ(data_.GetRawCard().GetNormalList().GetSize(), 0);
    EXPECT_THROW(data_.GetNormalEntryCaption(0), CIndexError);
    EXPECT_EQ(data_.GetModel(), 45);
}

TEST_F(PlayDataLists, ReadingTheSameSourceAgainGivesTheSameLists) {
    BuildCard();
    ASSERT_EQ(Load(card_->path()), 1);
    const Rows normal = RowsOf(data_, 0x11);
    const Rows logs = RowsOf(data_, 0x14);
    data_.SetNormalEntryFlags(0, 1);
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadJob(data_, kFamilyRaw, reader_);
    ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
    EXPECT_EQ(RowsOf(data_, 0x11), normal);
    EXPECT_EQ(RowsOf(data_, 0x14), logs);
    EXPECT_EQ(data_.GetRawCard().GetNormalList().GetSize(), 12);
    EXPECT_EQ(data_.GetNormalEntryFlags(0), 0);
}

// Cancel and abort reach the load at its start or in its middle (the progress window answers a
// post of the loader with the message, as the progress dialog does). Either way the job ends with
// the message's code and the data set lists nothing of the source.
TEST_F(PlayDataLists, CancelAndAbortLeaveNoListsBehind) {
    BuildCard();
    fixtures::FileCardFolder folder(dir_.file("files"));
    folder.MakeFolders();
    fixtures::RecordingPlan recording;
    recording.start = CTime(2015, 1, 2, 12, 0, 0);
    recording.frames = 15;
    recording.width = 64;
    recording.height = 48;
    folder.AddRecording(recording);
    recording.event = true;
    folder.AddRecording(recording);

    struct Case {
        const char* what;
        std::string place;
        WPARAM stopAt; // 0: the message is queued before the job starts
    };
    const Case cases[] = {
        {"card, before", card_->path(), 0},
        {"card, while its regions are read", card_->path(), 20},
        {"file layout, before", folder.root(), 0},
        {"file layout, after the normal recordings", folder.root(), 1},
    };
    for (const Case& c : cases) {
        for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
            const int expected = message == kMsgCancelJob ? 2 : 4;
            data_.CloseSource();
            reader_.Close();
            reader_.ClearRegions();
            if (c.stopAt == 0) {
                ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), message, 0, 0));
            } else {
                progress_.StopAt(c.stopAt, message);
            }
            EXPECT_EQ(Load(c.place), expected) << c.what;
            progress_.Forget();
            fixtures::DrainQueue();
            for (BYTE type : {0x10, 0x11, 0x12, 0x14}) {
                EXPECT_EQ(data_.GetListCount(type), 0) << c.what;
            }
            EXPECT_FALSE(data_.HasRawContent()) << c.what;
            EXPECT_FALSE(data_.HasFileContent()) << c.what;
            EXPECT_EQ(data_.GetRawCard().GetNormalList().GetSize(), 0) << c.what;
            EXPECT_EQ(data_.GetFileCard().GetNormalCount(), 0) << c.what;
            EXPECT_THROW(data_.GetEntryStartTime(0, family_ | 1), CIndexError) << c.what;
            EXPECT_EQ(data_.GetModel(), -1) << c.what;
        }
    }
    // The data set loads the card normally afterwards.
    data_.CloseSource();
    reader_.ClearRegions();
    EXPECT_EQ(Load(card_->path()), 1);
    EXPECT_EQ(data_.GetNormalCount(), 12);
}

TEST_F(PlayDataLists, SourcesThatHoldNothingLoadNothing) {
    const std::string empty = dir_.file("empty");
    std::filesystem::create_directories(empty);
    CardImage broken(dir_.file("broken.img"), [] {
        CardImage::Options options = ListedCard();
        options.checksumShift = 3;
        return options;
    }());
    broken.AddRecordedArea(RecordedAreaPlan{});
    broken.Write();

    struct Case {
        const char* what;
        BYTE kind;
        std::string place;
        WORD files;
    };
    const Case cases[] = {
        {"a card whose format block fails its checksum", CRawCardData::kCardSource, broken.path(), 0},
        {"a backup folder without images", CRawCardData::kBackupSource, empty, 3},
        {"a copy folder without copies", CRawCardData::kCopySource, empty, 3},
        {"a folder counted empty", CRawCardData::kBackupSource, empty, 0},
        {"no source kind", 0, empty, 3},
    };
    for (const Case& c : cases) {
        data_.CloseSource();
        reader_.ClearRegions();
        data_.SetRawSourceInfo(CString::FromUtf8(c.place.c_str()), c.files, c.kind, &reader_);
        EXPECT_EQ(data_.RunJob(CPlayData::kJobListRead, kFamilyRaw), 0) << c.what;
        EXPECT_EQ(data_.GetNormalCount(), 0) << c.what;
        EXPECT_FALSE(data_.HasRawContent()) << c.what;
    }
    // Without a reader nothing is read at all.
    data_.SetRawSourceInfo(CString::FromUtf8(broken.path().c_str()), 0, CRawCardData::kCardSource, nullptr);
    EXPECT_EQ(data_.RunJob(CPlayData::kJobListRead, kFamilyRaw), 0);
}

TEST_F(PlayDataLists, OnlyTheListJobOfAKnownFamilyRuns) {
    BuildCard();
    CSourceInfo source;
    ASSERT_EQ(source.ClassifySource(CString::FromUtf8(card_->path().c_str())), 1);
    CProgressJobSetup::SetupListReadFromSource(data_, source, reader_);
    EXPECT_EQ(data_.RunJob(1, 0x30), CPlayData::kJobNotRun);
    // Jobs 2, 3, 17, 18 and 26 open, summarise and extract (their own tests show it); the others
    // are not the data set's.
    for (BYTE job : {4, 5, 19, 27}) {
        EXPECT_EQ(data_.RunJob(job, 0x10), CPlayData::kJobNotRun) << int(job);
    }
    // Without the log list selected there is no history to open.
    EXPECT_EQ(data_.RunJob(3, 0x10), 0);
    EXPECT_EQ(data_.GetNormalCount(), 0);
    EXPECT_EQ(data_.RunJob(1, 0x10), 1);
}

} // namespace
