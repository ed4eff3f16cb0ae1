// The data set's own state: pictures published so that one being painted is never freed or
// rewritten, bitmaps built from pixels that hold more or less than the picture, the 16-split tile
// map, where the source lives and the pulse divisor of each family.
#include "playback/play_data.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Three bytes a pixel and no padding between rows, the layout PackedRows gives back, so a result
// can be compared with the whole vector. The cast widens the product before it is multiplied out.
std::vector<BYTE> Filled(int width, int height, BYTE value) {
    return std::vector<BYTE>(static_cast<std::size_t>(width) * height * 3, value);
}

TEST(PlayDataPictures, APaintedPictureStaysWholeWhileTheNextIsBuilt) {
    CPlayData data;
    const std::vector<BYTE> first = Filled(64, 48, 11);
    ASSERT_TRUE(data.SetMainPicture(first, 64, 48));
    // Holding this shared pointer stands for a paint in progress: each later build has to go into
    // other memory while it is held.
    const std::shared_ptr<const CFramePicture> painted = data.GetFrameBitmap();
    ASSERT_TRUE(painted);
    // Ten builds with the values 20 to 29. None equals 11, so a single write into the held picture
    // would show, and the last build leaves 29 as the current picture.
    for (BYTE v = 20; v < 30; ++v) {
        data.SetMainPicture(Filled(64, 48, v), 64, 48);
    }
    EXPECT_EQ(painted->PackedRows(), first) << "the held picture was written";
    EXPECT_EQ(data.GetFrameBitmap()->PackedRows(), Filled(64, 48, 29));
    // The data set lets go of its own references here; the picture lives on through the painter's
    // pointer alone.
    data.ReleasePictures();
    EXPECT_FALSE(data.HasFrame());
    EXPECT_EQ(painted->PackedRows(), first) << "the held picture was freed";
}

TEST(PlayDataPictures, APainterNeverSeesAPictureHalfBuilt) {
    CPlayData data;
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    // A picture has to be published before the thread starts, because the painter uses the pointer
    // without a null check.
    data.SetMainPicture(Filled(kWidth, kHeight, 0), kWidth, kHeight);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> painted{0};
    std::thread painter([&] {
        while (!done.load()) {
            const std::shared_ptr<const CFramePicture> picture = data.GetFrameBitmap();
            const std::span<const BYTE> bytes = picture->GetBytes();
            const BYTE first = bytes[0];
            for (int y = 0; y < kHeight; ++y) {
                const BYTE* row = bytes.data() + picture->GetStride() * static_cast<std::size_t>(y);
                // Every build fills its picture with one value, so a byte that differs from the
                // first means two builds are mixed. Only the 160 * 3 = 480 pixel bytes of a row
                // are compared; the step from row to row is the stride, which may be longer.
                if (std::any_of(row, row + kWidth * 3, [first](BYTE b) { return b != first; })) {
                    ++torn;
                    break;
                }
            }
            ++painted;
        }
    });
    // Builds go on until the painter has looked at a good number of pictures.
    for (int n = 1; n < 2000 || painted.load() < 200; ++n) {
        data.SetMainPicture(Filled(kWidth, kHeight, static_cast<BYTE>(n)), kWidth, kHeight);
    }
    // The flag must be set before the join, or the painter would loop for ever.
    done = true;
    painter.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(PlayDataPictures, BitmapRowsArePaddedAndTakeOnlyWhatThePixelsHold) {
    struct Case {
        const char* what;
        int width, height;
        std::size_t pixelBytes;
        std::size_t stride;
    };
    // The stride is width * 3 rounded up to a multiple of 4: 15 becomes 16, while 12 and 24 stay.
    // The 22 bytes are one row of 15 and 7 bytes of the next.
    for (const Case& c :
         {Case{"a whole picture of odd width", 5, 3, 45, 16},
          Case{"pixels of one and a half rows", 5, 3, 22, 16},
          Case{"more pixels than the picture", 4, 2, 100, 12}, Case{"no pixels", 8, 2, 0, 24}}) {
        std::vector<BYTE> pixels(c.pixelBytes);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Values start at 1 and reach 100 at most, so no given byte can be mistaken for the 0
            // expected where pixels ran out.
            pixels[i] = static_cast<BYTE>(i + 1);
        }
        CPlayData data;
        data.SetSubPicture(pixels, 3, c.width, c.height);
        const std::shared_ptr<const CFramePicture> picture = data.GetSubPictureBitmap(3);
        ASSERT_TRUE(picture) << c.what;
        EXPECT_EQ(picture->GetStride(), c.stride) << c.what;
        ASSERT_EQ(picture->GetBytes().size(), c.stride * static_cast<std::size_t>(c.height)) << c.what;
        const std::vector<BYTE> packed = picture->PackedRows();
        for (std::size_t i = 0; i < packed.size(); ++i) {
            // With 22 bytes given for a 5 x 3 picture, bytes 0 to 21 are copied and 22 to 44 must
            // be 0.
            EXPECT_EQ(packed[i], i < pixels.size() ? pixels[i] : 0) << c.what << " byte " << i;
        }
    }
}

