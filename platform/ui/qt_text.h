// Conversions between the program's code page 932 strings and Qt's strings, at the widget edge.
#pragma once

#include "platform/core/cstring.h"

#include <QString>
#include <string>

inline QString ToQString(const CString& text) {
    const std::u16string utf16 = text.ToUtf16();
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

inline QString Utf8ToQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline CString FromQString(const QString& text) {
    return CString::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
}
