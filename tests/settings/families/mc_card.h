// Cards of the MC family for the family dialogs' tests: the settings image poked byte by byte at
// the offsets the recorders use (the card's primary block, its sub-block and their mirrors), on
// a sparse card image with its partition table and, where asked, a FAT file system holding the
// config folder; with a data set that loaded the card's settings as the main window's does.
#pragma once

#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/families/family_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "platform/core/block_devices.h"
#include "settings/families/ql_mc_cfg_dlg.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mc_test {

using fixtures::Bytes;

// The MC models: model number, model-table entry and the model code the block stores.
struct McModel {
    int number;
    int entry;
    std::uint32_t code;
    const char* name;
};
const std::array<McModel, 15>& McModels();
const McModel& ModelOf(int number);

// Byte offsets of the settings the dialog shows (the block's own bytes; the recording settings
// start at 32).
namespace at {
constexpr std::size_t kRec = 32;
constexpr std::size_t kSize = kRec + 1;
constexpr std::size_t kQuality = kRec + 2;
constexpr std::size_t kRateUnit = kRec + 4;
constexpr std::size_t kRate = kRec + 5;
constexpr std::size_t kEventRate = kRec + 13;
constexpr std::size_t kBefore = kRec + 15;
constexpr std::size_t kPostRate = kRec + 21;
constexpr std::size_t kAfter = kRec + 23;
constexpr std::size_t kOverwrite = kRec + 26; // three bytes: continuous, event, history
constexpr std::size_t kKinds = kRec + 30;
constexpr std::size_t kAudio = kRec + 31;
constexpr std::size_t kExtension = kRec + 32;
constexpr std::size_t kOptionBits = kRec + 37;
constexpr std::size_t kGMode = kRec + 39; // then the three levels
constexpr std::size_t kGyroMode = kRec + 43;
constexpr std::size_t kTurn = kRec + 46;
constexpr std::size_t kBeep = kRec + 48;
constexpr std::size_t kMainColour = kRec + 50;
constexpr std::size_t kVoltageFlag = kRec + 52;
constexpr std::size_t kCardFormat = kRec + 53;
constexpr std::size_t kPulses = kRec + 56;
constexpr std::size_t kPulseInput = kRec + 57;
constexpr std::size_t kMonitorEvents = kRec + 67;
constexpr std::size_t kMonitorWarnings = kRec + 68;
constexpr std::size_t kAsciiId = kRec + 69;
constexpr std::size_t kCardId = kRec + 70;
constexpr std::size_t kParking = 139;
constexpr std::size_t kLogRateUnit = 143;
constexpr std::size_t kLogRateCount = 144;
constexpr std::size_t kSplit = 148; // byte, then the word at 149
constexpr std::size_t kStartLevel = 189;
constexpr std::size_t kBrakeLevel = 190;
constexpr std::size_t kSchedule = 370;
constexpr std::size_t kVoltage = 391;
constexpr std::size_t kDistractSpeed = 393; // then drowsiness speed, event level, warning level
constexpr std::size_t kModelCode = 476;
// Sub-block offsets.
constexpr std::size_t kSubCamera = 22;
constexpr std::size_t kSubSize = 33;
constexpr std::size_t kSubRateUnit = 36;
constexpr std::size_t kSubRate = 37;
constexpr std::size_t kSubColour = 82;
} // namespace at

