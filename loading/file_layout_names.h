// Names, times and constants of the file-layout recorders' folder tree: the times carried by the
// file names (NNNNNNNNNN,YYYY.MM.DD,HH.MM.SS.ext), the magic bytes of their index files, the
// picture size of a resolution code, and the conversion between the program's code page 932 path
// texts and the file system's UTF-8 paths.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Length of the base name that every file of one recorded piece shares.
constexpr int kFileLayoutBaseNameLength = 30;

// The index records of `.vdx` files start A1 00 00 EE, those of `.adx` files A2 00 00 DD.
bool IsIndexRecord(std::span<const BYTE> buffer);
bool IsAudioIndexRecord(std::span<const BYTE> buffer);

// The time of a path from its last two comma fields: the date after the second-last comma
// (year at 0, month at 5, day at 8) and the time after the last (hour at 0, minute at 3, second
// at 6), as local time. 0 when the fields do not form a valid time.
CTime ParseTimeFromCommaFields(const CString& path);

// The time of a 30-character base name (year at 11, month at 16, day at 19, hour at 22, minute at
// 25, second at 28) as local time; 0 when they do not form a valid time. A longer text is read
// from its last 30 characters, a shorter one gives 0.
CTime ParseTimeFromFileName(const CString& baseName);

// Picture size of a resolution code: 2 is 320 x 240, 3 is 720 x 240, 5 is 1280 x 960, every
// other code 640 x 480.
void PictureSizeOfResolution(BYTE code, int& width, int& height);

// A path text of the program (code page 932, either separator) as a file-system path, and back.
std::string NativeFilePath(const CString& path);
CString TextFilePath(const std::string& nativePath);

// The path without its last four characters (".vdx", ".vdd", ...); the whole text when shorter.
CString WithoutExtension(const CString& path);

// Compares two code page 932 texts character by character, a two-byte character counting as the
// number lead * 256 + trail, so that every two-byte character sorts after every one-byte one.
int CompareMultibyte(const CString& a, const CString& b);

// An existing folder below root, its components matched without case ("ch1\normal" finds
// "CH1/Normal"); empty when it is missing or not a folder.
std::optional<std::string> FindFolderNoCase(const std::string& root, std::string_view relative);
