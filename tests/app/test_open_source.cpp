// Opening a data source in the main window: each kind of source shows its first list with its
// model; the card password; what cancelling, a failed open and a place without a source leave; and
// a source named on the command line; a folder whose recordings' files were emptied, and a card
// whose area table places its rings where they cannot be read.
#include "app/main_control_ids.h"
#include "app/model_table.h"
#include "app/progress/com_prog_dlg.h"
#include "cardformat/card_model_table.h"
#include "platform/core/app_messages.h"
#include "settings/passwd_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/format_block_bytes.h"
#include "tests/fixtures/prompt_script.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace open_source_test {

using namespace mainwnd;
using test_open::ColumnTexts;
using test_open::Headings;
using test_open::PasswordAnswer;
using Texts = std::vector<std::string>;

std::string WindowText(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text.ToUtf8();
}

bool Enabled(const CWnd& main, int id) {
    return main.GetDlgItem(id)->IsWindowEnabled() != FALSE;
}

bool Visible(const CWnd& main, int id) {
    return main.GetDlgItem(id)->IsWindowVisible() != FALSE;
}

const Texts kRecordingHeadings = {"選択", "No.", "時刻", "期間", "機器ID", "SDカードID"};

class OpenSource : public test_open::OpenWindowTest {};

TEST_F(OpenSource, EachKindOfSourceShowsItsFirstListWithItsModel) {
    const test_open::Sources& s = test_open::BuiltSources();
    const Texts cardTimes = {"2024/05/17 09:01:00", "2024/05/17 09:02:00", "2024/05/17 09:03:00"};
    struct Case {
        const char* name;
        std::string place;
        const char* caption;
        BYTE listState;
        BYTE layoutMode;
        Texts times;
        Texts lengths;
        Texts devices;
        bool backup;
        bool settings;
    } cases[] = {
        {"card image",
         s.card,
         "Corvane[VT-17]",
         0x11,
         1,
         cardTimes,
         {"3秒", "0秒", "1秒"},
         {"SET-2", "SET-3", "SET-1"},
         true,
         true},
        {"backup images",
         s.backups,
         "Corvane[VT-17]",
         0x11,
         2,
         cardTimes,
         {"3秒", "0秒", "1秒"},
         {"SET-2", "SET-3", "SET-1"},
         true,
         true},
        // Copies hold no format block: the model is the one their recordings name.
        {"PC copies",
         s.copies,
         nullptr,
         0x11,
         3,
         cardTimes,
         {"3秒", "0秒", "1秒"},
         {"SET-2", "SET-3", "SET-1"},
         false,
         false},
        // The file layout is read without the card reader.
        {"file-layout folder",
         s.files,
         "Corvane[VT-13]",
         0x21,
         0,
         {"2015/01/02 12:00:00", "2015/01/02 12:10:00"},
         {"2秒", "0秒"},
         {"機器A", "機器A"},
         false,
         false},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Open(main, c.place);
            EXPECT_TRUE(main.IsSourceLoaded());
            EXPECT_EQ(WindowText(main), c.caption != nullptr
                                            ? std::string(c.caption)
                                            : CModelTable::Caption(main.GetPlayData().GetModel()).ToUtf8());
            EXPECT_EQ(main.GetModelNumber(), main.GetPlayData().GetModel());
            EXPECT_EQ(main.GetListState(), c.listState);
            EXPECT_EQ(main.GetCardReader().GetLayoutMode(), c.layoutMode);
            EXPECT_EQ(Headings(main), kRecordingHeadings);
            EXPECT_EQ(ColumnTexts(main, 0), Texts(c.times.size(), " "));
            EXPECT_EQ(ColumnTexts(main, 2), c.times);
            EXPECT_EQ(ColumnTexts(main, 3), c.lengths);
            EXPECT_EQ(ColumnTexts(main, 4), c.devices);
            for (int id : {kContinuousTab, kEventTab, kHistoryTab, kLoad, kSelectAll}) {
                EXPECT_TRUE(Enabled(main, id)) << id;
            }
            EXPECT_TRUE(Visible(main, kSelectAll));
            EXPECT_FALSE(Visible(main, kDeselectAll));
            EXPECT_EQ(Enabled(main, kBackup), c.backup);
            EXPECT_EQ(Enabled(main, kRecordingSettings), c.settings);
            EXPECT_EQ(test_progress::ItemText(main, kTimeText), "----.--.-- [―] --:--:--");
        }
        EXPECT_EQ(picker_.prompts.front(), "SDカードまたは、バックアップフォルダを選択してください");
    });
}