// An MC settings image as a recorder keeps it: continuous and event recording, 1080P at 30 frames
// a second, events 10 s before and 10 s after, sound, history 168 h at one frame a second, the
// sub camera off, individual sensitivities 3, 4, 6 (and 7 for braking), beep on, card ID
// "FLEET-07", no password.
struct McBlock {
    // The MC model; 0: none of the table (the stored code 0xFFFFFFFF), unless otherCode is set.
    int model = 59;
    // The model code of another family's model the block is to name.
    std::uint32_t otherCode = 0;
    std::uint8_t kinds = 3;
    std::uint8_t size = 10;
    std::uint8_t rateUnit = 1;
    std::uint16_t rate = 30;
    std::uint16_t eventRate = 30;
    std::uint16_t before = 10;
    std::uint16_t after = 10;
    std::uint8_t mainColour = 0;
    std::uint8_t audio = 1;
    std::uint8_t overwrite[3] = {2, 2, 2};
    std::uint16_t extension = 0;
    std::uint16_t optionBits = 0x0500; // G-sensor recording on
    std::uint8_t gMode = 1;
    std::uint8_t levels[3] = {3, 4, 6};
    std::uint8_t start = 0;
    std::uint8_t brake = 7;
    std::uint8_t gyroMode = 0;
    std::uint8_t turn = 5;
    std::uint8_t beep = 3;
    std::uint8_t pulses = 0;
    std::uint8_t monitorEvents = 0;
    std::uint8_t monitorWarnings = 0;
    std::array<std::uint8_t, 4> monitorValues{};
    std::uint8_t cardFormat = 0;
    std::uint8_t asciiId = 0;
    std::string cardId = "FLEET-07";
    std::uint16_t password = 0;
    std::uint8_t parking = 1;
    std::uint8_t logRateUnit = 0;
    std::uint16_t logRateCount = 0;
    std::uint8_t split = 0;
    std::uint16_t splitMinutes = 0;
    std::uint8_t voltageFlag = 0;
    std::uint16_t voltage = 0;
    std::array<std::uint8_t, 21> schedule{};
    // Log area sectors: (sectors - 1) x 2 + 2 seconds of history, the 168 hours of class 1.
    std::uint32_t logSectors = 302400;
    // The sub-block.
    std::uint8_t subCamera = 1;
    std::uint8_t subSize = 4;
    std::uint8_t subRateUnit = 1;
    std::uint16_t subRate = 30;
    std::uint8_t subColour = 0;

    // The model code the block stores.
    std::uint32_t StoredCode() const;
    // The values into a block and the first sub-block (the area table is the card's).
    void PokeInto(fixtures::FormatBlockBytes& block, Bytes* subBlock) const;
};

// A card of the block with a data set that loaded its settings.
struct McCard : settings_test::LoadedFamilyCard {
    struct Options {
        std::uint64_t sectors = 4u << 20;
        std::uint8_t subBlocks = 1;
        // A FAT file system in the first partition (the config folder's home).
        bool fileSystem = false;
        // A recorded area and a log newer than the block's counters.
        bool recordings = false;
        // Files of the config folder, written after the file system is made.
        std::vector<std::pair<std::string, std::string>> configFiles;
    };
    explicit McCard(const McBlock& block) : McCard(block, Options{}) {}
    McCard(const McBlock& block, const Options& options);

    // A config file's bytes through the card's file system (mtools); empty when absent.
    std::optional<std::string> ConfigFile(const std::string& name) const;
    // Makes the card anew with another block, as a format leaves it (the data set keeps what it
    // loaded before).
    void Rewrite(const McBlock& block, const Options& options);
};

// Opens a dialog on the card without its window: the launch values as the main window gives them,
// then the working copy and the controls. roots: where the card's drive is looked up and
// written (a write observer, say).
void OpenOn(CQLMCCfgDLG& dlg, McCard& card, int model = -1, DWORD mask = 0xFFFFFFFF, BYTE readOnly = 0);

// A user's choice in a combo of a dialog without its window: the selection, then the handler.
void Pick(CQLMCCfgDLG& dlg, int combo, int index, void (CQLMCCfgDLG::*handler)() = nullptr);
// The selected item's text of a combo; "" without a selection.
std::string Shown(const CQLMCCfgDLG& dlg, int combo);
// The items of a combo.
const std::vector<std::string>& Items(const CQLMCCfgDLG& dlg, int combo);
// Moves a trackbar as its thumb does, and toggles the easy mode as a click does.
void Slide(CQLMCCfgDLG& dlg, int trackbar, int position);
void ClickEasyMode(CQLMCCfgDLG& dlg);

} // namespace mc_test
