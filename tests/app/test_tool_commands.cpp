// The tool menu's conversion items by the window's state, the information menu and its links, and
// the log conversion command: the ticked logs of the history list go to the log dialog, whose
// folder the window keeps after a conversion.
#include "app/acc_ext_dlg.h"
#include "app/main_control_ids.h"
#include "app/tool_menu_rules.h"
#include "app/version_dlg.h"
#include "export/log_cvt_dlg.h"
#include "export/mov_s_cvt_dlg.h"
#include "platform/ui/links.h"
#include "platform/ui/menu.h"
#include "platform/ui/slider_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/app/test_player_support.h"

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <typeinfo>

namespace tool_commands_test {

using namespace mainwnd;
namespace fs = std::filesystem;

TEST(ToolMenuRules, TheConversionsFollowWhatIsLoaded) {
    struct Case {
        const char* what;
        bool recordingLoaded;
        BYTE listType;
        BYTE layout;
        std::vector<UINT> greyed;
    };
    // Without a loaded recording the list type makes no difference: 0x00 and 0x14 grey the same
    // four items. Once loaded, 0x11, 0x22 and 0x10 grey only 374, while the log types 0x14 and
    // 0x24 grey 372 and 373 instead. The separate-windows layout outweighs the type: 0x11 then
    // greys all of these and 375 as well.
    const Case cases[] = {
        {"nothing loaded", false, 0x00, 1, {372, 373, 374, 377}},
        {"a list shown, nothing loaded", false, 0x14, 1, {372, 373, 374, 377}},
        {"a recording", true, 0x11, 1, {374}},
        {"an event recording", true, 0x22, 1, {374}},
        {"an extraction entry", true, 0x10, 1, {374}},
        {"a raw-layout log", true, 0x14, 1, {372, 373}},
        {"a file-layout log", true, 0x24, 1, {372, 373}},
        {"a recording in its own windows", true, 0x11, kLayoutSeparateWindows, {372, 373, 374, 375, 377}},
    };
    for (const Case& c : cases) {
        // Vectors compare element by element, so the function must return the ids in the ascending
        // order of the table.
        EXPECT_EQ(GreyedToolCommands(c.recordingLoaded, c.listType, c.layout), c.greyed) << c.what;
    }
}

// Records the state of the items a menu offers and chooses one command.
class MenuHand : public IMenuPresenter {
public:
    // Takes over as the menu presenter for the object's lifetime. The members are initialised in
    // the order of their declaration, so the choice and the watched ids are in place before
    // SetPresenter can hand this object a menu.
    MenuHand(UINT choice, std::vector<UINT> watched)
        : choice_(choice), watched_(std::move(watched)), previous_(CMenu::SetPresenter(this)) {}
    // Puts the earlier presenter back. Nested hands must therefore end in reverse order, which
    // local variables do by themselves.
    ~MenuHand() override { CMenu::SetPresenter(previous_); }