// A copy of a file-layout card whose files of a recording were emptied (or only its index, or only
// its data): no recording of 1970 without a length or a picture is offered; the recordings whose
// frames can be read are, and no file of the folder changes or goes.
TEST_F(OpenSource, EmptiedRecordingFilesOfAFolderAreNotOfferedAsRecordings) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool index;
        bool data;
    } cases[] = {
        {"index and data emptied", true, true},
        {"index emptied", true, false},
        {"data emptied", false, true},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string folder = dir_.file(std::string("emptied-") + std::to_string(&c - cases));
            fs::copy(test_open::BuiltSources().files, folder, fs::copy_options::recursive);
            // The first continuous recording by name.
            std::vector<std::string> data;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/ch1/normal")) {
                if (entry.path().extension() == ".vdd") {
                    data.push_back(entry.path().string());
                }
            }
            std::sort(data.begin(), data.end());
            ASSERT_EQ(data.size(), 2u);
            const std::string base = data[0].substr(0, data[0].size() - 4);
            if (c.index) {
                fs::resize_file(base + ".vdx", 0);
            }
            if (c.data) {
                fs::resize_file(base + ".vdd", 0);
            }

            Open(main, folder);
            ASSERT_TRUE(main.IsSourceLoaded());
            EXPECT_EQ(main.GetPlayData().GetNormalCount(), 1);
            EXPECT_EQ(ColumnTexts(main, 2), Texts{"2015/01/02 12:10:00"});
            EXPECT_EQ(ColumnTexts(main, 4), Texts{"機器A"});
            EXPECT_TRUE(fs::exists(base + ".vdx"));
            EXPECT_TRUE(fs::exists(base + ".vdd"));
        }
    });
}

// A card whose area table places a ring off the card, or over the management area it is written in:
// the rings that can be read are listed, and the window says that the card's areas cannot be read
// instead of showing an empty list without a word.
TEST_F(OpenSource, ACardWhoseAreaTableCannotBeReadSaysSo) {
    using fixtures::FormatBlockBytes;
    struct Case {
        const char* what;
        std::size_t word; // the area table word changed
        bool toTheEnd;    // past the card's end, else at the format block's own sector
        int normal;       // recordings listed
        int events;
    } cases[] = {
        {"the continuous ring ends past the card's end", FormatBlockBytes::kNormalAreaEnd, true, 0, 1},
        {"the event ring begins at the format block", FormatBlockBytes::kEventAreaStart, false, 2, 0},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fixtures::CardImage::Options options;
            options.sectors = 1u << 17;
            options.storedModelId = FindCardModelByNumber(45)->storedId;
            options.normalSectors = 1200;
            options.eventSectors = 800;
            options.logSectors = 256;
            fixtures::CardImage card(dir_.file(std::string("areas-") + std::to_string(&c - cases) + ".img"),
                                     options);
            fixtures::RecordedAreaPlan plan;
            card.AddRecordedArea(plan);
            card.AddRecordedArea(plan);
            plan.kind = 2;
            card.AddRecordedArea(plan);
            card.Management().Block().Poke32(c.word, c.toTheEnd
                                                         ? static_cast<std::uint32_t>(options.sectors + 100)
                                                         : card.AreaFirstSector());
            card.Write();

            fixtures::PromptScript prompts;
            prompts.Expect("このSDカードの記録領域を読み込むことができません。", IDOK);
            Open(main, card.path());
            prompts.Verify();
            EXPECT_EQ(prompts.Shown().size(), 1u);
            ASSERT_TRUE(main.IsSourceLoaded());
            EXPECT_EQ(main.GetPlayData().GetNormalCount(), c.normal);
            EXPECT_EQ(main.GetPlayData().GetEventCount(), c.events);
        }
    });
}

