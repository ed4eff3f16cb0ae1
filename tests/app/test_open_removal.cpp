// The loaded source's volume going away (the card pulled: its mount leaves the mount table, here a
// fixture table): the window closes the source and says so once, after the dialogs that were open
// have closed themselves.
#include "app/main_control_ids.h"
#include "platform/core/app_messages.h"
#include "settings/passwd_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sysfs_tree.h"

#include <QCoreApplication>
#include <QThread>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace open_removal_test {

using namespace mainwnd;

// Runs the window's events until the condition holds; false when it does not within a generous
// bound (the window looks at the mount table twice a second).
bool RunUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return condition();
}

class OpenRemoval : public test_open::OpenWindowTest {
protected:
    OpenRemoval() {
        // The folder of recordings lies on a volume of its own, a USB disk.
        tree_.AddDisk("sdc", 8, 32, 1 << 20, false);
        tree_.AddPartition("sdc", "sdc1", 8, 33, 1, 2048, (1 << 20) - 2048);
        mountPoint_ = std::filesystem::canonical(test_open::BuiltSources().files).string();
        tree_.AddMount(mountPoint_, 8, 33, "vfat", "/dev/sdc1");
    }

    fixtures::TempDir sys_;
    fixtures::SysfsTree tree_{sys_.path()};
    std::string mountPoint_;
};

TEST_F(OpenRemoval, PullingTheCardClosesTheSourceWithTheMessage) {
    fixtures::PromptScript prompts;
    prompts.Expect("SDカードが抜かれました。", IDOK);
    CPexorin_MFCDlg dialog;
    dialog.SetSystemRoots(tree_.Roots());
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().files);
        ASSERT_TRUE(main.IsSourceLoaded());
        // Another volume going away does not concern the source.
        tree_.AddMount("/media/user/OTHER", 8, 49);
        tree_.RemoveMount("/media/user/OTHER");
        tree_.RemoveMount(mountPoint_);
        EXPECT_TRUE(RunUntil([&] { return !main.IsSourceLoaded(); }));
        EXPECT_TRUE(RunUntil([&] { return prompts.Shown().size() == 1; }));
        EXPECT_FALSE(main.GetPlayData().HasFileContent());
        EXPECT_EQ(test_progress::ItemText(main, kTimeText), "----.--.-- [―] --:--:--");
        CString caption;
        main.GetWindowText(caption);
        EXPECT_EQ(caption.ToUtf8(), "Corvane");
        EXPECT_TRUE(main.GetDlgItem(kOpenFolder)->IsWindowEnabled());
    });
    EXPECT_EQ(prompts.Captions(), std::vector<std::string>{"エラー"});
}

TEST_F(OpenRemoval, ADialogOpenAtThatMomentClosesFirst) {
    fixtures::PromptScript prompts;
    prompts.Expect("SDカードが抜かれました。", IDOK);
    CPexorin_MFCDlg dialog;
    dialog.SetSystemRoots(tree_.Roots());
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().files);
        ASSERT_TRUE(main.IsSourceLoaded());
        // The card is pulled while the user is typing the password of another card.
        bool prompted = false;
        test_progress::WhileOpen([&](CDialog& open) {
            if (dynamic_cast<CPasswdDLG*>(&open) == nullptr) {
                return false;
            }
            prompted = true;
            tree_.RemoveMount(mountPoint_);
            return true;
        });
        Open(main, test_open::BuiltSources().protectedFiles);
        EXPECT_TRUE(prompted);
        EXPECT_TRUE(RunUntil([&] { return !main.IsSourceLoaded(); }));
        EXPECT_TRUE(RunUntil([&] { return prompts.Shown().size() == 1; }));
        EXPECT_FALSE(main.GetPlayData().HasFileContent());
    });
}

} // namespace open_removal_test
