// The pictures of a recording over a wrapped ring's end, wherever the ring's end falls in it (every
// place of the table: only its start headers before the end with every frame at the ring's start,
// after a frame of either camera, only its end headers at the ring's start, unused sectors before
// the end, the writer's own wraps; both rings, one and two cameras, one and two passes), are those
// of the same recording laid out unwrapped: the data-reading job opens it, and every frame shows
// the same main and second-camera pictures in play of every camera, in the single view of each
// camera, and in what the converters and backups decode of it.
#include "loading/card_reader.h"
#include "playback/frame_picture.h"
#include "playback/play_data.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/ring_end_places.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/playback/play_data_support.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A picture's bytes as a hash; 0 for none.
std::size_t HashOf(std::span<const BYTE> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::size_t HashOf(const std::shared_ptr<const CFramePicture>& picture) {
    return picture ? HashOf(picture->GetBytes()) : 0;
}

// The planes of a decoded 4:2:0 picture as one hash; 0 for none.
std::size_t HashOf(const AVFrame* picture) {
    if (picture == nullptr) {
        return 0;
    }
    std::vector<BYTE> bytes;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? picture->width : (picture->width + 1) / 2;
        const int height = plane == 0 ? picture->height : (picture->height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            const BYTE* row =
                picture->data[plane] + static_cast<std::ptrdiff_t>(y) * picture->linesize[plane];
            bytes.insert(bytes.end(), row, row + width);
        }
    }
    return HashOf(bytes);
}

// What each way of showing or converting the recording gives of every frame, in the frames' order.
struct ShownPictures {
    BYTE opened = 0;
    DWORD frames = 0;
    std::vector<std::size_t> allMain;    // play of every camera: the main picture
    std::vector<std::size_t> allSub;     // and the second camera's
    std::vector<std::size_t> oneMain;    // the single view of the main camera
    std::vector<std::size_t> oneSub;     // the single view of the second camera
    std::vector<std::size_t> exportMain; // the AVI backup's decode of the main camera
    std::vector<std::size_t> exportBoth; // the stills' decode of every camera after a jump
};

std::string Differ(const char* what, const std::vector<std::size_t>& got,
                   const std::vector<std::size_t>& want) {
    std::ostringstream out;
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            out << what << ": frame " << i << (got[i] == 0 ? " shows no picture" : " shows another picture")
                << (want[i] == 0 ? " where the unwrapped card shows none" : "") << "; ";
        }
    }
    if (got.size() != want.size()) {
        out << what << ": " << got.size() << " frames, " << want.size() << " wanted; ";
    }
    return out.str();
}

// Every way of showing the recording, frame by frame.
std::string DifferAll(const ShownPictures& got, const ShownPictures& want) {
    return Differ("every camera, main", got.allMain, want.allMain) +
           Differ("every camera, second camera", got.allSub, want.allSub) +
           Differ("single view, main", got.oneMain, want.oneMain) +
           Differ("single view, second camera", got.oneSub, want.oneSub) +
           Differ("decode for the backup", got.exportMain, want.exportMain) +
           Differ("decode of every camera after a jump", got.exportBoth, want.exportBoth);
}

// With bad, reads of that card sector fail from before the open (beforeOpen) or from after the
// lists' load on.
ShownPictures PicturesOf(const fixtures::RingEndCard& card, const fixtures::RingEndCase& c, std::uint32_t bad = 0,
                         bool beforeOpen = false) {
    ShownPictures shown;
    std::optional<fixtures::FailingSectors> failing;
    if (bad != 0 && beforeOpen) {
        failing.emplace(card.card->path(), bad, bad, EIO);
    }
    // The data set reads through its reader until it closes: the reader goes last.
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card.card->path()), 1, CRawCardData::kCardSource, &reader);
    if (data.LoadListsRaw() != 1) {
        ADD_FAILURE() << "the lists of " << card.card->path() << " do not load";
        return shown;
    }
    if (bad != 0 && !beforeOpen) {
        failing.emplace(card.card->path(), bad, bad, EIO);
    }
    const BYTE type = c.eventRing ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal;
    const auto index = static_cast<WORD>(card.overEnd);
    shown.opened = static_cast<BYTE>(play_tests::Open(data, type, index));
    if (shown.opened != 1) {
        return shown;
    }
    data.SetScaleMask(3);
    shown.frames = data.GetFrameCount();
    const bool sub = data.GetChannelCount() != 0;
    for (DWORD f = 0; f < shown.frames; ++f) {
        DWORD at = f;
        const bool moved =
            f == 0 ? data.SeekFrameAllCameras(at, type, 0) : data.StepFrameAllCameras(at, type, 0);
        const bool here = moved && at == f;
        shown.allMain.push_back(here ? HashOf(data.GetFrameBitmap()) : 0);
        if (sub) {
            shown.allSub.push_back(here ? HashOf(data.GetSubPictureBitmap(0)) : 0);
        }
    }
    for (BYTE row = 0; row <= (sub ? 1 : 0); ++row) {
        std::vector<std::size_t>& into = row == 0 ? shown.oneMain : shown.oneSub;
        for (DWORD f = 0; f < shown.frames; ++f) {
            DWORD at = f;
            const bool moved =
                f == 0 ? data.SeekFrameOneCamera(at, type, row) : data.StepFrameOneCamera(at, type, row);
            const bool here = moved && at == f;
            into.push_back(!here      ? 0
                           : row == 0 ? HashOf(data.GetFrameBitmap())
                                      : HashOf(data.GetSubPictureBitmap(0)));
        }
    }
    data.StopBackgroundWork();
    for (DWORD f = 0; f < shown.frames; ++f) {
        data.UpdateFrameTextsResult(f, type);
        const AVFrame* picture = nullptr;
        const int decoded = data.DecodeFramePictureForExport(f, type, picture);
        shown.exportMain.push_back(decoded != 1         ? 0
                                   : picture != nullptr ? HashOf(picture)
                                                        : HashOf(data.GetFrameBitmap()));
    }
    for (DWORD f = 0; f < shown.frames; ++f) {
        const int decoded = data.DecodeFrameAllCamerasForExport(f, type, 0x03);
        shown.exportBoth.push_back(decoded != 1 ? 0 : HashOf(data.GetFrameBitmap()));
        if (sub) {
            shown.exportBoth.push_back(decoded != 1 ? 0 : HashOf(data.GetSubPictureBitmap(0)));
        }
    }
    data.CloseRecording();
    return shown;
}

