// The backups of a card whose continuous ring the recorder filled and wrapped in the middle of a
// recording: one recording runs over the end of the ring and goes on at its start, and the newest
// pass overwrote the start of the oldest recording, of which only its last frames are left; an
// event recording runs over the end of the event ring as well. Every backup form of the card, and
// of a folder of its backup images, finishes and keeps every recording the card lists: the ones
// over a ring's end whole, the oldest with what is left.
#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/property_csv.h"
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "records/chunk_header.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/export_frames.h"
#include "tests/backup/folder_sets.h"
#include "tests/export/avi_file_check.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/ring_end_places.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// One run of an image file's entry table, in card bytes.
struct WrappedImageRun {
    std::string image;
    std::uint64_t start = 0;
    std::uint64_t end = 0; // inclusive
};

// The content runs of every image file of a job folder, read with the test's own peeks.
std::vector<WrappedImageRun> RunsOfImages(const std::string& job) {
    std::vector<WrappedImageRun> runs;
    for (const std::string& path : backup_test::Entries(job)) {
        Bytes bytes = backup_test::ReadWholeFile(path);
        if (bytes.size() < 48) {
            ADD_FAILURE() << path << " is no backup image";
            continue;
        }
        const auto u64 = [&](std::size_t at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) {
                v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
            }
            return v;
        };
        const BYTE key = kBackupScrambleTable[bytes[22]];
        const std::uint64_t count = u64(24);
        for (std::size_t i = 48; i < 48 + 32 * count && i < bytes.size(); ++i) {
            bytes[i] ^= key;
        }
        for (std::uint64_t e = 0; e < count; ++e) {
            runs.push_back({fs::path(path).filename().string(), u64(48 + 32 * e), u64(48 + 32 * e + 8)});
        }
    }
    return runs;
}

// What the lists show of a recording or log.
struct WrappedShown {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int32_t frames = 0;
    bool operator==(const WrappedShown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WrappedShown& s) {
    return out << "{" << s.start << ", " << s.length << " s, " << s.frames << " frames}";
}

std::vector<WrappedShown> ShownOfList(const CUnitArray<CQLRecList>& list) {
    std::vector<WrappedShown> out;
    for (const CQLRecList& r : list) {
        out.push_back({r.GetStartFrameTime().GetTime(), r.GetDuration(), r.GetFrameTotal()});
    }
    return out;
}

std::vector<WrappedShown> ShownOfList(const CUnitArray<CQLLogList>& list) {
    std::vector<WrappedShown> out;
    for (const CQLLogList& l : list) {
        out.push_back({l.GetStartTime().GetTime(), l.GetDuration(),
                       static_cast<std::int32_t>(l.GetEndRecord().GetSampleCounter() -
                                                 l.GetStartRecord().GetSampleCounter() + 1)});
    }
    return out;
}

class WrappedRingBackup : public ::testing::Test {
protected:
    void SetUp() override {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 1200;
        options.eventSectors = 800;
        options.logSectors = 256;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        RecordedAreaPlan plan;
        plan.frames = 10;
        // A jolt in the middle of each continuous recording, for the acceleration extraction.
        plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
            block.frameInfo.accelX = static_cast<std::int16_t>(frame == 5 ? 3000 : 0);
        };
        std::vector<RecordedAreaPlace> places;
        // The first pass fills the ring and its last recording runs over the ring's end; the
        // second pass overwrites the start of the oldest recordings.
        int base = 0;
        while (places.empty() || !places.back().wrapped) {
            if (places.size() >= 3 && places.back().lastSector + 150 > card_->NormalEnd()) {
                card_->SetNextSector(1, card_->NormalEnd() - 30);
                // The recording over the ring's end spans two minutes of the recorder's clock from
                // an even minute, so that the acceleration extraction keeps it as one piece.
                base = 120 * static_cast<int>(places.size() + 1);
                plan.clockSecond = [base](int i) { return base + (i == 9 ? 119 : 13 * i); };
            }
            places.push_back(card_->AddRecordedArea(plan));
        }
        plan.clockSecond = {};
        wrappedFirst_ = places.back().firstSector;
        wrappedLast_ = places.back().lastSector;
        ASSERT_LT(wrappedLast_, wrappedFirst_);
        for (int i = 0; i < 3; ++i) {
            plan.frames = i == 2 ? 6 : 10;
            plan.startSecond = base + 180 + 60 * i;
            places.push_back(card_->AddRecordedArea(plan));
        }
        plan.startSecond.reset();
        RecordedAreaPlan event = plan;
        event.frameValues = {};
        event.kind = 2;
        event.frames = 4;
        // The second event recording runs over the end of the event ring: its first frame before
        // the ring's end, the others at the ring's start.
        card_->SetNextSector(2, card_->EventStart() + 400);
        card_->AddRecordedArea(event);
        card_->SetNextSector(2, card_->EventEnd() - 12);
        ASSERT_TRUE(card_->AddRecordedArea(event).wrapped);
        card_->AddLog(40);
        card_->AddLog(21);
        card_->Write();
        ASSERT_EQ(LoadCard(cardData_, cardReader_, card_->path(), CRawCardData::kCardSource), 1);
        ASSERT_EQ(cardData_.GetEventCount(), 2);
        ASSERT_TRUE(cardData_.GetEventRecording(1).GetAreas()[0].RunsOverRingEnd());
        ASSERT_EQ(cardData_.GetLogCount(), 2);
        for (WORD i = 0; i < cardData_.GetNormalCount(); ++i) {
            const CQLRecList& recording = cardData_.GetNormalRecording(i);
            if (recording.GetAreas()[0].RunsOverRingEnd()) {
                wrapped_ = i;
            }
        }
        // The card lists the recording over the ring's end with all its frames, and the oldest
        // with the frames the newest pass left of it.
        ASSERT_GE(wrapped_, 1);
        EXPECT_EQ(cardData_.GetNormalRecording(static_cast<WORD>(wrapped_)).GetFrameTotal(), 10);
        ASSERT_GT(cardData_.GetNormalRecording(0).GetAreas()[0].GetFirstFrameId(), 0u);
        ASSERT_LT(cardData_.GetNormalRecording(0).GetFrameTotal(), 10);
    }
    void TearDown() override { backup_test::DrainQueue(); }

