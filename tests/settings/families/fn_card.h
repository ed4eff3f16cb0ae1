// Cards of the FN recorders (WLM-52, 53, 62, 63) for the settings dialog's tests: the settings a
// dialog shows, written byte by byte into the format block and its sub-blocks at the offsets the
// recorders use and in the form the dialog's save writes them, on a sparse card image whose data
// set has read the card's settings.
#pragma once

#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/family_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/families/fn_cfg_dlg.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace fn_test {

using fixtures::Bytes;
using fixtures::FormatBlockBytes;

using settings_test::kRec;

// The choices of the dialog, as its lists number them.
struct FNSettings {
    int model = 52;
    int method = 2;     // 0 continuous, 1 event, 2 both
    int mainRes = 1;    // 0 VGA, 1 720P, 2 1536x1080, 3 1080P
    int mainRate = 1;   // frame-rate index 0 (30/s) .. 8 (6/h)
    int mainCamera = 1; // 0 wide .. 4 surround with heater
    int eventTime = 4;  // event-time pair 0..14
    bool audio = true;
    int historyTime = 1;                   // 0 24 h, 1 168 h, 2 480 h, 3 none
    int historyRate = 0;                   // 0 1/s, 1 2/s
    bool split = true;                     // "2分"
    std::array<int, 3> overwrite{0, 0, 0}; // continuous, event, history: 0 ON, 1 OFF
    bool gSensor = true;
    bool gyro = true;
    bool accSwitch = true;
    bool extended = false;
    // Slider positions: shock, sudden start, sudden steering, sudden braking, sharp turn.
    int shock = 5, start = 5, steering = 5, braking = 5, sharpTurn = 5;
    int volume = 2;
    int extension = 1;
    bool osd = true;
    int output = 0; // 0 off, 1..4 the output modes
    bool outputFromSub = false;
    int unit = 0; // 0 none, 1 Wivo-1, 2 Wivo-2, 3 Telvo-1
    int route = 0;
    int kind = 0;        // 0..7
    int response = 0;    // 0 応答あり, 1 応答なし
    int sendCameras = 0; // 0 main, 1 sub, 2 both
    int sendMainRate = 3;
    int sendSubRate = 3;
    bool sendAudio = true;
    int sendLimit = 0; // 0 none, 1 minutes, 2 unlimited
    int minutes = 30;
    bool voltage = false;
    int voltageLevel = 2;
    bool subOn = true;
    int subRes = 1;
    int subRate = 1;
    int subCamera = 0;
    std::string cardId = "FN-CARD-01";
    bool halfWidth = false;
    std::uint16_t password = 0;
    std::array<std::uint8_t, 21> schedule{};
    // WLM-63: the person-detection values as the card keeps them, and the through-output camera.
    std::uint16_t detectionFlags = 0; // action bits of bytes 99 and 100 (bits 3-5 each)
    std::uint8_t detectionSwitch = 0;
};

// The stored model identifier of an FN model number.
std::uint32_t StoredIdOf(int model);

// The format block's settings (everything but the header counts, counters and area table).
void PokeFNBlock(const FNSettings& s, FormatBlockBytes& block);
// Sub-block i (from 0) of the settings.
void PokeFNSubBlock(const FNSettings& s, Bytes& sub, std::size_t i);

// A sparse card image of an FN model with its data set.
struct FNCard : settings_test::LoadedFamilyCard {
    struct Options {
        std::uint64_t sectors = 32u << 20; // 16 GiB
        std::uint8_t subBlocks = 1;
        // Further block sets, which the FN recorders do not keep.
        std::uint8_t extraSets = 0;
        // A log recorded after the block's counters.
        bool newerLogs = false;
        // Normal recordings of both cameras (short H.264 clips), recorded after the counters.
        int recordings = 0;
        // Event recordings of both cameras, after the normal ones.
        int eventRecordings = 0;
        // A FAT file system in the card's first partition.
        bool fileSystem = false;
        // The extra recording area (area F) of the block, when given.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> extraArea;
        // The stored model identifier instead of the settings' model's.
        std::optional<std::uint32_t> storedModelId;
        // Changes the block's bytes after the settings (before its checksum is made).
        std::function<void(Bytes& block)> pokeBlock;
        // Changes each sub-block's bytes after the settings.
        std::function<void(Bytes& sub)> pokeSubBlock;
    };
    explicit FNCard(const FNSettings& settings) : FNCard(settings, Options{}) {}
    FNCard(const FNSettings& settings, const Options& options);

    // Every sector of the image that holds a byte other than zero, by sector number: two images of
    // one size are byte-identical exactly when these are equal. Reads only the data extents of
    // the sparse image.
    std::map<std::uint64_t, Bytes> NonZeroSectors() const;
};

// Card options changed by f from the defaults.
template <class F> FNCard::Options With(F f) {
    FNCard::Options options;
    f(options);
    return options;
}

// What the dialog is launched with besides the card.
struct FNLaunch {
    BYTE readOnly = 0;
    DWORD mask = 0xFFFFFFFF;
    int modelNumber = -1;
    // The caller's lists-loaded flag (the dialog sets it when it reads the card's lists).
    BYTE listsLoaded = 0;
    // A recording the caller has selected: its list type, index and frame.
    std::optional<std::array<WORD, 3>> recording;
    // The caller's camera height for the person detection.
    short cameraHeight = 200;
    SystemRoots roots;
};

// What RunFN answers for a dialog that its step left open.
inline constexpr INT_PTR kLeftOpen = 0x7E57;

// Runs the dialog on the card (the list job reading with the card's reader, the card's folder as
// data path); step acts once on the dialog when it shows and must end it (a dialog left open ends
// with kLeftOpen). The launch values stay readable after.
INT_PTR RunFN(CQLFNCfgDLG& dlg, FNCard& card, const std::function<void()>& step, FNLaunch& launch);
INT_PTR RunFN(CQLFNCfgDLG& dlg, FNCard& card, const std::function<void()>& step);

// The text of a combo's selected item ("" without one).
std::string Shown(CDialog& dlg, int id);
// A slider's position.
int SliderPos(CDialog& dlg, int id);
// Whether a control is shown.
bool Visible(CDialog& dlg, int id);

// The card's first partition (its FAT file system) and a file of its config folder by mtools.
std::uint64_t FileSystemStart(const FNCard& card);
std::optional<std::string> ConfigFile(const FNCard& card, const std::string& name);
void PutConfigFile(const FNCard& card, const std::string& name, const std::string& bytes);

} // namespace fn_test
