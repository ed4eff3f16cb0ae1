// The movie conversion dialog as the user meets it: the default name and codec of each model (model
// 22 names its movies after the first numbered trigger), the codec kept from projected pictures,
// the rates offered, H.264 and back again, the checks of Start in their order, and the question
// before a movie of the same name is overwritten.
#include "app/progress/com_prog_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/slider_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/prompt_script.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

using movie_tests::OpenedMovie;
using test_progress::ItemText;

namespace fs = std::filesystem;

// Runs the dialog; step acts once on it while it is open, and the dialog is cancelled afterwards
// unless step ended it.
INT_PTR RunDialog(CMovNCvtDLG& dialog, const std::function<void(CMovNCvtDLG&)>& step) {
    test_progress::EnsureQtApplication();
    bool done = false;
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog || done) {
            return false;
        }
        done = true;
        step(dialog);
        if (dialog.GetSafeHwnd() != 0 && dialog.IsWindowVisible()) {
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return true;
    });
    return dialog.DoModal();
}

void Hand(CMovNCvtDLG& dialog, CPlayData& data, const std::string& folder) {
    dialog.m_nFamily = kFamilyRaw;
    dialog.m_pPlayData = &data;
    dialog.m_strSaveFolder = CString::FromUtf8(folder);
}

bool Visible(const CWnd& dialog, int id) {
    const CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr && item->IsWindowVisible();
}

bool Enabled(const CWnd& dialog, int id) {
    const CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr && item->IsWindowEnabled();
}

std::vector<std::string> RateTexts(CMovNCvtDLG& dialog) {
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(CMovNCvtDLG::kIdcRate));
    std::vector<std::string> texts;
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        texts.push_back(text.ToUtf8());
    }
    return texts;
}

void Click(CWnd& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

class MovieDialog : public ::testing::Test {
protected:
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }
    fixtures::TempDir out_;
};

