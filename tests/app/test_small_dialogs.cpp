/*
 * Runs two small modal dialogs, the extraction count and the version box, and checks what they
 * show and how they end. DoModal blocks until the dialog closes, so each test first hands
 * WhileOpen a callback that reads the controls, plays the user and closes the dialog. The callback
 * copies what it sees into locals of the test, and the expectations on them follow once DoModal
 * has returned.
 */
#include "app/acc_ext_dlg.h"
#include "app/version_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/slider_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace small_dialogs_test {

using test_progress::ItemText;
using test_progress::WhileOpen;

// The controls exist only while the dialog's window does, so this is called from inside the
// WhileOpen callbacks.
CSliderCtrl* Trackbar(CDialog& dialog) {
    return dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(CAccExtDLG::kIdcTrackbar));
}

// Qt widgets need an application object before the first one is made; the constructor sees to that
// ahead of each test body.
class SmallDialogs : public ::testing::Test {
protected:
    SmallDialogs() { test_progress::EnsureQtApplication(); }
};

TEST_F(SmallDialogs, ExtractionCountStartsAtTheCallersValueWithTheFocusOnCancel) {
    CAccExtDLG dialog;
    dialog.m_nCount = 12;
    int position = 0;
    std::string text;
    bool focusOnCancel = false;
    int minimum = 0;
    int maximum = 0;
    WhileOpen([&](CDialog& open) {
        position = Trackbar(open)->GetPos();
        Trackbar(open)->GetRange(minimum, maximum);
        text = ItemText(open, CAccExtDLG::kIdcCountText);
        focusOnCancel = CWnd::GetFocus() == open.GetDlgItem(IDCANCEL);
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(position, 12);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 50);
    EXPECT_EQ(text, "12");
    EXPECT_TRUE(focusOnCancel);
    EXPECT_EQ(dialog.m_nCount, 12);
}

TEST_F(SmallDialogs, ExtractionCountFollowsTheTrackbarWithinItsRange) {
    // The high word thumb matters for TB_THUMBTRACK only; count is expected in the field, the
    // trackbar and the text alike.
    struct Case {
        int start;
        UINT code;
        UINT thumb;
        int count;
    } cases[] = {
        {1, TB_LINEUP, 0, 1},        {50, TB_LINEDOWN, 0, 50},
        {49, TB_PAGEDOWN, 0, 50}, // the trackbar's step left it at 49
        {20, TB_THUMBTRACK, 33, 33}, {20, TB_BOTTOM, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.start);
        CAccExtDLG dialog;
        dialog.m_nCount = c.start;
        int position = 0;
        std::string text;
        WhileOpen([&](CDialog& open) {
            CSliderCtrl* bar = Trackbar(open);
            // The message goes to the dialog, not to the bar, so the dialog itself has to move the
            // bar: opened at 20 and told 33, all three values must read 33.
            open.SendMessage(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(c.code), static_cast<WORD>(c.thumb)),
                             static_cast<LPARAM>(bar->m_hWnd));
            position = bar->GetPos();
            text = ItemText(open, CAccExtDLG::kIdcCountText);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nCount, c.count);
        EXPECT_EQ(position, c.count);
        EXPECT_EQ(text, std::to_string(c.count));
    }
}

TEST_F(SmallDialogs, ExtractionCountFollowsAKeyOnTheTrackbar) {
    CAccExtDLG dialog;
    dialog.m_nCount = 10;
    WhileOpen([&](CDialog& open) {
        // The key goes to the Qt widget under the control, so the whole way from widget to dialog
        // is tested; End jumps from 10 to the maximum, 50.
        QWidget* bar = Trackbar(open)->GetWidget();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nCount, 50);
}

TEST_F(SmallDialogs, ExtractionCountEndsWhenTheSourceGoesAway) {
    CAccExtDLG dialog;
    dialog.m_nCount = 7;
    WhileOpen([&](CDialog& open) {
        // Posted rather than sent, so the modal loop handles it after this callback has returned.
        PostMessage(open.m_hWnd, kMsgCloseDialogs, 0x8004, 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 2306);
}

TEST_F(SmallDialogs, VersionDialogShowsTheCardsFirmware) {
    fixtures::TempDir card;
    std::filesystem::create_directory(card.file("config"));
    // Binary mode keeps the CRLF line ends as written, and the temporary stream closes the file at
    // the end of the statement, before a dialog reads it.
    std::ofstream(card.file("config/Version.ini"), std::ios::binary) << "[INFO]\r\nFW=QLDR_AC_1.02\r\n";
    std::ofstream(card.file("config/Version2.ini"), std::ios::binary) << "[INFO]\r\nCAM=C2_0.5\r\n";

    for (const bool withCard : {true, false}) {
        CVersionDLG dialog;
        if (withCard) {
            dialog.m_strCardPath = CString::FromUtf8(card.path());
        }
        std::string firmware;
        std::string version;
        WhileOpen([&](CDialog& open) {
            firmware = ItemText(open, CVersionDLG::kIdcFirmware);
            version = ItemText(open, 19100);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(version, "バージョン番号     1.9.60.0");
        // QLDR_AC_1.02 is shown as QLDR_R_1.02, the CAM value unchanged. Each is followed by two
        // line breaks, which remain without a card: four in all.
        EXPECT_EQ(firmware, withCard ? "QLDR_R_1.02\n\nC2_0.5\n\n" : "\n\n\n\n");
    }
}

} // namespace small_dialogs_test
