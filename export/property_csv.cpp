/*
 * Builds an export's name and its property CSV from the getters of one list entry. Code page 932
 * text is walked a character at a time, so one unreadable byte costs only itself and not the rest
 * of the value. WritePropertyCsv uses the same name for the folder and the file.
 */
#include "export/property_csv.h"

#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "playback/play_data.h"

#include <string_view>

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";

// The characters of a code page 932 text: a lead byte with its trail byte, or one byte.
template <class Visit> void ForEachCharacter(const CString& text, Visit visit) {
    const std::string_view bytes(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    for (std::size_t i = 0; i < bytes.size();) {
        // A lead byte that ends the text has no trail byte and is visited alone, so the read stays
        // inside the text.
        const std::size_t length =
            CString::IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        const CString character(bytes.data() + i, static_cast<int>(length));
        std::string utf8;
        // An empty string tells the visitor that the character has no UTF-8 form.
        visit(character, character.TryToUtf8(utf8) ? utf8 : std::string());
        i += length;
    }
}

// A value of a"b is written as "a""b". Checking single bytes is enough, as the quote's byte never
// occurs inside a longer UTF-8 character. The key is written as it stands, so it must need no
// quoting.
void AddRow(std::string& csv, const char* key, const CString& value) {
    std::string quoted;
    for (const char ch : ToUtf8Replacing(value)) {
        quoted += ch;
        if (ch == '"') {
            quoted += '"';
        }
    }
    csv += std::string(key) + ",\"" + quoted + "\"\r\n";
}

} // namespace

std::string ToUtf8Replacing(const CString& text) {
    std::string out;
    ForEachCharacter(text, [&out](const CString&, const std::string& utf8) {
        out += utf8.empty() ? std::string(kReplacement) : utf8;
    });
    return out;
}

CString ExportName(const CPlayData& data, BYTE type, WORD index) {
    CString device;
    ForEachCharacter(
        data.GetEntryDeviceId(type, index), [&device](const CString& character, const std::string& utf8) {
            const auto byte = static_cast<unsigned char>(character.GetAt(0));
            // The separator test applies to one-byte characters only: a two-byte character may
            // have 0x5C, the backslash's value, as its trail byte and must stay whole. An ID of
            // A:1 becomes A_1.
            const bool refused = utf8.empty() || byte < 0x20 || byte == 0x7F ||
                                 (character.GetLength() == 1 &&
                                  std::string_view("/\\:*?\"<>|").find(byte) != std::string_view::npos);
            device += refused ? CString("_") : character;
        });
    return device + "_" + data.GetEntryMovieStartTime(type, index);
}

std::string PropertyCsvText(const CPlayData& data, BYTE type, WORD index) {
    std::string csv = "property,value\r\n";
    AddRow(csv, "deviceid", data.GetEntryDeviceId(type, index));
    AddRow(csv, "drivestartdatetime", data.GetEntryDriveStartTime(type, index));
    AddRow(csv, "driveenddatetime", data.GetEntryDriveEndTime(type, index));
    AddRow(csv, "moviestartdatetime", data.GetEntryMovieStartTime(type, index));
    AddRow(csv, "movieenddatetime", data.GetEntryMovieEndTime(type, index));
    AddRow(csv, "resolution", data.GetEntryResolution(type, index));
    AddRow(csv, "sdcardid", data.GetEntrySdCardId(type, index));
    return csv;
}

BYTE WritePropertyCsv(const CPlayData& data, BYTE type, WORD index, const CString& saveFolder) {
    const std::string name = ExportName(data, type, index).ToUtf8();
    const std::string path = JoinPath(JoinPath(ToNativePath(saveFolder.ToUtf8()), name), name + ".csv");
    CTextWriter file;
    if (!file.Create(path, LineEnd::CrLf)) {
        return 0;
    }
    const bool written = file.Write(PropertyCsvText(data, type, index));
    // Close runs first, so the file is closed even after a failed write, and a failure that shows
    // only on closing also gives 0.
    return file.Close() && written ? 1 : 0;
}
