/*
 * Turns a plain description of settings into the bytes of a card and runs the settings dialog on
 * the result. The main block and the sub-blocks are filled at fixed offsets, with the tables below
 * translating choice indices into stored codes. FNCard applies a test's overrides on top, adds
 * recordings and logs, writes the image, formats a partition when asked and loads the settings
 * last, so later changes to the blocks in memory are not on the card. RunFN hands the loaded data
 * set to the dialog, and the remaining functions read back its controls or the sectors and config
 * files of the image.
 */
#include "tests/settings/families/fn_card.h"

#include "tests/fixtures/disk_oracles.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "cardformat/card_password.h"
#include "loading/card_formatter.h"
#include "platform/ui/slider_ctrl.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fn_test {

namespace {

using fixtures::PokeU16;
using fixtures::PokeU32;
using fixtures::PokeU8;

// Video-size code and quality of each resolution choice (VGA, 720P, 1536x1080, 1080P).
constexpr std::array<std::uint8_t, 4> kSizes = {4, 7, 12, 10};
// Runs parallel to kSizes and shares its index: choice 1 is size 7 with quality 3600, for the main
// and the sub camera alike.
constexpr std::array<std::uint16_t, 4> kQualities = {1800, 3600, 5200, 7000};
// Rate and unit of each frame-rate index.
constexpr std::array<std::pair<std::uint16_t, std::uint8_t>, 9> kRates = {
    {{30, 1}, {15, 1}, {10, 1}, {5, 1}, {1, 1}, {2, 2}, {1, 2}, {12, 3}, {6, 3}}};
// The event rate of a frame-rate index (capped at 1 per second).
constexpr std::array<std::uint16_t, 5> kEventRates = {30, 15, 10, 5, 1};
// Seconds of the two parts of an event, indexed by eventTime. PokeFNBlock multiplies them by the
// event rate: choice 2 at 15 per second gives 225 and 75 frames.
constexpr std::array<std::array<std::uint16_t, 2>, 15> kEventSeconds = {{{10, 10},
                                                                         {12, 8},
                                                                         {15, 5},
                                                                         {18, 12},
                                                                         {20, 10},
                                                                         {25, 5},
                                                                         {20, 20},
                                                                         {25, 15},
                                                                         {30, 10},
                                                                         {30, 20},
                                                                         {25, 25},
                                                                         {40, 10},
                                                                         {30, 30},
                                                                         {40, 20},
                                                                         {50, 10}}};
// Camera-type codes (low nibble of the camera byte): wide, surround, IR, wide and surround with a
// heater.
constexpr std::array<std::uint8_t, 5> kCameraCodes = {0, 2, 4, 8, 10};
// This table and the three after it are indexed directly by the matching setting without a range
// check, so a setting must stay below the table's size.
constexpr std::array<std::uint8_t, 4> kVolumes = {0, 3, 7, 12};
constexpr std::array<std::uint16_t, 4> kExtensions = {0, 60, 180, 300};
constexpr std::array<std::uint8_t, 3> kSendLimits = {0, 2, 7};
constexpr std::array<std::uint16_t, 8> kVoltages = {1160, 1180, 1200, 1220, 2360, 2380, 2400, 2420};

// A sensitivity level as the card keeps it from a slider position: in the extended range
// positions 1..4 stand for -4..-1 and 5..13 for 1..9.
std::uint8_t Level(int position, bool extended) {
    // In the plain range the slider position is the stored level.
    if (!extended) {
        return static_cast<std::uint8_t>(position);
    }
    // Negative levels are stored as two's complement bytes: position 2 gives -3, stored as 0xFD,
    // and position 13 gives 9. Level 0 is skipped, as position 4 gives -1 and position 5 gives 1.
    return static_cast<std::uint8_t>(position <= 4 ? position - 5 : position - 4);
}

// An overwrite byte: low bits 01 for OFF, 10 for ON.
std::uint8_t Overwrite(int off) {
    return off != 0 ? 0x01 : 0x02;
}

// The transmission kind is a set of bits: bit 0 sends continuous recordings and bit 1 events, so
// kind 3 sends both. Kinds from 4 up also set a flag in the third overwrite byte.
bool SendsContinuous(int kind) {
    return (kind & 1) != 0;
}
bool SendsEvents(int kind) {
    return (kind & 2) != 0;
}

} // namespace