    // Stands in for the user at the popup: the return value is the command picked, and a choice of
    // 0 picks none. States and texts are copied here, so that the tests can check them after the
    // menu has gone.
    UINT Choose(const CMenu& popup, CPoint, CWnd*) override {
        for (UINT id : watched_) {
            greyed[id] = (popup.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
            CString text;
            popup.GetMenuString(id, text, MF_BYCOMMAND);
            texts[id] = text.ToUtf8();
        }
        return choice_;
    }

    // Filled by Choose for the watched ids only. Reading another id with [] adds an entry that
    // says not greyed, so a test must watch each id it checks.
    std::map<UINT, bool> greyed;
    std::map<UINT, std::string> texts;

private:
    UINT choice_;
    std::vector<UINT> watched_;
    IMenuPresenter* previous_;
};

// Replaces the link opener while it lives, so no browser starts. The addresses are kept in the
// order they were opened, and the caller is told that each opening succeeded.
class LinkRecorder : public ILinkOpener {
public:
    LinkRecorder() : previous_(CLinks::SetOpener(this)) {}
    ~LinkRecorder() override { CLinks::SetOpener(previous_); }
    bool Open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;

private:
    ILinkOpener* previous_;
};

class ToolCommands : public test_open::OpenWindowTest {
protected:
    // Sent, not posted: the call returns after the handler, including any modal dialog it ran.
    // Whatever answers that dialog must be set up beforehand.
    static void Command(CWnd& main, UINT id) { main.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // Pops a tab's menu up; the command chosen arrives as a posted message, run here.
    static void ChooseFromMenu(CWnd& main, int tab) {
        Click(main, tab);
        QCoreApplication::processEvents();
    }
};

TEST_F(ToolCommands, TheInformationMenuOffersEveryItemAndItsPagesOpen) {
    LinkRecorder links;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // 390 is left for later, since it opens a modal box that needs a callback waiting for it.
        for (UINT choice : {391u, 392u, 393u}) {
            MenuHand menu(choice, {390, 391, 392, 393});
            ChooseFromMenu(main, kInfoMenu);
            for (UINT id : {390u, 391u, 392u, 393u}) {
                EXPECT_FALSE(menu.greyed[id]) << id;
            }
            EXPECT_EQ(menu.texts[392], "Google Maps/Google Earth追加利用規約");
        }
        Click(main, kHomePage);
        // The version box of the program, closed by the test.
        bool versionShown = false;
        // Registered before the menu is used, because choosing 390 does not return until the box
        // is closed. Another dialog gets false, which keeps the callback waiting for the right
        // one.
        test_progress::WhileOpen([&](CDialog& open) {
            if (dynamic_cast<CVersionDLG*>(&open) == nullptr) {
                return false;
            }
            versionShown = true;
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        });
        MenuHand menu(390, {});
        ChooseFromMenu(main, kInfoMenu);
        EXPECT_TRUE(versionShown);
    });
    // The pages of 391, 392 and 393 come first, then that of the home page button, which is the
    // same address as the first. The version box adds no entry.
    EXPECT_EQ(links.opened,
              (std::vector<std::string>{"https://corvane.example/", "https://www.google.com/help/terms_maps/",
                                        "https://policies.google.com/privacy", "https://corvane.example/"}));
}

class ToolMenuStates : public test_player::PlayerTest {};

TEST_F(ToolMenuStates, TheConversionsAndTheInformationItemsFollowTheWindowsState) {
    struct Case {
        const char* what;
        std::function<void(CPexorin_MFCDlg&)> reach;
        std::vector<UINT> greyed;
    };
    // Opening a card only lists its recordings, so the lists grey the same items as no folder at
    // all. Loading recording 0 leaves just 374 greyed, as the 0x11 row of the rules test has it.
    const Case cases[] = {
        {"no folder open", [](CPexorin_MFCDlg&) {}, {372, 373, 374, 377}},
        {"the continuous list shown",
         [this](CPexorin_MFCDlg& main) { Open(main, test_open::BuiltSources().card); },
         {372, 373, 374, 377}},
        {"the history list shown",
         [this](CPexorin_MFCDlg& main) {
             Open(main, test_open::BuiltSources().card);
             Click(main, kHistoryTab);
         },
         {372, 373, 374, 377}},
        {"a continuous recording loaded",
         [this](CPexorin_MFCDlg& main) { LoadCardRecordings(main, {0}); },
         {374}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so no list or recording is carried over from the one before.
        test_player::PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            c.reach(main);
            {
                const std::vector<UINT> watched{372, 373, 374, 377};
                // The enclosing block ends this hand, and restores the presenter, before the next
                // one is made. With a choice of 0 no command follows, so a plain click is enough
                // and no posted message has to be run.
                MenuHand menu(0, watched);
                Click(main, kToolMenu);
                std::vector<UINT> greyed;
                // Walks the ids in the order watched, which is also the order of the expected
                // lists.
                for (UINT id : watched) {
                    if (menu.greyed[id]) {
                        greyed.push_back(id);
                    }
                }
                EXPECT_EQ(greyed, c.greyed);
            }
            // The information menu offers every item in every state.
            MenuHand info(0, {390, 391, 392, 393});
            Click(main, kInfoMenu);
            for (UINT id : {390u, 391u, 392u, 393u}) {
                EXPECT_FALSE(info.greyed[id]) << id;
            }
        });
    }
}

