// The one table of recorder models: a row per model, a named column per fact that the program
// decides by model (its name and menu place, its model code, what the card stores for it, which
// settings dialog edits it, how a format lays its card out, what the other dialogs offer for it).
// The functions that decide by model number look their answer up here (the settings dialogs'
// controls for each model of their family aside), and the other model lists of the program (the
// main window's menu table, the format block's identifiers, the settings dialogs' model lists,
// the format dialog's table) are views of these rows. Adding a model means adding a row here, its
// factory settings (`factory_defaults.cpp`, by the stored identifier), its menu handler and, in
// the settings dialog of its family, its controls: docs/architecture.md, "Adding a recorder
// model", lists them.
#pragma once

#include "platform/core/types.h"

#include <cstdint>
#include <optional>
#include <span>

// The series submenus of the model menu, in their menu order; the position is also the bit of
// the customisation mask that keeps the submenu.
enum class ModelSeries { VT, RK, WLM, PX, ZMQ, JX, HW, GNT };

// Where a model keeps its settings: the format block of a raw card (1) or set.ini of a card in
// the file layout (2). The values are the ones the format dialog keeps.
enum class CardFamily : BYTE { formatBlock = 1, setIni = 2 };

// The dialog families, by the model numbers they edit.
enum class CfgFamily {
    firstCard,  // 15-18, 22-26, 32, 33: CQLCfgDLG
    olderGroup, // 5-8, 13, 14 and 0x80000006 (VT-06 or VT-07): settings in config/set.ini
    mc,         // 19-21, 27-31, 34, 38, 54-56, 58, 59
    jx,         // 35, 45, 49, 60, 64
    rk,         // 43
    sc,         // 48
    ns,         // 51
    fn,         // 52, 53, 62, 63
    chooser,    // every other number, -1 and -2 included: CQLVCfgDLG
};

// Which models' settings a card of this model may be edited as (the main window's check before a
// settings dialog): a card accepts the models of its own group; the cards of the WLM group from
// 52 on accept the models marked `acceptedByWlmCards` instead.
enum class EditGroup : BYTE { olderGroup, firstCard, mcJx, rkNs, wlmLater };

// Layout groups of the format: A one management sector, B two (one sub-block), C four (one
// sub-block and one further block with its own); None for a model the format does not lay out.
enum class SdLayoutGroup : std::uint8_t { None, A, B, C };

// How a model moves the recording areas' bounds inwards past its block sets.
enum class BoundsRule : BYTE { PerSetWithSubBlocks, PerExtraSet, Unchanged, None };

// What a model's factory defaults write into a sub-block.
enum class SubBlockDefaults : BYTE { None, SizeCode, FN };
struct SubBlockModelDefaults {
    SubBlockDefaults kind;
    BYTE sizeCode;
    WORD quality;
    BYTE switchValue;
};

// The codecs a model's recordings can be written out in as movies (nothing: the choice is hidden).
enum class MovieCodecs : BYTE { kHidden, kH264, kMotionJpeg };

// The lines of set.ini that a model code writes beyond those every model writes.
enum SetIniLines : DWORD {
    kIniNone = 0,
    kIniOlderLines = 0x1,      // PRESIZE1/POSTSIZE1, ACCSENX..Z, SEN1, EVENTRECPER (VT-05 to VT-08)
    kIniChannelUse = 0x2,      // USECHANNEL of the further channels
    kIniVideoQuality = 0x4,    // VIDEOQUALITY
    kIniChannelSettings = 0x8, // RECINGMODEn .. POSTFIELDn of the further channels
    kIniSensitivity3 = 0x10,   // SEN3X..Z
    kIniGpsRecTime = 0x20,     // GPSRECTIME
    kIniParking = 0x40,        // PASSWORD, PARKMODE, PARKFPS
    kIniPulseType = 0x80,      // CARPULSETYPE
    kIniQlfmt = 0x100,         // the [QLFMT] section
    kIniStartLines = 0x200,    // NRMRECSM, CAMBRIGHT, RECEXTTIME, PWRBUTT
};

