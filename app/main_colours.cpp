/*
 * Chooses colours and brushes as plain data and paints nothing itself. ChooseCtlColor starts from
 * a choice that changes nothing and fills in what the control's type and id call for, with
 * StaticColourOf supplying the values for statics. BrushColour gives the colour behind a brush, so
 * both work from the same SkinBrush values.
 */
#include "app/main_colours.h"

#include <algorithm>
#include <initializer_list>

namespace mainwnd {

namespace {

bool IsOneOf(int id, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct StaticColour {
    COLORREF text;
    SkinBrush brush;
};

// The statics with their own colours; every other static keeps the default brush.
bool StaticColourOf(int id, StaticColour* colour) {
    constexpr COLORREF kValueText = RGB(200, 200, 200);
    if (IsOneOf(id, {2010, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2030, 2031, 2032, 2034,
                     2040, 2041, 5010, 5011, 5012, 5013, 5014, 6120, 6121, 6122, 6123, 6124})) {
        *colour = {kValueText, SkinBrush::Panel};
    } else if (IsOneOf(id, {2033, 2035})) {
        *colour = {kValueText, SkinBrush::Hollow};
    } else if (IsOneOf(id, {5030, 5031, 5032, 6110, 6111, 6112})) {
        *colour = {RGB(170, 170, 0), SkinBrush::Panel};
    } else if (IsOneOf(id, {5015, 5016, 5017, 5018, 5019, 6125, 6126, 6127, 6128, 6129})) {
        *colour = {RGB(215, 215, 0), SkinBrush::Panel};
    } else if (IsOneOf(id, {1030, 1031})) {
        *colour = {RGB(255, 255, 255), SkinBrush::Title};
    } else if (IsOneOf(id, {6140, 6141, 6142, 6143, 6144, 6145, 6200})) {
        *colour = {kListTextColour, SkinBrush::List};
    } else if (id == 6201) {
        // The thresholds take the colours of the graph traces they test: X red, Y green, Z blue,
        // the angular velocity yellow.
        *colour = {RGB(255, 0, 0), SkinBrush::List};
    } else if (id == 6202) {
        *colour = {RGB(0, 170, 0), SkinBrush::List};
    } else if (id == 6203) {
        *colour = {RGB(0, 0, 255), SkinBrush::List};
    } else if (id == 6204) {
        *colour = {RGB(215, 215, 0), SkinBrush::List};
    } else {
        // *colour is left unset here, so the caller may read it only after a true result.
        return false;
    }
    return true;
}

} // namespace

CtlColorChoice ChooseCtlColor(int controlId, CtlColorType type, DWORD modelCode) {
    CtlColorChoice choice;
    switch (type) {
    case CtlColorType::ListBox:
        if (controlId == 1090 || controlId == 1100) {
            // Only these two bits of the model code matter: 0x2100 gives group 0x2000 and a frame
            // of 345 by 145, group 0x3000 gives 460 by 145, and the remaining groups give 345 by
            // 296.
            const DWORD group = modelCode & 0x3000;
            choice.drawsFrame = true;
            choice.frameWidth = group == 0x3000 ? 460 : 345;
            choice.frameHeight = group == 0x2000 || group == 0x3000 ? 145 : 296;
        }
        // Outside the id test, so list boxes without a frame get the list brush too.
        choice.brush = SkinBrush::List;
        break;
    case CtlColorType::ReportList:
        // The rows read in the list text colour on the list brush, as the history panel's lines.
        choice.setsTextColour = true;
        choice.textColour = kListTextColour;
        choice.brush = SkinBrush::List;
        break;
    case CtlColorType::Button:
        // Other buttons keep the default brush.
        if (IsOneOf(controlId, {1020, 1021, 1022, 1023, 4010, 4016, 5020, 5022})) {
            choice.brush = SkinBrush::Panel;
        }
        break;
    case CtlColorType::Static: {
        // Set before the id lookup, so a static without colours of its own still gets a
        // transparent text background.
        choice.transparentText = true;
        StaticColour colour;
        if (StaticColourOf(controlId, &colour)) {
            choice.setsTextColour = true;
            choice.textColour = colour.text;
            choice.brush = colour.brush;
        }
        break;
    }
    case CtlColorType::Other:
        break;
    }
    return choice;
}

bool BrushColour(SkinBrush brush, COLORREF* colour) {
    switch (brush) {
    case SkinBrush::Panel:
        *colour = kPanelColour;
        return true;
    case SkinBrush::Title:
        *colour = kTitleColour;
        return true;
    case SkinBrush::List:
        *colour = kListColour;
        return true;
    // Neither has a colour of its own; *colour stays as the caller left it.
    case SkinBrush::Default:
    case SkinBrush::Hollow:
        break;
    }
    return false;
}

} // namespace mainwnd