TEST_F(MovieDialog, NameAndCodecByModel) {
    struct Case {
        const char* what;
        int model;
        bool radios;
        bool h264;
        const char* name;
        std::uint32_t triggerWord = 0x5100;
        std::uint8_t triggerNumber = 2;
    };
    // Model 22 names the movie after its first trigger as the list and the frame caption number
    // it: trigger 5 in the high half of the second trigger byte (0x51; the trigger-number byte 2
    // names nothing), or the trigger-number byte 3 handed on by a second byte of 1.
    const Case cases[] = {
        {"H.264 model", 59, true, true, "20240517_090000"},
        {"Motion JPEG model", 45, true, false, "20240517_090000"},
        {"model 22: its first trigger first", 22, false, false, "[10]20240517_090000"},
        {"model 22: the trigger-number byte", 22, false, false, "[12]20240517_090000", 0x100, 3},
        {"a model without the choice", 16, false, false, "20240517_090000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::RecordedAreaPlan plan;
        plan.frames = 10;
        plan.startSecond = 0;
        plan.kind = c.model == 22 ? 3 : 1;
        plan.startTriggerWord = c.triggerWord;
        plan.startStatusBits = 0x20;
        plan.startTriggerNumber = c.triggerNumber;
        OpenedMovie movie({plan}, c.model, plan.kind);
        ASSERT_TRUE(movie.ok());
        CMovNCvtDLG dialog;
        Hand(dialog, movie.data(), out_.path());
        RunDialog(dialog, [&](CMovNCvtDLG& open) {
            EXPECT_EQ(Visible(open, CMovNCvtDLG::kIdcCodecGroup), c.radios);
            EXPECT_EQ(Visible(open, CMovNCvtDLG::kIdcH264), c.radios);
            EXPECT_EQ(open.IsDlgButtonChecked(CMovNCvtDLG::kIdcH264) != 0, c.h264);
            EXPECT_EQ(open.m_nCodecRadio, c.h264 ? CMovNCvtDLG::kIdcH264 : CMovNCvtDLG::kIdcMotionJpeg);
            EXPECT_EQ(ItemText(open, CMovNCvtDLG::kIdcFileName), c.name);
            // H.264 takes neither subtitles nor a rate.
            EXPECT_EQ(Enabled(open, CMovNCvtDLG::kIdcDateTime), !c.h264);
            EXPECT_EQ(Enabled(open, CMovNCvtDLG::kIdcRate), !c.h264);
            EXPECT_EQ(open.IsDlgButtonChecked(CMovNCvtDLG::kIdcDateTime) != 0, !c.h264);
        });
    }
}

TEST_F(MovieDialog, RatesOfferedForTheRecording) {
    struct Case {
        const char* what;
        std::uint8_t unit;
        std::uint16_t rate;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"15 a second", 1, 15, {"15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒"}},
        {"30 a minute", 2, 30, {"2コマ/分", "1コマ/分"}},
        {"3 an hour offers none", 3, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::MovieRecordingPlan plan;
        plan.frames = 8;
        plan.rateUnit = c.unit;
        plan.frameRate = c.rate;
        OpenedMovie movie(plan, 45);
        ASSERT_TRUE(movie.ok());
        CMovNCvtDLG dialog;
        Hand(dialog, movie.data(), out_.path());
        fixtures::PromptScript prompts;
        if (c.texts.empty()) {
            // Motion JPEG needs a rate: without one Start refuses before it asks anything.
            prompts.Expect("変換できるフレームレートがありません。", IDOK);
        } else {
            prompts.Expect(
                "この動画変換は画像変換処理の実行のために長い時間を必要とします。\n動画変換を実行しますか？",
                IDNO);
        }
        RunDialog(dialog, [&](CMovNCvtDLG& open) {
            EXPECT_EQ(RateTexts(open), c.texts);
            EXPECT_EQ(open.m_rateValues.size(), c.texts.size());
            Click(open, CMovNCvtDLG::kIdcStart);
        });
        EXPECT_TRUE(movie_tests::AviFiles(out_.path()).empty());
    }
}

TEST_F(MovieDialog, ProjectedPicturesKeepTheCopyOff) {
    struct Case {
        const char* what;
        BYTE mode;
        BYTE types;
        bool copyOffered;
    };
    const Case cases[] = {
        {"plain pictures", 10, 0x00, true},
        {"the front camera de-warped", 10, 0x02, false},
        {"the other camera as a VR panorama", 12, 0x60, false},
        {"the other camera's ring", 12, 0x40, true},
        {"projections of another screen mode", 5, 0x02, true},
    };
    fixtures::MovieRecordingPlan plan;
    plan.frames = 8;
    OpenedMovie movie(plan, 59);
    ASSERT_TRUE(movie.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMovNCvtDLG dialog;
        Hand(dialog, movie.data(), out_.path());
        dialog.m_nScreenMode = c.mode;
        dialog.m_nCameraTypes = c.types;
        RunDialog(dialog, [&](CMovNCvtDLG& open) {
            EXPECT_EQ(Enabled(open, CMovNCvtDLG::kIdcH264), c.copyOffered);
            EXPECT_EQ(open.IsDlgButtonChecked(CMovNCvtDLG::kIdcMotionJpeg) != 0, !c.copyOffered);
        });
    }
}

TEST_F(MovieDialog, H264AndBackRestoresTheSubtitlesAndTheRate) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 8;
    OpenedMovie movie(plan, 59); // lamps of variant 8, H.264 chosen at first
    ASSERT_TRUE(movie.ok());
    CMovNCvtDLG dialog;
    Hand(dialog, movie.data(), out_.path());
    RunDialog(dialog, [&](CMovNCvtDLG& open) {
        open.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264,
                              CMovNCvtDLG::kIdcMotionJpeg);
        Click(open, CMovNCvtDLG::kIdcMotionJpeg);
        // The items the window started with: date, speed, position and the lamps.
        EXPECT_EQ(open.m_bSubtitle, (std::array<int, 5>{1, 1, 1, 1, 0}));
        EXPECT_TRUE(Enabled(open, CMovNCvtDLG::kIdcDateTime));
        EXPECT_TRUE(Enabled(open, CMovNCvtDLG::kIdcRate));
        // The user's own choice: no speed, the acceleration, 5 frames a second.
        open.CheckDlgButton(CMovNCvtDLG::kIdcDateTime + 1, 0);
        open.CheckDlgButton(CMovNCvtDLG::kIdcAccel, 1);
        dynamic_cast<CComboBox*>(open.GetDlgItem(CMovNCvtDLG::kIdcRate))->SetCurSel(3);
        open.UpdateData(TRUE);

        open.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264, CMovNCvtDLG::kIdcH264);
        Click(open, CMovNCvtDLG::kIdcH264);
        EXPECT_EQ(open.m_bSubtitle, (std::array<int, 5>{}));
        EXPECT_FALSE(Enabled(open, CMovNCvtDLG::kIdcAccel));
        EXPECT_FALSE(Enabled(open, CMovNCvtDLG::kIdcRate));
        EXPECT_EQ(open.m_nRateIndex, 0);

        open.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264,
                              CMovNCvtDLG::kIdcMotionJpeg);
        Click(open, CMovNCvtDLG::kIdcMotionJpeg);
        EXPECT_EQ(open.m_bSubtitle, (std::array<int, 5>{1, 0, 1, 1, 1}));
        EXPECT_EQ(open.IsDlgButtonChecked(CMovNCvtDLG::kIdcAccel), 1u);
        EXPECT_EQ(open.m_nRateIndex, 3);
        EXPECT_EQ(ItemText(open, CMovNCvtDLG::kIdcRate), "5コマ/秒");
    });
}

