/*
 * Writes two drives with two cameras each and four logs that refer to their frames, and keeps the
 * values written so that tests can compare them with what is read back. Build makes the numbered
 * clips, adds the recordings and then the logs, since a log record copies the id, sector and time
 * of a frame already placed on the card. The order of the logs fixes the index of each entry in
 * written, on which kStarts, PlaceOf and PictureNumber rely.
 */
#include "tests/playback/history_card.h"

#include <stdexcept>

namespace history_tests {

// Returns a reference into place, so place must outlive its use. A missing frame throws, as there
// is nothing to refer to; SubFrame answers null instead.
const fixtures::WrittenFrame& MainFrame(const fixtures::RecordedAreaPlace& place, int number) {
    for (const fixtures::WrittenFrame& f : place.frames) {
        if (f.camera == 0 && f.number == number) {
            return f;
        }
    }
    throw std::out_of_range("no such frame");
}

const fixtures::WrittenFrame* SubFrame(const fixtures::RecordedAreaPlace& place, int number) {
    for (const fixtures::WrittenFrame& f : place.frames) {
        if (f.camera == 1 && f.number == number) {
            return &f;
        }
    }
    return nullptr;
}

// Appends the log to the card and what each of its records holds to written.
void AddLog(fixtures::CardImage& card, const LogScript& script, std::vector<Written>& written) {
    // The log's entries follow those of earlier logs, so an entry's position equals its index in a
    // sequence of all logs. Resizing before the callback runs keeps the references taken there
    // valid.
    const std::size_t base = written.size();
    written.resize(base + static_cast<std::size_t>(script.records));
    // Each log begins in a sector of its own.
    card.SkipLogSectors(0, 0);
    // One record more than the script asks for, because record 0 is the history record.
    card.AddLog(script.records + 1, script.key, [&](int i, fixtures::LogRecordFields& record) {
        // The history record and the first log record both get place 0 and thus the same values;
        // the second pass writes the same entry again.
        const int n = i == 0 ? 0 : i - 1; // the record's place among the log records
        Written& w = written[base + static_cast<std::size_t>(n)];
        // Whole-number division puts perSecond records into each second: at two a second, records
        // 0 to 5 fall in seconds 0, 0, 1, 1, 2, 2.
        w.second = script.firstSecond + n / script.perSecond;
        // Counts over all logs and not within one, so each entry has a speed of its own: index 11
        // gets 1407. A record read from the wrong log shows up by it.
        w.speed = 1000u + 37u * static_cast<std::uint32_t>(base + n);
        w.pulses = static_cast<std::uint16_t>(300 + n);
        w.x = static_cast<std::int16_t>(10 * n);
        w.y = static_cast<std::int16_t>(-5 * n);
        w.z = static_cast<std::int16_t>(1000 - n);
        w.vehicleSignals = static_cast<std::uint8_t>(n % 7);
        w.byte171 = static_cast<std::uint8_t>(50 + n);
        w.extra = static_cast<std::int16_t>(-100 - n);
        // Only the third and fourth records carry an event, each a different bit; a log of two
        // records has none.
        w.events = n == 2 ? 0x2u : n == 3 ? 0x100000u : 0u;
        w.text10 = "SET01";
        record.timeStamp = fixtures::StampAt(w.second);
        record.speed = w.speed;
        record.pulseCount = w.pulses;
        record.accelX = w.x;
        record.accelY = w.y;
        record.accelZ = w.z;
        record.vehicleSignals = w.vehicleSignals;
        record.pulseHundredths = w.byte171;
        record.short222 = w.extra;
        record.eventWord = w.events;
        record.gpsStatus = 0x03;
        record.latitude = 35 * 600000 + n * 100;
        record.longitude = 139 * 600000 + n * 100;
        // Computed from the stored whole numbers, so the expected degrees include the rounding of
        // the card's format. Each record moves 100 units, or 1/6000 degree.
        w.latitude = record.latitude / 600000.0;
        w.longitude = record.longitude / 600000.0;
        // The card ID and device texts of the recordings: the log lies in the same recorder's file.
        record.firstText = "CARDID-0001";
        record.secondText = w.text10;
        // Stays 0 when the script names no recording or no frame function; otherwise the block
        // below replaces it.
        record.firstRefSector = 0;
        if (script.place != nullptr && script.frame) {
            w.frame = script.frame(n);
            const fixtures::WrittenFrame& f = MainFrame(*script.place, w.frame);
            record.firstRefSequence = f.chunkId;
            record.firstRefSector = f.head;
            record.firstRefTime = f.time;
        }
    });
}

// Set widthB and heightB before the call, and start with written empty, as the fixed index ranges
// assume. The clips are members because the plans only point to them.
void TwoDrives::Build(fixtures::CardImage& card, const AddRecording& add) {
    clipA = fixtures::NumberedH264Clip(320, 240, kFramesA, 30, 0);
    subA = fixtures::NumberedH264Clip(320, 240, kFramesA, 30, 1000);
    clipB = fixtures::NumberedH264Clip(widthB, heightB, kFramesB, 30, 2000);
    subB = fixtures::NumberedH264Clip(widthB, heightB, kFramesB, 30, 3000);
    // Two cameras, each with numbered pictures of its own.
    auto drive = [&add](int frames, const fixtures::H264Clip& clip, const fixtures::H264Clip& sub,
                        int start) {
        // Each drive is a recording of a single area, so the first place returned is the whole
        // drive.
        fixtures::RecordedAreaPlan plan;
        plan.frames = frames;
        plan.cameras = 2;
        plan.clip = &clip;
        plan.subClip = &sub;
        plan.startSecond = start;
        return add({plan}).front();
    };
    placeA = drive(kFramesA, clipA, subA, 0);
    placeB = drive(kFramesB, clipB, subB, 600);
    // At 30 pictures a second the step of 30 or 15 frames matches one or two records a second. The
    // logs on drive B start at frames 1 and 2, so a mix-up between them shows: index 12 is the
    // second record of the last log, frame 17, picture 2017. The four different keys keep the logs
    // from being joined into one trip.
    AddLog(card, {&placeA, 3, 1, 0, [](int n) { return 30 * n; }, 0x4C4F4731}, written);
    AddLog(card, {&placeA, 6, 2, 0, [](int n) { return 15 * n; }, 0x4C4F4732}, written);
    AddLog(card, {&placeB, 2, 1, 600, [](int n) { return 30 * n + 1; }, 0x4C4F4733}, written);
    AddLog(card, {&placeB, 4, 2, 600, [](int n) { return 15 * n + 2; }, 0x4C4F4734}, written);
}

} // namespace history_tests
