// Cards of the RK family (RK-43) for the family dialogs' tests: the settings image poked byte by
// byte at the offsets the recorders use, on a small sparse card image with its partition table,
// with a data set that loaded the card's settings as the main window's does.
#pragma once

#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/families/family_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/families/ql_rkd_cfg_dlg.h"

#include <cstdint>
#include <set>
#include <string>

namespace rk_test {

using fixtures::Bytes;

// Byte offsets of the settings the dialog shows and the save writes (the block's own bytes; the
// recording settings start at 32).
namespace at {
constexpr std::size_t kRec = 32;
constexpr std::size_t kSize = kRec + 1; // and kRec + 9, kRec + 17
constexpr std::size_t kBitRate = kRec + 2;
constexpr std::size_t kRateUnit = kRec + 4;
constexpr std::size_t kRate = kRec + 5;
constexpr std::size_t kEventRate = kRec + 13;
constexpr std::size_t kBefore = kRec + 15;
constexpr std::size_t kPostRate = kRec + 21;
constexpr std::size_t kAfter = kRec + 23;
constexpr std::size_t kOverwrite = kRec + 26; // three bytes: continuous, event, history
constexpr std::size_t kKinds = kRec + 30;
constexpr std::size_t kAudio = kRec + 31;
constexpr std::size_t kOptionBits = kRec + 37;
constexpr std::size_t kGMode = kRec + 39; // then the levels of impact, sudden start, steering
constexpr std::size_t kBeep = kRec + 48;
constexpr std::size_t kCardId = 102;
constexpr std::size_t kPasswordFlag = 136;
constexpr std::size_t kPasswordCode = 137;
constexpr std::size_t kParking = 139; // 139, 140 and the word at 141
constexpr std::size_t kLogRateUnit = 143;
constexpr std::size_t kLogRateCount = 144;
constexpr std::size_t kSplit = 148; // byte, then the word at 149
constexpr std::size_t kStart3 = 189;
constexpr std::size_t kBrake3 = 190;
constexpr std::size_t kResumeUnit = 282;
constexpr std::size_t kResumeCount = 283;
constexpr std::size_t kInterval = 336; // byte, then the word at 337
constexpr std::size_t kExtraFirst = 438;
constexpr std::size_t kExtraLast = 442;
constexpr std::size_t kNormalStart = 446;
constexpr std::size_t kNormalEnd = 450;
constexpr std::size_t kEventStart = 454;
constexpr std::size_t kEventEnd = 458;
constexpr std::size_t kLogStart = 462;
constexpr std::size_t kLogEnd = 466;
constexpr std::size_t kModelCode = 476;
constexpr std::size_t kCounters = 480; // normal, event, log
} // namespace at

// The settings of an RK-43 block as the recorder and a save keep them (the factory settings by
// default): both methods at 2048x1440 and 30 frames a second, events 10 s before and after,
// audio on, parking off, overwrite on, G-sensor on with four levels of 5, beep on, resume after
// five minutes, one history record a second.
struct RkBlock {
    std::uint32_t code = 28;
    std::uint8_t kinds = 3;
    std::uint8_t size = 16;
    std::uint8_t rateUnit = 1;
    std::uint16_t rate = 30;
    std::uint16_t before = 10; // seconds
    std::uint16_t after = 10;
    std::uint8_t overwrite[3] = {2, 2, 2};
    std::uint8_t audio = 1;
    bool gSensor = true;
    std::uint8_t gMode = 3;
    std::uint8_t impact = 5;
    std::uint8_t start = 5; // byte 72: the sudden-start level outside mode 3
    std::uint8_t handle = 5;
    std::uint8_t start3 = 5;
    std::uint8_t brake3 = 5;
    std::uint8_t beep = 3;
    std::string cardId = "RK-0043";
    std::uint8_t parking = 1; // 1: the parking flag set, shown "OFF"
    std::uint8_t logRateUnit = 0;
    std::uint16_t logRateCount = 0;
    std::uint8_t resumeUnit = 2;
    std::uint16_t resumeCount = 5;
    std::uint8_t passwordFlag = 0;
    std::uint16_t passwordCode = 0;
    // Log area sectors: one a second of the recorder's 24 hours of history (the span the loader
    // reads is twice the sectors).
    std::uint32_t logSectors = 86400;

    // The values, and the fixed ones a save writes for them, into a block.
    void PokeInto(fixtures::FormatBlockBytes& block) const;
};

// A card of the block with a data set that loaded its settings.
struct RkCard : settings_test::LoadedFamilyCard {
    struct Options {
        // 1 GiB: the smallest card whose recorder partition starts where the formatter puts it,
        // from which the recorder splits its recording areas, with room for the log area of 168
        // hours.
        std::uint64_t sectors = 2u << 20;
        // The log area of 480 hours needs a card of 1.5 GiB.
        static constexpr std::uint64_t kLargeSectors = 3u << 20;
        // A recorded area and a log newer than the block's counters.
        bool recordings = false;
        // An extra recording area left by earlier settings, as first and last sector; 0: none.
        std::uint32_t extraFirst = 0;
        std::uint32_t extraLast = 0;
    };
    explicit RkCard(const RkBlock& block) : RkCard(block, Options{}) {}
    RkCard(const RkBlock& block, const Options& options);

};

// Opens a dialog on a data set without its window: the launch values as the main window gives
// them, then the working copy and the controls.
void OpenOn(CQLRKDCfgDLG& dlg, CPlayData& data, CCardReader* reader, const std::string& dataPath,
            int model = CQLRKDCfgDLG::kModel, DWORD mask = 0xFFFFFFFF, BYTE readOnly = 0);
void OpenOn(CQLRKDCfgDLG& dlg, RkCard& card, int model = CQLRKDCfgDLG::kModel, DWORD mask = 0xFFFFFFFF,
            BYTE readOnly = 0);

// A user's choice in a combo of a dialog without its window: the selection, then the handler.
void Pick(CQLRKDCfgDLG& dlg, int combo, int index, void (CQLRKDCfgDLG::*handler)() = nullptr);
// The selected item's text of a combo; "" without a selection.
std::string Shown(const CQLRKDCfgDLG& dlg, int combo);

} // namespace rk_test
