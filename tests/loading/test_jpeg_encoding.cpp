// Decoded pictures turned into JPEGs: the JPEG bytes are full range, so a decoder that knows
// nothing of this program must see the same levels as ffmpeg's own conversion of the picture.
#include "loading/jpeg_encoder.h"
#include "loading/mpeg4_jpeg_transcoder.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using fixtures::Bytes;
using fixtures::FileCardFolder;
using fixtures::YuvPicture;

namespace {

// Draws synthetic pictures with known levels, has the program's transcoder or encoder turn them
// into JPEGs, and lets the separate ffmpeg and ffprobe programs judge the bytes. Data passes
// through files in a temporary folder, and a helper that fails hands back an empty buffer for its
// caller to test. The transcoder tests start from an MPEG-4 stream and the encoder tests from raw
// frames or packed pixels. Levels are compared as mean differences with a bound of 1.0, since JPEG
// is lossy. The buffer sizes and the ramp check assume kWidth x kHeight.
constexpr int kWidth = 256;
constexpr int kHeight = 64;

// Pieces are written back to back with nothing between them, so a list of packets becomes one
// continuous stream. The file is closed on return, before another program opens it.
void WriteFile(const std::string& path, const std::vector<Bytes>& pieces) {
    std::ofstream out(path, std::ios::binary);
    for (const Bytes& piece : pieces) {
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    }
}

Bytes ReadFile(const std::string& path) {
    return fixtures::ReadFileBytes(path);
}

// Runs the ffmpeg program; its raw YUV 4:2:0 output (full range) or empty when it fails.
Bytes FfmpegRawPicture(const std::string& input, const std::string& inputOptions, const std::string& output) {
    // The input options stand before -i because ffmpeg applies them to the input that follows.
    // Asking for yuvj420p brings a JPEG and a video-range stream to the same full-range layout,
    // which makes their bytes comparable.
    const std::string command = "ffmpeg -nostdin -v error -y " + inputOptions + " -i '" + input +
                                "' -frames:v 1 -pix_fmt yuvj420p -f rawvideo '" + output + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return ReadFile(output);
}

// Mean absolute difference of a plane of two YUV 4:2:0 pictures of kWidth x kHeight.
double MeanDifference(const Bytes& a, const Bytes& b, int plane) {
    const std::size_t lumaSize = static_cast<std::size_t>(kWidth) * kHeight;
    // The planes follow one another: with 16384 luma bytes, plane 1 begins at 16384 and plane 2 at
    // 20480, each 4096 long. Both pictures must hold all 24576 bytes, as nothing here checks it.
    const std::size_t begin = plane == 0 ? 0 : lumaSize + (plane - 1) * lumaSize / 4;
    const std::size_t size = plane == 0 ? lumaSize : lumaSize / 4;
    double sum = 0.0;
    for (std::size_t i = begin; i < begin + size; ++i) {
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return sum / static_cast<double>(size);
}

// The luma of a JPEG as ffmpeg decodes it (empty when it does not decode).
Bytes DecodedLuma(const std::vector<std::uint8_t>& jpeg, const fixtures::TempDir& dir) {
    WriteFile(dir.file("ramp.jpg"), {Bytes(jpeg.begin(), jpeg.end())});
    Bytes decoded = FfmpegRawPicture(dir.file("ramp.jpg"), "", dir.file("ramp.yuv"));
    // A whole picture is 256 * 64 * 3 / 2 = 24576 bytes; any other size, including the empty
    // result of a failed run, counts as not decoded.
    if (decoded.size() != static_cast<std::size_t>(kWidth) * kHeight * 3 / 2) {
        return {};
    }
    decoded.resize(static_cast<std::size_t>(kWidth) * kHeight);
    return decoded;
}

// Mean distance of a luma plane from the full-range grey ramp (255 for no plane).
double RampError(const Bytes& luma) {
    if (luma.size() != static_cast<std::size_t>(kWidth) * kHeight) {
        // The largest possible error, so a JPEG that did not decode fails the 1.0 bound even where
        // the caller does not test for an empty plane.
        return 255.0;
    }
    double error = 0.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // At a width of 256 the expected level is simply the column: x * 255 / 255.
            error += std::abs(luma[static_cast<std::size_t>(y * kWidth + x)] - x * 255 / (kWidth - 1));
        }
    }
    return error / (kWidth * kHeight);
}

