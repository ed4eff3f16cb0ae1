// The still-picture conversion: the dialog's rates, seconds and Start checks (folder lengths, path
// characters, the question before ring and dome cameras are written as recorded); the files each
// screen mode and selection writes; stills equal to the frame's pictures as the data set delivers
// them, each a JPEG ffprobe reads; the overwrite question; a failed write that ends the run; and a
// cancel that removes only what the run wrote.
#include "app/progress/com_prog_dlg.h"
#include "export/convert_result.h"
#include "export/pic_cvt_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/thread.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/spin_button_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace pic_cvt_dlg_test {

namespace fs = std::filesystem;
using movie_tests::OpenedMovie;

constexpr const char* kOverwrite = "同じ名前のファイルが存在します。\n上書きしますか?";
constexpr const char* kFailed = "変換に失敗しました。";

// Runs the dialog modally and lets step act on it from inside DoModal, once. If step leaves the
// window open, a cancel is sent so that DoModal returns; the result is then IDCANCEL rather than
// anything step did.
INT_PTR RunDialog(CPicCvtDLG& dialog, const std::function<void(CPicCvtDLG&)>& step) {
    test_progress::EnsureQtApplication();
    bool done = false;
    test_progress::WhileOpen([&](CDialog& open) {
        // Other dialogs may open while step is working, since Start converts and asks questions
        // from within it. They are left alone here, and done is set before step runs so that a
        // nested call cannot start it twice.
        if (&open != &dialog || done) {
            return false;
        }
        done = true;
        step(dialog);
        // A conversion started by step may already have closed the dialog; only a window that is
        // still up gets the cancel.
        if (dialog.GetSafeHwnd() != 0 && dialog.IsWindowVisible()) {
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return true;
    });
    return dialog.DoModal();
}

// Gives an empty list when the control is not a combo box, so the comparison in the test fails
// instead of a null pointer being followed.
std::vector<std::string> ComboTexts(CPicCvtDLG& dialog) {
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(CPicCvtDLG::kIdcRate));
    std::vector<std::string> texts;
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        texts.push_back(text.ToUtf8());
    }
    return texts;
}

// The names of the .jpg files in folder, sorted.
std::vector<std::string> Stills(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The match goes by extension alone, so a folder named like a still is listed too;
        // AFailedWriteEndsTheRunAndRemovesItsFiles relies on that.
        if (entry.path().extension() == ".jpg") {
            names.push_back(entry.path().filename().string());
        }
    }
    // A directory iterator gives no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::string& path) {
    return fixtures::ReadFileText(path);
}

// The name of a still of a 30-frame recording: camera n (0: the plain name) of frame, named after
// the frame's time as the data set reads it.
std::string StillName(OpenedMovie& movie, int camera, int frame) {
    CPlayData& data = movie.data();
    // GetFrameTime takes no frame number: it answers for the frame whose texts were updated last,
    // so this call has to come first.
    data.UpdateFrameTexts(static_cast<DWORD>(frame), movie.type());
    char suffix[32];
    // The number counts from 1 and has two digits: frame 3 ends in "_04.jpg". It also keeps names
    // apart when two frames of one second share the same time stamp.
    std::snprintf(suffix, sizeof suffix, "_%02d.jpg", frame + 1);
    const std::string stamp = data.GetFrameTime().Format("%Y%m%d_%H%M%S").ToUtf8() + suffix;
    return camera == 0 ? stamp : "Camera" + std::to_string(camera) + "_" + stamp;
}

