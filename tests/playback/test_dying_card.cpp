// A dying card: the bundled full-size sample whose drive cannot read a single sector from some point
// to its end, as a card fails that has worn out past a place. A dying card answers a failed read only
// after tens of milliseconds, so the list job must list what lies below the failure with a bounded
// number of failed reads, however large the dead part, and a cancel clicked during the open must end
// it within a few reads.
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/play_data_support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using fixtures::FailingSectors;
using fixtures::SampleCard;

// The failed reads a list job may spend on a card that dies at a place: a search costs reads by the
// doublings of the dead part's length, never a read a sector of it.
constexpr int kMostFailedReads = 1000;
// The reads a job may still make after the cancel arrived during one of them.
constexpr int kReadsAfterCancel = 2;

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/" + SampleCard::kFullSizeImage;
}

// A recording as the list holds it: where each of its areas lies, and when it starts.
struct Listed {
    std::vector<std::pair<DWORD, DWORD>> areas;
    std::int64_t start = 0;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> ListOf(const CUnitArray<CQLRecList>& list) {
    std::vector<Listed> out;
    for (const CQLRecList& entry : list) {
        Listed listed;
        for (const CQLAreaDat& area : entry.GetAreas()) {
            listed.areas.emplace_back(area.GetFirstSector(), area.GetLastSector());
        }
        listed.start = entry.GetStartFrameTime().GetTime();
        out.push_back(listed);
    }
    return out;
}

// The recordings of list that begin below sector.
std::vector<Listed> StartingBelow(const std::vector<Listed>& list, DWORD sector) {
    std::vector<Listed> out;
    for (const Listed& entry : list) {
        if (!entry.areas.empty() && entry.areas.front().first < sector) {
            out.push_back(entry);
        }
    }
    return out;
}

bool WhollyBelow(const Listed& entry, DWORD sector) {
    for (const auto& [first, last] : entry.areas) {
        if (first >= sector || last >= sector) {
            return false;
        }
    }
    return true;
}

// Each recording that begins below the failure is listed from where it begins, and whole when
// it ends below the failure too; nothing else is listed.
void ExpectListedBelow(const std::vector<Listed>& listed, const std::vector<Listed>& intact, DWORD from,
                       const std::string& what) {
    const std::vector<Listed> below = StartingBelow(intact, from);
    ASSERT_EQ(listed.size(), below.size()) << what;
    for (std::size_t i = 0; i < below.size(); ++i) {
        if (WhollyBelow(below[i], from)) {
            EXPECT_TRUE(listed[i] == below[i]) << what << ", recording " << i;
            continue;
        }
        ASSERT_FALSE(listed[i].areas.empty()) << what << ", recording " << i;
        EXPECT_EQ(listed[i].areas.front().first, below[i].areas.front().first) << what << ", recording " << i;
        EXPECT_LT(listed[i].areas.back().second, from) << what << ", recording " << i;
        EXPECT_EQ(listed[i].start, below[i].start) << what << ", recording " << i;
    }
}

class DyingCard : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::DrainQueue();
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(SampleImage()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        intactNormal_ = ListOf(data.GetRawCard().GetNormalList());
        intactEvents_ = ListOf(data.GetRawCard().GetEventList());
        intactLogs_ = data.GetRawCard().GetLogList().GetSize();
        ASSERT_GT(intactLogs_, 0);
        ASSERT_EQ(intactNormal_.size(), static_cast<std::size_t>(SampleCard::kRawNormalRecordings));
        ASSERT_EQ(intactEvents_.size(), static_cast<std::size_t>(SampleCard::kEventRecordings));
    }
    void TearDown() override { fixtures::DrainQueue(); }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    std::vector<Listed> intactNormal_;
    std::vector<Listed> intactEvents_;
    int intactLogs_ = 0;
};

TEST_F(DyingCard, TheListJobListsWhatLiesBelowTheFailureInBoundedReads) {
    struct Case {
        const char* what;
        DWORD from;         // the first sector the drive cannot read; it fails to the card's end
        std::size_t normal; // continuous recordings that begin below it
        std::size_t events; // event recordings that begin below it
        bool logs;          // whether the logs lie below it
    };
    const Case cases[] = {
        {"inside the third continuous recording", 945000, 3, 0, false},
        {"inside the first event recording", 11852000, SampleCard::kRawNormalRecordings, 1, false},
        {"in the log ring after its records", 16690900, SampleCard::kRawNormalRecordings,
         SampleCard::kEventRecordings, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(StartingBelow(intactNormal_, c.from).size(), c.normal) << c.what;
        ASSERT_EQ(StartingBelow(intactEvents_, c.from).size(), c.events) << c.what;

        const FailingSectors failing(SampleImage(), c.from, SampleCard::kFullSizeSectors - 1, EIO);
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(SampleImage()), 1, CRawCardData::kCardSource, &reader);
        EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1) << c.what;
        EXPECT_GT(failing.FailedReads(), 0) << c.what << ": the reads never reached the failure";
        EXPECT_LE(failing.FailedReads(), kMostFailedReads) << c.what;
        ExpectListedBelow(ListOf(data.GetRawCard().GetNormalList()), intactNormal_, c.from,
                          std::string(c.what) + ", continuous");
        ExpectListedBelow(ListOf(data.GetRawCard().GetEventList()), intactEvents_, c.from,
                          std::string(c.what) + ", events");
        EXPECT_EQ(data.GetRawCard().GetLogList().GetSize(), c.logs ? intactLogs_ : 0) << c.what;
        EXPECT_GT(data.GetRawCard().GetFailedLoadReads(), 0u) << c.what;
        fixtures::DrainQueue();
    }
}

// The progress dialog's cancel (or the abort of a closing window) is a message on the job worker's
// queue; here it arrives while a read of the dead part is under way, at the first failed read or
// deep into the searches, and the job ends within a few reads with the code of the message.
TEST_F(DyingCard, ACancelDuringTheOpenEndsTheJobWithinAFewReads) {
    struct Case {
        const char* what;
        DWORD from;
        UINT message;
        int atFailedRead; // the failed read during which the message arrives
        int result;
    };
    const Case cases[] = {
        {"cancel at the first failed read", 945000, kMsgCancelJob, 1, 2},
        {"abort at the first failed read", 945000, kMsgAbortJob, 1, 4},
        {"cancel while the search is stepping over the dead part", 945000, kMsgCancelJob, 40, 2},
        {"cancel at the first failed read of the event ring", 11852000, kMsgCancelJob, 1, 2},
        {"cancel while the event ring's search is stepping over the dead part", 11852000, kMsgCancelJob, 25,
         2},
        {"cancel while the log ring's search is stepping over the dead part", 16690900, kMsgCancelJob, 25, 2},
    };
    const ThreadId worker = GetCurrentThreadId();
    for (const Case& c : cases) {
        FailingSectors failing(SampleImage(), c.from, SampleCard::kFullSizeSectors - 1, EIO);
        int postedAt = 0;
        failing.SetFailedReadHook([&](int failed) {
            if (failed == c.atFailedRead) {
                postedAt = failed;
                PostThreadMessage(worker, c.message, 0, 0);
            }
        });
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(SampleImage()), 1, CRawCardData::kCardSource, &reader);
        EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), c.result) << c.what;
        ASSERT_EQ(postedAt, c.atFailedRead) << c.what << ": the job never made that many failed reads";
        EXPECT_LE(failing.FailedReads() - postedAt, kReadsAfterCancel) << c.what;
        fixtures::DrainQueue();
    }
}

} // namespace
