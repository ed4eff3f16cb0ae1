// The frame decoder's pictures: seeking to any frame shows exactly what stepping to it shows, for
// both cameras and at native size and 640 wide; damaged frame data heals at the next key frame;
// a key-frame decode reads the frames from its key frame on; a second-camera block that cannot be
// read shows an earlier key block's frames; the largest frame decoded; the brightening curve;
// stills given as 24-bit or 32-bit pixels.
#include "platform/core/app_messages.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/playback/frame_decoder_support.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {

using decoder_tests::HashBytes;
using decoder_tests::TestCard;
using fixtures::RecordedAreaPlan;

// Passed to the clip fixtures as the key-frame spacing, so main-camera clips have key frames at 0,
// 30, 60 and so on; the expected healing points and read counts below follow from it.
constexpr int kGop = 30;

// What the decoder shows after one call. The numbers start at -1, and subNumber stays there when
// the decoder holds no second-camera picture.
struct Shown {
    std::uint64_t hash = 0;
    int number = -1;
    int subNumber = -1;
};

// Takes two measures of the main picture: the hash changes with any differing byte, while the
// painted number tells which frame is shown when a check fails. The second camera is compared by
// number alone.
Shown ShownNow(const CFrameDecoder& decoder) {
    Shown shown;
    shown.hash = HashBytes(decoder.GetMainData());
    shown.number = fixtures::ReadPictureNumber(decoder.GetMainData(), decoder.GetMainPictureWidth(),
                                               decoder.GetMainPictureHeight());
    if (decoder.GetSubDataSize() != 0) {
        shown.subNumber = fixtures::ReadPictureNumber(decoder.GetSubData(), decoder.GetSubPictureWidth(),
                                                      decoder.GetSubPictureHeight());
    }
    return shown;
}

// Steps through the whole recording first to collect a reference per frame, then seeks the same
// frames in shuffled order with a fresh decoder and compares against it. Three areas of 30 frames
// put area borders at frames 30 and 60.
TEST(FrameDecoderPictures, SeekingShowsWhatSteppingShowsForEveryFrame) {
    TestCard card;
    std::vector<fixtures::H264Clip> clips;
    std::vector<fixtures::H264Clip> subClips;
    for (int a = 0; a < 3; ++a) {
        // The numbering runs on from area to area, so a main picture's number equals its frame
        // index in the whole recording: area 2 starts at 60, and its second camera at 30.
        clips.push_back(fixtures::NumberedH264Clip(320, 240, 30, kGop, 30 * a));
        subClips.push_back(fixtures::NumberedH264Clip(320, 240, 15, kGop, 15 * a));
    }
    std::vector<RecordedAreaPlan> areas(3);
    for (int a = 0; a < 3; ++a) {
        areas[a].frames = 30;
        areas[a].cameras = 2;
        areas[a].subEvery = 2;
        // The plans keep pointers into the two vectors, so these must be completely filled
        // beforehand; a later push_back could move the clips and leave the pointers dangling.
        areas[a].clip = &clips[a];
        areas[a].subClip = &subClips[a];
    }
    card.AddRecording(areas);
    ASSERT_TRUE(card.Load());

    // Flag 0x00 gives the native 320 width and 0x01 gives 640, and each gets its own references,
    // since the hashes differ with the size.
    for (const BYTE flags : {BYTE{0x00}, BYTE{0x01}}) {
        const int width = flags == 0 ? 320 : 640;
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1);
        ASSERT_EQ(decoder.GetFrameCount(), 90u);
        std::vector<Shown> stepped;
        for (long long k = 0; k < 90; ++k) {
            // The decoder is given a copy because the call can change its argument; the check
            // after it shows that the index comes back as it was.
            long long i = k;
            ASSERT_EQ(decoder.StepFrame(i, flags), 1) << k;
            ASSERT_EQ(i, k);
            ASSERT_EQ(decoder.GetMainPictureWidth(), width);
            stepped.push_back(ShownNow(decoder));
            EXPECT_EQ(stepped.back().number, k) << "stepped to " << k;
            // The second camera has a block at every other frame, so an odd frame keeps showing
            // the block before it: frames 50 and 51 both show number 25.
            EXPECT_EQ(stepped.back().subNumber, k / 2) << "stepped to " << k;
        }
        decoder.Close();

        CFrameDecoder seeker;
        seeker.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(seeker.OpenRecording(0), 1);
        std::vector<long long> order(90);
        std::iota(order.begin(), order.end(), 0);
        // The shuffle mixes backward, forward and cross-area jumps, so a seek that leaned on the
        // frame decoded before it would show up. The constant seed repeats the same order on each
        // run.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (const long long k : order) {
            long long i = k;
            ASSERT_EQ(seeker.SeekFrame(i, flags), 1) << k;
            const Shown shown = ShownNow(seeker);
            // Equal numbers would still allow leftover errors from a wrong reference frame; equal
            // hashes rule out differing main-camera bytes.
            EXPECT_EQ(shown.hash, stepped[static_cast<std::size_t>(k)].hash) << "seek to " << k;
            EXPECT_EQ(shown.number, k) << "seek to " << k;
            EXPECT_EQ(shown.subNumber, k / 2) << "seek to " << k;
        }
    }
}

