// The wireless ID files of a card's config folder and the dialogs that edit them: reading the ID
// and password lines, the characters the fields take, the refusals, the exact bytes written to a
// folder and to an unmounted card, and a full card.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/progress/end_dialog_on_abort.h"
#include "loading/card_config_files.h"
#include "platform/core/app_messages.h"
#include "platform/ui/edit.h"
#include "settings/nid_cfg_dlg.h"
#include "settings/wireless_id_file.h"
#include "settings/wlan_id_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace nid_cfg_dlg_tests {

namespace {

using namespace dct_test;
using fixtures::TempDir;
using N = CNIDCfgDLG;

// A file that cannot be opened gives an empty string, just like an empty file. Comparing with ""
// therefore covers both "nothing was written" and "written empty", which the refusal rows below
// use.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The folders come first, because an ofstream creates a file but not its folder. Binary mode keeps
// CR LF and lone LF as given, and the temporary stream closes at the end of the statement, so the
// bytes are in the file on return.
void PutFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WirelessIdFile, LinesAreReadWhateverTheirOrderAndLength) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* id;
        const char* password;
    };
    // Declared before the table, because a row keeps the pointer from longId.c_str() and the
    // string has to outlive it.
    const std::string longId(1000, 'k');
    const Case cases[] = {
        {"ID first, CR LF", "ID=abc\r\nPW=secret1\r\n", "abc", "secret1"},
        {"password first, LF", "PW=pw\nID=id\n", "id", "pw"},
        {"later lines replace earlier ones", "ID=first\nPW=one\nID=second\nPW=two\n", "second", "two"},
        {"other lines and no last line break", "[WLAN]\r\nID=a=b\r\nXPW=no\r\nPW=x", "a=b", "x"},
        {"an empty ID", "ID=\r\nPW=p\r\n", "", "p"},
        {"a line of any length", "ID=" + longId + "\r\nPW=p\r\n", longId.c_str(), "p"},
        {"nothing", "", "", ""},
    };
    for (const Case& c : cases) {
        // The value is all that follows the first "=", so "ID=a=b" gives "a=b". The key must start
        // its line: "XPW=no" is passed over, and the password of that row comes from "PW=x", which
        // ends without a line break.
        const WirelessIdTexts texts = ParseWirelessIdFile(c.bytes);
        EXPECT_EQ(texts.id.str(), c.id) << c.what;
        EXPECT_EQ(texts.password.str(), c.password) << c.what;
    }
    // Writing has one fixed form whatever was read: the ID line first, and CR LF after both lines.
    EXPECT_EQ(FormatWirelessIdFile("abc", "xyz"), "ID=abc\r\nPW=xyz\r\n");
}

TEST(WirelessIdFile, CharactersTheFieldsTake) {
    struct Case {
        const char* typed; // UTF-8
        const char* kept;
    };
    // Each call takes out every occurrence of the first character not allowed.
    const Case cases[] = {
        {"ab_c", "abc"},  {"a b", "ab"},     {"A-z.0", "A-z.0"}, {"x!y!z", "xyz"},
        {"aあbあ", "ab"}, {"a_b c", "ab c"}, {"", ""},
    };
    for (const Case& c : cases) {
        // In "a_b c" the first character not allowed is "_", so the underscore goes and the space
        // stays, giving "ab c"; a second call would be needed for the space. In "aあbあ" both
        // occurrences are the same character and go in one call.
        EXPECT_EQ(WithoutFirstDisallowedChar(CString::FromUtf8(c.typed)).ToUtf8(), c.kept) << c.typed;
    }
    // This check judges the whole text and changes nothing. The half-width katakana shows that a
    // narrow character is not allowed for its width alone.
    EXPECT_TRUE(IsPlainWirelessText("abc-1.2"));
    EXPECT_FALSE(IsPlainWirelessText("ab\tc"));
    EXPECT_FALSE(IsPlainWirelessText(CString::FromUtf8("ｱ")));  // half-width katakana
    EXPECT_FALSE(IsPlainWirelessText(CString::FromUtf8("あ"))); // a double-byte character
}

class WirelessIdDialog : public ::testing::Test {
protected:
    WirelessIdDialog() { test_progress::EnsureQtApplication(); }