    static BYTE LoadCard(CPlayData& data, CCardReader& reader, const std::string& place, BYTE kind) {
        data.SetRawSourceInfo(CString::FromUtf8(place), 1, kind, &reader);
        return data.LoadListsRaw();
    }

    // The source loaded again from a job folder of images lists what the card lists, and every
    // recording gives the card's frames.
    void ExpectSameAsCard(CPlayData& copy, CCardReader& copyReader) {
        EXPECT_EQ(ShownOfList(copy.GetRawCard().GetNormalList()),
                  ShownOfList(cardData_.GetRawCard().GetNormalList()));
        EXPECT_EQ(ShownOfList(copy.GetRawCard().GetEventList()),
                  ShownOfList(cardData_.GetRawCard().GetEventList()));
        EXPECT_EQ(ShownOfList(copy.GetRawCard().GetLogList()),
                  ShownOfList(cardData_.GetRawCard().GetLogList()));
        for (WORD i = 0; i < cardData_.GetNormalCount() && i < copy.GetNormalCount(); ++i) {
            const std::vector<Bytes> frames =
                backup_test::ExportFramesOf(cardData_.GetNormalRecording(i), cardReader_);
            EXPECT_EQ(frames.size(),
                      static_cast<std::size_t>(cardData_.GetNormalRecording(i).GetFrameTotal()))
                << i;
            EXPECT_TRUE(backup_test::ExportFramesOf(copy.GetNormalRecording(i), copyReader) == frames)
                << "normal " << i;
        }
        for (WORD i = 0; i < cardData_.GetEventCount() && i < copy.GetEventCount(); ++i) {
            EXPECT_TRUE(backup_test::ExportFramesOf(copy.GetEventRecording(i), copyReader) ==
                        backup_test::ExportFramesOf(cardData_.GetEventRecording(i), cardReader_))
                << "event " << i;
        }
    }

    // The image-file backup of a loaded source into a new folder: its one job folder.
    std::string ImageBackupOf(CPlayData& data, CCardReader& reader, const std::string& name) {
        const std::string out = dir_.file(name);
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteImageBackup(backup_test::EverythingOf(data, reader, out)), kResultDone);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{});
        const std::vector<std::string> jobs = backup_test::Entries(out);
        EXPECT_EQ(jobs.size(), 1u);
        return jobs.empty() ? std::string() : jobs[0];
    }

    // PC copies of every listed recording's area (the one over the ring's end goes on at the
    // ring's start) and of a log: the folder.
    std::string CopiesOfCard() {
        const std::string copies = dir_.file("copies");
        int index = 0;
        for (const bool event : {false, true}) {
            const WORD count = event ? cardData_.GetEventCount() : cardData_.GetNormalCount();
            for (WORD i = 0; i < count; ++i) {
                const CQLAreaDat& area =
                    (event ? cardData_.GetEventRecording(i) : cardData_.GetNormalRecording(i)).GetAreas()[0];
                fixtures::WriteCopyFile(fixtures::CopySubFolder(copies, event ? "event" : "normal") + "/" +
                                            fixtures::CopyFileName(index++, ".qfd"),
                                        fixtures::CardRun(*card_, area.GetFirstSector(), area.GetLastSector(),
                                                          event ? card_->EventStart() : card_->NormalStart(),
                                                          event ? card_->EventEnd() : card_->NormalEnd()));
            }
        }
        const auto logFirst = static_cast<std::uint32_t>(cardData_.GetLog(0).GetFirstRecordCheckValue());
        const auto logLast = static_cast<std::uint32_t>(cardData_.GetLog(0).GetEndIndex());
        fixtures::WriteCopyFile(
            fixtures::CopySubFolder(copies, "log") + "/" + fixtures::CopyFileName(index++, ".qlog"),
            fixtures::CardRun(*card_, logFirst, logLast, card_->LogStart(), card_->LogEnd()));
        return copies;
    }

    // The card's image backup loaded as a folder of images, and its PC copies loaded as a folder.
    void LoadImagesAndCopies() {
        const std::string job = ImageBackupOf(cardData_, cardReader_, "images");
        ASSERT_FALSE(job.empty());
        ASSERT_EQ(LoadCard(images_, imagesReader_, job, CRawCardData::kBackupSource), 1);
        ASSERT_EQ(backup_test::LoadSource(copies_, copiesReader_, CopiesOfCard()), 1);
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    std::uint32_t wrappedFirst_ = 0;
    std::uint32_t wrappedLast_ = 0;
    int wrapped_ = -1;
    // The data sets read through their readers until they close: the readers go last.
    CCardReader cardReader_;
    CPlayData cardData_;
    CCardReader imagesReader_;
    CPlayData images_;
    CCardReader copiesReader_;
    CPlayData copies_;
};

