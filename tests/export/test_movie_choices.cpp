// What the movie conversion decides before it converts: the output rates offered for a recording,
// the codec choice of each model, the part file names, which cameras render through a view and the
// size their pictures come out at.
#include "export/movie_choices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Labels(const std::vector<MovieRate>& rates) {
    std::string out;
    for (const MovieRate& rate : rates) {
        out += std::string(out.empty() ? "" : ",") + rate.label + "=" + std::to_string(rate.value);
    }
    return out;
}

TEST(MovieChoices, RatesOfferedByUnitAndRate) {
    struct Case {
        const char* what;
        WORD unit;
        unsigned rate;
        const char* rates;
    };
    const Case cases[] = {
        {"30 a second", 1, 30, "30コマ/秒=30,15コマ/秒=15,10コマ/秒=10,5コマ/秒=5,1コマ/秒=1"},
        {"above 30 a second", 1, 60, "30コマ/秒=30,15コマ/秒=15,10コマ/秒=10,5コマ/秒=5,1コマ/秒=1"},
        {"15 a second", 1, 15, "15コマ/秒=15,10コマ/秒=10,5コマ/秒=5,1コマ/秒=1"},
        {"29 a second", 1, 29, "15コマ/秒=15,10コマ/秒=10,5コマ/秒=5,1コマ/秒=1"},
        {"10 a second", 1, 14, "10コマ/秒=10,5コマ/秒=5,1コマ/秒=1"},
        {"5 a second", 1, 9, "5コマ/秒=5,1コマ/秒=1"},
        {"1 a second", 1, 4, "1コマ/秒=1"},
        {"rate 0", 1, 0, ""},
        {"2 a minute", 60, 2, "2コマ/分=2,1コマ/分=1"},
        {"30 a minute", 60, 30, "2コマ/分=2,1コマ/分=1"},
        {"1 a minute", 60, 1, "1コマ/分=1"},
        {"none a minute", 60, 0, ""},
        {"12 an hour", 3600, 12, "12コマ/時=12,6コマ/時=6"},
        {"6 an hour", 3600, 11, "6コマ/時=6"},
        {"3 an hour offers none", 3600, 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Labels(MovieRateList(c.unit, c.rate)), c.rates) << c.what;
    }
}

TEST(MovieChoices, CodecsByModel) {
    struct Case {
        int model;
        MovieCodecs codecs;
    };
    const Case cases[] = {
        {19, MovieCodecs::kH264},       {31, MovieCodecs::kH264},       {59, MovieCodecs::kH264},
        {63, MovieCodecs::kH264},       {35, MovieCodecs::kMotionJpeg}, {45, MovieCodecs::kMotionJpeg},
        {64, MovieCodecs::kMotionJpeg}, {22, MovieCodecs::kHidden},     {8, MovieCodecs::kHidden},
        {-1, MovieCodecs::kHidden},     {57, MovieCodecs::kHidden},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MovieCodecsOfModel(c.model), c.codecs) << c.model;
    }
}

TEST(MovieChoices, PartFilesAreNamedByPartAndCamera) {
    const CString folder = CString::FromUtf8("/tmp/out\\movies");
    const CString name = CString::FromUtf8("20240517_090000");
    EXPECT_EQ(MoviePartPath(folder, name, false, 0, 1), "/tmp/out/movies/20240517_090000_001.avi");
    EXPECT_EQ(MoviePartPath(folder, name, true, 0, 2), "/tmp/out/movies/20240517_090000_002_Camera1.avi");
    EXPECT_EQ(MoviePartPath(folder, name, true, 1, 12), "/tmp/out/movies/20240517_090000_012_Camera2.avi");
}

