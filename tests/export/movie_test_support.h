// What the movie conversion's tests share: a card of numbered recordings loaded and opened in a
// data set, a conversion dialog set up as Start leaves it for the worker, the AVI files a run left,
// and ffmpeg's checksums of a file's video packets.
#pragma once

#include "export/mov_n_cvt_dlg.h"
#include "playback/play_data.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/playback/play_data_support.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace movie_tests {

// A card of one recording of numbered pictures with frame-coded sound and values, loaded and the
// recording opened (shown once, as the main window leaves it).
class OpenedMovie {
public:
    explicit OpenedMovie(const fixtures::MovieRecordingPlan& plan, int model = 59,
                         std::optional<BYTE> mask = std::nullopt);
    // The same for areas of the caller's own (one recording); beforeOpen sees the data set before
    // the recording opens (to set the decoder's test hooks before its workers start).
    OpenedMovie(std::vector<fixtures::RecordedAreaPlan> areas, int model, BYTE kind = 1,
                const std::function<void(CPlayData&)>& beforeOpen = {});
    CPlayData& data() { return data_; }
    // The reader the data set reads the card through.
    CCardReader& reader() { return source_.reader(); }
    BYTE type() const { return type_; }
    const fixtures::MovieRecording& recording() const { return *recording_; }
    bool ok() const { return ok_; }

private:
    void Open(std::optional<BYTE> mask);

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    std::unique_ptr<fixtures::MovieRecording> recording_;
    play_tests::RawSource source_;
    CPlayData data_;
    BYTE type_ = CPlayData::kTypeRawNormal;
    bool ok_ = false;
};

// The dialog's values as Start leaves them for a run over the whole recording into folder, named
// "movie", with the codec radio (13200 Motion JPEG, 13201 H.264) and, for Motion JPEG, the output
// rate entry.
void PrepareRun(CMovNCvtDLG& dialog, CPlayData& data, const std::string& folder, int codec,
                int rateIndex = 0);

// The .avi files in folder, sorted by name.
std::vector<std::string> AviFiles(const std::string& folder);

// The MD5 sums (hex) of a file's video packets as ffmpeg copies them, in order.
std::vector<std::string> VideoPacketMd5s(const std::string& path);
// The pictures ffmpeg decodes from a file's video stream: each with its time in frames (pts) and
// the MD5 sum of its pixels, in order; and what ffmpeg reported while decoding (empty when it
// decoded every packet it was given).
struct DecodedFrame {
    long long pts = 0;
    std::string md5;
    bool operator==(const DecodedFrame&) const = default;
};
struct DecodedVideo {
    std::vector<DecodedFrame> frames;
    std::string errors;
};
DecodedVideo DecodedFrames(const std::string& path);

// The MD5 sum (hex) of bytes.
std::string Md5(std::span<const std::uint8_t> bytes);

} // namespace movie_tests