// The recording settings are offered from the menu for no source, the card and backup images,
// not for a folder of PC copies nor a file-layout folder.
TEST_F(ToolCommands, TheRecordingSettingsItemFollowsTheSourceKind) {
    const test_open::Sources& sources = test_open::BuiltSources();
    const struct {
        const char* what;
        std::string place; // empty: nothing opened
        bool greyed;
    } cases[] = {
        {"no folder open", "", false},
        {"a card", sources.card, false},
        {"backup images", sources.backups, false},
        {"PC copies", sources.copies, true},
        {"a file-layout folder", sources.files, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            if (!c.place.empty()) {
                Open(main, c.place);
                // A failed assertion returns from this lambda only, so the remaining cases still
                // run.
                ASSERT_TRUE(main.IsSourceLoaded());
            }
            MenuHand menu(0, {371});
            Click(main, kToolMenu);
            EXPECT_EQ(menu.greyed[371], c.greyed);
        });
    }
}

TEST_F(ToolCommands, TheToolMenuGreysTheConversionsWhileNoRecordingIsLoaded) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // An open card with its history list on show still has no recording loaded, and that is
        // what decides the four items.
        Open(main, test_open::BuiltSources().card);
        Click(main, kHistoryTab);
        MenuHand menu(0, {372, 373, 374, 377});
        Click(main, kToolMenu);
        for (UINT id : {372u, 373u, 374u, 377u}) {
            EXPECT_TRUE(menu.greyed[id]) << id;
        }
    });
}

TEST_F(ToolCommands, TheExtractionTakesTheTickedRecordingsAndSaysWhenItFindsNoPiece) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        // The starting list; a failed extraction further down must leave the window on it.
        ASSERT_EQ(main.GetListState(), CPlayData::kTypeRawNormal);
        // The dialogs the commands open: the count dialog answered with 2, the file output cancelled.
        struct Seen {
            int countDialogs = 0;
            int fileOutputs = 0;
            // The dialog last acted on and its type (dialogs of the commands may share an address).
            CDialog* last = nullptr;
            const std::type_info* lastType = nullptr;
        };
        // The callback holds its own share, since it stays registered until the second count
        // dialog and could otherwise outlast this scope when a check above fails.
        auto seen = std::make_shared<Seen>();
        test_progress::WhileOpen([seen](CDialog& open) {
            // The callback can be called again for a dialog it has already answered; this keeps
            // that one from being counted twice.
            if (&open == seen->last && typeid(open) == *seen->lastType) {
                return false;
            }
            seen->last = &open;
            seen->lastType = &typeid(open);
            if (auto* count = dynamic_cast<CAccExtDLG*>(&open)) {
                // The dialog starts at the last count chosen.
                EXPECT_EQ(count->m_nCount, seen->countDialogs == 0 ? 30 : 2);
                auto* bar = dynamic_cast<CSliderCtrl*>(open.GetDlgItem(CAccExtDLG::kIdcTrackbar));
                if (bar != nullptr) {
                    // This value has to reach the window through the dialog: the second count
                    // dialog is expected to open at 2 instead of 30.
                    bar->SetPos(2);
                }
                ++seen->countDialogs;
                open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                // Stays in place after the first count dialog and is finished with the second, the
                // last one this test opens.
                return seen->countDialogs == 2;
            }
            if (dynamic_cast<CMovSCvtDLG*>(&open) != nullptr) {
                // No file output is expected. Should one open, it is counted and cancelled, so the
                // test fails on the count instead of hanging in a modal loop.
                ++seen->fileOutputs;
                open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            return false;
        });
        // Aliases into the shared record, so the checks below see what the callback counts later
        // on.
        int& countDialogs = seen->countDialogs;
        int& fileOutputs = seen->fileOutputs;
        {
            // Nothing ticked: the message, and no count dialog.
            fixtures::PromptScript boxes;
            boxes.Expect("選択されたデータがありません。", IDOK);
            Command(main, kExtract);
        }
        EXPECT_EQ(countDialogs, 0);
        // The file output packs the extraction list's recordings only.
        Command(main, kBatchConvert);
        EXPECT_EQ(fileOutputs, 0);

        // Recordings of a few seconds hold no two-minute piece: the user is told so, and the
        // continuous list stays with its ticks instead of an empty extraction list.
        test_open::SetRowChecked(main, 0, true);
        test_open::SetRowChecked(main, 2, true);
        {
            fixtures::PromptScript boxes;
            boxes.Expect("抽出できる区間がありませんでした。\n抽出には2分以上続く記録が必要です。", IDOK);
            Command(main, kExtract);
        }
        EXPECT_EQ(countDialogs, 1);
        // Two rows were ticked, so two records must still be chosen after the extraction found
        // nothing.
        const std::vector<WORD> chosen = main.GetPlayListRecords();
        EXPECT_EQ(chosen.size(), 2u);
        EXPECT_EQ(main.GetPlayData().GetExtractCount(), 0);
        EXPECT_EQ(main.GetListState(), CPlayData::kTypeRawNormal);
        EXPECT_FALSE(main.GetDlgItem(kBatchConvert)->IsWindowVisible());
        // The button is hidden, but the command is sent straight to the window, so the command
        // itself has to turn down a list that holds no extractions.
        Command(main, kBatchConvert);
        EXPECT_EQ(fileOutputs, 0);
        {
            fixtures::PromptScript boxes;
            boxes.Expect("抽出できる区間がありませんでした。\n抽出には2分以上続く記録が必要です。", IDOK);
            Command(main, kExtract);
        }
        // The second count dialog also proves that the ticks survived: without them the command
        // would report that nothing is selected and the count would stay at 1.
        EXPECT_EQ(countDialogs, 2);
    });
}

