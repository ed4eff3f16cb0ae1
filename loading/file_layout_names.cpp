/*
 * Reads recording times out of the recorders' fixed-position file names and supplies shared
 * helpers for index magic bytes, picture sizes, path conversion, text order and folder lookup.
 * Both time parsers cut numbers out at fixed offsets with LeadingNumber and leave it to
 * MakeCheckedTime to judge the result, so a damaged field becomes a number such as 0 and not an
 * error of its own. The functions share no state and can be called in any order.
 */
#include "loading/file_layout_names.h"

#include "platform/core/paths.h"
#include "records/date_time_units.h"

#include <algorithm>

namespace {

// The decimal value of the leading digits of count characters at start (an optional sign first),
// as a C library conversion reads them; characters outside the text count as absent.
int LeadingNumber(const CString& text, int start, int count) {
    if (start < 0 || start >= text.GetLength()) {
        return 0;
    }
    const std::string& bytes = text.str();
    // The field is cut at the end of the text, so a name that breaks off early yields the digits
    // it still has.
    const int end = std::min(text.GetLength(), start + count);
    int i = start;
    while (i < end && (bytes[i] == ' ' || bytes[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < end && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        value = value * 10 + (bytes[i] - '0');
    }
    return negative ? -value : value;
}

} // namespace

bool IsIndexRecord(std::span<const BYTE> buffer) {
    return buffer.size() >= 4 && buffer[0] == 0xA1 && buffer[1] == 0x00 && buffer[2] == 0x00 &&
           buffer[3] == 0xEE;
}

bool IsAudioIndexRecord(std::span<const BYTE> buffer) {
    return buffer.size() >= 4 && buffer[0] == 0xA2 && buffer[1] == 0x00 && buffer[2] == 0x00 &&
           buffer[3] == 0xDD;
}

CTime ParseTimeFromCommaFields(const CString& path) {
    const int last = path.ReverseFind(',');
    if (last < 0) {
        return CTime();
    }
    int before = -1;
    for (int i = last - 1; i >= 0; --i) {
        if (path.GetAt(i) == ',') {
            before = i;
            break;
        }
    }
    if (before < 0) {
        before = last;
    }
    const CString date = path.Mid(before + 1, last - before - 1);
    const CString time = path.Mid(last + 1);
    // For a path ending in ",2024.03.05,14.07.09.vdx" the fields are "2024.03.05" and
    // "14.07.09.vdx", which give 2024, 3, 5 and 14, 7, 9; the extension is not reached.
    return MakeCheckedTime(LeadingNumber(date, 0, 4), LeadingNumber(date, 5, 2), LeadingNumber(date, 8, 2),
                           LeadingNumber(time, 0, 2), LeadingNumber(time, 3, 2), LeadingNumber(time, 6, 2));
}

CTime ParseTimeFromFileName(const CString& baseName) {
    if (baseName.GetLength() < kFileLayoutBaseNameLength) {
        return CTime();
    }
    // Counting from the right lets a caller pass a whole path, but the extension must be gone
    // already or the offsets shift.
    const CString name = baseName.Right(kFileLayoutBaseNameLength);
    return MakeCheckedTime(LeadingNumber(name, 11, 4), LeadingNumber(name, 16, 2), LeadingNumber(name, 19, 2),
                           LeadingNumber(name, 22, 2), LeadingNumber(name, 25, 2),
                           LeadingNumber(name, 28, 2));
}

void PictureSizeOfResolution(BYTE code, int& width, int& height) {
    switch (code) {
    case 2:
        width = 320;
        height = 240;
        break;
    case 3:
        width = 720;
        height = 240;
        break;
    case 5:
        width = 1280;
        height = 960;
        break;
    default:
        width = 640;
        height = 480;
        break;
    }
}

std::string NativeFilePath(const CString& path) {
    return ToNativePath(path.ToUtf8());
}

CString TextFilePath(const std::string& nativePath) {
    return CString::FromUtf8(nativePath);
}

CString WithoutExtension(const CString& path) {
    // Four characters are cut without looking for a dot, so this suits three-letter extensions
    // only.
    return path.GetLength() >= 4 ? path.Left(path.GetLength() - 4) : path;
}

int CompareMultibyte(const CString& a, const CString& b) {
    const std::string& x = a.str();
    const std::string& y = b.str();
    std::size_t i = 0;
    std::size_t j = 0;
    const auto next = [](const std::string& s, std::size_t& k) {
        const auto lead = static_cast<unsigned char>(s[k]);
        // A lead byte at the very end of the text has no trail byte and counts as a one-byte
        // character, which keeps the read inside the string.
        if (CString::IsLeadByte(lead) && k + 1 < s.size()) {
            const auto trail = static_cast<unsigned char>(s[k + 1]);
            k += 2;
            return lead * 256 + trail;
        }
        k += 1;
        return static_cast<int>(lead);
    };
    while (i < x.size() && j < y.size()) {
        const int cx = next(x, i);
        const int cy = next(y, j);
        if (cx != cy) {
            return cx < cy ? -1 : 1;
        }
    }
    // The common part is equal here, so the longer text sorts after the shorter.
    if (i < x.size()) {
        return 1;
    }
    return j < y.size() ? -1 : 0;
}

std::optional<std::string> FindFolderNoCase(const std::string& root, std::string_view relative) {
    std::optional<std::string> folder = ResolvePathNoCase(root, relative);
    if (!folder || !IsDirectory(*folder)) {
        return std::nullopt;
    }
    return folder;
}