// A folder of backup images with one image cut in half and one whose header was overwritten: the
// window lists what the intact images hold and names the two it could not read; a folder of
// nothing but such images names them too, instead of showing an empty window without a word. An
// image cut short is the file's fault, no I/O error; one whose reads the drive fails is both.
TEST_F(OpenSource, BackupImagesThatCannotBeReadAreNamed) {
    namespace fs = std::filesystem;
    const std::string intact = test_open::BuiltSources().backups;
    std::vector<std::string> images;
    for (const auto& entry : fs::directory_iterator(intact)) {
        if (entry.path().extension() == ".bak") {
            images.push_back(entry.path().string());
        }
    }
    std::sort(images.begin(), images.end());
    ASSERT_FALSE(images.empty());
    // The damaged copies of the first image.
    const auto addDamaged = [&](const std::string& folder) {
        fs::copy_file(images[0], folder + "/cut.bak");
        fs::resize_file(folder + "/cut.bak", fs::file_size(images[0]) / 2);
        fs::copy_file(images[0], folder + "/header.bak");
        std::fstream header(folder + "/header.bak", std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(48, '\0');
        header.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    };
    const std::string message =
        "次のバックアップファイルは壊れているため読み込めませんでした。\ncut.bak\nheader.bak";
    // Opens the folder, which names its damaged images once.
    auto openNamingTheDamaged = [&](CPexorin_MFCDlg& main, const std::string& folder) {
        addDamaged(folder);
        fixtures::PromptScript prompts;
        prompts.Expect(message, IDOK);
        Open(main, folder);
        prompts.Verify();
        EXPECT_EQ(prompts.Shown().size(), 1u);
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        {
            SCOPED_TRACE("beside intact images");
            const std::string folder = dir_.file("damaged");
            fs::create_directory(folder);
            for (const std::string& image : images) {
                fs::copy_file(image, folder + "/" + fs::path(image).filename().string());
            }
            openNamingTheDamaged(main, folder);
            ASSERT_TRUE(main.IsSourceLoaded());
            EXPECT_EQ(ColumnTexts(main, 2),
                      (Texts{"2024/05/17 09:01:00", "2024/05/17 09:02:00", "2024/05/17 09:03:00"}));
        }
        {
            SCOPED_TRACE("alone");
            const std::string folder = dir_.file("only-damaged");
            fs::create_directory(folder);
            openNamingTheDamaged(main, folder);
            EXPECT_FALSE(main.IsSourceLoaded());
        }
        {
            // Passed over as well, but because the drive failed: the user is told of that too.
            SCOPED_TRACE("one the drive cannot read");
            const std::string folder = dir_.file("worn");
            fs::create_directory(folder);
            for (const std::string& image : images) {
                fs::copy_file(image, folder + "/" + fs::path(image).filename().string());
            }
            const std::string worn = folder + "/worn.bak";
            fs::copy_file(images[0], worn);
            const std::vector<fixtures::BackupEntryBytes> entries = fixtures::ReadBackupEntries(worn);
            ASSERT_GE(entries.size(), 2u);
            const fixtures::FailingSectors failing(
                {{worn, entries[1].fileOffset, entries[1].fileOffset + 511}}, EIO);
            fixtures::PromptScript prompts;
            // What the image held is in no list: the first box says that recordings may be missing,
            // the second names the image.
            prompts
                .Expect("入出力エラーが発生しました。\nこのほかにも読み込めなかった部分があり、"
                        "一覧に表示されていない記録があるかもしれません。",
                        IDOK)
                .Expect("次のバックアップファイルは壊れているため読み込めませんでした。\nworn.bak", IDOK);
            Open(main, folder);
            prompts.Verify();
            EXPECT_EQ(prompts.Shown().size(), 2u);
            EXPECT_GT(failing.FailedReads(), 0);
            ASSERT_TRUE(main.IsSourceLoaded());
            EXPECT_EQ(ColumnTexts(main, 2),
                      (Texts{"2024/05/17 09:01:00", "2024/05/17 09:02:00", "2024/05/17 09:03:00"}));
        }
    });
}

