/*
 * Checks CString, which holds its text as code page 932 bytes, through conversion, searching,
 * editing, formatting and indexed access. Lengths and positions count bytes, not characters, yet
 * searches and case changes must respect two-byte characters. Conversions always produce a text,
 * and the Try forms also tell whether something had to be replaced by a question mark.
 */
#include "platform/core/cstring.h"
#include "platform/core/index_error.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// "表示" in code page 932: 0x95 0x5C is a character whose trail byte is a backslash.
const char kHyouji[] = "\x95\x5C\x8E\xA6";
// "漢" and the full-width tilde U+FF5E, which code page 932 keeps at 0x81 0x60.
const char kKan[] = "\x8A\xBF";
const char kTildeCp932[] = "\x81\x60";

TEST(CStringConversion, RoundTripsJapaneseBetweenCp932Utf8AndUtf16) {
    struct Case {
        const char* cp932;
        const char* utf8;
    } cases[] = {
        {"", ""},
        {"ABC 123", "ABC 123"},
        {kKan, "漢"},
        {kHyouji, "表示"},
        {kTildeCp932, "\xEF\xBD\x9E"},                                   // U+FF5E
        {"\x83\x5E\x83\x43\x83\x80", "タイム"},                           // katakana
        {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},                        // half-width katakana
        {"\x87\x40", "\xE2\x91\xA0"},                                    // circled one (NEC row 13)
    };
    // Each row is converted in both directions, and once more through UTF-16, so a mapping that
    // works only one way fails.
    for (const Case& c : cases) {
        const CString text(c.cp932);
        EXPECT_EQ(text.ToUtf8(), c.utf8) << c.utf8;
        EXPECT_EQ(CString::FromUtf8(c.utf8), text) << c.utf8;
        EXPECT_EQ(CString::FromUtf16(text.ToUtf16()), text) << c.utf8;
    }
    EXPECT_EQ(CString(kKan).ToUtf16(), std::u16string(u"\u6F22"));
}

TEST(CStringConversion, InvalidInputBecomesQuestionMarksAndIsReported) {
    std::string out;
    // A lone lead byte at the end, an undefined lead byte, and a broken pair.
    EXPECT_FALSE(CString("A\x81").TryToUtf8(out));
    EXPECT_EQ(out, "A?");
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_FALSE(CString("\xFF" "B").TryToUtf8(out));
    EXPECT_EQ(out, "?B");
    // 0x20 cannot be a trail byte, so only the lead byte is replaced and the space survives.
    EXPECT_FALSE(CString("\x81\x20Z").TryToUtf8(out));
    EXPECT_EQ(out, "? Z");

    CString cp;
    EXPECT_FALSE(CString::TryFromUtf8("a\xC3(b", cp));  // truncated UTF-8 sequence
    EXPECT_EQ(cp, "a?(b");
    // The four bytes of the emoji are one character and give one question mark.
    EXPECT_FALSE(CString::TryFromUtf8("x\xF0\x9F\x98\x80y", cp));  // emoji: not in code page 932
    EXPECT_EQ(cp, "x?y");
    EXPECT_TRUE(CString::TryFromUtf8("表示", cp));
    EXPECT_EQ(cp, kHyouji);
}

TEST(CStringSearch, NeverMatchesTheTrailByteOfATwoByteCharacter) {
    const CString path = CString("C:") + kHyouji + "\\a.txt";
    // Two bytes for "C:" and four for the two characters put the separator at 6; a plain byte
    // search would stop at 3, inside the first character.
    EXPECT_EQ(path.Find('\\'), 6);
    EXPECT_EQ(path.ReverseFind('\\'), 6);
    EXPECT_EQ(CString(kHyouji).Find('\\'), -1);
    EXPECT_EQ(CString(kHyouji).Find("\\"), -1);
    EXPECT_EQ(path.FindOneOf("\\/"), 6);

    CString replaced = path;
    EXPECT_EQ(replaced.Replace('\\', '/'), 1);
    EXPECT_EQ(replaced, CString("C:") + kHyouji + "/a.txt");
    CString removed = path;
    EXPECT_EQ(removed.Remove('\\'), 1);
    EXPECT_EQ(removed, CString("C:") + kHyouji + "a.txt");
}

