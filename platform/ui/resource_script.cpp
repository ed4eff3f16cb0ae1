/*
 * Reads dialog and menu scripts written in the Windows resource-script style and hands out the
 * finished templates by number. Lexer cuts the text into tokens, Parser holds one token of
 * look-ahead and builds a ResourceScript from them by recursive descent, and the load functions
 * fetch a script from Qt's resources and cache its single template. A failed step returns false or
 * a status up the call chain, and the parser adds the line number to the message on the way out.
 * Finished templates are shared as const objects, so the caches need a lock only around their
 * maps.
 */
#include "platform/ui/resource_script.h"

#include <QFile>
#include <QString>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

// Names a script may use for numbers: control ids and the style bits.
const std::unordered_map<std::string, long long>& Symbols() {
    // Built once, on the first call. The values are long long like Token::number, so Number can
    // return a symbol and a literal the same way. Names are matched in exact case, and a name
    // missing here makes the script fail with "unknown name" instead of counting as 0.
    static const std::unordered_map<std::string, long long> symbols = {
        {"IDOK", IDOK},
        {"IDCANCEL", IDCANCEL},
        {"IDABORT", IDABORT},
        {"IDRETRY", IDRETRY},
        {"IDIGNORE", IDIGNORE},
        {"IDYES", IDYES},
        {"IDNO", IDNO},
        {"IDCLOSE", IDCLOSE},
        {"IDHELP", IDHELP},
        {"IDC_STATIC", IDC_STATIC},
        {"WS_OVERLAPPED", WS_OVERLAPPED},
        {"WS_POPUP", WS_POPUP},
        {"WS_CHILD", WS_CHILD},
        {"WS_VISIBLE", WS_VISIBLE},
        {"WS_DISABLED", WS_DISABLED},
        {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
        {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
        {"WS_CAPTION", WS_CAPTION},
        {"WS_BORDER", WS_BORDER},
        {"WS_DLGFRAME", WS_DLGFRAME},
        {"WS_VSCROLL", WS_VSCROLL},
        {"WS_HSCROLL", WS_HSCROLL},
        {"WS_SYSMENU", WS_SYSMENU},
        {"WS_THICKFRAME", WS_THICKFRAME},
        {"WS_GROUP", WS_GROUP},
        {"WS_TABSTOP", WS_TABSTOP},
        {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
        {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
        {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
        {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
        {"WS_EX_TOPMOST", WS_EX_TOPMOST},
        {"DS_SETFONT", DS_SETFONT},
        {"DS_MODALFRAME", DS_MODALFRAME},
        {"DS_CENTER", DS_CENTER},
        {"DS_SHELLFONT", DS_SHELLFONT},
        {"DS_FIXEDSYS", DS_FIXEDSYS},
        {"BS_PUSHBUTTON", BS_PUSHBUTTON},
        {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"BS_CHECKBOX", BS_CHECKBOX},
        {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
        {"BS_RADIOBUTTON", BS_RADIOBUTTON},
        {"BS_3STATE", BS_3STATE},
        {"BS_AUTO3STATE", BS_AUTO3STATE},
        {"BS_GROUPBOX", BS_GROUPBOX},
        {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
        {"BS_OWNERDRAW", BS_OWNERDRAW},
        {"BS_LEFTTEXT", BS_LEFTTEXT},
        {"BS_LEFT", BS_LEFT},
        {"BS_RIGHT", BS_RIGHT},
        {"BS_CENTER", BS_CENTER},
        {"BS_PUSHLIKE", BS_PUSHLIKE},
        {"BS_MULTILINE", BS_MULTILINE},
        {"BS_NOTIFY", BS_NOTIFY},
        {"BS_FLAT", BS_FLAT},
        {"ES_LEFT", ES_LEFT},
        {"ES_CENTER", ES_CENTER},
        {"ES_RIGHT", ES_RIGHT},
        {"ES_MULTILINE", ES_MULTILINE},
        {"ES_PASSWORD", ES_PASSWORD},
        {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
        {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
        {"ES_NOHIDESEL", ES_NOHIDESEL},
        {"ES_READONLY", ES_READONLY},
        {"ES_WANTRETURN", ES_WANTRETURN},
        {"ES_NUMBER", ES_NUMBER},
        {"SS_LEFT", SS_LEFT},
        {"SS_CENTER", SS_CENTER},
        {"SS_RIGHT", SS_RIGHT},
        {"SS_ICON", SS_ICON},
        {"SS_BLACKRECT", SS_BLACKRECT},
        {"SS_GRAYRECT", SS_GRAYRECT},
        {"SS_WHITERECT", SS_WHITERECT},
        {"SS_BLACKFRAME", SS_BLACKFRAME},
        {"SS_GRAYFRAME", SS_GRAYFRAME},
        {"SS_WHITEFRAME", SS_WHITEFRAME},
        {"SS_SIMPLE", SS_SIMPLE},
        {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP},
        {"SS_OWNERDRAW", SS_OWNERDRAW},
        {"SS_BITMAP", SS_BITMAP},
        {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
        {"SS_ETCHEDVERT", SS_ETCHEDVERT},
        {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
        {"SS_NOPREFIX", SS_NOPREFIX},
        {"SS_NOTIFY", SS_NOTIFY},
        {"SS_CENTERIMAGE", SS_CENTERIMAGE},
        {"SS_SUNKEN", SS_SUNKEN},
        {"CBS_SIMPLE", CBS_SIMPLE},
        {"CBS_DROPDOWN", CBS_DROPDOWN},
        {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
        {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
        {"CBS_SORT", CBS_SORT},
        {"CBS_HASSTRINGS", CBS_HASSTRINGS},
        {"LBS_NOTIFY", LBS_NOTIFY},
        {"LBS_SORT", LBS_SORT},
        {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
        {"LBS_HASSTRINGS", LBS_HASSTRINGS},
        {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
        {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
        {"LBS_STANDARD", LBS_STANDARD},
        {"LVS_ICON", LVS_ICON},
        {"LVS_REPORT", LVS_REPORT},
        {"LVS_SMALLICON", LVS_SMALLICON},
        {"LVS_LIST", LVS_LIST},
        {"LVS_SINGLESEL", LVS_SINGLESEL},
        {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
        {"LVS_SORTASCENDING", LVS_SORTASCENDING},
        {"LVS_SORTDESCENDING", LVS_SORTDESCENDING},
        {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
        {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
        {"LVS_ALIGNLEFT", LVS_ALIGNLEFT},
        {"TBS_AUTOTICKS", TBS_AUTOTICKS},
        {"TBS_VERT", TBS_VERT},
        {"TBS_HORZ", TBS_HORZ},
        {"TBS_TOP", TBS_TOP},
        {"TBS_BOTTOM", TBS_BOTTOM},
        {"TBS_BOTH", TBS_BOTH},
        {"TBS_NOTICKS", TBS_NOTICKS},
        {"TBS_ENABLESELRANGE", TBS_ENABLESELRANGE},
        {"TBS_NOTHUMB", TBS_NOTHUMB},
        {"TBS_TOOLTIPS", TBS_TOOLTIPS},
        {"UDS_WRAP", UDS_WRAP},
        {"UDS_SETBUDDYINT", UDS_SETBUDDYINT},
        {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
        {"UDS_ALIGNLEFT", UDS_ALIGNLEFT},
        {"UDS_AUTOBUDDY", UDS_AUTOBUDDY},
        {"UDS_ARROWKEYS", UDS_ARROWKEYS},
        {"UDS_HORZ", UDS_HORZ},
        {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
        {"PBS_SMOOTH", PBS_SMOOTH},
        {"PBS_VERTICAL", PBS_VERTICAL},
        {"DTS_UPDOWN", DTS_UPDOWN},
        {"DTS_SHOWNONE", DTS_SHOWNONE},
        {"DTS_SHORTDATEFORMAT", DTS_SHORTDATEFORMAT},
        {"DTS_LONGDATEFORMAT", DTS_LONGDATEFORMAT},
        {"DTS_TIMEFORMAT", DTS_TIMEFORMAT},
    };
    return symbols;
}

// The class names of generic CONTROL lines.
std::optional<ControlClass> ClassByName(const std::string& name) {
    // Keys must be in lower case, because the name is lowered before the search: "SysListView32"
    // is looked up as "syslistview32".
    static const std::map<std::string, ControlClass> classes = {
        {"button", ControlClass::Button},
        {"static", ControlClass::Static},
        {"edit", ControlClass::Edit},
        {"combobox", ControlClass::ComboBox},
        {"listbox", ControlClass::ListBox},
        {"syslistview32", ControlClass::ListView},
        {"msctls_trackbar32", ControlClass::Trackbar},
        {"msctls_updown32", ControlClass::UpDown},
        {"msctls_progress32", ControlClass::Progress},
        {"sysdatetimepick32", ControlClass::DateTime},
    };
    std::string lower;
    for (char c : name) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold for bytes above 127.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto it = classes.find(lower);
    if (it == classes.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The control keywords: class, the style they imply and whether a text comes first.
struct ControlKeyword {
    ControlClass controlClass;
    // ORed onto WS_CHILD | WS_VISIBLE before the line's own style terms are applied.
    DWORD style;
    // False for EDITTEXT, COMBOBOX and LISTBOX, whose lines start directly with the control id.
    bool hasText;
};

const std::map<std::string, ControlKeyword>& ControlKeywords() {
    // CONTROL is not listed, since ParseControl handles its different field order itself. A new
    // keyword that follows the common order of text, id, rectangle, style and extended style needs
    // only a row here.
    static const std::map<std::string, ControlKeyword> keywords = {
        {"PUSHBUTTON", {ControlClass::Button, BS_PUSHBUTTON | WS_TABSTOP, true}},
        {"DEFPUSHBUTTON", {ControlClass::Button, BS_DEFPUSHBUTTON | WS_TABSTOP, true}},
        {"CHECKBOX", {ControlClass::Button, BS_CHECKBOX | WS_TABSTOP, true}},
        {"AUTOCHECKBOX", {ControlClass::Button, BS_AUTOCHECKBOX | WS_TABSTOP, true}},
        {"STATE3", {ControlClass::Button, BS_3STATE | WS_TABSTOP, true}},
        {"AUTO3STATE", {ControlClass::Button, BS_AUTO3STATE | WS_TABSTOP, true}},
        {"RADIOBUTTON", {ControlClass::Button, BS_RADIOBUTTON, true}},
        {"AUTORADIOBUTTON", {ControlClass::Button, BS_AUTORADIOBUTTON, true}},
        {"GROUPBOX", {ControlClass::Button, BS_GROUPBOX, true}},
        {"LTEXT", {ControlClass::Static, SS_LEFT | WS_GROUP, true}},
        {"CTEXT", {ControlClass::Static, SS_CENTER | WS_GROUP, true}},
        {"RTEXT", {ControlClass::Static, SS_RIGHT | WS_GROUP, true}},
        {"ICON", {ControlClass::Static, SS_ICON, true}},
        {"EDITTEXT", {ControlClass::Edit, ES_LEFT | WS_BORDER | WS_TABSTOP, false}},
        {"COMBOBOX", {ControlClass::ComboBox, CBS_SIMPLE | WS_TABSTOP, false}},
        {"LISTBOX", {ControlClass::ListBox, LBS_NOTIFY | WS_BORDER, false}},
    };
    return keywords;
}

// End is a token of its own, so the parser can report a missing BEGIN or END when the text runs
// out.
enum class TokenKind { Word, Number, String, Comma, Bar, End };

// The text is a copy, not a view, so whatever the parser takes from a token outlives the script's
// buffer.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    // Valid only when kind is Number. Next clears text but leaves this field alone, so check the
    // kind before using it.
    long long number = 0;
    int line = 0;
};

// Splits the script into tokens on demand, in one forward pass. It keeps only a view of the text,
// so the buffer must stay alive as long as the lexer is in use.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Skips blanks, then picks the token's kind from its first character. False means a malformed
    // token, with the reason in *error, which must not be null. The end of the text is a success
    // that yields End, and further calls yield End again.
    bool Next(Token* token, std::string* error) {
        SkipBlanks();
        // Taken after the blanks are skipped, so it is the line the token starts on and not the
        // line where the previous one ended.
        token->line = line_;
        token->text.clear();
        if (pos_ >= text_.size()) {
            token->kind = TokenKind::End;
            return true;
        }
        const char c = text_[pos_];
        if (c == ',') {
            ++pos_;
            token->kind = TokenKind::Comma;
            return true;
        }
        if (c == '|') {
            ++pos_;
            token->kind = TokenKind::Bar;
            return true;
        }
        if (c == '"') {
            return ReadString(token, error);
        }
        // A minus sign can only start a number, as there is no subtraction: "-" followed by
        // anything but a digit is reported as a bad number.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            return ReadNumber(token, error);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
                ++pos_;
            }
            token->kind = TokenKind::Word;
            token->text = std::string(text_.substr(start, pos_ - start));
            return true;
        }
        *error = "unexpected character '" + std::string(1, c) + "'";
        return false;
    }

    int Line() const { return line_; }

private:
    // Skips spaces, tabs, line ends and // comments. It is the only place that counts lines, which
    // works because no other token can contain a line feed.
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                // Stops in front of the line feed and leaves it to the outer loop, so the line is
                // still counted.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    // Reads a quoted text whose opening quote is the current character. A quote inside is written
    // either doubled or with a backslash, so "a""b" and "a\"b" both give a"b. Bytes that are
    // neither a quote nor a backslash are copied unchanged.
    bool ReadString(Token* token, std::string* error) {
        ++pos_;
        std::string value;
        while (true) {
            // A string must end on the line it began on. Stopping here reports a forgotten quote
            // at its own line and keeps it from swallowing the following statements.
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                *error = "string not closed";
                return false;
            }
            const char c = text_[pos_++];
            if (c == '"') {
                // A quote directly after a quote is a literal one; followed by anything else, the
                // first quote closes the string.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    value += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c == '\\' && pos_ < text_.size()) {
                const char e = text_[pos_++];
                switch (e) {
                case 'n':
                    value += '\n';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '\\':
                    value += '\\';
                    break;
                case '"':
                    value += '"';
                    break;
                // Unknown escapes are refused, not passed through, so a backslash meant literally
                // has to be doubled.
                default:
                    *error = "unknown escape \\" + std::string(1, e);
                    return false;
                }
                continue;
            }
            value += c;
        }
        token->kind = TokenKind::String;
        token->text = std::move(value);
        return true;
    }

    // Reads a decimal or 0x number with an optional minus sign. The magnitude may go up to
    // 0xFFFFFFFF, enough for a full 32-bit style; narrower limits are left to the callers.
    bool ReadNumber(Token* token, std::string* error) {
        std::size_t start = pos_;
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        long long value = 0;
        int digits = 0;
        // Hexadecimal is chosen only if an x follows the zero. A plain leading zero does not mean
        // octal: 010 is read as ten.
        if (pos_ + 1 < text_.size() && text_[pos_] == '0' &&
            (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            pos_ += 2;
            while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_++])));
                // Each digit shifts the value by four bits: 0x1F gives 1, then 1 * 16 + 15 = 31.
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
                // Leaving the loop once there are too many digits keeps value far below the limit
                // of long long, however long the run of digits is. The check after the loops then
                // rejects what does not fit.
                if (++digits > 8) {
                    break;
                }
            }
        } else {
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
                value = value * 10 + (text_[pos_++] - '0');
                if (++digits > 10) {
                    break;
                }
            }
        }
        // Three kinds of fault end here: no digits at all ("-" or "0x"), a value beyond 32 bits
        // (4294967296), and a letter, digit or underscore stuck to the number ("12ab"). The last
        // test also catches digits left over when a loop stopped early.
        if (digits == 0 || digits > 10 || value > 0xFFFFFFFFLL ||
            (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))) {
            *error = "bad number '" + std::string(text_.substr(start, pos_ - start + 1)) + "'";
            return false;
        }
        token->kind = TokenKind::Number;
        token->number = negative ? -value : value;
        token->text = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Recursive-descent parser. On entry to each parsing method token_ is the first token of its
// construct, and after success it is the first token behind it. On failure message_ holds the
// reason, and the false result must be passed up at once, because the position is then no longer
// meaningful.
class Parser {
public:
    explicit Parser(std::string_view text) : lexer_(text) {}

    // Reads resources until the text ends, each as a number, a keyword and a body. An empty script
    // is valid and adds nothing. On failure *out may already hold the resources read before the
    // fault.
    bool Parse(ResourceScript* out, std::string* error) {
        if (!Advance()) {
            return Fail(error);
        }
        while (token_.kind != TokenKind::End) {
            long long id = 0;
            if (!Number(&id, "resource number")) {
                return Fail(error);
            }
            // Resource numbers are 16-bit and zero is not allowed, so 1 to 65535 pass.
            if (id <= 0 || id > 0xFFFF) {
                message_ = "resource number out of range";
                faultLine_ = token_.line;
                return Fail(error);
            }
            // Both spellings of each keyword lead to the same grammar, so DIALOG and DIALOGEX
            // accept exactly the same statements. The same goes for MENU and MENUEX.
            if (IsWord("DIALOG") || IsWord("DIALOGEX")) {
                DialogTemplate dialog;
                dialog.id = static_cast<UINT>(id);
                if (!Advance() || !ParseDialog(&dialog)) {
                    return Fail(error);
                }
                out->dialogs.push_back(std::move(dialog));
            } else if (IsWord("MENU") || IsWord("MENUEX")) {
                MenuTemplate menu;
                menu.id = static_cast<UINT>(id);
                if (!Advance() || !ParseMenuBlock(&menu.items)) {
                    return Fail(error);
                }
                out->menus.push_back(std::move(menu));
            } else {
                message_ = "expected DIALOGEX or MENU";
                return Fail(error);
            }
        }
        return true;
    }

private:
    // Adds the line to message_ and returns false, so that callers can return its result directly.
    // The caller's error pointer may be null.
    bool Fail(std::string* error) {
        if (error) {
            // faultLine_ goes first because some checks run after token_ has moved on, possibly to
            // a later line.
            const int line = faultLine_ > 0 ? faultLine_ : (token_.line > 0 ? token_.line : lexer_.Line());
            *error = "line " + std::to_string(line) + ": " + message_;
        }
        return false;
    }

    // Replaces token_ with the next token. A lexer fault leaves its reason in message_, just like
    // a parser fault, so callers need not tell them apart.
    bool Advance() { return lexer_.Next(&token_, &message_); }

    bool IsWord(const char* word) const { return token_.kind == TokenKind::Word && token_.text == word; }

    // Checks the current token and steps past it. The text in what completes the message "expected
    // ...".
    bool Expect(TokenKind kind, const char* what) {
        if (token_.kind != kind) {
            message_ = std::string("expected ") + what;
            return false;
        }
        return Advance();
    }

    // A number, or a symbol that names one.
    bool Number(long long* value, const char* what) {
        if (token_.kind == TokenKind::Number) {
            *value = token_.number;
            return Advance();
        }
        if (token_.kind == TokenKind::Word) {
            auto it = Symbols().find(token_.text);
            if (it != Symbols().end()) {
                *value = it->second;
                return Advance();
            }
            message_ = "unknown name '" + token_.text + "'";
            return false;
        }
        message_ = std::string("expected ") + what;
        return false;
    }

    // Reads a number that must fit 16 bits, either signed or unsigned: -32768 to 65535. Symbols
    // are accepted too, which is how a name like IDOK can serve as a control id.
    bool Int(int* value, const char* what) {
        const int line = token_.line;
        long long v = 0;
        if (!Number(&v, what)) {
            return false;
        }
        if (v < -32768 || v > 65535) {
            message_ = std::string(what) + " out of range";
            faultLine_ = line;
            return false;
        }
        *value = static_cast<int>(v);
        return true;
    }

    bool Text(std::string* value, const char* what) {
        if (token_.kind != TokenKind::String) {
            message_ = std::string("expected ") + what;
            return false;
        }
        *value = token_.text;
        return Advance();
    }

    // A style: terms joined by '|', each a number, a name, or NOT and a name (which clears it).
    // *added collects the bits the terms set.
    bool Style(DWORD* style, DWORD* added = nullptr) {
        while (true) {
            // Reset for each term, so NOT affects only the name right after it. Terms apply from
            // left to right on top of the bits already in *style: starting from WS_CHILD |
            // WS_VISIBLE, the text "NOT WS_VISIBLE | WS_TABSTOP" leaves WS_CHILD | WS_TABSTOP.
            bool clear = false;
            if (IsWord("NOT")) {
                clear = true;
                if (!Advance()) {
                    return false;
                }
            }
            long long v = 0;
            if (!Number(&v, "style")) {
                return false;
            }
            if (clear) {
                *style &= ~static_cast<DWORD>(v);
            } else {
                *style |= static_cast<DWORD>(v);
                if (added) {
                    *added |= static_cast<DWORD>(v);
                }
            }
            // The first token that is not a bar ends the style and stays current for the caller to
            // judge.
            if (token_.kind != TokenKind::Bar) {
                return true;
            }
            if (!Advance()) {
                return false;
            }
        }
    }

    // The && chain stops at the first fault, so message_ names the field that was wrong or the
    // comma that was missing.
    bool Rect(int* x, int* y, int* cx, int* cy) {
        return Int(x, "x") && Expect(TokenKind::Comma, "','") && Int(y, "y") &&
               Expect(TokenKind::Comma, "','") && Int(cx, "width") && Expect(TokenKind::Comma, "','") &&
               Int(cy, "height");
    }

    // Reads the rectangle, the optional statements in any order up to BEGIN, and the controls up
    // to END. The number and the DIALOG keyword have already been consumed by Parse.
    bool ParseDialog(DialogTemplate* dialog) {
        if (!Rect(&dialog->x, &dialog->y, &dialog->cx, &dialog->cy)) {
            return false;
        }
        // Default for a dialog without a STYLE statement.
        dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        bool styleGiven = false;
        while (!IsWord("BEGIN")) {
            if (IsWord("STYLE")) {
                if (!Advance()) {
                    return false;
                }
                // The first STYLE drops the default, so it must name all the bits it wants. Later
                // STYLE statements add to or clear from what the earlier ones left, as EXSTYLE
                // does from the start.
                if (!styleGiven) {
                    dialog->style = 0;
                    styleGiven = true;
                }
                if (!Style(&dialog->style)) {
                    return false;
                }
            } else if (IsWord("EXSTYLE")) {
                if (!Advance() || !Style(&dialog->exStyle)) {
                    return false;
                }
            } else if (IsWord("CAPTION")) {
                if (!Advance() || !Text(&dialog->caption, "caption text")) {
                    return false;
                }
            } else if (IsWord("FONT")) {
                // Kept for the check below, which runs after the whole size and face have been
                // read.
                const int fontLine = token_.line;
                if (!Advance() || !Int(&dialog->pointSize, "point size") ||
                    !Expect(TokenKind::Comma, "','") || !Text(&dialog->faceName, "font name")) {
                    return false;
                }
                if (dialog->pointSize <= 0) {
                    message_ = "point size must be positive";
                    faultLine_ = fontLine;
                    return false;
                }
                // Weight, italic flag and character set may follow; the layer takes the face as it is.
                while (token_.kind == TokenKind::Comma) {
                    long long ignored = 0;
                    if (!Advance() || !Number(&ignored, "font attribute")) {
                        return false;
                    }
                }
            } else {
                message_ = token_.kind == TokenKind::End ? "expected BEGIN"
                                                         : "unknown dialog statement '" + token_.text + "'";
                return false;
            }
        }
        if (!Advance()) {
            return false;
        }
        while (!IsWord("END")) {
            // Without this check a script cut off inside the block would be reported as a bad
            // control, not as a missing END.
            if (token_.kind == TokenKind::End) {
                message_ = "expected END";
                return false;
            }
            DialogControl control;
            const int controlLine = token_.line;
            if (!ParseControl(&control)) {
                return false;
            }
            // Ids must be unique within a dialog; IDC_STATIC is exempt because many labels may
            // share it. The new control is compared before it is added, so it never meets itself.
            for (const DialogControl& other : dialog->controls) {
                if (control.id != IDC_STATIC && other.id == control.id) {
                    message_ = "control id " + std::to_string(control.id) + " used twice";
                    // By now token_ is past the control, usually on the next line, so the
                    // control's own first line is reported.
                    faultLine_ = controlLine;
                    return false;
                }
            }
            dialog->controls.push_back(std::move(control));
        }
        return Advance();
    }

    // Reads one control line, either the generic CONTROL form or a keyword from ControlKeywords.
    // Both forms share the tail, where the size is checked and an optional extended style follows.
    bool ParseControl(DialogControl* control) {
        const int controlLine = token_.line;
        if (token_.kind != TokenKind::Word) {
            message_ = "expected a control";
            return false;
        }
        // A copy is needed because Advance overwrites token_, while the keyword is still used for
        // the lookup, the ICON case and the message.
        const std::string keyword = token_.text;
        if (!Advance()) {
            return false;
        }
        if (keyword == "CONTROL") {
            // CONTROL "text", id, "class", style, x, y, cx, cy [, exstyle]
            std::string className;
            if (!Text(&control->text, "control text") || !Expect(TokenKind::Comma, "','") ||
                !Int(&control->id, "control id") || !Expect(TokenKind::Comma, "','") ||
                !Text(&className, "class name") || !Expect(TokenKind::Comma, "','")) {
                return false;
            }
            auto cls = ClassByName(className);
            if (!cls) {
                message_ = "unknown control class '" + className + "'";
                return false;
            }
            control->controlClass = *cls;
            // Starting bits for the line's style to build on. A script hides a control with NOT
            // WS_VISIBLE.
            control->style = WS_CHILD | WS_VISIBLE;
            if (!Style(&control->style) || !Expect(TokenKind::Comma, "','") ||
                !Rect(&control->x, &control->y, &control->cx, &control->cy)) {
                return false;
            }
        } else {
            auto it = ControlKeywords().find(keyword);
            if (it == ControlKeywords().end()) {
                message_ = "unknown control '" + keyword + "'";
                return false;
            }
            const ControlKeyword& kw = it->second;
            control->controlClass = kw.controlClass;
            control->style = WS_CHILD | WS_VISIBLE | kw.style;
            if (kw.hasText && (!Text(&control->text, "control text") || !Expect(TokenKind::Comma, "','"))) {
                return false;
            }
            if (!Int(&control->id, "control id") || !Expect(TokenKind::Comma, "','")) {
                return false;
            }
            // A comma after y always starts the width, so an ICON line that gives a style must
            // give width and height first. Without them the size keeps the template's initial
            // values.
            if (keyword == "ICON") {
                // An icon takes its size from the picture; width and height may be left out.
                if (!Int(&control->x, "x") || !Expect(TokenKind::Comma, "','") || !Int(&control->y, "y")) {
                    return false;
                }
                if (token_.kind == TokenKind::Comma &&
                    (!Advance() || !Int(&control->cx, "width") || !Expect(TokenKind::Comma, "','") ||
                     !Int(&control->cy, "height"))) {
                    return false;
                }
            } else if (!Rect(&control->x, &control->y, &control->cx, &control->cy)) {
                return false;
            }
            // The first comma after the rectangle brings the style, the second one the extended
            // style, which the shared tail reads. CONTROL has its style before the rectangle, so
            // there the first comma already means the extended style.
            if (token_.kind == TokenKind::Comma) {
                if (!Advance()) {
                    return false;
                }
                // An explicit button or combo type replaces the keyword's.
                const DWORD typeMask = kw.controlClass == ControlClass::Button     ? BS_TYPEMASK
                                       : kw.controlClass == ControlClass::ComboBox ? 0x3u
                                                                                   : 0u;
                // Saved before Style merges the line's terms into the same bits.
                const DWORD keywordType = control->style & typeMask;
                DWORD added = 0;
                if (!Style(&control->style, &added)) {
                    return false;
                }
                // If the terms set type bits, those alone become the type: in the COMBOBOX
                // example, 3 goes back to 2. Otherwise the keyword's type is put back, so a NOT in
                // the style cannot change it.
                if ((added & typeMask) != 0) {
                    control->style = (control->style & ~typeMask) | (added & typeMask);
                } else {
                    control->style = (control->style & ~typeMask) | keywordType;
                }
            }
        }
        // Int lets negative values through because positions may be negative; a size may not. Zero
        // is accepted.
        if (control->cx < 0 || control->cy < 0) {
            message_ = "negative control size";
            faultLine_ = controlLine;
            return false;
        }
        if (token_.kind == TokenKind::Comma) {
            return Advance() && Style(&control->exStyle);
        }
        return true;
    }

    // Reads a BEGIN ... END block and appends its items in script order. It calls itself for the
    // block of a POPUP, so menus nest as deeply as the script does.
    bool ParseMenuBlock(std::vector<MenuTemplateItem>* items) {
        if (!IsWord("BEGIN")) {
            message_ = "expected BEGIN";
            return false;
        }
        if (!Advance()) {
            return false;
        }
        while (!IsWord("END")) {
            MenuTemplateItem item;
            if (IsWord("MENUITEM")) {
                if (!Advance()) {
                    return false;
                }
                // A separator takes neither text, id nor options, and its other fields keep their
                // initial values.
                if (IsWord("SEPARATOR")) {
                    item.separator = true;
                    if (!Advance()) {
                        return false;
                    }
                } else {
                    long long id = 0;
                    if (!Text(&item.text, "item text") || !Expect(TokenKind::Comma, "','") ||
                        !Number(&id, "command id") || !MenuOptions(&item)) {
                        return false;
                    }
                    if (id < 0 || id > 0xFFFF) {
                        message_ = "command id out of range";
                        return false;
                    }
                    item.id = static_cast<UINT>(id);
                }
            } else if (IsWord("POPUP")) {
                // A pop-up has text and options but no command id; its block fills the item's own
                // list.
                item.popup = true;
                if (!Advance() || !Text(&item.text, "pop-up text") || !MenuOptions(&item) ||
                    !ParseMenuBlock(&item.items)) {
                    return false;
                }
            } else {
                message_ = token_.kind == TokenKind::End ? "expected END" : "expected MENUITEM, POPUP or END";
                return false;
            }
            items->push_back(std::move(item));
        }
        return Advance();
    }

    // Reads any number of options, each led by a comma, and accepts none at all. GRAYED and
    // INACTIVE set the same flag, and repeating an option changes nothing.
    bool MenuOptions(MenuTemplateItem* item) {
        while (token_.kind == TokenKind::Comma) {
            if (!Advance()) {
                return false;
            }
            if (IsWord("CHECKED")) {
                item->checked = true;
            } else if (IsWord("GRAYED") || IsWord("INACTIVE")) {
                item->grayed = true;
            } else {
                message_ = "unknown menu option '" + token_.text + "'";
                return false;
            }
            if (!Advance()) {
                return false;
            }
        }
        return true;
    }

    Lexer lexer_;
    // The current token, read but not yet consumed. Parse fills it before anything looks at it.
    Token token_;
    // Reason of the latest fault, written by the lexer and the parser alike, without the line
    // number that Fail adds.
    std::string message_;
    // Line of a fault found after its construct was read (0: the current token's line).
    int faultLine_ = 0;
};

// Templates of one kind by resource number. The mutex guards the map only; the templates are
// const, so they can be read without it, and a shared pointer keeps its template alive
// independently of the map.
template <typename T> struct Cache {
    std::mutex mutex;
    std::unordered_map<UINT, std::shared_ptr<const T>> entries;
};

// Reads and parses :/corvane/<folder>/<id>.rc.
ResourceStatus LoadScript(const char* folder, UINT id, ResourceScript* script, std::string* error) {
    // The leading ":/" addresses Qt's resource system, so the scripts come from resources built
    // into or registered with the program. The id is written in decimal.
    const QString path = QString(":/corvane/%1/%2.rc").arg(folder).arg(id);
    QFile file(path);
    // Any failure to open counts as NotFound, while a script that opens but does not parse is
    // Invalid, so callers can tell the two apart.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = path.toStdString() + ": no such resource";
        }
        return ResourceStatus::NotFound;
    }
    // Must stay alive during the parse, which works on a view of these bytes.
    const QByteArray bytes = file.readAll();
    std::string message;
    if (!ParseResourceScript(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                             script, &message)) {
        if (error) {
            *error = path.toStdString() + ": " + message;
        }
        return ResourceStatus::Invalid;
    }
    return ResourceStatus::Ok;
}

// Returns the cached template or loads, checks and caches it. The member pointer list selects the
// dialogs or the menus of the script, so one function serves both kinds. *out is set only when the
// result is Ok. Failures are not cached, so the next call tries again.
template <typename T>
ResourceStatus Lookup(Cache<T>& cache, const char* folder, UINT id, std::vector<T> ResourceScript::*list,
                      std::shared_ptr<const T>* out, std::string* error) {
    {
        // Held only for the search. Reading and parsing run without the lock, so a slow load does
        // not hold up requests for other templates.
        std::lock_guard lock(cache.mutex);
        auto it = cache.entries.find(id);
        if (it != cache.entries.end()) {
            *out = it->second;
            return ResourceStatus::Ok;
        }
    }
    ResourceScript script;
    const ResourceStatus status = LoadScript(folder, id, &script, error);
    if (status != ResourceStatus::Ok) {
        return status;
    }
    const std::vector<T>& found = script.*list;
    // The file must hold one resource, of the wanted kind and with the number in its name. The sum
    // over both lists also rejects a dialog script that carries an extra menu, and an empty script
    // fails the first test.
    if (found.size() != 1 || found.front().id != id || script.dialogs.size() + script.menus.size() != 1) {
        if (error) {
            *error = std::string(folder) + "/" + std::to_string(id) + ".rc must hold exactly resource " +
                     std::to_string(id);
        }
        return ResourceStatus::Invalid;
    }
    // Copied out of the local script, which ends with this call.
    auto entry = std::make_shared<const T>(found.front());
    std::lock_guard lock(cache.mutex);
    // emplace does not replace an existing entry. If two threads miss the same id at once, both
    // parse it, the first to get here fills the cache, and the other returns its own equal copy.
    cache.entries.emplace(id, entry);
    *out = entry;
    return ResourceStatus::Ok;
}

} // namespace

// Parses into a local script first, so *out is untouched on failure and replaced as a whole on
// success, not added to. A null error is allowed; the reason is then dropped.
bool ParseResourceScript(std::string_view text, ResourceScript* out, std::string* error) {
    ResourceScript script;
    Parser parser(text);
    if (!parser.Parse(&script, error)) {
        return false;
    }
    *out = std::move(script);
    return true;
}

ResourceStatus LoadDialogTemplate(UINT id, std::shared_ptr<const DialogTemplate>* out, std::string* error) {
    // Created on the first call and shared by all later ones. Entries are never removed, so each
    // dialog is parsed again only if its earlier load failed or ran at the same time.
    static Cache<DialogTemplate> cache;
    return Lookup(cache, "dialogs", id, &ResourceScript::dialogs, out, error);
}

ResourceStatus LoadMenuTemplate(UINT id, std::shared_ptr<const MenuTemplate>* out, std::string* error) {
    // Separate from the dialog cache, so a menu and a dialog may have the same number.
    static Cache<MenuTemplate> cache;
    return Lookup(cache, "menus", id, &ResourceScript::menus, out, error);
}
