/*
 * Builds an opened recording for the movie conversion tests and reads back what a conversion
 * wrote. OpenedMovie makes a one-recording card, loads it and shows its first frame; PrepareRun
 * then fills a dialog from that data set, and after the run AviFiles finds the output.
 * VideoPacketMd5s and DecodedFrames both run ffmpeg through a pipe and parse its framemd5 lines,
 * the first over the stored packets and the second over the decoded pictures.
 */
#include "tests/export/movie_test_support.h"

#include "cardformat/card_model_table.h"
#include "export/movie_choices.h"
#include "tests/export/avi_file_check.h"
#include "tests/playback/frame_decoder_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

extern "C" {
#include <libavutil/md5.h>
}

namespace movie_tests {

namespace {

// The lookup result is dereferenced at once, so model must be a number the card model table knows.
fixtures::CardImage::Options CardFor(int model) {
    fixtures::CardImage::Options options = decoder_tests::SmallCard();
    options.storedModelId = FindCardModelByNumber(model)->storedId;
    return options;
}

} // namespace

// Members are built in declaration order: the time zone is set first and recording_ exists before
// source_, whose card is filled from the recording's plan. The mask acts on the normal list, which
// is the type this constructor keeps.
OpenedMovie::OpenedMovie(const fixtures::MovieRecordingPlan& plan, int model, std::optional<BYTE> mask)
    : recording_(fixtures::NumberedMovieRecording(plan)), source_(CardFor(model)) {
    source_.AddRecording({recording_->plan});
    Open(mask);
}

OpenedMovie::OpenedMovie(std::vector<fixtures::RecordedAreaPlan> areas, int model, BYTE kind,
                         const std::function<void(CPlayData&)>& beforeOpen)
    : recording_(std::make_unique<fixtures::MovieRecording>()), source_(CardFor(model)) {
    // Open counts and opens recordings of type_, so the type has to be settled before that call.
    // Kind 1 is a normal recording, any other value an event.
    type_ = kind == 1 ? CPlayData::kTypeRawNormal : CPlayData::kTypeRawEvent;
    source_.AddRecording(std::move(areas));
    if (beforeOpen) {
        beforeOpen(data_);
    }
    Open(std::nullopt);
}

// Each early return leaves ok_ false, so a test must check ok() before using the data set. It
// turns true once the card loads with exactly one recording of the type, that recording opens and
// frame 0 is shown.
void OpenedMovie::Open(std::optional<BYTE> mask) {
    if (!source_.Load(data_) || data_.GetListCount(type_) != 1) {
        return;
    }
    // The mask changes the loaded list entry, so it goes in after Load and before the recording is
    // opened from that entry.
    if (mask) {
        data_.GetRawCard().GetNormalList()[0].SetAreaMix(*mask);
    }
    if (play_tests::Open(data_, type_, 0) != 1) {
        return;
    }
    DWORD shown = 0;
    ok_ = data_.SeekFrameAllCameras(shown, type_, 0);
}

void PrepareRun(CMovNCvtDLG& dialog, CPlayData& data, const std::string& folder, int codec, int rateIndex) {
    dialog.m_nFamily = kFamilyRaw;
    dialog.m_pPlayData = &data;
    dialog.m_strSaveFolder = CString::FromUtf8(folder);
    dialog.m_strFileName = CString::FromUtf8("movie");
    dialog.m_bConvertAll = 1;
    dialog.m_nCodecRadio = codec;
    // The list is rebuilt from this data set's own rates, since rateIndex is a position in it. The
    // index is not checked against the list's length.
    dialog.m_rateValues.clear();
    for (const MovieRate& rate : MovieRateList(data.GetFrameRateUnit(), data.GetFrameRate())) {
        dialog.m_rateValues.push_back(rate.value);
    }
    dialog.m_nRateIndex = rateIndex;
}

std::vector<std::string> AviFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".avi") {
            files.push_back(entry.path().string());
        }
    }
    // A directory is iterated in no fixed order; sorting puts numbered parts in sequence.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Md5(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 16> sum{};
    av_md5_sum(sum.data(), bytes.data(), static_cast<int>(bytes.size()));
    std::string hex;
    for (const std::uint8_t byte : sum) {
        // Two hex digits and the terminating zero; the padding keeps a byte such as 0x0A as "0a",
        // so the sum has 32 digits.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

std::vector<std::string> VideoPacketMd5s(const std::string& path) {
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -c copy -f framemd5 - 2>&1";
    std::vector<std::string> sums;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return sums;
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        text.append(chunk.data(), n);
    }
    ::pclose(pipe);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The sum is the last of the comma-separated columns. Error output shares the pipe, so a
        // message without a comma ends up here as a test failure.
        const std::size_t comma = line.rfind(',');
        if (comma == std::string::npos) {
            ADD_FAILURE() << "ffmpeg: " << line;
            continue;
        }
        sums.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
    }
    return sums;
}

DecodedVideo DecodedFrames(const std::string& path) {
    DecodedVideo video;
    const fixtures::TempDir scratch;
    const std::string errors = scratch.file("errors");
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -f framemd5 - 2>'" + errors + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return video;
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        text.append(chunk.data(), n);
    }
    ::pclose(pipe);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // "stream, dts, pts, duration, size, md5"
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, ',');) {
            // An empty or blank column makes find_first_not_of answer npos, which substr would
            // throw on; the minimum turns it into an empty field.
            fields.push_back(field.substr(std::min(field.find_first_not_of(' '), field.size())));
        }
        if (fields.size() != 6) {
            ADD_FAILURE() << "ffmpeg: " << line;
            continue;
        }
        // Column 2 is the pts and column 5 the sum, counted from zero.
        video.frames.push_back({std::stoll(fields[2]), fields[5]});
    }
    // Closing the pipe waited for ffmpeg to end, so its error file is complete; the scratch folder
    // lives until the function returns.
    const avicheck::Bytes said = avicheck::ReadFile(errors);
    video.errors.assign(said.begin(), said.end());
    return video;
}

} // namespace movie_tests
