// Every skin picture the windows draw exists, at the size it is drawn.
#include "platform/ui/png_resource.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace skin_images_test {

struct Picture {
    UINT id;
    int width;
    int height;
};

// Runs of consecutive resource numbers that share one size.
struct Run {
    UINT first;
    UINT count;
    int width;
    int height;
};

std::vector<Picture> Expand(std::initializer_list<Run> runs) {
    std::vector<Picture> out;
    for (const Run& run : runs) {
        for (UINT i = 0; i < run.count; ++i) {
            out.push_back({run.first + i, run.width, run.height});
        }
    }
    return out;
}

// The pictures whose sizes the windows fix: faces, video placeholders, side panes, panels,
// sliders, the controls the layouts place, lamps, the display-mode chooser and the schedule cells.
const std::vector<Picture> kFixedSizes = Expand({
    {40000, 2, 1024, 768}, {40002, 1, 16, 16},    {40004, 1, 653, 15},  {40005, 1, 13, 15},
    {40006, 1, 66, 15},    {40007, 1, 480, 15},   {40010, 1, 640, 480}, {40011, 1, 320, 240},
    {40012, 1, 160, 120},  {40013, 1, 1000, 480}, {40014, 1, 640, 270}, {40015, 1, 485, 690},
    {40016, 1, 243, 345},  {40020, 9, 173, 185}, // 40020 ... 40028
    {40029, 1, 139, 121},  {40034, 1, 173, 185},  {40035, 1, 139, 121}, {40036, 1, 173, 185},
    {40040, 2, 351, 330},  {40042, 4, 351, 330}, // 40042 ... 40045
    {40048, 1, 196, 185},  {40049, 1, 303, 290},  {40050, 1, 196, 185}, {40051, 1, 351, 330},
    {40070, 2, 25, 24},    {40250, 4, 54, 24},    {40260, 4, 54, 24},   {40270, 4, 54, 24},
    {40280, 4, 54, 24},    {40290, 4, 54, 24},    {40300, 4, 54, 24},   {40310, 4, 54, 24},
    {40510, 4, 103, 23},   {40520, 3, 103, 23},   {40530, 4, 77, 23},   {40540, 3, 77, 23},
    {40550, 2, 130, 23},   {40560, 3, 130, 23},   {40570, 5, 103, 21},  {40580, 5, 103, 21},
    {40590, 5, 103, 21},   {40600, 1, 112, 21},   {40610, 3, 315, 23},  {40620, 4, 18, 23},
    {40630, 4, 18, 20},    {40640, 4, 18, 23},    {40660, 3, 69, 24},   {40670, 1, 59, 14},
    {40671, 2, 69, 24},    {40673, 2, 14, 14},    {40675, 2, 17, 16},   {40677, 2, 34, 18},
    {40679, 2, 18, 18},    {40681, 2, 34, 18},    {40700, 1, 601, 603}, {40701, 1, 601, 418},
    {40810, 3, 572, 82},   {40820, 3, 572, 82},   {40830, 3, 572, 82},  {40840, 3, 572, 82},
    {40850, 3, 572, 82},   {40860, 3, 572, 82},   {40870, 3, 572, 82},  {40880, 3, 14, 13},
});

// Pictures of controls that the window's template places; they only have to exist.
const std::vector<Picture> kPlacedByTemplate = Expand({
    {40060, 4, 0, 0}, {40100, 4, 0, 0}, {40110, 4, 0, 0}, {40120, 4, 0, 0}, {40130, 4, 0, 0},
    {40140, 4, 0, 0}, {40150, 4, 0, 0}, {40160, 4, 0, 0}, {40170, 4, 0, 0}, {40180, 4, 0, 0},
    {40190, 4, 0, 0}, {40200, 4, 0, 0}, {40210, 4, 0, 0}, {40220, 4, 0, 0}, {40230, 4, 0, 0},
    {40240, 4, 0, 0}, {40244, 4, 0, 0}, {40321, 3, 0, 0}, {40330, 3, 0, 0}, {40340, 4, 0, 0},
    {40350, 3, 0, 0}, {40360, 3, 0, 0}, {40370, 3, 0, 0}, {40380, 3, 0, 0}, {40390, 3, 0, 0},
    {40400, 4, 0, 0}, {40410, 4, 0, 0}, {40420, 4, 0, 0}, {40430, 4, 0, 0}, {40440, 4, 0, 0},
    {40450, 3, 0, 0}, {40460, 4, 0, 0}, {40470, 4, 0, 0}, {40480, 4, 0, 0}, {40650, 4, 0, 0},
    {40654, 3, 0, 0}, {40657, 3, 0, 0}, {40663, 3, 0, 0}, {40800, 3, 0, 0},
});

