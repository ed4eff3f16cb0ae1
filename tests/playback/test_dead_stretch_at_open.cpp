// A recording on a bundled sample card that holds a stretch the drive cannot read from before the
// card is opened: the frame index passes the stretch as the damaged-run reader does and finds the
// frames after it. A jump past the stretch shows the frame the intact card shows there, the index
// workers place every frame after it as on the intact card, a frame inside it is the only one that
// cannot be had, and the failed reads of the whole open and of the walks over the stretch stay a
// few hundred.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/playback/frame_decoder_support.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dead_stretch_at_open_test {

using fixtures::FailingSectors;
using fixtures::SampleCard;

// What the open and the walks over one dead stretch may cost in failed reads.
constexpr int kMostFailedReads = 300;

// A frame's index entries, and the pictures the seek onto it shows (0 without one).
struct Frame {
    DWORD lba = 0;
    DWORD size = 0;
    DWORD subLba = 0;
    DWORD subSize = 0;
    DWORD audioLba = 0;
    std::uint64_t main = 0;
    std::uint64_t sub = 0;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << "{lba " << f.lba << " size " << f.size << " sub " << f.subLba << "/" << f.subSize
               << " audio " << f.audioLba << " pictures " << f.main << "/" << f.sub << "}";
}

// One case: a recording of a sample and the part of it the drive cannot read.
struct Case {
    const char* what;
    const char* image;
    bool event = false;
    int recording = 0;
    // The frames whose units the stretch covers, from the first's block to the block after the
    // last; or, with firstLost < 0, the recording's first sectors (count of them).
    long long firstLost = 0;
    long long lastLost = 0;
    DWORD headSectors = 0;
    // Frames a jump must reach as on the intact card.
    std::vector<long long> jumps;
};

class DeadStretchAtOpen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Image(SampleCard::kRawImage)) ||
            !std::filesystem::exists(Image(SampleCard::kWlmImage))) {
            GTEST_SKIP() << "the sample cards are not built";
        }
    }

    static std::string Image(const char* name) { return fixtures::SampleCardFolder() + "/" + name; }

    // The card listed and the case's recording opened in a decoder.
    struct Opened {
        CCardReader reader;
        CPlayData data;
        CFrameDecoder decoder;
        BYTE open = 0;
    };

    static void OpenRecording(const Case& c, Opened& opened) {
        opened.data.SetRawSourceInfo(CString::FromUtf8(Image(c.image)), 1, CRawCardData::kCardSource,
                                     &opened.reader);
        ASSERT_EQ(opened.data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        const CRawCardData& card = opened.data.GetRawCard();
        const CUnitArray<CQLRecList>& list = c.event ? card.GetEventList() : card.GetNormalList();
        ASSERT_GT(list.GetSize(), c.recording);
        ASSERT_TRUE(opened.decoder.AttachRecording(list.GetAt(c.recording), &opened.reader));
        opened.open = opened.decoder.OpenRecording(0);
    }

    static Frame Entries(const CFrameDecoder& d, long long i) {
        return {d.GetFrameLba(i), d.GetFrameSize(i), d.GetSubLba(i), d.GetSubSize(i), d.GetAudioLba(i), 0, 0};
    }

    // Seeks onto frame i with each camera: its entries and pictures, or nothing when a seek fails.
    static std::optional<Frame> SeekOnto(CFrameDecoder& d, long long i) {
        long long at = i;
        if (d.SeekFrame(at, CFrameDecoder::kFlagOneCamera) != 1 || at != i || d.GetMainDataSize() == 0) {
            return std::nullopt;
        }
        Frame frame = Entries(d, i);
        frame.main = decoder_tests::HashBytes(d.GetMainData());
        if (d.GetSubChannels() != 0) {
            at = i;
            if (d.SeekFrame(at, CFrameDecoder::kFlagOneCamera | 1) != 1 || at != i ||
                d.GetSubDataSize() == 0) {
                return std::nullopt;
            }
            frame.sub = decoder_tests::HashBytes(d.GetSubData());
        }
        return frame;
    }
};