// Acts on the log dialog the command opens: records its folder and name, then presses Start into
// another folder, or cancels.
struct LogDialogSeen {
    bool opened = false;
    std::string folder;
    // The name the dialog proposes, without an extension; the test adds .kml to find the written
    // file.
    std::string name;
};

TEST_F(ToolCommands, TheLogCommandConvertsTheTickedLogsAndKeepsTheFolder) {
    const std::string out = dir_.file("kml");
    fs::create_directories(out);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        Click(main, kHistoryTab);
        // The folder the window holds before the conversion. The dialog must open with it, and the
        // window must give it up for the new one afterwards.
        const std::string before = main.GetOutputFolder().ToUtf8();
        {
            // Nothing ticked: nothing to convert.
            fixtures::PromptScript boxes;
            boxes.Expect("選択されたデータがありません。", IDOK);
            Command(main, 374);
        }
        test_open::SetRowChecked(main, 0, true);
        auto seen = std::make_shared<LogDialogSeen>();
        // Set up before the click, which does not return while the log dialog is open. The target
        // path is captured by copy, the record through its shared pointer.
        test_progress::WhileOpen([seen, out](CDialog& open) {
            if (dynamic_cast<CLogCvtDLG*>(&open) == nullptr) {
                return false;
            }
            seen->opened = true;
            // Read before the folder is overwritten below, so this is what the window handed to
            // the dialog.
            seen->folder = test_progress::ItemText(open, CLogCvtDLG::kIdcSaveFolder);
            seen->name = test_progress::ItemText(open, CLogCvtDLG::kIdcFileName);
            // The output choice and the folder are set before Start is sent, as the conversion
            // works from what the controls then hold.
            open.CheckDlgButton(CLogCvtDLG::kIdcRoute, BST_CHECKED);
            open.SetDlgItemText(CLogCvtDLG::kIdcSaveFolder, CString::FromUtf8(out));
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CLogCvtDLG::kIdcStart, BN_CLICKED), 0);
            return true;
        });
        // Must be in place before the click, since the completion message appears while the click
        // is still being handled.
        test_progress::ScriptedPresenter prompts;
        Click(main, kLogConvert);
        EXPECT_TRUE(seen->opened);
        EXPECT_EQ(seen->folder, before);
        // A search limited to position 0 tests for the prefix. The rest of the name is not fixed
        // here, so the file check below uses the name that was read.
        EXPECT_EQ(seen->name.rfind("QL_", 0), 0u) << seen->name;
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
        EXPECT_TRUE(fs::exists(out + "/" + seen->name + ".kml"));
        // The folder typed into the dialog has replaced the earlier one in the window.
        EXPECT_EQ(main.GetOutputFolder().ToUtf8(), out);
    });
}

} // namespace tool_commands_test
