// Cards of the JX family for the family dialogs' tests: the settings image poked byte by byte at
// the offsets the recorders use (the card's primary block and its sub-block), on a sparse card
// image with its partition table and, where asked, a FAT file system holding the config folder;
// with a data set that loaded the card's settings as the main window's does.
#pragma once

#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/families/family_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/families/ql_jx_cfg_dlg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jx_test {

using fixtures::Bytes;

// The JX models: model number, model-table entry, the model code the block stores and the name.
struct JxModel {
    int number;
    int entry;
    std::uint32_t code;
    const char* name;
};
const std::array<JxModel, 5>& JxModels();
const JxModel& ModelOf(int number);

// Byte offsets of the settings the dialog shows (the block's own bytes; the recording settings
// start at 32).
namespace at {
constexpr std::size_t kRec = 32;
constexpr std::size_t kSize = kRec + 1;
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
constexpr std::size_t kGMode = kRec + 39; // then the three levels
constexpr std::size_t kBeep = kRec + 48;
constexpr std::size_t kBattery = kRec + 52;
constexpr std::size_t kCardId = kRec + 70;
constexpr std::size_t kSwitches = 139; // bytes 139, 140 and the word at 141
constexpr std::size_t kLogRateUnit = 143;
constexpr std::size_t kLogRateCount = 144;
constexpr std::size_t kDurationMode = 151;
constexpr std::size_t kOffTimer = 152;
constexpr std::size_t kSettingInUse = 154;
constexpr std::size_t kStartLevel = 189;
constexpr std::size_t kBrakeLevel = 190;
constexpr std::size_t kModelCode = 476;
// Sub-block offsets.
constexpr std::size_t kSubCamera = 22;
constexpr std::size_t kSubSize = 33;
constexpr std::size_t kSubRateUnit = 36;
constexpr std::size_t kSubRate = 37;
} // namespace at

// A JX settings image as a recorder keeps it: continuous and event recording at the model's
// middle size, 30 frames a second, events 20 s before and 10 s after, sound, history 168 h at one
// frame a second, overwrite on, G-sensor recording on with single levels 3, 4 (start), 6 and 7
// (braking), the notification sound on, the multi-battery connected with a 2-hour off timer on
// this program's setting, card ID "TRUCK-45", no password.
struct JxBlock {
    // The JX model; 0: none of the table (the stored code 0xFFFFFFFF), unless otherCode is set.
    int model = 45;
    // The model code of another family's model the block is to name.
    std::uint32_t otherCode = 0;
    std::uint8_t kinds = 3;
    std::uint8_t size = 20;
    std::uint8_t rateUnit = 1;
    std::uint16_t rate = 30;
    std::uint16_t eventRate = 30;
    std::uint16_t before = 20;
    std::uint16_t after = 10;
    std::uint8_t audio = 1;
    std::uint8_t overwrite[3] = {2, 2, 2};
    std::uint16_t optionBits = 0x0500; // G-sensor recording on
    std::uint8_t gMode = 3;
    std::uint8_t levels[3] = {3, 4, 6};
    std::uint8_t start = 4;
    std::uint8_t brake = 7;
    std::uint8_t beep = 3;
    std::uint8_t battery = 0x01; // bit 0: the multi-battery connected
    std::uint8_t durationMode = 2;
    std::uint16_t offTimer = 120;
    std::uint8_t settingInUse = 0;
    std::string cardId = "TRUCK-45";
    std::uint16_t password = 0;
    std::uint8_t logRateUnit = 0;
    std::uint16_t logRateCount = 0;
    // Log area sectors: (sectors - 1) x 2 + 2 seconds of history, the 168 hours of class 1.
    std::uint32_t logSectors = 302400;

    std::uint32_t StoredCode() const;
    // The values into a block and its first sub-block (the area table is the card's).
    void PokeInto(fixtures::FormatBlockBytes& block, Bytes* subBlock) const;
};

// A sparse 2 GiB card of the block (the smallest on which the recorders' layouts fit) with a data
// set that loaded its settings.
struct JxCard : settings_test::LoadedFamilyCard {
    struct Options {
        std::uint64_t sectors = 4u << 20;
        // A FAT file system in the first partition (the config folder's home).
        bool fileSystem = false;
        // A recorded area and a log newer than the block's counters.
        bool recordings = false;
        // Files of the config folder, written after the file system is made.
        std::vector<std::pair<std::string, std::string>> configFiles;
    };
    explicit JxCard(const JxBlock& block) : JxCard(block, Options{}) {}
    JxCard(const JxBlock& block, const Options& options);

    // A config file's bytes through the card's file system (mtools); nothing when absent.
    std::optional<std::string> ConfigFile(const std::string& name) const;
    // Makes the card anew with another block, as a format leaves it (the data set keeps what it
    // loaded before).
    void Rewrite(const JxBlock& block);
};

// Opens a dialog on the card without its window, with the launch values the main window gives.
void OpenOn(CQLJXCfgDLG& dlg, JxCard& card, int model = -1, DWORD mask = 0xFFFFFFFF, BYTE readOnly = 0);

// A user's choice in a combo of a dialog without its window: the selection, then the handler.
void Pick(CQLJXCfgDLG& dlg, int combo, int index, void (CQLJXCfgDLG::*handler)() = nullptr);
// The selected item's text of a combo; "" without a selection.
std::string Shown(const CQLJXCfgDLG& dlg, int combo);
// The items of a combo.
const std::vector<std::string>& Items(const CQLJXCfgDLG& dlg, int combo);
// A trackbar moved by the user, its value text following.
void Slide(CQLJXCfgDLG& dlg, int trackbar, int position);
// A check box clicked by the user, with its handler.
void Click(CQLJXCfgDLG& dlg, int box, void (CQLJXCfgDLG::*handler)());
// The model list set to a model and 20005 pressed.
void ChangeModel(CQLJXCfgDLG& dlg, int modelNumber);

} // namespace jx_test