// Later frames in a group build on earlier ones, so damage lasts until the next key frame. Damage
// at frame 10 ends at 30; damage to key frame 30 spoils its whole group and ends at 60.
TEST(FrameDecoderPictures, DamagedFramesHealAtTheNextKeyFrame) {
    struct Case {
        const char* what;
        int damaged;
        int healed; // first frame shown whole again
    };
    for (const Case& c : {Case{"a damaged further frame", 10, 30}, Case{"a damaged key frame", 30, 60}}) {
        TestCard card;
        const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 90, kGop);
        RecordedAreaPlan plan;
        plan.frames = 90;
        plan.clip = &clip;
        plan.damagedFrames = {c.damaged};
        card.AddRecording({plan});
        ASSERT_TRUE(card.Load()) << c.what;
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        for (long long k = 0; k < 90; ++k) {
            long long i = k;
            const int result = decoder.StepFrame(i, 0);
            // Frames from the damaged one up to the healed one are stepped through with no demand
            // on result or picture. For damage at 10, frames 0 to 9 and 30 to 89 must be right.
            if (k < c.damaged || k >= c.healed) {
                ASSERT_EQ(result, 1) << c.what << " frame " << k;
                EXPECT_EQ(ShownNow(decoder).number, k) << c.what << " frame " << k;
            }
        }
        // The first two seeks land in the damaged stretch and may fail; they come first so that
        // the seeks to the healed frame and to 89 also prove that no bad decoder state is carried
        // over.
        for (const long long k : {static_cast<long long>(c.damaged), static_cast<long long>(c.damaged + 1),
                                  static_cast<long long>(c.healed), 89LL}) {
            long long i = k;
            const int result = decoder.SeekFrame(i, 0);
            if (k >= c.healed) {
                ASSERT_EQ(result, 1) << c.what << " seek " << k;
                EXPECT_EQ(ShownNow(decoder).number, k) << c.what << " seek " << k;
            }
        }
    }
}

