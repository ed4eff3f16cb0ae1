// The history tests' card: two drives of a recorder with two cameras, recording A (pictures
// numbered from 0, its second camera's from 1000) and recording B (numbered from 2000 and 3000),
// each logged once at one record a second and once at two, and what each log record holds.
#pragma once

#include "tests/fixtures/card_image.h"
#include "tests/fixtures/numbered_pictures.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace history_tests {

// What a log record of the test wrote, by the index it gets in the sequence.
struct Written {
    int frame = -1; // the main camera's frame it names (-1 none)
    std::uint32_t speed = 0;
    std::uint16_t pulses = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    std::uint8_t vehicleSignals = 0;
    std::uint8_t byte171 = 0;
    std::int16_t extra = 0;
    std::uint32_t events = 0;
    std::string text10;
    int second = 0;         // seconds after 09:00 of its time stamp
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
};

// One log of the test: the recording whose frames its records name, records per second, and the
// frame each record names.
struct LogScript {
    const fixtures::RecordedAreaPlace* place = nullptr;
    int records = 0; // log records besides the history record
    int perSecond = 1;
    int firstSecond = 0;
    std::function<int(int)> frame; // by the record's place in the log (0 the first record)
    std::uint32_t key = 0x4C4F47;  // the log's key word: logs of one key and texts are one trip
};

const fixtures::WrittenFrame& MainFrame(const fixtures::RecordedAreaPlace& place, int number);
const fixtures::WrittenFrame* SubFrame(const fixtures::RecordedAreaPlace& place, int number);

// Appends the log to the card and what each of its records holds to written.
void AddLog(fixtures::CardImage& card, const LogScript& script, std::vector<Written>& written);

// The two drives and their four logs (3 records at one a second and 6 at two of drive A, 2 at one
// and 4 at two of drive B).
class TwoDrives {
public:
    static constexpr int kFramesA = 90;
    static constexpr int kFramesB = 60;
    // First index of each log in a sequence of all four, and the index count last.
    static constexpr long long kStarts[5] = {0, 3, 9, 11, 15};

    // add adds the areas as one recording to the card, as the test's card class does.
    using AddRecording =
        std::function<std::vector<fixtures::RecordedAreaPlace>(std::vector<fixtures::RecordedAreaPlan>)>;
    void Build(fixtures::CardImage& card, const AddRecording& add);

    const fixtures::RecordedAreaPlace& PlaceOf(std::size_t index) const {
        return index < 9 ? placeA : placeB;
    }
    // The number painted into the first camera's picture of index's frame.
    int PictureNumber(std::size_t index) const { return (index < 9 ? 0 : 2000) + written[index].frame; }

    // The picture size of drive B's cameras (a recorder set to another size between drives).
    int widthB = 320;
    int heightB = 240;

    fixtures::H264Clip clipA;
    fixtures::H264Clip subA;
    fixtures::H264Clip clipB;
    fixtures::H264Clip subB;
    fixtures::RecordedAreaPlace placeA;
    fixtures::RecordedAreaPlace placeB;
    std::vector<Written> written;
};

} // namespace history_tests