// The listed models are those whose stored id is not the model number less 15: 62 gives 46, while
// 60 takes the default and gives 45.
std::uint32_t StoredIdOf(int model) {
    switch (model) {
    case 52:
        return 36;
    case 53:
        return 41;
    case 62:
        return 46;
    case 63:
        return 47;
    default:
        return static_cast<std::uint32_t>(model - 15);
    }
}

// Offsets written as kRec + n count from the recording settings, bare numbers from the start of
// the block. Indices into the tables are not checked. Most switched-off settings are written as
// zeros, but the sensitivity bytes and the second route's bytes are left as the block has them
// when their feature is not used.
void PokeFNBlock(const FNSettings& s, FormatBlockBytes& b) {
    Bytes& x = b.bytes();
    b.ModelId(StoredIdOf(s.model));
    // The recording settings: kinds, the three streams' size and quality, rates and event frames.
    PokeU8(x, kRec + 0, 2);
    PokeU8(x, kRec + 30, static_cast<std::uint8_t>(s.method + 1));
    // The three streams lie eight bytes apart with the same layout: size, two bytes of quality,
    // unit, then rate. The main stream's unit and rate are therefore at 4 and 5, the event
    // streams' at 12 and 13 and at 20 and 21.
    for (std::size_t k : {1u, 9u, 17u}) {
        PokeU8(x, kRec + k, kSizes[static_cast<std::size_t>(s.mainRes)]);
        PokeU16(x, kRec + k + 1, kQualities[static_cast<std::size_t>(s.mainRes)]);
    }
    const auto [rate, rateUnit] = kRates[static_cast<std::size_t>(s.mainRate)];
    PokeU8(x, kRec + 4, rateUnit);
    PokeU16(x, kRec + 5, rate);
    // Rate indices 5 to 8 have units other than 1, so they all take the last event rate, 1. This
    // is also why the event streams' unit can be the constant 1.
    const std::uint16_t eventRate = kEventRates[static_cast<std::size_t>(std::min(s.mainRate, 4))];
    const auto& seconds = kEventSeconds[static_cast<std::size_t>(s.eventTime)];
    PokeU8(x, kRec + 12, 1);
    PokeU16(x, kRec + 13, eventRate);
    // The largest product is 30 times 50, or 1500 frames, which fits the 16-bit field.
    PokeU16(x, kRec + 15, static_cast<std::uint16_t>(eventRate * seconds[0]));
    PokeU8(x, kRec + 20, 1);
    PokeU16(x, kRec + 21, eventRate);
    PokeU16(x, kRec + 23, static_cast<std::uint16_t>(eventRate * seconds[1]));
    PokeU8(x, kRec + 31, s.audio ? 1 : 2);
    PokeU16(x, kRec + 32, kExtensions[static_cast<std::size_t>(s.extension)]);
    // Model 63 stores 17 whatever osd says; on the other models 0 stands for osd being on.
    PokeU16(x, kRec + 34, s.osd && s.model != 63 ? 0 : 17);
    PokeU8(x, kRec + 50, kCameraCodes[static_cast<std::size_t>(s.mainCamera)]);
    PokeU8(x, kRec + 48, kVolumes[static_cast<std::size_t>(s.volume)]);
    PokeU8(x, kRec + 69, s.halfWidth ? 1 : 0);
    fixtures::PokeText(x, kRec + 70, s.cardId);
    // Independent bits in one 16-bit word: G-sensor and gyro together without the ACC switch give
    // 0x2100.
    std::uint16_t options = 0;
    options |= s.gSensor ? 0x0100 : 0;
    options |= s.accSwitch ? 0x0800 : 0;
    options |= s.gyro ? 0x2000 : 0;
    PokeU16(x, kRec + 37, options);

    // Overwrite bytes with the first route's transmission flags.
    std::array<std::uint8_t, 3> overwrite{};
    for (std::size_t i = 0; i < 3; ++i) {
        overwrite[i] = Overwrite(s.overwrite[i]);
    }
    const bool unit = s.unit != 0;
    // sendCameras 0 sends the main camera, 1 the sub camera, and any other value both;
    // PokeFNSubBlock tests the same setting against 0 for its side.
    const bool mainSent = s.sendCameras != 1;
    // This flag depends on the kind alone, not on the route or on which cameras are sent.
    if (unit && s.kind >= 4) {
        overwrite[2] |= 0x04;
    }
    // With overwriting on, kind 3 and response 0, the first byte becomes 0x02 | 0x04 | 0x20 = 0x26
    // and the second 0x06. On the second route these bits go to bytes 165 and 166 instead.
    if (unit && s.route == 0 && mainSent) {
        overwrite[0] |= SendsContinuous(s.kind) ? 0x04 : 0;
        overwrite[0] |= SendsContinuous(s.kind) && s.response == 0 ? 0x20 : 0;
        overwrite[1] |= SendsEvents(s.kind) ? 0x04 : 0;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        PokeU8(x, kRec + 26 + i, overwrite[i]);
    }

    // Sensitivities: the G-sensor mode and levels, the gyro's mode and its level three times.
    if (s.gSensor) {
        PokeU8(x, kRec + 39, 3);
        // Shock and steering are stored as they are; start and braking go through Level, and start
        // is written in two places that have to agree.
        PokeU8(x, kRec + 40, static_cast<std::uint8_t>(s.shock));
        PokeU8(x, kRec + 41, Level(s.start, s.extended));
        PokeU8(x, kRec + 42, static_cast<std::uint8_t>(s.steering));
        PokeU8(x, 189, Level(s.start, s.extended));
        PokeU8(x, 190, Level(s.braking, s.extended));
    }
    if (s.gyro) {
        PokeU8(x, kRec + 43, 1);
        for (std::size_t k : {44u, 45u, 46u}) {
            PokeU8(x, kRec + k, Level(s.sharpTurn, s.extended));
        }
    }
    // Records which range the levels above were written in, so it must follow the same setting
    // that Level was given.
    PokeU8(x, 197, s.extended ? 17 : 0);

    // History: the log rate (2 per second: one more sample a second), the split.
    b.LogRate(0, static_cast<std::uint16_t>(s.historyRate));
    PokeU8(x, 148, s.split ? 2 : 0);
    PokeU16(x, 149, s.split ? 2 : 0);
    PokeU8(x, 344, s.split ? 2 : 0);
    PokeU16(x, 345, s.split ? 2 : 0);

    // The picture output of the main camera (the sub camera's is in its sub-block).
    PokeU8(x, 339, s.output != 0 && !s.outputFromSub ? static_cast<std::uint8_t>(2 * (s.output - 1) + 1) : 0);

    // The communication unit: fitted (bit 3 of byte 139) and its kind (0 Wivo-1, 1 Wivo-2,
    // 2 Telvo-1); the send limit after ACC-OFF.
    PokeU8(x, 139, unit ? 0x08 : 0);
    // Unit 0 means none is fitted, so the kinds start at 1 in the settings and at 0 on the card.
    // Both no unit and unit 1 store 0 here, and byte 139 tells them apart.
    PokeU16(x, 412, static_cast<std::uint16_t>(unit ? s.unit - 1 : 0));
    PokeU8(x, 285, unit ? kSendLimits[static_cast<std::size_t>(s.sendLimit)] : 0);
    // The minutes count for send limit 1 alone; other limits store 0 even when the settings hold a
    // number.
    PokeU16(x, 286, static_cast<std::uint16_t>(unit && s.sendLimit == 1 ? s.minutes : 0));
    // The second route: sent continuous (and with response), sent events, the transmission rate
    // and sound.
    if (unit && s.route == 1) {
        // Both bytes start from 0x02 and keep that value when the main camera is not sent. Kind 1
        // with response 0 gives 0x26 for continuous and 0x02 for events.
        std::uint8_t continuous = 0x02;
        std::uint8_t events = 0x02;
        if (mainSent) {
            continuous |= SendsContinuous(s.kind) ? 0x04 : 0;
            continuous |= SendsContinuous(s.kind) && s.response == 0 ? 0x20 : 0;
            events |= SendsEvents(s.kind) ? 0x04 : 0;
        }
        PokeU8(x, 165, continuous);
        PokeU8(x, 166, events);
        PokeU8(x, 167, 0x02);
        const auto [sendRate, sendUnit] = kRates[static_cast<std::size_t>(s.sendMainRate)];
        PokeU8(x, 161, sendUnit);
        PokeU16(x, 162, sendRate);
        // The sense is reversed: 0 means that sound is sent, 0x02 that it is not.
        PokeU8(x, 184, s.sendAudio ? 0 : 0x02);
    }

    // Supply voltage.
    PokeU8(x, kRec + 52, s.voltage ? 0x02 : 0);
    PokeU16(x, 391, s.voltage ? kVoltages[static_cast<std::size_t>(s.voltageLevel)] : 0);

    // The standby schedule and person detection.
    fixtures::PokeBytes(x, 370, s.schedule);
    PokeU8(x, kRec + 51, s.detectionSwitch);
    // Six flags are split into two groups of three, both stored in bits 3 to 5. Flags 42 (binary
    // 101010) give 2 << 3 = 16 in byte 99 and 5 << 3 = 40 in byte 100.
    PokeU8(x, 99, static_cast<std::uint8_t>((s.detectionFlags & 7) << 3));
    PokeU8(x, 100, static_cast<std::uint8_t>(((s.detectionFlags >> 3) & 7) << 3));

    // Password 0 stands for no password, so both the flag and the value are 0 then.
    b.Password(s.password != 0 ? 1 : 0, s.password != 0 ? EncodeCardPassword(s.password) : 0);
}

