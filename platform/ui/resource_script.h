// Dialog templates and menus as the program keeps them: a compact text close to a resource script
// (resources/README.md describes it), one resource per file, embedded with the Qt resource system
// under :/corvane/dialogs/<id>.rc and :/corvane/menus/<id>.rc and parsed when looked up.
#pragma once

#include "platform/ui/ui_types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The window classes a template can name.
enum class ControlClass {
    Button,
    Static,
    Edit,
    ComboBox,
    ListBox,
    ListView,
    Trackbar,
    UpDown,
    Progress,
    DateTime
};

// One control of a dialog template; position and size in dialog units, text in UTF-8.
struct DialogControl {
    ControlClass controlClass = ControlClass::Static;
    int id = IDC_STATIC;
    std::string text;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    UINT id = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string caption;
    int pointSize = 9;
    std::string faceName = "MS UI Gothic";
    std::vector<DialogControl> controls;
};

// One item of a menu: a command, a separator, or a pop-up with its own items.
struct MenuTemplateItem {
    std::string text;
    UINT id = 0;
    bool separator = false;
    bool popup = false;
    bool checked = false;
    bool grayed = false;
    std::vector<MenuTemplateItem> items;
};

struct MenuTemplate {
    UINT id = 0;
    std::vector<MenuTemplateItem> items;
};

struct ResourceScript {
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
};

enum class ResourceStatus { Ok, NotFound, Invalid };

// Parses a whole script. On a fault answers false with "line N: what" in *error.
bool ParseResourceScript(std::string_view text, ResourceScript* out, std::string* error);

// Looks a resource up in the embedded resources by its number. NotFound when no file holds it;
// Invalid (with the reason in *error) when the file does not parse or names another number.
// Results are kept after the first lookup.
ResourceStatus LoadDialogTemplate(UINT id, std::shared_ptr<const DialogTemplate>* out,
                                  std::string* error = nullptr);
ResourceStatus LoadMenuTemplate(UINT id, std::shared_ptr<const MenuTemplate>* out,
                                std::string* error = nullptr);
