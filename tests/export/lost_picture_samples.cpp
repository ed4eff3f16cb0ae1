/*
 * Turns a sample card's own frame index into expected results. ReadLayout fills a Layout in two
 * passes, block positions from a CFrameDecoder and then frame times from the CPlayData job;
 * StretchOf places a Case in it, and LostFrames or LostChunkFrames walk it for the frames that
 * stretch takes. PartLines and Frames turn such a set into text. After ReadLayout nothing here
 * reads the card: the Layout is the state passed on, and one frame number indexes all its vectors.
 */
#include "tests/export/lost_picture_samples.h"

#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/source_info.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/sample_card.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace lost_pictures {

// The two numbers are frame indexes into the first recording (inside, then key). StretchOf looks
// them up with at(), so a layout with fewer frames throws instead of giving a wrong stretch.
const Sample kSamples[2] = {
    {"WLM-34", fixtures::SampleCard::kWlmImage, 296, 300},
    {"VT-59", fixtures::SampleCard::kRawImage, 319, 330},
};

Layout ReadLayout(const std::string& path) {
    constexpr BYTE kType = CPlayData::kTypeRawNormal;
    Layout layout;
    CCardReader reader;
    CPlayData data;
    CSourceInfo info;
    EXPECT_EQ(info.ClassifySource(CString::FromUtf8(path)), 1);
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    EXPECT_EQ(data.RunJob(setup.jobType, setup.family), 1);
    // The empty Layout returned here has no frames, so the caller's test has already failed before
    // any lookup in it throws.
    if (data.GetNormalCount() == 0) {
        ADD_FAILURE() << path << " lists no recording";
        return layout;
    }
    {
        // The inner block destroys this decoder before the second job below runs on the same data
        // set.
        CFrameDecoder decoder;
        decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
        EXPECT_EQ(decoder.IndexRecordingData(), 1);
        layout.frames = decoder.GetFrameCount();
        layout.twoCameras = decoder.GetSubChannels() != 0;
        for (DWORD f = 0; f < layout.frames; ++f) {
            layout.lba[0].push_back(decoder.GetFrameLba(f));
            layout.size[0].push_back(decoder.GetFrameSize(f));
            layout.keyDistance[0].push_back(decoder.GetKeyDistance(f));
            layout.lba[1].push_back(decoder.GetSubLba(f));
            layout.size[1].push_back(decoder.GetSubSize(f));
            layout.keyDistance[1].push_back(decoder.GetSubKeyDistance(f));
        }
    }
    data.SelectRecording(kType, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(kType & 0xF0)), 1);
    data.StopBackgroundWork();
    for (DWORD f = 0; f < layout.frames; ++f) {
        EXPECT_TRUE(data.UpdateFrameTexts(f, kType)) << f;
        layout.times.push_back(data.GetFrameTime());
    }
    layout.start = data.GetStartTime(kType);
    layout.rate = data.GetFrameRate();
    return layout;
}

// The two-sector stretch from the block ends just before the picture's case begins (b to b+1, then
// b+2 to b+3). The longer ones from the block cover both places.
const Case kCases[7] = {
    {2, Place::kBlock},    {2, Place::kPicture},  {2, Place::kKeyHead},    {64, Place::kBlock},
    {64, Place::kKeyHead}, {1024, Place::kBlock}, {1024, Place::kKeyHead},
};

Stretch StretchOf(const Layout& layout, const Sample& sample, const Case& c) {
    if (c.place == Place::kKeyHead) {
        const DWORD block = layout.lba[0].at(sample.key);
        // For 64 sectors and a key block at 5000 this is 4938 to 5001. The block must be at least
        // sectors - 2, or the unsigned subtraction wraps.
        return Stretch{block + 2 - c.sectors, block + 1};
    }
    const DWORD first = layout.lba[0].at(sample.inside) + (c.place == Place::kPicture ? 2 : 0);
    return Stretch{first, first + c.sectors - 1};
}

std::string CaseName(const Case& c, const Stretch& stretch) {
    const char* place = c.place == Place::kBlock     ? " sectors from a frame's block inside a group, "
                        : c.place == Place::kPicture ? " sectors in a frame's picture inside a group, "
                                                     : " sectors up to a key frame's head, ";
    return std::to_string(c.sectors) + place + std::to_string(stretch.first) + "-" +
           std::to_string(stretch.last);
}

namespace {

std::set<DWORD> LostOf(const Layout& layout, const Stretch& stretch, int c, bool onFrameBlock) {
    const auto pictureLost = [&](DWORD g) {
        const DWORD frameBlock = layout.lba[0][g];
        const DWORD block = layout.lba[c][g];
        const DWORD bytes = layout.size[c][g];
        // The first test uses camera 0's block even when c is 1, because a frame's block stands
        // for both cameras there. The second covers c's own block and the SectorsFor(bytes)
        // sectors after it; absent or empty pictures are skipped.
        return (onFrameBlock && frameBlock != CFrameDecoder::kNone &&
                stretch.Holds(frameBlock, frameBlock)) ||
               (block != CFrameDecoder::kNone && bytes != 0 && bytes != CFrameDecoder::kNone &&
                stretch.Holds(block, block + SectorsFor(bytes)));
    };
    std::set<DWORD> lost;
    for (DWORD f = 0; f < layout.frames; ++f) {
        const WORD distance = layout.keyDistance[c][f];
        // A picture needs every one since its key frame: frame 10 with distance 3 is lost if any
        // of 7 to 10 is hit. Without a usable distance the frame is judged alone.
        const DWORD key = distance == CFrameDecoder::kNoKeyDistance || distance > f ? f : f - distance;
        for (DWORD g = key; g <= f; ++g) {
            if (pictureLost(g)) {
                lost.insert(f);
                break;
            }
        }
    }
    return lost;
}

} // namespace

std::set<DWORD> LostFrames(const Layout& layout, const Stretch& stretch, int c) {
    return LostOf(layout, stretch, c, true);
}

std::set<DWORD> LostChunkFrames(const Layout& layout, const Stretch& stretch, int c) {
    return LostOf(layout, stretch, c, false);
}

std::string PartLines(const Layout& layout, const std::set<DWORD>& frames, const char* label) {
    std::string text;
    for (auto at = frames.begin(); at != frames.end();) {
        const DWORD first = *at;
        DWORD last = first;
        // The set is sorted, so a run goes on while the next number is one higher: {5, 6, 7, 9}
        // gives two lines, 5 to 7 and 9 to 9.
        for (++at; at != frames.end() && *at == last + 1; ++at) {
            last = *at;
        }
        char seconds[32];
        // Both ends count, so 45 frames at rate 30 print 1.5. The closing time printed is when the
        // last frame starts.
        std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(last - first + 1) / layout.rate);
        text += "\n常時録画 " + layout.start.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（" + label + "：" +
                layout.times[first].Format("%H:%M:%S").ToUtf8() + "～" +
                layout.times[last].Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）";
    }
    return text;
}

std::string Frames(const std::set<DWORD>& frames) {
    std::string text;
    for (const DWORD f : frames) {
        text += std::to_string(f) + " ";
    }
    return text;
}

} // namespace lost_pictures
