// The jobs that write while the window runs, started from a recording that plays: the command
// stops the frame timer's steps, the job's worker reads the card and the data set while the
// window's event loop paints and answers, and playback starts again afterwards. ThreadSanitizer
// runs these (scripts/sanitize.sh tsan), so a worker and the window that touch the same state
// without an order between them are reported.
#include "app/main_control_ids.h"
#include "backup/backup_dlg.h"
#include "export/mov_n_cvt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace jobs_beside_playback_test {

namespace fs = std::filesystem;
using namespace mainwnd;
namespace pm = playmode;
using test_player::PlayerTest;

class JobsBesidePlayback : public PlayerTest {
protected:
    // Playing at x1 with the frame timer moving the frames on.
    static bool Playing(const CPexorin_MFCDlg& main) {
        const DWORD at = main.GetCurrentFrame();
        return main.GetPlayMode() == pm::kForward && main.IsFrameTimerRunning() &&
               WaitUntil([&] { return main.GetCurrentFrame() > at + 2; });
    }
};

// The bytes of the files under a folder, all together.
std::uintmax_t BytesUnder(const std::string& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

struct Job {
    const char* what;
    int command;
    // Fills in the job's dialog, pointed at the output folder, and starts the job.
    std::function<void(CDialog&, const std::string&)> start;
};

void StartMovie(CDialog& open, const std::string& out) {
    auto& movie = dynamic_cast<CMovNCvtDLG&>(open);
    movie.SetDlgItemText(CMovNCvtDLG::kIdcSaveFolder, CString::FromUtf8(out));
    movie.CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264, CMovNCvtDLG::kIdcMotionJpeg);
    movie.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcMotionJpeg, BN_CLICKED), 0);
    movie.SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString("beside"));
    movie.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcStart, BN_CLICKED), 0);
}

void StartBackup(CDialog& open, const std::string& out) {
    auto& backup = dynamic_cast<CBackupDLG&>(open);
    backup.SetDlgItemText(CBackupDLG::kIdcDestination, CString::FromUtf8(out));
    backup.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm, CBackupDLG::kIdcImageForm);
    backup.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcImageForm, BN_CLICKED), 0);
    backup.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
}

TEST_F(JobsBesidePlayback, AJobStartedWhilePlayingWritesAndPlaybackGoesOnAfterIt) {
    const Job jobs[] = {
        {"Motion JPEG conversion", kMovieConvert, StartMovie},
        {"backup as images", kBackup, StartBackup},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what);
        fixtures::TempDir out;
        test_progress::ScriptedPresenter boxes;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            ASSERT_TRUE(main.IsRecordingLoaded());
            Click(main, kPlay);
            ASSERT_TRUE(Playing(main));
            bool started = false;
            test_progress::WhileOpen([&](CDialog& open) {
                if (started || (dynamic_cast<CMovNCvtDLG*>(&open) == nullptr &&
                                dynamic_cast<CBackupDLG*>(&open) == nullptr)) {
                    return false;
                }
                started = true;
                job.start(open, out.path());
                return true;
            });
            Click(main, job.command);
            ASSERT_TRUE(started);
            EXPECT_NE(main.GetPlayMode(), pm::kForward) << "the job ran beside the frame steps";
            Click(main, kPlay);
            EXPECT_TRUE(Playing(main));
        });
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"完了しました"});
        EXPECT_GT(BytesUnder(out.path()), 0u);
    }
}

} // namespace jobs_beside_playback_test
