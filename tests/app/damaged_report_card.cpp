#include "tests/app/damaged_report_card.h"

#include "cardformat/card_model_table.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

namespace test_report {

namespace {

constexpr int kAreas = 3;
constexpr int kAreaFrames = 20;

DamagedReportCard Build(const fixtures::TempDir& dir) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::CardImage::Options options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.normalSectors = 8000;
    options.eventSectors = 800;
    options.logSectors = 256;
    fixtures::CardImage card(dir.file("card.img"), options);
    DamagedReportCard built;
    for (int a = 0; a < kAreas; ++a) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = kAreaFrames;
        plan.areaWord = 0x52500001;
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < kAreas;
        for (const fixtures::WrittenFrame& frame : card.AddRecordedArea(plan).frames) {
            built.frames.push_back({frame.head, frame.tail});
        }
    }
    card.Write();
    built.path = card.path();
    return built;
}

} // namespace

const DamagedReportCard& BuiltDamagedReportCard() {
    // Removed with everything in it when the test program ends.
    static const fixtures::TempDir dir;
    static const DamagedReportCard card = Build(dir);
    return card;
}

} // namespace test_report