TEST_F(WrappedRingBackup, ImagesKeepTheRecordingOverTheRingsEndInTwoRunsAndOpenAsTheCard) {
    const std::string job = ImageBackupOf(cardData_, cardReader_, "out");
    ASSERT_FALSE(job.empty());
    // The recording over the ring's end: the ring's end from its first sector, and the ring's
    // start up to its last sector, in one image file.
    const std::vector<WrappedImageRun> runs = RunsOfImages(job);
    const auto head = std::find_if(runs.begin(), runs.end(), [&](const WrappedImageRun& r) {
        return r.start == std::uint64_t{wrappedFirst_} * 512;
    });
    ASSERT_NE(head, runs.end());
    EXPECT_EQ(head->end, (std::uint64_t{card_->NormalEnd()} + 1) * 512 - 1);
    ASSERT_NE(head + 1, runs.end());
    EXPECT_EQ((head + 1)->image, head->image);
    EXPECT_EQ((head + 1)->start, std::uint64_t{card_->NormalStart()} * 512);
    EXPECT_EQ((head + 1)->end, std::uint64_t{wrappedLast_} * 512 + 511);

    CCardReader imagesReader;
    CPlayData images;
    ASSERT_EQ(LoadCard(images, imagesReader, job, CRawCardData::kBackupSource), 1);
    ExpectSameAsCard(images, imagesReader);

    // The folder of images backs up again, and that backup too opens as the card.
    const std::string again = ImageBackupOf(images, imagesReader, "again");
    ASSERT_FALSE(again.empty());
    CCardReader secondReader;
    CPlayData second;
    ASSERT_EQ(LoadCard(second, secondReader, again, CRawCardData::kBackupSource), 1);
    ExpectSameAsCard(second, secondReader);
}

// The AVI backup of the card, of a folder of its images and of a folder of PC copies of its
// recordings makes a movie of every recording whose
// pictures the source gives: the one over the ring's end with all its frames, and every recording
// after the oldest, whose remaining frames cannot be decoded without the start the newest pass
// overwrote. The run names the oldest as left out and goes on.
TEST_F(WrappedRingBackup, AviBackupsMakeEveryRecordingAfterOneWithoutPictures) {
    ASSERT_NO_FATAL_FAILURE(LoadImagesAndCopies());
    CPlayData& images = images_;
    CPlayData& copies = copies_;
    struct Source {
        const char* name;
        CPlayData* data;
        CCardReader* reader;
    };
    for (const Source& source :
         {Source{"card", &cardData_, &cardReader_}, Source{"images", &images, &imagesReader_},
          Source{"copies", &copies, &copiesReader_}}) {
        SCOPED_TRACE(source.name);
        const std::string out = dir_.file(std::string("avi-") + source.name);
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteAviBackup(backup_test::EverythingOf(*source.data, *source.reader, out)), kResultDone);
        const std::string oldest =
            cardData_.GetNormalRecording(0).GetStartFrameTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
        EXPECT_EQ(
            prompts.Texts(),
            std::vector<std::string>{
                "次の記録は映像を読み込めなかったため、バックアップしていません。\n常時録画 " + oldest});
        const std::vector<std::string> jobs = backup_test::Entries(out);
        ASSERT_EQ(jobs.size(), 1u);
        // One whole movie for every other recording, with a picture for each of its frames, and
        // no marker of an incomplete run.
        std::vector<std::size_t> movies;
        for (const std::string& movie : backup_test::Entries(jobs[0])) {
            ASSERT_EQ(movie.substr(movie.size() - 8), "_001.avi") << movie;
            std::size_t count = 0;
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
                count += chunk.id == "00dc" && !chunk.data.empty() ? 1 : 0;
            }
            movies.push_back(count);
        }
        std::vector<std::size_t> listed;
        for (WORD i = 1; i < cardData_.GetNormalCount(); ++i) {
            listed.push_back(static_cast<std::size_t>(cardData_.GetNormalRecording(i).GetFrameTotal()));
        }
        for (WORD i = 0; i < cardData_.GetEventCount(); ++i) {
            listed.push_back(static_cast<std::size_t>(cardData_.GetEventRecording(i).GetFrameTotal()));
        }
        std::sort(movies.begin(), movies.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(movies, listed);
    }
}

// The folder-layout backup of a folder of the card's backup images and of a folder of PC copies of
// its recordings keeps every recording the source lists, the one over the ring's end with all its
// frames (the complete index walks back over the ring's end to the frames before it).
TEST_F(WrappedRingBackup, FolderLayoutBackupsOfImagesAndCopiesKeepEveryFrameOverTheRingsEnd) {
    const std::string images = ImageBackupOf(cardData_, cardReader_, "images");
    ASSERT_FALSE(images.empty());
    const std::string copies = CopiesOfCard();
    for (const std::string& source : {images, copies}) {
        SCOPED_TRACE(source);
        CCardReader reader;
        CPlayData data;
        ASSERT_EQ(backup_test::LoadSource(data, reader, source), 1);
        ASSERT_EQ(data.GetNormalCount(), cardData_.GetNormalCount());
        const std::string out = dir_.file("folder-" + fs::path(source).filename().string());
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteImageFolderBackup(backup_test::EverythingOf(data, reader, out)), kResultDone);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{});
        const std::vector<std::string> jobs = backup_test::Entries(out);
        ASSERT_EQ(jobs.size(), 1u);
        // Each continuous recording with the frames the source lists it with.
        std::vector<std::size_t> kept;
        for (const backup_test::TreeRecording& recording : backup_test::TreeRecordingsOf(jobs[0])) {
            if (recording.kind == "normal") {
                kept.push_back(recording.frames.size());
            }
        }
        std::vector<std::size_t> listed;
        for (WORD i = 0; i < data.GetNormalCount(); ++i) {
            listed.push_back(static_cast<std::size_t>(data.GetNormalRecording(i).GetFrameTotal()));
        }
        EXPECT_EQ(kept, listed);
        const CQLRecList& wrapped = data.GetNormalRecording(static_cast<WORD>(wrapped_));
        EXPECT_EQ(wrapped.GetFrameTotal(), 10);
    }
}

