/*
 * Loads and saves the program's settings as text lines, each made of a bracketed tag and its
 * values. Read passes every line to ApplyLine, which converts and limits the value before storing
 * it in the matching field, and Lines turns the fields back into text for Write. A tag that is
 * absent leaves its field as it was, so the start values serve as defaults. Two further steps work
 * on loaded values: the check of the window position and the choice of an output folder.
 * ReadMapTileHost is independent of the class and reads a different file.
 */
#include "app/program_settings.h"

#include "app/settings_line.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <filesystem>
#include <system_error>

namespace {

using settings_line::HasTag;
using settings_line::ListItems;
using settings_line::SingleValue;
using settings_line::ToInt;
using settings_line::ToUnsigned;

// Saved rotation angles: negative becomes 0, above 360 wraps (360 itself stays).
int NormalisedAngle(int degrees) {
    if (degrees < 0) {
        return 0;
    }
    // For example 450 becomes 90 and 720 becomes 0.
    return degrees > 360 ? degrees % 360 : degrees;
}

CProgramSettings::Placement PlacementOf(std::string_view line) {
    // The four items are indexed without a look at the count, so this relies on ListItems giving
    // as many entries as it is asked for.
    const auto items = ListItems(line, 4);
    return {ToInt(items[0]), ToInt(items[1]), ToInt(items[2]), ToInt(items[3])};
}

std::string PlacementText(const char* tag, const CProgramSettings::Placement& p) {
    return CStringFormat("%s %d, %d, %d, %d", tag, p.left, p.top, p.width, p.height).str();
}


} // namespace

bool CProgramSettings::Read(const std::string& path) {
    CTextReader reader;
    if (!reader.Open(path)) {
        return false;
    }
    std::string line;
    while (reader.ReadLine(line)) {
        ApplyLine(line);
    }
    return true;
}

void CProgramSettings::ApplyLine(std::string_view line) {
    const std::string_view value = SingleValue(line);
    if (HasTag(line, "[WPos]")) {
        windowPlacement = PlacementOf(line);
    }
    if (HasTag(line, "[SPos]")) {
        // The value is cut to a byte before the range check: 4 and -1 (which becomes 255) both
        // give 0, while 257 becomes 1 and is accepted.
        const auto arrangement = static_cast<BYTE>(ToInt(value));
        cameraArrangement = arrangement > 3 ? 0 : arrangement;
    }
    if (HasTag(line, "[IDir]")) {
        outputFolder = CString(value);
    }
    if (HasTag(line, "[SVol]")) {
        const int level = ToInt(value);
        volume = level > 58 ? 58 : level;
    }
    if (HasTag(line, "[Mute]")) {
        muted = static_cast<BYTE>(ToInt(value)) != 0;
    }
    if (HasTag(line, "[SPVM]")) {
        // Only a non-zero value acts here; 0 leaves the field alone, which is 0 on a fresh object.
        if (static_cast<BYTE>(ToInt(value)) != 0) {
            preferredSpeedSource = 1;
        }
    }
    if (HasTag(line, "[GVSz]")) {
        // The graph panel takes only the steps 1 to 4; 0 keeps its own default.
        const auto step = static_cast<BYTE>(ToInt(value));
        if (step >= 1 && step <= 4) {
            graphScale = step;
        }
    }
    if (HasTag(line, "[RSTS]")) {
        savedViewModes = static_cast<BYTE>(ToInt(value));
    }
    if (HasTag(line, "[RAng]")) {
        const auto items = ListItems(line, 2);
        savedAngle = NormalisedAngle(ToInt(items[0]));
        savedCameraAngle = NormalisedAngle(ToInt(items[1]));
    }
    if (HasTag(line, "[MMod]")) {
        const auto gesture = static_cast<BYTE>(ToInt(value));
        if (gesture == 4) {
            // Looking around needs a surround view; a start without one falls back to moving.
            mouseMode = static_cast<BYTE>((mouseMode & 0xE0) | 2);
        } else if (gesture != 0) {
            // The upper three bits of the mode byte are kept and only the gesture in the lower
            // five is replaced: the start value 0x81 with gesture 3 gives 0x83. A stored 0 never
            // gets here, so the current gesture stays.
            mouseMode = static_cast<BYTE>((mouseMode & 0xE0) | (gesture & 0x1F));
        }
    }
    if (HasTag(line, "[GMPV]")) {
        const int choice = ToInt(value);
        // Both 1 and 5 have bit 0 set, and that bit is all Lines writes, so either is saved as 1.
        mapFlags = choice == 1 ? 1 : choice == 2 ? 5 : 0;
    }
    if (HasTag(line, "[AVCV]")) {
        surroundTypes = static_cast<BYTE>(ToInt(value));
    }
    if (HasTag(line, "[EVTF]")) {
        DWORD mask = ToUnsigned(value);
        // A mask with an empty upper half gets all the upper bits set, so a file value of 5
        // becomes 0xFFFF0005. A value with any upper bit set is taken as it stands.
        if ((mask >> 16) == 0) {
            mask |= 0xFFFF0000u;
        }
        triggerMask = mask;
    }
    if (HasTag(line, "[AWVP]")) {
        const auto items = ListItems(line, 4);
        separateWindows = {Point{ToInt(items[0]), ToInt(items[1])}, Point{ToInt(items[2]), ToInt(items[3])}};
    }
    if (HasTag(line, "[UPLD]")) {
        uploadText = CString(value);
    }
    if (HasTag(line, "[CamH]")) {
        camH = static_cast<short>(ToInt(value));
    }
}

