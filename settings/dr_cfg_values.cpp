/*
 * Translates between combo positions, stored numbers and the packed setting words. A frame rate
 * travels as its index in the full list of five; FrameRateSpan gives the stretch of that list on
 * offer, and DrFrameRateItems and DrFitFrameRate both build on it, so texts and positions agree.
 * The lookups turn stored numbers into positions and have a fixed answer for unknown ones. Pack
 * builds its word with DrWithField, and DrWordField reads fields back by the same bit numbers. The
 * model rows are built on first use and not changed afterwards.
 */
#include "settings/dr_cfg_values.h"

#include "cardformat/recorder_models.h"
#include "cardformat/set_ini.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// The dialog's six models by entry: a view of the model table.
const std::vector<DrModelRow>& Rows() {
    static const std::vector<DrModelRow> rows = [] {
        std::vector<DrModelRow> ordered;
        for (const RecorderModel& model : RecorderModels()) {
            // A negative entry marks a model that this dialog does not offer.
            if (model.olderDialog.entry >= 0) {
                ordered.push_back(
                    {model.olderDialog.entry, model.number, model.name, model.olderDialog.maskBit});
            }
        }
        // The lookups below use the entry as the index into the rows, so the rows must be in entry
        // order and the entries must run from 0 without gaps.
        std::sort(ordered.begin(), ordered.end(),
                  [](const DrModelRow& a, const DrModelRow& b) { return a.entry < b.entry; });
        return ordered;
    }();
    return rows;
}

const std::array<std::string, 5> kFrameRates = {"1コマ/秒", "5コマ/秒", "10コマ/秒", "15コマ/秒",
                                                "30コマ/秒"};
const std::array<std::string, 5> kEventTimes = {"10,10 [20秒]", "12,8 [20秒]", "15,5 [20秒]", "18,12 [30秒]",
                                                "20,10 [30秒]"};
// Runs parallel to kEventTimes: a pair and its text must keep the same index.
constexpr std::array<std::pair<int, int>, 5> kEventTimePairs = {
    {{10, 10}, {12, 8}, {15, 5}, {18, 12}, {20, 10}}};

// The first and last full-list index of a frame-rate list.
std::pair<int, int> FrameRateSpan(bool newModel, int method, int sizeItem) {
    // Item 1 means 1280x960 in the new models' list but 640x480 in the old one, hence the test for
    // the group.
    const bool large = newModel && sizeItem == 1;
    if (method == kDrMethodContinuous) {
        // Continuous recording starts at 1 frame per second; 30 is reached just by a new model at
        // 640x480.
        return {0, newModel && !large ? 4 : 3};
    }
    if (method == kDrMethodEvent && !large) {
        return {2, 4};
    }
    // Left for the combined method, and for events at 1280x960: 10 and 15 frames per second.
    return {2, 3};
}

