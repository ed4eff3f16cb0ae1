// What the fuzz targets over card bytes do with one input, apart from libFuzzer's entry, so that
// the tests run every committed input (seeds and inputs that once broke a reader) the same way.
// Each exercise returns normally; a crash, a sanitizer report, a hang or a wild allocation is
// libFuzzer's to catch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzzing {

// A FAT volume image from the input (see WriteSparseImage), made in folder: opened, listed, read,
// written, removed from and labelled through the FAT reader and writer.
void ExerciseFatVolume(std::span<const std::uint8_t> input, const std::string& folder);

// A backup image from the input (see WriteSparseImage), "card.bak" in folder: its header and
// entry table, then the folder loaded as the list job loads it and what it lists played through
// the frame decoder.
void ExerciseBackupFolder(std::span<const std::uint8_t> input, const std::string& folder);

// A file-layout card folder built in folder from the input: records of a name length (8 bits), a
// relative path of that length (letters, digits, "._-,", blanks and "/"; other names are passed
// over; a folder's ends with "/"), a byte count (32 bits, little endian) and the bytes. The folder then goes through detection, the
// scan of its lists, each recording opened with its frames and sound read, and its GPS logs.
void ExerciseFileLayout(std::span<const std::uint8_t> input, const std::string& folder);
// One record of such an input.
std::vector<std::uint8_t> EncodeFolderFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The input's lines as a GPS log's sentences, through the line parser, the quick readers of the
// log list and the sentence writers.
void ExerciseNmea(std::span<const std::uint8_t> input);

} // namespace fuzzing
