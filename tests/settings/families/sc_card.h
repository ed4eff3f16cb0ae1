// Cards of the SC family (HW-48) for its dialog's tests: the settings image poked byte by byte at
// the offsets the recorder uses (the primary block, its extra images, their sub-blocks and all
// mirrors) on a sparse card image with its partition table, and a data set that loaded the card's
// settings as the main window's does.
#pragma once

#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/families/family_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/families/ql_sc_cfg_dlg.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace sc_test {

using fixtures::Bytes;
using fixtures::FormatBlockBytes;

// Byte offsets of the settings in the sector (the recording settings start at 32).
namespace at {
constexpr std::size_t kBlockNumber = 24;
constexpr std::size_t kSize = 33; // and 41, 49
constexpr std::size_t kQuality = 34;
constexpr std::size_t kRateUnit = 36;
constexpr std::size_t kRate = 37;
constexpr std::size_t kEventUnit = 44;
constexpr std::size_t kEventRate = 45;
constexpr std::size_t kBefore = 47;
constexpr std::size_t kPostUnit = 52;
constexpr std::size_t kPostRate = 53;
constexpr std::size_t kAfter = 55;
constexpr std::size_t kOverwrite = 58; // continuous, event, history
constexpr std::size_t kKinds = 62;
constexpr std::size_t kAudio = 63;
constexpr std::size_t kOptionBits = 69; // word; bit 8 G-sensor recording
constexpr std::size_t kGMode = 71;      // then shock, sudden start, sudden steering
constexpr std::size_t kBeep = 80;
constexpr std::size_t kSensors = 92; // bits 0-5: tilt, door, area, proximity, strong, weak
constexpr std::size_t kArea = 93;
constexpr std::size_t kProximity = 94;
constexpr std::size_t kStrong = 95;
constexpr std::size_t kWeak = 96;
constexpr std::size_t kCardId = 102;
constexpr std::size_t kLogRateCount = 144;
constexpr std::size_t kStart = 189;
constexpr std::size_t kBrake = 190;
constexpr std::size_t kStandby = 352; // unit byte, then minutes word
constexpr std::size_t kBatteryOff = 355;
constexpr std::size_t kBatteryOn = 358;
constexpr std::size_t kTransition = 361;
constexpr std::size_t kTrigger = 364;
constexpr std::size_t kVoltage = 365;
constexpr std::size_t kFlags = 366; // bit 0 alarm, bit 1 voltage detection, bit 2 automatic sensitivity
constexpr std::size_t kDoorDelay = 367;
constexpr std::size_t kModelCode = 476;
} // namespace at

using Poke = std::function<void(FormatBlockBytes&)>;

// An HW-48 image as the recorder keeps it: continuous and event recording at 2560x1080, 30 frames
// a second, events 10 s before and after, sound, overwrite on, G-sensor on at 5 in the mode of
// four levels (easy mode), beep on, card ID "PARK-48", no password; the operation and sensors at
// the recorder's defaults (manual trigger, 3 minutes, 1 minute, door alarm after 5 s, 12.2 V,
// alarm on, automatic sensitivity off, every sensor on, area 8 and the others 5).
void ScMainBlock(FormatBlockBytes& b);
// Extra image k: the surveillance camera recording events at 2560x1080, 30 frames a second,
// 10 s before and after.
void ScExtraBlock(FormatBlockBytes& b, std::uint8_t number);

struct ScCard : settings_test::LoadedFamilyCard {
    struct Options {
        std::uint8_t subBlocks = 1;
        std::uint8_t extraImages = 1;
        std::uint32_t modelCode = 33;
        // 1 GiB: room for the recorder's area layout behind its management sectors.
        std::uint64_t sectors = 1u << 21;
        // A recorded area and a log newer than the block's counters.
        bool recordings = false;
    };
    explicit ScCard(const Poke& main = {}, const Poke& extra = {}) : ScCard(Options{}, main, extra) {}
    ScCard(const Options& options, const Poke& main, const Poke& extra = {});

};

// Opens a dialog on the card without its window, with the launch values the main window gives.
void OpenOn(CQLSCCfgDLG& dlg, ScCard& card, int model = -1, BYTE readOnly = 0);
// A user's choice in a combo of a dialog without its window: the selection, then the handler.
void Pick(CQLSCCfgDLG& dlg, int combo, int index, void (CQLSCCfgDLG::*handler)() = nullptr);
// A trackbar moved to a position by the user.
void Slide(CQLSCCfgDLG& dlg, int trackbar, int position);
// The selected item's text of a combo; "" without a selection.
std::string Shown(const CQLSCCfgDLG& dlg, int combo);

} // namespace sc_test