TEST(PlayDataPictures, TileMapRotatesAndClosingResetsIt) {
    CPlayData data;
    for (BYTE i = 0; i < 16; ++i) {
        EXPECT_EQ(data.GetTileSlot(i), i);
    }
    data.RotateTileSlots(14, 3);
    for (BYTE i = 0; i < 16; ++i) {
        // This rotation moves each slot on by one, and slot 15 wraps round to 0.
        EXPECT_EQ(data.GetTileSlot(i), (i + 1) % 16);
    }
    data.CloseRecording();
    EXPECT_EQ(data.GetTileSlot(5), 5);
}

TEST(PlayDataSource, TheSourceLiesOnTheVolumeItsRootIsIn) {
    fixtures::TempDir dir;
    const std::string root = dir.path() + "/card";
    CPlayData data;
    data.SetFileSourceInfo(CString::FromUtf8(root), 0, 0, 0, 1, 0);
    struct Case {
        std::string mount;
        bool on;
    };
    // A mount matches only at a path boundary: "/car" is a leading part of the text "/card" but
    // not a folder above it, and "/cardx" is a different folder. A slash at the end of the mount
    // makes no difference.
    for (const Case& c : {Case{dir.path(), true}, Case{dir.path() + "/", true}, Case{root, true},
                          Case{root + "x", false}, Case{dir.path() + "/car", false}, Case{"", false}}) {
        EXPECT_EQ(data.IsSourceOnDrives(CString::FromUtf8(c.mount)), c.on) << c.mount;
    }
}

TEST(PlayDataSource, PulseDivisorOfEachFamily) {
    struct Case {
        const char* what;
        const char* setIni;
        BYTE divisor;
    };
    for (const Case& c : {Case{"one pulse a turn counts as two", "CARPULSETYPE=6\r\n", 2},
                          Case{"eight pulses a turn", "CARPULSETYPE=2\r\n", 8}}) {
        fixtures::TempDir dir;
        fixtures::FileCardFolder folder(dir.path());
        folder.MakeFolders();
        folder.WriteSetIni(8);
        {
            // Append mode keeps the settings WriteSetIni wrote. The file is closed before the job
            // runs, so that the buffered line is on disk when the folder is read.
            std::FILE* file = std::fopen(dir.file("config/set.ini").c_str(), "ab");
            ASSERT_NE(file, nullptr);
            std::fputs(c.setIni, file);
            std::fclose(file);
        }
        CPlayData data;
        data.SetFileSourceInfo(CString::FromUtf8(dir.path()), 0, 0, 0, 0, 0);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyFile), 1) << c.what;
        EXPECT_EQ(data.GetPulseDivisor(kFamilyFile), c.divisor) << c.what;
        // A family that is neither raw nor file gets 1, whatever the loaded settings say.
        EXPECT_EQ(data.GetPulseDivisor(0x30), 1) << c.what;
    }
}

} // namespace