TEST_F(OpenSource, TheCloseCommandEmptiesTheWindow) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        ASSERT_TRUE(main.IsSourceLoaded());
        main.SendMessage(WM_COMMAND, 307, 0);
        EXPECT_FALSE(main.IsSourceLoaded());
        EXPECT_EQ(WindowText(main), "Corvane");
        EXPECT_EQ(main.GetModelNumber(), -1);
        EXPECT_TRUE(main.GetPlayData().GetSourcePath().IsEmpty());
        EXPECT_EQ(main.GetCardReader().GetLayoutMode(), 0);
        EXPECT_TRUE(ColumnTexts(main, 1).empty());
        for (int id : {kLoad, kContinuousTab, kEventTab, kHistoryTab, kSelectAll, kBackup}) {
            EXPECT_FALSE(Enabled(main, id)) << id;
        }
        EXPECT_TRUE(Enabled(main, kRecordingSettings));
        EXPECT_TRUE(Enabled(main, kOpenFolder));
    });
}

TEST_F(OpenSource, APlaceWithoutASourceClosesWhatWasLoadedEvenWithEmptyLists) {
    const test_open::Sources& s = test_open::BuiltSources();
    fixtures::PromptScript prompts;
    prompts.Expect("有効なドライブまたはフォルダではありません。", IDOK);
    prompts.Expect("有効なドライブまたはフォルダではありません。", IDOK);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // A source without a single recording: no list, every kind button off, yet it is loaded.
        Open(main, s.emptyFiles);
        EXPECT_FALSE(main.IsSourceLoaded());
        EXPECT_TRUE(main.GetPlayData().HasFileContent());
        EXPECT_EQ(Headings(main), kRecordingHeadings);
        EXPECT_TRUE(ColumnTexts(main, 1).empty());
        for (int id : {kContinuousTab, kEventTab, kHistoryTab, kRecordingSettings}) {
            EXPECT_FALSE(Enabled(main, id)) << id;
        }
        Open(main, s.plainFolder);
        EXPECT_FALSE(main.GetPlayData().HasFileContent());
        EXPECT_TRUE(main.GetPlayData().GetSourcePath().IsEmpty());
        EXPECT_EQ(WindowText(main), "Corvane");

        Open(main, s.card);
        ASSERT_TRUE(main.IsSourceLoaded());
        Open(main, s.plainFolder);
        EXPECT_FALSE(main.IsSourceLoaded());
        EXPECT_FALSE(main.GetPlayData().HasRawContent());
        EXPECT_EQ(main.GetModelNumber(), -1);
        EXPECT_EQ(WindowText(main), "Corvane");
    });
    EXPECT_EQ(prompts.Captions(), (Texts{"エラー", "エラー"}));
}

TEST_F(OpenSource, CancellingThePickerKeepsTheSource) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        main.SetFolderPicker(&picker_);
        Click(main, kOpenFolder); // nothing queued: the picker is cancelled
        EXPECT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(WindowText(main), "Corvane[VT-17]");
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"1", "2", "3"}));
    });
}

