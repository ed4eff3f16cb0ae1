/*
 * Reads a customer's picture and model selection from pcvc.ini in the given folder. Read passes
 * each line to ApplyLine, which stores an image path or, through ParseMenuLine and the code table,
 * a mask of series bits. ImageToDraw combines the two results, so it is meaningful once Read has
 * run.
 */
#include "app/customisation.h"

#include "app/settings_line.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <array>
#include <utility>

namespace {

// Each series (or handed-on model group) answers to one or two code characters.
constexpr std::array<std::pair<char, DWORD>, 34> kCodes = {{
    {'1', 0x1},     {'3', 0x1},     {'2', 0x2},     {'4', 0x2},     {'5', 0x4},     {'H', 0x4},
    {'6', 0x8},     {'I', 0x8},     {'7', 0x10},    {'N', 0x10},    {'8', 0x20},    {'O', 0x20},
    {'9', 0x40},    {'P', 0x40},    {'0', 0x80},    {'Q', 0x80},    {'A', 0x100},   {'B', 0x200},
    {'C', 0x400},   {'U', 0x400},   {'D', 0x800},   {'Y', 0x800},   {'E', 0x1000},  {'F', 0x2000},
    {'X', 0x2000},  {'G', 0x4000},  {'Z', 0x4000},  {'J', 0x8000},  {'K', 0x10000}, {'S', 0x10000},
    {'L', 0x20000}, {'W', 0x20000}, {'M', 0x40000}, {'R', 0x40000},
}};

} // namespace

// The match is case-sensitive, and an unknown character gives 0, which adds nothing to the mask.
DWORD CCustomisation::SeriesBitOfCode(char code) {
    for (const auto& [character, bit] : kCodes) {
        if (character == code) {
            return bit;
        }
    }
    return 0;
}

DWORD CCustomisation::ParseMenuLine(std::string_view line) {
    DWORD mask = 0;
    const std::size_t bracket = line.find(']');
    // Skips the bracket and one separator after it. "[MENU] 1, 5" yields the items 1 and 5, hence
    // 0x1 | 0x4 = 0x5. Without a bracket the loop does not run.
    std::size_t position = bracket == std::string_view::npos ? line.size() : bracket + 2;
    while (position < line.size()) {
        std::size_t end = line.find(',', position);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        std::string item;
        for (char ch : line.substr(position, end - position)) {
            if (ch != ' ') {
                item += ch;
            }
        }
        // Items of several characters are ignored, as are empty ones between two commas.
        if (item.size() == 1) {
            mask |= SeriesBitOfCode(item[0]);
        }
        position = end + 1;
    }
    // A line without a known code means every series, not none.
    return mask == 0 ? kAllSeries : mask;
}

// When the file cannot be opened, the members keep their values. If a tag is repeated, its last
// line wins.
bool CCustomisation::Read(const std::string& folder) {
    CTextReader reader;
    if (!reader.Open(JoinPath(folder, "pcvc.ini"))) {
        return false;
    }
    std::string line;
    while (reader.ReadLine(line)) {
        ApplyLine(line, folder);
    }
    return true;
}

void CCustomisation::ApplyLine(std::string_view line, const std::string& folder) {
    if (settings_line::HasTag(line, "[VIMG]")) {
        // The value is written as a path under the program folder, starting with a separator.
        const std::string relative = CString(settings_line::SingleValue(line)).ToUtf8();
        const std::string path = JoinPath(folder, relative);
        // A missing file clears the path, including one set by an earlier line.
        customImagePath = !relative.empty() && IsRegularFile(path) ? path : std::string();
    }
    if (settings_line::HasTag(line, "[MENU]")) {
        modelSeriesMask = ParseMenuLine(line);
    }
}

const std::string& CCustomisation::ImageToDraw() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    // The custom picture is used only when the menu narrows the series; with all of them selected
    // the result is empty.
    return modelSeriesMask != kAllSeries ? customImagePath : kNone;
}
