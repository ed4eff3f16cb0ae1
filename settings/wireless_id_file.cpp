/*
 * Converts between a two-line ID= and PW= text and a pair of strings, and checks which characters
 * such strings hold. Reader and writer share the key constants, so both sides change together. The
 * filter walks whole code page 932 characters, because the second byte of a pair can look like an
 * ASCII letter.
 */
#include "settings/wireless_id_file.h"

#include <cstring>

namespace {

constexpr std::string_view kIdKey = "ID=";
constexpr std::string_view kPasswordKey = "PW=";
constexpr const char* kAllowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";

// Bytes of the code page 932 character at a position (a lead byte at the very end stands alone).
std::size_t CharLength(const std::string& bytes, std::size_t at) {
    return CString::IsLeadByte(static_cast<unsigned char>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1;
}

} // namespace

WirelessIdTexts ParseWirelessIdFile(std::string_view bytes) {
    WirelessIdTexts texts;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        start = end + 1;
        const bool id = line.starts_with(kIdKey);
        if (!id && !line.starts_with(kPasswordKey)) {
            continue;
        }
        // Cuts at the first equals sign only, so "ID=a=b" gives "a=b". A repeated key overwrites
        // the earlier value, and an absent one leaves its text as constructed.
        const CString value(line.substr(line.find('=') + 1));
        (id ? texts.id : texts.password) = value;
    }
    return texts;
}

std::string FormatWirelessIdFile(const CString& id, const CString& password) {
    return std::string(kIdKey) + id.str() + "\r\n" + std::string(kPasswordKey) + password.str() + "\r\n";
}

bool IsWirelessIdChar(char ch) {
    // The zero test is needed because strchr also finds the terminator of kAllowed.
    return ch != '\0' && std::strchr(kAllowed, ch) != nullptr;
}

CString WithoutFirstDisallowedChar(const CString& text) {
    const std::string& bytes = text.str();
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharLength(bytes, at);
        if (length == 1 && IsWirelessIdChar(bytes[at])) {
            ++at;
            continue;
        }
        // Removes every occurrence of this one character and no other: "a b_c d" becomes "ab_cd",
        // and the underscore needs another call.
        const std::string unwanted = bytes.substr(at, length);
        std::string kept;
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t n = CharLength(bytes, i);
            if (bytes.compare(i, n, unwanted) != 0) {
                kept.append(bytes, i, n);
            }
            i += n;
        }
        return CString(std::move(kept));
    }
    return text;
}

bool IsPlainWirelessText(const CString& text) {
    for (char ch : text.str()) {
        const auto byte = static_cast<unsigned char>(ch);
        // Space and punctuation pass here although IsWirelessIdChar refuses most of them; an empty
        // text passes too.
        if (byte < 0x20 || byte > 0x7E) {
            return false;
        }
    }
    return true;
}