// Takes subfolders with their contents as well, which clears a folder that stands in for a still,
// but leaves folder itself in place.
void EmptyFolder(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

// Gives each test an output folder, a private home and an empty message queue. Most tests fill a
// dialog with Prepare and call ConvertToJpegFiles directly, without opening the window; those
// about the window itself go through RunDialog.
class StillConversion : public ::testing::Test {
protected:
    // Messages belong to the thread, not to a test: a cancel left over from one conversion could
    // otherwise end the next one.
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }

    // A dialog as Start leaves it for the worker.
    void Prepare(CPicCvtDLG& dialog, OpenedMovie& movie, BYTE mode, int selection, long long current = 3) {
        dialog.m_nListType = movie.type();
        dialog.m_nScreenMode = mode;
        // The dialog only points at the movie's data set, so the movie has to outlive the dialog;
        // the tests declare it first.
        dialog.m_pPlayData = &movie.data();
        dialog.m_nCurrentFrame = current;
        dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
        dialog.m_nSelection = selection;
        // Index 0 selects 3600, which the run cases below treat as 1 picture a second. Tests that
        // need a longer run change m_nRunSeconds after this call, since it is set back to 1 here.
        dialog.m_intervalValues = {3600, 120};
        dialog.m_nIntervalIndex = 0;
        dialog.m_nRunSeconds = 1;
    }

    fixtures::TempDir out_;
    // A folder that is gone gives way to the program's own folder under the home folder: an empty
    // home of the test's own keeps that folder missing too, whatever the machine's home holds.
    fixtures::TempDir home_;
    // Reads home_ in its initializer, so it must stay declared after it. Members are destroyed in
    // reverse, so the variable is dealt with before the folder goes.
    fixtures::ScopedEnv homeEnv_{"HOME", home_.path().c_str()};
    fixtures::ScopedEnv documentsEnv_{"XDG_DOCUMENTS_DIR", nullptr};
};

// A recording of two cameras at 2 frames a second, 30 frames: a run of 1 s at 1 a second takes
// one frame, of 3 s three.
fixtures::MovieRecordingPlan TwoCameras(int frames = 30) {
    fixtures::MovieRecordingPlan plan;
    plan.frames = frames;
    plan.cameras = 2;
    plan.frameRate = 2;
    plan.gop = 5;
    plan.sound = false;
    return plan;
}

