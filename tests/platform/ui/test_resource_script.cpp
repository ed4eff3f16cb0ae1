/*
 * Checks how resource scripts are turned into dialog and menu templates, first from text written
 * in the tests and then from resources embedded in the program. The parser tests pass a string to
 * ParseResourceScript and read the filled ResourceScript, or, for faulty input, the line and
 * message in the error text. The lookup tests go by number through LoadDialogTemplate and
 * LoadMenuTemplate, whose status tells a missing resource from an invalid one. A last test walks
 * the embedded folders, so a new template is covered without being listed here.
 */
#include "platform/ui/resource_script.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Returns a reference into the template, so the template must outlive the result. A missing id
// throws, which fails the running test instead of handing back an unrelated control. If an id
// occurs more than once, the first match is returned.
const DialogControl& ControlById(const DialogTemplate& d, int id) {
    for (const DialogControl& c : d.controls) {
        if (c.id == id) {
            return c;
        }
    }
    throw std::runtime_error("no control " + std::to_string(id));
}

// The script is a raw string, so the parser receives a backslash followed by n and doubled quotes
// exactly as a script file would hold them. It has to turn them into a line break and a single
// quote itself, and skip the leading comment line.
TEST(ResourceScript, ParsesADialogWithItsHeaderAndControls) {
    const char* text = R"(// comment line
        175 DIALOGEX 0, 0, 208, 90
        STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
        CAPTION "トリガ ""種類"" 選択"
        FONT 12, "MS UI Gothic", 400, 0, 0x80
        BEGIN
            LTEXT "一行目\n二行目", IDC_STATIC, 7, 7, 194, 10
            DEFPUSHBUTTON "表示", IDOK, 96, 69, 50, 14
            PUSHBUTTON "Dummy", 33002, 7, 69, 10, 14, NOT WS_VISIBLE
            CHECKBOX "手動", 100, 1, 2, 3, 4, BS_MULTILINE
            PUSHBUTTON "自動", 101, 1, 2, 3, 4, BS_AUTOCHECKBOX | WS_DISABLED
            EDITTEXT 120, 7, 34, 60, 12, ES_NUMBER | NOT WS_BORDER
            COMBOBOX 130, 7, 50, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL
            CONTROL "", 10000, "msctls_progress32", WS_BORDER | PBS_SMOOTH, 6, 28, 158, 18
            CONTROL "", 0x2000, "SysListView32", LVS_REPORT, 1, 1, 1, 1, WS_EX_CLIENTEDGE
            ICON "", 19200, 10, 10
        END
    )";
    ResourceScript script;
    std::string error;
    ASSERT_TRUE(ParseResourceScript(text, &script, &error)) << error;
    ASSERT_EQ(1u, script.dialogs.size());
    const DialogTemplate& d = script.dialogs[0];
    EXPECT_EQ(175u, d.id);
    EXPECT_EQ(208, d.cx);
    EXPECT_EQ(90, d.cy);
    // The whole value is compared, so a style bit added to the dialog by default would fail here.
    EXPECT_EQ(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, d.style);
    EXPECT_EQ("トリガ \"種類\" 選択", d.caption);
    EXPECT_EQ(12, d.pointSize);
    EXPECT_EQ("MS UI Gothic", d.faceName);
    ASSERT_EQ(10u, d.controls.size());

    EXPECT_EQ("一行目\n二行目", d.controls[0].text);
    EXPECT_EQ(IDC_STATIC, d.controls[0].id);
    EXPECT_EQ(ControlClass::Static, d.controls[0].controlClass);

    const DialogControl& ok = ControlById(d, IDOK);
    EXPECT_EQ(ControlClass::Button, ok.controlClass);
    EXPECT_EQ(BS_DEFPUSHBUTTON, ok.style & BS_TYPEMASK);
    // The script line gives no style at all: child, visible, tab stop and the button type all come
    // from the DEFPUSHBUTTON keyword.
    EXPECT_EQ(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, ok.style);
    EXPECT_EQ(96, ok.x);
    EXPECT_EQ(69, ok.y);
    EXPECT_EQ(50, ok.cx);
    EXPECT_EQ(14, ok.cy);

    // NOT takes away a bit that the keyword had set by default.
    EXPECT_EQ(0u, ControlById(d, 33002).style & WS_VISIBLE);
    // Button types are numbers in the low bits, not separate flags. BS_CHECKBOX is 2 and
    // BS_AUTOCHECKBOX is 3, so they share a bit and only comparing the whole masked value tells
    // them apart.
    EXPECT_EQ(BS_CHECKBOX, ControlById(d, 100).style & BS_TYPEMASK);
    EXPECT_NE(0u, ControlById(d, 100).style & BS_MULTILINE);
    // A type in the style replaces the keyword's.
    EXPECT_EQ(BS_AUTOCHECKBOX, ControlById(d, 101).style & BS_TYPEMASK);
    EXPECT_NE(0u, ControlById(d, 101).style & WS_DISABLED);

    const DialogControl& edit = ControlById(d, 120);
    EXPECT_EQ(ControlClass::Edit, edit.controlClass);
    EXPECT_NE(0u, edit.style & ES_NUMBER);
    // NOT applies just to the name after it: in "ES_NUMBER | NOT WS_BORDER" the first bit is set
    // and the second cleared.
    EXPECT_EQ(0u, edit.style & WS_BORDER);
    // The combo box type sits in the lowest two bits, where CBS_DROPDOWNLIST is 3; the mask leaves
    // out WS_VSCROLL.
    EXPECT_EQ(CBS_DROPDOWNLIST, ControlById(d, 130).style & 0x3);

    const DialogControl& progress = ControlById(d, 10000);
    EXPECT_EQ(ControlClass::Progress, progress.controlClass);
    // A CONTROL line names its class and style before the coordinates. It still gains child and
    // visible, but no tab stop, unlike the push button above.
    EXPECT_EQ(WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, progress.style);
    EXPECT_EQ(ControlClass::ListView, ControlById(d, 0x2000).controlClass);
    // The value after the four coordinates is the extended style, kept apart from the ordinary
    // one.
    EXPECT_EQ(WS_EX_CLIENTEDGE, ControlById(d, 0x2000).exStyle);
    EXPECT_EQ(SS_ICON, ControlById(d, 19200).style & SS_TYPEMASK);
}

