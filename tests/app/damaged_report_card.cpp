/*
 * Writes a card image and a folder of PC copies of its recording, then hands the same read-only
 * result to every caller. Build adds the areas first, noting each frame's blocks, then writes the
 * image and makes the copies from the sectors those areas took. The temporary folder and the
 * result live as function statics, so the work is done once.
 */
#include "tests/app/damaged_report_card.h"

#include "cardformat/card_model_table.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/three_sources.h"

namespace test_report {

namespace {

constexpr int kAreas = 3;
constexpr int kAreaFrames = 20;

DamagedReportCard Build(const fixtures::TempDir& dir) {
    // Lives until Build returns, so the image and the copies are made under the same time zone.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::CardImage::Options options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.normalSectors = 8000;
    options.eventSectors = 800;
    options.logSectors = 256;
    fixtures::CardImage card(dir.file("card.img"), options);
    DamagedReportCard built;
    std::vector<fixtures::RecordedAreaPlace> areas;
    for (int a = 0; a < kAreas; ++a) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = kAreaFrames;
        plan.areaWord = 0x52500001;
        // Over the three areas the two flags run false/true, true/true, true/false, which chains
        // them into one recording.
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < kAreas;
        areas.push_back(card.AddRecordedArea(plan));
        for (const fixtures::WrittenFrame& frame : areas.back().frames) {
            built.frames.push_back({frame.head, frame.tail});
        }
    }
    card.Write();
    built.path = card.path();
    fixtures::CardRuns runs;
    runs.normal = {{areas.front().firstSector, areas.back().lastSector}};
    built.copies = dir.file("copies");
    fixtures::WritePcCopies(built.copies, card, runs);
    // A folder of copies holds its three sub-folders, empty or not.
    fixtures::CopySubFolder(built.copies, "event");
    fixtures::CopySubFolder(built.copies, "log");
    built.copyFile = built.copies + "/normal/" + fixtures::CopyFileName(0, ".qfd");
    built.copyFirstSector = areas.front().firstSector;
    return built;
}

} // namespace

const DamagedReportCard& BuiltDamagedReportCard() {
    // Removed with everything in it when the test program ends.
    static const fixtures::TempDir dir;
    // Must be declared after dir, which Build needs and whose folder holds the paths kept in card.
    static const DamagedReportCard card = Build(dir);
    return card;
}

} // namespace test_report
