// The print preview on recordings: its pages and page buttons through selections of 1, 7 and 9
// frames, the print sizes of projected cameras, the page image's pixels for every layout (turned,
// mirrored and zoomed cameras, empty frames, de-warped surround cameras), and the text blocks.
#include "export/print_page.h"
#include "tests/export/print_test_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/views/d3d_view_test_support.h"
#include "views/d3d_view.h"

#include <gtest/gtest.h>

namespace print_preview_test {

using print_tests::Blue;
using print_tests::Click;
using print_tests::Near;
using print_tests::PrintRecording;
using print_tests::RecordingOptions;
using print_tests::Red;
using print_tests::RunPreview;

// One source rectangle per camera, in the pixels of that camera's own picture: the first records
// 640 x 480, the second 320 x 240. A rectangle covering the whole picture means no zoom.
const std::vector<CRect> kWholePictures{CRect(0, 0, 640, 480), CRect(0, 0, 320, 240)};
const int kNoAngles[2] = {0, 0};

// A snapshot of the dialog at one moment. The tests take it while the preview runs and compare it
// after the run has ended.
struct PageState {
    DWORD page, pages;
    bool prev, next;
    // A slot without a frame reads -1, so a page of one frame has -1 in slots 1 to 3.
    std::array<long long, 4> frames;
};

// The button states come from the dialog's controls, and the pointers from GetDlgItem are used
// unchecked, so this must be called inside the RunPreview callback, while the controls exist.
PageState StateOf(CPrintPreviewDLG& preview) {
    return PageState{preview.GetCurrentPage(), preview.GetPageCount(),
                     preview.GetDlgItem(CPrintPreviewDLG::kIdcPrevPage)->IsWindowEnabled() != 0,
                     preview.GetDlgItem(CPrintPreviewDLG::kIdcNextPage)->IsWindowEnabled() != 0,
                     preview.GetSlotFrames()};
}

// Drives the real buttons and checks page number, page count, button states and frames together,
// because changing the frames per page changes all of them at once.
TEST(PrintPreview, PagesAndButtonsFollowTheSelection) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    CPlayData& data = recording.Data();
    {
        // One frame: nothing to page, "1/1".
        CPrintPreviewDLG preview;
        // The numbers after the data are the first frame, the count and the step between frames:
        // frame 4, one frame, and a step of 0, which a single frame does not need.
        preview.SetupSelection(CPlayData::kTypeRawNormal, &data, 4, 1, 0, 1, 0, 0, kWholePictures, kNoAngles);
        PageState s{};
        RunPreview(preview, [&](CPrintPreviewDLG& p) { s = StateOf(p); });
        EXPECT_EQ(s.page, 1u);
        EXPECT_EQ(s.pages, 1u);
        EXPECT_FALSE(s.prev);
        EXPECT_FALSE(s.next);
        EXPECT_EQ(s.frames[0], 4);
        // Read after the run has returned: the slot texts stay in the preview object once its
        // dialog is closed.
        EXPECT_EQ(preview.GetSlotTexts(0).frame, 4u);
    }
    // Seven frames from frame 1 at every frame: page 6 of 7, four frames a page (page 2: frames
    // 5 to 7 of the selection, slot 3 empty, next disabled), back to one frame a page at page 5.
    CPrintPreviewDLG preview;
    preview.SetupSelection(CPlayData::kTypeRawNormal, &data, 1, 7, 1, 1, 0, 0, kWholePictures, kNoAngles);
    // The states are only collected in the callback. A failed ASSERT in there would leave just the
    // lambda, not the test.
    std::vector<PageState> states;
    RunPreview(preview, [&](CPrintPreviewDLG& p) {
        states.push_back(StateOf(p));
        // Five clicks lead from page 1 to page 6, so the switch to four frames starts from the
        // middle of a group: the sixth frame is on page (6 - 1) / 4 + 1 = 2.
        for (int i = 0; i < 5; ++i) {
            Click(p, CPrintPreviewDLG::kIdcNextPage);
        }
        states.push_back(StateOf(p));
        Click(p, CPrintPreviewDLG::kIdcFourFrames);
        states.push_back(StateOf(p));
        Click(p, CPrintPreviewDLG::kIdcPrevPage);
        states.push_back(StateOf(p));
        Click(p, CPrintPreviewDLG::kIdcNextPage);
        // Page 2 of four begins with the fifth frame, (2 - 1) * 4 + 1, so one frame a page resumes
        // at page 5. The earlier position, page 6, is not remembered.
        Click(p, CPrintPreviewDLG::kIdcOneFrame);
        states.push_back(StateOf(p));
    });
    // The loop below indexes wants by the position in states, so the number of snapshots must
    // match its five rows.
    ASSERT_EQ(states.size(), 5u);
    // One row for each snapshot, in the order they were taken: at opening, after five clicks on
    // next, four frames, previous, and finally next followed by one frame.
    struct Want {
        DWORD page, pages;
        bool prev, next;
        std::array<long long, 4> frames;
    } wants[] = {
        {1, 7, false, true, {1, -1, -1, -1}}, {6, 7, true, true, {6, -1, -1, -1}},
        {2, 2, true, false, {5, 6, 7, -1}},   {1, 2, false, true, {1, 2, 3, 4}},
        {5, 7, true, true, {5, -1, -1, -1}},
    };
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].page, wants[i].page) << i;
        EXPECT_EQ(states[i].pages, wants[i].pages) << i;
        EXPECT_EQ(states[i].prev, wants[i].prev) << i;
        EXPECT_EQ(states[i].next, wants[i].next) << i;
        EXPECT_EQ(states[i].frames, wants[i].frames) << i;
    }
}

