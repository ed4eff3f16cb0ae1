/*
 * Stores text as raw code page 932 bytes and converts, formats, searches and edits it in place.
 * The conversions go through Convert, which runs iconv on a descriptor kept by the calling thread
 * and puts a '?' where iconv stops on bad input. Searches and most edits walk from index 0 with
 * CharLength, because a trail byte can equal an ASCII character and only a walk from a known
 * boundary tells them apart. Indexes and lengths are in bytes, so slicing, Insert, Delete and
 * SetAt can split a two-byte character. The printf-style functions meet in FormatV.
 */
#include "platform/core/cstring.h"

#include "platform/core/c_locale.h"
#include "platform/core/index_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

// The values index both dimensions of Converters::cd_, so a new encoding needs a larger table with
// its -1 entries, a name in IconvName and a case in BadCharLength.
enum class Enc { Cp932, Utf8, Utf16 };

const char* IconvName(Enc e) {
    switch (e) {
    case Enc::Cp932:
        return "CP932";
    case Enc::Utf8:
        return "UTF-8";
    // The explicit little-endian name keeps iconv from adding or expecting a byte order mark, and
    // matches the low-byte-first order used by FromUtf16 and BytesToU16.
    case Enc::Utf16:
        return "UTF-16LE";
    }
    return "UTF-8";
}

// iconv descriptors are not thread-safe; each thread keeps its own, opened on first use.
class Converters {
public:
    ~Converters() {
        for (auto& row : cd_) {
            for (iconv_t cd : row) {
                if (cd != reinterpret_cast<iconv_t>(-1)) {
                    iconv_close(cd);
                }
            }
        }
    }
    // Returns -1 when iconv_open fails; the slot then still reads as unopened, so the next call
    // tries again. The table owns the descriptor, so callers must not close it.
    iconv_t Get(Enc from, Enc to) {
        iconv_t& cd = cd_[static_cast<int>(from)][static_cast<int>(to)];
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            cd = iconv_open(IconvName(to), IconvName(from));
        } else {
            // A reused descriptor may still hold shift state from the previous text, so it goes
            // back to its initial state first.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        return cd;
    }

private:
    // Indexed [from][to]. The value -1, which is also iconv_open's failure result, marks a slot
    // with nothing to close; a zero-filled table would look open to Get and to the destructor.
    iconv_t cd_[3][3] = {{reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                          reinterpret_cast<iconv_t>(-1)},
                         {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                          reinterpret_cast<iconv_t>(-1)},
                         {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                          reinterpret_cast<iconv_t>(-1)}};
};

thread_local Converters t_converters;

// Number of input bytes making up the character that iconv refused at p.
std::size_t BadCharLength(Enc from, const unsigned char* p, std::size_t left) {
    switch (from) {
    case Enc::Cp932: {
        // A valid pair is dropped whole, but when the second byte cannot be a trail byte only the
        // lead goes: 0x81 0x20 gives '?' and the space is then converted normally.
        if (left >= 2 && CString::IsLeadByte(p[0])) {
            const unsigned char trail = p[1];
            const bool trail_ok = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
            return trail_ok ? 2 : 1;
        }
        return 1;
    }
    case Enc::Utf8: {
        std::size_t want = 1;
        if (p[0] >= 0xC2 && p[0] <= 0xDF) {
            want = 2;
        } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
            want = 3;
        } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
            want = 4;
        }
        // Counts the lead byte plus the continuation bytes really present, so one broken sequence
        // gives one '?' and the next character survives: E3 81 41 skips two bytes and keeps the
        // 'A'.
        std::size_t n = 1;
        while (n < want && n < left && (p[n] & 0xC0) == 0x80) {
            ++n;
        }
        return n;
    }
    case Enc::Utf16: {
        // A surrogate pair is one character and gives one '?': D83D DE00 skips four bytes, while a
        // lone surrogate skips two.
        if (left >= 4) {
            const unsigned unit = p[0] | (p[1] << 8);
            const unsigned next = p[2] | (p[3] << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                return 4;
            }
        }
        return std::min<std::size_t>(2, left);
    }
    }
    return 1;
}