// Writes the settings of the sub camera into sub-block i. Its recording settings start at 32 and
// repeat the layout that the main block has from kRec: streams at 33, 41 and 49, send flags at 58
// and 59, camera code at 82. Clearing the block first means that whatever is skipped below reads
// as 0.
void PokeFNSubBlock(const FNSettings& s, Bytes& sub, std::size_t i) {
    fixtures::PokeFill(sub, 0, sub.size(), 0);
    PokeU8(sub, 20, 1);
    PokeU8(sub, 21, 1);
    // Stored the other way round: 0 when the sub camera is on, 1 when it is off.
    PokeU8(sub, 22, s.subOn ? 0 : 1);
    PokeU8(sub, 24, static_cast<std::uint8_t>(i));
    PokeU8(sub, 32, 2);
    for (std::size_t k : {33u, 41u, 49u}) {
        PokeU8(sub, k, kSizes[static_cast<std::size_t>(s.subRes)]);
        PokeU16(sub, k + 1, kQualities[static_cast<std::size_t>(s.subRes)]);
    }
    const auto [rate, unit] = kRates[static_cast<std::size_t>(s.subRate)];
    PokeU8(sub, 36, unit);
    PokeU16(sub, 37, rate);
    PokeU8(sub, 82, kCameraCodes[static_cast<std::size_t>(s.subCamera)]);
    PokeU8(sub, 339,
           s.output != 0 && s.outputFromSub ? static_cast<std::uint8_t>(2 * (s.output - 1) + 1) : 0);
    const bool subSent = s.unit != 0 && s.subOn && s.sendCameras != 0;
    if (subSent && s.route == 0) {
        // These bytes carry just the send flag, without the overwrite bits and the response bit of
        // the main block.
        PokeU8(sub, 58, SendsContinuous(s.kind) ? 0x04 : 0);
        PokeU8(sub, 59, SendsEvents(s.kind) ? 0x04 : 0);
    }
    if (subSent && s.route == 1) {
        PokeU8(sub, 165, SendsContinuous(s.kind) ? 0x04 : 0);
        PokeU8(sub, 166, SendsEvents(s.kind) ? 0x04 : 0);
        const auto [sendRate, sendUnit] = kRates[static_cast<std::size_t>(s.sendSubRate)];
        PokeU8(sub, 161, sendUnit);
        PokeU16(sub, 162, sendRate);
    }
}

