// CCfgPanel: what a family settings dialog shows in its controls, kept as values: the items and
// selection of each combo box, the text, check, position, range and time of the other controls,
// and which controls are enabled, shown and where they stand. The dialog's handlers work on these
// values and on the members exchanged with them; Render draws them into the window and Capture
// takes back what the user changed there. So the handlers run the same with or without a window,
// and a control's state can be asked for at any time.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "platform/ui/ui_types.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CDialog;

class CCfgPanel {
public:
    // The controls that the dialog's template hides; every other control starts shown and enabled.
    explicit CCfgPanel(std::set<int> hiddenInTemplate = {});

    // Combo boxes. The items (UTF-8) replace the old ones and leave no selection, as emptying and
    // filling a combo box does.
    void Fill(int id, std::vector<std::string> items);
    const std::vector<std::string>& Items(int id) const;
    int Count(int id) const;
    // The single item of a combo whose setting does not apply; it is always selected.
    static constexpr const char* kPlaceholder = "---";
    // -1 when nothing is selected; selecting an index outside the items selects nothing.
    int Selection(int id) const;
    void Select(int id, int index);

    void Enable(int id, bool enabled);
    void Show(int id, bool shown);
    bool IsEnabled(int id) const;
    bool IsShown(int id) const;

    // Texts of statics, edits and buttons; a control whose text was never set keeps the template's.
    void SetText(int id, const CString& text);
    CString GetText(int id) const;
    void SetCheck(int id, bool checked);
    bool IsChecked(int id) const;

    // Trackbars: the range, and the position kept inside it.
    void SetRange(int id, int low, int high);
    int RangeLow(int id) const;
    int RangeHigh(int id) const;
    void SetPos(int id, int pos);
    int GetPos(int id) const;

    void SetTime(int id, CTime time);
    CTime GetTime(int id) const;

    // A control's place in pixels of the client area, once the dialog moves it.
    void Move(int id, const CRect& pixels);
    std::optional<CRect> Placement(int id) const;

    // Members and values, as data exchange moves them between members and controls: save takes
    // the control's value into the member, otherwise the member goes into the control.
    void ExchangeCombo(bool save, int id, int& member);
    void ExchangeCheck(bool save, int id, int& member);
    void ExchangeSlider(bool save, int id, int& member);
    void ExchangeText(bool save, int id, CString& member);
    void ExchangeTime(bool save, int id, CTime& member);

    // Draws every value into the dialog's controls.
    void Render(CDialog& dialog);
    // Takes the user's choices back from the controls: selections, checks, positions, times and
    // the texts of the controls exchanged as texts.
    void Capture(const CDialog& dialog);

private:
    enum class Kind { other, combo, check, slider, text, time };
    struct Control {
        Kind kind = Kind::other;
        std::vector<std::string> items;
        // The items the window holds, so that an unchanged list is not filled again.
        std::optional<std::vector<std::string>> renderedItems;
        int selection = -1;
        std::optional<CString> text;
        bool checked = false;
        int low = 0;
        int high = 100;
        int pos = 0;
        CTime time;
        std::optional<bool> enabled;
        std::optional<bool> shown;
        std::optional<CRect> placement;
    };

    Control& At(int id, Kind kind);
    const Control* Find(int id) const;

    std::map<int, Control> m_controls;
    std::set<int> m_hiddenInTemplate;
};
