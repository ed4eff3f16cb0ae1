// The optional customisation file pcvc.ini: it can restrict the model menu to some model series
// ("[MENU]" codes) and replace the panel image ("[VIMG]"). Nobody writes it; the main window reads
// it once at start, right after pcsw.ini.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <string>
#include <string_view>

class CCustomisation {
public:
    static constexpr DWORD kAllSeries = 0xFFFFFFFF;

    // Bit i keeps the model menu's series at position i; all ones when the file sets none. The
    // recording-settings dialogs take the whole mask as the set of models they offer.
    DWORD modelSeriesMask = kAllSeries;
    // The custom panel image (UTF-8 path of an existing file), or empty.
    std::string customImagePath;

    // Reads pcvc.ini from folder (the settings folder, which "[VIMG]" paths are relative to).
    // False when there is no such file; the values then stay as they are.
    bool Read(const std::string& folder);
    // Applies one line; folder as for Read.
    void ApplyLine(std::string_view line, const std::string& folder);

    // The image the window background draws instead of the model's panel: only while the mask
    // restricts the series; empty otherwise.
    const std::string& ImageToDraw() const;

    // The mask bit of one "[MENU]" code character, 0 for a character that is no code.
    static DWORD SeriesBitOfCode(char code);
    // The mask of one "[MENU]" line: the bits of its one-character items; all ones when none.
    static DWORD ParseMenuLine(std::string_view line);
};
