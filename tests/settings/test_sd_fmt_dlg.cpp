// The SD-card format dialog on card images: its start state by card and model, the confirmations
// that write nothing when declined, and whole formats run through the progress dialog's jobs,
// checked by the management-area reader and fsck.fat.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/immutable_file.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/progress/com_prog_dlg.h"
#include "loading/card_formatter.h"
#include "loading/card_reader.h"
#include "loading/fat_volume.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "loading/source_info.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/ui_dispatcher.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace sd_fmt_dlg_tests {

using fixtures::k32GB;

namespace {

using fixtures::TempDir;

constexpr std::uint64_t k8GiB = 16777216;

std::string FileBytes(const std::string& path, std::uint64_t sector, int count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(sector * 512));
    std::string bytes(static_cast<std::size_t>(count) * 512, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The sectors a format writes first: the table, partition 1's boot sector, the format block.
std::string Fingerprint(const std::string& image) {
    return FileBytes(image, 0, 1) + FileBytes(image, 63, 1) + FileBytes(image, 931770, 2);
}

// A card completely formatted for a raw-layout model, through the formatter itself.
void FormatRawCard(const std::string& image, int model) {
    CCardFormatter f;
    const CString path = CString::FromUtf8(image);
    ASSERT_TRUE(f.PartitionCard(path, kRawCardFatBytes));
    ASSERT_TRUE(f.FormatFirstPartition(path, kRawCardFatBytes));
    CFormatBlock block;
    block.SetModel(model);
    block.SetFactoryDefaults();
    const BYTE n = model == 17 ? 0 : 1;
    block.SetByte(FormatField::subBlockCount, n);
    std::vector<CFormatSubBlock> subs(n);
    for (BYTE i = 0; i < n; ++i) {
        subs[i].SetFactoryDefaults(model, static_cast<BYTE>(i + 1));
    }
    ASSERT_TRUE(n == 0 ? f.InitRawCardComplete(path, block, 0)
                       : f.InitRawCardCompleteSubBlocks(path, block, n, subs, 0));
}

// A card completely formatted for a file-layout model, left unmounted: the dialog reads its
// set.ini through the FAT reader.
void FormatSetIniCard(const std::string& image, std::int32_t code) {
    CCardFormatter f;
    const CString path = CString::FromUtf8(image);
    ASSERT_TRUE(f.PartitionCard(path, k8GiB * 512));
    ASSERT_TRUE(f.FormatWholeDisk(path, k8GiB * 512));
    CSetIni settings;
    settings.SetModelCode(code);
    settings.ResetToModelDefaults();
    ASSERT_TRUE(f.InitSetIniCardComplete(path, settings));
}

// Answers the boxes from a list (OK once it runs out) and records their texts.
class ScriptedAnswers : public IPromptPresenter {
public:
    explicit ScriptedAnswers(std::vector<int> answers) : m_answers(std::move(answers)) {
        m_previous = CPromptService::Get().SetPresenter(this);
    }
    ~ScriptedAnswers() override { CPromptService::Get().SetPresenter(m_previous); }
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(request.text.ToUtf8());
        const std::size_t at = m_texts.size() - 1;
        return at < m_answers.size() ? m_answers[at] : IDOK;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_answers;
    std::vector<std::string> m_texts;
    IPromptPresenter* m_previous = nullptr;
};

class SdFmtDlg : public ::testing::Test {
protected:
    SdFmtDlg() { test_progress::EnsureQtApplication(); }
};

struct Opened {
    bool quickEnabled = false;
    bool quickChecked = false;
    bool completeChecked = false;
    bool keepEnabled = false;
    bool keepChecked = false;
    std::string cardText;
    std::string modelText;
    bool modelTextEnabled = false;
};

Opened OpenAndCancel(CSDFmtDLG& dlg, const char* screenshot = nullptr) {
    Opened seen;
    test_progress::WhileOpen([&](CDialog& open) {
        seen.quickEnabled = open.GetDlgItem(CSDFmtDLG::kIdcQuick)->IsWindowEnabled();
        seen.quickChecked = open.IsDlgButtonChecked(CSDFmtDLG::kIdcQuick) != 0;
        seen.completeChecked = open.IsDlgButtonChecked(CSDFmtDLG::kIdcComplete) != 0;
        seen.keepEnabled = open.GetDlgItem(CSDFmtDLG::kIdcKeepSettings)->IsWindowEnabled();
        seen.keepChecked = open.IsDlgButtonChecked(CSDFmtDLG::kIdcKeepSettings) != 0;
        seen.cardText = test_progress::ItemText(open, CSDFmtDLG::kIdcCard);
        seen.modelText = test_progress::ItemText(open, CSDFmtDLG::kIdcModel);
        seen.modelTextEnabled = open.GetDlgItem(CSDFmtDLG::kIdcModel)->IsWindowEnabled();
        if (screenshot != nullptr) {
            test_progress::SaveScreenshot(open, screenshot);
        }
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    return seen;
}

// Presses start once the dialog shows; a start that left the dialog open is cancelled at the next
// look, so that a fault shows as a wrong result rather than a test that never ends. Lives for one
// modal run: a later dialog at the same address is none of its business.
class StartPresser {
public:
    StartPresser(CSDFmtDLG& dlg, bool complete) {
        test_progress::WhileOpen([&dlg, complete, pressed = m_pressed, finished = m_finished](CDialog& open) {
            if (*finished) {
                return true;
            }
            if (&open != &dlg) {
                return false;
            }
            if (*pressed) {
                open.SendMessage(WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            if (complete) {
                open.CheckRadioButton(CSDFmtDLG::kIdcQuick, CSDFmtDLG::kIdcComplete, CSDFmtDLG::kIdcComplete);
            }
            *pressed = true;
            open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
            return false;
        });
    }
    ~StartPresser() { *m_finished = true; }
    StartPresser(const StartPresser&) = delete;
    StartPresser& operator=(const StartPresser&) = delete;

private:
    std::shared_ptr<bool> m_pressed = std::make_shared<bool>(false);
    std::shared_ptr<bool> m_finished = std::make_shared<bool>(false);
};

TEST_F(SdFmtDlg, StartStateFollowsCardAndModel) {
    TempDir dir;
    const std::string blank = dir.file("blank.img");
    fixtures::CreateSparseImage(blank, k32GB);
    const std::string vt17 = dir.file("vt17.img");
    fixtures::CreateSparseImage(vt17, k32GB);
    FormatRawCard(vt17, 17);
    const std::string vt06 = dir.file("vt06.img");
    fixtures::CreateSparseImage(vt06, k8GiB);
    FormatSetIniCard(vt06, 6);

    struct Case {
        const char* what;
        std::string image;
        int model;
        Opened expected;
        const char* screenshot;
        BYTE cardState = 0;
        std::int32_t cardSetIniCode = -1;
    } cases[] = {
        {"raw model on an unreadable card",
         blank,
         59,
         {false, false, true, false, false, "", "使用機種　　　　 ：　VT-59", true},
         "sd_format_complete_only.png"},
        // A quick format keeps a FAT volume the blank card has not: the complete format only.
        {"file-layout model on an unreadable card",
         blank,
         13,
         {false, false, true, false, false, "", "使用機種　　　　 ：　VT-13", true},
         nullptr},
        {"card of another model",
         vt17,
         59,
         {true, true, false, true, false, "SDカードの設定　：　VT-17", "使用機種　　　　 ：　VT-59", true},
         nullptr,
         1},
        {"card of the same model",
         vt17,
         17,
         {true, true, false, true, true, "SDカードの設定　：　VT-17", "使用機種　　　　 ：　VT-17", false},
         "sd_format_keep_settings.png",
         1},
        {"file-layout card image whose volume is not mounted, same model",
         vt06,
         6,
         {true, true, false, true, true, "SDカードの設定　：　VT-06", "使用機種　　　　 ：　VT-06", false},
         nullptr,
         2,
         6},
        {"file-layout card of another model",
         vt06,
         13,
         {true, true, false, true, false, "SDカードの設定　：　VT-06", "使用機種　　　　 ：　VT-13", true},
         nullptr,
         2,
         6},
        {"file-layout card for a raw-layout model",
         vt06,
         59,
         {false, false, true, false, false, "SDカードの設定　：　VT-06", "使用機種　　　　 ：　VT-59", true},
         nullptr,
         2,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSDFmtDLG dlg;
        dlg.m_strDrivePath = CString::FromUtf8(c.image);
        dlg.m_nModelNumber = c.model;
        const Opened seen = OpenAndCancel(dlg, c.screenshot);
        EXPECT_EQ(c.expected.quickEnabled, seen.quickEnabled);
        EXPECT_EQ(c.expected.quickChecked, seen.quickChecked);
        EXPECT_EQ(c.expected.completeChecked, seen.completeChecked);
        EXPECT_EQ(c.expected.keepEnabled, seen.keepEnabled);
        EXPECT_EQ(c.expected.keepChecked, seen.keepChecked);
        EXPECT_EQ(c.expected.cardText, seen.cardText);
        EXPECT_EQ(c.expected.modelText, seen.modelText);
        EXPECT_EQ(c.expected.modelTextEnabled, seen.modelTextEnabled);
        EXPECT_EQ(c.cardState, dlg.m_nCardState);
        if (c.cardState == 2) {
            EXPECT_EQ(c.cardSetIniCode, dlg.m_card.setIni.CODEID);
        }
    }
}

TEST_F(SdFmtDlg, CallerSettingsAndACardWithoutModel) {
    CSDFmtDLG dlg;
    dlg.m_strDrivePath = "/nonexistent/card.img";
    dlg.m_nModelNumber = 59;
    dlg.m_target.block.SetModel(59);
    dlg.m_card.block.SetModel(-2);
    dlg.m_bCallerSettings = 1;
    dlg.m_nCardState = 1;
    const Opened seen = OpenAndCancel(dlg);
    EXPECT_TRUE(seen.quickChecked);
    EXPECT_FALSE(seen.keepEnabled);
    EXPECT_FALSE(seen.keepChecked);
    EXPECT_EQ("SDカードの設定　：　未設定", seen.cardText);
    EXPECT_EQ(1, dlg.m_nSubBlocks) << "the model's sub-block count";
}

TEST_F(SdFmtDlg, ADeclinedConfirmationWritesNothing) {
    for (int declined = 0; declined < 2; ++declined) {
        SCOPED_TRACE(declined);
        TempDir dir;
        const std::string image = dir.file("vt17.img");
        fixtures::CreateSparseImage(image, k32GB);
        FormatRawCard(image, 17);
        const std::string before = Fingerprint(image);
        ScriptedAnswers answers({declined == 0 ? IDCANCEL : IDOK, IDCANCEL});
        CSDFmtDLG dlg;
        dlg.m_strDrivePath = CString::FromUtf8(image);
        dlg.m_nModelNumber = 17;
        StartPresser press(dlg, false);
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        EXPECT_EQ(before, Fingerprint(image));
        EXPECT_EQ(static_cast<std::size_t>(declined + 1), answers.Texts().size());
    }
}

// Runs the dialog, presses start and answers every box with OK; returns the dialog's result.
INT_PTR RunFormat(CSDFmtDLG& dlg, bool complete, std::vector<std::string>& boxes) {
    ScriptedAnswers answers({});
    StartPresser press(dlg, complete);
    const INT_PTR result = dlg.DoModal();
    boxes = answers.Texts();
    return result;
}

// The lists the program's loader reads from a card image: 1 and the list sizes when it loaded.
struct LoadedLists {
    int result = 0;
    int normal = -1;
    int event = -1;
    int logs = -1;
    int model = 0;
};

LoadedLists LoadLists(const std::string& image) {
    CSourceInfo source;
    LoadedLists loaded;
    if (source.ClassifySource(CString::FromUtf8(image)) != 1) {
        return loaded;
    }
    CPlayData data;
    CCardReader reader;
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, source, reader);
    loaded.result = data.RunJob(setup.jobType, setup.family);
    loaded.normal = data.GetRawCard().GetNormalList().GetSize();
    loaded.event = data.GetRawCard().GetEventList().GetSize();
    loaded.logs = data.GetRawCard().GetLogList().GetSize();
    loaded.model = data.GetRawCard().GetPrimaryBlock().GetModelNumber();
    return loaded;
}

// The main window as the format dialog's owner: the messages it was posted, in order.
class OwnerWindow : public IWindowTarget {
public:
    OwnerWindow() : handle(RegisterWindow(this, CUiDispatcher::Get())) {}
    ~OwnerWindow() override { UnregisterWindow(handle); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        messages.push_back(message);
        return 0;
    }
    HWND hwnd() const { return handle; }
    std::vector<UINT> messages;

private:
    HWND handle;
};

TEST_F(SdFmtDlg, CompleteFormatOfARawCard) {
    TempDir dir;
    const std::string image = dir.file("card.img");
    fixtures::CreateSparseImage(image, k32GB);
    OwnerWindow owner;
    CSDFmtDLG dlg;
    dlg.m_strDrivePath = CString::FromUtf8(image);
    dlg.m_nModelNumber = 59;
    dlg.m_hOwnerWindow = owner.hwnd();
    std::vector<std::string> boxes;
    ASSERT_EQ(IDOK, RunFormat(dlg, true, boxes)) << testing::PrintToString(boxes);
    // The main window was told not to report the card's removal while the format ran.
    EXPECT_EQ(1, std::count(owner.messages.begin(), owner.messages.end(), kMsgSuppressRemovedNotice));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(0u, boxes.back().find("SDカードのフォーマットが完了しました。"))
        << testing::PrintToString(boxes);
    const auto fsck = fixtures::CheckFatVolume(image, 63, 931707);
    EXPECT_EQ(0, fsck.exitCode) << fsck.output;
    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(CString::FromUtf8(image), 1, drive));
    EXPECT_EQ(59, data.GetPrimaryBlock().GetModelNumber());
    EXPECT_EQ(0u, data.GetPrimaryBlock().GetNormalCounter());
    const LoadedLists loaded = LoadLists(image);
    EXPECT_EQ(1, loaded.result);
    EXPECT_EQ(0, loaded.normal + loaded.event + loaded.logs);
    EXPECT_EQ(59, loaded.model);
}

TEST_F(SdFmtDlg, FormatKeepingSettingsContinuesTheNumberingPastTheNewestRecords) {
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "quick");
        TempDir dir;
        fixtures::CardImage::Options options;
        options.sectors = k32GB;
        options.formatId = 5;
        CFormatBlock vt59;
        vt59.SetModel(59);
        options.storedModelId = vt59.GetValue(FormatField::cardModelId);
        fixtures::CardImage card(dir.file("card.img"), options);
        card.AddLog(20);
        card.Write();
        {
            // The recorder's FAT partition as the formatter makes it.
            CCardFormatter f;
            ASSERT_TRUE(f.FormatFirstPartition(CString::FromUtf8(card.path()), kRawCardFatBytes));
        }
        const LoadedLists before = LoadLists(card.path());
        ASSERT_EQ(1, before.result);
        ASSERT_EQ(1, before.logs) << "the fixture's log, newer than the block's counter";
        ASSERT_EQ(59, before.model);
        CSDFmtDLG dlg;
        dlg.m_strDrivePath = CString::FromUtf8(card.path());
        dlg.m_nModelNumber = 59;
        std::vector<std::string> boxes;
        ASSERT_EQ(IDOK, RunFormat(dlg, complete, boxes)) << testing::PrintToString(boxes);
        EXPECT_EQ(1, dlg.m_nCardState);
        CRawCardData after;
        CPhysicalDrive drive;
        ASSERT_TRUE(after.ReadCardSettings(CString::FromUtf8(card.path()), 1, drive));
        EXPECT_EQ(6, after.GetPrimaryBlock().GetFormatId());
        EXPECT_EQ(11u, after.GetPrimaryBlock().GetNormalCounter()) << "no recording past the block's 10";
        EXPECT_EQ(21u, after.GetPrimaryBlock().GetEventCounter());
        EXPECT_EQ(32u, after.GetPrimaryBlock().GetLogCounter()) << "one past the newest log, 31";
        // The card opens as an empty card of its model: the old generation is retired.
        const LoadedLists loaded = LoadLists(card.path());
        EXPECT_EQ(1, loaded.result);
        EXPECT_EQ(0, loaded.normal);
        EXPECT_EQ(0, loaded.event);
        EXPECT_EQ(0, loaded.logs);
        EXPECT_EQ(59, loaded.model);
        const std::string mbr = FileBytes(card.path(), 0, 1);
        const auto u32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<BYTE>(mbr[at])) |
                   static_cast<std::uint32_t>(static_cast<BYTE>(mbr[at + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<BYTE>(mbr[at + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<BYTE>(mbr[at + 3])) << 24;
        };
        const auto fsck = fixtures::CheckFatVolume(card.path(), u32(446 + 8), u32(446 + 12));
        EXPECT_EQ(0, fsck.exitCode) << fsck.output;
        EXPECT_NE(std::string::npos,
                  fixtures::RunMtools("mlabel", card.path(), u32(446 + 8), "-s ::").output.find("ZORUVIZI1"));
    }
}

TEST_F(SdFmtDlg, WriteProtectedAndOversizedCardsAreRefusedBeforeAnyQuestion) {
    enum class Protect { None, WriteBits, Immutable };
    struct Case {
        const char* what;
        std::uint64_t sectors;
        int model;
        Protect protect;
        const char* message;
    };
    std::vector<Case> cases = {
        {"write-protected raw card", k32GB, 59, Protect::WriteBits, kCardWriteProtectedText},
        {"write-protected card for VT-13", k8GiB, 13, Protect::WriteBits, kCardWriteProtectedText},
        {"64 GiB card for VT-13", 134217728, 13, Protect::None, kCardCapacityText},
        {"512 MiB card for VT-59", 1u << 20, 59, Protect::None, kCardCapacityText},
    };
    // The immutable attribute of the file system (chattr +i) where this file system and these
    // rights allow it.
    {
        TempDir probeDir;
        const std::string probe = probeDir.file("probe");
        std::ofstream(probe) << "probe";
        fixtures::ScopedImmutable probeImmutable(probe);
        if (probeImmutable.Set()) {
            cases.push_back({"immutable raw card", k32GB, 59, Protect::Immutable, kCardWriteProtectedText});
            cases.push_back(
                {"immutable card for VT-13", k8GiB, 13, Protect::Immutable, kCardWriteProtectedText});
        } else {
            std::printf("immutable card left out: %s\n", probeImmutable.Why().c_str());
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string image = dir.file("card.img");
        fixtures::CreateSparseImage(image, c.sectors);
        {
            std::ofstream out(image, std::ios::binary | std::ios::in | std::ios::out);
            out << "old table";
        }
        const std::string before = Fingerprint(image);
        std::optional<fixtures::ScopedImmutable> immutable;
        if (c.protect == Protect::WriteBits) {
            ASSERT_EQ(0, chmod(image.c_str(), 0444));
        } else if (c.protect == Protect::Immutable) {
            immutable.emplace(image);
            ASSERT_TRUE(immutable->Set()) << immutable->Why();
        }
        CSDFmtDLG dlg;
        dlg.m_strDrivePath = CString::FromUtf8(image);
        dlg.m_nModelNumber = c.model;
        std::vector<std::string> boxes;
        EXPECT_EQ(IDCANCEL, RunFormat(dlg, true, boxes));
        immutable.reset();
        EXPECT_EQ(before, Fingerprint(image));
        // The refusal comes first: the user is not asked to confirm a format that cannot be made.
        EXPECT_EQ(std::vector<std::string>{c.message}, boxes);
    }
}

// A VT-59 card whose first partition holds a boot sector but no FAT the writer can follow: a quick
// format keeps that volume and could not name it at the end, so the dialog offers the complete
// format only. A quick format started all the same (the card changed after the dialog looked at
// it) is refused before anything is written, and the user is told once what to do: to run the
// complete format, not also that the format stopped and should be started over.
TEST_F(SdFmtDlg, AQuickFormatOfACardWithoutAReadableFatIsNotOfferedAndWritesNothing) {
    TempDir dir;
    fixtures::CardImage::Options options;
    options.sectors = k32GB;
    CFormatBlock vt59;
    vt59.SetModel(59);
    options.storedModelId = vt59.GetValue(FormatField::cardModelId);
    fixtures::CardImage card(dir.file("card.img"), options);
    card.AddLog(20);
    card.Write();
    const std::string before = dir.file("before.img");
    ASSERT_TRUE(fixtures::CopySparseImage(card.path(), before));
    CSDFmtDLG dlg;
    dlg.m_strDrivePath = CString::FromUtf8(card.path());
    dlg.m_nModelNumber = 59;
    ScriptedAnswers answers({});
    bool quickOffered = true;
    bool completeChosen = false;
    auto pressed = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    test_progress::WhileOpen([&, pressed, finished](CDialog& open) {
        if (*finished) {
            return true;
        }
        if (&open != &dlg) {
            return false;
        }
        if (*pressed) {
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        quickOffered = open.GetDlgItem(CSDFmtDLG::kIdcQuick)->IsWindowEnabled();
        completeChosen = open.IsDlgButtonChecked(CSDFmtDLG::kIdcComplete) != 0;
        open.CheckRadioButton(CSDFmtDLG::kIdcQuick, CSDFmtDLG::kIdcComplete, CSDFmtDLG::kIdcQuick);
        *pressed = true;
        open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
        return false;
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    *finished = true;
    EXPECT_FALSE(quickOffered);
    EXPECT_TRUE(completeChosen);
    const std::vector<std::string> boxes = answers.Texts();
    ASSERT_EQ(3u, boxes.size()) << testing::PrintToString(boxes);
    EXPECT_NE(std::string::npos, boxes[0].find("記録設定 : SDカードの設定を維持"));
    EXPECT_EQ(kCardFatUnreadableText, boxes[2]);
    EXPECT_TRUE(fixtures::DifferingSectors(before, card.path()).empty());
}

// A quick format of a VT-59 card whose config folder a PC filled to the end of its cluster: the
// side files grow the folder. The card refuses the clearing of the cluster the folder grows by
// once: that side file is not written and the user is told so, the next side file is written, and
// the volume passes whole: the folder never takes in the uncleared cluster, whose stale entries
// name a file in a free cluster.
TEST_F(SdFmtDlg, ASideFileWhoseFolderGrowthFailsLeavesNoStaleClusterForTheNextOne) {
    if (!fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    TempDir dir;
    fixtures::CardImage::Options options;
    options.sectors = k32GB;
    CFormatBlock vt59;
    vt59.SetModel(59);
    options.storedModelId = vt59.GetValue(FormatField::cardModelId);
    fixtures::CardImage card(dir.file("card.img"), options);
    card.Write();
    {
        CCardFormatter formatter;
        ASSERT_TRUE(formatter.FormatFirstPartition(CString::FromUtf8(card.path()), kRawCardFatBytes));
    }
    const fixtures::Bytes mbr = fixtures::ReadImageSector(card.path(), 0);
    const std::uint64_t first = fixtures::PeekU32(mbr, 446 + 8);
    const std::uint64_t count = fixtures::PeekU32(mbr, 446 + 12);
    const fixtures::Bytes boot = fixtures::ReadImageSector(card.path(), first);
    const std::uint32_t clusterSectors = boot[13];
    const std::uint64_t fatFirst = first + fixtures::PeekU16(boot, 14);
    const std::uint64_t dataFirst = fatFirst + std::uint64_t(boot[16]) * fixtures::PeekU16(boot, 22) +
                                    (fixtures::PeekU16(boot, 17) * 32u + 511) / 512;
    // config filled by what a PC put there: ".", ".." and empty files to its cluster's end.
    {
        CRawDrive drive;
        ASSERT_TRUE(drive.OpenWritable(card.path()));
        CFatVolume volume;
        ASSERT_TRUE(volume.Open(drive, first));
        ASSERT_EQ(volume.GetFatType(), CFatVolume::FatType::Fat16);
        ASSERT_TRUE(volume.MakeDirectory("config"));
        for (std::uint32_t i = 0; i + 2 < clusterSectors * 16; ++i) {
            ASSERT_TRUE(volume.WriteFile("config/pc" + std::to_string(i) + ".txt", {}));
        }
    }
    // The cluster the folder grows by: the volume's first free one. It holds stale entries.
    std::uint32_t growth = 0;
    for (std::uint32_t c = 2; growth == 0 && c < 65536; ++c) {
        const fixtures::Bytes fat = fixtures::ReadImageSector(card.path(), fatFirst + c / 256);
        if (fixtures::PeekU16(fat, (c % 256) * 2) == 0) {
            growth = c;
        }
    }
    ASSERT_NE(growth, 0u);
    const std::uint64_t growthSector = dataFirst + std::uint64_t(growth - 2) * clusterSectors;
    fixtures::Bytes stale(512, 0);
    for (std::size_t at = 0; at < 512; at += 32) {
        fixtures::PokeText(stale, at, "GHOST   BIN");
        stale[at + 11] = 0x20;
        fixtures::PokeU16(stale, at + 26, static_cast<std::uint16_t>(growth + 100));
        fixtures::PokeU32(stale, at + 28, 100);
    }
    fixtures::WriteImageSector(card.path(), growthSector, stale);

    SystemRoots roots;
    auto refused = std::make_shared<int>(0);
    roots.writeFault = [growthSector, refused](std::uint64_t sector) {
        if (sector == growthSector && *refused == 0) {
            ++*refused;
            return true;
        }
        return false;
    };
    CSDFmtDLG dlg(roots);
    dlg.m_strDrivePath = CString::FromUtf8(card.path());
    dlg.m_nModelNumber = 59;
    // The settings a recording-settings dialog hands over: the recorder's defaults with its angle
    // detection and a date and time to set, each of which goes to the card as a side file.
    dlg.m_bCallerSettings = 1;
    dlg.m_nCardState = 1;
    dlg.m_target.block.SetModel(59);
    dlg.m_target.block.SetFactoryDefaults();
    dlg.m_target.block.SetSelfAdjustPresent(true);
    dlg.m_target.block.SetLocalTime(true, CTime(2024, 5, 6, 7, 8, 10));
    ScriptedAnswers answers({});
    auto pressed = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    test_progress::WhileOpen([&dlg, pressed, finished](CDialog& open) {
        if (*finished) {
            return true;
        }
        if (&open != &dlg) {
            return false;
        }
        if (*pressed) {
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        // The handed-over settings, not the card's, so that the date and time go to the card.
        open.CheckDlgButton(CSDFmtDLG::kIdcKeepSettings, 0);
        *pressed = true;
        open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
        return false;
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    *finished = true;
    EXPECT_EQ(*refused, 1) << "the clearing of the folder's new cluster was refused";
    const std::vector<std::string> boxes = answers.Texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(),
              "SDカードのconfigフォルダへの書き込みに失敗しました。\nSDカードの設定ファイルが作成され"
              "ていません。");
    const auto listed = fixtures::RunMtools("mdir", card.path(), first, "-b ::/config");
    EXPECT_NE(listed.output.find("time.ini"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("selfadj.ini"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("GHOST"), std::string::npos) << listed.output;
    const auto fsck = fixtures::CheckFatVolume(card.path(), first, count);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

TEST_F(SdFmtDlg, CompleteFormatOfASetIniCard) {
    TempDir dir;
    const std::string image = dir.file("card.img");
    fixtures::CreateSparseImage(image, k8GiB);
    CSDFmtDLG dlg;
    dlg.m_strDrivePath = CString::FromUtf8(image);
    dlg.m_nModelNumber = 13;
    std::vector<std::string> boxes;
    ASSERT_EQ(IDOK, RunFormat(dlg, true, boxes)) << testing::PrintToString(boxes);
    EXPECT_EQ("SDカードのフォーマットが完了しました。", boxes.back());
    const auto fsck = fixtures::CheckFatVolume(image, 63, k8GiB - 63);
    EXPECT_EQ(0, fsck.exitCode) << fsck.output;
    const auto setIni = fixtures::RunMtools("mtype", image, 63, "::/config/set.ini");
    EXPECT_EQ(dlg.m_target.setIni.ToFileText(), setIni.output);
}

TEST_F(SdFmtDlg, ACardNeverPutInAgainIsWaitedForUntilCancel) {
    // A card in a USB reader (a fixture device whose node is an image), formatted completely: after
    // the partition and format job the progress dialog asks for the card to be taken out and put
    // in again, and waits for it until the user cancels.
    TempDir dir;
    fixtures::SysfsTree tree(dir.path());
    tree.AddDisk("sdc", 8, 32, k32GB, true);
    const std::string node = tree.AddDeviceImage("sdc", k32GB * 512);
    ScriptedAnswers answers({});
    CSDFmtDLG dlg(tree.Roots());
    dlg.m_strDrivePath = CString::FromUtf8(node);
    dlg.m_nModelNumber = 59;
    StartPresser press(dlg, true);
    std::string waitText;
    auto finished = std::make_shared<bool>(false);
    test_progress::WhileOpen([&, finished](CDialog& open) {
        if (*finished) {
            return true;
        }
        if (dynamic_cast<CComProgDLG*>(&open) == nullptr ||
            test_progress::ItemText(open, CComProgDLG::kIdcMessage) !=
                "SDカードを一旦抜き、再度挿入してください。") {
            return false;
        }
        waitText = test_progress::ItemText(open, CComProgDLG::kIdcMessage);
        test_progress::SaveScreenshot(open, "sd_format_wait_for_card.png");
        open.SendMessage(WM_COMMAND, MAKEWPARAM(CComProgDLG::kIdcCancel, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    *finished = true;
    EXPECT_EQ("SDカードを一旦抜き、再度挿入してください。", waitText);
    const std::vector<std::string> boxes = answers.Texts();
    ASSERT_EQ(3u, boxes.size()) << testing::PrintToString(boxes);
    EXPECT_EQ("SDカードのフォーマットが完了していません。\n最初からやり直してください。", boxes[2]);
    // The partition and format job had written the new table before the wait.
    EXPECT_EQ(931770u, [&] {
        const std::string mbr = FileBytes(node, 0, 1);
        return static_cast<std::uint32_t>(static_cast<BYTE>(mbr[462 + 8])) |
               static_cast<std::uint32_t>(static_cast<BYTE>(mbr[462 + 9])) << 8 |
               static_cast<std::uint32_t>(static_cast<BYTE>(mbr[462 + 10])) << 16 |
               static_cast<std::uint32_t>(static_cast<BYTE>(mbr[462 + 11])) << 24;
    }());
}

// The card areas' first and last sector as a layout left them (area 1, or area 2 when the
// recording mode has no area 1, to the end of area 3).
std::pair<DWORD, DWORD> AreaBounds(const CFormatBlock& block) {
    return {block.GetUInt445() != 0 ? block.GetUInt445() : block.GetUInt453(), block.GetUInt465()};
}

TEST_F(SdFmtDlg, FactorySettingsLayTheAreasOutAfterTheNewModelsManagementSectors) {
    constexpr DWORD s = 931772;
    constexpr DWORD e = 62300000;
    struct Case {
        const char* what;
        int target;
        int card;
        BYTE cardSubBlocks;
        DWORD first;
        DWORD last;
    } cases[] = {
        {"one sub-block more: the areas shrink by one at each end", 19, 17, 0, s + 1, e - 1},
        {"one sub-block less: they grow by one", 17, 19, 1, s - 1, e + 1},
        {"a further block with its sub-block over a block alone", 48, 17, 0, s + 3, e - 3},
        {"the same group: the bounds stay", 59, 19, 1, s, e},
        {"a further block over a card of model 49, which counts as one sub-block", 48, 49, 1, s + 2, e - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSDFmtDLG dlg;
        const auto model = [&](int number) { return number; };
        dlg.m_nModelNumber = model(c.target);
        dlg.m_nFamily = 1;
        dlg.m_nCardState = 1;
        dlg.m_bKeepSettings = 0;
        dlg.m_bCountersSet = 1;
        dlg.AllocSubBlocks(c.target == 17 ? 0 : 1);
        dlg.AllocUnitBlocks(c.target == 48 ? 1 : 0);
        dlg.m_card.block.SetModel(c.card);
        dlg.m_card.block.SetFactoryDefaults();
        dlg.m_card.block.SetByte(FormatField::subBlockCount, c.cardSubBlocks);
        dlg.m_card.block.SetUInt(FormatField::normalAreaStart, s);
        dlg.m_card.block.SetUInt(FormatField::logAreaEnd, e);
        dlg.PrepareFormatSettings();
        EXPECT_EQ(c.target, dlg.m_target.block.GetModelNumber());
        EXPECT_EQ(std::make_pair(c.first, c.last), AreaBounds(dlg.m_target.block));
        if (c.target == 48) {
            ASSERT_EQ(1u, dlg.m_target.extraBlocks.size());
            const CFormatBlock& extra = dlg.m_target.extraBlocks[0];
            EXPECT_EQ(std::make_pair(c.first, c.last), AreaBounds(extra)) << "the further block alike";
            // Both are laid out for every area either of them records into.
            EXPECT_EQ(dlg.m_target.block.GetUInt445() != 0 || extra.GetUInt445() != 0,
                      dlg.m_target.block.GetUInt445() != 0 && extra.GetUInt445() != 0);
        }
    }
}

TEST_F(SdFmtDlg, CountersContinueFromTheFixedFormatBlockSectorOfAnUnreadableCard) {
    // A card whose table no longer lists the recorder's area, but whose sector 931770 still holds
    // the block and whose log area holds twelve records past the block's counters.
    TempDir dir;
    fixtures::CardImage::Options options;
    options.sectors = k32GB;
    CFormatBlock vt59;
    vt59.SetModel(59);
    options.storedModelId = vt59.GetValue(FormatField::cardModelId);
    fixtures::CardImage card(dir.file("card.img"), options);
    card.AddLog(12);
    card.Write();
    ASSERT_EQ(931770u, card.AreaFirstSector());
    {
        std::fstream table(card.path(), std::ios::binary | std::ios::in | std::ios::out);
        table.seekp(462);
        const std::string empty(16, '\0');
        table.write(empty.data(), 16);
    }
    CSDFmtDLG dlg;
    dlg.m_strDrivePath = CString::FromUtf8(card.path());
    dlg.m_nModelNumber = 59;
    dlg.m_nFamily = 1;
    dlg.m_bKeepSettings = 0;
    dlg.AllocSubBlocks(1);
    EXPECT_FALSE(dlg.LoadCardSettings());
    ASSERT_EQ(0, dlg.m_nCardState);
    dlg.PrepareFormatSettings();
    EXPECT_EQ(3, dlg.m_nCardState);
    EXPECT_EQ(1, dlg.m_bCountersSet);
    EXPECT_EQ(10u, dlg.m_target.block.GetNormalCounter()) << "no newer recording: the block's own";
    EXPECT_EQ(20u, dlg.m_target.block.GetEventCounter());
    EXPECT_EQ(31u, dlg.m_target.block.GetLogCounter()) << "the newest log, one past the block's";
}

} // namespace

} // namespace sd_fmt_dlg_tests