    // Builds the path and creates nothing, so a test can ask for a file that a refused save should
    // not have made.
    std::string ConfigFile(const char* name) const { return dir_.file(std::string("card/config/") + name); }

    // The dialog on the card folder: act types, then "SDカードに保存する" is pressed; a dialog that
    // stays open is closed with Cancel. 1 saved, 2 stayed open.
    INT_PTR Save(BYTE mode, const std::function<void(CDialog&)>& act, const std::string& source = {}) {
        N dlg;
        // An empty source means the folder "card" of the test, standing for a mounted card;
        // otherwise the source is the path of a card image.
        dlg.m_strSourcePath = CString::FromUtf8(source.empty() ? dir_.file("card") : source);
        dlg.m_nMode = mode;
        return RunDialog(
            dlg,
            [&act](CDialog& open) {
                act(open);
                // Sent rather than posted, so the save or the refusal is over before this function
                // returns. If the dialog is still open then, RunDialog closes it with IDCANCEL,
                // which is how a refusal shows in the result.
                open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            },
            IDCANCEL);
    }

    // GoogleTest builds a new fixture object for each test, so no test finds the files of another.
    TempDir dir_;
    Answers answers_;
};

TEST_F(WirelessIdDialog, TypingKeepsOnlyLettersDigitsPointsAndHyphens) {
    // The card folder exists but has no config folder; the file read back at the end shows that
    // the save makes it.
    std::filesystem::create_directories(dir_.file("card"));
    std::string id;
    std::string password;
    Save(N::kModeConnectAuth, [&](CDialog& d) {
        Type(d, N::kIdcId, "ab_c");
        // Two different characters have to go here. One call of WithoutFirstDisallowedChar would
        // leave "ab!c", so the expected "abc" needs the filter to run more than once.
        Type(d, N::kIdcPassword, "a b!c");
        // Read back before OK is pressed, so that the texts show the filtering done on typing and
        // not something done by the save.
        id = test_progress::ItemText(d, N::kIdcId);
        password = test_progress::ItemText(d, N::kIdcPassword);
    });
    EXPECT_EQ(id, "abc");
    EXPECT_EQ(password, "abc");
    EXPECT_EQ(FileText(ConfigFile("connectauth.ini")), "ID=abc\r\nPW=abc\r\n");
}