TEST(ResourceScript, ParsesMenusWithPopupsSeparatorsAndStates) {
    const char* text = R"(
        130 MENU
        BEGIN
            POPUP "ファイル"
            BEGIN
                MENUITEM "開く", 501
                MENUITEM "閉じる", 502, GRAYED
                MENUITEM SEPARATOR
                POPUP "表示"
                BEGIN
                    MENUITEM "大", 511, CHECKED
                END
            END
        END
    )";
    ResourceScript script;
    std::string error;
    ASSERT_TRUE(ParseResourceScript(text, &script, &error)) << error;
    ASSERT_EQ(1u, script.menus.size());
    const MenuTemplate& menu = script.menus[0];
    EXPECT_EQ(130u, menu.id);
    ASSERT_EQ(1u, menu.items.size());
    const MenuTemplateItem& file = menu.items[0];
    EXPECT_TRUE(file.popup);
    EXPECT_EQ("ファイル", file.text);
    // Only direct children count. The separator takes a place of its own, which puts the nested
    // popup at index 3, and the item 511 belongs to that popup's list.
    ASSERT_EQ(4u, file.items.size());
    EXPECT_EQ(501u, file.items[0].id);
    EXPECT_FALSE(file.items[0].grayed);
    EXPECT_TRUE(file.items[1].grayed);
    EXPECT_TRUE(file.items[2].separator);
    ASSERT_TRUE(file.items[3].popup);
    EXPECT_TRUE(file.items[3].items[0].checked);
}

// One faulty script with the fault expected from it. The name becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct BadScript {
    const char* name;
    const char* text;
    // Counted from 1.
    int line;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadScript. Without it, a failing case would print the struct's raw bytes.
void PrintTo(const BadScript& bad, std::ostream* os) {
    *os << bad.name;
}

class ResourceScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ResourceScriptErrors, NameTheLineAndTheFault) {
    const BadScript& bad = GetParam();
    ResourceScript script;
    std::string error;
    EXPECT_FALSE(ParseResourceScript(bad.text, &script, &error));
    EXPECT_NE(std::string::npos, error.find("line " + std::to_string(bad.line) + ":")) << error;
    EXPECT_NE(std::string::npos, error.find(bad.message)) << error;
    // Holds even when the fault comes after a control that was read correctly, as in DuplicateId:
    // a failed parse leaves no partial dialog.
    EXPECT_TRUE(script.dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ResourceScriptErrors,
    ::testing::Values(
        BadScript{"UnknownControl", "1 DIALOGEX 0,0,1,1\nBEGIN\n SLIDER 2, 0, 0, 5, 5\nEND\n", 3,
                  "unknown control"},
        BadScript{"UnknownStyle", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\", 2, 0, 0, 5, 5, SS_LFET\nEND\n", 3,
                  "unknown name 'SS_LFET'"},
        BadScript{"MissingEnd", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\", 2, 0, 0, 5, 5\n", 4,
                  "expected END"},
        BadScript{"OpenString", "1 DIALOGEX 0,0,1,1\nCAPTION \"abc\nBEGIN\nEND\n", 2, "string not closed"},
        BadScript{"BadNumber", "1 DIALOGEX 0,0,1x,1\nBEGIN\nEND\n", 1, "bad number"},
        BadScript{"MissingComma", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\" 2, 0, 0, 5, 5\nEND\n", 3,
                  "expected ','"},
        BadScript{"DuplicateId",
                  "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\", 2, 0,0,5,5\n LTEXT \"b\", 2, 0,0,5,5\nEND\n", 4,
                  "used twice"},
        BadScript{"UnknownClass",
                  "1 DIALOGEX 0,0,1,1\nBEGIN\n CONTROL \"\", 2, \"Slider\", 0, 0,0,5,5\nEND\n", 3,
                  "unknown control class"},
        BadScript{"ZeroFont", "1 DIALOGEX 0,0,1,1\nFONT 0, \"x\"\nBEGIN\nEND\n", 2, "point size"},
        BadScript{"NoResourceKind", "1 STRINGTABLE\nBEGIN\nEND\n", 1, "expected DIALOGEX or MENU"},
        BadScript{"MenuOption", "1 MENU\nBEGIN\n MENUITEM \"a\", 2, BOLD\nEND\n", 3, "unknown menu option"},
        BadScript{"TooLargeNumber", "1 DIALOGEX 0,0,1,99999999999\nBEGIN\nEND\n", 1, "bad number"}),
    [](const ::testing::TestParamInfo<BadScript>& info) { return std::string(info.param.name); });

TEST(ResourceLookup, FindsAnEmbeddedTemplateByNumberAndKeepsIt) {
    std::shared_ptr<const DialogTemplate> first;
    std::string error;
    ASSERT_EQ(ResourceStatus::Ok, LoadDialogTemplate(60002, &first, &error)) << error;
    EXPECT_EQ("小", first->caption);
    std::shared_ptr<const DialogTemplate> again;
    ASSERT_EQ(ResourceStatus::Ok, LoadDialogTemplate(60002, &again));
    // Both loads must give the same object, not an equal copy. Since first still holds it, the
    // match cannot come from a freed address being used again.
    EXPECT_EQ(first.get(), again.get());
}

TEST(ResourceLookup, MissingBrokenAndMisnamedTemplatesAreErrorsNotCrashes) {
    std::shared_ptr<const DialogTemplate> dialog;
    std::string error;
    EXPECT_EQ(ResourceStatus::NotFound, LoadDialogTemplate(59999, &dialog, &error));
    EXPECT_FALSE(dialog);
    EXPECT_NE(std::string::npos, error.find("59999")) << error;

    // This template is found but does not parse, and the parser's line number must reach the
    // caller through the lookup.
    EXPECT_EQ(ResourceStatus::Invalid, LoadDialogTemplate(60005, &dialog, &error));
    EXPECT_NE(std::string::npos, error.find("line 6")) << error;

    // The file 60003.rc holds resource 60004: neither number is served by it.
    EXPECT_EQ(ResourceStatus::Invalid, LoadDialogTemplate(60003, &dialog, &error));
    EXPECT_EQ(ResourceStatus::NotFound, LoadDialogTemplate(60004, &dialog, &error));

    // 60002 loads as a dialog above, yet is not found as a menu: the two kinds are looked up
    // separately. The load of 60100 shows that menu lookup itself works.
    std::shared_ptr<const MenuTemplate> menu;
    EXPECT_EQ(ResourceStatus::NotFound, LoadMenuTemplate(60002, &menu, &error));
    EXPECT_EQ(ResourceStatus::Ok, LoadMenuTemplate(60100, &menu, &error)) << error;
}

// Every template the program embeds parses and names its own number.
TEST(ResourceLookup, EveryEmbeddedProgramResourceIsValid) {
    int checked = 0;
    for (const char* folder : {"dialogs", "menus"}) {
        const QDir dir(QString(":/corvane/%1").arg(folder));
        for (const QString& name : dir.entryList(QDir::Files)) {
            bool numeric = false;
            // The part before the first dot is the number, so "175.rc" gives 175; any other name
            // clears the flag and stops the test.
            const UINT id = name.section('.', 0, 0).toUInt(&numeric);
            ASSERT_TRUE(numeric) << name.toStdString();
            if (id >= 59000) {
                continue; // the tests' own templates, some broken on purpose
            }
            std::string error;
            // Converted to std::string because == on two char pointers would compare addresses.
            if (std::string(folder) == "dialogs") {
                std::shared_ptr<const DialogTemplate> d;
                EXPECT_EQ(ResourceStatus::Ok, LoadDialogTemplate(id, &d, &error)) << error;
            } else {
                std::shared_ptr<const MenuTemplate> m;
                EXPECT_EQ(ResourceStatus::Ok, LoadMenuTemplate(id, &m, &error)) << error;
            }
            ++checked;
        }
    }
    // A missing resource folder lists as empty and would pass unnoticed, so a minimum count is
    // required.
    EXPECT_GE(checked, 4);
}

} // namespace