// The JPEG of the first picture of an MPEG-4 stream, as our transcoder makes it.
Bytes TranscodeFirstPicture(const std::vector<Bytes>& packets) {
    CMpeg4JpegTranscoder transcoder;
    if (!transcoder.OpenDecoder(kWidth, kHeight)) {
        return {};
    }
    std::int64_t number = -1;
    // Packets are numbered by their index, and feeding stops at the first picture that comes out.
    for (std::size_t i = 0; i < packets.size() && number < 0; ++i) {
        transcoder.SendFrame(packets[i], static_cast<std::int64_t>(i));
        if (!transcoder.ReceivePicture(number)) {
            // Back to "none yet", so the loop does not depend on what a failed call left in the
            // number.
            number = -1;
        }
    }
    // A decoder may hold a picture back until it knows that no more packets follow; signalling the
    // end releases it, which matters most for a very short stream.
    if (number < 0) {
        transcoder.SendEnd();
        if (!transcoder.ReceivePicture(number)) {
            return {};
        }
    }
    std::vector<std::uint8_t> jpeg;
    // Only the picture of packet 0 is accepted, because the reference is the first frame ffmpeg
    // takes from the same stream.
    return transcoder.EncodeJpeg(jpeg) && number == 0 ? Bytes(jpeg.begin(), jpeg.end()) : Bytes{};
}

// Full-range pictures; the stream stores them in video range (luma 16..235, chroma 16..240).
void GreyRamp(int, YuvPicture& picture) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.y[static_cast<std::size_t>(y * picture.width + x)] =
                static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
        }
    }
    // Chroma 128 is neutral, so the picture is pure grey.
    std::fill(picture.u.begin(), picture.u.end(), 128);
    std::fill(picture.v.begin(), picture.v.end(), 128);
}

void ColourBars(int, YuvPicture& picture) {
    // Black, white, red, green, blue, yellow, cyan, magenta (BT.601 full range).
    static const std::uint8_t bars[8][3] = {{0, 128, 128},  {255, 128, 128}, {76, 85, 255}, {150, 44, 21},
                                            {29, 255, 107}, {226, 0, 149},   {179, 171, 0}, {105, 212, 235}};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Eight bars of 32 columns: x = 31 gives bar 0, x = 32 bar 1 and x = 255 bar 7. The
            // chroma planes use the same formula with their own width, which keeps the colour
            // edges in line with the luma.
            picture.y[static_cast<std::size_t>(y * picture.width + x)] = bars[x * 8 / kWidth][0];
        }
    }
    const int cw = picture.ChromaWidth();
    for (int y = 0; y < picture.ChromaHeight(); ++y) {
        for (int x = 0; x < cw; ++x) {
            picture.u[static_cast<std::size_t>(y * cw + x)] = bars[x * 8 / cw][1];
            picture.v[static_cast<std::size_t>(y * cw + x)] = bars[x * 8 / cw][2];
        }
    }
}

// The name becomes part of the test's name, so GoogleTest allows only letters, digits and
// underscores in it.
struct PictureCase {
    const char* name;
    void (*draw)(int, YuvPicture&);
};

class TranscodedPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(TranscodedPicture, AnIndependentDecoderSeesWhatFfmpegsOwnConversionGives) {
    fixtures::TempDir dir;
    std::vector<Bytes> packets;
    std::vector<bool> keyFrames;
    FileCardFolder::EncodeMpeg4Pictures(GetParam().draw, 2, kWidth, kHeight, 15, 15, 2, packets, keyFrames);
    // ffmpeg gets the very packets the transcoder gets, so losses of the MPEG-4 encoding are in
    // both results and do not count as a difference.
    WriteFile(dir.file("stream.m4v"), packets);
    const Bytes jpeg = TranscodeFirstPicture(packets);
    ASSERT_FALSE(jpeg.empty());
    WriteFile(dir.file("picture.jpg"), {jpeg});