TEST_F(WirelessIdDialog, EachModeHasItsFileLabelsAndLimits) {
    struct Case {
        BYTE mode;
        const char* caption;
        const char* label;
        const char* warningEnd;
        UINT idLimit;
    };
    // Mode 0 expects the same caption, label, warning and limits as kModeSsid: a mode that is not
    // the connection one is shown as the SSID dialog here.
    const Case cases[] = {
        {N::kModeConnectAuth, "接続認証ID変更", "接続認証ID",
         "・接続認証IDは1文字以上14文字以内、パスワードは1文字以上14文字以内で入力してください。", 14},
        {N::kModeSsid, "SSID変更", "SSID",
         "・SSIDは1文字以上30文字以内、パスワードは8文字以上14文字以内で入力してください。", 30},
        {0, "SSID変更", "SSID",
         "・SSIDは1文字以上30文字以内、パスワードは8文字以上14文字以内で入力してください。", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        N dlg;
        dlg.m_strSourcePath = CString::FromUtf8(dir_.file("card"));
        dlg.m_nMode = c.mode;
        CString caption;
        std::string label;
        std::string warning;
        UINT idLimit = 0;
        UINT passwordLimit = 0;
        // The texts and limits are copied out while the window is open, and compared after it has
        // closed.
        RunDialog(
            dlg,
            [&](CDialog& d) {
                d.GetWindowText(caption);
                label = test_progress::ItemText(d, N::kIdcIdLabel);
                warning = test_progress::ItemText(d, N::kIdcWarning);
                idLimit = dynamic_cast<CEdit*>(d.GetDlgItem(N::kIdcId))->GetLimitText();
                // Mode 0 takes no screenshot: it would fall to the connection side of both
                // conditions below and replace wireless_id_connection.png with an SSID window.
                if (c.mode != 0) {
                    Type(d, N::kIdcId, c.mode == N::kModeSsid ? "WLM63-AP" : "truck-07");
                    Type(d, N::kIdcPassword, "secret-ap");
                    test_progress::SaveScreenshot(d, c.mode == N::kModeSsid ? "wireless_id_ssid.png"
                                                                            : "wireless_id_connection.png");
                }
                passwordLimit = dynamic_cast<CEdit*>(d.GetDlgItem(N::kIdcPassword))->GetLimitText();
            },
            IDCANCEL);
        EXPECT_EQ(caption.ToUtf8(), c.caption);
        EXPECT_EQ(label, c.label);
        // The first line is common to the modes; the second states the limits in words and has to
        // agree with the numbers checked next, such as 30 for the SSID and 14 for the password.
        EXPECT_EQ(warning, std::string("・半角英数字・半角記号で入力してください。\n") + c.warningEnd);
        EXPECT_EQ(idLimit, c.idLimit);
        EXPECT_EQ(passwordLimit, 14u);
    }
}

TEST_F(WirelessIdDialog, RefusalsAndWhatIsWritten) {
    struct Case {
        const char* what;
        BYTE mode;
        std::string before; // connectauth.ini or localssid.ini before the run; "-" none, not even config
        const char* id;     // typed; null: as read
        const char* password;
        INT_PTR result;
        const char* message;
        std::string after;
    };
    // 30 characters is the longest SSID the field takes, and the row using it pairs it with 8, the
    // shortest password for that mode. The string must outlive the table, which keeps its c_str().
    const std::string ssid30(30, 's');
    // In the refused rows "after" equals "before", so they also check that a refusal leaves the
    // file alone. The row read as it stood starts with the password line and two ID lines: the
    // later ID wins, and the save turns the three lines into two, ID first, with CR LF.
    const Case cases[] = {
        {"an SSID of 30 and a password of 8", N::kModeSsid, "-", ssid30.c_str(), "12345678", IDOK, nullptr,
         "ID=" + ssid30 + "\r\nPW=12345678\r\n"},
        {"an SSID password of 7", N::kModeSsid, "", "ssid", "1234567", IDCANCEL,
         "パスワードは8文字以上で入力してください。", ""},
        {"a connection password of 1", N::kModeConnectAuth, "", "id", "p", IDOK, nullptr,
         "ID=id\r\nPW=p\r\n"},
        {"no ID", N::kModeConnectAuth, "", "", "p", IDCANCEL, "未入力の部分があります。", ""},
        {"no password", N::kModeSsid, "", "id", "", IDCANCEL, "未入力の部分があります。", ""},
        {"read as it stood, written ID first", N::kModeConnectAuth, "PW=secret\r\nID=first\nID=second\n",
         nullptr, nullptr, IDOK, nullptr, "ID=second\r\nPW=secret\r\n"},
        {"an empty ID line", N::kModeConnectAuth, "ID=\r\nPW=p\r\n", nullptr, nullptr, IDCANCEL,
         "未入力の部分があります。", "ID=\r\nPW=p\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one temporary folder. Without this, a file saved by an earlier row would
        // be read into the fields of the next.
        std::filesystem::remove_all(dir_.file("card"));
        std::filesystem::create_directories(dir_.file("card"));
        const char* name = c.mode == N::kModeConnectAuth ? "connectauth.ini" : "localssid.ini";
        // Three starting states: "" makes an empty config folder, "-" leaves the card without one,
        // and other text becomes the file the dialog reads.
        if (c.before == "") {
            std::filesystem::create_directories(dir_.file("card/config"));
        } else if (c.before != "-") {
            PutFile(ConfigFile(name), c.before);
        }
        // New for each case, so that the count of messages below covers this run alone.
        Answers answers;
        const INT_PTR result = Save(c.mode, [&c](CDialog& d) {
            // Null and "" differ: null leaves the field as read from the file, while "" types an
            // empty text over it.
            if (c.id != nullptr) {
                Type(d, N::kIdcId, c.id);
            }
            if (c.password != nullptr) {
                Type(d, N::kIdcPassword, c.password);
            }
        });
        EXPECT_EQ(result, c.result);
        const std::vector<std::string> texts = answers.Texts();
        if (c.message != nullptr) {
            // An ASSERT, because texts[0] is read next and must exist.
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.message);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(FileText(ConfigFile(name)), c.after);
    }
}

TEST_F(WirelessIdDialog, AnUnmountedCardIsWrittenThroughItsFatVolume) {
    const std::string image = dir_.file("card.img");
    // The card has 20000 sectors and its FAT volume starts at sector 63, the offset that the
    // mtools calls and the volume check below use.
    MakeFatCard(image, 20000);
    ASSERT_EQ(Save(
                  N::kModeSsid,
                  [](CDialog& d) {
                      Type(d, N::kIdcId, "forklift-1");
                      Type(d, N::kIdcPassword, "password1");
                  },
                  image),
              IDOK);
    // Saves the other file to the same image, so that the checks below also show that writing
    // connectauth.ini leaves localssid.ini whole.
    ASSERT_EQ(Save(
                  N::kModeConnectAuth,
                  [](CDialog& d) {
                      Type(d, N::kIdcId, "auth");
                      Type(d, N::kIdcPassword, "pw");
                  },
                  image),
              IDOK);
    // A second save replaces the file whole.
    ASSERT_EQ(Save(
                  N::kModeConnectAuth, [](CDialog& d) { Type(d, N::kIdcPassword, "pw2"); }, image),
              IDOK);
    // The files are read with mtools and not with the program's own FAT code, so a mistake shared
    // by its reading and writing cannot hide.
    EXPECT_EQ(fixtures::RunMtools("mtype", image, 63, "::/config/localssid.ini").output,
              "ID=forklift-1\r\nPW=password1\r\n");
    EXPECT_EQ(fixtures::RunMtools("mtype", image, 63, "::/config/connectauth.ini").output,
              "ID=auth\r\nPW=pw2\r\n");
    // The volume runs from sector 63 to the end of the card, 20000 - 63 = 19937 sectors. This
    // check looks at the structure of the volume, which correct file contents alone do not prove.
    const auto check = fixtures::CheckFatVolume(image, 63, 20000 - 63);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(WirelessIdDialog, AFullCardSaysSoAndKeepsTheOldFile) {
    const std::string image = dir_.file("card.img");
    // Small on purpose: 400 sectors of 512 bytes are 204800 bytes, which the loops below fill
    // quickly.
    MakeFatCard(image, 400);
    ASSERT_EQ(Save(
                  N::kModeConnectAuth,
                  [](CDialog& d) {
                      Type(d, N::kIdcId, "old");
                      Type(d, N::kIdcPassword, "pw");
                  },
                  image),
              IDOK);
    {
        // Everything else the card holds fills it.
        CCardConfigFiles files;
        // The braces end the life of this object before the dialog opens the same image again.
        ASSERT_TRUE(files.Open(CString::FromUtf8(image)));
        std::string filler(512, 'f');
        int n = 0;
        // Each file is 512 bytes longer than the last, so k files hold 256 * k * (k + 1) bytes. 28
        // files would need 207872 bytes, more than the whole card, so this ends after 27 at the
        // latest.
        while (files.WriteFile("big" + std::to_string(++n) + ".bin", filler)) {
            filler.append(512, 'f');
        }
        // The last big file may have failed with room left for smaller ones; one-byte files under
        // new names use that up. A repeated name would replace a file instead of taking more room.
        while (files.WriteFile("small" + std::to_string(++n) + ".bin", "f")) {
        }
        // The loops end on any failed write, so this makes sure that the reason was a full card.
        ASSERT_EQ(files.LastError().status, SysStatus::DiskFull);
    }
    Answers answers;
    EXPECT_EQ(Save(
                  N::kModeConnectAuth,
                  [](CDialog& d) {
                      // The new text is 26 bytes and the old one 15. Both fit in one sector, yet
                      // the save is expected to fail: it needs room besides the old file's, which
                      // is why the old file can survive a failure.
                      Type(d, N::kIdcId, std::string(14, 'n').c_str());
                      Type(d, N::kIdcPassword, "pw");
                  },
                  image),
              IDCANCEL);
    ASSERT_EQ(answers.Texts().size(), 1u);
    EXPECT_EQ(answers.Texts()[0], "保存先の空き容量が不足しています。");
    // Read from the image itself, to show that the refused save left neither an empty nor a
    // half-written file.
    EXPECT_EQ(fixtures::RunMtools("mtype", image, 63, "::/config/connectauth.ini").output,
              "ID=old\r\nPW=pw\r\n");
}

TEST_F(WirelessIdDialog, TheNoteDialogOpensEitherIdDialogAndFollowsItsCloseRequest) {
    struct Case {
        const char* what;
        int model;
        int button;
        bool closeRequest;
        INT_PTR result;
        const char* recorder;
        const char* idCaption;
    };
    const Case cases[] = {
        {"a forklift recorder, connection ID, closed", 63, CWLANIDCfgDLG::kIdcConnectAuth, false, IDCANCEL,
         "フォークリフトレコーダー", "接続認証ID変更"},
        {"a drive recorder, SSID, closed from outside", 45, CWLANIDCfgDLG::kIdcSsid, true,
         kClosedByRequestResult, "ドライブレコーダー", "SSID変更"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWLANIDCfgDLG note;
        note.m_strSourcePath = CString::FromUtf8(dir_.file("card"));
        note.m_nModelNumber = c.model;
        std::string text;
        bool disabledWhileOpen = false;
        // Checked after a close of the ID dialog only.
        bool enabledAfter = c.closeRequest;
        CString caption;
        // The steps run in order while dialogs are open. A step that returns false has not met its
        // dialog yet and is to be tried again; one that returns true is done.
        std::vector<std::function<bool(CDialog&)>> steps = {
            [&](CDialog& open) {
                text = test_progress::ItemText(open, CWLANIDCfgDLG::kIdcNote);
                if (c.model == 63) {
                    test_progress::SaveScreenshot(open, "wireless_id_note.png");
                }
                // Posted and not sent, so that this step returns before the ID dialog opens. A
                // sent click would run that modal dialog inside the step.
                open.PostMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
                return true;
            },
            [&](CDialog& open) {
                // The posted click may not have been handled yet, in which case the note is still
                // the dialog in front.
                if (&open == &note) {
                    return false;
                }
                open.GetWindowText(caption);
                // The note's own Cancel is checked too: closing the note under an open ID dialog
                // would take away that dialog's owner.
                disabledWhileOpen = !IsEnabled(note, CWLANIDCfgDLG::kIdcSsid) &&
                                    !IsEnabled(note, CWLANIDCfgDLG::kIdcConnectAuth) &&
                                    !IsEnabled(note, IDCANCEL);
                // Both ways go to the ID dialog, not to the note. After a plain Cancel the note
                // stays open, while after a close request it must end by itself with
                // kClosedByRequestResult.
                open.PostMessage(c.closeRequest ? kMsgCloseDialogs : WM_COMMAND,
                                 c.closeRequest ? 0 : MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return true;
            }};
        // After a close request the note is gone, so a third step would have no dialog to act on.
        // After a plain Cancel this step is what ends the note, and without it DoModal would not
        // return.
        if (!c.closeRequest) {
            steps.push_back([&](CDialog& open) {
                if (&open != &note) {
                    return false;
                }
                enabledAfter = IsEnabled(note, CWLANIDCfgDLG::kIdcSsid) && IsEnabled(note, IDCANCEL);
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return true;
            });
        }
        // Set before DoModal, which does not return until the note has closed.
        Script(steps);
        EXPECT_EQ(note.DoModal(), c.result);
        EXPECT_EQ(
            text,
            std::string("・接続認証ID及びSSIDには初期値が設定されています。ID及びパスワードを変更したい場合の"
                        "み操作を行ってください。\n・設定を保存したSDカードを") +
                c.recorder + "に挿入し電源を投入した時に、設定を保存したIDのみ変更されます。");
        EXPECT_EQ(caption.ToUtf8(), c.idCaption);
        EXPECT_TRUE(disabledWhileOpen);
        EXPECT_TRUE(enabledAfter);
    }
}

} // namespace

} // namespace nid_cfg_dlg_tests