// Converts bytes between encodings; anything that cannot be converted becomes the target's '?'.
// Returns true when every input character converted.
bool Convert(Enc from, Enc to, const char* data, std::size_t size, std::string& out) {
    out.clear();
    if (size == 0) {
        return true;
    }
    iconv_t cd = t_converters.Get(from, to);
    // The UTF-16 form is two bytes, so the output stays aligned on whole units. The explicit
    // length 2 is needed because the literal would otherwise end at its zero byte.
    const std::string question = (to == Enc::Utf16) ? std::string("?\0", 2) : std::string("?");
    // With no converter available, the whole text becomes a single '?', however long it was.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out = question;
        return false;
    }
    bool clean = true;
    // Sized so that one pass normally takes the whole input. It is not a limit: each pass appends
    // what was written and starts again at the front of the buffer.
    std::vector<char> buffer(size * 4 + 16);
    char* in = const_cast<char*>(data);
    std::size_t in_left = size;
    while (in_left > 0) {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        const std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer.data(), buffer.size() - dst_left);
        if (r != static_cast<std::size_t>(-1)) {
            continue;
        }
        // Only the output buffer is full. iconv has already advanced in and in_left past what it
        // converted, so the next pass resumes there and the input still counts as clean.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (truncated input): replace one character and carry on.
        clean = false;
        // BadCharLength returns at least 1 while input remains, so each error shortens in_left and
        // the loop ends.
        const std::size_t skip =
            std::min(in_left, BadCharLength(from, reinterpret_cast<const unsigned char*>(in), in_left));
        in += skip;
        in_left -= skip;
        out += question;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    return clean;
}