    const Bytes ours = FfmpegRawPicture(dir.file("picture.jpg"), "", dir.file("ours.yuv"));
    // The file is a bare stream without a container, so the format is named instead of left to
    // detection.
    const Bytes reference = FfmpegRawPicture(dir.file("stream.m4v"), "-f m4v", dir.file("reference.yuv"));
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight * 3 / 2;
    // These size checks must come before the comparison, which indexes up to the last chroma byte.
    ASSERT_EQ(ours.size(), size) << "ffmpeg could not decode the JPEG";
    ASSERT_EQ(reference.size(), size) << "ffmpeg could not convert the stream";
    for (int plane = 0; plane < 3; ++plane) {
        // Lossy coding and rounding fit within one level on average. A grey ramp left in video
        // range would be off by about 9 in luma.
        EXPECT_LE(MeanDifference(ours, reference, plane), 1.0) << "plane " << plane;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, TranscodedPicture,
                         ::testing::Values(PictureCase{"GreyRamp", GreyRamp},
                                           PictureCase{"ColourBars", ColourBars}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// Checks against the drawn levels themselves, not against ffmpeg's conversion of the stream.
TEST(Mpeg4JpegTranscoder, AVideoRangeGreyRampComesOutAsTheWholeRange) {
    fixtures::TempDir dir;
    std::vector<Bytes> packets;
    std::vector<bool> keyFrames;
    FileCardFolder::EncodeMpeg4Pictures(GreyRamp, 1, kWidth, kHeight, 15, 15, 2, packets, keyFrames);
    const Bytes jpeg = TranscodeFirstPicture(packets);
    ASSERT_FALSE(jpeg.empty());
    const Bytes luma = DecodedLuma(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), dir);
    ASSERT_FALSE(luma.empty()) << "ffmpeg could not decode the JPEG";
    // The stream holds 16 at the left edge and 235 at the right: the JPEG must hold 0 and 255.
    EXPECT_LE(RampError(luma), 1.0);
    const int row = kHeight / 2;
    // One column in from either edge the ramp holds 1 and 254, so two levels of loss are allowed.
    // Unexpanded video range would give about 16 and 234.
    EXPECT_LE(luma[static_cast<std::size_t>(row * kWidth + 1)], 3);
    EXPECT_GE(luma[static_cast<std::size_t>(row * kWidth + kWidth - 2)], 252);
}

TEST(JpegEncoder, EveryPictureLayoutKeepsItsLevels) {
    // A grey ramp of full range in each layout a decoder or a still may hand over: video-range
    // YUV holds it as 16..235, full-range YUV and RGB as 0..255.
    const struct {
        const char* name;
        AVPixelFormat format;
        // Only chooses the levels painted below; the encoder is not told of it and has the frame's
        // pixel format to go by.
        bool videoRange;
    } cases[] = {
        {"4:2:0 video range", AV_PIX_FMT_YUV420P, true}, {"4:2:0 full range", AV_PIX_FMT_YUVJ420P, false},
        {"4:2:2 video range", AV_PIX_FMT_YUV422P, true}, {"24-bit BGR", AV_PIX_FMT_BGR24, false},
        {"32-bit BGRA", AV_PIX_FMT_BGRA, false},
    };
    // One encoder takes all the layouts in turn, so a change of format at an unchanged size is
    // covered too.
    CJpegEncoder encoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVFrame* frame = av_frame_alloc();
        ASSERT_NE(frame, nullptr);
        frame->format = c.format;
        frame->width = kWidth;
        frame->height = kHeight;
        // Format and size must be set before this call, which derives the planes from them. Rows
        // may be padded, hence the use of linesize instead of the width below.
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        const bool rgb = c.format == AV_PIX_FMT_BGR24 || c.format == AV_PIX_FMT_BGRA;
        const int pixelBytes = c.format == AV_PIX_FMT_BGR24 ? 3 : 4;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int level = x * 255 / (kWidth - 1);
                // Adding 127 rounds to the nearest level: 0 becomes 16, 128 becomes 126 and 255
                // becomes 235.
                const auto stored =
                    static_cast<std::uint8_t>(c.videoRange ? 16 + (level * 219 + 127) / 255 : level);
                if (rgb) {
                    std::uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + x * pixelBytes;
                    // Equal bytes in all channels make grey whatever their order; in BGRA the
                    // alpha byte gets the level as well.
                    std::fill(pixel, pixel + pixelBytes, stored);
                } else {
                    frame->data[0][y * frame->linesize[0] + x] = stored;
                }
            }
        }
        if (!rgb) {
            // 4:2:2 halves the chroma only across, giving 128 x 64 samples; 4:2:0 halves it both
            // ways, giving 128 x 32. The packed RGB layouts have no such planes.
            const int chromaHeight = c.format == AV_PIX_FMT_YUV422P ? kHeight : kHeight / 2;
            for (int plane = 1; plane <= 2; ++plane) {
                for (int y = 0; y < chromaHeight; ++y) {
                    std::fill_n(frame->data[plane] + y * frame->linesize[plane], kWidth / 2, 128);
                }
            }
        }
        std::vector<std::uint8_t> jpeg;
        ASSERT_TRUE(encoder.Encode(frame, jpeg));
        fixtures::TempDir dir;
        EXPECT_LE(RampError(DecodedLuma(jpeg, dir)), 1.0);
        av_frame_free(&frame);
    }
}

} // namespace

