/*
 * Prepares card options, loads a source into a data set through the list job, and clears leftover
 * thread messages.
 */
#include "tests/export/log_test_sources.h"

#include "cardformat/card_model_table.h"
#include "loading/source_info.h"
#include "platform/core/message_queue.h"
#include "playback/progress_job_setup.h"

namespace test_export {

fixtures::CardImage::Options SmallCard(std::uint32_t logSectors) {
    fixtures::CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 1600;
    options.eventSectors = 1200;
    options.logSectors = logSectors;
    return options;
}

int LoadSource(CPlayData& data, CCardReader& reader, const std::string& place, BYTE& family) {
    CSourceInfo source;
    if (source.ClassifySource(CString::FromUtf8(place)) != 1) {
        return 0;
    }
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, source, reader);
    // Set before the job runs, so the caller has it whatever the job answers; the early return
    // above leaves it untouched.
    family = setup.family;
    return data.RunJob(setup.jobType, setup.family);
}

void DrainThreadQueue() {
    MSG msg;
    // PM_REMOVE takes messages out undispatched, and PeekMessage returns at once when none is
    // left.
    while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
    }
}

} // namespace test_export
