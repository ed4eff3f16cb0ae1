// The decoder's BGR pictures against the ffmpeg program as the independent decoder: the stored
// H.264 frames of the sample card, and colour bars whose stream names the BT.709 matrix or names
// none. ffmpeg takes the matrix and range a stream names; so must we.
#include "playback/picture_ops.h"
#include "playback/play_data.h"
#include "tests/fixtures/colour_bars.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/play_data_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using fixtures::Bytes;
using fixtures::SampleCard;

namespace {

// The frames as one Annex B stream, decoded by the ffmpeg program into packed BGR frames (empty
// when it fails).
Bytes FfmpegBgr(const std::vector<Bytes>& frames, const fixtures::TempDir& dir) {
    // Both files live in the caller's temporary directory, so that directory must outlive this
    // call. The bytes read back are returned by value and do not depend on it.
    const std::string stream = dir.file("stream.h264");
    const std::string raw = dir.file("stream.bgr");
    {
        // The enclosing braces close the stream before ffmpeg starts, so no bytes are still
        // buffered when it reads the file.
        std::ofstream out(stream, std::ios::binary);
        for (const Bytes& frame : frames) {
            out.write(reinterpret_cast<const char*>(frame.data()),
                      static_cast<std::streamsize>(frame.size()));
        }
    }
    // Single quotes keep spaces in the paths from splitting the arguments. Passthrough writes one
    // picture per decoded frame, none repeated or dropped to fit a frame rate, so the output lines
    // up with ours byte for byte.
    const std::string command = "ffmpeg -nostdin -v error -y -f h264 -i '" + stream +
                                "' -fps_mode passthrough -pix_fmt bgr24 -f rawvideo '" + raw + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return fixtures::ReadFileBytes(raw);
}

// The defaults are the worst possible result, so pictures that cannot be compared fail the tests'
// limits instead of passing as equal.
struct Difference {
    double mean = 255.0;
    int max = 255;
};

Difference Compare(const Bytes& ours, const Bytes& theirs) {
    Difference d;
    // Two empty buffers count as a failure too, since otherwise two failed decodes would agree;
    // this also keeps the mean from dividing by zero.
    if (ours.size() != theirs.size() || ours.empty()) {
        return d;
    }
    double sum = 0.0;
    // The maximum has to restart from 0, because the default 255 would win every std::max below.
    d.max = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Widened to int so that the difference can go negative: 16 against 19 gives -3, counted
        // as 3.
        const int delta = std::abs(int{ours[i]} - int{theirs[i]});
        sum += delta;
        d.max = std::max(d.max, delta);
    }
    d.mean = sum / static_cast<double>(ours.size());
    return d;
}

