// The colours of the main window's skin and what its control-colour handler gives each control:
// the text colour, whether the text background is transparent, and which of the window's brushes
// fills the control (by control id, control type and the model code's layout group).
#pragma once

#include "platform/core/types.h"
#include "platform/ui/ui_types.h"

namespace mainwnd {

constexpr COLORREF kPanelColour = RGB(61, 61, 61);
constexpr COLORREF kTitleColour = RGB(50, 50, 205);
constexpr COLORREF kListColour = RGB(62, 62, 62);
// The texts on the list brush (the history panel's lines, and the rows of the report lists).
constexpr COLORREF kListTextColour = RGB(200, 200, 200);
constexpr COLORREF kFrameColour = RGB(0, 0, 0);
constexpr COLORREF kCaptionTextColour = RGB(230, 230, 230);

// The control types the control-colour handler tells apart. The report lists (the file list and
// the search results) get no colour message of their own; the window gives them the list colours
// through the same choice.
enum class CtlColorType { Static, Button, ListBox, ReportList, Other };

// Which brush the handler returns: the dialog's default, one of the window's brushes, or a hollow
// brush (nothing painted under the text).
enum class SkinBrush { Default, Panel, Title, List, Hollow };

struct CtlColorChoice {
    bool setsTextColour = false;
    COLORREF textColour = 0;
    bool transparentText = false;
    SkinBrush brush = SkinBrush::Default;
    // List boxes 1090 and 1100: a one-pixel black frame around (0, 0, frameWidth, frameHeight).
    bool drawsFrame = false;
    int frameWidth = 0;
    int frameHeight = 0;
};

CtlColorChoice ChooseCtlColor(int controlId, CtlColorType type, DWORD modelCode);

// The colour a filled brush of the main window paints; false for the default and hollow brushes.
bool BrushColour(SkinBrush brush, COLORREF* colour);

} // namespace mainwnd
