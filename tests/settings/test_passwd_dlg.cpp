// The card password prompt: the check of a raw-layout card's management area (partition table,
// boot sectors, format blocks with mirrors, sub-blocks and further copies) and of a file-layout
// card's set.ini, the comparison of the typed password, and the prompt's modal run.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "platform/core/app_messages.h"
#include "settings/passwd_dlg.h"
#include "tests/app/progress/ui_test_support.h"

#include <QLineEdit>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/fsuid.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace passwd_dlg_tests {

namespace {

using fixtures::Bytes;
using fixtures::CardImage;

// The program's encoded form of the password 1234 (its own encoding, kept in cards it wrote).
constexpr std::uint16_t kCode1234 = 0xDDCB;

// Changes one sector of an image in place.
void EditSector(const std::string& image, std::uint64_t sector, const std::function<void(Bytes&)>& edit) {
    // No checksum is renewed here. An edit that is to leave a block valid has to balance the sum
    // itself, as the rows marked "its sum kept" do.
    Bytes bytes = fixtures::ReadImageSector(image, sector);
    edit(bytes);
    fixtures::WriteImageSector(image, sector, bytes);
}

// The three functions act at different stages: options before the image is built, beforeWrite on
// the card in memory, and afterWrite on the finished file. The status is the position text the
// check leaves, empty if it leaves none.
struct RawCase {
    const char* name;
    std::function<void(CardImage::Options&)> options;
    std::function<void(CardImage&)> beforeWrite;
    std::function<void(CardImage&)> afterWrite;
    BYTE result;
    const char* status;
};

TEST(PasswdDlgCheck, RawLayoutCardsByTheirManagementArea) {
    // A generic lambda, so that it fits both the field taking Options and those taking a
    // CardImage.
    auto none = [](auto&) {};
    // Set before the card is written, so the password goes into both copies as a recorder's card
    // would have it, with sums that fit.
    auto protect = [](CardImage& card) { card.Management().Block().Password(1, kCode1234); };
    // Result 1 is a valid card without a password, 3 one with a password and 0 an invalid card.
    // One whole copy is enough in most rows; the "checksum off" row fails because the shifted sum
    // spoils both.
    const RawCase cases[] = {
        {"no password", none, none, none, 1, ""},
        {"password set", none, protect, none, 3, ""},
        {"only the mirror protected (its sum kept)", none, none,
         [](CardImage& card) {
             EditSector(card.path(), card.AreaLastSector(), [](Bytes& b) {
                 // The byte goes from 0 to 1 and b[0] gives up 1, so the sum of the bytes stays
                 // the same and the mirror still counts as whole. The expected 3 shows that a
                 // password in the mirror alone protects the card.
                 b[136] = 1;
                 b[0] -= 1;
             });
         },
         3, ""},
        {"mirror with another code (its sum kept)", none, protect,
         [](CardImage& card) {
             // Again one byte gains what b[0] loses, so both copies are whole but hold different
             // codes. Neither can be preferred, and the card is invalid with an empty status, as
             // no single place is at fault.
             EditSector(card.path(), card.AreaLastSector(), [](Bytes& b) {
                 b[137] += 1;
                 b[0] -= 1;
             });
         },
         0, ""},
        {"checksum off", [](CardImage::Options& o) { o.checksumShift = 3; }, protect, none, 0, "(5:6)"},
        {"a sub-block of the mirror changed: the primary copy is whole", none, none,
         [](CardImage& card) {
             // The mirror lies backwards from the end of the partition: its block in the last
             // sector, its sub-block in the one before. The primary runs forwards, with the
             // sub-block at AreaFirstSector() + 1.
             EditSector(card.path(), card.AreaLastSector() - 1, [](Bytes& b) { b[40] ^= 1; });
         },
         1, ""},
        {"a sub-block of each copy changed", none, none,
         [](CardImage& card) {
             // With a sub-block damaged on both sides no whole copy is left, although both main
             // blocks are intact.
             EditSector(card.path(), card.AreaLastSector() - 1, [](Bytes& b) { b[40] ^= 1; });
             EditSector(card.path(), card.AreaFirstSector() + 1, [](Bytes& b) { b[41] ^= 1; });
         },
         0, "(5:6)"},
        {"first further copy's mirror bad: its primary is whole",
         [](CardImage::Options& o) { o.extraSets = 2; }, none,
         [](CardImage& card) {
             // With one sub-block a set takes two sectors. Further copy 0 therefore starts 2
             // sectors in from either end, and copy 1 starts 4 in.
             EditSector(card.path(), card.AreaLastSector() - 2, [](Bytes& b) { b[18] ^= 1; });
         },
         1, ""},
        {"first further copy bad in both copies", [](CardImage::Options& o) { o.extraSets = 2; }, none,
         [](CardImage& card) {
             // Both sides of further copy 0 are damaged. The number after the comma in the status
             // is the index of that copy, counted from 0.
             EditSector(card.path(), card.AreaFirstSector() + 2, [](Bytes& b) { b[18] ^= 1; });
             EditSector(card.path(), card.AreaLastSector() - 2, [](Bytes& b) { b[18] ^= 1; });
         },
         0, "(5:7,0)"},
        {"both further copies bad: the last one is named", [](CardImage::Options& o) { o.extraSets = 2; },
         protect,
         [](CardImage& card) {
             // Copies 0 and 1 are each damaged on both sides. The status holds one position, and
             // the later copy replaces the earlier, giving "(5:7,1)".
             EditSector(card.path(), card.AreaFirstSector() + 2, [](Bytes& b) { b[18] ^= 1; });
             EditSector(card.path(), card.AreaLastSector() - 2, [](Bytes& b) { b[18] ^= 1; });
             EditSector(card.path(), card.AreaFirstSector() + 4, [](Bytes& b) { b[19] ^= 1; });
             EditSector(card.path(), card.AreaLastSector() - 4, [](Bytes& b) { b[19] ^= 1; });
         },
         0, "(5:7,1)"},
        {"one partition", none, none,
         [](CardImage& card) {
             // The partition table starts at byte 446 with 16 bytes an entry, and the sector count
             // is at offset 12: 446 + 16 + 12 = 474 is the count of the second entry. A count of 0
             // leaves the card with one partition.
             EditSector(card.path(), 0, [](Bytes& b) { fixtures::PokeU32(b, 446 + 16 + 12, 0); });
         },
         0, "(5:2)"},
        {"sector 0 is a FAT boot sector", none, none,
         [](CardImage& card) {
             // A FAT boot sector ends with the same 55 AA signature as a partition table, so the
             // signature alone does not tell them apart. The card must be refused at sector 0.
             const Bytes boot = fixtures::ReadImageSector(card.path(), 8192);
             fixtures::WriteImageSector(card.path(), 0, boot);
         },
         0, "(5:1)"},
        {"the recorder partition does not start with a block: the mirror's copy is whole", none, none,
         [](CardImage& card) {
             fixtures::WriteImageSector(card.path(), card.AreaFirstSector(), Bytes(512, 0));
         },
         1, ""},
        {"neither end of the recorder partition holds a block", none, none,
         [](CardImage& card) {
             // The counterpart of the row before: with the mirror's block cleared as well, nothing
             // is left to fall back on.
             fixtures::WriteImageSector(card.path(), card.AreaFirstSector(), Bytes(512, 0));
             fixtures::WriteImageSector(card.path(), card.AreaLastSector(), Bytes(512, 0));
         },
         0, "(5:6)"},
        {"the FAT partition does not start with a boot sector", none, none,
         [](CardImage& card) {
             // Offset 8 of an entry is the partition's first sector. It is read from the table of
             // this image, so the row holds wherever the FAT partition starts.
             const auto fat = fixtures::PeekU32(fixtures::ReadImageSector(card.path(), 0), 446 + 8);
             fixtures::WriteImageSector(card.path(), fat, Bytes(512, 0));
         },
         0, "(5:3)"},
        {"mirror beyond the card", none, none,
         [](CardImage& card) {
             // The mirror is looked for at the end of the partition, which this count puts far
             // past the end of the image. The card is refused although its primary copy is
             // untouched, unlike a card whose mirror is merely damaged.
             EditSector(card.path(), 0, [](Bytes& b) { fixtures::PokeU32(b, 446 + 16 + 12, 0x7FFFFFFF); });
         },
         0, "(5:5)"},
        {"an image one byte short: the mirror keeps the bytes it holds", none, protect,
         [](CardImage& card) {
             // The last sector, which holds the mirror's block, now has 511 bytes. This must not
             // make the card invalid or lose its password.
             std::filesystem::resize_file(card.path(), std::filesystem::file_size(card.path()) - 1);
         },
         3, ""},
        {"an image one byte short whose mirror changed in a byte it holds", none, protect,
         [](CardImage& card) {
             // The edit has to come first: writing the whole sector back after the cut would
             // restore the missing byte.
             EditSector(card.path(), card.AreaLastSector(), [](Bytes& b) { b[200] ^= 1; });
             std::filesystem::resize_file(card.path(), std::filesystem::file_size(card.path()) - 1);
         },
         3, ""},
        {"a small card: the block where the partition table puts it",
         [](CardImage::Options& o) { o.sectors = 1u << 17; }, protect, none, 3, ""},
        {"the recorder partition beyond the card", none, none,
         [](CardImage& card) {
             // Offset 8 of the second entry, 446 + 16 + 8 = 470, is the start of the recorder
             // partition. Moved beyond the card, it leaves no primary block to read, which has its
             // own position (5:4).
             EditSector(card.path(), 0, [](Bytes& b) { fixtures::PokeU32(b, 446 + 16 + 8, 0x7FFFFFF0); });
         },
         0, "(5:4)"},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        CardImage::Options options;
        // Set before the row's own options, so that a row can still change it.
        options.subBlocks = 1;
        c.options(options);
        CardImage card(dir.file("card.img"), options);
        c.beforeWrite(card);
        // The order matters: Write takes in what beforeWrite set, and it would overwrite the
        // damage afterWrite does if it came later.
        card.Write();
        c.afterWrite(card);

        CPasswdDLG dlg;
        EXPECT_EQ(dlg.ReadStoredPassword(CString::FromUtf8(card.path()), 0x10), c.result);
        EXPECT_EQ(dlg.m_strStatus.ToUtf8(), c.status);
        // The message is a fixed sentence followed by the status, so for two copies with different
        // codes it ends without a position.
        if (c.result == CPasswdDLG::kCardInvalid) {
            EXPECT_EQ(dlg.InvalidCardText().ToUtf8(), std::string("有効なSDカードではありません。") + c.status);
        }
    }
}

// A card with one whole copy of its settings is valid, with the password of that copy, and the
// check names the other copy for the window to tell; a card whose needed sectors cannot be read
// is told as a card that could not be read, not as one that is no recorder's.
TEST(PasswdDlgCheck, OneWholeCopyOpensTheCardAndTheOtherIsNamed) {
    // A copy can be lost in two ways: spoil changes bytes in the image, while unreadable lists
    // sectors whose reading is made to fail. The rows combine them, as the program words the two
    // differently.
    struct CopyCase {
        const char* name;
        std::function<void(CardImage&)> spoil;
        std::function<std::vector<std::uint64_t>(const CardImage&)> unreadable;
        BYTE result;
        std::string text; // the notice of a valid card, or the message of an invalid one
    };
    auto none = [](CardImage&) {};
    auto readable = [](const CardImage&) { return std::vector<std::uint64_t>{}; };
    // Saving the settings again mends changed data, so this ending goes with copies that could be
    // read but were not whole.
    const std::string again = "\n記録設定をSDカードに保存し直してください。";
    // A copy the drive could not read is no damage a save mends: the card itself is failing.
    const std::string failing = "\nSDカードの読み込みでエラーが発生しました。"
                                "SDカードが故障している可能性があります。データをバックアップしてください。";
    const CopyCase cases[] = {
        {"both copies whole", none, readable, 3, ""},
        {"mirror sub-block changed",
         [](CardImage& card) {
             EditSector(card.path(), card.AreaLastSector() - 1, [](Bytes& b) { b[40] ^= 1; });
         },
         readable, 3, "SDカードの設定データの控えが壊れています。" + again},
        {"primary block garbled",
         [](CardImage& card) {
             // Nothing balances this change, so the sum no longer fits and the primary block is
             // not whole. The code must then come from the mirror.
             EditSector(card.path(), card.AreaFirstSector(), [](Bytes& b) { b[5] ^= 0x20; });
         },
         readable, 3, "SDカードの設定データが壊れているため、控えの設定データを使います。" + again},
        {"primary block unreadable", none,
         [](const CardImage& card) { return std::vector<std::uint64_t>{card.AreaFirstSector()}; }, 3,
         "SDカードの設定データを読み込めなかったため、控えの設定データを使います。" + failing},
        {"mirror block unreadable", none,
         [](const CardImage& card) { return std::vector<std::uint64_t>{card.AreaLastSector()}; }, 3,
         "SDカードの設定データの控えを読み込めませんでした。" + failing},
        {"both blocks unreadable", none,
         [](const CardImage& card) {
             // With neither copy readable the status names the primary, (5:4), and the message
             // speaks of a failed read, not of a card that is not valid.
             return std::vector<std::uint64_t>{card.AreaFirstSector(), card.AreaLastSector()};
         },
         0, "SDカードの読み込みに失敗しました。(5:4)"},
        {"mirror unreadable, primary garbled",
         [](CardImage& card) {
             // The primary can be read but is garbled, and the mirror that could replace it cannot
             // be read. The read error decides the message, with the mirror's position (5:5).
             EditSector(card.path(), card.AreaFirstSector(), [](Bytes& b) { b[5] ^= 0x20; });
         },
         [](const CardImage& card) { return std::vector<std::uint64_t>{card.AreaLastSector()}; }, 0,
         "SDカードの読み込みに失敗しました。(5:5)"},
        {"FAT boot sector unreadable", none,
         [](const CardImage& card) {
             // The FAT partition holds no settings, yet both whole copies do not help here: its
             // boot sector is needed too, and a failed read of it refuses the card.
             return std::vector<std::uint64_t>{
                 fixtures::PeekU32(fixtures::ReadImageSector(card.path(), 0), 446 + 8)};
         },
         0, "SDカードの読み込みに失敗しました。(5:3)"},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        CardImage::Options options;
        options.subBlocks = 1;
        CardImage card(dir.file("card.img"), options);
        card.Management().Block().Password(1, kCode1234);
        card.Write();
        c.spoil(card);
        std::vector<fixtures::FailingSectors::FileBytes> spans;
        // Asked before the failing reads are set up, because the row for the FAT boot sector reads
        // the image itself to find its sector.
        for (const std::uint64_t sector : c.unreadable(card)) {
            // Both ends are part of the span: sector 8192, for instance, is bytes 4194304 to
            // 4194815.
            spans.push_back({card.path(), sector * 512, sector * 512 + 511});
        }
        // Must stay alive until the check below has run. In rows without unreadable sectors the
        // list is empty and no read fails.
        const fixtures::FailingSectors worn(spans, EIO);

        CPasswdDLG dlg;
        EXPECT_EQ(dlg.ReadStoredPassword(CString::FromUtf8(card.path()), 0x10), c.result);
        if (c.result == CPasswdDLG::kCardInvalid) {
            EXPECT_EQ(dlg.InvalidCardText().ToUtf8(), c.text);
            EXPECT_TRUE(dlg.DamagedCopyNotice().IsEmpty());
        } else {
            // Whichever copy was used, the notice, the code and the comparison have to work. A
            // check that found the right notice but kept the code of the damaged copy would fail
            // here.
            EXPECT_EQ(dlg.DamagedCopyNotice().ToUtf8(), c.text);
            EXPECT_EQ(dlg.m_nStoredCode, kCode1234);
            dlg.m_strPassword = "1234";
            EXPECT_TRUE(dlg.CheckPassword());
        }
    }
}

// File accesses of the calling thread are checked as those of an unprivileged user while it lives
// (the file-system user id is per thread), so that a test run as root meets refused rights too.
class ScopedUnprivilegedFiles {
public:
    // setfsuid returns the previous id, which the destructor puts back. For a test not run as root
    // the call changes nothing, and the file permissions apply to that user anyway.
    ScopedUnprivilegedFiles() : old_(static_cast<uid_t>(setfsuid(kNobody))) {}
    ~ScopedUnprivilegedFiles() { setfsuid(old_); }
    // A copy would put the old id back when it ends, while the first object is still meant to
    // hold.
    ScopedUnprivilegedFiles(const ScopedUnprivilegedFiles&) = delete;
    ScopedUnprivilegedFiles& operator=(const ScopedUnprivilegedFiles&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    uid_t old_;
};

TEST(PasswdDlgCheck, ACardTheUserMayNotReadSaysSoAndKeepsItsCode) {
    fixtures::TempDir dir;
    CardImage card(dir.file("card.img"), {});
    card.Write();
    namespace fs = std::filesystem;
    // Others may pass through the folder, so the refusal comes from the card file itself and not
    // from the path to it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // No rights for the owner either, so that the card is also refused when the tests run as an
    // ordinary user who owns it.
    fs::permissions(card.path(), fs::perms::none);

    CPasswdDLG dlg;
    BYTE result = 0;
    {
        // Limited to the check by the braces: the permissions changed below may be set by the
        // file's owner or root, not by the unprivileged id.
        ScopedUnprivilegedFiles nobody;
        result = dlg.ReadStoredPassword(CString::FromUtf8(card.path()), 0x10);
    }
    EXPECT_EQ(result, CPasswdDLG::kCardInvalid);
    // The same position as for a card that does not exist; the message is what tells missing
    // rights apart.
    EXPECT_EQ(dlg.m_strStatus.ToUtf8(), "(5:1)");
    EXPECT_EQ(dlg.InvalidCardText().ToUtf8(), "SDカードを読み取る権限がありません。(5:1)");

    // Once it may be read, the same dialog judges the card itself.
    fs::permissions(card.path(), fs::perms::owner_read | fs::perms::owner_write);
    // The dialog is used again on purpose, to show that the refusal leaves nothing behind that
    // would spoil a later check.
    EXPECT_EQ(dlg.ReadStoredPassword(CString::FromUtf8(card.path()), 0x10), CPasswdDLG::kNoPassword);
}

TEST(PasswdDlgCheck, AProtectedRawCardKeepsItsCodeForTheComparison) {
    fixtures::TempDir dir;
    CardImage card(dir.file("card.img"), {});
    card.Management().Block().Password(1, kCode1234);
    card.Write();
    CPasswdDLG dlg;
    ASSERT_EQ(dlg.ReadStoredPassword(CString::FromUtf8(card.path()), 0x10), CPasswdDLG::kPasswordSet);
    EXPECT_EQ(dlg.m_nStoredCode, kCode1234);
    // Both codes are kept, and they agree on an undamaged card. Where they differ, the check
    // refuses the card, as the table of raw cards shows.
    EXPECT_EQ(dlg.m_nMirrorCode, kCode1234);
    dlg.m_strPassword = "1234";
    EXPECT_TRUE(dlg.CheckPassword());
}

TEST(PasswdDlgCheck, AMissingCardIsNotValid) {
    CPasswdDLG dlg;
    EXPECT_EQ(dlg.ReadStoredPassword("/nonexistent/card.img", 0x10), CPasswdDLG::kCardInvalid);
    EXPECT_EQ(dlg.m_strStatus.ToUtf8(), "(5:1)");
}

TEST(PasswdDlgCheck, FileLayoutCardsBySetIni) {
    // 56779 is 0xDDCB, the code of 1234. 65537 keeps its low 16 bits, 65537 - 65536 = 1, and so
    // counts as a password. A key without "=" sets the code to 0, and 0 means no password.
    struct Case {
        const char* name;
        const char* setIni; // null: no config folder at all
        BYTE result;
        WORD code;
    } cases[] = {
        {"no set.ini", nullptr, 2, 0},
        {"no password line", "[SET]\r\nPARKMODE=1\r\n", 1, 0},
        {"password 0", "[SET]\r\nPASSWORD=0\r\n", 1, 0},
        {"password set", "[SET]\r\nPASSWORD=56779\r\nPARKMODE=1\r\n", 3, kCode1234},
        {"the last line wins", "PASSWORD=100\nPASSWORD=56779\n", 3, kCode1234},
        {"a bare key clears it", "PASSWORD=56779\nPASSWORD\n", 1, 0},
        {"the key is case-sensitive", "password=56779\n", 1, 0},
        {"reduced to 16 bits", "PASSWORD=65537\n", 3, 1},
        {"digits only up to the first other character", "PASSWORD=12ab\n", 3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        // With null the card is an empty folder. That gives 2, a result of its own, and not the 0
        // of an invalid card.
        if (c.setIni != nullptr) {
            std::filesystem::create_directories(dir.file("config"));
            std::ofstream(dir.file("config/set.ini"), std::ios::binary) << c.setIni;
        }
        CPasswdDLG dlg;
        EXPECT_EQ(dlg.ReadStoredPassword(CString::FromUtf8(dir.path()), 0x20), c.result);
        EXPECT_EQ(dlg.m_nStoredCode, c.code);
        // The positions in brackets belong to raw cards; a folder leaves the status empty in these
        // rows, even without a set.ini.
        EXPECT_TRUE(dlg.m_strStatus.IsEmpty());
    }
}

TEST(PasswdDlgCheck, TheTypedPasswordMustBeTheFourDigits) {
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {
        {"1234", true},  {"01234", false}, {"1234 ", false}, {" 1234", false},
        {"1235", false}, {"234", false},   {"", false},      {"abcd", false},
    };
    CPasswdDLG dlg;
    // Setting the code directly lets the comparison be tested without a card.
    dlg.m_nStoredCode = kCode1234;
    for (const Case& c : cases) {
        // The text has to match as typed: "01234" is the same number as 1234 but is refused, and
        // spaces on either side are not trimmed.
        dlg.m_strPassword = c.typed;
        EXPECT_EQ(dlg.CheckPassword(), c.accepted) << "'" << c.typed << "'";
    }
}

class PasswdDlgPrompt : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, so it is ensured before a
    // test creates a dialog.
    PasswdDlgPrompt() { test_progress::EnsureQtApplication(); }
};

TEST_F(PasswdDlgPrompt, OkHandsBackWhatWasTyped) {
    CPasswdDLG dlg;
    std::string prompt;
    bool masked = false;
    // Set before DoModal, which blocks until the dialog has closed; the function runs while the
    // prompt is open.
    test_progress::WhileOpen([&](CDialog& open) {
        prompt = test_progress::ItemText(open, CPasswdDLG::kIdcPrompt);
        auto* edit = qobject_cast<QLineEdit*>(open.GetDlgItem(CPasswdDLG::kIdcPassword)->GetWidget());
        // If the control were not a QLineEdit, the cast would give null and masked would stay
        // false, so the test fails instead of crashing.
        masked = edit != nullptr && edit->echoMode() == QLineEdit::Password;
        open.SetDlgItemText(CPasswdDLG::kIdcPassword, "1234");
        open.SendMessage(WM_COMMAND, IDOK, 0);
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(prompt, "SDカードのパスワードを入力してください。");
    EXPECT_TRUE(masked);
    // The typed text must have been copied into the member when OK was pressed, as the window is
    // closed by now.
    EXPECT_EQ(dlg.m_strPassword, CString("1234"));
}

TEST_F(PasswdDlgPrompt, TheCloseRequestCancelsItAndEndsItsOwnerDialog) {
    CPasswdDLG owner;
    INT_PTR inner = 0;
    // Makes sure that the prompt is run once, even if this function is called again for the owner.
    int step = 0;
    test_progress::WhileOpen([&](CDialog&) {
        if (step++ == 0) {
            // The owner is open: run the prompt from inside it, as a settings dialog does.
            CPasswdDLG prompt;
            // Links the prompt to the dialog that runs it, so that a close request reaching the
            // prompt can end the owner as well.
            prompt.m_hOwnerDialog = owner.m_hWnd;
            prompt.m_strPrompt = CString::FromUtf8("パスワードが変更されています。");
            test_progress::WhileOpen([&](CDialog& innerOpen) {
                // The owner is open too and may be the one handed in; false means waiting until it
                // is the prompt.
                if (&innerOpen != &prompt) {
                    return false;
                }
                EXPECT_EQ(test_progress::ItemText(innerOpen, CPasswdDLG::kIdcPrompt),
                          "パスワードが変更されています。");
                // Goes to the prompt alone. The prompt cancels itself and has to pass the request
                // on to its owner.
                innerOpen.SendMessage(kMsgCloseDialogs, 0, 0);
                return true;
            });
            inner = prompt.DoModal();
        }
        return true;
    });
    // No step closes the owner, so this result can come only from the request passed on by the
    // prompt. The prompt itself returns a plain IDCANCEL, which its caller handles like a press of
    // Cancel.
    EXPECT_EQ(owner.DoModal(), 2306);
    EXPECT_EQ(inner, IDCANCEL);
}

} // namespace

} // namespace passwd_dlg_tests
