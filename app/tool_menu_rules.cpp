/*
 * Works out which menu commands to grey by adding up separate rules; an id named by two rules is
 * kept once, and the result is sorted.
 */
#include "app/tool_menu_rules.h"

#include <algorithm>

std::vector<UINT> GreyedToolCommands(bool recordingLoaded, BYTE listType, BYTE screenLayout) {
    std::vector<UINT> greyed;
    auto grey = [&greyed](std::initializer_list<UINT> ids) {
        for (UINT id : ids) {
            if (std::find(greyed.begin(), greyed.end(), id) == greyed.end()) {
                greyed.push_back(id);
            }
        }
    };
    const bool log = (listType & 0x0F) == 4;
    if (!recordingLoaded || log) {
        grey({372, 373});
    }
    if (!recordingLoaded || !log) {
        grey({374});
    }
    // 375 is greyed only by the layout rule, which needs a loaded recording: with none loaded the
    // result is 372, 373, 374, 377.
    if (!recordingLoaded) {
        grey({377});
    } else if (screenLayout == kLayoutSeparateWindows) {
        grey({372, 373, 375, 377});
    }
    std::sort(greyed.begin(), greyed.end());
    return greyed;
}

bool SettingsCommandGreyed(bool folderOpen, BYTE rawSourceKind) {
    return folderOpen && rawSourceKind != 1 && rawSourceKind != 2;
}
