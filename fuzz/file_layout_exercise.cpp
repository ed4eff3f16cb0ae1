#include "fuzz/input_exercises.h"

#include "fuzz/sparse_image.h"
#include "loading/file_card_data.h"
#include "loading/file_log_reader.h"
#include "loading/file_rec_reader.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fuzzing {

namespace {

// Recordings and frames each run goes through: enough to reach every kind of file a card holds.
constexpr int kMostRecordings = 3;
constexpr int kMostFrames = 6;
constexpr int kMostSamples = 8;

// A relative path of letters, digits, "._-,", blanks and '/' without empty or dot-only parts (a
// folder's ends with '/', which is dropped); empty when the name is no such path.
std::string SafeRelativePath(std::span<const std::uint8_t> name, bool& folder) {
    std::string path(name.begin(), name.end());
    folder = !path.empty() && path.back() == '/';
    if (folder) {
        path.pop_back();
    }
    if (path.empty() || path.front() == '/') {
        return {};
    }
    std::size_t partStart = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(partStart, i - partStart);
            if (part.empty() || part.find_first_not_of('.') == std::string::npos) {
                return {};
            }
            partStart = i + 1;
        } else if (!std::isalnum(static_cast<unsigned char>(path[i])) &&
                   std::string_view("._-, ").find(path[i]) == std::string_view::npos) {
            return {};
        }
    }
    return path;
}

void WriteInputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return; // a name that clashes with a folder of another file
    }
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) {
        throw std::runtime_error("cannot write the fuzz folder's file " + path);
    }
}

// As playback goes through a recording: a jump to the first frame, steps that go on from the
// frame before (each frame decoded once, not again from its key frame), then a jump to the last.
void PlayRecording(CFileRecReader& reader) {
    const int frames = std::min<int>(reader.GetFrameCount(), kMostFrames);
    for (int frame = 0; frame < frames; ++frame) {
        reader.ReadFrameHeader(frame);
        if (frame == 0) {
            reader.ReadFrameAt(frame);
        } else {
            reader.ReadNextFrame(frame);
        }
        reader.ReadAudioForFrame(frame);
    }
    if (reader.GetFrameCount() > 0) {
        reader.ReadFrameAt(reader.GetFrameCount() - 1);
    }
    reader.ReadAudio(0);
    reader.ReadAudioChunk(0);
    reader.FormatEventLabels(0);
    reader.Close();
}

} // namespace

std::vector<std::uint8_t> EncodeFolderFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> record;
    record.push_back(static_cast<std::uint8_t>(path.size()));
    record.insert(record.end(), path.begin(), path.end());
    for (int i = 0; i < 4; ++i) {
        record.push_back(static_cast<std::uint8_t>(bytes.size() >> (8 * i)));
    }
    record.insert(record.end(), bytes.begin(), bytes.end());
    return record;
}

void ExerciseFileLayout(std::span<const std::uint8_t> data, const std::string& folder) {
    const std::filesystem::path root = std::filesystem::path(folder) / "card";
    std::error_code error;
    std::filesystem::remove_all(root, error);
    std::filesystem::create_directories(root);
    InputReader input(data);
    while (!input.AtEnd()) {
        bool folder = false;
        const std::string name = SafeRelativePath(input.Bytes(input.U8()), folder);
        const auto bytes = input.Bytes(input.U32());
        if (name.empty()) {
            continue;
        }
        const std::filesystem::path path = root / name;
        std::filesystem::create_directories(folder ? path : path.parent_path(), error);
        if (!folder) {
            WriteInputFile(path.string(), bytes);
        }
    }

    // Detection, the lists, then the recordings and logs as playback opens them.
    CFileCardData card;
    card.SetSourceInfo(CString::FromUtf8(root.string()), 1, 0);
    if (!card.DetectCard()) {
        return;
    }
    card.AllocateLists();
    card.ScanSource(0);
    for (const BYTE list : {CFileCardData::kNormalList, CFileCardData::kEventList, CFileCardData::kLogList}) {
        for (int i = 0; i < 4; ++i) {
            card.FormatDuration(i, list);
        }
    }
    for (int i = 0; i < std::min(card.GetNormalCount(), kMostRecordings); ++i) {
        CFileRecReader reader;
        if (card.OpenNormalRecording(i, reader, 0) == 1) {
            PlayRecording(reader);
        }
    }
    for (int i = 0; i < std::min(card.GetEventCount(), kMostRecordings); ++i) {
        CFileRecReader reader;
        if (card.OpenEventRecording(i, reader, 0) == 1) {
            PlayRecording(reader);
        }
    }
    if (card.GetLogCount() > 0) {
        CFileLogReader logs;
        const std::vector<BYTE> selection(static_cast<std::size_t>(card.GetLogCount()), 1);
        WORD chosen = 0;
        if (card.OpenSelectedLogs(logs, selection, chosen, 0) == 1) {
            for (int sample = 0; sample < std::min(logs.GetSampleCount(), kMostSamples); ++sample) {
                logs.ReadSample(sample);
                logs.ReadFrame(sample);
            }
        }
        logs.Close();
    }
}

} // namespace fuzzing
