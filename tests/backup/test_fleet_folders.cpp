// A fleet office's folder: the program's own backup images of two cards whose recorders ran the
// same seconds, gathered in one folder. The cards are formatted alike (same format id, pass
// counters and card name) or not, they have been in use (the continuous ring's pass counter above
// the event and log passes), and their recordings, some of several areas, hold pictures of their
// own, so that the cards' areas lie at overlapping but not equal sectors. The folder must list
// every recording of both cards whole, each from one card, in every file order and naming, and
// its own image backup must open again the same.
#include "backup/backup_dlg.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "platform/core/types.h"
#include "platform/ui/ui_types.h"
#include "playback/play_data.h"
#include "records/frame_export.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/export_frames.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::H264Clip;
using fixtures::RecordedAreaPlan;

// A recording of one card as the lists show it, with its frames as the movie export reads them.
struct FleetHeld {
    std::string kind;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int32_t frameTotal = 0;
    int areas = 0;
    std::vector<Bytes> frames;
    bool operator==(const FleetHeld&) const = default;
    bool operator<(const FleetHeld& o) const {
        return std::tie(kind, start, length, frameTotal, areas, frames) <
               std::tie(o.kind, o.start, o.length, o.frameTotal, o.areas, o.frames);
    }
};

std::ostream& operator<<(std::ostream& out, const FleetHeld& h) {
    out << h.kind << " at " << h.start << ", " << h.length << " s, " << h.frameTotal << " frames in "
        << h.areas << " areas, read:";
    for (const Bytes& f : h.frames) {
        out << " " << f.size();
    }
    return out;
}

std::vector<FleetHeld> FleetHeldBy(CPlayData& data, CCardReader& reader) {
    std::vector<FleetHeld> held;
    const auto take = [&](const char* kind, const CUnitArray<CQLRecList>& list) {
        for (const CQLRecList& r : list) {
            held.push_back({kind, r.GetStartFrameTime().GetTime(), r.GetDuration(), r.GetFrameTotal(),
                            r.GetAreaCount(), backup_test::ExportFramesOf(r, reader)});
        }
    };
    take("normal", data.GetRawCard().GetNormalList());
    take("event", data.GetRawCard().GetEventList());
    // A log as its list shows it: start, length and records (frames stand for the records here).
    for (const CQLLogList& l : data.GetRawCard().GetLogList()) {
        held.push_back({"log",
                        l.GetStartTime().GetTime(),
                        l.GetDuration(),
                        static_cast<std::int32_t>(l.GetEndRecord().GetSampleCounter() -
                                                  l.GetStartRecord().GetSampleCounter() + 1),
                        0,
                        {}});
    }
    std::sort(held.begin(), held.end());
    return held;
}

constexpr int kFleetFrames = 4;

// What a card holds when its image is taken: everything below, or the backup of one card taken on
// two days: on the first day it holds the continuous recordings, the first two events and its log;
// by the second day it recorded the third event, a fifth continuous recording and a second log,
// its first day's recordings left as they were.
enum class FleetDay { kWhole, kFirstDay, kSecondDay };

