// The file sets and logs of a folder-layout backup as the tests read them, with their own byte
// peeks at the documented offsets: each frame index record with its ".vdd" record, each audio
// index record with its ".add" chunk, and the trailers. Reading a set checks what holds for every
// set: index records of 69 bytes and one 92-byte trailer, record offsets that add up the ".vdd"
// records before them, records that start with the frame header, audio chunks 20 bytes longer
// than their sound at the offsets their index records give, trailers that count their set.
#pragma once

#include "platform/core/types.h"
#include "tests/fixtures/byte_pokes.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct BackupJobInput;
class CCardReader;
class CPlayData;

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
    Bytes index;  // the ".vdx" index record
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
    std::vector<Bytes> sound;      // the sound of each chunk
    std::vector<Bytes> audioIndex; // the ".adx" record of each chunk
    std::uint32_t audioTrailerCount = 0;
    std::uint8_t audioTrailerMarks = 0;
};

Bytes ReadWholeFile(const std::string& path);
// The sets of a job folder's "ch1/normal" (or "ch1/event") in name order, each checked as above.
std::vector<PeekedSet> PeekSets(const std::string& job, bool event);
// The names of the files in a folder of the job, sorted.
std::vector<std::string> FileNames(const std::string& folder);

// The entries of a folder (full paths), sorted; none when it does not exist.
std::vector<std::string> Entries(const std::string& folder);
// Every file under a folder: relative path to bytes.
std::map<std::string, Bytes> FilesOf(const std::string& folder);
// Empties the calling thread's message queue.
void DrainQueue();
// Posts message to the running job's thread as it reaches entry of image.
void PostAt(BackupJobInput& input, WORD image, DWORD entry, UINT message);

// The backup dialog over every recording of data's lists (all mode) into destination, as the user
// runs it: Start pressed once the dialog shows, with form's button chosen first (0: the form the
// dialog offers). Answers DoModal's result; the messages go to the caller's scripted presenter.
INT_PTR RunWholeBackupDialog(CPlayData& data, CCardReader* reader, BYTE family, int model,
                             const std::string& destination, int form = 0);

// A backup of every recording of the source's lists (events, continuous recordings and logs) into
// destination, as the card-based family's dialog starts it, dated 2026/03/04 05:06:07.
BackupJobInput EverythingOf(CPlayData& data, CCardReader& reader, const std::string& destination);

// Classifies a place and loads its lists as the main window would: 1 when loaded.
BYTE LoadSource(CPlayData& data, CCardReader& reader, const std::string& place);

// The recordings of a file-layout source as the data set plays them: per frame the number its
// picture shows (-1 when it shows none) and its sound block.
struct Played {
    std::int64_t start = 0;
    std::vector<int> numbers;
    std::vector<Bytes> sound;
    std::vector<DWORD> events; // the frame of each event
    int pictures = 0;          // frames that gave a JPEG picture that decodes
};
std::vector<Played> PlayFileSource(const std::string& folder, bool event);

// A recording of a folder-layout backup's tree (the job folder, or a card's tree in it) as its
// reader lists it: kind ("normal", "event"), start, and the data of its frames as the sets store
// them (the bytes the movie export reads of the frame on the card), in the order the reader joins
// the sets.
struct TreeRecording {
    std::string kind;
    std::int64_t start = 0;
    std::vector<Bytes> frames;
    bool operator==(const TreeRecording&) const = default;
    bool operator<(const TreeRecording& o) const;
};
std::ostream& operator<<(std::ostream& out, const TreeRecording& r);
std::vector<TreeRecording> TreeRecordingsOf(const std::string& tree);

// The GPS sentence lines of a log file, each checked to end in "*", two hex digits of the XOR of
// the characters between "$" and "*", and CR LF; returned without checksum and line end.
std::vector<std::string> SentencesOf(const std::string& path);

} // namespace backup_test