// The drive report of a recording over its ring's end (the continuous one and the event one), from
// the card, from a folder of its images and from a folder of PC copies, has a row with the
// recorder's clock for each of its frames, those written before the ring's end as well as those
// after it, each in its own place: the rows of the images and the copies are the card's.
TEST_F(WrappedRingBackup, TheDriveReportHasEveryFrameOfARecordingOverItsRingsEnd) {
    ASSERT_NO_FATAL_FAILURE(LoadImagesAndCopies());
    CPlayData& images = images_;
    CPlayData& copies = copies_;
    struct Recording {
        const char* name;
        BYTE type;
        WORD index;
        DWORD frames;
    };
    const Recording recordings[] = {
        {"continuous", CPlayData::kTypeRawNormal, static_cast<WORD>(wrapped_), 10},
        {"event", CPlayData::kTypeRawEvent, 1, 4},
    };
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.name);
        std::vector<std::int64_t> cardTimes;
        for (CPlayData* data : {&cardData_, &images, &copies}) {
            SCOPED_TRACE(data == &images ? "images" : data == &copies ? "copies" : "card");
            data->SelectRecording(recording.type, recording.index);
            ASSERT_EQ(data->RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
            ASSERT_EQ(data->RunJob(CPlayData::kJobRecordingReport, kFamilyRaw), 1);
            ASSERT_TRUE(data->IsSummaryValid());
            ASSERT_EQ(data->GetSummaryRowCount(), recording.frames);
            std::vector<std::int64_t> times;
            for (DWORD i = 0; i < recording.frames; ++i) {
                CPlayData::SummaryRow row;
                ASSERT_TRUE(data->GetSummaryRow(i, row));
                times.push_back(row.time);
            }
            // Every frame's clock, one after the other.
            for (std::size_t i = 0; i < times.size(); ++i) {
                EXPECT_GT(times[i], 0) << i;
                EXPECT_GE(times[i], times[i > 0 ? i - 1 : 0]) << i;
            }
            if (data == &cardData_) {
                cardTimes = times;
            } else {
                EXPECT_EQ(times, cardTimes);
            }
            data->CloseRecording();
            backup_test::DrainQueue();
        }
    }
}

// The file output (a ZIP of the movie files of a piece of the acceleration extraction) of the
// recording over the ring's end, from the card, from a folder of its images and from its PC copies,
// holds every one of its frames in the first camera's movie.
TEST_F(WrappedRingBackup, TheFileOutputHoldsEveryFrameOfTheRecordingOverTheRingsEnd) {
    ASSERT_NO_FATAL_FAILURE(LoadImagesAndCopies());
    CPlayData& images = images_;
    CPlayData& copies = copies_;
    int run = 0;
    for (CPlayData* data : {&cardData_, &images, &copies}) {
        SCOPED_TRACE(data == &images ? "images" : data == &copies ? "copies" : "card");
        const std::vector<WORD> chosen{static_cast<WORD>(wrapped_)};
        data->SetExtractSelection(chosen);
        data->SetExtractWanted(1);
        ASSERT_EQ(data->RunJob(CPlayData::kJobExtract, kFamilyRaw), 1);
        ASSERT_EQ(data->GetExtractCount(), 1);
        ASSERT_TRUE(data->SetExtractEntryFlags(0, 1));
        const std::string out = dir_.file("zip" + std::to_string(run++));
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        CMovSCvtDLG dialog;
        dialog.m_nListType = CPlayData::kTypeRawExtract;
        dialog.m_pPlayData = data;
        dialog.m_strSaveFolder = CString::FromUtf8(out);
        dialog.m_nSelectedCount = 1;
        EXPECT_EQ(dialog.ExportSelectedToZip(), kResultDone);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{});
        const std::vector<std::string> zips = backup_test::Entries(out);
        ASSERT_EQ(zips.size(), 1u);
        const std::string unpacked = dir_.file("unpacked" + std::to_string(run));
        const fixtures::ToolRun unzip = fixtures::RunTool("unzip -q " + fixtures::ShellQuote(zips[0]) +
                                                          " -d " + fixtures::ShellQuote(unpacked));
        ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
        std::size_t pictures = 0;
        for (const std::string& file : backup_test::Entries(unpacked)) {
            if (file.size() > 9 && file.substr(file.size() - 9) == "_main.avi") {
                for (const avicheck::Chunk& chunk : avicheck::ReadAvi(file).chunks) {
                    pictures += chunk.id == "00dc" && !chunk.data.empty() ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(pictures, 10u);
        data->CloseRecording();
        backup_test::DrainQueue();
    }
}

// The movie files that the file output zips, of a recording over its ring's end (the continuous
// one and the event one), from the card, from a folder of its images and from a folder of PC
// copies: the first camera's movie has a picture for each of its frames, those before the ring's
// end as well as after it, and the pictures of the images and the copies are the card's.
TEST_F(WrappedRingBackup, TheFileOutputOfARecordingOverItsRingsEndHoldsEveryFrame) {
    ASSERT_NO_FATAL_FAILURE(LoadImagesAndCopies());
    CPlayData& images = images_;
    CPlayData& copies = copies_;
    struct Recording {
        const char* name;
        BYTE type;
        WORD index;
        std::size_t frames;
    };
    const Recording recordings[] = {
        {"continuous", CPlayData::kTypeRawNormal, static_cast<WORD>(wrapped_), 10},
        {"event", CPlayData::kTypeRawEvent, 1, 4},
    };
    int run = 0;
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.name);
        std::vector<Bytes> cardPictures;
        for (CPlayData* data : {&cardData_, &images, &copies}) {
            SCOPED_TRACE(data == &images ? "images" : data == &copies ? "copies" : "card");
            ASSERT_LT(recording.index, data->GetListCount(recording.type));
            data->SelectRecording(recording.type, recording.index);
            ASSERT_EQ(data->RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
            const std::string out = dir_.file("movies" + std::to_string(run++));
            const std::string name = ExportName(*data, recording.type, recording.index).ToUtf8();
            fs::create_directories(out + "/" + name);
            test_progress::ScriptedPresenter prompts;
            CMovSCvtDLG dialog;
            dialog.m_nListType = recording.type;
            dialog.m_pPlayData = data;
            dialog.m_strSaveFolder = CString::FromUtf8(out);
            EXPECT_EQ(dialog.WriteMovieFiles(recording.index), kResultDone);
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{});
            std::vector<Bytes> pictures;
            const std::string movie = out + "/" + name + "/" + name + "_main.avi";
            if (fs::exists(movie)) {
                for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
                    if (chunk.id == "00dc" && !chunk.data.empty()) {
                        pictures.push_back(chunk.data);
                    }
                }
            }
            EXPECT_EQ(pictures.size(), recording.frames);
            if (data == &cardData_) {
                cardPictures = pictures;
            } else {
                EXPECT_TRUE(pictures == cardPictures);
            }
            data->CloseRecording();
            backup_test::DrainQueue();
        }
    }
}

