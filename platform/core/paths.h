// Paths of the program: UTF-8 file names, recorder paths with either separator, folder and file
// names matched case-insensitively where recorder folders differ in case, and wildcard searches
// whose results come in a stable order.
#pragma once

#include "platform/core/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Recorder data and the program's own texts write paths with '\'; the file system wants '/'.
// Paths here are UTF-8, where a '\' byte is always the separator (never the trail byte of a
// two-byte character, as it may be in code page 932).
std::string ToNativePath(std::string_view path);

// Splits at either separator, dropping empty and "." components: "\ch1\\normal\" gives
// {"ch1", "normal"}.
std::vector<std::string> SplitPath(std::string_view path);

// Joins with exactly one '/' between the parts, whichever separators either part uses:
// JoinPath("/media/card/", "\config") is "/media/card/config". The second part is always taken
// as relative. An empty part adds nothing.
std::string JoinPath(std::string_view base, std::string_view relative);

// The last component ("a/b.vdx" gives "b.vdx") and everything before it ("a"); a trailing
// separator is ignored. The folder of a plain name is "", of "/x" it is "/".
std::string PathFileName(std::string_view path);
std::string PathFolder(std::string_view path);

// ASCII letters compare without case; every other byte must be equal.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Wildcard match: '*' any run of characters, '?' exactly one character (one UTF-8 sequence, so
// one Japanese character). "*.*" matches every name, as recorder software expects of it.
bool MatchWildcard(std::string_view pattern, std::string_view name, bool ignore_case);

// The actual name of the entry of folder that equals name without case: an exact match wins,
// otherwise the first match in byte order of the names. nullopt when there is none or the folder
// cannot be read (error says which).
std::optional<std::string> FindActualName(const std::string& folder, std::string_view name,
                                          SysError* error = nullptr);

// Resolves a relative recorder path ("CH1\Normal") under base component by component without
// case, giving the existing path ("base/ch1/normal"). nullopt when a component is missing.
std::optional<std::string> ResolvePathNoCase(const std::string& base, std::string_view relative,
                                             SysError* error = nullptr);

enum class FindKind : std::uint8_t { Files, Folders, Any };

struct FindOptions {
    FindKind kind = FindKind::Files;
    bool ignore_case = true;
};

// Names (not paths) of the entries of folder that match pattern, in byte order of the names;
// "." and ".." never. Entries that are symbolic links count as what they point to. A folder that
// cannot be read gives an empty list and the reason in error.
std::vector<std::string> FindFiles(const std::string& folder, std::string_view pattern,
                                   const FindOptions& options = {}, SysError* error = nullptr);

// Existence and size; links are followed. FileSizeOf answers only for regular files.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
std::optional<std::uint64_t> FileSizeOf(const std::string& path, SysError* error = nullptr);