// Joins low byte and high byte into units: 0x42 0x30 becomes 0x3042. The casts to unsigned char
// stop bytes from 0x80 up from being sign-extended into the other half. An odd last byte is
// dropped.
std::u16string BytesToU16(const std::string& bytes) {
    std::u16string result(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return result;
}

// Spelled out instead of calling isspace, whose answer depends on the locale and which is
// undefined for negative char values, as bytes of two-byte characters are where char is signed.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// Takes exactly length bytes, embedded zeros included, so the caller must guarantee that many are
// readable. Null text or a length of zero or less gives an empty string.
CString::CString(const char* text, int length) {
    if (text != nullptr && length > 0) {
        bytes_.assign(text, static_cast<std::size_t>(length));
    }
}

CString::CString(char ch, int repeat) {
    if (repeat > 0) {
        bytes_.assign(static_cast<std::size_t>(repeat), ch);
    }
}

CString CString::FromUtf8(std::string_view utf8) {
    CString result;
    TryFromUtf8(utf8, result);
    return result;
}

// out is replaced even when the result is false; it then holds the text with '?' in the places
// that did not convert.
bool CString::TryFromUtf8(std::string_view utf8, CString& out) {
    std::string bytes;
    const bool clean = Convert(Enc::Utf8, Enc::Cp932, utf8.data(), utf8.size(), bytes);
    out = CString(std::move(bytes));
    return clean;
}

CString CString::FromUtf16(std::u16string_view utf16) {
    std::string raw;
    raw.reserve(utf16.size() * 2);
    // Splits each unit by shifting, low byte first, so the bytes match UTF-16LE whatever the
    // machine's own byte order.
    for (char16_t unit : utf16) {
        raw += static_cast<char>(unit & 0xFF);
        raw += static_cast<char>(unit >> 8);
    }
    std::string bytes;
    Convert(Enc::Utf16, Enc::Cp932, raw.data(), raw.size(), bytes);
    return CString(std::move(bytes));
}

std::string CString::ToUtf8() const {
    std::string out;
    TryToUtf8(out);
    return out;
}

bool CString::TryToUtf8(std::string& out) const {
    return Convert(Enc::Cp932, Enc::Utf8, bytes_.data(), bytes_.size(), out);
}

std::u16string CString::ToUtf16() const {
    std::string raw;
    Convert(Enc::Cp932, Enc::Utf16, bytes_.data(), bytes_.size(), raw);
    return BytesToU16(raw);
}

char CString::GetAt(int index) const {
    // The index of the terminating zero, GetLength(), counts as outside too.
    if (index < 0 || index >= GetLength()) {
        throw CIndexError(index, GetLength());
    }
    return bytes_[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength()) {
        throw CIndexError(index, GetLength());
    }
    bytes_[static_cast<std::size_t>(index)] = ch;
}

void CString::FormatV(const char* format, va_list args) {
    // The old text goes first, so a null format or a failing vsnprintf leaves the string empty.
    // Arguments must therefore not point into this string's own buffer; AppendFormat allows that,
    // since it formats into a separate string.
    bytes_.clear();
    if (format == nullptr) {
        return;
    }
    CLocaleScope c_locale;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // the second call.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        return;
    }
    // n leaves out the terminator: 255 characters just fit in small, while 256 need the second
    // pass with a buffer of 257.
    if (static_cast<std::size_t>(n) < sizeof small) {
        bytes_.assign(small, static_cast<std::size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    bytes_.assign(big.data(), static_cast<std::size_t>(n));
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// Formats into tail first and appends afterwards, so the existing text stays intact while the
// arguments are read. A failed format appends nothing.
void CString::AppendFormat(const char* format, ...) {
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    bytes_ += tail.bytes_;
}

CString CStringFormat(const char* format, ...) {
    CString result;
    va_list args;
    va_start(args, format);
    result.FormatV(format, args);
    va_end(args);
    return result;
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    // first is clamped before count because count's upper limit depends on it; the limit then
    // cannot be negative. With length 5, Mid(3, 10) gives the last 2 bytes and Mid(9, 2) gives an
    // empty string.
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(bytes_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    // Clamped here as well as in Mid, since the start is computed from count: Right(10) on 5 bytes
    // must start at 0 and not at -5.
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

// index must be a character boundary inside the string; on a trail byte the answer is meaningless.
// The second byte is not checked, so a lead byte pairs with whatever follows. The bound on index +
// 1 keeps walks from stepping past the end.
int CString::CharLength(std::size_t index) const {
    if (IsLeadByte(static_cast<unsigned char>(bytes_[index])) && index + 1 < bytes_.size()) {
        return 2;
    }
    return 1;
}

int CString::Find(char ch, int start) const {
    if (start < 0) {
        start = 0;
    }
    // Walk from the beginning so that character boundaries before start are known.
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        if (static_cast<int>(i) >= start && bytes_[i] == ch) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CString::Find(const char* sub, int start) const {
    if (sub == nullptr) {
        return -1;
    }
    const std::size_t len = std::strlen(sub);
    if (start < 0) {
        start = 0;
    }
    if (start > GetLength()) {
        return -1;
    }
    // The bound also lets i reach the end when sub is empty, so Find("", 3) on "abc" returns 3. At
    // that position there is no character to measure, hence the step of 1.
    for (std::size_t i = 0; i + len <= bytes_.size(); i += (i < bytes_.size() ? CharLength(i) : 1)) {
        if (static_cast<int>(i) >= start && bytes_.compare(i, len, sub, len) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Walks forward and remembers the last hit, because going backwards a byte could not be told apart
// as a trail byte or a character of its own.
int CString::ReverseFind(char ch) const {
    int found = -1;
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        if (bytes_[i] == ch) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

int CString::FindOneOf(const char* set) const {
    if (set == nullptr) {
        return -1;
    }
    const std::size_t set_len = std::strlen(set);
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        // memchr with the set's length leaves out its terminator, so a zero byte within the text
        // does not count as a match.
        if (CharLength(i) == 1 && std::memchr(set, bytes_[i], set_len) != nullptr) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Builds the result on the side and swaps it in only if something matched. Inserted text is not
// searched again: replacing "aa" with "b" in "aaa" gives "ba" and returns 1. A null new_text
// deletes the matches.
int CString::Replace(const char* old_text, const char* new_text) {
    if (old_text == nullptr || *old_text == '\0') {
        return 0;
    }
    const std::string replacement = new_text ? new_text : "";
    const std::size_t old_len = std::strlen(old_text);
    std::string result;
    int count = 0;
    std::size_t i = 0;
    while (i < bytes_.size()) {
        if (bytes_.compare(i, old_len, old_text) == 0 && i + old_len <= bytes_.size()) {
            result += replacement;
            i += old_len;
            ++count;
        } else {
            // Without a match the whole character is copied, so the next comparison cannot start
            // on a trail byte.
            const int n = CharLength(i);
            result.append(bytes_, i, static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(n);
        }
    }
    if (count > 0) {
        bytes_ = std::move(result);
    }
    return count;
}

int CString::Replace(char old_ch, char new_ch) {
    int count = 0;
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        if (CharLength(i) == 1 && bytes_[i] == old_ch) {
            bytes_[i] = new_ch;
            ++count;
        }
    }
    return count;
}

int CString::Remove(char ch) {
    std::string result;
    int count = 0;
    for (std::size_t i = 0; i < bytes_.size();) {
        const int n = CharLength(i);
        if (n == 1 && bytes_[i] == ch) {
            ++count;
        } else {
            result.append(bytes_, i, static_cast<std::size_t>(n));
        }
        i += static_cast<std::size_t>(n);
    }
    bytes_ = std::move(result);
    return count;
}

// An index outside the string is moved to the nearest end, and null text inserts nothing. Returns
// the new length, as Delete does.
int CString::Insert(int index, const char* text) {
    index = std::clamp(index, 0, GetLength());
    bytes_.insert(static_cast<std::size_t>(index), text ? text : "");
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0) {
        // erase stops at the end of the string, so a count that is too large removes just the
        // rest.
        bytes_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    }
    return GetLength();
}

CString& CString::MakeUpper() {
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        // A trail byte can fall in the letter range: in 0x83 0x61 the second byte equals 'a', and
        // changing it would turn the pair into another character.
        if (CharLength(i) == 1) {
            bytes_[i] = AsciiUpper(bytes_[i]);
        }
    }
    return *this;
}

CString& CString::MakeLower() {
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        if (CharLength(i) == 1) {
            bytes_[i] = AsciiLower(bytes_[i]);
        }
    }
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft() {
    std::size_t i = 0;
    // Stepping by single bytes keeps to boundaries here: the space characters are no lead bytes,
    // so the loop stops at the first two-byte character.
    while (i < bytes_.size() && IsSpace(bytes_[i])) {
        ++i;
    }
    bytes_.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    // Only bytes that stand as whole characters may go: a space-like trail byte stays.
    std::size_t keep = 0;
    // keep ends up just past the last character that must stay: 2 for "ab" followed by spaces, and
    // 0 for a string of nothing but spaces, which resize then empties.
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        if (CharLength(i) == 2 || !IsSpace(bytes_[i])) {
            keep = i + static_cast<std::size_t>(CharLength(i));
        }
    }
    bytes_.resize(keep);
    return *this;
}

CString& CString::Trim(char ch) {
    return TrimRight(ch).TrimLeft(ch);
}

CString& CString::TrimLeft(char ch) {
    std::size_t i = 0;
    while (i < bytes_.size() && bytes_[i] == ch) {
        ++i;
    }
    bytes_.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch) {
    std::size_t keep = 0;
    for (std::size_t i = 0; i < bytes_.size(); i += static_cast<std::size_t>(CharLength(i))) {
        // Trimming '\\' leaves 0x95 0x5C whole, although its last byte equals the backslash.
        if (CharLength(i) == 2 || bytes_[i] != ch) {
            keep = i + static_cast<std::size_t>(CharLength(i));
        }
    }
    bytes_.resize(keep);
    return *this;
}

// Start with 0 and call until start is -1. Runs of delimiters count as one, so a returned token is
// empty only at the end. For "a,b" split at ",", the calls give "a" with start 2, "b" with start
// 4, then an empty string with start -1.
CString CString::Tokenize(const char* delimiters, int& start) const {
    if (start < 0 || delimiters == nullptr) {
        start = -1;
        return CString();
    }
    const std::size_t delim_len = std::strlen(delimiters);
    auto is_delim = [&](std::size_t i) {
        return CharLength(i) == 1 && std::memchr(delimiters, bytes_[i], delim_len) != nullptr;
    };
    // Find the character boundary at or after start.
    std::size_t i = 0;
    while (i < bytes_.size() && i < static_cast<std::size_t>(start)) {
        i += static_cast<std::size_t>(CharLength(i));
    }
    while (i < bytes_.size() && is_delim(i)) {
        ++i;
    }
    if (i >= bytes_.size()) {
        start = -1;
        return CString();
    }
    const std::size_t begin = i;
    while (i < bytes_.size() && !is_delim(i)) {
        i += static_cast<std::size_t>(CharLength(i));
    }
    // Steps over the delimiter that ended the token. After a token that reaches the end, start is
    // one past the length, so it is the following call that reports -1.
    start = static_cast<int>(std::min(i + 1, bytes_.size() + 1));
    return CString(bytes_.substr(begin, i - begin));
}

// Orders by unsigned byte value, not by any language's collation, and reduces the result to -1, 0
// or 1. Null compares as an empty string.
int CString::Compare(const char* other) const {
    const int r = bytes_.compare(other ? other : "");
    return (r > 0) - (r < 0);
}

// Folds copies of both sides with MakeLower, so neither operand changes and trail bytes still
// compare exactly.
int CString::CompareNoCase(const char* other) const {
    CString a(*this);
    CString b(other);
    a.MakeLower();
    b.MakeLower();
    return a.Compare(b.GetString());
}