namespace {

// The log area's size in sectors for the history recording time the settings choose, at their
// history frame rate: 24, 168 and 480 hours of one or two samples a second, two samples a sector.
std::uint32_t LogSectorsOf(const FNSettings& s) {
    constexpr std::array<std::uint32_t, 3> kSpans = {100000, 700000, 2000000};
    // The image still gets a small log area when there is no history recording; the FNCard
    // constructor then clears its start and end in the block.
    if (s.historyTime >= 3) {
        return 4096;
    }
    // historyRate is 0 or 1 for one or two samples a second. The second time span at two samples
    // gives 700000 * 2 + 1 = 1400001 sectors.
    return kSpans[static_cast<std::size_t>(s.historyTime)] * static_cast<std::uint32_t>(s.historyRate + 1) +
           1;
}

// Runs in the constructor's initializer list, so the sizes and the model id are settled before the
// image is made and the block is filled.
fixtures::CardImage::Options ImageOptions(const FNSettings& s, const FNCard::Options& options) {
    fixtures::CardImage::Options image;
    image.sectors = options.sectors;
    image.subBlocks = options.subBlocks;
    image.extraSets = options.extraSets;
    image.storedModelId = options.storedModelId.value_or(StoredIdOf(s.model));
    image.logSectors = LogSectorsOf(s);
    return image;
}

} // namespace

