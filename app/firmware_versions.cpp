#include "app/firmware_versions.h"

#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <optional>
#include <string>

namespace {

struct VersionFile {
    const char* name;
    const char* before; // put before each value
    const char* after;  // put after each value
    const char* absent; // the text when the file is not there
    bool renamesAcFirmware;
};

constexpr VersionFile kFiles[] = {
    {"Version.ini", "", "\n", "\n", true},     {"Version1.ini", "", "\n", "\n", false},
    {"Version2.ini", "", "\n", "\n", false},   {"Version3.ini", "", ", ", "", false},
    {"Version4.ini", ", ", "\n", "\n", false},
};

// The recorder's config folder may differ in case from what the program writes.
std::optional<std::string> FindVersionFile(const CString& cardPath, const char* name) {
    if (cardPath.IsEmpty()) {
        return std::nullopt;
    }
    const std::string root = ToNativePath(cardPath.ToUtf8());
    auto path = ResolvePathNoCase(root, std::string("config/") + name);
    if (!path || !IsRegularFile(*path)) {
        return std::nullopt;
    }
    return path;
}

// Where the value of the line after "[INFO]" starts: after its first "=", or at its start.
int ValueStart(const CString& line) {
    return line.Find('=') + 1;
}

CString ValueOf(CString line, bool renamesAcFirmware) {
    // Firmware of the AC recorders is shown under the name of the R recorders.
    if (renamesAcFirmware && line.Mid(ValueStart(line), 8) == "QLDR_AC_") {
        line.Replace("QLDR_AC_", "QLDR_R_");
    }
    return line.Mid(ValueStart(line));
}

} // namespace

CString BuildFirmwareText(const CString& cardPath) {
    CString text;
    for (const VersionFile& file : kFiles) {
        const auto path = FindVersionFile(cardPath, file.name);
        CTextReader reader;
        if (!path || !reader.Open(*path)) {
            text += file.absent;
            continue;
        }
        std::string line;
        while (reader.ReadLine(line)) {
            if (line.compare(0, 6, "[INFO]") != 0) {
                continue;
            }
            if (!reader.ReadLine(line)) {
                break;
            }
            text += file.before;
            text += ValueOf(CString(line), file.renamesAcFirmware);
            text += file.after;
        }
    }
    return text;
}