TEST(SkinImages, EveryPictureExistsAtItsSize) {
    for (const Picture& picture : kFixedSizes) {
        SCOPED_TRACE(picture.id);
        const QImage image = LoadPngResource(picture.id);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), picture.width);
        EXPECT_EQ(image.height(), picture.height);
    }
    for (const Picture& picture : kPlacedByTemplate) {
        SCOPED_TRACE(picture.id);
        EXPECT_FALSE(LoadPngResource(picture.id).isNull());
    }
}

TEST(SkinImages, ImagesOfOneControlShareTheirSize) {
    for (UINT base : {40100u, 40150u, 40244u, 40321u, 40340u, 40410u, 40650u, 40060u, 40800u, 40880u}) {
        SCOPED_TRACE(base);
        const QSize size = LoadPngResource(base).size();
        EXPECT_EQ(LoadPngResource(base + 1).size(), size);
        EXPECT_EQ(LoadPngResource(base + 2).size(), size);
    }
}

TEST(SkinImages, ValuePanelsThatTheProgramLacksAreMissing) {
    // The value panel table names two pictures that are not among the program's images.
    EXPECT_TRUE(LoadPngResource(40032).isNull());
    EXPECT_TRUE(LoadPngResource(40037).isNull());
    EXPECT_TRUE(LoadPngResource(0).isNull());
    EXPECT_TRUE(LoadPngResource(40003).isNull());
    CBitmap untouched;
    EXPECT_FALSE(LoadPngBitmap(40032, RGB(0, 0, 0), &untouched));
    EXPECT_FALSE(untouched.GetSafeHandle());
}

bool HasColour(const QImage& image, QRgb colour, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

TEST(SkinImages, ColourKeysAreWhereTheDrawingExpectsThem) {
    // The faces are laid with white as the transparent colour: no white may vanish from them.
    for (UINT id : {40000u, 40001u, 40700u, 40701u}) {
        SCOPED_TRACE(id);
        const QImage face = LoadPngResource(id);
        EXPECT_FALSE(HasColour(face, qRgb(255, 255, 255), face.rect()));
    }
    // The bars let the track through along their whole length, and nothing else of them.
    for (UINT id : {40004u, 40007u}) {
        SCOPED_TRACE(id);
        const QImage bar = LoadPngResource(id);
        const int trackEnd = bar.width() - 3;
        for (int x = 1; x < trackEnd - 1; ++x) {
            ASSERT_EQ(bar.pixel(x, 7) & 0xFFFFFF, qRgb(9, 4, 4) & 0xFFFFFF) << x;
        }
        EXPECT_FALSE(HasColour(bar, qRgb(9, 4, 4), QRect(0, 0, bar.width(), 5)));
        EXPECT_FALSE(HasColour(bar, qRgb(9, 4, 4), QRect(0, 10, bar.width(), 5)));
    }
    // The thumb is copied opaque: none of its pixels may be the bar's window colour.
    const QImage thumb = LoadPngResource(40005);
    EXPECT_FALSE(HasColour(thumb, qRgb(9, 4, 4), thumb.rect()));
    // The small lamps are keyed on white in their corners, the brake lamps copied opaque.
    EXPECT_EQ(LoadPngResource(40673).pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(LoadPngResource(40675).pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(LoadPngResource(40671).pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(SkinImages, LitAndUnlitLampsDiffer) {
    for (UINT lit : {40671u, 40673u, 40675u, 40677u, 40679u, 40681u}) {
        SCOPED_TRACE(lit);
        EXPECT_NE(LoadPngResource(lit), LoadPngResource(lit + 1));
    }
}

} // namespace skin_images_test