FNCard::FNCard(const FNSettings& settings, const Options& options)
    : LoadedFamilyCard(ImageOptions(settings, options)) {
    fixtures::ManagementAreaImage& area = card.Management();
    PokeFNBlock(settings, area.Block());
    // PokeFNBlock has just written the id derived from the model, so the override has to be put
    // back after it.
    if (options.storedModelId) {
        area.Block().ModelId(*options.storedModelId);
    }
    if (settings.historyTime >= 3) {
        // No history recording: the block names no log area.
        PokeU32(area.Block().bytes(), FormatBlockBytes::kLogAreaStart, 0);
        PokeU32(area.Block().bytes(), FormatBlockBytes::kLogAreaEnd, 0);
    }
    if (options.extraArea) {
        PokeU32(area.Block().bytes(), 438, options.extraArea->first);
        PokeU32(area.Block().bytes(), 442, options.extraArea->second);
    }
    // The test's own change comes after all other writes to the main block, so it can override any
    // of them; pokeSubBlock does the same for a sub-block.
    if (options.pokeBlock) {
        options.pokeBlock(area.Block().bytes());
    }
    for (std::size_t i = 0; i < options.subBlocks; ++i) {
        PokeFNSubBlock(settings, area.SubBlock(i), i);
        if (options.pokeSubBlock) {
            options.pokeSubBlock(area.SubBlock(i));
        }
    }
    for (int r = 0; r < options.recordings; ++r) {
        fixtures::RecordedAreaPlan plan;
        plan.kind = 1;
        plan.cameras = 2;
        card.AddRecordedArea(plan);
    }
    for (int r = 0; r < options.eventRecordings; ++r) {
        fixtures::RecordedAreaPlan plan;
        plan.kind = 3;
        plan.cameras = 2;
        card.AddRecordedArea(plan);
    }
    if (options.newerLogs) {
        card.AddLog(3);
    }
    // From here on the card is a file: the formatter and the loader below work on it by path, not
    // on the blocks in memory.
    card.Write();
    if (options.fileSystem) {
        // The formatter's FAT writer lays out the first partition the table names.
        CCardFormatter formatter;
        EXPECT_TRUE(formatter.Drive().OpenWritable(card.path()));
        // The formatter's members are set by hand because FormatFat is called directly here: its
        // own scratch area serves as the work area, and the partition is number 1.
        formatter.m_workArea = &formatter.m_scratch;
        formatter.m_partitionNumber = 1;
        EXPECT_EQ(kFormatDone, formatter.FormatFat());
    }
    LoadSettings();
}