TEST_F(StillConversion, DialogOffersRatesAndSecondsOfTheRecording) {
    struct Case {
        const char* what;
        // Read together with rate: unit 1 with rate 15 is 15 a second, unit 3 with rate 6 is 6 an
        // hour.
        std::uint8_t unit;
        std::uint16_t rate;
        int frames;
        long long current;
        std::vector<std::string> texts;
        int maximum;
    };
    // Rates faster than the recording are not offered: 15 a second has eight choices, 6 an hour
    // only its own. The maximum follows the frames left: 30 frames at 15 a second give 2 s, the
    // single frame left at 29 still gives 1, and at 6 an hour the 10 frames from frame 2 of 12
    // give 10.
    const Case cases[] = {
        {"15 a second from frame 0",
         1,
         15,
         30,
         0,
         {"15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         2},
        {"at the last frame",
         1,
         15,
         30,
         29,
         {"15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         1},
        {"6 an hour", 3, 6, 12, 2, {"6コマ/時"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::MovieRecordingPlan plan;
        plan.frames = c.frames;
        plan.rateUnit = c.unit;
        plan.frameRate = c.rate;
        plan.sound = false;
        OpenedMovie movie(plan, 45);
        ASSERT_TRUE(movie.ok());
        CPicCvtDLG dialog;
        // Prepare sets just two interval values, so the texts expected below can only come from
        // the recording, worked out when the dialog opens.
        Prepare(dialog, movie, 5, CPicCvtDLG::kIdcAllShown, c.current);
        RunDialog(dialog, [&](CPicCvtDLG& open) {
            EXPECT_EQ(ComboTexts(open), c.texts);
            auto* spin = dynamic_cast<CSpinButtonCtrl*>(open.GetDlgItem(CPicCvtDLG::kIdcSecondsSpin));
            // A failed ASSERT leaves only this lambda; RunDialog still cancels the dialog, so the
            // test does not hang.
            ASSERT_NE(spin, nullptr);
            int low = 0;
            int high = 0;
            spin->GetRange32(low, high);
            EXPECT_EQ(low, 1);
            EXPECT_EQ(high, c.maximum);
            EXPECT_EQ(spin->GetPos(), 1);
            // All shown is chosen; the run's choices wait for their radio.
            EXPECT_TRUE(open.IsDlgButtonChecked(CPicCvtDLG::kIdcAllShown));
            EXPECT_FALSE(open.GetDlgItem(CPicCvtDLG::kIdcRate)->IsWindowEnabled());
            // Moving the radio mark does not tell the dialog about it. The click message sent next
            // is what makes it enable the rate and the seconds.
            open.CheckRadioButton(CPicCvtDLG::kIdcAllShown, CPicCvtDLG::kIdcFrameRun,
                                  CPicCvtDLG::kIdcFrameRun);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CPicCvtDLG::kIdcFrameRun, BN_CLICKED), 0);
            EXPECT_TRUE(open.GetDlgItem(CPicCvtDLG::kIdcRate)->IsWindowEnabled());
            EXPECT_TRUE(open.GetDlgItem(CPicCvtDLG::kIdcSecondsSpin)->IsWindowEnabled());
            if (c.rate == 15 && c.current == 0) {
                test_progress::SaveScreenshot(open, "still_dialog.png");
            }
        });
    }
}

TEST_F(StillConversion, StartChecksTheFolderAndAsksBeforeRingAndDome) {
    OpenedMovie movie(TwoCameras(), 45);
    ASSERT_TRUE(movie.ok());
    // Folders of 221 and 222 bytes: the longest still name still fits the first.
    const auto folderOf = [&](std::size_t length) {
        // length is the size of the whole path in bytes, with the temporary folder and the slash
        // counted in; the letters fill up the rest. The temporary path must be shorter than
        // length, as the subtraction is unsigned.
        std::string folder = out_.path() + "/";
        folder += std::string(length - folder.size(), 'f');
        fs::create_directories(folder);
        return folder;
    };
    const std::string fits = folderOf(221);
    const std::string tooLong = folderOf(222);
    // The folder is really created, so that this case gets past the check for a missing folder and
    // is refused for its character.
    const std::string starred = out_.file("a*b");
    fs::create_directories(starred);
    struct Case {
        const char* what;
        std::string folder;
        // The low four bits belong to camera 1 and the high four to camera 2: 0x04 makes camera 1
        // a ring, 0x50 makes camera 2 a dome.
        BYTE types;
        // The message boxes in the order they must appear, each with the answer the script gives.
        std::vector<std::pair<std::string, int>> boxes;
        bool converts;
    };
    const Case cases[] = {
        {"a missing folder",
         out_.file("missing"),
         0,
         {{"指定したフォルダが存在していません。", IDOK}},
         false},
        {"222 bytes", tooLong, 0, {{"ファイル名が長すぎます。", IDOK}}, false},
        {"a wildcard", starred, 0, {{"ファイル名に利用できない文字が含まれています。", IDOK}}, false},
        {"camera 2 as a dome, cancelled",
         fits,
         0x50,
         {{"リング型表示/ドーム型表示では\n変換結果は魚眼表示となります。\nよろしいですか？", IDCANCEL}},
         false},
        {"camera 1 as a ring, accepted",
         fits,
         0x04,
         {{"リング型表示/ドーム型表示では\n変換結果は魚眼表示となります。\nよろしいですか？", IDOK},
          {"完了しました", IDOK}},
         true},
        {"221 bytes", fits, 0, {{"完了しました", IDOK}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The accepted ring case leaves two stills in the folder that the last case uses again;
        // without this, the last case would run into an overwrite question that its script does
        // not hold.
        for (const std::string& folder : {fits, tooLong}) {
            EmptyFolder(folder);
        }
        CPicCvtDLG dialog;
        Prepare(dialog, movie, 4, CPicCvtDLG::kIdcAllShown);
        dialog.m_strSaveFolder = CString::FromUtf8(c.folder);
        dialog.m_nCameraTypes = c.types;
        fixtures::PromptScript prompts;
        for (const auto& [text, answer] : c.boxes) {
            prompts.Expect(text, answer);
        }
        const INT_PTR result = RunDialog(dialog, [&](CPicCvtDLG& open) {
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CPicCvtDLG::kIdcStart, BN_CLICKED), 0);
        });
        // A refused or declined Start must leave the dialog open, so the IDCANCEL here comes from
        // the cancel that RunDialog sends.
        if (!c.converts) {
            EXPECT_EQ(result, IDCANCEL);
        }
        // All shown in this mode takes the current frame from both cameras, hence two files.
        EXPECT_EQ(Stills(fits).size(), c.converts ? 2u : 0u);
    }
}

TEST_F(StillConversion, FilesOfEachScreenModeAndSelection) {
    OpenedMovie movie(TwoCameras(), 45);
    ASSERT_TRUE(movie.ok());
    const auto camera = [&](int n, int frame) { return StillName(movie, n, frame); };
    const auto plain = [&](int frame) { return StillName(movie, 0, frame); };
    const auto both = [&](std::initializer_list<int> frames) {
        std::vector<std::string> names;
        for (const int f : frames) {
            names.push_back(camera(1, f));
            names.push_back(camera(2, f));
        }
        return names;
    };
    const auto plainOf = [&](std::initializer_list<int> frames) {
        std::vector<std::string> names;
        for (const int f : frames) {
            names.push_back(plain(f));
        }
        return names;
    };
    struct Case {
        const char* what;
        BYTE mode;
        int selection;
        long long current;
        int seconds;
        std::vector<std::string> files;
        BYTE result;
    };
    // At 2 frames a second, 1 picture a second steps by two frames: 3 s from frame 3 take 3, 5 and
    // 7. From 26, 5 s would go on to 34, but the last frame is 29, so 26 and 28 remain. Frame 30
    // is already past the end. The 16-split gives eleven frames, as there are none before frame 0.
    const Case cases[] = {
        {"one picture: the current frame", 1, CPicCvtDLG::kIdcAllShown, 3, 1, plainOf({3}), kResultDone},
        {"both cameras shown", 4, CPicCvtDLG::kIdcAllShown, 3, 1, both({3}), kResultDone},
        {"one camera of two", 5, CPicCvtDLG::kIdcAllShown, 7, 1, both({7}), kResultDone},
        {"surround screens as recorded", 9, CPicCvtDLG::kIdcAllShown, 3, 1, both({3}), kResultDone},
        {"projected screens without a view", 12, CPicCvtDLG::kIdcAllShown, 3, 1, both({3}), kResultDone},
        {"16-split at frame 3: frames 0 to 10", 2, CPicCvtDLG::kIdcAllShown, 3, 1,
         plainOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), kResultDone},
        {"16-split of one camera of two", 6, CPicCvtDLG::kIdcAllShown, 3, 1,
         both({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), kResultDone},
        {"the continuous screen shows no still", 3, CPicCvtDLG::kIdcAllShown, 3, 1, {}, kResultFailed},
        {"a run of 3 s at 1 a second", 4, CPicCvtDLG::kIdcFrameRun, 3, 3, both({3, 5, 7}), kResultDone},
        {"a run in the one-picture screen", 1, CPicCvtDLG::kIdcFrameRun, 3, 3, plainOf({3, 5, 7}),
         kResultDone},
        {"a run past the end stops at the last frame", 5, CPicCvtDLG::kIdcFrameRun, 26, 5, both({26, 28}),
         kResultDone},
        {"a start at the end writes nothing", 5, CPicCvtDLG::kIdcFrameRun, 30, 1, {}, kResultFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder(out_.path());
        CPicCvtDLG dialog;
        Prepare(dialog, movie, c.mode, c.selection, c.current);
        dialog.m_nRunSeconds = c.seconds;
        fixtures::PromptScript prompts;
        // Only the failure message comes from ConvertToJpegFiles itself. The completion box is
        // expected when Start is clicked, as in the test above, so a successful case scripts no
        // box here.
        if (c.result == kResultFailed) {
            prompts.Expect(kFailed, IDOK);
        }
        EXPECT_EQ(dialog.ConvertToJpegFiles(), c.result);
        std::vector<std::string> expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Stills(out_.path()), expected);
    }
}

TEST_F(StillConversion, PlainStillsAreTheFramesPicturesAndReadAsJpeg) {
    OpenedMovie movie(TwoCameras(), 45);
    ASSERT_TRUE(movie.ok());
    CPicCvtDLG dialog;
    Prepare(dialog, movie, 4, CPicCvtDLG::kIdcFrameRun, 2);
    // 2 s from frame 2 take frames 2 and 4; with two cameras that makes the four files checked
    // below.
    dialog.m_nRunSeconds = 2;
    ASSERT_EQ(dialog.ConvertToJpegFiles(), kResultDone);
    ASSERT_EQ(dialog.WrittenFiles().size(), 4u);
    CPlayData& data = movie.data();
    for (const int frame : {2, 4}) {
        SCOPED_TRACE(frame);
        const std::string mainName = StillName(movie, 1, frame);
        const std::string subName = StillName(movie, 2, frame);
        // The conversion has moved the shared data set on, so each frame is decoded again before
        // its pictures are compared.
        ASSERT_EQ(data.DecodeFrameAllCamerasForExport(static_cast<DWORD>(frame), movie.type(), 0), 1);
        // The length comes from GetFrameDataSize, not from the buffer, so bytes beyond the picture
        // do not enter the comparison.
        const std::string main(reinterpret_cast<const char*>(data.GetFrameBitmap()->GetBytes().data()),
                               data.GetFrameDataSize());
        // Sub-pictures count from 0: index 0 is camera 2.
        const std::string sub(reinterpret_cast<const char*>(data.GetSubPictureBitmap(0)->GetBytes().data()),
                              data.GetSubPictureDataSize(0));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary pictures into the
        // log.
        EXPECT_TRUE(ReadAll(out_.file(mainName)) == main);
        EXPECT_TRUE(ReadAll(out_.file(subName)) == sub);
    }
    for (const std::string& path : dialog.WrittenFiles()) {
        SCOPED_TRACE(path);
        const avicheck::ProbeResult probe = avicheck::Ffprobe("-v error", path);
        // At this log level ffprobe prints errors only, so empty error output means that it read
        // the still without complaint.
        EXPECT_EQ(probe.err, "");
    }
}

TEST_F(StillConversion, DeclinedOverwritesBySelection) {
    OpenedMovie movie(TwoCameras(), 45);
    ASSERT_TRUE(movie.ok());
    struct Case {
        const char* what;
        BYTE mode;
        int selection;
        std::string taken; // the file that exists already
        BYTE result;
        bool failureMessage;
        std::size_t written;
    };
    // For all shown, the last still decides: declining camera 1 ends as done because camera 2 is
    // written after it, while declining camera 2 ends as declined although camera 1 was written. A
    // run fails on one refusal but carries on: 3 s by two cameras are six stills, less one makes
    // 5.
    const Case cases[] = {
        {"one picture alone ends the job without a message", 1, CPicCvtDLG::kIdcAllShown,
         StillName(movie, 0, 3), CPicCvtDLG::kResultDeclined, false, 0},
        {"both cameras shown: the other is written", 4, CPicCvtDLG::kIdcAllShown, StillName(movie, 1, 3),
         kResultDone, false, 1},
        {"a declined second camera", 4, CPicCvtDLG::kIdcAllShown, StillName(movie, 2, 3),
         CPicCvtDLG::kResultDeclined, false, 1},
        {"a run writes the rest and fails", 4, CPicCvtDLG::kIdcFrameRun, StillName(movie, 1, 3),
         kResultFailed, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder(out_.path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the conversion looks for the file.
        std::ofstream(out_.file(c.taken)) << "kept";
        CPicCvtDLG dialog;
        Prepare(dialog, movie, c.mode, c.selection);
        // Matters to the run case only; the all-shown cases still take just frame 3.
        dialog.m_nRunSeconds = 3;
        fixtures::PromptScript prompts;
        prompts.Expect(out_.file(c.taken) + "\n" + kOverwrite, IDNO);
        if (c.failureMessage) {
            prompts.Expect(kFailed, IDOK);
        }
        EXPECT_EQ(dialog.ConvertToJpegFiles(), c.result);
        EXPECT_EQ(ReadAll(out_.file(c.taken)), "kept");
        EXPECT_EQ(dialog.WrittenFiles().size(), c.written);
    }
}

TEST_F(StillConversion, AFailedWriteEndsTheRunAndRemovesItsFiles) {
    OpenedMovie movie(TwoCameras(), 45);
    ASSERT_TRUE(movie.ok());
    // The third still's name is taken by a folder: no file can be written there.
    const std::string taken = StillName(movie, 1, 5);
    fs::create_directories(out_.file(taken));
    CPicCvtDLG dialog;
    Prepare(dialog, movie, 4, CPicCvtDLG::kIdcFrameRun);
    dialog.m_nRunSeconds = 3;
    std::vector<DWORD> frames;
    dialog.m_stillHook = [&](DWORD frame) { frames.push_back(frame); };
    fixtures::PromptScript prompts;
    prompts.Expect(kFailed, IDOK);
    EXPECT_EQ(dialog.ConvertToJpegFiles(), kResultFileFailed);
    // Frame 5 is reached and fails at its first still; frame 7, the last of the 3 s, must not be
    // started.
    EXPECT_EQ(frames, (std::vector<DWORD>{3, 5}));
    // Both stills of frame 3 were written and have to be gone again. What is left is the folder,
    // which Stills lists because of its extension.
    EXPECT_EQ(Stills(out_.path()), std::vector<std::string>{taken});
    EXPECT_TRUE(fs::is_directory(out_.file(taken)));
}

TEST_F(StillConversion, CancelRemovesOnlyWhatTheRunWrote) {
    OpenedMovie movie(TwoCameras(), 45);
    ASSERT_TRUE(movie.ok());
    struct Case {
        const char* what;
        UINT message;
        BYTE result;
    };
    const Case cases[] = {
        {"cancel", kMsgCancelJob, kResultCancelled},
        {"abort", kMsgAbortJob, kResultAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder(out_.path());
        // An earlier still that the run overwrites, one it is told to keep, and a file of its own.
        const std::string overwritten = StillName(movie, 1, 3);
        const std::string kept = StillName(movie, 2, 3);
        std::ofstream(out_.file(overwritten)) << "overwritten";
        std::ofstream(out_.file(kept)) << "kept";
        std::ofstream(out_.file("notes.txt")) << "the user's";
        CPicCvtDLG dialog;
        Prepare(dialog, movie, 4, CPicCvtDLG::kIdcFrameRun);
        dialog.m_nRunSeconds = 3;
        // The message is posted when the run reaches its last frame, 7, so the stills of frames 3
        // and 5 are there to be removed. It goes to the queue of the thread that runs the hook.
        dialog.m_stillHook = [&](DWORD frame) {
            if (frame == 7) {
                PostThreadMessage(GetCurrentThreadId(), c.message, 0, 0);
            }
        };
        fixtures::PromptScript prompts;
        // The questions come in camera order at frame 3: camera 1 is overwritten, camera 2 is
        // kept.
        prompts.Expect(out_.file(overwritten) + "\n" + kOverwrite, IDYES);
        prompts.Expect(out_.file(kept) + "\n" + kOverwrite, IDNO);
        EXPECT_EQ(dialog.ConvertToJpegFiles(), c.result);
        // Clears what the ended run did not take from the queue, so that the next case does not
        // start with it.
        play_tests::DrainQueue();
        // An overwritten still counts as written by the run: it is removed and its earlier
        // contents do not come back. The declined one was never the run's, so it stays.
        EXPECT_EQ(Stills(out_.path()), std::vector<std::string>{kept});
        EXPECT_EQ(ReadAll(out_.file(kept)), "kept");
        EXPECT_TRUE(fs::exists(out_.file("notes.txt")));
    }
}

} // namespace pic_cvt_dlg_test
