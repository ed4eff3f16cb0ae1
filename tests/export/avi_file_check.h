// Reading back the AVI files the writers made: the chunks walked from byte 2060, the index, the
// header values, and what ffprobe says of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avicheck {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path);
std::uint32_t U32(const Bytes& b, std::size_t at);
std::string FourCc(const Bytes& b, std::size_t at);

struct Chunk {
    std::string id;
    std::uint32_t offset; // of its header, from byte 2056
    Bytes data;
};

struct IndexEntry {
    std::string id;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t size;
};

// A file as laid out: its chunks in order (each followed by its pad byte when odd) up to "idx1",
// and the index. Adds a gtest failure for every break of the layout.
struct AviFile {
    Bytes bytes;
    std::vector<Chunk> chunks;
    std::vector<IndexEntry> index;
};
AviFile ReadAvi(const std::string& path);

// One camera's movie of a ZIP's or a folder's AVI files: its pictures chunk by chunk, its sound
// chunks, and the sound they hold end to end.
struct CameraMovie {
    std::vector<Bytes> pictures;
    std::vector<Bytes> sounds;
    Bytes sound;
};
// The AVI files below folder, read chunk by chunk in the order of their names ("_main.avi" before
// "_sub.avi").
std::vector<CameraMovie> MoviesIn(const std::string& folder);

// Runs ffprobe with arguments on the file; the text it wrote to its output and to its error stream.
struct ProbeResult {
    std::string out;
    std::string err;
};
ProbeResult Ffprobe(const std::string& arguments, const std::string& path);

// The "key=value" lines of ffprobe's -show_entries output for the stream of that type, with
// -count_frames, in the default writer without wrappers.
std::string StreamEntries(const std::string& path, const std::string& type, const std::string& entries);

// What the three calls Ffprobe("-v error"), StreamEntries(video) and StreamEntries(audio) give, from
// one run of ffprobe: its start-up costs more CPU than reading a test's small movie. The error text
// is that of a run that counts the frames of every stream, so it also holds what decoding them
// reports. An empty list of entries asks nothing of that stream.
struct StreamsProbe {
    std::string err;
    std::string video;
    std::string audio;
};
StreamsProbe ProbeStreams(const std::string& path, const std::string& videoEntries,
                          const std::string& audioEntries = "");

} // namespace avicheck