TEST(RingEndPictures, TheRecordingOverTheRingsEndShowsTheUnwrappedCardsPicturesOfBothCameras) {
    for (const fixtures::RingEndCase& c : fixtures::RingEndCases()) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        const fixtures::RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
        const std::vector<bool>& partial =
            c.eventRing ? cards.wrapped.eventPartial : cards.wrapped.normalPartial;
        ASSERT_GE(cards.wrapped.overEnd, 0);
        ASSERT_FALSE(partial.at(static_cast<std::size_t>(cards.wrapped.overEnd)));
        const ShownPictures got = PicturesOf(cards.wrapped, c);
        const ShownPictures want = PicturesOf(cards.unwrapped, c);
        ASSERT_EQ(want.opened, 1);
        ASSERT_EQ(want.frames, static_cast<DWORD>(c.frames));
        ASSERT_EQ(want.oneSub.size(), c.cameras == 2 ? want.frames : 0u);
        EXPECT_EQ(got.opened, 1) << "the data-reading job does not open the recording over the ring's end";
        if (got.opened != 1) {
            continue;
        }
        EXPECT_EQ(got.frames, want.frames);
        // The unwrapped card shows a picture of every frame in every way: a picture the wrapped card
        // lacks is no picture the card lost.
        for (const std::vector<std::size_t>* pictures :
             {&want.allMain, &want.allSub, &want.oneMain, &want.oneSub, &want.exportMain, &want.exportBoth}) {
            for (std::size_t f = 0; f < pictures->size(); ++f) {
                ASSERT_NE((*pictures)[f], 0u) << "the unwrapped card shows no picture of frame " << f;
            }
        }
        EXPECT_EQ(DifferAll(got, want), "");
        play_tests::DrainQueue();
    }
}

// A bad sector on the head block of the last frame unit before the ring's end, where the recorder
// left sectors unused before the end (the second wrap finds the first pass's records there), costs
// the views and the export decodes of the wrapped card the pictures it costs the same recording laid
// out unwrapped, before the open and after the load: no other area's block stands in for it.
TEST(RingEndPictures, ABadHeadBlockBeforeTheRingsEndCostsThePicturesItCostsTheUnwrappedCard) {
    int cases = 0;
    for (const fixtures::RingEndCase& c : fixtures::RingEndCases()) {
        if (c.unused == 0) {
            continue;
        }
        fixtures::TempDir dir;
        const fixtures::RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
        const auto overOf = [&](const fixtures::RingEndCard& card) -> const fixtures::RecordedAreaPlace& {
            return (c.eventRing ? card.events : card.normal).at(static_cast<std::size_t>(card.overEnd));
        };
        // The last unit before the end, and the same unit on the unwrapped card.
        const fixtures::RecordedAreaPlace& wrappedOver = overOf(cards.wrapped);
        const fixtures::RecordedAreaPlace& unwrappedOver = overOf(cards.unwrapped);
        ASSERT_EQ(wrappedOver.frames.size(), unwrappedOver.frames.size()) << c.what;
        std::uint32_t bad = 0;
        std::uint32_t unwrappedBad = 0;
        for (std::size_t i = 0; i < wrappedOver.frames.size(); ++i) {
            if (wrappedOver.frames[i].head > wrappedOver.firstSector) {
                bad = wrappedOver.frames[i].head;
                unwrappedBad = unwrappedOver.frames[i].head;
            }
        }
        if (bad == 0) {
            continue;
        }
        const ShownPictures intact = PicturesOf(cards.unwrapped, c);
        for (const bool beforeOpen : {true, false}) {
            SCOPED_TRACE(c.what + (beforeOpen ? ", bad before the open" : ", bad after the load"));
            ++cases;
            const ShownPictures got = PicturesOf(cards.wrapped, c, bad, beforeOpen);
            const ShownPictures want = PicturesOf(cards.unwrapped, c, unwrappedBad, beforeOpen);
            ASSERT_EQ(want.opened, 1);
            EXPECT_EQ(got.opened, 1);
            EXPECT_EQ(got.frames, want.frames);
            EXPECT_EQ(DifferAll(got, want), "");
            // The bad sector costs the unwrapped card pictures: the comparison is of a loss.
            EXPECT_NE(DifferAll(want, intact), "");
            play_tests::DrainQueue();
        }
    }
    // Both rings, one and two cameras, the first and the second wrap: after frame 4, after the second
    // camera's frame 0, before end headers at the ring's start; each bad before the open and after.
    EXPECT_EQ(cases, 2 * 16);
}

} // namespace