// Every frame of a clip decoded and converted at its own size as the frame decoder does.
Bytes OurBgr(const fixtures::H264Clip& clip) {
    AVCodecContext* decoder = OpenH264Decoder(clip.width, clip.height);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    CPictureScaler scaler;
    Bytes all;
    std::vector<BYTE> bgr;
    for (const Bytes& frame : clip.frames) {
        std::vector<BYTE> input(frame.begin(), frame.end());
        // libavcodec may read past the end of its input, so zeroed padding follows the frame. The
        // size passed to the decoder is still that of the frame alone.
        input.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // One failure discards the pictures already collected, so a partly decoded clip comes back
        // empty. The null checks come first and stop the calls after them.
        if (decoder == nullptr || packet == nullptr || picture == nullptr ||
            !DecodeWholeFrame(decoder, packet, input.data(), static_cast<DWORD>(frame.size()), picture) ||
            !ConvertToBgr(scaler, picture, clip.width, clip.height, bgr)) {
            all.clear();
            break;
        }
        all.insert(all.end(), bgr.begin(), bgr.end());
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return all;
}

TEST(DecodedPictures, ColourBarsMatchFfmpegWhetherTheStreamNamesItsMatrixOrNot) {
    const struct {
        const char* what;
        int matrix;
        bool tagged;
        int maxDifference;
    } cases[] = {
        // Streams that name no matrix keep the conversion they always had: ffmpeg's, to the byte.
        {"BT.601 bars, no colour description", 5, false, 0},
        {"BT.709 bars, named in the stream", 1, true, 3},
    };
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::H264Clip clip = fixtures::ColourBarsH264Clip(kWidth, kHeight, 4, c.matrix, c.tagged);
        fixtures::TempDir dir;
        const Bytes ours = OurBgr(clip);
        const Bytes theirs = FfmpegBgr(clip.frames, dir);
        // Each picture is 320 * 240 * 3 = 230400 bytes. A failed decode ends the test here, before
        // the offset of the last picture is computed from the size.
        ASSERT_EQ(ours.size(), std::size_t{kWidth} * kHeight * 3 * clip.frames.size());
        const Difference d = Compare(ours, theirs);
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.max, c.maxDifference);
        // The middle of each bar of the last picture shows the bar's own colour.
        const std::size_t last = ours.size() - std::size_t{kWidth} * kHeight * 3;
        for (int bar = 0; bar < 8; ++bar) {
            // Bars are 40 pixels wide and sampled 20 pixels in, so bar 3 is read at x = 140, away
            // from the blurred edges.
            const int x = bar * kWidth / 8 + kWidth / 16;
            // Row 80 of the picture: for bar 3 the offset is (80 * 320 + 140) * 3 = 77220 bytes
            // past the start of the last picture.
            const BYTE* pixel = ours.data() + last + (std::size_t{kHeight} / 3 * kWidth + x) * 3;
            for (int channel = 0; channel < 3; ++channel) {
                // The pictures are in BGR order and the table is in RGB, so channel 0 (blue) is
                // checked against entry 2.
                EXPECT_NEAR(pixel[channel], fixtures::kColourBars[bar][2 - channel], 4)
                    << "bar " << bar << ", channel " << channel;
            }
        }
    }
}

// Two passes over the same frames: the first collects the stored bytes for ffmpeg, the second
// takes the pictures the data set shows.
TEST(DecodedPictures, TheSampleCardsStoredFramesMatchFfmpeg) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::DrainQueue();
    const std::string image = fixtures::SampleCardFolder() + "/" + SampleCard::kRawImage;
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1);
    const int width = static_cast<int>(data.GetFrameWidth());
    const int height = static_cast<int>(data.GetFrameHeight());
    constexpr DWORD kFrames = 45;
    ASSERT_GE(data.GetFrameCount(), kFrames);

    fixtures::H264Clip stored;
    for (DWORD k = 0; k < kFrames; ++k) {
        ASSERT_EQ(data.LocateStoredFrame(k, CPlayData::kTypeRawNormal), 1) << k;
        ASSERT_EQ(data.ReadStoredFrames(k, CPlayData::kTypeRawNormal), 1) << k;
        // The stream given to ffmpeg starts at this frame, and a decoder needs a key frame to
        // start from.
        if (k == 0) {
            ASSERT_TRUE(data.IsStoredFrameKey());
        }
        const std::span<const BYTE> bytes = data.GetStoredFrameBytes(CPlayData::kTypeRawNormal, 0);
        // The span owns nothing, so the bytes are copied before the next read.
        stored.frames.emplace_back(bytes.begin(), bytes.end());
    }
    Bytes ours;
    for (DWORD k = 0; k < kFrames; ++k) {
        // The call gets its own copy, so the loop counter stays as it is whatever happens to the
        // argument.
        DWORD i = k;
        // Only the first frame is sought; the others are reached by stepping, so both ways of
        // fetching a picture are compared with ffmpeg.
        ASSERT_TRUE(k == 0 ? data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0)
                           : data.StepFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
        const std::vector<BYTE> rows = data.GetFrameBitmap()->PackedRows();
        ASSERT_EQ(rows.size(), std::size_t(width) * height * 3) << k;
        ours.insert(ours.end(), rows.begin(), rows.end());
    }
    fixtures::TempDir dir;
    // If ffmpeg fails, its side is empty and Compare returns 255 for both figures, which breaks
    // both limits.
    const Difference d = Compare(ours, FfmpegBgr(stored.frames, dir));
    EXPECT_LE(d.mean, 1.0);
    EXPECT_LE(d.max, 3);
    fixtures::DrainQueue();
}

} // namespace
