/*
 * Keeps one constant table with a row for each recorder model and answers questions about a model
 * by searching it. Three finders look up a row by model number, by the identifier stored on a card
 * or by settings-dialog entry, and give a pointer into the table or null. The small accessors call
 * a finder, read one field and supply a fixed answer for an unknown key, so their callers need no
 * null test. Nothing here changes the table, so the functions can be called in any order.
 */
#include "cardformat/recorder_models.h"

#include <array>

namespace {

using S = ModelSeries;

// In the order of the model menu: its series submenus in their order, each submenu's models in
// theirs. Each row reads:
//   number, name, series, menu command, model code, card family, stored identifier, extra bits;
//   settings dialog family, edit group, accepted by the later WLM cards, layout group,
//   sub-blocks, further blocks;
//   first card dialog's inset by sub-blocks, bounds rule, extra areas, sub-block defaults,
//   surveillance camera;
//   settings dialogs' row {entry, combo row, mask bit, first choice}, quality switch,
//   older group's dialog row {entry, mask bit};
//   set.ini lines;
//   movie codecs, backup forms, backup's history list, backup's event list, log extra word,
//   wide-view lens;
//   trigger boxes, trip report events, set.ini version, in the older code tables, copies editable, time-lapse
//   parking; MC generation, MC speed pulses.
// The model codes from 15 on are the feature masks the card's format block stores beside its
// identifier; only the set.ini models 5 to 8, 13 and 14 carry 0x100. Up to model 48 the stored
// identifier is the model number minus 15; later models took free identifiers.
// clang-format off
constexpr std::array<RecorderModel, 44> kModels{{
    {17, "VT-17", S::VT, 402, 0x445, CardFamily::formatBlock, 2, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {2, 2, 0x1, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, true, false, 0, false},
    {18, "VT-18", S::VT, 403, 0x645, CardFamily::formatBlock, 3, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {3, 3, 0x2, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, true, false, 0, false},
    {19, "VT-19", S::VT, 404, 0x4441, CardFamily::formatBlock, 4, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {4, 4, 0x4, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::off, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, false, 1, false},
    {20, "VT-20", S::VT, 405, 0x4445, CardFamily::formatBlock, 5, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {5, 5, 0x8, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, false, 1, false},
    {21, "VT-21", S::VT, 406, 0x464D, CardFamily::formatBlock, 6, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {6, 6, 0x10, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniPulseType | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::withExternal1, TripEvents::byCode, -1, true, false, false, 1, true},
    {5, "VT-05", S::VT, 411, 0x501, CardFamily::setIni, -1, 0,
     CfgFamily::olderGroup, EditGroup::olderGroup, false, SdLayoutGroup::None, -1, -1,
     false, BoundsRule::None, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {-1, -1, 0, false}, true, {0, 0x20},
     kIniOlderLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, 2, true, false, false, 0, false},
    {6, "VT-06", S::VT, 412, 0x505, CardFamily::setIni, -1, 0,
     CfgFamily::olderGroup, EditGroup::olderGroup, false, SdLayoutGroup::None, -1, -1,
     false, BoundsRule::None, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {-1, -1, 0, false}, true, {1, 0x40},
     kIniOlderLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, 1, true, false, false, 0, false},
    {7, "VT-07", S::VT, 413, 0x705, CardFamily::setIni, -1, 0,
     CfgFamily::olderGroup, EditGroup::olderGroup, false, SdLayoutGroup::None, -1, -1,
     false, BoundsRule::None, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {-1, -1, 0, false}, true, {2, 0x80},
     kIniOlderLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, 1, true, false, false, 0, false},
    {8, "VT-08", S::VT, 414, 0x70D, CardFamily::setIni, -1, 0,
     CfgFamily::olderGroup, EditGroup::olderGroup, false, SdLayoutGroup::None, -1, -1,
     false, BoundsRule::None, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {-1, -1, 0, false}, true, {3, 0x100},
     kIniOlderLines | kIniPulseType,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, 3, true, false, false, 0, false},
    {13, "VT-13", S::VT, 415, 0x545, CardFamily::setIni, -1, 0,
     CfgFamily::olderGroup, EditGroup::olderGroup, false, SdLayoutGroup::None, -1, -1,
     false, BoundsRule::None, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {-1, -1, 0, false}, true, {4, 0x200},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, 0, true, false, false, 0, false},
    {14, "VT-14", S::VT, 416, 0x745, CardFamily::setIni, -1, 0,
     CfgFamily::olderGroup, EditGroup::olderGroup, false, SdLayoutGroup::None, -1, -1,
     false, BoundsRule::None, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {-1, -1, 0, false}, true, {5, 0x400},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, 1, true, false, false, 0, false},
    {23, "VT-23", S::VT, 407, 0x441, CardFamily::formatBlock, 8, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {7, 7, 0x800, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::off, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, true, false, 0, false},
    {24, "VT-24", S::VT, 408, 0x445, CardFamily::formatBlock, 9, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {8, 8, 0x1000, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, true, false, 0, false},
    {25, "VT-25", S::VT, 409, 0x645, CardFamily::formatBlock, 10, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {9, 9, 0x2000, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, true, false, 0, false},
    {26, "VT-26", S::VT, 410, 0x64D, CardFamily::formatBlock, 11, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {10, 10, 0x4000, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniPulseType | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::withExternal1, TripEvents::byCode, -1, true, true, false, 0, false},
    {27, "VT-27", S::VT, 418, 0x4441, CardFamily::formatBlock, 12, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {13, 13, 0x8000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::off, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, false, 2, false},
    {28, "VT-28", S::VT, 419, 0x4445, CardFamily::formatBlock, 13, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {14, 14, 0x10000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, false, 2, false},
    {29, "VT-29", S::VT, 420, 0x14645, CardFamily::formatBlock, 14, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {15, 15, 0x20000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, false, 2, false},
    {30, "VT-30", S::VT, 421, 0x464D, CardFamily::formatBlock, 15, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {16, 16, 0x40000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniPulseType | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::withExternal1, TripEvents::byCode, -1, true, false, false, 2, true},
    {54, "VT-54", S::VT, 445, 0x4441, CardFamily::formatBlock, 38, 0x80,
     CfgFamily::mc, EditGroup::mcJx, true, SdLayoutGroup::B, 1, -1,
     false, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {25, 25, 0x8000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::offAtFirst, true, false, 1, false,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, false, 3, false},
    {55, "VT-55", S::VT, 446, 0x4445, CardFamily::formatBlock, 39, 0x80,
     CfgFamily::mc, EditGroup::mcJx, true, SdLayoutGroup::B, 1, -1,
     false, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {26, 26, 0x10000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, false, 3, false},
    {56, "VT-56", S::VT, 447, 0x14645, CardFamily::formatBlock, 40, 0x8080,
     CfgFamily::mc, EditGroup::mcJx, true, SdLayoutGroup::B, 1, -1,
     false, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {27, 27, 0x20000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::driverWatch, TripEvents::driverWatch, -1, true, false, false, 3, false},
    {38, "VT-38", S::VT, 426, 0x464D, CardFamily::formatBlock, 23, 0x80,
     CfgFamily::mc, EditGroup::mcJx, true, SdLayoutGroup::B, 1, -1,
     false, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {28, 28, 0x40000, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniPulseType | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::splitBrakeExternal1, TripEvents::byCode, -1, true, false, false, 3, true},
    {51, "VT-51", S::VT, 438, 0x74C5, CardFamily::formatBlock, 34, 0,
     CfgFamily::ns, EditGroup::rkNs, false, SdLayoutGroup::A, 0, -1,
     false, BoundsRule::None, true, {SubBlockDefaults::None, 0, 0, 0}, false,
     {38, 37, 0, false}, true, {-1, 0},
     kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, true,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, false, 0, false},
    {58, "VT-58", S::VT, 449, 0x14647, CardFamily::formatBlock, 43, 0,
     CfgFamily::mc, EditGroup::wlmLater, true, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {31, 31, 0x1000000, false}, true, {-1, 0},
     kIniChannelUse | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, true, 1, false,
     TriggerBoxSet::splitBrakeExternal1, TripEvents::byCode, -1, true, false, false, 4, false},
    {59, "VT-59", S::VT, 450, 0x464F, CardFamily::formatBlock, 44, 0,
     CfgFamily::mc, EditGroup::wlmLater, true, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 1}, false,
     {32, 32, 0x2000000, false}, true, {-1, 0},
     kIniChannelUse | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, true, 1, false,
     TriggerBoxSet::splitBrakeExternal1, TripEvents::byCode, -1, true, false, false, 4, true},
    {43, "RK-43", S::RK, 435, 0x74C5, CardFamily::formatBlock, 28, 0,
     CfgFamily::rk, EditGroup::rkNs, false, SdLayoutGroup::A, 0, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {24, 22, 0x400, true}, true, {-1, 0},
     kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 1, true,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, false, 0, false},
    {31, "WLM-31", S::WLM, 422, 0x5A53, CardFamily::formatBlock, 16, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 0}, false,
     {12, 12, 0x8, false}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::whenLogged, true, true, 1, false,
     TriggerBoxSet::wlmEarly, TripEvents::byCode, -1, true, false, false, 0, false},
    {34, "WLM-34", S::WLM, 425, 0x5A53, CardFamily::formatBlock, 19, 0,
     CfgFamily::mc, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 4, 2000, 0}, false,
     {19, 19, 0x40, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::whenLogged, true, true, 1, false,
     TriggerBoxSet::wlmEarly, TripEvents::byCode, -1, true, false, false, 0, false},
    {52, "WLM-52", S::WLM, 443, 0x5ADB, CardFamily::formatBlock, 36, 0,
     CfgFamily::fn, EditGroup::wlmLater, true, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, true, {SubBlockDefaults::FN, 0, 0, 0}, false,
     {29, 29, 0x10000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::whenLogged, true, true, 1, false,
     TriggerBoxSet::wlmLater, TripEvents::byCode, -1, true, false, false, 0, false},
    {53, "WLM-53", S::WLM, 444, 0x5ADB, CardFamily::formatBlock, 41, 0,
     CfgFamily::fn, EditGroup::wlmLater, true, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, true, {SubBlockDefaults::FN, 0, 0, 0}, false,
     {30, 30, 0x20000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::whenLogged, true, true, 1, false,
     TriggerBoxSet::wlmLater, TripEvents::byCode, -1, true, false, false, 0, false},
    {62, "WLM-62", S::WLM, 453, 0x5ADB, CardFamily::formatBlock, 46, 0,
     CfgFamily::fn, EditGroup::wlmLater, true, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, true, {SubBlockDefaults::FN, 0, 0, 0}, false,
     {34, 34, 0x100000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::whenLogged, true, true, 1, false,
     TriggerBoxSet::wlmLater, TripEvents::byCode, -1, true, false, false, 0, false},
    {63, "WLM-63", S::WLM, 454, 0x5ADB, CardFamily::formatBlock, 47, 0,
     CfgFamily::fn, EditGroup::wlmLater, true, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, true, {SubBlockDefaults::FN, 0, 0, 0}, false,
     {35, 35, 0x200000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::whenLogged, true, true, 1, false,
     TriggerBoxSet::wlmLater, TripEvents::keyAndAreas, -1, true, false, false, 0, false},
    {22, "PX-22", S::PX, 417, 0x840, CardFamily::formatBlock, 7, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {11, 11, 0x4, true}, false, {-1, 0},
     kIniVideoQuality | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrAvi, BackupHistory::off, true, false, 1, false,
     TriggerBoxSet::numbered, TripEvents::byCode, -1, true, false, false, 0, false},
    {32, "PX-32", S::PX, 423, 0x840, CardFamily::formatBlock, 17, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {17, 17, 0x10, true}, false, {-1, 0},
     kIniVideoQuality | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrAvi, BackupHistory::off, true, false, 1, false,
     TriggerBoxSet::external1Only, TripEvents::byCode, -1, true, false, false, 0, false},
    {33, "PX-33", S::PX, 424, 0x840, CardFamily::formatBlock, 18, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {18, 18, 0x20, true}, false, {-1, 0},
     kIniVideoQuality | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrAvi, BackupHistory::off, true, false, 1, false,
     TriggerBoxSet::external1Only, TripEvents::byCode, -1, true, false, false, 0, false},
    {15, "ZMQ-15", S::ZMQ, 400, 0x245, CardFamily::formatBlock, 0, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {0, 0, 0x1, true}, true, {-1, 0},
     kIniVideoQuality | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::oneTouchOnly, TripEvents::byCode, -1, true, true, false, 0, false},
    {16, "ZMQ-16", S::ZMQ, 401, 0x40, CardFamily::formatBlock, 1, 0,
     CfgFamily::firstCard, EditGroup::firstCard, false, SdLayoutGroup::A, -1, -1,
     false, BoundsRule::PerSetWithSubBlocks, false, {SubBlockDefaults::None, 0, 0, 0}, false,
     {1, 1, 0x2, true}, false, {-1, 0},
     kIniVideoQuality | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kHidden, BackupForms::imageOrFolder, BackupHistory::off, false, false, 1, false,
     TriggerBoxSet::none, TripEvents::byCode, -1, true, true, false, 0, false},
    {35, "JX-35", S::JX, 428, 0x6445, CardFamily::formatBlock, 20, 0,
     CfgFamily::jx, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 11, 10000, 0}, false,
     {20, 20, 0x80, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kMotionJpeg, BackupForms::imageOnly, BackupHistory::on, true, false, 1, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, true, 0, false},
    {45, "JX-45", S::JX, 429, 0x64C5, CardFamily::formatBlock, 30, 0,
     CfgFamily::jx, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 21, 15000, 0}, false,
     {21, 21, 0x800, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kMotionJpeg, BackupForms::imageOnly, BackupHistory::on, true, false, 2, false,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, true, 0, false},
    {49, "JX-49", S::JX, 442, 0x164C5, CardFamily::formatBlock, 35, 0,
     CfgFamily::jx, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 11, 10000, 0}, false,
     {23, 24, 0x4000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kMotionJpeg, BackupForms::imageOnly, BackupHistory::on, true, false, 3, false,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, true, 0, false},
    {64, "JX-64", S::JX, 455, 0x16CC5, CardFamily::formatBlock, 48, 0,
     CfgFamily::jx, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 11, 10000, 0}, false,
     {36, 36, 0x400000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kMotionJpeg, BackupForms::imageOnly, BackupHistory::on, true, false, 5, false,
     TriggerBoxSet::splitBrake, TripEvents::byCode, -1, true, false, false, 0, false},
    {48, "HW-48", S::HW, 441, 0x64C5, CardFamily::formatBlock, 33, 0,
     CfgFamily::sc, EditGroup::mcJx, true, SdLayoutGroup::C, 1, 1,
     false, BoundsRule::Unchanged, false, {SubBlockDefaults::SizeCode, 11, 10000, 0}, true,
     {22, 23, 0x2000, true}, true, {-1, 0},
     kIniChannelUse | kIniChannelSettings | kIniSensitivity3 | kIniGpsRecTime | kIniParking | kIniQlfmt | kIniStartLines,
     MovieCodecs::kH264, BackupForms::imageOnly, BackupHistory::on, true, false, 3, false,
     TriggerBoxSet::common, TripEvents::byCode, -1, true, false, false, 0, false},
    {60, "GNT-60", S::GNT, 451, 0x16CC5, CardFamily::formatBlock, 45, 0,
     CfgFamily::jx, EditGroup::mcJx, false, SdLayoutGroup::B, 1, -1,
     true, BoundsRule::PerExtraSet, false, {SubBlockDefaults::SizeCode, 11, 10000, 0}, false,
     {33, 33, 0x80000, true}, true, {-1, 0},
     kIniNone,
     MovieCodecs::kMotionJpeg, BackupForms::imageOnly, BackupHistory::on, true, false, 4, false,
     TriggerBoxSet::oneTouchOnly, TripEvents::oneTouchOnly, -1, false, false, false, 0, false},
}};
// clang-format on

} // namespace

// Gives a read-only view of the whole table in menu order, from VT-17 to GNT-60. The position is
// neither the model number nor the stored identifier: index 0 is model 17, whose stored identifier
// is 2. Code that has one of those keys must go through a finder instead of indexing the span.
std::span<const RecorderModel> RecorderModels() {
    // The span owns nothing, but the table has static storage, so the view stays valid for the
    // whole run. Its length is the array's declared count of 44, which must grow with each added
    // row: too many rows do not compile, while a count set too high would add rows nobody filled
    // in, and the searches would visit them too.
    return kModels;
}

// Finds the model for the identifier in a card's format block by a linear search. The number
// cannot be worked out by adding 15: that holds up to model 48, but identifier 34 belongs to VT-51
// and 35 to JX-49. Identifiers of zero and above must stay unique in the table, since the first
// match wins.
const RecorderModel* FindRecorderModelByStoredId(DWORD storedId) {
    for (const RecorderModel& model : kModels) {
        // The sign test has to come before the cast. The set.ini models carry -1, which as a DWORD
        // is 0xFFFFFFFF, so without the test a card value of 0xFFFFFFFF would match VT-05, the
        // first such row. Identifier 0 is a real one, that of ZMQ-15, so the test must let zero
        // through.
        if (model.storedId >= 0 && static_cast<DWORD>(model.storedId) == storedId) {
            // The loop variable is a reference, so this is the address of the table's own row and
            // not of a copy that ends with the loop. The caller must not delete it and can keep it
            // as long as it likes.
            return &model;
        }
    }
    // Identifiers inside the used range can also end here: 21 and 22, for example, have no row. A
    // caller reading a card must therefore test for null even when the value looks plausible.
    return nullptr;
}

// Finds a model by its number, the key that most accessors below use. All rows can be found this
// way, including the set.ini models, which have neither a stored identifier nor a settings-dialog
// entry. The search walks the rows in menu order, so it does not depend on the numbers being
// sorted; they are not, as 21 is followed by 5.
const RecorderModel* FindRecorderModel(int number) {
    for (const RecorderModel& model : kModels) {
        // Numbers are unique in the table, so the first match is the only one. A new row that
        // reused a number would be hidden behind the earlier row without any error.
        if (model.number == number) {
            return &model;
        }
    }
    // Gaps in the numbering come here, such as 9 to 12 or 36, as do zero and negative numbers. The
    // accessors below turn this null into their own fallback value.
    return nullptr;
}

// Finds a model by the entry of its settings-dialog row. The entry is not the same as the combo
// row beside it: entry 22 is HW-48, while combo row 22 belongs to RK-43, whose entry is 24. A
// caller that holds a combo selection has to translate it to the entry first, or it gets another
// model's settings.
const RecorderModel* FindRecorderModelByDialogEntry(int entry) {
    for (const RecorderModel& model : kModels) {
        // Entry -1 marks a model without a row in these dialogs, and six rows share it. The first
        // test keeps a caller's -1, a usual value for no selection, from matching VT-05. The older
        // group's dialog numbers its own entries from 0 as well, so its entry 0 (VT-05) would find
        // ZMQ-15 here.
        if (model.cfgDialog.entry >= 0 && model.cfgDialog.entry == entry) {
            return &model;
        }
    }
    // Entry 37 is unused although 38 is VT-51, so a value below the highest entry is no proof that
    // a model exists.
    return nullptr;
}

// Tells which family's settings an entry uses; the packed-word decoders pick their quality tables
// by it. The family does not follow from the series in the model's name: entries 12 and 19 are WLM
// models that use the mc family, while 29, 30, 34 and 35 are WLM models of the fn family.
CfgFamily CfgFamilyOfDialogEntry(int entry) {
    const RecorderModel* model = FindRecorderModelByDialogEntry(entry);
    // An unknown entry gives chooser, which no row of the table uses, so it can be told apart from
    // a real answer. olderGroup is not returned here, because the models of that family have no
    // settings-dialog entry to be found by.
    return model != nullptr ? model->cfgFamily : CfgFamily::chooser;
}

// Gives the generation within the mc family, 1 to 4: entries 4 to 6 are the first, 13 to 16 the
// second, 25 to 28 the third, and 31 and 32 the fourth. ApplyMCJXFlags compares the result with 4
// to decide whether the beep is a level or just on and off.
BYTE McGenerationOfDialogEntry(int entry) {
    const RecorderModel* model = FindRecorderModelByDialogEntry(entry);
    // Zero covers three cases: an unknown entry, a model of another family, and the mc models
    // WLM-31 and WLM-34, whose rows carry 0. A result of 0 therefore does not prove that a model
    // lies outside the mc family; CfgFamilyOfDialogEntry answers that.
    return model != nullptr ? model->mcGeneration : 0;
}

// Takes the model number, not the dialog entry that the two functions above take. Both are plain
// integers, so a mix-up compiles without a warning: 48 is HW-48 as a number, but 22, its entry,
// would be read as PX-22.
bool HasSurveillanceCamera(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // The null test must come first, since the second operand reads through the pointer. HW-48 is
    // the one row with this flag set, so other known models and unknown numbers alike give false.
    return model != nullptr && model->surveillanceCamera;
}

// Gives the number of the wide-view lens from the model's row. The lens varies within a series, so
// it has to be looked up for each model: JX-35 has 1, JX-45 has 2, JX-49 has 3 and JX-64 has 5.
BYTE WideLensOf(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // The fallback is 1 and not 0, because 1 is the value most rows carry. An unknown model is
    // thus treated like an ordinary one, and the caller cannot tell the two apart from the result.
    return model != nullptr ? model->wideLens : 1;
}

// Reads a flag that is separate from the lens number and has to be asked for separately. VT-51 and
// RK-43 have it set while their lens number is 1, the same as for models without it, so WideLensOf
// cannot stand in for this test.
bool HasWideCircleFisheye(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // An unknown number gives false, the answer of an ordinary model, which matches the ordinary
    // lens number that WideLensOf gives in that case.
    return model != nullptr && model->wideCircleFisheye;
}

// Chooses which group of trigger boxes belongs to a model. The set can differ between close
// relatives: VT-20 has the common set, while VT-21 has the one with external 1. A new model
// therefore needs its own choice in the table and does not inherit one from its series.
TriggerBoxSet TriggerBoxSetOf(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // An unknown model gets the common set and not the empty one. The value none is a real answer,
    // used by ZMQ-16, so it is not available as a sign that the model was not found.
    return model != nullptr ? model->triggers : TriggerBoxSet::common;
}

bool HasNumberedTriggers(int number) {
    // Goes through TriggerBoxSetOf, so an unknown number becomes common and the comparison gives
    // false. PX-22 is the one row with the numbered set; PX-32 and PX-33 have external1Only, so
    // belonging to the PX series is not enough.
    return TriggerBoxSetOf(number) == TriggerBoxSet::numbered;
}

// Chooses how a model's trip report events are picked. This is stored apart from the trigger boxes
// because the two do not always go together: GNT-60 has oneTouchOnly for both, but ZMQ-15 has
// oneTouchOnly boxes and still uses byCode here.
TripEvents TripEventsOf(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // byCode is the answer for an unknown number and also for nearly all rows. The exceptions are
    // VT-56 with driverWatch, WLM-63 with keyAndAreas and GNT-60 with oneTouchOnly.
    return model != nullptr ? model->tripEvents : TripEvents::byCode;
}

// Gives the set.ini version of the models that have one: 5 gives 2, 6, 7 and 14 give 1, 8 gives 3
// and 13 gives 0. The version does not rise with the model number, so it cannot be used to order
// the models.
std::optional<BYTE> IniVersionOf(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // The null test stands first because the second test reads the row. A negative version marks
    // the format-block models, so -1 must be caught here; cast to a byte further down, it would
    // come out as version 255.
    if (model == nullptr || model->iniVersion < 0) {
        // An empty result is needed because 0 is a real version, that of VT-13. Callers must check
        // that there is a value and not whether the value is zero.
        return std::nullopt;
    }
    // Only versions of zero and above get this far, and the table's largest is 3, so the narrowing
    // to a byte loses nothing. A row with a version above 255 would be cut.
    return static_cast<BYTE>(model->iniVersion);
}

// Builds a file layout code from the model code of a row. The result does not identify the model,
// as several rows share a code: VT-17 and VT-24 both have 0x445, and the three PX models all have
// 0x840. Keep the model number if it is needed later.
std::optional<DWORD> FileLayoutCodeOf(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // An empty result has two causes: the number is unknown, or the model is kept out of the older
    // code tables. GNT-60 is the row kept out. Its code 0x16CC5 is also that of JX-64, which is in
    // the tables, so the code alone could not make this distinction and the flag is needed.
    if (model == nullptr || !model->inCodeTables) {
        return std::nullopt;
    }
    // The marker bit is added to the returned value and the row keeps its plain code. A caller
    // comparing this result with a row's code must take the bit into account on one side.
    return model->code | kFileLayoutCodeBit;
}

// Tells whether a copy made from this model's card can be edited. It is set for VT-17, VT-18,
// VT-23 to VT-26 and both ZMQ models. The three PX models share the firstCard family with these
// but have it off, so the family is no substitute for the flag.
bool IsCopyEditable(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // An unknown number gives false, so a copy whose model is not recognised counts as not
    // editable.
    return model != nullptr && model->copyEditable;
}

// Tells whether a model has time-lapse parking. It is set for JX-35, JX-45 and JX-49 but not for
// JX-64 or GNT-60, although all five belong to the jx settings family. Testing the series or the
// family instead would give the wrong answer for the last two.
bool HasTimeLapseParking(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    // As with the other yes-or-no questions, an unknown number counts as a model without the
    // feature, and the order of the two operands keeps the null pointer from being read.
    return model != nullptr && model->timeLapseParking;
}