TEST(FrameDecoderPictures, AKeyFrameDecodeReadsTheFramesFromTheKeyFrameOn) {
    TestCard card;
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 60, kGop);
    RecordedAreaPlan plan;
    plan.frames = 60;
    plan.clip = &clip;
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    // Indexing comes before the counting, so that the reads counted below are those of frame data
    // and not of looking up where frames lie.
    ASSERT_TRUE(decoder_tests::IndexEverything(decoder));
    struct Case {
        long long frame;
        WORD keyDistance;
        std::uint64_t reads; // one read of each frame's data, key frame to target
    };
    // The reads are the key distance plus one: frame 59 lies 29 after key frame 30, so frames 30
    // to 59 make 30 reads. Frame 4 belongs to the first group and needs frames 0 to 4.
    for (const Case& c : {Case{30, 0, 1}, Case{35, 5, 6}, Case{59, 29, 30}, Case{4, 4, 5}}) {
        EXPECT_EQ(decoder.GetKeyDistance(c.frame), c.keyDistance) << c.frame;
        // The cases share frames, such as 30 in the first three, and cached sectors would lower
        // the later counts.
        card.reader().ClearSectorCache();
        const std::uint64_t before = card.reader().GetFileReadCount();
        ASSERT_EQ(decoder.SeekDecodeMain(c.frame), 1) << c.frame;
        EXPECT_EQ(card.reader().GetFileReadCount() - before, c.reads) << c.frame;
        // The seek only decodes; the picture has to be converted to pixels at a given size before
        // its number can be read from the main data.
        ASSERT_TRUE(decoder.ConvertMainPicture(320, 240)) << c.frame;
        EXPECT_EQ(fixtures::ReadPictureNumber(decoder.GetMainData(), 320, 240), c.frame);
    }
}

// Overwrites a sector of the card image with zeros, as a card that lost it after it was indexed.
void WipeSector(const std::string& image, std::uint32_t sector) {
    // Opening for both input and output keeps the rest of the image; output alone would cut the
    // file to nothing. The stream closes on return, so the zeros are in the file before the
    // decoder reads again.
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    // The sector is widened before the multiplication, as a 32-bit product would wrap at 4 GiB,
    // from sector 8388608 on.
    file.seekp(static_cast<std::streamoff>(sector) * 512);
    const fixtures::Bytes zeros(512, 0);
    file.write(reinterpret_cast<const char*>(zeros.data()), static_cast<std::streamsize>(zeros.size()));
}

// Wipes the second-camera block that a seek would use and expects the search to go back to an
// earlier key block and decode forward from there, or to give no picture when none is near enough.
TEST(FrameDecoderPictures, ASecondCameraBlockThatCannotBeReadShowsTheFramesOfAnEarlierKeyBlock) {
    struct Case {
        const char* what;
        int subGop;
        long long seek;  // a frame without a second-camera block of its own
        long long wiped; // the frame whose second-camera block is lost: the one before it
        int shownNumber; // the second camera's number shown; -1: no picture
    };
    // In the first case frame 50 holds second-camera number 25, which is lost. The key block
    // before it is number 20 at frame 40, and decoding from there ends at 24, the last one ahead
    // of the gap. In the second case the only earlier key block is number 0 at frame 0, 71 frames
    // before the seek.
    const Case cases[] = {
        {"a key block eight frames back", 10, 51, 50, 24},
        {"no key block within 59 frames", 45, 71, 70, -1},
    };
    for (const Case& c : cases) {
        TestCard card;
        const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 90, kGop);
        const fixtures::H264Clip subClip = fixtures::NumberedH264Clip(320, 240, 45, c.subGop);
        RecordedAreaPlan plan;
        plan.frames = 90;
        plan.cameras = 2;
        plan.subEvery = 2;
        plan.clip = &clip;
        plan.subClip = &subClip;
        card.AddRecording({plan});
        ASSERT_TRUE(card.Load()) << c.what;
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        ASSERT_TRUE(decoder_tests::IndexEverything(decoder)) << c.what;
        // These two checks guard the setup: the sought frame must have no block of its own, and
        // the index must know the block about to be wiped.
        ASSERT_EQ(decoder.GetSubLba(c.seek), CFrameDecoder::kNone) << c.what;
        ASSERT_NE(decoder.GetSubLba(c.wiped), CFrameDecoder::kNone) << c.what;
        // Wiping after the indexing leaves the decoder with a valid position for the block, so the
        // loss is met only when the block is read.
        WipeSector(card.image().path(), decoder.GetSubLba(c.wiped));
        // Without this the reader could serve the sector from its cache and never see the zeros.
        card.reader().ClearSectorCache();

        const int result = decoder.GetSeekCameraPicture(c.seek, 0x40, 1);
        if (c.shownNumber < 0) {
            EXPECT_EQ(result, 0) << c.what;
            // A failed search must leave the second picture empty, not showing something older.
            EXPECT_EQ(decoder.GetSubDataSize(), 0u) << c.what;
            continue;
        }
        ASSERT_EQ(result, 1) << c.what;
        EXPECT_EQ(fixtures::ReadPictureNumber(decoder.GetSubData(), 320, 240), c.shownNumber) << c.what;
    }
}

