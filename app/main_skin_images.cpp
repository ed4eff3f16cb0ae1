/*
 * Picks the skin image for a recorder model by testing bit groups of its model code: 0x3000 for
 * the layout group, 0x38 for the lamp variant, 0x7 for the value rows and 0xE00 for the side
 * picture. The functions keep no state and answer a resource id with its size. ValuePanelFieldsOf
 * asks ValuePanelImage which panel a lamp model gets, so the speed row and the panel drawn behind
 * it follow from one decision.
 */
#include "app/main_skin_images.h"

namespace mainwnd {

namespace {

constexpr int kPanelWidth = 173;
constexpr int kPanelHeight = 185;
constexpr int kPaneWidth = 351;
constexpr int kPaneHeight = 330;

SkinImage Panel(UINT id) {
    return {id, kPanelWidth, kPanelHeight};
}

SkinImage Pane(UINT id) {
    return {id, kPaneWidth, kPaneHeight};
}

} // namespace

SkinImage BackgroundImage(DWORD modelCode) {
    const DWORD group = modelCode & 0x3000;
    return {group == 0x2000 || group == 0x3000 ? kPngBackgroundWide : kPngBackground, 1024, 768};
}

SkinImage ValuePanelImage(DWORD modelCode, bool speedFromPulse, bool knots) {
    switch (modelCode & 0x38) {
    case 0x08:
    case 0x10:
    case 0x18:
        // Lamp-panel models: the rows of three or four values, with the speed row when the speed
        // comes from the vehicle pulse or the model records positions.
        if ((modelCode & 0x2) == 0) {
            return Panel(40022);
        }
        if (speedFromPulse || (modelCode & 0x4) != 0) {
            return Panel(knots ? 40037 : 40024);
        }
        return Panel(40025);
    case 0x20:
        return Panel((modelCode & 0x2) != 0 ? 40028 : 40023);
    default:
        break;
    }
    // Reached when no lamp case matched. Code 0x505 has 0x38 clear and low bits 5, so it takes the
    // default branch and, being outside group 2000, gets 40021 or 40034.
    switch (modelCode & 0x7) {
    case 1:
        return Panel(40020);
    case 3:
        return Panel(40027);
    case 4:
        return Panel(40032);
    case 7:
        return Panel(knots ? 40036 : 40026);
    default:
        if ((modelCode & 0x3000) == 0x2000) {
            // The u suffixes keep the choice a UINT. An int chosen at run time would be a
            // narrowing conversion inside the braces and would not compile.
            return {knots ? 40035u : 40029u, 139, 121};
        }
        return Panel(knots ? 40034 : 40021);
    }
}

ValuePanelFields ValuePanelFieldsOf(DWORD modelCode, bool speedFromPulse) {
    ValuePanelFields fields;
    switch (modelCode & 0x38) {
    case 0x08:
    case 0x10:
    case 0x18:
    case 0x20: {
        // Knots is passed as false on purpose: the speed row then has the single id 40024 to
        // compare with, whatever unit is shown.
        const UINT panel = ValuePanelImage(modelCode, speedFromPulse, false).id;
        fields.speedOnLampRow = panel == 40024;
        fields.speed = fields.speedOnLampRow;
        return fields;
    }
    default:
        fields.speed = (modelCode & 0x4) != 0;
        fields.positions = fields.speed;
        return fields;
    }
}

SkinImage SidePaneImage(DWORD modelCode, bool* customisable) {
    const DWORD group = modelCode & 0x3000;
    *customisable = true;
    // The pointer is written without a test, so it must not be null. Values 0 and 0xE00 take the
    // default branch.
    switch (modelCode & 0xE00) {
    case 0x200:
        return Pane(40040);
    case 0x400:
        if (group == 0x2000) {
            return {40048, 196, 185};
        }
        if (group == 0x3000) {
            return {40049, 303, 290};
        }
        return Pane(40041);
    case 0x600:
        return Pane(40043);
    case 0x800:
        return Pane(40044);
    case 0xA00:
        return Pane(40045);
    case 0xC00:
        return group == 0x2000 ? SkinImage{40050, 196, 185} : Pane(40041);
    default:
        *customisable = false;
        return Pane(40042);
    }
}

} // namespace mainwnd