std::vector<std::string> CProgramSettings::Lines() const {
    // The tags and item order must match what ApplyLine expects, since this text is what the next
    // Read gets. Some fields are reduced on the way out: the mouse mode to its gesture, the map
    // flags to bit 0 and the speed source to 0 or 1.
    return {
        PlacementText("[WPos]", windowPlacement),
        CStringFormat("[SPos] %d", cameraArrangement).str(),
        "[IDir] " + outputFolder.str(),
        CStringFormat("[SVol] %d", volume).str(),
        CStringFormat("[Mute] %d", muted ? 1 : 0).str(),
        CStringFormat("[SPVM] %d", preferredSpeedSource != 0 ? 1 : 0).str(),
        CStringFormat("[GVSz] %d", graphScale).str(),
        CStringFormat("[RSTS] %d", savedViewModes).str(),
        CStringFormat("[RAng] %d, %d", savedAngle, savedCameraAngle).str(),
        CStringFormat("[MMod] %d", MouseGesture()).str(),
        CStringFormat("[GMPV] %d", mapFlags & 1).str(),
        CStringFormat("[AVCV] %d", surroundTypes).str(),
        CStringFormat("[EVTF] %lu", static_cast<unsigned long>(triggerMask)).str(),
        CStringFormat("[AWVP] %d, %d, %d, %d", separateWindows[0].x, separateWindows[0].y, separateWindows[1].x,
                      separateWindows[1].y)
            .str(),
        "[UPLD] " + uploadText.str(),
        CStringFormat("[CamH] %d", camH).str(),
    };
}

bool CProgramSettings::Write(const std::string& path, SysError* error) const {
    const std::string folder = PathFolder(path);
    if (!folder.empty()) {
        // A failure to create the folder is not reported here; the result of the write below is
        // what the caller gets.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return WriteTextLinesAtomic(path, Lines(), LineEnd::CrLf, error);
}

std::optional<CProgramSettings::Point> CProgramSettings::WindowPositionToApply(int screenWidth,
                                                                               int screenHeight) const {
    const int left = windowPlacement.left;
    const int top = windowPlacement.top;
    // The start values 0, 0 fail this test, so without a saved position the window is not moved.
    // On a screen 1920 wide, a left of 1919 still passes and 1920 does not.
    if (left > 0 && left < screenWidth && top > 0 && top < screenHeight) {
        return Point{left, top};
    }
    return std::nullopt;
}

void CProgramSettings::ApplyDefaultOutputFolder(const std::string& documents) {
    // A folder that exists is kept, whatever it is; one that has since been removed is replaced by
    // the default.
    if (!outputFolder.IsEmpty() && IsDirectory(ToNativePath(outputFolder.ToUtf8()))) {
        return;
    }
    if (documents.empty()) {
        return;
    }
    const std::string corvane = JoinPath(JoinPath(documents, "Quenlor"), "Corvane");
    // The whole chain, so that the first conversion of a fresh account finds its folder.
    std::error_code ignored;
    std::filesystem::create_directories(corvane, ignored);
    // Set even if the folders could not be created, so the path may name a folder that does not
    // exist yet. It ends with a slash.
    outputFolder = CString::FromUtf8(corvane + "/");
}

std::string ReadMapTileHost(const std::string& folder) {
    CTextReader reader;
    if (!reader.Open(JoinPath(folder, "pcvc.ini"))) {
        return std::string();
    }
    std::string host;
    std::string line;
    while (reader.ReadLine(line)) {
        if (HasTag(line, "[MAPH]")) {
            host = std::string(SingleValue(line));
        }
    }
    // Blanks around the value and a carriage return of a file written on another system are no
    // part of the address.
    const std::size_t first = host.find_first_not_of(" \t\r");
    const std::size_t last = host.find_last_not_of(" \t\r");
    // With " tiles:80\r" first is 1 and last is 8, so eight characters from index 1 give
    // "tiles:80". A blank or missing value has no first character, and the early choice keeps npos
    // out of substr.
    return first == std::string::npos ? std::string() : host.substr(first, last - first + 1);
}