// Places second-camera blocks ahead of the first camera's frame 0, so the search has to go back
// past that frame, yet must stop at the start of the recording.
TEST(FrameDecoderPictures, TheSecondCamerasFirstPictureMayLieBeforeTheFirstCamerasFirstFrame) {
    struct Case {
        const char* what;
        int leading;          // second-camera frames written before the first camera's first
        bool recordingBefore; // another two-camera recording lies just before on the card
        int shownNumber;      // -1: no picture
    };
    // Block 0 is damaged in both cases. With two leading blocks, number 1 is still readable before
    // frame 0. With one, nothing readable is left there, and the blocks of the recording before
    // must not be used.
    const Case cases[] = {
        {"its second frame, the first one lost", 2, false, 1},
        {"nothing before it within the recording", 1, true, -1},
    };
    // Every second-camera frame a key frame, so any block the search meets could be shown.
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 8, kGop);
    const fixtures::H264Clip subClip = fixtures::NumberedH264Clip(320, 240, 8, 1);
    // Numbering from 700 sets the neighbouring recording's pictures apart from those of the
    // recording under test.
    const fixtures::H264Clip otherSubClip = fixtures::NumberedH264Clip(320, 240, 8, 1, 700);
    for (const Case& c : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 8;
        plan.cameras = 2;
        plan.clip = &clip;
        // The neighbour is added before the leading frames and the damage are set in the shared
        // plan, so its own key blocks stay whole and would be shown by a search that went too far.
        if (c.recordingBefore) {
            plan.subClip = &otherSubClip;
            card.AddRecording({plan});
        }
        plan.subClip = &subClip;
        plan.subLeadFrames = c.leading;
        plan.damagedSubBlocks = {0};
        card.AddRecording({plan});
        ASSERT_TRUE(card.Load()) << c.what;
        const int count = card.content().GetNormalList().GetSize();
        CFrameDecoder decoder;
        // The recording under test is added last, so it is the last in the list whether or not a
        // neighbour exists.
        decoder.AttachRecording(card.Normal(count - 1), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        ASSERT_TRUE(decoder_tests::IndexEverything(decoder)) << c.what;
        ASSERT_NE(decoder.GetFrameLba(0), CFrameDecoder::kNone) << c.what;
        // Confirms that the index gives frame 0 no second-camera block, which forces the backward
        // search.
        ASSERT_EQ(decoder.GetSubLba(0), CFrameDecoder::kNone) << c.what;

        const int result = decoder.GetSeekCameraPicture(0, 0x40, 1);
        if (c.shownNumber < 0) {
            EXPECT_EQ(result, 0) << c.what;
            EXPECT_EQ(decoder.GetSubDataSize(), 0u) << c.what;
            continue;
        }
        ASSERT_EQ(result, 1) << c.what;
        EXPECT_EQ(fixtures::ReadPictureNumber(decoder.GetSubData(), 320, 240), c.shownNumber) << c.what;
    }
}

