// CString: the program's byte string. It holds code page 932 text (the recorders' and the user
// interface's encoding) and converts explicitly to and from UTF-8 and UTF-16 at the edges.
#pragma once

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* text) : bytes_(text ? text : "") {}
    CString(const char* text, int length);
    CString(std::string bytes) : bytes_(std::move(bytes)) {}
    CString(std::string_view bytes) : bytes_(bytes) {}
    CString(char ch, int repeat = 1);

    // Code page conversions. Invalid input never fails: each byte or unit that cannot be converted
    // becomes '?' (0x3F) in the result. The Try forms report whether the whole input converted.
    static CString FromUtf8(std::string_view utf8);
    static CString FromUtf16(std::u16string_view utf16);
    static bool TryFromUtf8(std::string_view utf8, CString& out);
    std::string ToUtf8() const;
    std::u16string ToUtf16() const;
    bool TryToUtf8(std::string& out) const;

    const std::string& str() const { return bytes_; }
    const char* GetString() const { return bytes_.c_str(); }
    operator const char*() const { return bytes_.c_str(); }

    int GetLength() const { return static_cast<int>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }
    void Empty() { bytes_.clear(); }
    // Byte access; an index outside the string throws CIndexError.
    char GetAt(int index) const;
    void SetAt(int index, char ch);

    // printf-style formatting, always with the C locale's numbers whatever the process locale is.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    // Searches step over whole characters: a trail byte of a two-byte character never matches, so
    // looking for '\\' in "表" (0x95 0x5C) finds nothing. Results are byte indexes, -1 when absent.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* set) const;

    // Replaces every non-overlapping occurrence (character-aware, as Find); returns the count.
    int Replace(const char* old_text, const char* new_text);
    int Replace(char old_ch, char new_ch);
    int Remove(char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    // Case folding touches ASCII letters only, never the bytes of two-byte characters.
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char ch);
    CString& TrimLeft(char ch);
    CString& TrimRight(char ch);

    // Next token after start, split at any of the delimiters; start becomes -1 after the last.
    CString Tokenize(const char* delimiters, int& start) const;

    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    CString& operator+=(const CString& other) {
        bytes_ += other.bytes_;
        return *this;
    }
    CString& operator+=(const char* other) {
        bytes_ += other ? other : "";
        return *this;
    }
    CString& operator+=(char ch) {
        bytes_ += ch;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.bytes_ + b.bytes_); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.bytes_ + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.bytes_); }
    friend CString operator+(const CString& a, char b) { return CString(a.bytes_ + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.bytes_ == b.bytes_; }
    friend bool operator==(const CString& a, const char* b) { return a.bytes_ == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.bytes_ <=> b.bytes_;
    }

    // True when the byte is the first byte of a two-byte code page 932 character.
    static bool IsLeadByte(unsigned char byte) {
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    }

private:
    // Byte length of the character starting at index (1 or 2; 1 for a lead byte at the very end).
    int CharLength(std::size_t index) const;

    std::string bytes_;
};

// Formats into a new string: CStringFormat("%d件", n).
CString CStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