template <std::size_t N> int IndexOf(const std::array<int, N>& values, int value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::span<const DrModelRow> DrModelRows() {
    return Rows();
}

const char* DrModelName(int entry) {
    // 80 lies far outside the rows, so it has to be answered before the bounds check, which would
    // give null.
    if (entry == kDrEntryCombined) {
        return "VT-06/07";
    }
    return entry >= 0 && entry < static_cast<int>(Rows().size()) ? Rows()[entry].name : nullptr;
}

int DrModelNumberOfEntry(int entry) {
    if (entry == kDrEntryCombined) {
        return CSetIni::kCodeNoAudioCard;
    }
    return entry >= 0 && entry < static_cast<int>(Rows().size()) ? Rows()[entry].modelNumber : -1;
}

int DrEntryOfModelCode(std::int32_t code) {
    if (code == CSetIni::kCodeNoAudioCard) {
        return kDrEntryCombined;
    }
    for (const DrModelRow& row : Rows()) {
        if (row.modelNumber == code) {
            return row.entry;
        }
    }
    return -1;
}

std::vector<std::string> DrFrameRateItems(bool newModel, int method, int sizeItem) {
    const auto [first, last] = FrameRateSpan(newModel, method, sizeItem);
    // The span names its last index inclusively, while the range constructor wants one past it.
    // {2, 4} gives the three texts from 10 to 30 frames per second.
    return {kFrameRates.begin() + first, kFrameRates.begin() + last + 1};
}

int DrFitFrameRate(int fullIndex, bool newModel, int method, int sizeItem) {
    const auto [first, last] = FrameRateSpan(newModel, method, sizeItem);
    // Clamps in full-list terms and then shifts to the position in the shorter list. Index 4 (30)
    // with a span of {2, 3} becomes 3 and then item 1, 15 frames per second; index 0 becomes item
    // 0, 10 frames per second.
    return std::clamp(fullIndex, first, last) - first;
}

std::vector<std::string> DrEventTimeItems(bool withLongTimes) {
    // The three 20-second times come first in the list, so the short list is simply its beginning
    // and item numbers mean the same in both.
    return {kEventTimes.begin(), kEventTimes.begin() + (withLongTimes ? 5 : 3)};
}

int DrEventTimeItem(int before, int after) {
    for (std::size_t i = 0; i < kEventTimePairs.size(); ++i) {
        if (kEventTimePairs[i] == std::pair(before, after)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int DrFrameRateOfInterval(int interval) {
    return IndexOf(std::array<int, 5>{1, 5, 10, 15, 30}, interval);
}

int DrParkingItemOfRate(int rate) {
    return IndexOf(std::array<int, 6>{1, 2, 3, 5, 10, 15}, rate);
}

int DrPulseItemOfCount(int pulses) {
    // The leading -1 holds the place of automatic detection, so that 2 pulses give item 1 and 25
    // give item 6. A count not listed, such as 3, falls back to item 0.
    const int item = IndexOf(std::array<int, 7>{-1, 2, 4, 8, 16, 20, 25}, pulses);
    return item < 0 ? 0 : item;
}

DWORD DrWordField(DWORD word, int firstBit, int bits) {
    // 0x35 with first bit 4 and 3 bits gives 3. The width must stay below 32, since a shift by the
    // full width is undefined.
    return (word >> firstBit) & ((1u << bits) - 1u);
}

// Replaces one field and leaves the other bits alone. A value too wide for the field is cut, not
// rejected: 9 in three bits is stored as 1.
DWORD DrWithField(DWORD word, int firstBit, int bits, DWORD value) {
    const DWORD mask = ((1u << bits) - 1u) << firstBit;
    return (word & ~mask) | ((value << firstBit) & mask);
}

// Method 1, size 1 and frame rate 3 with the rest at zero give 1 + 4 + 48 = 0x35. Members are not
// checked: a position of -1 fills its field with ones, so an event time of -1 reads back as 7.
DWORD DrSettingWord::Pack() const {
    DWORD word = 0;
    word = DrWithField(word, 0, 2, static_cast<DWORD>(method));
    word = DrWithField(word, 2, 2, static_cast<DWORD>(size));
    word = DrWithField(word, 4, 3, static_cast<DWORD>(frameRate));
    word = DrWithField(word, 7, 1, static_cast<DWORD>(quality));
    word = DrWithField(word, 8, 1, static_cast<DWORD>(overwrite));
    word = DrWithField(word, 9, 3, static_cast<DWORD>(eventTime));
    word = DrWithField(word, 12, 1, noAudio ? 1 : 0);
    word = DrWithField(word, 13, 1, noBeep ? 1 : 0);
    word = DrWithField(word, 14, 1, noParking ? 1 : 0);
    word = DrWithField(word, 15, 3, static_cast<DWORD>(parkingRate));
    word = DrWithField(word, 18, 1, noAngle ? 1 : 0);
    word = DrWithField(word, 19, 2, static_cast<DWORD>(history));
    word = DrWithField(word, 21, 1, noCardFormat ? 1 : 0);
    word = DrWithField(word, 22, 3, static_cast<DWORD>(pulses));
    return word;
}

WORD DrSensitivityWord(int overall, int x, int y, int z) {
    // Positions 9, 5, 5, 5 give 0x5558. Just the overall position is lowered by 1; code that
    // unpacks the word must add it back there and nowhere else.
    return static_cast<WORD>(((overall - 1) & 0xF) | ((x & 0xF) << 4) | ((y & 0xF) << 8) | ((z & 0xF) << 12));
}

int DrCharacterCount(const CString& text) {
    const std::string& bytes = text.str();
    int count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The trail byte is skipped, so the pair counts once. A lead byte that ends the text has
        // no partner and counts as a character by itself.
        if (CString::IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) {
            ++i;
        }
        ++count;
    }
    return count;
}

std::string DrSdidIniBytes(const CString& cardId) {
    return "\xEF\xBB\xBF"
           "sdid=" +
           cardId.ToUtf8();
}

std::optional<CString> DrCardIdOfSdidIni(std::string_view bytes) {
    std::optional<CString> id;
    bool first = true;
    // The test of "first" lets an empty input pass through once; it matches no line and gives no
    // ID.
    while (!bytes.empty() || first) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Without a further line end the rest was the last line, and the emptied view ends the
        // loop.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The save writes the mark before the line; a file written by other means may lack it.
        if (first && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        first = false;
        if (line.starts_with("sdid=")) {
            // A later line replaces an earlier one. A bare "sdid=" gives an empty ID, which
            // differs from having none.
            id = CString::FromUtf8(line.substr(5));
        }
    }
    return id;
}