TEST(CStringSearch, FindReplaceAndSubstrings) {
    CString s("one, two, one");
    EXPECT_EQ(s.Find("one"), 0);
    EXPECT_EQ(s.Find("one", 1), 10);
    EXPECT_EQ(s.Find("three"), -1);
    // A start beyond the end is simply not found, and does not throw as GetAt does.
    EXPECT_EQ(s.Find('o', 50), -1);
    EXPECT_EQ(s.Replace("one", "1"), 2);
    EXPECT_EQ(s, "1, two, 1");
    EXPECT_EQ(s.Replace("", "x"), 0);

    const CString t("abcdef");
    EXPECT_EQ(t.Mid(2), "cdef");
    EXPECT_EQ(t.Mid(2, 2), "cd");
    EXPECT_EQ(t.Mid(10, 2), "");
    // A negative start counts as 0, and lengths past the end are cut.
    EXPECT_EQ(t.Mid(-3, 2), "ab");
    EXPECT_EQ(t.Left(99), "abcdef");
    EXPECT_EQ(t.Right(2), "ef");
    EXPECT_EQ(t.Right(-1), "");
}

TEST(CStringEdit, CaseTrimTokenizeAndCompare) {
    CString mixed = CString("ab") + kHyouji + "Cd";
    mixed.MakeUpper();
    EXPECT_EQ(mixed, CString("AB") + kHyouji + "CD");  // 0x5C trail byte and lead bytes untouched
    EXPECT_EQ(CString("Ch1").CompareNoCase("CH1"), 0);
    EXPECT_LT(CString("a").Compare("b"), 0);
    EXPECT_GT(CString("b").Compare("a"), 0);

    CString padded("  x y \r\n");
    EXPECT_EQ(padded.Trim(), "x y");
    CString zeros("00120");
    EXPECT_EQ(zeros.TrimLeft('0'), "120");

    const CString csv("a,,b,c");
    int pos = 0;
    std::vector<std::string> tokens;
    // Tokenize moves pos on and sets it to -1 only when no token is left, so the last token "c" is
    // still collected. The empty field between the two commas is skipped.
    for (CString tok = csv.Tokenize(",", pos); pos != -1; tok = csv.Tokenize(",", pos)) {
        tokens.push_back(tok.str());
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CStringFormat, UsesCNumbersWhateverTheProcessLocale) {
    CString s;
    s.Format("%d/%s/%.2f", 7, "x", 1.5);
    EXPECT_EQ(s, "7/x/1.50");
    // A process locale with a decimal comma must not reach our texts.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        s.Format("%.1f", 2.5);
        EXPECT_EQ(s, "2.5");
        // The locale belongs to the whole process, so it is put back for the tests that follow.
        std::setlocale(LC_NUMERIC, "C");
    }
    s = "abc";
    // A long argument must not be truncated: 3 + 1000 = 1003.
    s.AppendFormat("%s", std::string(1000, 'z').c_str());
    EXPECT_EQ(s.GetLength(), 1003);
    EXPECT_EQ(CStringFormat("ステップ %d/%d", 1, 3), "ステップ 1/3");
}

TEST(CStringAccess, OutOfRangeIndexThrows) {
    CString s("ab");
    EXPECT_EQ(s.GetAt(1), 'b');
    EXPECT_THROW(s.GetAt(2), CIndexError);
    EXPECT_THROW(s.SetAt(-1, 'x'), CIndexError);
    EXPECT_EQ(CString("abc", 2), "ab");
    // A null pointer gives an empty string, whatever the length says.
    EXPECT_EQ(CString(nullptr, 5), "");
}

} // namespace