TEST(MovieChoices, PreviewsRenderTheProjectedCamerasOfTheScreenMode) {
    struct Case {
        const char* what;
        BYTE mode, front, t1, t2, flags;
    };
    const Case cases[] = {
        {"plain pictures", 4, 0, 0, 0, 0},
        {"projections of either camera", 0, 0, 6, 3, 3},
        {"ring and dome stay as recorded", 12, 0, 4, 5, 0},
        {"fisheye window: both cameras in the separate screens", 9, 0, 1, 1, 3},
        {"fisheye, camera 1 in front alone", 10, 0, 1, 1, 1},
        {"fisheye, camera 2 in front alone", 10, 1, 1, 1, 2},
        {"fisheye in the second area", 11, 1, 1, 1, 1},
        {"fisheye in the second area, camera 2", 11, 0, 1, 1, 2},
        {"fisheye in another mode", 12, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewRenderFlags(c.mode, c.front, c.t1, c.t2), c.flags) << c.what;
    }
}

TEST(MovieChoices, OutputSizesByDisplayType) {
    struct Case {
        const char* what;
        BYTE t;
        int w, h;
        MoviePictureSize size;
        bool reencoded;
    };
    const MoviePictureSize rendered{700, 500};
    const Case cases[] = {
        {"VR at 1280 x 720", 6, 1280, 720, {960, 720}, true},
        {"VR at 1920 x 1440", 14, 1920, 1440, {1440, 1080}, true},
        {"VR at 640 x 360", 6, 640, 360, {640, 480}, true},
        {"360 view", 7, 1280, 640, {1920, 960}, true},
        {"fisheye of the 360 group at 1920 x 1920", 9, 1920, 1920, {1536, 1080}, true},
        {"fisheye of the 360 group at 1024 x 1024", 10, 1024, 1024, {1024, 1024}, true},
        {"ring stays", 4, 1280, 720, {1280, 720}, false},
        {"dome stays", 5, 1280, 720, {1280, 720}, false},
        {"plain", 0, 640, 480, {640, 480}, false},
        {"panorama: the read-back", 3, 1280, 720, rendered, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportPictureSize(c.t, c.w, c.h, rendered), c.size) << c.what;
        EXPECT_EQ(ExportReencodes(c.t), c.reencoded) << c.what;
    }
}

TEST(MovieChoices, MotionJpegViewsByScreenModeAndTypes) {
    struct Case {
        const char* what;
        BYTE mode, types;
        int w, h;
        BYTE flags;
        MoviePictureSize main;
        bool subFourThree;
        MovieViewSetup setup;
    };
    const Case cases[] = {
        {"plain mode", 1, 0x66, 1280, 720, 0, {1280, 720}, false, MovieViewSetup::kNone},
        {"flat", 5, 0x02, 1280, 960, 1, {1280, 960}, false, MovieViewSetup::kNone},
        {"flat of a wide picture", 5, 0x02, 1280, 720, 1, {960, 720}, false, MovieViewSetup::kNone},
        {"VR", 14, 0x06, 1280, 720, 1, {960, 720}, false, MovieViewSetup::kVrTransform},
        {"VR of a small picture", 14, 0x0E, 640, 360, 1, {640, 480}, false, MovieViewSetup::kVrTransform},
        {"360", 13, 0x07, 1280, 640, 1, {1920, 960}, false, MovieViewSetup::kNone},
        {"group fisheye, large", 10, 0x09, 1920, 1920, 1, {1536, 1080}, false, MovieViewSetup::kQuarterTurn},
        {"group fisheye, low", 10, 0x0F, 640, 400, 1, {640, 480}, false, MovieViewSetup::kQuarterTurn},
        {"second camera projected", 12, 0x20, 1280, 720, 2, {1280, 720}, true, MovieViewSetup::kNone},
        {"ring second camera", 12, 0x40, 1280, 720, 0, {1280, 720}, false, MovieViewSetup::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MotionJpegViews views = MotionJpegViewsOf(c.mode, c.types, c.w, c.h);
        EXPECT_EQ(views.renderFlags, c.flags);
        EXPECT_EQ(views.mainSize, c.main);
        EXPECT_EQ(views.subFourThree, c.subFourThree);
        EXPECT_EQ(views.setup, c.setup);
    }
}

} // namespace
