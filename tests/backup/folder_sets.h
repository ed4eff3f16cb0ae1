// The file sets and logs of a folder-layout backup as the tests read them, with their own byte
// peeks at the documented offsets: each frame index record with its ".vdd" record, each audio
// index record with its ".add" chunk, and the trailers. Reading a set checks what holds for every
// set: index records of 69 bytes and one 92-byte trailer, record offsets that add up the ".vdd"
// records before them, records that start with the frame header, audio chunks 20 bytes longer
// than their sound at the offsets their index records give, trailers that count their set.
#pragma once

#include "tests/fixtures/byte_pokes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace backup_test {

using fixtures::Bytes;

struct PeekedFrame {
    std::uint32_t offset = 0;
    std::uint32_t size = 0; // the ".vdd" record's length (0: a frame without data)
    std::uint8_t codec = 0;
    std::uint8_t kind = 0;
    std::uint16_t mark = 0;
    std::uint8_t triggerKind = 0;
    std::uint8_t triggerCode = 0;
    std::uint8_t triggerFlags = 0;
    Bytes record; // the ".vdd" record: header and data
    Bytes data;   // the data after the 65-byte header
};

struct PeekedSet {
    std::string name; // without folder and extension
    std::vector<PeekedFrame> frames;
    std::uint32_t trailerCount = 0;
    std::uint8_t trailerMarks = 0;
    std::uint8_t trailerCode = 0;
    std::uint8_t trailerTriggers = 0;
    bool hasAudio = false;
    std::vector<Bytes> sound; // the sound of each chunk
    std::uint32_t audioTrailerCount = 0;
    std::uint8_t audioTrailerMarks = 0;
};

Bytes ReadWholeFile(const std::string& path);
// The sets of a job folder's "ch1/normal" (or "ch1/event") in name order, each checked as above.
std::vector<PeekedSet> PeekSets(const std::string& job, bool event);
// The names of the files in a folder of the job, sorted.
std::vector<std::string> FileNames(const std::string& folder);

// The GPS sentence lines of a log file, each checked to end in "*", two hex digits of the XOR of
// the characters between "$" and "*", and CR LF; returned without checksum and line end.
std::vector<std::string> SentencesOf(const std::string& path);

} // namespace backup_test