TEST_F(MovieDialog, StartChecksInTheirOrder) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 8;
    OpenedMovie movie(plan, 16); // no codec choice: Start asks no question of its own
    ASSERT_TRUE(movie.ok());
    const std::string missing = out_.file("missing");
    const std::string existing = out_.file("movies");
    fs::create_directories(existing);
    std::ofstream(existing + "/taken_001.avi") << "an earlier movie";
    struct Case {
        const char* what;
        bool all;
        std::string folder;
        std::string name;
        std::vector<std::pair<std::string, int>> boxes;
    };
    const std::string longName(240, 'n');
    const Case cases[] = {
        {"an end before the start",
         false,
         missing,
         "",
         {{"開始位置と終了位置の指定が間違っています。", IDOK}}},
        {"a folder that does not exist", true, missing, "", {{"指定したフォルダが存在していません。", IDOK}}},
        {"a name too long", true, existing, longName + "*", {{"ファイル名が長すぎます。", IDOK}}},
        {"no name", true, existing, "", {{"ファイル名を入力してください。", IDOK}}},
        {"a movie of that name, not overwritten",
         true,
         existing,
         "taken",
         {{"同じ名前のファイルが存在します。\n上書きしますか?", IDNO}}},
        {"a name with a wildcard",
         true,
         existing,
         "a*b",
         {{"ファイル名に利用できない文字が含まれています。", IDOK}}},
        {"a name with a separator",
         true,
         existing,
         "a/b",
         {{"ファイル名に利用できない文字が含まれています。", IDOK}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMovNCvtDLG dialog;
        Hand(dialog, movie.data(), existing);
        fixtures::PromptScript prompts;
        for (const auto& [text, answer] : c.boxes) {
            prompts.Expect(text, answer);
        }
        const INT_PTR result = RunDialog(dialog, [&](CMovNCvtDLG& open) {
            open.CheckDlgButton(CMovNCvtDLG::kIdcConvertAll, c.all ? 1 : 0);
            if (!c.all) {
                // The end moved onto the start.
                dynamic_cast<CSliderCtrl*>(open.GetDlgItem(CMovNCvtDLG::kIdcEndBar))->SetPos(1);
            }
            open.SetDlgItemText(CMovNCvtDLG::kIdcSaveFolder, CString::FromUtf8(c.folder));
            open.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString::FromUtf8(c.name));
            Click(open, CMovNCvtDLG::kIdcStart);
        });
        EXPECT_EQ(result, IDCANCEL) << "the window stays open until cancelled";
        EXPECT_EQ(movie_tests::AviFiles(existing), std::vector<std::string>{existing + "/taken_001.avi"});
    }
}

TEST_F(MovieDialog, TheSourceCardIsNoPlaceForMovies) {
    // The data set of a card whose files lie in a folder: a save folder inside it is refused.
    const std::string card = out_.file("card");
    fs::create_directories(card + "/DCIM");
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card), 0, CRawCardData::kCardSource, nullptr);
    CMovNCvtDLG dialog;
    Hand(dialog, data, card + "/DCIM");
    fixtures::PromptScript prompts;
    prompts.Expect("データのあるSDカード以外を選択してください。", IDOK);
    RunDialog(dialog, [&](CMovNCvtDLG& open) {
        open.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString::FromUtf8("movie"));
        Click(open, CMovNCvtDLG::kIdcStart);
    });
}

// A two-camera recording's earlier movie may be the second camera's alone.
TEST_F(MovieDialog, AnEarlierSecondCameraMovieAsksBeforeItIsOverwritten) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = 8;
    plan.cameras = 2;
    OpenedMovie movie(plan, 16);
    ASSERT_TRUE(movie.ok());
    std::ofstream(out_.file("movie_001_Camera2.avi")) << "an earlier movie";
    CMovNCvtDLG dialog;
    Hand(dialog, movie.data(), out_.path());
    fixtures::PromptScript prompts;
    prompts.Expect("同じ名前のファイルが存在します。\n上書きしますか?", IDNO);
    RunDialog(dialog, [&](CMovNCvtDLG& open) {
        open.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString::FromUtf8("movie"));
        Click(open, CMovNCvtDLG::kIdcStart);
    });
    std::ifstream earlier(out_.file("movie_001_Camera2.avi"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier movie");
}

} // namespace
