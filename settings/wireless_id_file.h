// The two small files of a card's config folder from which wireless recorders take their IDs when
// they start: connectauth.ini (the connection-authentication ID and its password) and
// localssid.ini (the SSID of the recorder's own access point and its password). Each holds an
// "ID=" and a "PW=" line of code page 932 text; a recorder keeps its factory values for a file
// it does not find.
#pragma once

#include "platform/core/cstring.h"

#include <string>
#include <string_view>

struct WirelessIdTexts {
    CString id;
    CString password;
};

// The texts after the first "=" of the last line that begins with "ID=" and of the last that
// begins with "PW="; other lines are left alone. Lines end with LF or CR LF and may be of any
// length.
WirelessIdTexts ParseWirelessIdFile(std::string_view bytes);
// The whole file: the ID line, then the password line, each ending with CR LF.
std::string FormatWirelessIdFile(const CString& id, const CString& password);

// Whether the text holds only the characters both fields allow: letters, digits, "." and "-".
bool IsWirelessIdChar(char ch);
// The text without every occurrence of its first character that the fields do not allow (a
// double-byte character counts as one); the text itself when it holds none.
CString WithoutFirstDisallowedChar(const CString& text);
// Whether every byte is a printable single-byte character that is no half-width katakana.
bool IsPlainWirelessText(const CString& text);