// Changes a format block sector in place and keeps its set's checksum right (the block and its
// mirror change alike, so the stored word moves by twice the change of one sum).
void PatchBlock(const std::string& image, std::uint64_t sector,
                const std::function<void(std::string&)>& edit) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes(512, '\0');
    file.seekg(static_cast<std::streamoff>(sector * 512));
    file.read(bytes.data(), 512);
    auto sum = [&bytes]() {
        unsigned total = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i != 18 && i != 19) {
                total += static_cast<unsigned char>(bytes[i]);
            }
        }
        return total;
    };
    const unsigned before = sum();
    edit(bytes);
    const unsigned checksum =
        static_cast<unsigned char>(bytes[18]) | (static_cast<unsigned char>(bytes[19]) << 8);
    const unsigned after = (checksum + 2 * (sum() - before)) & 0xFFFF;
    bytes[18] = static_cast<char>(after & 0xFF);
    bytes[19] = static_cast<char>(after >> 8);
    file.seekp(static_cast<std::streamoff>(sector * 512));
    file.write(bytes.data(), 512);
}

// A copy of the card image protected with the password 1234 (the program's encoding, 0xDDCB).
std::string ProtectedCopyOf(const std::string& card, const std::string& copy) {
    EXPECT_TRUE(fixtures::CopySparseImage(card, copy));
    const std::uint64_t last = std::filesystem::file_size(copy) / 512 - 1;
    for (const std::uint64_t sector : {std::uint64_t{931770}, last}) {
        PatchBlock(copy, sector, [](std::string& b) {
            b[136] = 1;
            b[137] = static_cast<char>(0xCB);
            b[138] = static_cast<char>(0xDD);
        });
    }
    return copy;
}

TEST_F(OpenSource, AProtectedCardAsksForItsPasswordAndRefusesAWrongOne) {
    const test_open::Sources& s = test_open::BuiltSources();
    fixtures::PromptScript prompts;
    prompts.Expect("パスワードが間違っています。", IDOK);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, s.card);
        ASSERT_TRUE(main.IsSourceLoaded());
        {
            // Cancelled: nothing changes.
            PasswordAnswer answer(nullptr);
            Open(main, s.protectedFiles);
            EXPECT_EQ(answer.Asked(), 1);
            EXPECT_EQ(WindowText(main), "Corvane[VT-17]");
            EXPECT_TRUE(main.GetPlayData().HasRawContent());
        }
        {
            // A wrong password closes the window's source.
            PasswordAnswer answer("1111");
            Open(main, s.protectedFiles);
            EXPECT_EQ(answer.Asked(), 1);
            EXPECT_FALSE(main.IsSourceLoaded());
            EXPECT_EQ(WindowText(main), "Corvane");
        }
        {
            PasswordAnswer answer("1234");
            Open(main, s.protectedFiles);
            EXPECT_EQ(answer.Asked(), 1);
            EXPECT_TRUE(main.IsSourceLoaded());
            EXPECT_EQ(WindowText(main), "Corvane[VT-13]");
        }
    });
}

TEST_F(OpenSource, TheSameCardIsNotAskedForAgainButAnotherPlaceIs) {
    const test_open::Sources& s = test_open::BuiltSources();
    fixtures::TempDir dir;
    const std::string card = ProtectedCopyOf(s.card, dir.file("protected.img"));
    // A card whose management area fails its check in both copies (the block and its mirror at the
    // recorder partition's last sector) is refused before anything is read.
    const std::string broken = dir.file("broken.img");
    ASSERT_TRUE(fixtures::CopySparseImage(s.card, broken));
    {
        const fixtures::Bytes mbr = fixtures::ReadImageSector(broken, 0);
        const std::uint64_t mirror =
            fixtures::PeekU32(mbr, 462 + 8) + fixtures::PeekU32(mbr, 462 + 12) - 1ull;
        std::fstream file(broken, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::uint64_t sector : {std::uint64_t{931770}, mirror}) {
            file.seekp(static_cast<std::streamoff>(sector * 512 + 18));
            file.put('\x5A');
        }
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        {
            fixtures::PromptScript prompts;
            prompts.Expect("有効なSDカードではありません。(5:6)", IDOK);
            Open(main, broken);
            EXPECT_FALSE(main.GetPlayData().HasRawContent());
        }
        PasswordAnswer answer("1234");
        Open(main, card);
        EXPECT_EQ(answer.Asked(), 1);
        ASSERT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(WindowText(main), "Corvane[VT-17]");
        Open(main, card);
        EXPECT_EQ(answer.Asked(), 1);
        EXPECT_TRUE(main.IsSourceLoaded());
        // Backups are never asked for; after another source the card is asked for again.
        Open(main, s.backups);
        EXPECT_EQ(answer.Asked(), 1);
        EXPECT_TRUE(main.IsSourceLoaded());
        Open(main, card);
        EXPECT_EQ(answer.Asked(), 2);
        EXPECT_TRUE(main.IsSourceLoaded());
        // A file-layout folder is always checked; this one has no password.
        Open(main, s.files);
        EXPECT_EQ(answer.Asked(), 2);
        EXPECT_TRUE(main.IsSourceLoaded());
    });
}