// Every message FFmpeg logs at warning level or above while it is alive.
class FfmpegLogCapture {
public:
    // Emptied before the callback is installed, so messages of an earlier capture do not count.
    // The callback is process-wide, so only one capture should be alive at a time.
    FfmpegLogCapture() {
        Messages().clear();
        av_log_set_callback(&Collect);
    }
    ~FfmpegLogCapture() { av_log_set_callback(av_log_default_callback); }
    // Static because FFmpeg's callback carries no pointer to the capture object.
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void Collect(void*, int level, const char* format, va_list arguments) {
        // FFmpeg's level numbers grow as messages matter less, so larger ones are dropped.
        if (level > AV_LOG_WARNING) {
            return;
        }
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        // FFmpeg may log from its worker threads; the static lock makes them append one after
        // another.
        static std::mutex lock;
        std::lock_guard guard(lock);
        Messages().emplace_back(text);
    }
};

std::string FfprobeColourRange(const std::string& path) {
    // The output options strip section wrappers and keys, leaving the bare value: "pc" for full
    // range, "tv" for video range.
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=color_range -of "
                                "default=nw=1:nk=1 '" +
                                path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string range = read ? line : "";
    // The line end must go for the caller's exact comparison with "pc".
    while (!range.empty() && (range.back() == '\n' || range.back() == '\r')) {
        range.pop_back();
    }
    return range;
}

TEST(JpegEncoder, PackedPicturesSetUpOneScalerPerSizeLogNothingAndStayFullRange) {
    // A run of stills of one size, then of another: each size sets its scaler up once, and FFmpeg
    // is never asked for a layout it warns about.
    FfmpegLogCapture log;
    CJpegEncoder encoder;
    fixtures::TempDir dir;
    // The count belongs to the class and not to this encoder, so only its growth during the test
    // is meaningful.
    const std::int64_t before = CPictureScaler::BuiltCount();
    for (const int width : {kWidth, kWidth / 2}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows are packed without padding, matching the stride of width * 3 passed below:
                // at width 128, pixel (2, 1) starts at byte (128 + 2) * 3 = 390.
                std::fill_n(pixels.begin() + (y * width + x) * 3, 3,
                            static_cast<std::uint8_t>(x * 255 / (width - 1)));
            }
        }
        for (int picture = 0; picture < 5; ++picture) {
            std::vector<std::uint8_t> jpeg;
            ASSERT_TRUE(encoder.EncodePacked(pixels.data(), width, kHeight, width * 3,
                                             CJpegEncoder::Packed::Bgr24, jpeg));
            // RampError knows only the kWidth ramp, so the narrower size is left out. Taking the
            // fifth picture shows that the levels hold after repeated encodes.
            if (width == kWidth && picture == 4) {
                EXPECT_LE(RampError(DecodedLuma(jpeg, dir)), 1.0);
                WriteFile(dir.file("still.jpg"), {Bytes(jpeg.begin(), jpeg.end())});
                EXPECT_EQ(FfprobeColourRange(dir.file("still.jpg")), "pc");
            }
        }
    }
    // Ten encodes over two sizes may build two scalers; one built per picture would give ten.
    EXPECT_EQ(CPictureScaler::BuiltCount() - before, 2);
    // ffmpeg and ffprobe run as processes of their own, so only messages from FFmpeg inside this
    // process land here. The streamed text is evaluated only on failure, when a first message
    // exists.
    EXPECT_TRUE(FfmpegLogCapture::Messages().empty())
        << FfmpegLogCapture::Messages().size()
        << " messages, the first: " << FfmpegLogCapture::Messages().front();
}
