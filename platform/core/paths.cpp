/*
 * Turns recorder-style paths into file system paths and finds names in real folders. The text
 * functions work on the bytes alone and never touch the disk; JoinPath and PathFileName rest on
 * SplitPath, which does the cutting. FindActualName and FindFiles both read a folder through
 * ListFolder, whose sorted list makes the first match without case and the search results
 * repeatable. ResolvePathNoCase goes down one component at a time, feeding each actual name back
 * through JoinPath before the next folder is listed.
 */
#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool IsSeparator(char ch) {
    return ch == '/' || ch == '\\';
}

// Ignores the locale and changes A to Z alone. Bytes of multi-byte UTF-8 characters are 0x80 or
// higher, so they pass unchanged.
char FoldAscii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// Length of the UTF-8 sequence at text[pos]; a malformed byte counts as one character.
size_t CharLength(std::string_view text, size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // The size test keeps the loop below inside the text when a name is cut off in mid-character:
    // a lead byte 0xE3 with one byte after it gives 0 + 3 > 2, so it counts as one.
    if (length == 1 || pos + length > text.size()) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// The entry names of folder except "." and "..", filtered by kind, sorted in byte order.
bool ListFolder(const std::string& folder, FindKind kind, std::vector<std::string>& names, SysError* error) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        AssignError(error, LastSysError());
        return false;
    }
    const int dir_fd = dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on failure and leaves errno alone at the end,
        // so errno must be zero before each call to tell the two apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                // Taken before closedir, which may change errno.
                AssignError(error, LastSysError());
                closedir(dir);
                return false;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (kind != FindKind::Any) {
            bool is_dir = entry->d_type == DT_DIR;
            bool is_file = entry->d_type == DT_REG;
            // Some file systems report no type, and a link's own type says nothing of its target.
            // fstatat with flags 0 follows the link, and looks the name up in the open folder, so
            // no path has to be built.
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                struct stat st {};
                if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) {
                    // A dangling link, or an entry removed since readdir, is left out without
                    // failing the listing. With FindKind::Any no type is asked for, so such a link
                    // is listed.
                    continue;
                }
                is_dir = S_ISDIR(st.st_mode);
                is_file = S_ISREG(st.st_mode);
            }
            if ((kind == FindKind::Files && !is_file) || (kind == FindKind::Folders && !is_dir)) {
                continue;
            }
        }
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    AssignError(error, SysError{});
    return true;
}

} // namespace

// Runs of separators shrink to one '/', but a trailing one and "." components stay: "a\/b\" gives
// "a/b/". Callers that want no trailing '/' remove it themselves.
std::string ToNativePath(std::string_view path) {
    std::string native;
    native.reserve(path.size());
    for (const char ch : path) {
        if (IsSeparator(ch)) {
            if (native.empty() || native.back() != '/') {
                native.push_back('/');
            }
        } else {
            native.push_back(ch);
        }
    }
    return native;
}

// ".." is kept as an ordinary component. A leading separator leaves no trace, so "/a" and "a" give
// the same parts.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        // Steps over the separator. After the last component pos is one past the size, which ends
        // the loop.
        pos = end + 1;
    }
    return parts;
}

std::string JoinPath(std::string_view base, std::string_view relative) {
    std::string joined = ToNativePath(base);
    // Matters when relative adds no component: "/media/card/" still comes out as "/media/card".
    // The size test keeps the root "/".
    if (joined.size() > 1 && joined.back() == '/') {
        joined.pop_back();
    }
    for (const std::string& part : SplitPath(relative)) {
        // An empty base gets no '/' in front, so JoinPath("", "\config") stays relative: "config".
        if (!joined.empty() && joined.back() != '/') {
            joined.push_back('/');
        }
        joined += part;
    }
    return joined;
}

std::string PathFileName(std::string_view path) {
    const std::vector<std::string> parts = SplitPath(path);
    return parts.empty() ? std::string() : parts.back();
}