// A quarter-turned projection prints with width and height exchanged, 480 x 640 instead of 640 x
// 480. The cases show that this is decided for each camera on its own, and for some display types
// by the model group too.
TEST(PrintPreview, PrintSizesFollowEachCamerasDisplayType) {
    const fixtures::H264Clip sub = fixtures::NumberedH264Clip(320, 240, 9, 30, 100);
    RecordingOptions options;
    options.sub = &sub;
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    CPlayData& data = recording.Data();
    struct Case {
        const char* what;
        // The low four bits are the first camera's display type, the high four the second's. 0x32
        // is type 2 for the first and 3 for the second; 0xF9 is type 9 and type 15, and there both
        // cameras exchange their sides.
        BYTE types;
        // Bits put into the model code for this case; 0 leaves the recording outside group 3000.
        DWORD modelGroup;
        int w1, h1, w2, h2;
    } cases[] = {
        {"plain", 0x00, 0, 640, 480, 320, 240},
        {"enlarged flat and panorama", 0x32, 0, 640, 480, 320, 240},
        {"VR panorama of other models", 0x0E, 0, 640, 480, 320, 240},
        {"VR panorama of group 3000", 0x06, 0x3000, 480, 640, 320, 240},
        {"fisheye and panorama of group 3000", 0xF9, 0, 480, 640, 240, 320},
        {"enlarged flat of group 3000", 0x0A, 0, 480, 640, 320, 240},
        {"ring and dome print their picture", 0x54, 0, 640, 480, 320, 240},
    };
    // Kept because the loop overwrites the model code in the shared recording data.
    const DWORD code = data.GetModelCode();
    for (const Case& c : cases) {
        // Both group bits are cleared before the case's own are set, so no case inherits the group
        // of the recording or of the case before it. This must come before the set-up, which works
        // out the print sizes.
        data.SetModelCode((code & ~0x3000u) | c.modelGroup);
        CPrintPreviewDLG preview;
        preview.SetupTwoCameraSelection(CPlayData::kTypeRawNormal, &data, 0, 1, 0, 10, c.types, 0, 0, 0,
                                        kWholePictures, kNoAngles, nullptr, nullptr);
        // The dialog is not run here: the sizes and the layout kind are settled by the set-up
        // alone.
        const auto& cameras = preview.GetPrintCameras();
        EXPECT_EQ(cameras[0].printWidth, c.w1) << c.what;
        EXPECT_EQ(cameras[0].printHeight, c.h1) << c.what;
        EXPECT_EQ(cameras[1].printWidth, c.w2) << c.what;
        EXPECT_EQ(cameras[1].printHeight, c.h2) << c.what;
        EXPECT_EQ(preview.GetLayoutKind(), kPrintTwoCameras) << c.what;
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so the code is put back
    // even after a failed case.
    data.SetModelCode(code);
}

// The page image of a preview of the recording with the camera state given.
QImage PageOf(CPlayData& data, BYTE screenMode, BYTE modes, const std::vector<CRect>& sources,
              const int* angles, DWORD count, bool fourFrames) {
    // A fresh preview for each image, so that no layout or page position carries over from the
    // image before. The selection starts at frame 0 and takes every frame.
    CPrintPreviewDLG preview;
    preview.SetupSelection(CPlayData::kTypeRawNormal, &data, 0, count, 1, screenMode, 0, modes, sources,
                           angles);
    QImage page;
    RunPreview(preview, [&](CPrintPreviewDLG& p) {
        // A preview opens with one frame a page, so only the other layout needs a click.
        if (fourFrames) {
            Click(p, CPrintPreviewDLG::kIdcFourFrames);
        }
        // Composed while the dialog is still up, and carried out of the callback through the
        // captured variable.
        page = p.ComposePageImage();
    });
    return page;
}

TEST(PrintPreview, OneCameraPagesShowThePictureAsTheWindowTurnsMirrorsAndZoomsIt) {
    // Two colours side by side make the orientation readable from two pixels: exchanged when
    // mirrored, one above the other when turned, a single colour when zoomed into one half.
    const fixtures::H264Clip clip =
        print_tests::ColourClip(640, 480, 9, print_tests::kRed, print_tests::kBlue);
    RecordingOptions options;
    options.main = &clip;
    // The damaged frame is the last of the four-frame page (the frames after it would wait for a key frame).
    options.damagedFrames = {3};
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    CPlayData& data = recording.Data();
    const QColor white(255, 255, 255);
    // Plain: the box 223 x 167 at (360, 41), red left, blue right; the paper and its border.
    const QImage plain = PageOf(data, 1, 0x00, kWholePictures, kNoAngles, 1, false);
    // An ASSERT, because the pixel positions below only mean something on a page of exactly this
    // size.
    ASSERT_EQ(plain.size(), QSize(942, 655));
    // The box spans x 360 to 583 with its middle near 471, so 400 and 540 lie well inside the left
    // and right halves, away from the blurred colour edge.
    EXPECT_TRUE(Near(plain, 400, 120, Red()));
    EXPECT_TRUE(Near(plain, 540, 120, Blue()));
    EXPECT_TRUE(Near(plain, 20, 20, QColor(128, 128, 128), 2)) << "the desk";
    EXPECT_TRUE(Near(plain, 697, 300, QColor(0, 0, 0), 2)) << "the paper's shadow";
    EXPECT_TRUE(Near(plain, 260, 300, QColor(0, 0, 0), 2)) << "the border";
    EXPECT_TRUE(Near(plain, 300, 300, white, 2)) << "the paper";
    // Mirrored: blue left.
    const QImage mirrored = PageOf(data, 1, 0x04, kWholePictures, kNoAngles, 1, false);
    EXPECT_TRUE(Near(mirrored, 400, 120, Blue()));
    EXPECT_TRUE(Near(mirrored, 540, 120, Red()));
    // Zoomed into the right half: blue all over the box.
    const std::vector<CRect> rightHalf{CRect(320, 0, 640, 480)};
    const QImage zoomed = PageOf(data, 1, 0x08, rightHalf, kNoAngles, 1, false);
    EXPECT_TRUE(Near(zoomed, 400, 120, Blue()));
    EXPECT_TRUE(Near(zoomed, 540, 120, Blue()));
    // Turned by 90 degrees: upright from y 20 to 241 between x 389 and 556; the left of the
    // picture is its top.
    const int quarter[2] = {90, 0};
    // Bit 0x01 of the modes makes the camera a turned one; the angle is taken from the first
    // entry, the second belongs to the other camera.
    const QImage turned = PageOf(data, 1, 0x01, kWholePictures, quarter, 1, false);
    EXPECT_TRUE(Near(turned, 470, 60, Red()));
    EXPECT_TRUE(Near(turned, 470, 225, Blue()));
    // x 375 is inside the unturned box, which begins at 360, but outside the turned one, which
    // begins at 389. White here shows that the picture was not drawn unturned as well.
    EXPECT_TRUE(Near(turned, 375, 120, white, 2)) << "outside the turned picture";
    // Four frames: slot 3 (frame 3) is damaged and shows its empty frame; the others their pictures.
    const QImage four = PageOf(data, 1, 0x00, kWholePictures, kNoAngles, 4, true);
    // The first cell's picture is centred near x 362, so 340 and 383 fall on either side of the
    // colour edge. The other cells repeat this 223 to the right and 285 down.
    EXPECT_TRUE(Near(four, 340, 90, Red()));
    EXPECT_TRUE(Near(four, 383, 90, Blue()));
    EXPECT_TRUE(Near(four, 340 + 223, 90, Red()));
    EXPECT_TRUE(Near(four, 340, 90 + 285, Red()));
    EXPECT_TRUE(Near(four, 383, 90 + 285, Blue()));
    EXPECT_TRUE(Near(four, 340 + 223, 90 + 285, white, 2)) << "inside the empty frame";
    EXPECT_TRUE(Near(four, 300 + 223, 90 + 285, QColor(0, 0, 0), 2)) << "the empty frame's edge";
    // The empty frame runs from x 523 to 634, 111 wide, about half the 223 of the one-frame box.
    EXPECT_TRUE(Near(four, 300 + 223 + 111, 90 + 285, QColor(0, 0, 0), 2)) << "its right edge";
}

TEST(PrintPreview, TwoCameraPagesStackTheCameras) {
    // Each camera has one colour over its whole picture, so a pixel tells which camera was drawn
    // there.
    const fixtures::H264Clip main =
        print_tests::ColourClip(640, 480, 9, print_tests::kRed, print_tests::kRed);
    const fixtures::H264Clip sub =
        print_tests::ColourClip(320, 240, 9, print_tests::kBlue, print_tests::kBlue);
    RecordingOptions options;
    options.main = &main;
    options.sub = &sub;
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    CPlayData& data = recording.Data();
    // One frame: camera 1 from y 41, camera 2 from y 220, each 167 high.
    const QImage one = PageOf(data, 4, 0x00, kWholePictures, kNoAngles, 1, false);
    EXPECT_TRUE(Near(one, 471, 120, Red()));
    EXPECT_TRUE(Near(one, 471, 300, Blue()));
    // Camera 1 ends at 41 + 167 = 208 and camera 2 starts at 220, so y 214 is the middle of the
    // gap.
    EXPECT_TRUE(Near(one, 471, 214, QColor(255, 255, 255), 2)) << "between the cameras";
    // Four frames: in each cell camera 1 at y0, camera 2 at y0 + 89.
    const QImage four = PageOf(data, 4, 0x00, kWholePictures, kNoAngles, 4, true);
    // Slots run left to right, then down. Slot 3 has x 223 + 362 = 585 and y0 50 + 285 = 335, so
    // red is expected at y 375 and blue at y 464.
    for (int k = 0; k < 4; ++k) {
        const int x = 223 * (k % 2) + 362;
        const int y0 = 50 + 285 * (k / 2);
        EXPECT_TRUE(Near(four, x, y0 + 40, Red())) << k;
        EXPECT_TRUE(Near(four, x, y0 + 89 + 40, Blue())) << k;
    }
}

TEST(PrintPreview, ProjectedCamerasPrintAsTheirViewsRenderThem) {
    RecordingOptions options;
    options.surroundFisheye = true;
    options.storedModelId = fixtures::LensCard::kSurroundStoredModelId;
    const fixtures::H264Clip sub = fixtures::NumberedH264Clip(320, 240, 9, 30, 100);
    options.sub = &sub;
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    CPlayData& data = recording.Data();
    // Declared before the views that are set up on its handle, so it is destroyed after them.
    views_test::PictureWindow window(640, 480);
    CD3DView first, second;
    ASSERT_TRUE(views_test::SetUpView(first, window.Handle(), 2, 640, 480));
    ASSERT_TRUE(views_test::SetUpView(second, window.Handle(), 1, 320, 240));
    const auto pageWith = [&](BYTE types) {
        CPrintPreviewDLG preview;
        // Both views are handed over in either case; the display types decide whether a view's
        // rendering or the recorded picture is printed.
        preview.SetupTwoCameraSelection(CPlayData::kTypeRawNormal, &data, 0, 1, 0, 10, types, 0, 0, 0,
                                        kWholePictures, kNoAngles, &first, &second);
        // Bit 0 stands for the first camera. Type 2 in the low four bits sets it, while the second
        // camera has type 0 in both calls and sets nothing.
        EXPECT_EQ(preview.GetDewarpMask(), types == 0x02 ? 0x01 : 0x00);
        QImage page;
        RunPreview(preview, [&](CPrintPreviewDLG& p) { page = p.ComposePageImage(); });
        return page;
    };
    // The fisheye as recorded is black in its corners; the enlarged flat view fills them.
    const QImage recorded = pageWith(0x00);
    const QImage rendered = pageWith(0x02);
    // Left of the fisheye's circle the recorded picture is black; the flat view shows the grid there.
    EXPECT_TRUE(Near(recorded, 400, 58, QColor(0, 0, 0), 40));
    // The same pixel and tolerance as for the recorded page, with the opposite result, so the
    // difference can only come from the rendering.
    EXPECT_FALSE(Near(rendered, 400, 58, QColor(0, 0, 0), 40));
    // (471, 124) is the centre of the box, 360 + 111 and 41 + 83. The projection moves the centre
    // least, but it resamples the picture, hence the wide tolerance.
    EXPECT_TRUE(Near(rendered, 471, 124, recorded.pixelColor(471, 124), 80)) << "the middle stays";
}

TEST(PrintPreview, TheTriggerCaptionOfModel22) {
    RecordingOptions options;
    options.model = 22;
    // Only frame 3 gets a trigger word, and the selection below consists of that frame alone, so
    // its caption must appear in slot 0.
    options.values = [](int frame, fixtures::SensorBlockFields& block) {
        if (frame == 3) {
            block.frameInfo.triggerWord = 0x0101;
        }
    };
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    CPrintPreviewDLG preview;
    preview.SetupSelection(CPlayData::kTypeRawNormal, &recording.Data(), 3, 1, 0, 1, 0, 0, kWholePictures,
                           kNoAngles);
    // Nothing needs clicking: opening the preview is enough to fill the slot's texts.
    RunPreview(preview, [](CPrintPreviewDLG&) {});
    EXPECT_EQ(preview.GetSlotTexts(0).trigger.ToUtf8(), "[衝撃]");
    const PrintPageInput page = preview.PageInput(true);
    // One selected frame gives one slot, and the next line indexes it unchecked.
    ASSERT_EQ(page.pageSlots.size(), 1u);
    EXPECT_EQ(page.pageSlots[0].lines.back().ToUtf8(), "トリガ種別　　　　：[衝撃]");
}

// Calls the line builder directly, without dialog or recording. The same texts serve all cases, so
// what appears or is left out depends on the options, the signal word and the label length.
TEST(PrintPage, TextBlocks) {
    PrintSlotTexts texts;
    // Counted from 0, while the page counts from 1: 41 is printed as 42/100.
    texts.frame = 41;
    texts.dateTime = CString::FromUtf8("2024/03/05[火] 10:00:00");
    // Already padded to five characters; the blank is kept, so the columns line up behind X, Y and
    // Z.
    texts.accelX = " 0.12";
    texts.accelY = "-0.05";
    texts.accelZ = " 1.00";
    texts.latitude = "N 35";
    texts.longitude = "E139";
    texts.speed = "42";
    texts.trigger = CString::FromUtf8("[衝撃]");
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        // In order: accelerations; position together with speed; the variant; the speed source;
        // trigger; knots instead of km/h; and the total behind the frame number. Variant 1 adds
        // the signal line, and variant 0 ignores the speed source in its label.
        PrintTextOptions options;
        // Each known bit gives a name: 0x0E has three set, so the first name follows the label and
        // the other two get indented lines of their own. 0x10 matches no name and leaves the label
        // alone.
        WORD signalWord;
        // Chooses the label width, ten full-width characters for one frame a page and eight for
        // four. Continuation lines are indented by the same amount, so a changed label needs its
        // indent changed too.
        bool oneFrame;
        Lines lines;
    } cases[] = {
        {"frame and time only",
         {false, false, 0, 0, false, false, 100},
         0,
         true,
         Lines{"フレームＮＯ．　　：42/100", "撮影日時　　　　　：2024/03/05[火] 10:00:00"}},
        {"short labels",
         {false, false, 0, 0, false, false, 100},
         0,
         false,
         Lines{"フレームＮＯ．　：42/100", "撮影日時　　　　：2024/03/05[火] 10:00:00"}},
        {"signals 0x0E: three lines",
         {false, false, 1, 0, false, false, 100},
         0x0E,
         true,
         Lines{"フレームＮＯ．　　：42/100", "撮影日時　　　　　：2024/03/05[火] 10:00:00",
               "運転操作　　　　　：ブレーキ", "　　　　　　　　　　ウインカー(右)",
               "　　　　　　　　　　ウインカー(左)"}},
        {"signals 0x10: the label alone",
         {false, false, 1, 0, false, false, 100},
         0x10,
         false,
         Lines{"フレームＮＯ．　：42/100", "撮影日時　　　　：2024/03/05[火] 10:00:00",
               "運転操作　　　　："}},
        {"accelerations, position, GPS speed, trigger",
         {true, true, 1, 0, true, false, 100},
         0,
         true,
         Lines{"フレームＮＯ．　　：42/100", "撮影日時　　　　　：2024/03/05[火] 10:00:00",
               "加速度　　　　　　：X　 0.12　Y　-0.05　Z　 1.00", "ＧＰＳ測位座標　　　N 35",
               "　　　　　　　　　　E139", "速度(GPS速度)　 　：42km/h", "運転操作　　　　　：",
               "トリガ種別　　　　：[衝撃]"}},
        {"pulse speed in knots, short",
         {false, true, 2, 1, false, true, 100},
         0,
         false,
         Lines{"フレームＮＯ．　：42/100", "撮影日時　　　　：2024/03/05[火] 10:00:00",
               "ＧＰＳ測位座標　N 35", "　　　　　　　　E139", "速度(車速パルス)：42knot"}},
        {"variant 0 keeps the plain speed label",
         {false, true, 0, 1, false, false, 100},
         0,
         false,
         Lines{"フレームＮＯ．　：42/100", "撮影日時　　　　：2024/03/05[火] 10:00:00",
               "ＧＰＳ測位座標　N 35", "　　　　　　　　E139", "速度　　　　　　:42km/h"}},
    };
    for (const Case& c : cases) {
        texts.signalWord = c.signalWord;
        Lines lines;
        for (const CString& line : BuildPrintTextLines(texts, c.options, c.oneFrame)) {
            lines.push_back(line.ToUtf8());
        }
        // Comparing the whole lists also catches a missing, additional or misplaced line.
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

} // namespace print_preview_test