// The forms a backup of a raw card offers for a model.
enum class BackupForms : BYTE {
    imageOrFolder, // the card image or the recorders' folder layout
    imageOnly,     // the card image; the folder layout is greyed
    imageOrAvi,    // the card image or captioned AVI movies; the folder layout is hidden
};

// Whether a backup offers the model's history (log) list.
enum class BackupHistory : BYTE {
    on,
    off,
    whenLogged,
    offAtFirst, // off in the dialog's first look, offered once the whole-card choice is switched (VT-54)
};

// The check boxes the trigger filter dialog offers for a model (the kinds of its event triggers).
enum class TriggerBoxSet : BYTE {
    common,              // shock, start or brake, steering, one-touch
    oneTouchOnly,        // one-touch
    none,                // no box, not even the event box
    withExternal1,       // the common four and external trigger 1
    numbered,            // 22 numbered boxes that only work all together
    wlmEarly,            // shock, start or brake, steering, turn, external trigger 2; one-touch when present
    external1Only,       // external trigger 1
    splitBrakeExternal1, // shock, start, brake, steering, one-touch, external trigger 1
    splitBrake,          // shock, start, brake, steering, one-touch
    // shock, start, brake, steering, turn; external, one-touch, ACC, key and area boxes when present
    wlmLater,
    driverWatch, // the split-brake five; inattention and drowsiness when present
};

// The event columns of a model's trip report beyond those its model code gives.
enum class TripEvents : BYTE {
    byCode,       // only what the model code gives
    oneTouchOnly, // one-touch events alone, in a narrower table
    driverWatch,  // also inattention and drowsiness
    keyAndAreas,  // also key left on, area A and area B
};

// The row of the model in the recording-settings dialogs' model combo.
struct CfgDialogRow {
    int entry;        // what the dialogs pass to the format block; -1: not in the list
    int comboRow;     // place in the model combo
    DWORD maskBit;    // bit of the allowed-model mask that offers it; 0 never
    bool firstChoice; // may become the combo's default selection
};

// The row of the model in the older group's dialog.
struct OlderDialogRow {
    int entry;     // 0..5; -1: not in that dialog
    DWORD maskBit; // bit of the allowed-model mask
};

struct RecorderModel {
    int number;         // model number 5 to 64
    const char* name;   // "VT-05"
    ModelSeries series; // the model menu's submenu
    UINT menuCommand;   // model menu command 400 to 455
    DWORD code;         // model code: what the model records and how the window arranges its panes
    CardFamily family;
    // The identifier the format block stores for the model (-1: none, a set.ini model), and the
    // bits reading that identifier adds to the model code.
    int storedId;
    UINT parseExtraBits;
    CfgFamily cfgFamily;
    EditGroup editGroup;
    bool acceptedByWlmCards;
    SdLayoutGroup layoutGroup;
    // Sub-blocks and further blocks the format gives the card; -1: as the caller set them.
    int subBlocks;
    int extraBlocks;
    // When the first card family's dialog saves over a card of this model, it moves the bounds
    // inwards by the old sub-blocks alone (as for the block sets of group B); otherwise by every
    // old block set. VT-38 and VT-54 to VT-56 are of group B without it.
    bool cfgInsetBySubBlocks;
    BoundsRule bounds;
    // The format lays out the extra areas beside the recording areas (VT-51 and the WLM models
    // from 52 on).
    bool extraAreas;
    SubBlockModelDefaults subBlockDefaults;
    // HW-48: a parking-surveillance camera with a channel of its own in the sub-blocks, fixed
    // header values, event codes in colour on the position slider and its own lens.
    bool surveillanceCamera;
    CfgDialogRow cfgDialog;
    // The settings dialogs write the quality switch (option bit 10) on.
    bool qualitySwitch;
    OlderDialogRow olderDialog;
    DWORD iniLines; // SetIniLines
    MovieCodecs movies;
    BackupForms backups;
    BackupHistory backupHistory;
    bool backupEvents; // a backup offers the event list
    // The model's log records carry a further word at byte 222 (the graph's fourth trace).
    bool logExtraWord;
    // The lens the wide (all-round) view corrects for: 1 the common one, 2 to 5 the lenses of
    // JX-45, HW-48 and JX-49, GNT-60, JX-64.
    BYTE wideLens;
    // The surround camera of model group 0x3000 carries the fisheye whose picture circle is the
    // wider one: the 180-degree VR view reads the picture out to 0.75 of its height from the
    // centre instead of 0.55 (RK-43, VT-51).
    bool wideCircleFisheye;
    TriggerBoxSet triggers;
    TripEvents tripEvents;
    // VERSIONID of set.ini for the set.ini models (5 to 8, 13, 14); -1 for the others.
    int iniVersion;
    // The two older model code tables know the model: the logs' (`CQLLogList::SetModel` in
    // records/, below this table, which the table's test holds to this column and to the code
    // column) and the file layout's (FileLayoutCodeOf). GNT-60 is in neither.
    bool inCodeTables;
    // A copy of the card (a backup folder or image) of this model may be backed up and have its
    // settings changed like the card itself.
    bool copyEditable;
    // The model's stopped-vehicle recordings are time-lapse recordings, whatever their own flag.
    bool timeLapseParking;
    // The generation of an MC-family VT model (1 VT-19 to VT-21, 2 VT-27 to VT-30, 3 VT-38 and
    // VT-54 to VT-56, 4 VT-58 and VT-59), which decides the MC dialog's controls; 0 for the rest.
    BYTE mcGeneration;
    // The MC dialog offers the vehicle's speed pulses.
    bool mcSpeedPulse;
};