// The folder-layout backup of a folder of PC copies of a wrapped card's recordings, wherever the
// ring's end falls in the recording over it (every place of the table: only its start headers
// before the end, after a frame of either camera, only its end headers at the ring's start, unused
// sectors before the end that hold an earlier pass's records, the writer's own wraps; both rings,
// one and two cameras, one and two passes), finishes without a word and holds every recording the
// copies hold with every frame, as the backup of the same recordings laid out unwrapped holds them.
std::string FolderBackupOf(CPlayData& data, CCardReader& reader, const std::string& out,
                           BYTE (*writer)(const BackupJobInput&)) {
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(writer(backup_test::EverythingOf(data, reader, out)), kResultDone) << out;
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{}) << out;
    const std::vector<std::string> jobs = backup_test::Entries(out);
    EXPECT_EQ(jobs.size(), 1u) << out;
    return jobs.empty() ? std::string() : jobs[0];
}

TEST(WrappedRingCopiesBackup, FolderLayoutBackupsOfCopiesAtEveryRingEndPlaceHoldEveryFrame) {
    for (const fixtures::RingEndCase& c : fixtures::RingEndCases()) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        const fixtures::RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
        const std::string folder = dir.file("copies");
        fixtures::WritePcCopies(folder, *cards.wrapped.card, fixtures::WholeRecordingRuns(cards.wrapped));
        // A folder of copies holds the three sub-folders, here with no log in its own.
        fixtures::CopySubFolder(folder, "log");
        // The data sets read through their readers until they close: the readers go last.
        CCardReader copiesReader;
        CCardReader unwrappedReader;
        CPlayData copies;
        CPlayData unwrapped;
        ASSERT_EQ(backup_test::LoadSource(copies, copiesReader, folder), 1);
        unwrapped.SetRawSourceInfo(CString::FromUtf8(cards.unwrapped.card->path()), 1,
                                   CRawCardData::kCardSource, &unwrappedReader);
        ASSERT_EQ(unwrapped.LoadListsRaw(), 1);
        const std::string tree =
            FolderBackupOf(copies, copiesReader, dir.file("out"), &WriteImageFolderBackup);
        const std::string wantTree =
            FolderBackupOf(unwrapped, unwrappedReader, dir.file("want"), &WriteCardFolderBackup);
        ASSERT_FALSE(tree.empty());
        ASSERT_FALSE(wantTree.empty());
        // The unwrapped backup without the recordings that the newest pass overwrote in part on the
        // wrapped card (no copy holds them).
        std::vector<backup_test::TreeRecording> want;
        std::size_t normal = 0;
        std::size_t event = 0;
        for (backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(wantTree)) {
            const bool isEvent = r.kind == "event";
            const std::vector<bool>& partial =
                isEvent ? cards.wrapped.eventPartial : cards.wrapped.normalPartial;
            const std::size_t i = isEvent ? event++ : normal++;
            if (i >= partial.size() || !partial[i]) {
                want.push_back(std::move(r));
            }
        }
        EXPECT_EQ(normal, cards.unwrapped.normal.size());
        EXPECT_EQ(event, cards.unwrapped.events.size());
        const std::vector<backup_test::TreeRecording> got = backup_test::TreeRecordingsOf(tree);
        EXPECT_EQ(got, want);
        std::size_t frames = 0;
        for (const backup_test::TreeRecording& r : got) {
            frames += r.frames.size();
        }
        EXPECT_GT(frames, 0u);
        backup_test::DrainQueue();
    }
}

