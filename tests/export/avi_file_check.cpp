/*
 * Parses AVI files byte by byte and runs ffprobe on them, so that export tests can check a written
 * movie by two separate readings. ReadAvi checks the layout at fixed positions and walks the
 * chunks with U32 and FourCc, and MoviesIn builds on it to gather the pictures and sound of each
 * file. Ffprobe runs the tool through a shell, and StreamEntries and ProbeStreams shape its text.
 * Layout breaks become gtest failures rather than return values, so the helpers belong inside a
 * running test.
 */
#include "tests/export/avi_file_check.h"

#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <unistd.h>

namespace avicheck {

Bytes ReadFile(const std::string& path) {
    return fixtures::ReadFileBytes(path);
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
    // Little-endian. The top byte is cast before its shift because a byte of 0x80 or more, shifted
    // by 24, would not fit the int it promotes to. The caller must make sure that at + 3 lies
    // inside the buffer.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string FourCc(const Bytes& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

AviFile ReadAvi(const std::string& path) {
    AviFile file;
    file.bytes = ReadFile(path);
    const Bytes& b = file.bytes;
    // 2068 is the first chunk position, 2060, plus an 8-byte header, so the fixed reads below stay
    // in bounds. A shorter file comes back with its bytes but no chunks or index.
    if (b.size() < 2068) {
        ADD_FAILURE() << path << " is only " << b.size() << " bytes long";
        return file;
    }
    EXPECT_EQ(FourCc(b, 0), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8) << "RIFF size";
    EXPECT_EQ(FourCc(b, 2048), "LIST");
    EXPECT_EQ(FourCc(b, 2056), "movi");
    // The list size counts from the "movi" tag at 2056, not from the first chunk: an empty list
    // has size 4 and ends at 2060.
    const std::size_t moviEnd = 2056 + U32(b, 2052);
    std::size_t at = 2060;
    while (at + 8 <= b.size() && FourCc(b, at) != "idx1") {
        Chunk chunk{FourCc(b, at), static_cast<std::uint32_t>(at - 2056), {}};
        const std::uint32_t size = U32(b, at + 4);
        if (at + 8 + size > b.size()) {
            ADD_FAILURE() << "chunk at " << at << " runs past the end";
            return file;
        }
        chunk.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          b.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        if (size & 1) {
            EXPECT_EQ(b[at + 8 + size], 0) << "pad byte after the chunk at " << at;
        }
        // The size field leaves out the pad byte: a 5-byte chunk at 2060 puts the next header at
        // 2060 + 8 + 5 + 1 = 2074.
        at += 8 + size + (size & 1);
        file.chunks.push_back(std::move(chunk));
    }
    EXPECT_EQ(at, moviEnd) << "movi list size";
    EXPECT_EQ(FourCc(b, at), "idx1");
    const std::uint32_t indexSize = U32(b, at + 4);
    EXPECT_EQ(at + 8 + indexSize, b.size()) << "the index ends the file";
    EXPECT_EQ(indexSize, 16 * file.chunks.size()) << "one entry per chunk";
    for (std::size_t p = at + 8; p + 16 <= b.size(); p += 16) {
        file.index.push_back({FourCc(b, p), U32(b, p + 4), U32(b, p + 8), U32(b, p + 12)});
    }
    // Stops at the shorter list, since a count mismatch has only been reported above and does not
    // end the function.
    for (std::size_t i = 0; i < std::min(file.index.size(), file.chunks.size()); ++i) {
        EXPECT_EQ(file.index[i].id, file.chunks[i].id) << "entry " << i;
        EXPECT_EQ(file.index[i].offset, file.chunks[i].offset) << "entry " << i;
        EXPECT_EQ(file.index[i].size, file.chunks[i].data.size()) << "entry " << i;
    }
    return file;
}

ProbeResult Ffprobe(const std::string& arguments, const std::string& path) {
    // The process id keeps test processes that run at the same time from sharing one error file.
    const std::string errPath =
        std::filesystem::temp_directory_path() / ("corvane_ffprobe_" + std::to_string(::getpid()) + ".err");
    const std::string command = "ffprobe " + arguments + " '" + path + "' 2>'" + errPath + "'";
    ProbeResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    std::array<char, 4096> chunk{};
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        result.out.append(chunk.data(), n);
    }
    ::pclose(pipe);
    // pclose has waited for ffprobe to end, so its error text is complete by now.
    const Bytes err = ReadFile(errPath);
    result.err.assign(err.begin(), err.end());
    std::filesystem::remove(errPath);
    return result;
}

std::string StreamEntries(const std::string& path, const std::string& type, const std::string& entries) {
    const ProbeResult probe =
        Ffprobe("-v error -count_frames -select_streams " + type + " -show_entries stream=" + entries +
                    " -of default=noprint_wrappers=1",
                path);
    EXPECT_EQ(probe.err, "") << path;
    return probe.out;
}

StreamsProbe ProbeStreams(const std::string& path, const std::string& videoEntries,
                          const std::string& audioEntries) {
    // Splits at commas, so "width,height" gives two keys. An empty list gives an empty set, and
    // then no line of that stream passes the filter below.
    const auto keys = [](const std::string& entries) {
        std::set<std::string> out;
        std::istringstream list(entries);
        for (std::string key; std::getline(list, key, ',');) {
            out.insert(key);
        }
        return out;
    };
    const std::set<std::string> video = keys(videoEntries);
    const std::set<std::string> audio = keys(audioEntries);
    std::set<std::string> all = video;
    all.insert(audio.begin(), audio.end());
    // Asked for in every run because the blocks are told apart by it; it reaches the result only
    // if the caller listed it too.
    all.insert("codec_type");
    std::string asked;
    for (const std::string& key : all) {
        asked += (asked.empty() ? "" : ",") + key;
    }
    const ProbeResult probe =
        Ffprobe("-v error -count_frames -show_entries stream=" + asked + " -of default", path);
    StreamsProbe result;
    result.err = probe.err;
    // Each stream's block between [STREAM] and [/STREAM]: its lines kept in ffprobe's order.
    std::istringstream lines(probe.out);
    std::vector<std::string> block;
    for (std::string line; std::getline(lines, line);) {
        if (line == "[STREAM]") {
            block.clear();
        } else if (line == "[/STREAM]") {
            const bool isVideo = std::find(block.begin(), block.end(), "codec_type=video") != block.end();
            const bool isAudio = std::find(block.begin(), block.end(), "codec_type=audio") != block.end();
            if (!isVideo && !isAudio) {
                ADD_FAILURE() << path << ": a stream of neither kind";
                continue;
            }
            const std::set<std::string>& wanted = isVideo ? video : audio;
            std::string& text = isVideo ? result.video : result.audio;
            for (const std::string& entry : block) {
                // The key is the text before the first "=", so "width=640" is looked up as
                // "width".
                if (wanted.count(entry.substr(0, entry.find('='))) != 0) {
                    text += entry + "\n";
                }
            }
        } else {
            block.push_back(line);
        }
    }
    return result;
}

std::vector<CameraMovie> MoviesIn(const std::string& folder) {
    std::vector<std::string> avis;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".avi") {
            avis.push_back(entry.path().string());
        }
    }
    // Directory iteration has no specified order, so sorting makes the result repeatable.
    std::sort(avis.begin(), avis.end());
    std::vector<CameraMovie> movies;
    for (const std::string& avi : avis) {
        CameraMovie& movie = movies.emplace_back();
        // The loop keeps the temporary AviFile alive because it binds directly to its member;
        // going through a function that returns a reference would not give that guarantee.
        for (const Chunk& chunk : ReadAvi(avi).chunks) {
            if (chunk.id == "00dc") {
                movie.pictures.push_back(chunk.data);
            } else if (chunk.id == "01wb") {
                movie.sounds.push_back(chunk.data);
                movie.sound.insert(movie.sound.end(), chunk.data.begin(), chunk.data.end());
            }
        }
    }
    return movies;
}

} // namespace avicheck