TEST_F(DeadStretchAtOpen, EveryFrameAfterTheStretchIsFoundAndShownAsOnTheIntactCard) {
    const Case cases[] = {
        {"VT-59 continuous 1, frames 319-325",
         SampleCard::kRawImage,
         false,
         0,
         319,
         325,
         0,
         {276, 345, 414, 435, 449}},
        {"WLM-34 continuous 1, frames 300-303",
         SampleCard::kWlmImage,
         false,
         0,
         300,
         303,
         0,
         {310, 400, 500, 590}},
        {"WLM-34 event 1, frames 50-53 at its trigger",
         SampleCard::kWlmImage,
         true,
         0,
         50,
         53,
         0,
         {55, 60, 90}},
        {"WLM-34 continuous 2, its first 1,024 sectors", SampleCard::kWlmImage, false, 1, -1, -1, 1024, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The intact card: where the frames lie and what the jumps show.
        Opened intact;
        OpenRecording(c, intact);
        ASSERT_EQ(intact.open, 1);
        CFrameDecoder& healthy = intact.decoder;
        ASSERT_TRUE(decoder_tests::IndexEverything(healthy));
        const long long frames = healthy.GetFrameCount();
        DWORD first = 0;
        DWORD last = 0;
        if (c.firstLost >= 0) {
            ASSERT_LT(c.lastLost + 1, frames);
            first = healthy.GetFrameLba(c.firstLost);
            last = healthy.GetFrameLba(c.lastLost + 1) - 1;
        } else {
            first = healthy.GetArea(0).GetFirstSector();
            last = first + c.headSectors - 1;
        }
        ASSERT_LT(first, last);
        // The frames the stretch leaves whole (every block and the sound outside it), and the jumps:
        // for the lost start, the first few whole frames and one in the middle.
        const auto outside = [&](long long f) {
            const DWORD lba = healthy.GetFrameLba(f);
            const DWORD next =
                f + 1 < frames ? healthy.GetFrameLba(f + 1) : healthy.GetArea(0).GetLastSector();
            return lba > last || next <= first;
        };
        std::vector<long long> jumps = c.jumps;
        if (c.firstLost < 0) {
            long long f = 0;
            // The first key frame after it: the frames before, whose key frame it holds, cannot be
            // decoded.
            while (f < frames && !(outside(f) && healthy.GetKeyDistance(f) == 0)) {
                ++f;
            }
            ASSERT_LT(f + 30, frames);
            jumps = {f, f + 1, f + 30, frames / 2};
        }
        std::map<long long, Frame> shown;
        for (const long long f : jumps) {
            const std::optional<Frame> frame = SeekOnto(healthy, f);
            ASSERT_TRUE(frame) << f;
            shown[f] = *frame;
        }
        std::vector<Frame> placed;
        for (long long f = 0; f < frames; ++f) {
            placed.push_back(Entries(healthy, f));
        }

        // The card worn so before it is opened.
        FailingSectors failing(Image(c.image), first, last, EIO);
        Opened worn;
        OpenRecording(c, worn);
        ASSERT_EQ(worn.open, 1) << "the recording opens";
        CFrameDecoder& decoder = worn.decoder;
        // A recording whose start the card cannot give is listed from its first frame it gives:
        // its frames are the intact card's from there on, as many as the card gives to its end.
        const long long shift = static_cast<long long>(decoder.GetArea(0).GetFirstFrameId()) -
                                static_cast<long long>(healthy.GetArea(0).GetFirstFrameId());
        ASSERT_EQ(decoder.GetFrameCount(), frames - shift);
        if (c.firstLost >= 0) {
            ASSERT_EQ(shift, 0);
        } else {
            ASSERT_GT(shift, 0);
            ASSERT_LE(shift, jumps[0]) << "the frames listed begin past the first the card gives whole";
        }
        for (const long long f : jumps) {
            SCOPED_TRACE("jump to " + std::to_string(f - shift));
            const std::optional<Frame> frame = SeekOnto(decoder, f - shift);
            ASSERT_TRUE(frame) << "the jump is refused";
            EXPECT_EQ(*frame, shown[f]);
        }
        if (c.firstLost >= 0) {
            // A frame inside the stretch cannot be had; the jumps after it still land.
            EXPECT_FALSE(SeekOnto(decoder, (c.firstLost + c.lastLost) / 2));
            for (const long long f : jumps) {
                EXPECT_TRUE(SeekOnto(decoder, f)) << f;
            }
        }
        // The workers place every frame the stretch leaves whole, as on the intact card.
        ASSERT_TRUE(decoder_tests::IndexEverything(decoder));
        int misplaced = 0;
        for (long long f = shift; f < frames; ++f) {
            if (outside(f) && !(Entries(decoder, f - shift) == placed[f]) && ++misplaced <= 5) {
                ADD_FAILURE() << "frame " << f - shift << ": " << Entries(decoder, f - shift)
                              << " instead of " << placed[f];
            }
        }
        EXPECT_EQ(misplaced, 0);
        // So does the complete index that the reports and outputs read, on a decoder of its own (it
        // places the first camera's frames and the sound).
        CFrameDecoder complete;
        const CRawCardData& card = worn.data.GetRawCard();
        ASSERT_TRUE(complete.AttachRecording(
            (c.event ? card.GetEventList() : card.GetNormalList()).GetAt(c.recording), &worn.reader));
        ASSERT_EQ(complete.OpenRecording(0), 1);
        ASSERT_EQ(complete.IndexRecordingData(0), 1);
        misplaced = 0;
        for (long long f = shift; f < frames; ++f) {
            const long long k = f - shift;
            const bool same = complete.GetFrameLba(k) == placed[f].lba &&
                              complete.GetFrameSize(k) == placed[f].size &&
                              complete.GetAudioLba(k) == placed[f].audioLba;
            if (outside(f) && !same && ++misplaced <= 5) {
                ADD_FAILURE() << "complete index, frame " << k << ": " << Entries(complete, k)
                              << " instead of " << placed[f];
            }
        }
        EXPECT_EQ(misplaced, 0);
        EXPECT_GT(failing.FailedReads(), 0);
        EXPECT_LE(failing.FailedReads(), kMostFailedReads);
    }
}

} // namespace dead_stretch_at_open_test