// The movies of an AVI backup's job folder: file name to its chunks (id and data) in file order.
std::map<std::string, std::vector<std::pair<std::string, Bytes>>> AviChunksOf(const std::string& job) {
    std::map<std::string, std::vector<std::pair<std::string, Bytes>>> movies;
    for (const std::string& movie : backup_test::Entries(job)) {
        auto& chunks = movies[fs::path(movie).filename().string()];
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
            chunks.emplace_back(chunk.id, chunk.data);
        }
    }
    return movies;
}

// The folder-layout and AVI backups of a wrapped card itself, wherever the ring's end falls in the
// recording over it (every place of the table), hold what the same backups of the same recordings
// laid out unwrapped hold: each recording the wrapped card holds whole with the same frames in the
// folder layout and the same movie chunk for chunk. A recording the newest pass overwrote in part
// keeps its last frames in the folder layout; its movie, which cannot be decoded without the start
// the pass overwrote, is left out and named.
TEST(WrappedRingCardBackups, FolderLayoutAndAviBackupsAtEveryRingEndPlaceHoldWhatTheUnwrappedCardsHold) {
    for (const fixtures::RingEndCase& c : fixtures::RingEndCases()) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        const fixtures::RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
        // The data sets read through their readers until they close: the readers go last.
        CCardReader wrappedReader;
        CCardReader unwrappedReader;
        CPlayData wrapped;
        CPlayData unwrapped;
        wrapped.SetRawSourceInfo(CString::FromUtf8(cards.wrapped.card->path()), 1, CRawCardData::kCardSource,
                                 &wrappedReader);
        ASSERT_EQ(wrapped.LoadListsRaw(), 1);
        unwrapped.SetRawSourceInfo(CString::FromUtf8(cards.unwrapped.card->path()), 1,
                                   CRawCardData::kCardSource, &unwrappedReader);
        ASSERT_EQ(unwrapped.LoadListsRaw(), 1);
        ASSERT_EQ(unwrapped.GetNormalCount(), cards.unwrapped.normal.size());
        ASSERT_EQ(unwrapped.GetEventCount(), cards.unwrapped.events.size());
        const auto partial = [&](bool event, std::size_t i) {
            const std::vector<bool>& of = event ? cards.wrapped.eventPartial : cards.wrapped.normalPartial;
            return i < of.size() && of[i];
        };

        // The folder layout: every recording, in each ring's order.
        const std::string tree = FolderBackupOf(wrapped, wrappedReader, dir.file("tree"), &WriteCardFolderBackup);
        const std::string wantTree =
            FolderBackupOf(unwrapped, unwrappedReader, dir.file("want-tree"), &WriteCardFolderBackup);
        ASSERT_FALSE(tree.empty());
        ASSERT_FALSE(wantTree.empty());
        std::map<std::string, std::vector<backup_test::TreeRecording>> got;
        std::map<std::string, std::vector<backup_test::TreeRecording>> want;
        for (backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(tree)) {
            got[r.kind].push_back(std::move(r));
        }
        for (backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(wantTree)) {
            want[r.kind].push_back(std::move(r));
        }
        EXPECT_EQ(want["normal"].size(), cards.unwrapped.normal.size());
        EXPECT_EQ(want["event"].size(), cards.unwrapped.events.size());
        for (const char* kind : {"normal", "event"}) {
            SCOPED_TRACE(kind);
            const bool event = std::string(kind) == "event";
            const auto shown = [](const std::vector<backup_test::TreeRecording>& rs) {
                std::ostringstream out;
                for (const backup_test::TreeRecording& r : rs) {
                    out << " " << r.start << "/" << r.frames.size();
                }
                return out.str();
            };
            if (got[kind].size() != want[kind].size()) {
                ADD_FAILURE() << shown(got[kind]) << " against" << shown(want[kind]);
                continue;
            }
            for (std::size_t i = 0; i < want[kind].size(); ++i) {
                const backup_test::TreeRecording& g = got[kind][i];
                const backup_test::TreeRecording& w = want[kind][i];
                if (!partial(event, i)) {
                    EXPECT_EQ(g, w) << i;
                    continue;
                }
                // The oldest: the frames the newest pass left of it, its last ones.
                ASSERT_FALSE(g.frames.empty()) << i;
                ASSERT_LT(g.frames.size(), w.frames.size()) << i;
                EXPECT_TRUE(std::equal(g.frames.begin(), g.frames.end(),
                                       w.frames.end() - static_cast<std::ptrdiff_t>(g.frames.size())))
                    << i;
            }
        }

        // The AVI backup: the same movie of every recording the card holds whole.
        const auto aviOf = [&](CPlayData& data, CCardReader& reader, const std::string& name,
                               std::vector<std::string>& texts) {
            const std::string out = dir.file(name);
            fs::create_directory(out);
            test_progress::ScriptedPresenter prompts;
            EXPECT_EQ(WriteAviBackup(backup_test::EverythingOf(data, reader, out)), kResultDone) << name;
            texts = prompts.Texts();
            const std::vector<std::string> jobs = backup_test::Entries(out);
            EXPECT_EQ(jobs.size(), 1u) << name;
            return jobs.empty() ? decltype(AviChunksOf("")){} : AviChunksOf(jobs[0]);
        };
        std::vector<std::string> texts;
        std::vector<std::string> wantTexts;
        const auto movies = aviOf(wrapped, wrappedReader, "avi", texts);
        const auto wantMovies = aviOf(unwrapped, unwrappedReader, "want-avi", wantTexts);
        EXPECT_EQ(wantTexts, std::vector<std::string>{});
        std::vector<std::string> left;
        std::size_t kept = 0;
        for (const bool event : {false, true}) {
            const WORD count = event ? unwrapped.GetEventCount() : unwrapped.GetNormalCount();
            for (WORD i = 0; i < count; ++i) {
                const CQLRecList& recording =
                    event ? unwrapped.GetEventRecording(i) : unwrapped.GetNormalRecording(i);
                const std::string name =
                    recording.GetStartFrameTime().Format("%Y%m%d_%H%M%S").ToUtf8() + "_001.avi";
                ASSERT_EQ(wantMovies.count(name), 1u) << name;
                if (partial(event, i)) {
                    const CQLRecList& oldest =
                        event ? wrapped.GetEventRecording(i) : wrapped.GetNormalRecording(i);
                    left.push_back("次の記録は映像を読み込めなかったため、バックアップしていません。\n" +
                                   std::string(event ? "イベント記録 " : "常時録画 ") +
                                   oldest.GetStartFrameTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8());
                    continue;
                }
                ++kept;
                const auto movie = movies.find(name);
                if (movie == movies.end()) {
                    ADD_FAILURE() << "no movie " << name;
                    continue;
                }
                EXPECT_TRUE(movie->second == wantMovies.at(name)) << name;
            }
        }
        EXPECT_EQ(movies.size(), kept);
        EXPECT_EQ(texts, left);
        backup_test::DrainQueue();
    }
}