// One card of the fleet: continuous recordings of 3, 1, 2 and 1 areas and three events, a
// recording a minute from 09:00:00, its pictures numbered from first on (each card's apart), and
// a log of logRecords records.
std::unique_ptr<CardImage> BuildFleetCard(const std::string& path, std::uint8_t formatId, int first,
                                          int logRecords, FleetDay day = FleetDay::kWhole) {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.formatId = formatId;
    // A card in use: its continuous ring has gone round more often than the others.
    options.normalPassCounter = 40;
    options.eventPassCounter = 20;
    options.logPassCounter = 30;
    options.normalSectors = 3000;
    options.eventSectors = 1200;
    options.logSectors = 64;
    auto card = std::make_unique<CardImage>(path, options);
    const std::vector<int> areasOf = {3, 1, 2, 1};
    int picture = first;
    // Each numbered clip is encoded once in the process and kept for its whole run (the cards keep
    // pointers to their clips): the encoder's threads may give the same pictures other bytes on a
    // busy machine, and one card on two days must hold the same bytes where its first day's
    // recordings lie.
    static std::map<int, H264Clip> encoded;
    const auto clip = [&]() -> const H264Clip* {
        auto known = encoded.find(picture);
        if (known == encoded.end()) {
            known = encoded
                        .emplace(picture, fixtures::RecorderH264Clip(
                                              fixtures::NumberedH264Clip(320, 240, kFleetFrames, 8, picture)))
                        .first;
        }
        picture += 10;
        return &known->second;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> joins; // last sector, first sector
    for (std::size_t r = 0; r < areasOf.size(); ++r) {
        std::uint32_t previousLast = 0;
        for (int a = 0; a < areasOf[r]; ++a) {
            RecordedAreaPlan plan;
            plan.frames = kFleetFrames;
            plan.sizeCode = 2;
            plan.clip = clip();
            plan.startSecond = 60 * static_cast<int>(r) + a;
            plan.areaWord = 0x464C0000u + static_cast<std::uint32_t>(r);
            const fixtures::RecordedAreaPlace place = card->AddRecordedArea(plan);
            if (a > 0) {
                joins.emplace_back(previousLast, place.firstSector);
            }
            previousLast = place.lastSector;
        }
    }
    for (int e = 0; e < 3; ++e) {
        if (day == FleetDay::kFirstDay && e >= 2) {
            break;
        }
        RecordedAreaPlan plan;
        plan.kind = 2;
        plan.frames = kFleetFrames;
        plan.sizeCode = 2;
        plan.clip = clip();
        plan.startSecond = 60 * e + 30;
        card->AddRecordedArea(plan);
    }
    if (day == FleetDay::kSecondDay) {
        RecordedAreaPlan plan;
        plan.frames = kFleetFrames;
        plan.sizeCode = 2;
        plan.clip = clip();
        plan.startSecond = 60 * static_cast<int>(areasOf.size());
        plan.areaWord = 0x464C0000u + static_cast<std::uint32_t>(areasOf.size());
        card->AddRecordedArea(plan);
    }
    card->AddLog(logRecords);
    if (day == FleetDay::kSecondDay) {
        card->AddLog(12);
    }
    card->Write();
    // The areas of one recording: the first continued, the next continuing it.
    for (const auto& [last, next] : joins) {
        Bytes end = fixtures::ReadImageSector(path, last);
        fixtures::PokeU32(end, 0, 0xFFFFD106);
        fixtures::WriteImageSector(path, last, end);
        Bytes start = fixtures::ReadImageSector(path, next);
        fixtures::PokeU32(start, 0, 0xFFFFD105);
        fixtures::WriteImageSector(path, next, start);
    }
    return card;
}

std::vector<std::string> FleetEntries(const std::string& folder) {
    std::vector<std::string> out;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.push_back(entry.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The image backup of every recording of a source through the backup dialog; the one job folder
// it made.
std::string BackUpThroughDialog(CPlayData& data, CCardReader& reader, const std::string& out,
                                const std::string& what) {
    fs::create_directories(out);
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(backup_test::RunWholeBackupDialog(data, &reader, 0x10, data.GetModel(), out,
                                                CBackupDLG::kIdcImageForm),
              IDOK)
        << what;
    EXPECT_EQ(prompts.Requests().size(), 1u) << what;
    if (!prompts.Requests().empty()) {
        EXPECT_EQ(prompts.Requests()[0].text.ToUtf8(), "完了しました") << what;
    }
    const std::vector<std::string> jobs = FleetEntries(out);
    EXPECT_EQ(jobs.size(), 1u) << what;
    return jobs.empty() ? std::string() : jobs[0];
}

struct FleetCase {
    const char* what;
    std::uint8_t secondFormatId;      // the first card's is 5
    std::array<std::string, 2> names; // each card's image in the folder
};

void PrintTo(const FleetCase& c, std::ostream* out) {
    *out << c.what;
}

class FleetFolders : public ::testing::TestWithParam<FleetCase> {
protected:
    FleetFolders() { test_progress::EnsureQtApplication(); }
    void TearDown() override { backup_test::DrainQueue(); }
};

TEST_P(FleetFolders, ListEveryRecordingOfBothCardsWholeAndBackUpTheSame) {
    const FleetCase& c = GetParam();
    fixtures::TempDir dir;
    std::array<std::unique_ptr<CardImage>, 2> cards;
    cards[0] = BuildFleetCard(dir.file("card0.img"), 5, 1000, 40);
    cards[1] = BuildFleetCard(dir.file("card1.img"), c.secondFormatId, 2000, 44);

    // What each card lists, from the card itself; each card's image, made by the program.
    std::vector<FleetHeld> expected;
    const std::string folder = dir.file("fleet");
    fs::create_directories(folder);
    for (std::size_t k = 0; k < 2; ++k) {
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, cards[k]->path()), 1);
        const std::vector<FleetHeld> held = FleetHeldBy(data, reader);
        ASSERT_EQ(held.size(), 8u) << "card " << k;
        ASSERT_EQ(std::count_if(held.begin(), held.end(), [](const FleetHeld& h) { return h.areas > 1; }), 2)
            << "card " << k;
        expected.insert(expected.end(), held.begin(), held.end());
        const std::string job =
            BackUpThroughDialog(data, reader, dir.file("own" + std::to_string(k)), c.what);
        const std::vector<std::string> images = FleetEntries(job);
        ASSERT_EQ(images.size(), 1u) << c.what << ": card " << k;
        fs::copy_file(images[0], folder + "/" + c.names[k]);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end())
        << "the two cards' recordings must differ";
    {
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, folder), 1) << c.what;
        EXPECT_EQ(FleetHeldBy(data, reader), expected) << c.what;

        // The program's own image backup of the folder opens again with the same recordings.
        const std::string job = BackUpThroughDialog(data, reader, dir.file("fleet-backup"), c.what);
        // An image of each card, again a folder of two cards' images.
        EXPECT_EQ(FleetEntries(job).size(), 2u) << c.what;
        CPlayData again;
        CCardReader againReader;
        ASSERT_EQ(backup_test::LoadSource(again, againReader, job), 1) << c.what;
        EXPECT_EQ(FleetHeldBy(again, againReader), expected) << c.what << ": the folder's backup";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FleetFolders,
    ::testing::Values(FleetCase{"AlikeFirstCardFirst", 5, {"a.bak", "b.bak"}},
                      FleetCase{"AlikeSecondCardFirst", 5, {"b.bak", "a.bak"}},
                      FleetCase{"AlikeInTheProgramsNames",
                                5,
                                {"0000000001_20240517_090000.bak", "0000000001_20240517_090000-2.bak"}},
                      FleetCase{"AlikeInTheProgramsNamesTheOtherWay",
                                5,
                                {"0000000001_20240517_090000-2.bak", "0000000001_20240517_090000.bak"}},
                      FleetCase{"FormatIdsApartLowerFirst", 7, {"a.bak", "b.bak"}},
                      FleetCase{"FormatIdsApartHigherFirst", 7, {"b.bak", "a.bak"}},
                      FleetCase{"FormatIdsApartHigherIdLowerPicturesFirst", 3, {"a.bak", "b.bak"}}),
    [](const ::testing::TestParamInfo<FleetCase>& info) { return std::string(info.param.what); });