// Checks both sides of the size limit on one frame, padded on the card to one byte over it. The
// byte count is passed in by the caller, so the same sector can be asked for at the limit and just
// above.
TEST(FrameDecoderPictures, FramesUpToTheLimitDecodeAndLargerAreRefusedUnread) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 2;
    plan.paddedFrames = {{0, CFrameDecoder::kMaxFrameBytes + 1}};
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    ASSERT_EQ(decoder.LoadFrameBlockForTiles(0), 1);
    const DWORD sector = decoder.GetFrameLba(0);
    ASSERT_NE(sector, CFrameDecoder::kNone);
    EXPECT_EQ(decoder.GetFrameSize(0), CFrameDecoder::kMaxFrameBytes + 1);
    EXPECT_TRUE(decoder.DecodeMainAt(0, sector, CFrameDecoder::kMaxFrameBytes));
    EXPECT_TRUE(decoder.EncodeMainJpeg(CFrameDecoder::kMaxFrameBytes));
    EXPECT_FALSE(decoder.EncodeMainJpeg(CFrameDecoder::kMaxFrameBytes + 1));
    // The refused encode also empties the main data, so the JPEG made by the call before it cannot
    // be taken for its result.
    EXPECT_EQ(decoder.GetMainDataSize(), 0u);
    const std::uint64_t reads = card.reader().GetFileReadCount();
    EXPECT_FALSE(decoder.DecodeMainAt(0, sector, CFrameDecoder::kMaxFrameBytes + 1));
    // An unchanged read count proves that the size is checked before the card is touched.
    EXPECT_EQ(card.reader().GetFileReadCount(), reads);
}

TEST(FrameDecoderPictures, BrighteningFollowsTheGammaHalfCurve) {
    TestCard card;
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 2, kGop, 0x5A5);
    RecordedAreaPlan plan;
    plan.frames = 2;
    plan.clip = &clip;
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    long long i = 0;
    ASSERT_EQ(decoder.SeekFrame(i, 0), 1);
    // A copy is needed, as the brightened seek below replaces the decoder's main data.
    const fixtures::Bytes plain(decoder.GetMainData().begin(), decoder.GetMainData().end());
    decoder.SetBrighten(true);
    i = 0;
    ASSERT_EQ(decoder.SeekFrame(i, 0), 1);
    const std::span<const BYTE> bright = decoder.GetMainData();
    ASSERT_EQ(bright.size(), plain.size());
    // Grey levels across the picture: every level l becomes 255 x (l / 255) ^ 0.5.
    int checked = 0;
    // Steps 997 whole pixels at a time. As 997 shares no factor with the width of 320, the samples
    // drift across the columns; 76800 pixels give 78 samples.
    for (std::size_t at = 0; at < plain.size(); at += 3 * 997) {
        const double level = plain[at + 1];
        // Level 40 should become about 101 and level 215 about 234, so dark parts gain far more
        // than light ones.
        const double expected = 255.0 * std::sqrt(level / 255.0);
        EXPECT_NEAR(bright[at + 1], expected, 6.0) << "level " << level;
        ++checked;
    }
    // Keeps the test from passing on an empty or very small picture, where the loop would compare
    // little or nothing.
    EXPECT_GT(checked, 50);
    EXPECT_EQ(fixtures::ReadPictureNumber(bright, 320, 240), 0x5A5);

    // Closing ends the night view: the next recording opens with plain pictures.
    decoder.Close();
    EXPECT_FALSE(decoder.GetBrighten());
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    i = 0;
    ASSERT_EQ(decoder.SeekFrame(i, 0), 1);
    // Compares the whole picture byte for byte, so even a slight remainder of the brightening
    // would fail.
    EXPECT_EQ(fixtures::Bytes(decoder.GetMainData().begin(), decoder.GetMainData().end()), plain);
}

