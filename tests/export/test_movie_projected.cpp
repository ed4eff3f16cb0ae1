// Projected cameras in a Motion JPEG movie: the surround card's fisheye camera, shown de-warped in
// the main window, is rendered through the main window's view for every picture of the movie,
// while a ring or dome view, which conversions never render, keeps the picture as recorded.
#include "export/convert_result.h"
#include "platform/ui/static_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "views/d3d_view.h"

#include <gtest/gtest.h>

namespace {

// A view on a picture control of the main window's size, set up for display type t as the main
// window sets up a camera's view.
class PictureView {
public:
    PictureView(BYTE t, int width, int height) : owner_(108) {
        test_progress::EnsureQtApplication();
        owner_.Create(108);
        picture_.Create("", WS_CHILD | SS_BITMAP, CRect(0, 0, 640, 480), &owner_, 1011);
        ok_ = view_.CreateDevice(picture_.GetSafeHwnd(), width, height);
        view_.SetImageShape(0.5f, 0.5f, static_cast<float>(height) / static_cast<float>(width), 1.0f);
        view_.ResetCamera();
        view_.ResetView(t);
        view_.BuildMesh(t);
        view_.ApplyCamera(t);
    }
    ~PictureView() { owner_.DestroyWindow(); }
    CD3DView& view() { return view_; }
    bool ok() const { return ok_; }

private:
    CDialog owner_;
    CStatic picture_;
    CD3DView view_;
    bool ok_ = false;
};

TEST(MovieProjected, AFisheyeCameraIsRenderedAsTheWindowShowsIt) {
    struct Case {
        const char* what;
        BYTE type;
        bool rendered;
    };
    const Case cases[] = {
        {"enlarged flat", 2, true},
        {"VR panorama", 6, true},
        {"ring: as recorded", 4, false},
        {"dome: as recorded", 5, false},
    };
    play_tests::DrainQueue();
    fixtures::ScopedTimeZone zone{"Asia/Tokyo"};
    fixtures::TempDir dir;
    fixtures::WriteSurroundCard(dir.file("card.img"));
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(dir.file("card.img")), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1);
    DWORD shown = 0;
    ASSERT_TRUE(data.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureView main(c.type, 640, 480);
        PictureView second(0, 640, 480);
        ASSERT_TRUE(main.ok());
        fixtures::TempDir out;
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data, out.path(), CMovNCvtDLG::kIdcMotionJpeg);
        // The fisheye camera alone in the main picture, projected.
        dialog.m_nScreenMode = 14;
        dialog.m_nCameraTypes = c.type;
        dialog.m_pMainView = &main.view();
        dialog.m_pSecondView = &second.view();
        ASSERT_EQ(dialog.ConvertToMotionJpeg(), kResultDone);
        const std::string path = out.file("movie_001_Camera1.avi");
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(path, "width,height,nb_read_frames");
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.video, "width=640\nheight=480\nnb_read_frames=8\n");
        // The picture as recorded, or a view of it that differs all over.
        const avicheck::AviFile avi = avicheck::ReadAvi(path);
        ASSERT_FALSE(avi.chunks.empty());
        fixtures::Bytes bgr;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(fixtures::DecodeJpegPicture(avi.chunks[0].data, bgr, width, height));
        const fixtures::Bytes recorded = fixtures::LensGridBgr(fixtures::FisheyeLayout(640, 480));
        ASSERT_EQ(bgr.size(), recorded.size());
        long difference = 0;
        for (std::size_t i = 0; i < bgr.size(); ++i) {
            difference += std::abs(static_cast<int>(bgr[i]) - static_cast<int>(recorded[i]));
        }
        const long mean = difference / static_cast<long>(bgr.size());
        EXPECT_EQ(mean > 10, c.rendered) << "mean difference " << mean;
        // The other camera keeps its own pictures.
        EXPECT_EQ(avicheck::StreamEntries(out.file("movie_001_Camera2.avi"), "v", "nb_read_frames"),
                  "nb_read_frames=8\n");
    }
}

} // namespace