// The recordings of a tree and of the cards' lists without their frames: kind, start and frame
// count.
using Counted = std::tuple<std::string, std::int64_t, std::size_t>;
std::vector<Counted> CountedOf(const std::vector<backup_test::TreeRecording>& tree) {
    std::vector<Counted> out;
    for (const backup_test::TreeRecording& r : tree) {
        out.emplace_back(r.kind, r.start, r.frames.size());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Counted> CountedOf(const std::vector<FleetHeld>& cards) {
    std::vector<Counted> out;
    for (const FleetHeld& h : cards) {
        if (h.kind != "log") {
            out.emplace_back(h.kind, h.start, static_cast<std::size_t>(h.frameTotal));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The folder-layout backup of every recording of a source through the backup dialog; the job
// folder it made.
std::string FolderBackUpThroughDialog(CPlayData& data, CCardReader& reader, const std::string& out,
                                      const std::string& what) {
    fs::create_directories(out);
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(backup_test::RunWholeBackupDialog(data, &reader, 0x10, data.GetModel(), out,
                                                CBackupDLG::kIdcFolderForm),
              IDOK)
        << what;
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"}) << what;
    const std::vector<std::string> jobs = FleetEntries(out);
    EXPECT_EQ(jobs.size(), 1u) << what;
    return jobs.empty() ? std::string() : jobs[0];
}

// Folders of images that hold one card's recordings twice, or two cards' recordings of the same
// seconds. cards[k] is built as the image of folder entry k; a card may be put in twice.
struct FolderOfImages {
    const char* what;
    std::array<FleetDay, 2> days;
    std::array<int, 2> card;       // which card each image is of (0 or 1)
    std::array<int, 2> logRecords; // the records of each card's first log
    std::size_t trees;             // card trees of its folder-layout backup (1: the job folder itself)
    std::size_t images;            // images of its image backup
};

void PrintTo(const FolderOfImages& c, std::ostream* out) {
    *out << c.what;
}

class FleetFolderOfImages : public ::testing::TestWithParam<FolderOfImages> {
protected:
    FleetFolderOfImages() { test_progress::EnsureQtApplication(); }
    void TearDown() override { backup_test::DrainQueue(); }
};

TEST_P(FleetFolderOfImages, ListsAndBacksUpEveryRecordingOnceWholeAndApart) {
    const FolderOfImages& c = GetParam();
    fixtures::TempDir dir;
    const std::string folder = dir.file("images");
    fs::create_directories(folder);
    // The recordings the folder holds, each once: the cards' own lists, those two images share
    // counted once. An image of each card as the program's image backup made it, and the
    // folder-layout backup of that image alone (each of its recordings whole: as many frames as
    // the card's list counts), with which the folder's must agree recording for recording.
    std::vector<FleetHeld> expected;
    std::vector<backup_test::TreeRecording> expectedTree;
    std::array<std::uintmax_t, 2> imageBytes{};
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string cardPath = dir.file("card" + std::to_string(k) + ".img");
        const auto card = BuildFleetCard(cardPath, 5, 1000 + 1000 * c.card[k], c.logRecords[k], c.days[k]);
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, cardPath), 1);
        for (FleetHeld& h : FleetHeldBy(data, reader)) {
            if (std::find(expected.begin(), expected.end(), h) == expected.end()) {
                expected.push_back(std::move(h));
            }
        }
        const std::string job =
            BackUpThroughDialog(data, reader, dir.file("own" + std::to_string(k)), c.what);
        const std::vector<std::string> images = FleetEntries(job);
        ASSERT_EQ(images.size(), 1u) << c.what;
        imageBytes[k] = fs::file_size(images[0]);
        fs::copy_file(images[0], folder + "/" + (k == 0 ? "a.bak" : "b.bak"));

        CPlayData image;
        CCardReader imageReader;
        ASSERT_EQ(backup_test::LoadSource(image, imageReader, job), 1) << c.what;
        const std::vector<backup_test::TreeRecording> own =
            backup_test::TreeRecordingsOf(FolderBackUpThroughDialog(
                image, imageReader, dir.file("own-folder" + std::to_string(k)), c.what));
        EXPECT_EQ(CountedOf(own), CountedOf(FleetHeldBy(data, reader))) << c.what << ": card " << k;
        for (const backup_test::TreeRecording& r : own) {
            if (std::find(expectedTree.begin(), expectedTree.end(), r) == expectedTree.end()) {
                expectedTree.push_back(r);
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(expectedTree.begin(), expectedTree.end());

    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, folder), 1) << c.what;
    // The list shows every recording and log once, whole.
    EXPECT_EQ(FleetHeldBy(data, reader), expected) << c.what << ": the list";

    // The folder-layout backup: every recording once, whole, each card's in a tree of its own.
    const std::string job = FolderBackUpThroughDialog(data, reader, dir.file("folder-backup"), c.what);
    std::vector<std::string> trees = {job};
    if (c.trees > 1) {
        trees.clear();
        for (std::size_t k = 0; k < c.trees; ++k) {
            trees.push_back(job + "/SD" + std::to_string(k + 1));
        }
        EXPECT_FALSE(fs::exists(job + "/ch1")) << c.what;
    }
    std::vector<backup_test::TreeRecording> written;
    for (const std::string& tree : trees) {
        EXPECT_TRUE(fs::exists(tree + "/config/set.ini")) << tree;
        for (backup_test::TreeRecording& h : backup_test::TreeRecordingsOf(tree)) {
            written.push_back(std::move(h));
        }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expectedTree) << c.what << ": the folder-layout backup";

    // The image backup holds every recording once: an image of each card, none bigger than the
    // card's own, and opens again with the folder's list.
    const std::string imageJob = BackUpThroughDialog(data, reader, dir.file("image-backup"), c.what);
    const std::vector<std::string> images = FleetEntries(imageJob);
    EXPECT_EQ(images.size(), c.images) << c.what;
    for (const std::string& image : images) {
        EXPECT_LE(fs::file_size(image), std::max(imageBytes[0], imageBytes[1])) << image;
    }
    CPlayData again;
    CCardReader againReader;
    ASSERT_EQ(backup_test::LoadSource(again, againReader, imageJob), 1) << c.what;
    EXPECT_EQ(FleetHeldBy(again, againReader), expected) << c.what << ": the image backup";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FleetFolderOfImages,
    ::testing::Values(
        FolderOfImages{"OneCardsImageTwice", {FleetDay::kWhole, FleetDay::kWhole}, {0, 0}, {40, 40}, 1, 1},
        FolderOfImages{
            "OneCardsFirstAndSecondDay", {FleetDay::kFirstDay, FleetDay::kSecondDay}, {0, 0}, {40, 40}, 1, 1},
        FolderOfImages{
            "OneCardsSecondAndFirstDay", {FleetDay::kSecondDay, FleetDay::kFirstDay}, {0, 0}, {40, 40}, 1, 1},
        FolderOfImages{"TwoAlikeCards", {FleetDay::kWhole, FleetDay::kWhole}, {0, 1}, {40, 44}, 2, 2}),
    [](const ::testing::TestParamInfo<FolderOfImages>& info) { return std::string(info.param.what); });

// One card's image taken on a first day, and again on a second day after the recorder went on until
// its continuous ring wrapped and wrote over the first day's oldest recordings, in one folder under
// names that put either day first. Every area has one size, so that the second pass writes over
// whole areas of the first. The folder lists every recording either image holds once, whatever the
// names, and its image and folder-layout backups hold that list.
struct DayImages {
    const char* what;
    std::array<std::string, 2> names; // the first day's image, the second day's
};

void PrintTo(const DayImages& c, std::ostream* out) {
    *out << c.what;
}

class DayImagesFolder : public ::testing::TestWithParam<DayImages> {
protected:
    DayImagesFolder() { test_progress::EnsureQtApplication(); }
    void TearDown() override { backup_test::DrainQueue(); }
};

TEST_P(DayImagesFolder, ListsAndBacksUpEveryRecordingOfBothDaysWhateverTheNames) {
    const DayImages& c = GetParam();
    fixtures::TempDir dir;
    const std::string folder = dir.file("images");
    fs::create_directories(folder);
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 600;
    options.eventSectors = 400;
    options.logSectors = 64;
    CardImage card(dir.file("card.img"), options);
    int second = 0;
    std::vector<fixtures::RecordedAreaPlace> normal;
    const auto addArea = [&]() {
        RecordedAreaPlan plan;
        plan.startSecond = second;
        second += 10;
        normal.push_back(card.AddRecordedArea(plan));
        return normal.back();
    };
    const auto addEvent = [&]() {
        RecordedAreaPlan plan;
        plan.kind = 2;
        plan.startSecond = second + 5;
        second += 10;
        card.AddRecordedArea(plan);
    };
    const std::uint32_t size = addArea().lastSector - card.NormalStart() + 1;
    ASSERT_EQ(normal.front().firstSector, card.NormalStart());
    // The first day fills two thirds of the ring.
    while (normal.back().lastSector + size < card.NormalStart() + 400) {
        addArea();
    }
    addEvent();
    addEvent();
    card.AddLog(40);

    std::vector<FleetHeld> expected;
    for (std::size_t day = 0; day < 2; ++day) {
        if (day == 1) {
            // The second day goes on to the ring's end (its last area ends on the ring's last
            // sector) and wraps over the first day's three oldest areas.
            while (normal.back().lastSector + 2 * size <= card.NormalEnd()) {
                addArea();
            }
            card.SetNextSector(1, card.NormalEnd() - size + 1);
            ASSERT_EQ(addArea().lastSector, card.NormalEnd());
            for (int k = 0; k < 3; ++k) {
                const fixtures::RecordedAreaPlace place = addArea();
                ASSERT_EQ(place.firstSector, normal[static_cast<std::size_t>(k)].firstSector);
                ASSERT_EQ(place.lastSector, normal[static_cast<std::size_t>(k)].lastSector);
                ASSERT_EQ(place.passNumber, normal.front().passNumber + 1);
            }
            addEvent();
            card.AddLog(12);
        }
        card.Write();
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, card.path()), 1);
        for (FleetHeld& h : FleetHeldBy(data, reader)) {
            if (std::find(expected.begin(), expected.end(), h) == expected.end()) {
                expected.push_back(std::move(h));
            }
        }
        const std::string job =
            BackUpThroughDialog(data, reader, dir.file("day" + std::to_string(day)), c.what);
        const std::vector<std::string> images = FleetEntries(job);
        ASSERT_EQ(images.size(), 1u) << c.what;
        fs::copy_file(images[0], folder + "/" + c.names[day]);
    }
    std::sort(expected.begin(), expected.end());
    // The first day's three oldest recordings are in its image only, the second day's newest in
    // the second day's only.
    ASSERT_EQ(std::count_if(expected.begin(), expected.end(),
                            [](const FleetHeld& h) { return h.kind == "normal"; }),
              static_cast<std::ptrdiff_t>(normal.size()));

    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, folder), 1) << c.what;
    EXPECT_EQ(FleetHeldBy(data, reader), expected) << c.what << ": the list";

    const std::vector<backup_test::TreeRecording> tree = backup_test::TreeRecordingsOf(
        FolderBackUpThroughDialog(data, reader, dir.file("folder-backup"), c.what));
    EXPECT_EQ(CountedOf(tree), CountedOf(expected)) << c.what << ": the folder-layout backup";

    const std::string imageJob = BackUpThroughDialog(data, reader, dir.file("image-backup"), c.what);
    CPlayData again;
    CCardReader againReader;
    ASSERT_EQ(backup_test::LoadSource(again, againReader, imageJob), 1) << c.what;
    EXPECT_EQ(FleetHeldBy(again, againReader), expected) << c.what << ": the image backup";
}

INSTANTIATE_TEST_SUITE_P(Cases, DayImagesFolder,
                         ::testing::Values(DayImages{"FirstDayNamedFirst", {"a.bak", "b.bak"}},
                                           DayImages{"SecondDayNamedFirst", {"b.bak", "a.bak"}}),
                         [](const ::testing::TestParamInfo<DayImages>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