// What the folder-layout and AVI backups of a card make while the head block of one frame unit
// cannot be read: the recordings of the tree, the movies, what each backup said, and the failed reads.
struct DamagedBackups {
    std::vector<backup_test::TreeRecording> tree;
    std::vector<std::string> treeTexts;
    std::map<std::string, std::vector<std::pair<std::string, Bytes>>> movies;
    std::vector<std::string> aviTexts;
    int failedReads = 0;
};

DamagedBackups BackupsWithABadHead(const fixtures::RingEndCard& card, std::uint32_t bad, bool beforeOpen,
                                   const std::string& out) {
    DamagedBackups made;
    std::optional<fixtures::FailingSectors> failing;
    if (beforeOpen) {
        failing.emplace(card.card->path(), bad, bad, EIO);
    }
    // The data set reads through its reader until it closes: the reader goes last.
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card.card->path()), 1, CRawCardData::kCardSource, &reader);
    if (data.LoadListsRaw() != 1) {
        ADD_FAILURE() << "the lists of " << card.card->path() << " do not load";
        return made;
    }
    if (!beforeOpen) {
        failing.emplace(card.card->path(), bad, bad, EIO);
    }
    fs::create_directories(out + "/tree");
    fs::create_directories(out + "/avi");
    {
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteCardFolderBackup(backup_test::EverythingOf(data, reader, out + "/tree")), kResultDone);
        made.treeTexts = prompts.Texts();
    }
    {
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteAviBackup(backup_test::EverythingOf(data, reader, out + "/avi")), kResultDone);
        made.aviTexts = prompts.Texts();
    }
    made.failedReads = failing->FailedReads();
    failing.reset();
    const std::vector<std::string> trees = backup_test::Entries(out + "/tree");
    const std::vector<std::string> jobs = backup_test::Entries(out + "/avi");
    EXPECT_EQ(trees.size(), 1u);
    EXPECT_EQ(jobs.size(), 1u);
    if (trees.size() == 1) {
        made.tree = backup_test::TreeRecordingsOf(trees[0]);
    }
    if (jobs.size() == 1) {
        made.movies = AviChunksOf(jobs[0]);
    }
    backup_test::DrainQueue();
    return made;
}

// The head block of the last frame unit the recorder wrote before the ring's end (0 when only
// headers lie there).
std::uint32_t LastHeadBeforeTheEnd(const RecordedAreaPlace& over) {
    std::uint32_t head = 0;
    for (const fixtures::WrittenFrame& f : over.frames) {
        if (f.head > over.firstSector) {
            head = f.head;
        }
    }
    return head;
}