// The window whose list job waits on the worker until the progress dialog has sent its cancel, so
// that the cancel reaches the load in the middle of it.
class HeldListJob : public IProgressJob {
public:
    explicit HeldListJob(IProgressJob& inner) : inner_(inner) {}
    void SetProgressWindow(HWND window) override { inner_.SetProgressWindow(window); }
    int RunJob(BYTE jobType, BYTE family) override {
        started = true;
        while (PollCancelMessage() == kPollContinue) {
            std::this_thread::yield();
        }
        return inner_.RunJob(jobType, family);
    }
    std::atomic<bool> started{false};

private:
    IProgressJob& inner_;
};

class HeldWindow : public CPexorin_MFCDlg {
public:
    bool hold = false;
    std::unique_ptr<HeldListJob> held;

protected:
    IProgressJob& ListReadJob() override {
        if (!hold) {
            return CPexorin_MFCDlg::ListReadJob();
        }
        held = std::make_unique<HeldListJob>(CPexorin_MFCDlg::ListReadJob());
        return *held;
    }
};

TEST_F(OpenSource, CancelDuringLoadingLeavesTheWindowEmptyAndUsable) {
    const test_open::Sources& s = test_open::BuiltSources();
    HeldWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, s.files);
        ASSERT_TRUE(main.IsSourceLoaded());
        dialog.hold = true;
        std::string message;
        test_progress::WhileOpen([&](CDialog& open) {
            if (dynamic_cast<CComProgDLG*>(&open) == nullptr || !dialog.held || !dialog.held->started) {
                return false;
            }
            message = test_progress::ItemText(open, CComProgDLG::kIdcMessage);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CComProgDLG::kIdcCancel, BN_CLICKED), 0);
            return true;
        });
        Open(main, s.card);
        EXPECT_EQ(message, "SDカード解析中・・・");
        EXPECT_FALSE(main.IsSourceLoaded());
        EXPECT_FALSE(main.GetPlayData().HasFileContent());
        EXPECT_FALSE(main.GetPlayData().HasRawContent());
        EXPECT_EQ(WindowText(main), "Corvane");
        EXPECT_TRUE(ColumnTexts(main, 1).empty());
        EXPECT_TRUE(Enabled(main, kOpenFolder));

        dialog.hold = false;
        Open(main, s.card);
        EXPECT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"1", "2", "3"}));
    });
}

TEST_F(OpenSource, ASourceNamedAtStartOpensWhenTheWindowShows) {
    CPexorin_MFCDlg dialog;
    dialog.SetStartSource(CString::FromUtf8(test_open::BuiltSources().backups));
    test_progress::WhileOpen([&](CDialog& open) {
        auto* main = dynamic_cast<CPexorin_MFCDlg*>(&open);
        if (main == nullptr || !main->IsSourceLoaded()) {
            return false;
        }
        EXPECT_EQ(WindowText(*main), "Corvane[VT-17]");
        EXPECT_EQ(main->GetCardReader().GetLayoutMode(), 2);
        Click(*main, kExit);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

} // namespace open_source_test
