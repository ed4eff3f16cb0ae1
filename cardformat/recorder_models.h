// The one table of recorder models: a row per model, a named column per fact that the program
// decides by model (its name and menu place, its model code, what the card stores for it, which
// settings dialog edits it, how a format lays its card out, what the other dialogs offer for it).
// Every function that used to decide by model number looks its answer up here, and the other
// model lists of the program (the main window's menu table, the format block's identifiers, the
// settings dialogs' model lists, the format dialog's table) are views of these rows. Adding a
// model means adding a row here; the factory settings of a new model are the one further table
// (`factory_defaults.cpp`, by the stored identifier).
#pragma once

#include "platform/core/types.h"

#include <cstdint>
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
enum class BackupHistory : BYTE { on, off, whenLogged };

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
};

// Every model, in the order of the model menu (its series submenus in their order).
std::span<const RecorderModel> RecorderModels();
// The row of a model number; null for a number without a model (-1, -2 and 0x80000006 included).
const RecorderModel* FindRecorderModel(int number);
// The row of the identifier a format block stores; null for an identifier without a model.
const RecorderModel* FindRecorderModelByStoredId(DWORD storedId);
// Whether a model number is one with a surveillance camera; false for a number without a model.
bool HasSurveillanceCamera(int number);
// The wide view's lens of a model number; 1 for a number without a model.
BYTE WideLensOf(int number);