// A bad sector on the head block of the last frame unit before the ring's end, in the recording
// over the end, costs the wrapped card's folder-layout and AVI backups what it costs the same
// recordings laid out unwrapped, before the open and after the load: the closing block names the
// unit, so the folder layout keeps the frame. Where the recorder left sectors unused before the
// end, the second pass finds the first pass's records there: a closing block of another area that
// names a head within reach must not stand in for the unreadable one (it cost the frame, unnamed).
TEST(WrappedRingCardBackups, ABadHeadBlockBeforeTheRingsEndCostsWhatItCostsTheUnwrappedCard) {
    int cases = 0;
    for (const fixtures::RingEndCase& c : fixtures::RingEndCases()) {
        if (c.unused == 0) {
            continue;
        }
        fixtures::TempDir dir;
        const fixtures::RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
        const auto overOf = [&](const fixtures::RingEndCard& card) -> const RecordedAreaPlace& {
            return (c.eventRing ? card.events : card.normal).at(static_cast<std::size_t>(card.overEnd));
        };
        const std::uint32_t bad = LastHeadBeforeTheEnd(overOf(cards.wrapped));
        if (bad == 0) {
            continue;
        }
        // The same unit of the same recording on the unwrapped card.
        const RecordedAreaPlace& wrappedOver = overOf(cards.wrapped);
        const RecordedAreaPlace& unwrappedOver = overOf(cards.unwrapped);
        ASSERT_EQ(wrappedOver.frames.size(), unwrappedOver.frames.size()) << c.what;
        std::uint32_t unwrappedBad = 0;
        for (std::size_t i = 0; i < wrappedOver.frames.size(); ++i) {
            if (wrappedOver.frames[i].head == bad) {
                unwrappedBad = unwrappedOver.frames[i].head;
            }
        }
        const std::vector<bool>& partial = c.eventRing ? cards.wrapped.eventPartial : cards.wrapped.normalPartial;
        for (const bool beforeOpen : {true, false}) {
            SCOPED_TRACE(c.what + (beforeOpen ? ", bad before the open" : ", bad after the load"));
            ++cases;
            const DamagedBackups got =
                BackupsWithABadHead(cards.wrapped, bad, beforeOpen, dir.file(beforeOpen ? "w-open" : "w-load"));
            const DamagedBackups want = BackupsWithABadHead(cards.unwrapped, unwrappedBad, beforeOpen,
                                                            dir.file(beforeOpen ? "u-open" : "u-load"));
            // One bad sector, read by the open and both backups: no more failed reads than on the
            // unwrapped card (3 to 9 there).
            EXPECT_GE(got.failedReads, 1);
            EXPECT_LE(got.failedReads, want.failedReads);
            EXPECT_LE(want.failedReads, 10);
            // The tree: the tested ring's recordings in order; the oldest, which the newest pass
            // overwrote in part, keeps its last frames.
            ASSERT_EQ(got.tree.size(), want.tree.size());
            std::size_t i = 0;
            for (std::size_t r = 0; r < want.tree.size(); ++r) {
                const backup_test::TreeRecording& g = got.tree[r];
                const backup_test::TreeRecording& w = want.tree[r];
                const bool tested = w.kind == (c.eventRing ? "event" : "normal");
                if (!tested || i >= partial.size() || !partial[i]) {
                    EXPECT_EQ(g, w) << r;
                } else {
                    ASSERT_FALSE(g.frames.empty()) << r;
                    EXPECT_TRUE(std::equal(g.frames.begin(), g.frames.end(),
                                           w.frames.end() - static_cast<std::ptrdiff_t>(g.frames.size())))
                        << r;
                }
                i += tested ? 1 : 0;
            }
            EXPECT_EQ(got.treeTexts, want.treeTexts);
            // The movies of the recordings the wrapped card holds whole.
            for (const auto& [name, chunks] : got.movies) {
                ASSERT_EQ(want.movies.count(name), 1u) << name;
                EXPECT_TRUE(chunks == want.movies.at(name)) << name;
            }
            EXPECT_EQ(got.movies.size() + std::count(partial.begin(), partial.end(), true), want.movies.size());
        }
    }
    // Both rings, one and two cameras, the first and the second wrap: after frame 4, after the second
    // camera's frame 0, before end headers at the ring's start; each bad before the open and after.
    EXPECT_EQ(cases, 2 * 16);
}

// The backup dialog counts the recording over the ring's end with the bytes of both its runs, the
// size it shows and the room it asks of the destination.
TEST_F(WrappedRingBackup, TheDialogCountsBothRunsOfTheRecordingOverTheRingsEnd) {
    test_progress::EnsureQtApplication();
    ASSERT_TRUE(cardData_.SetNormalEntryFlags(static_cast<WORD>(wrapped_), 1));
    CBackupDLG dialog;
    dialog.m_nFamily = kFamilyRaw;
    dialog.m_nModel = cardData_.GetModel();
    dialog.m_pData = &cardData_;
    dialog.m_strDestination = CString::FromUtf8(dir_.path());
    test_progress::WhileOpen([](CDialog& open) {
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const std::uint64_t runs =
        (std::uint64_t{card_->NormalEnd()} - wrappedFirst_ + 1 + wrappedLast_ - card_->NormalStart() + 1) *
        512;
    EXPECT_EQ(dialog.GetSelectedTotal(), runs);
    EXPECT_GT(dialog.GetWholeTotal(), runs);
}

// A plan that cannot be made (here an area whose last sector lies in another ring than its first)
// stops the backup with the program's own Japanese text, never the planner's English one, in every
// form that plans images.
struct UnplannableCase {
    const char* name;
    BYTE (*write)(const BackupJobInput&);
};

class WrappedRingUnplannable : public WrappedRingBackup,
                               public ::testing::WithParamInterface<UnplannableCase> {};

TEST_P(WrappedRingUnplannable, StopsWithAJapaneseMessage) {
    CQLAreaDat& area = cardData_.GetRawCard().GetEventList()[0].GetAreas()[0];
    std::vector<BYTE> image(512);
    ASSERT_TRUE(area.GetEndHeader().ToChunkHeader().Serialize(image));
    const std::uint32_t last = card_->NormalStart() + 5;
    for (int i = 0; i < 4; ++i) {
        image[CChunkHeader::kLastSector + static_cast<std::size_t>(i)] = static_cast<BYTE>(last >> (8 * i));
    }
    CChunkHeader end;
    ASSERT_TRUE(end.Parse(image));
    ASSERT_EQ(end.GetLastSector(), last);
    area.GetEndHeader() = CAreaHeader(end);
    ASSERT_TRUE(area.RunsOverRingEnd());
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(GetParam().write(backup_test::EverythingOf(cardData_, cardReader_, out)), kResultFailed);
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("バックアップするデータを読み取れませんでした。", 0), 0u) << texts[0];
    EXPECT_EQ(std::count_if(texts[0].begin(), texts[0].end(),
                            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }),
              0)
        << texts[0];
}

INSTANTIATE_TEST_SUITE_P(Forms, WrappedRingUnplannable,
                         ::testing::Values(UnplannableCase{"Images", &WriteImageBackup},
                                           UnplannableCase{"FolderLayout", &WriteCardFolderBackup}),
                         [](const ::testing::TestParamInfo<UnplannableCase>& info) {
                             return info.param.name;
                         });

} // namespace
