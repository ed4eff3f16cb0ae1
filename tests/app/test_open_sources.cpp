#include "tests/app/test_open_sources.h"

#include "cardformat/card_model_table.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>

namespace test_open {

namespace {

using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaSpec;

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
    for (const Recording& r : {Recording{120, "CARD-B", "SET-2"}, Recording{2, "CARD-A", "SET-3"},
                               Recording{60, "CARD-C", "SET-1"}}) {
        RecordedAreaSpec spec;
        spec.frames = r.frames;
        spec.name = r.card;
        spec.secondName = r.device;
        normal.push_back(card.AddRecordedArea(spec));
    }
    std::vector<RecordedAreaPlace> events;
    for (const std::uint32_t trigger : {0x1u, 0x2u}) {
        // An event area whose end headers name what triggered it.
        RecordedAreaSpec event;
        event.kind = 3;
        event.frames = 3;
        event.endTriggerWord = trigger;
        event.endStatusBits = 0x01;
        events.push_back(card.AddRecordedArea(event));
    }
    card.AddLog(30);
    card.AddLog(20);
    // Two records to a sector: the 50 records fill 25 sectors.
    const std::uint32_t logEnd = card.LogStart() + 24;
    card.Write();
    sources.card = card.path();

    sources.backups = dir.file("backups");
    std::filesystem::create_directories(sources.backups);
    fixtures::BackupImageSpec backup;
    for (const RecordedAreaPlace& p : normal) {
        backup.runs.push_back({p.firstSector, p.lastSector, 0});
    }
    for (const RecordedAreaPlace& p : events) {
        backup.runs.push_back({p.firstSector, p.lastSector, 0});
    }
    backup.runs.push_back({card.LogStart(), logEnd, 0});
    fixtures::WriteBackupImage(sources.backups + "/card.bak", card, backup);

    sources.copies = dir.file("copies");
    int index = 0;
    auto copy = [&](const std::string& folder, std::uint32_t first, std::uint32_t last,
                    std::uint32_t ringFirst, std::uint32_t ringLast) {
        const std::string extension = folder == "log" ? ".qlog" : ".qfd";
        fixtures::WriteCopyFile(fixtures::CopySubFolder(sources.copies, folder) + "/" +
                                    fixtures::CopyFileName(index++, extension),
                                fixtures::CardRun(card, first, last, ringFirst, ringLast));
    };
    for (const RecordedAreaPlace& p : normal) {
        copy("normal", p.firstSector, p.lastSector, card.NormalStart(), card.NormalEnd());
    }
    for (const RecordedAreaPlace& p : events) {
        copy("event", p.firstSector, p.lastSector, card.EventStart(), card.EventEnd());
    }
    copy("log", card.LogStart(), card.LogStart() + 14, card.LogStart(), card.LogEnd());
    copy("log", card.LogStart() + 15, logEnd, card.LogStart(), card.LogEnd());
}

void BuildFileFolder(const std::string& root, bool withRecordings, const char* setIni) {
    fixtures::FileCardFolder folder(root);
    folder.MakeFolders();
    std::filesystem::create_directories(root + "/config");
    std::ofstream(root + "/config/set.ini", std::ios::binary) << setIni;
    if (!withRecordings) {
        return;
    }
    const CTime noon(2015, 1, 2, 12, 0, 0);
    auto spec = [&](std::uint32_t sequence, int second, int frames, bool event) {
        fixtures::RecordingSpec s;
        s.sequence = sequence;
        s.start = noon + CTimeSpan(second);
        s.frames = frames;
        s.width = 64;
        s.height = 48;
        s.event = event;
        s.textA = "機器A";
        s.textB = "SD-77";
        return s;
    };
    folder.AddRecording(spec(1, 0, 45, false));
    folder.AddRecording(spec(2, 600, 15, false));
    fixtures::RecordingSpec impact = spec(3, 30, 3, true);
    impact.values.resize(3);
    impact.values[1].state = 3;
    impact.values[1].trigger = 0x01;
    impact.values[1].detail = 0x01;
    impact.values[2] = impact.values[1];
    folder.AddRecording(impact);
    fixtures::RecordingSpec oneTouch = spec(4, 90, 3, true);
    oneTouch.values = impact.values;
    oneTouch.values[1].trigger = 0x02;
    oneTouch.values[1].detail = 0x00;
    oneTouch.values[2] = oneTouch.values[1];
    folder.AddRecording(oneTouch);
    fixtures::LogSpec log;
    log.start = noon + CTimeSpan(1);
    log.samples = 150;
    log.text1 = "ドライバー";
    log.text2 = "B";
    folder.AddLog(log);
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