std::string PathFolder(std::string_view path) {
    std::string native = ToNativePath(path);
    // Without this, "a/b/" would give "a/b" as its own folder; with it, the last slash is the one
    // before "b" and the result is "a". A lone "/" is kept and is its own folder.
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : native.substr(0, slash);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Greedy match with a single point of return, the latest '*'. Pattern "*ab" on "aab": the '*'
// first takes nothing and 'a' matches, then 'b' meets 'a' and fails; the '*' takes the first 'a'
// and "ab" matches the rest. Earlier stars need no second try, since the latest can take up
// whatever they would have.
bool MatchWildcard(std::string_view pattern, std::string_view name, bool ignore_case) {
    // Lets names without a dot through. It holds for exactly this pattern; "a*.*" still needs a
    // dot in the name.
    if (pattern == "*.*") {
        return true;
    }
    auto same = [ignore_case](char a, char b) { return ignore_case ? FoldAscii(a) == FoldAscii(b) : a == b; };
    size_t p = 0;
    size_t n = 0;
    size_t star_p = std::string_view::npos;
    size_t star_n = 0;
    while (n < name.size()) {
        // Tested before the literal case, so a '*' in the pattern is a wildcard even where the
        // name itself has a '*'.
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = p++;
            star_n = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharLength(name, n);
        } else if (p < pattern.size() && same(pattern[p], name[n])) {
            ++p;
            ++n;
        } else if (star_p != std::string_view::npos) {
            // Let the last '*' take one more character of the name and try again after it.
            p = star_p + 1;
            // Moves by whole characters, so a retry does not start inside a well-formed UTF-8
            // sequence, where '?' would take a trailing byte for a character.
            star_n += CharLength(name, star_n);
            n = star_n;
        } else {
            return false;
        }
    }
    // The name is used up, and stars left over may stand for nothing. Anything else left in the
    // pattern means no match: "a?" fails on "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::optional<std::string> FindActualName(const std::string& folder, std::string_view name, SysError* error) {
    std::vector<std::string> names;
    if (!ListFolder(folder, FindKind::Any, names, error)) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const std::string& entry : names) {
        if (entry == name) {
            return entry;
        }
        // Only remembered, because an exact match may still follow: with "CH1" and "ch1" in the
        // folder, looking for "ch1" meets "CH1" first but returns "ch1".
        if (!found && EqualsNoCase(entry, name)) {
            found = entry;
        }
    }
    if (!found) {
        AssignError(error, MakeSysError(SysStatus::NotFound));
    }
    return found;
}

std::optional<std::string> ResolvePathNoCase(const std::string& base, std::string_view relative,
                                             SysError* error) {
    std::string current = base.empty() ? std::string(".") : ToNativePath(base);
    // Checked here because a relative path without components, such as "" or ".", lists no folder
    // and would otherwise return a missing base as found.
    if (!IsDirectory(current)) {
        AssignError(error, PathExists(current) ? SysError{SysStatus::NotFound, ENOTDIR}
                                               : SysError{SysStatus::NotFound, ENOENT});
        return std::nullopt;
    }
    for (const std::string& part : SplitPath(relative)) {
        // ListFolder leaves out "..", so a ".." component is never matched. A file in the middle
        // of the path is found by name, then fails in the next round when it is opened as a
        // folder.
        const std::optional<std::string> actual = FindActualName(current, part, error);
        if (!actual) {
            return std::nullopt;
        }
        current = JoinPath(current, *actual);
    }
    AssignError(error, SysError{});
    return current;
}

std::vector<std::string> FindFiles(const std::string& folder, std::string_view pattern,
                                   const FindOptions& options, SysError* error) {
    std::vector<std::string> names;
    if (!ListFolder(folder, options.kind, names, error)) {
        return {};
    }
    // Erasing keeps the order of the rest, so the sorting of ListFolder still holds.
    std::erase_if(
        names, [&](const std::string& name) { return !MatchWildcard(pattern, name, options.ignore_case); });
    return names;
}

// False for whatever reason stat fails, so a dangling link or a folder that may not be searched
// also counts as not existing.
bool PathExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> FileSizeOf(const std::string& path, SysError* error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        AssignError(error, LastSysError());
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        AssignError(error, SysError{SysStatus::Other, S_ISDIR(st.st_mode) ? EISDIR : EINVAL});
        return std::nullopt;
    }
    AssignError(error, SysError{});
    return static_cast<std::uint64_t>(st.st_size);
}