// Every model, in the order of the model menu (its series submenus in their order).
std::span<const RecorderModel> RecorderModels();
// The row of a model number; null for a number without a model (-1, -2 and 0x80000006 included).
const RecorderModel* FindRecorderModel(int number);
// The row of the identifier a format block stores; null for an identifier without a model.
const RecorderModel* FindRecorderModelByStoredId(DWORD storedId);
// The row of a settings dialogs' entry (CfgDialogRow::entry); null for an entry without a model.
const RecorderModel* FindRecorderModelByDialogEntry(int entry);
// The dialog family of a settings dialogs' entry; chooser for an entry without a model.
CfgFamily CfgFamilyOfDialogEntry(int entry);
// The MC generation of a settings dialogs' entry; 0 for an entry without a model.
BYTE McGenerationOfDialogEntry(int entry);
// Whether a model number is one with a surveillance camera; false for a number without a model.
bool HasSurveillanceCamera(int number);
// The wide view's lens of a model number; 1 for a number without a model.
BYTE WideLensOf(int number);
// Whether a model number's surround camera has the wider picture circle; false for a number
// without a model.
bool HasWideCircleFisheye(int number);
// The trigger boxes of a model number; the common set for a number without a model.
TriggerBoxSet TriggerBoxSetOf(int number);
// Whether a model numbers its event triggers instead of naming them (its trigger filter, its sort
// button and the names of its movies, stills and AVI backups); false for a number without a model.
bool HasNumberedTriggers(int number);
// The trip report's event columns of a model number beyond its code's; byCode for a number
// without a model.
TripEvents TripEventsOf(int number);
// VERSIONID of a set.ini model number; none for any other number.
std::optional<BYTE> IniVersionOf(int number);
// The bit the file layout's code table adds to a model's code (the set.ini models carry it in
// their own code).
constexpr DWORD kFileLayoutCodeBit = 0x100;
// The model code a file-layout copy of a model's card works with (named by its set.ini): the code
// column with kFileLayoutCodeBit, for the models the file layout's table knows; none for any other
// number.
std::optional<DWORD> FileLayoutCodeOf(int number);
// Whether a model number's card copies may be backed up and edited; false for a number without a
// model.
bool IsCopyEditable(int number);
// Whether a model number's stopped-vehicle recordings are time-lapse recordings; false for a number
// without a model.
bool HasTimeLapseParking(int number);
// Whether a model code is one of the WLM series (its bits 0x3E00 are 0x1A00): the recorders of
// that series, stored extra bits included, and only those.
constexpr bool IsWlmSeriesCode(DWORD code) {
    return (code & 0x3E00) == 0x1A00;
}