TEST(FrameDecoderPictures, AJpegOfADecodedFrameKeepsItsPictureAndLevels) {
    TestCard card;
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 8, kGop, 0x9C3);
    RecordedAreaPlan plan;
    plan.frames = 8;
    plan.clip = &clip;
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    ASSERT_EQ(decoder.LoadFrameBlockForTiles(5), 1);
    ASSERT_EQ(decoder.SeekMainJpeg(5), 1);
    fixtures::Bytes bgr;
    int width = 0;
    int height = 0;
    // After a JPEG seek the main data holds a compressed file and not pixels, so it is decoded
    // before anything is measured.
    ASSERT_TRUE(fixtures::DecodeJpegPicture(decoder.GetMainData(), bgr, width, height));
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    EXPECT_EQ(fixtures::ReadPictureNumber(bgr, width, height), 0x9C3 + 5);
    // The painted levels 40 and 215 come back as they were (not squeezed into video range).
    const std::size_t dark = (static_cast<std::size_t>(30) * width + 40) * 3;   // bit 0 of 0x9C8: clear
    const std::size_t light = (static_cast<std::size_t>(30) * width + 120) * 3; // bit 1: clear
    const std::size_t lit = (static_cast<std::size_t>(30) * width + 280) * 3;   // bit 3: set
    // Squeezing into video range would turn 40 into about 50 and 215 into about 201, both outside
    // the tolerance of 6.
    EXPECT_NEAR(bgr[dark + 1], 40, 6);
    EXPECT_NEAR(bgr[light + 1], 40, 6);
    EXPECT_NEAR(bgr[lit + 1], 215, 6);
}

// The pixel layout is not passed in, so it has to follow from the byte count: 64 x 48 pixels are
// 9216 bytes at three each and 12288 at four. The 15360 bytes of the last case match neither and
// must be refused.
TEST(FrameDecoderPictures, StillsAreReadByTheirByteCount) {
    struct Case {
        const char* what;
        int bytesPerPixel; // 3 BGR, 4 BGRA, else a count that fits neither
        int targetWidth;
        int targetHeight;
        int result;
    };
    const Case cases[] = {
        {"24-bit pixels", 3, 64, 48, 1},
        {"32-bit pixels", 4, 64, 48, 1},
        {"an enlarged still", 3, 256, 192, 1},
        {"a count of neither", 5, 64, 48, 0},
    };
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    for (const Case& c : cases) {
        // Pure blue: only a read with the right pixel layout gives blue back.
        fixtures::Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight * c.bytesPerPixel, 0);
        for (std::size_t p = 0; p + c.bytesPerPixel <= pixels.size(); p += c.bytesPerPixel) {
            // Blue is the first byte of a pixel in both layouts; the fourth byte, where there is
            // one, is set to opaque.
            pixels[p] = 255;
            if (c.bytesPerPixel == 4) {
                pixels[p + 3] = 255;
            }
        }
        // No recording is attached, as encoding a still works on the given pixels alone.
        CFrameDecoder decoder;
        EXPECT_EQ(decoder.EncodeStillMain(pixels, kWidth, kHeight, c.targetWidth, c.targetHeight), c.result)
            << c.what;
        if (c.result != 1) {
            EXPECT_EQ(decoder.GetMainDataSize(), 0u) << c.what;
            continue;
        }
        fixtures::Bytes bgr;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(fixtures::DecodeJpegPicture(decoder.GetMainData(), bgr, width, height)) << c.what;
        EXPECT_EQ(width, c.targetWidth) << c.what;
        EXPECT_EQ(height, c.targetHeight) << c.what;
        // The middle pixel lies away from the borders, where scaling could disturb the colour. The
        // limits below are loose because JPEG does not keep exact values.
        const std::size_t middle = (static_cast<std::size_t>(height / 2) * width + width / 2) * 3;
        EXPECT_GT(bgr[middle], 200) << c.what;
        EXPECT_LT(bgr[middle + 1], 60) << c.what;
        EXPECT_LT(bgr[middle + 2], 60) << c.what;
    }
}

} // namespace
