// A card for the report command on a card whose drive cannot read some of its sectors: one
// continuous recording of three areas, and where each of its frames lies (kept apart from the
// window's Qt headers, whose keywords clash with the fixtures' field names), and the recording as
// PC copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_report {

struct DamagedReportCard {
    std::string path;
    // The frame block and the closing block of each frame of the recording, in frame order.
    struct Frame {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
    };
    std::vector<Frame> frames;
    // A folder of PC copies of the recording: one file holding the card sectors from firstSector on.
    std::string copies;
    std::string copyFile;
    std::uint32_t copyFirstSector = 0;
};

// Built on first use, kept until the test program ends.
const DamagedReportCard& BuiltDamagedReportCard();

} // namespace test_report
