/*
 * Writes to disk, once per test program, what the tests open: a card image with copies of its
 * areas, and four folders. BuiltSources makes a temporary directory, then fills one Sources value
 * under a fixed time zone. BuildCard sets its three paths itself, while BuildFileFolder writes
 * into a path its caller has already set. All callers share these files, so a test that alters one
 * alters it for the tests after it.
 */
#include "tests/app/test_open_sources.h"

#include "cardformat/card_model_table.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/three_sources.h"

#include <filesystem>
#include <fstream>

namespace test_open {

namespace {

using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

void BuildCard(Sources& sources, const fixtures::TempDir& dir) {
    CardImage::Options options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.normalSectors = 8000;
    options.eventSectors = 800;
    options.logSectors = 256;
    CardImage card(dir.file("card.img"), options);
    struct Recording {
        int frames;
        const char* card;
        const char* device;
    };
    std::vector<RecordedAreaPlace> normal;
    // Each field orders the recordings differently: by length 2, 3, 1, by card 2, 1, 3 and by
    // device 3, 1, 2. None matches the order added, so a sort by the wrong column shows up.
    for (const Recording& r : {Recording{120, "CARD-B", "SET-2"}, Recording{2, "CARD-A", "SET-3"},
                               Recording{60, "CARD-C", "SET-1"}}) {
        RecordedAreaPlan plan;
        plan.frames = r.frames;
        plan.name = r.card;
        plan.secondName = r.device;
        normal.push_back(card.AddRecordedArea(plan));
    }
    std::vector<RecordedAreaPlace> events;
    for (const std::uint32_t trigger : {0x1u, 0x2u}) {
        // An event area whose end headers name what triggered it.
        RecordedAreaPlan event;
        event.kind = 3;
        event.frames = 3;
        event.endTriggerWord = trigger;
        event.endStatusBits = 0x01;
        events.push_back(card.AddRecordedArea(event));
    }
    // The logs lie back to back: 30 records take sector offsets 0 to 14, the next 20 take 15 to
    // 24. The ranges given to RunsOf include both ends, so other record counts need other offsets
    // there.
    card.AddLog(30);
    card.AddLog(20);
    // Two records to a sector: the 50 records fill 25 sectors.
    const std::uint32_t logEnd = card.LogStart() + 24;
    card.Write();
    sources.card = card.path();

    // Each log copied on its own: the first log's 30 records fill 15 sectors.
    const fixtures::CardRuns runs = fixtures::RunsOf(
        normal, events, {{card.LogStart(), card.LogStart() + 14}, {card.LogStart() + 15, logEnd}});
    sources.backups = dir.file("backups");
    fixtures::WriteBackupImages(sources.backups, card, runs);
    sources.copies = dir.file("copies");
    fixtures::WritePcCopies(sources.copies, card, runs);
}

void BuildFileFolder(const std::string& root, bool withRecordings, const char* setIni) {
    fixtures::FileCardFolder folder(root);
    folder.MakeFolders();
    std::filesystem::create_directories(root + "/config");
    // Binary mode keeps each line ending as written on every platform. The temporary stream closes
    // with this statement, so the file is complete before any recordings are added.
    std::ofstream(root + "/config/set.ini", std::ios::binary) << setIni;
    if (!withRecordings) {
        return;
    }
    fixtures::AddTwoRecordingsTwoEventsAndALog(folder);
}

constexpr const char* kSetIni = "[SET]\r\nRECINGMODE1=3\r\n[SDINFO]\r\nVERSIONID=0\r\nCODEID=13\r\n";
// The program's encoded form of the password 1234.
constexpr const char* kProtectedSetIni =
    "[SET]\r\nRECINGMODE1=3\r\nPASSWORD=56779\r\n[SDINFO]\r\nVERSIONID=0\r\nCODEID=13\r\n";

} // namespace

const Sources& BuiltSources() {
    // Removed with everything in it when the test program ends.
    static const fixtures::TempDir dir;
    static const Sources sources = [] {
        // Lives until the lambda returns, so it covers the building of every source.
        fixtures::ScopedTimeZone tz("Asia/Tokyo");
        Sources s;
        BuildCard(s, dir);
        s.files = dir.file("files");
        BuildFileFolder(s.files, true, kSetIni);
        s.protectedFiles = dir.file("protected");
        BuildFileFolder(s.protectedFiles, true, kProtectedSetIni);
        s.emptyFiles = dir.file("empty");
        BuildFileFolder(s.emptyFiles, false, kSetIni);
        s.plainFolder = dir.file("plain");
        std::filesystem::create_directories(s.plainFolder + "/photos");
        return s;
    }();
    return sources;
}

} // namespace test_open