// Maps sector numbers to contents for the sectors that hold a byte other than 0, so two states of
// a large image can be compared cheaply. SEEK_DATA and SEEK_HOLE skip the unwritten stretches of a
// sparse file. An image that cannot be opened fails the test and gives an empty map.
std::map<std::uint64_t, Bytes> FNCard::NonZeroSectors() const {
    std::map<std::uint64_t, Bytes> sectors;
    const int fd = open(card.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << card.path();
        return sectors;
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    Bytes chunk(1 << 16);
    off_t at = lseek(fd, 0, SEEK_DATA);
    // lseek gives -1 when no data follows, which ends the loop, also for an image without any
    // data.
    while (at >= 0 && at < size) {
        const off_t end = std::min(lseek(fd, at, SEEK_HOLE), size);
        // Starting at a multiple of 512 keeps the pieces equal to sectors, and the chunk size of
        // 65536 preserves this. A read may run past the data's end; sectors met twice just store
        // the same bytes again.
        for (off_t pos = at - at % 512; pos < end; pos += static_cast<off_t>(chunk.size())) {
            const ssize_t got = pread(fd, chunk.data(), chunk.size(), pos);
            // A failed or empty read skips this loop, and a tail shorter than one sector is not
            // recorded.
            for (ssize_t k = 0; k + 512 <= got; k += 512) {
                const auto first = chunk.begin() + k;
                if (std::any_of(first, first + 512, [](std::uint8_t b) { return b != 0; })) {
                    sectors[static_cast<std::uint64_t>(pos + k) / 512] = Bytes(first, first + 512);
                }
            }
        }
        at = lseek(fd, end, SEEK_DATA);
    }
    close(fd);
    return sectors;
}

// The dialog gets pointers to launch.listsLoaded and launch.cameraHeight, so launch must live
// until DoModal returns, and a caller can look there for what the dialog wrote.
INT_PTR RunFN(CQLFNCfgDLG& dlg, FNCard& card, const std::function<void()>& step, FNLaunch& launch) {
    test_progress::EnsureQtApplication();
    CfgLaunch values;
    values.data = &card.data;
    values.listsLoaded = launch.listsLoaded;
    values.listsLoadedFlag = &launch.listsLoaded;
    values.modelNumber = launch.modelNumber;
    values.allowedMask = launch.mask;
    values.dataPath = CString(card.dir.path().c_str());
    values.readOnly = launch.readOnly;
    values.callerA = &launch.cameraHeight;
    values.callerB = &card.reader;
    values.roots = launch.roots;
    // The three numbers are the list type, the recording's index and the frame's index, in that
    // order. Without them the fields keep the defaults of CfgLaunch.
    if (launch.recording) {
        values.recordingSelected = 1;
        values.recordingListType = static_cast<BYTE>((*launch.recording)[0]);
        values.recordingIndex = (*launch.recording)[1];
        values.frameIndex = (*launch.recording)[2];
    }
    dlg.SetLaunch(values);
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open == &dlg) {
            step();
            // A step that expected the dialog to end but left it open fails instead of hanging.
            if (settings_test::IsNewest(dlg)) {
                // kLeftOpen becomes the result of DoModal, so a test that compares the result with
                // the expected button sees the difference.
                dlg.EndDialog(kLeftOpen);
            }
        }
        return true;
    });
    return dlg.DoModal();
}

// For tests that need no launch values of their own; whatever the dialog writes into the local
// launch is dropped on return.
INT_PTR RunFN(CQLFNCfgDLG& dlg, FNCard& card, const std::function<void()>& step) {
    FNLaunch launch;
    return RunFN(dlg, card, step, launch);
}

// Gives the chosen entry's text as UTF-8, or an empty string when nothing is chosen.
std::string Shown(CDialog& dlg, int id) {
    CComboBox& combo = settings_test::ComboOf(dlg, id);
    const int sel = combo.GetCurSel();
    if (sel < 0) {
        return "";
    }
    CString text;
    combo.GetLBText(sel, text);
    return text.ToUtf8();
}

// A missing or different control fails the test and gives -1, so the caller can go on.
int SliderPos(CDialog& dlg, int id) {
    auto* slider = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(id));
    EXPECT_NE(slider, nullptr) << id;
    return slider != nullptr ? slider->GetPos() : -1;
}

bool Visible(CDialog& dlg, int id) {
    return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE;
}

std::uint64_t FileSystemStart(const FNCard& card) {
    return settings_test::FileSystemStartOf(card.card.path());
}

std::optional<std::string> ConfigFile(const FNCard& card, const std::string& name) {
    return settings_test::CardConfigFile(card.card.path(), name);
}

// Takes the card's temporary folder as well as the image path, unlike the reading functions above,
// which need the image alone.
void PutConfigFile(const FNCard& card, const std::string& name, const std::string& bytes) {
    settings_test::PutCardConfigFile(card.card.path(), card.dir.path(), name, bytes);
}

} // namespace fn_test
