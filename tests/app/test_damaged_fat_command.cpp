// The recording-settings and SD-card format commands on a 32 GB card image whose FAT volume is
// damaged (made by mkfs.vfat, then poked): a FAT size that wraps the data start, a root cluster
// that names itself. The window stays and the card's bytes are left as they were: the settings
// command ends with the message for a card it cannot use, and the format command opens its dialog
// for the card (formatting is what mends it), which is cancelled here. A card read that throws
// inside a dialog that a command opened gives the same message, and the dialog stays.
#include "app/main_control_ids.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/fixtures/damaged_fat_cards.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"

#include <gtest/gtest.h>
#include <new>

namespace damaged_fat_command_test {

using fixtures::k32GB;
constexpr int kFormatCommand = 370;

class DamagedFatCommand : public test_open::OpenWindowTest {};

TEST_F(DamagedFatCommand, EachCommandGivesTheUnusableCardMessage) {
    struct Case {
        const char* what;
        fixtures::FatDamage damage;
    } cases[] = {
        {"a FAT size that wraps the data start", fixtures::FatDamage::FatSizeWraps},
        {"a root cluster that names itself", fixtures::FatDamage::RootLoops},
    };
    struct Command {
        const char* what;
        int id;
        bool viaMenu;
        bool formatDialog; // the format dialog opens, else the unusable-card message shows
    } commands[] = {
        {"recording settings", mainwnd::kRecordingSettings, false, false},
        {"SD card format", kFormatCommand, true, true},
    };
    for (const Case& c : cases) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(c.what) + ", " + command.what);
            const std::string image = dir_.file("card.img");
            if (!fixtures::MakeDamagedFatCard(image, k32GB, c.damage)) {
                GTEST_SKIP() << "mkfs.vfat or mtools is missing";
            }
            const std::string copy = dir_.file("before.img");
            ASSERT_TRUE(fixtures::CopySparseImage(image, copy));
            bool formatOpened = false;
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                main.SetFolderPicker(&picker_);
                picker_.places.push_back(image);
                if (command.formatDialog) {
                    test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
                        formatOpened = true;
                        format.SendMessage(WM_COMMAND, IDCANCEL, 0);
                    });
                } else {
                    unexpectedBoxes_.Expect("有効なSDカードではありません。(5:2)", IDOK);
                }
                if (command.viaMenu) {
                    main.SendMessage(WM_COMMAND, command.id, 0);
                } else {
                    Click(main, command.id);
                }
            });
            EXPECT_EQ(command.formatDialog, formatOpened);
            EXPECT_TRUE(fixtures::DifferingSectors(copy, image).empty());
        }
    }
}

// A dialog over the main window whose OK reads a card that cannot be read: the allocation for a
// size no card has fails, as the FAT reader's did before its sizes were checked.
class CardReadingDLG : public CDialog {
public:
    CardReadingDLG(CWnd* parent) : CDialog(107, parent) {}

    int reads = 0;

protected:
    void OnOK() override {
        ++reads;
        throw std::bad_alloc();
    }
};

TEST_F(DamagedFatCommand, AFailedCardReadInADialogShowsTheUnusableCardMessageAndTheDialogStays) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        CardReadingDLG reading(&main);
        bool openAfterTheFault = false;
        unexpectedBoxes_.Expect("有効なSDカードではありません。", IDOK);
        test_progress::OnNextDialog<CardReadingDLG>([&](CardReadingDLG& open) {
            open.SendMessage(WM_COMMAND, IDOK, 0);
            openAfterTheFault = open.GetSafeHwnd() != 0;
            open.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, reading.DoModal());
        EXPECT_EQ(1, reading.reads);
        EXPECT_TRUE(openAfterTheFault);
    });
}

} // namespace damaged_fat_command_test
