// Recorded-data deletion on a raw-layout card image and on a file-layout folder: deleting changes
// only the management sectors (generation one past the newest records), resetting keeps the
// generation, and on the file layout set.ini is written before the recording files go.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/fake_loaded_source.h"
#include "tests/fixtures/immutable_file.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "loading/card_config_files.h"
#include "loading/card_formatter.h"
#include "loading/card_reader.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "settings/sd_data_del_dlg.h"
#include "tests/app/progress/ui_test_support.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace sd_data_del_dlg_tests {

using fixtures::k32GB;

namespace {

using fixtures::TempDir;

class AnswerAll : public IPromptPresenter {
public:
    explicit AnswerAll(int answer) : m_answer(answer) {
        m_previous = CPromptService::Get().SetPresenter(this);
    }
    ~AnswerAll() override { CPromptService::Get().SetPresenter(m_previous); }
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(request.text.ToUtf8());
        if ((request.type & MB_TYPEMASK) == MB_YESNO) {
            return m_answer == IDOK ? IDYES : IDNO;
        }
        return m_answer;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    int m_answer;
    std::vector<std::string> m_texts;
    IPromptPresenter* m_previous = nullptr;
};

class SdDataDelDlg : public ::testing::Test {
protected:
    SdDataDelDlg() { test_progress::EnsureQtApplication(); }
};

// Runs the dialog with the two boxes set and presses OK; a run that stopped with the dialog still
// open is cancelled, so that its result is 2.
INT_PTR RunDelete(CSDDataDelDLG& dlg, bool del, bool reset, const char* screenshot = nullptr) {
    auto finished = std::make_shared<bool>(false);
    auto pressed = std::make_shared<bool>(false);
    test_progress::WhileOpen([&dlg, del, reset, screenshot, finished, pressed](CDialog& open) {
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
        if (screenshot != nullptr) {
            test_progress::SaveScreenshot(open, screenshot);
        }
        open.CheckDlgButton(CSDDataDelDLG::kIdcDelete, del ? 1 : 0);
        open.CheckDlgButton(CSDDataDelDLG::kIdcReset, reset ? 1 : 0);
        *pressed = true;
        open.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0);
        return false;
    });
    const INT_PTR result = dlg.DoModal();
    *finished = true;
    return result;
}

std::string SectorsOf(const std::string& image, std::uint64_t first, int count) {
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(first * 512));
    std::string bytes(static_cast<std::size_t>(count) * 512, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A card image of 32 GB (sparse) with the recorder's FAT partition, of model 59 unless another is
// named; its block set keeps one sub-block whatever the model.
struct RawCardImage {
    TempDir dir;
    std::unique_ptr<fixtures::CardImage> image;

    // logs: log records written after the format, newer than the block's counters.
    explicit RawCardImage(int logs = 12, int modelNumber = 59) {
        fixtures::CardImage::Options options;
        options.sectors = k32GB;
        CFormatBlock model;
        model.SetModel(modelNumber);
        options.storedModelId = model.GetValue(FormatField::cardModelId);
        image = std::make_unique<fixtures::CardImage>(dir.file("card.img"), options);
        if (logs > 0) {
            image->AddLog(logs);
        }
        image->Write();
        // The recorder's FAT partition as the formatter makes it, for the config folder.
        CCardFormatter formatter;
        EXPECT_TRUE(formatter.FormatFirstPartition(CString::FromUtf8(image->path()), kRawCardFatBytes));
    }
    CFormatBlock Read() const {
        CRawCardData raw;
        CPhysicalDrive drive;
        EXPECT_TRUE(raw.ReadCardSettings(CString::FromUtf8(image->path()), 1, drive));
        return raw.GetPrimaryBlock();
    }
};

// Both copies of every set were taken together: the card opens without a word.
bool BothCopiesWhole(const BlockCopyChoice& choice) {
    return choice.usable && choice.primary == CopyFault::kNone && choice.mirror == CopyFault::kNone;
}

// The image with a data set that read its management area.
struct RawCard : RawCardImage {
    CPlayData data;

    explicit RawCard(int logs = 12, int modelNumber = 59) : RawCardImage(logs, modelNumber) {
        data.GetRawCard().SetSource(1, CString::FromUtf8(image->path()));
        CPhysicalDrive drive;
        EXPECT_TRUE(data.GetRawCard().ReadCardSettings(CString::FromUtf8(image->path()), 1, drive));
    }
};

TEST_F(SdDataDelDlg, RawDeleteAdvancesTheGenerationAndChangesOnlyManagementSectors) {
    RawCard card;
    const std::uint32_t first = card.image->AreaFirstSector();
    const std::uint32_t last = card.image->AreaLastSector();
    const std::string dataBefore = SectorsOf(card.image->path(), first + 2, 4096) +
                                   SectorsOf(card.image->path(), card.image->LogStart(), 64) +
                                   SectorsOf(card.image->path(), 0, 64);
    AnswerAll answers(IDOK);
    CCardReader reader;
    CSDDataDelDLG dlg;
    dlg.m_pData = &card.data;
    dlg.m_nFamily = 0x10;
    dlg.m_nSubBlocks = 1;
    dlg.m_nModelNumber = 59;
    // The lists are read first, so that the counters go past the newest records on the card.
    dlg.m_bListsLoaded = 0;
    dlg.m_pListReader = &reader;
    EXPECT_EQ(IDOK, RunDelete(dlg, true, false, "sd_data_delete.png"));
    EXPECT_EQ(1, dlg.m_bWiped);
    const CFormatBlock after = card.Read();
    EXPECT_EQ(6, after.GetFormatId());
    EXPECT_EQ(11u, after.GetNormalCounter()) << "no recording past the block's counter";
    EXPECT_EQ(21u, after.GetEventCounter());
    EXPECT_EQ(32u, after.GetLogCounter()) << "one past the newest log";
    EXPECT_EQ(dataBefore, SectorsOf(card.image->path(), first + 2, 4096) +
                              SectorsOf(card.image->path(), card.image->LogStart(), 64) +
                              SectorsOf(card.image->path(), 0, 64));
    EXPECT_EQ(SectorsOf(card.image->path(), first, 1), SectorsOf(card.image->path(), last, 1)) << "mirror";
    ASSERT_EQ(2u, answers.Texts().size());
    EXPECT_EQ("録画データの削除が完了しました。", answers.Texts()[1]);
}

// A delete reads the card's lists first when they are not read yet, through the source's list-read
// job (the dialog's family and reader, the progress window set). A read that does not finish
// (failed, cancelled, or closed because the card was taken out meanwhile) stops the delete:
// nothing is written, the half-read lists are dropped and the dialog stays open. After a delete
// the lists are dropped too: their recordings are gone. The source is a stand-in whose job
// answers each way.
TEST_F(SdDataDelDlg, AListReadThatDoesNotFinishStopsTheDelete) {
    struct Case {
        const char* what;
        int result;
        bool takeCardOut;
    } cases[] = {
        {"lists read", 1, false},
        {"read failed", 0, false},
        {"read cancelled", 2, false},
        {"card taken out while reading", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawCardImage card;
        const std::string image = card.image->path();
        fixtures::FakeLoadedSource source;
        ASSERT_TRUE(source.LoadCard(image));
        source.listRead = [&](fixtures::FakeLoadedSource& read) {
            if (c.takeCardOut) {
                EXPECT_EQ(0, rename(image.c_str(), (image + ".out").c_str()));
            }
            read.log = {{"log 1", 1}};
            return c.result;
        };
        const std::string before = SectorsOf(image, card.image->AreaFirstSector(), 2) +
                                   SectorsOf(image, card.image->AreaLastSector() - 1, 2);
        const bool read = c.result == 1;
        AnswerAll answers(IDOK);
        CCardReader reader;
        CSDDataDelDLG dlg;
        dlg.m_pData = &source;
        dlg.m_nFamily = 0x10;
        dlg.m_nSubBlocks = 1;
        dlg.m_nModelNumber = 59;
        dlg.m_bListsLoaded = 0;
        dlg.m_pListReader = &reader;
        // The dialog stays open after a stop; the helper then cancels it.
        EXPECT_EQ(read ? IDOK : IDCANCEL, RunDelete(dlg, true, false));
        if (c.takeCardOut) {
            ASSERT_EQ(0, rename((image + ".out").c_str(), image.c_str()));
        }
        ASSERT_EQ(1u, source.jobRuns.size());
        EXPECT_EQ(1, source.jobRuns[0].jobType);
        EXPECT_EQ(0x10, source.jobRuns[0].family);
        EXPECT_NE(HWND{0}, source.jobRuns[0].progressWindow);
        EXPECT_EQ(&reader, source.preparedReader);
        EXPECT_EQ(1, source.listsFreed);
        EXPECT_TRUE(source.log.empty());
        EXPECT_EQ(read ? 1 : 0, dlg.m_bWiped);
        const std::string after = SectorsOf(image, card.image->AreaFirstSector(), 2) +
                                  SectorsOf(image, card.image->AreaLastSector() - 1, 2);
        if (read) {
            EXPECT_EQ(6, card.Read().GetFormatId());
            EXPECT_EQ("録画データの削除が完了しました。", answers.Texts().back());
        } else {
            EXPECT_EQ(before, after) << "nothing written";
            EXPECT_EQ(std::vector<std::string>{"録画データの削除を行います。\nよろしいですか？"},
                      answers.Texts());
        }
    }
}

TEST_F(SdDataDelDlg, RawResetKeepsTheGenerationUnlessNewerRecordingsAreGiven) {
    struct Case {
        const char* what;
        int logs;
        BYTE id;
        DWORD normal;
        std::size_t boxes;
    } cases[] = {
        {"no newer records: no question, the generation stays", 0, 5, 10, 2},
        {"newer records, answered yes: the generation advances", 12, 6, 11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawCard card(c.logs);
        AnswerAll answers(IDOK);
        CSDDataDelDLG dlg;
        dlg.m_pData = &card.data;
        dlg.m_nFamily = 0x10;
        dlg.m_nSubBlocks = 1;
        dlg.m_nModelNumber = 59;
        dlg.m_bListsLoaded = 1;
        EXPECT_EQ(IDOK, RunDelete(dlg, false, true));
        const CFormatBlock after = card.Read();
        EXPECT_EQ(c.id, after.GetFormatId());
        EXPECT_EQ(c.normal, after.GetNormalCounter());
        EXPECT_EQ(59, after.GetModelNumber());
        EXPECT_EQ(c.boxes, answers.Texts().size()) << testing::PrintToString(answers.Texts());
    }
}

// A reset writes the model's factory settings into block sets of the card's own size, whatever
// size the model's factory settings name (the VT-26 and the PX-22 keep no sub-block; their cards
// here keep one, as the bundled samples do): the card opens again with its settings whole in both
// copies, alone or with the delete.
TEST_F(SdDataDelDlg, ARawResetLeavesACardTheReaderTakes) {
    struct Case {
        const char* what;
        int model;
        bool del;
    };
    const Case cases[] = {
        {"VT-59, reset", 59, false}, {"VT-59, reset and delete", 59, true},
        {"VT-26, reset", 26, false}, {"VT-26, reset and delete", 26, true},
        {"PX-22, reset", 22, false}, {"PX-22, reset and delete", 22, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawCard card(0, c.model);
        AnswerAll answers(IDOK);
        CSDDataDelDLG dlg;
        dlg.m_pData = &card.data;
        dlg.m_nFamily = 0x10;
        dlg.m_nSubBlocks = card.data.GetRawCard().GetSubBlockCount();
        dlg.m_nModelNumber = c.model;
        dlg.m_bListsLoaded = 1;
        EXPECT_EQ(IDOK, RunDelete(dlg, c.del, true));
        ASSERT_FALSE(answers.Texts().empty());
        EXPECT_EQ(c.del ? "録画データの削除、\n記録設定データの初期化が完了しました。"
                        : "記録設定データの初期化が完了しました。",
                  answers.Texts().back());
        CRawCardData raw;
        CPhysicalDrive drive;
        ASSERT_TRUE(raw.ReadCardSettings(CString::FromUtf8(card.image->path()), 1, drive));
        EXPECT_TRUE(BothCopiesWhole(raw.GetAreaChoice()));
        EXPECT_EQ(c.model, raw.GetPrimaryBlock().GetModelNumber());
        EXPECT_EQ(1, raw.GetSubBlockCount()) << "the card's own block sets";
        EXPECT_EQ(c.del ? 6 : 5, raw.GetPrimaryBlock().GetFormatId());
        CFormatBlock defaults;
        defaults.SetModel(c.model);
        defaults.SetFactoryDefaults();
        EXPECT_EQ(defaults.GetRecSettings().GetByte(CRecSettings::kRecordingKinds),
                  raw.GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kRecordingKinds));
        EXPECT_EQ(SectorsOf(card.image->path(), card.image->AreaFirstSector(), 1),
                  SectorsOf(card.image->path(), card.image->AreaLastSector(), 1))
            << "mirror";
    }
}

// A reset or a delete stopped after any of its writes (the card pulled, the power gone) leaves a
// card that opens, with every copy it takes whole: the old settings or the new ones, never a block
// with the other's sub-block. A write that fails tells the user and keeps the dialog open.
TEST_F(SdDataDelDlg, AResetOrDeleteStoppedAfterAnyWriteLeavesACardThatOpens) {
    const std::string failed =
        "SDカードへの書き込みに失敗しました。\nライトプロテクトスイッチ等を確認してください。";
    const std::string partly = "SDカードの設定を最後まで書き込めませんでした。\nもう一度実行してください。\n"
                               "ライトプロテクトスイッチ等を確認してください。";
    // The block and its sub-block, in each of the two copies.
    constexpr std::size_t kWrites = 4;
    for (const bool reset : {true, false}) {
        for (std::size_t stop = 0; stop <= kWrites; ++stop) {
            SCOPED_TRACE(testing::Message()
                         << (reset ? "reset" : "delete") << ", stopped after " << stop << " writes");
            RawCard card(0);
            const CFormatBlock before = card.Read();
            std::size_t seen = 0;
            SystemRoots roots;
            roots.writeFault = [&](std::uint64_t) { return ++seen > stop; };
            AnswerAll answers(IDOK);
            CSDDataDelDLG dlg(roots);
            dlg.m_pData = &card.data;
            dlg.m_nFamily = 0x10;
            dlg.m_nSubBlocks = 1;
            dlg.m_nModelNumber = 59;
            dlg.m_bListsLoaded = 1;
            EXPECT_EQ(stop == kWrites ? IDOK : IDCANCEL, RunDelete(dlg, !reset, reset));
            ASSERT_FALSE(answers.Texts().empty());
            if (stop < kWrites) {
                EXPECT_EQ(stop == 0 ? failed : partly, answers.Texts().back());
            }
            CRawCardData raw;
            CPhysicalDrive drive;
            ASSERT_TRUE(raw.ReadCardSettings(CString::FromUtf8(card.image->path()), 1, drive))
                << "neither copy whole";
            std::array<BYTE, 512> takenBytes{};
            std::array<BYTE, 512> beforeBytes{};
            raw.GetPrimaryBlock().Serialize(takenBytes, 0);
            before.Serialize(beforeBytes, 0);
            const bool old = takenBytes == beforeBytes;
            if (stop < 2) {
                EXPECT_TRUE(old) << "the mirror was not whole yet: the old copy is taken";
            }
            if (stop == kWrites) {
                EXPECT_TRUE(BothCopiesWhole(raw.GetAreaChoice()));
                EXPECT_FALSE(old);
            }
        }
    }
}

TEST_F(SdDataDelDlg, DeleteAndResetTogether) {
    RawCard card;
    {
        // Side files of the card's config folder, on its unmounted FAT partition.
        CCardConfigFiles files;
        ASSERT_TRUE(files.Open(CString::FromUtf8(card.image->path())));
        ASSERT_TRUE(files.WriteFile("time.ini", "[SET]\r\nLOCALTIME=2024.01.02;03:04:05"));
        ASSERT_TRUE(files.WriteFile("led_disp.ini", "LED=1"));
    }
    AnswerAll answers(IDOK);
    CCardReader reader;
    CSDDataDelDLG dlg;
    dlg.m_pData = &card.data;
    dlg.m_nFamily = 0x10;
    dlg.m_nSubBlocks = 1;
    dlg.m_nModelNumber = 59;
    dlg.m_pListReader = &reader;
    EXPECT_EQ(IDOK, RunDelete(dlg, true, true));
    const CFormatBlock after = card.Read();
    EXPECT_EQ(6, after.GetFormatId()) << "advanced once, not twice";
    EXPECT_EQ(32u, after.GetLogCounter()) << "one past the newest log";
    CFormatBlock defaults;
    defaults.SetModel(59);
    defaults.SetFactoryDefaults();
    EXPECT_EQ(defaults.GetRecordingMode(), after.GetRecordingMode());
    CCardConfigFiles files;
    ASSERT_TRUE(files.Open(CString::FromUtf8(card.image->path())));
    EXPECT_FALSE(files.Exists("time.ini"));
    EXPECT_FALSE(files.Exists("led_disp.ini"));
    EXPECT_EQ(defaults.IsSelfAdjustPresent(), files.Exists("selfadj.ini"));
    ASSERT_FALSE(answers.Texts().empty());
    EXPECT_EQ("録画データの削除、\n記録設定データの初期化が完了しました。", answers.Texts().back());
}

TEST_F(SdDataDelDlg, ACardThatCannotBeWrittenKeepsTheDialogOpenAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const std::string& image)> spoil;
        const char* message;
    };
    // The immutable attribute of the file system (chattr +i), taken off before the card is checked.
    std::optional<fixtures::ScopedImmutable> immutable;
    std::vector<Case> cases = {
        {"write-protected card", [](const std::string& image) { ASSERT_EQ(0, chmod(image.c_str(), 0444)); },
         kCardWriteProtectedText},
        {"card taken out",
         [](const std::string& image) { ASSERT_EQ(0, rename(image.c_str(), (image + ".out").c_str())); },
         "SDカードを開けませんでした。"},
    };
    TempDir probeDir;
    const std::string probe = probeDir.file("probe");
    std::ofstream(probe) << "probe";
    fixtures::ScopedImmutable probeImmutable(probe);
    if (probeImmutable.Set()) {
        cases.push_back({"immutable card",
                         [&immutable](const std::string& image) {
                             immutable.emplace(image);
                             ASSERT_TRUE(immutable->Set()) << immutable->Why();
                         },
                         kCardWriteProtectedText});
    } else {
        std::printf("immutable card left out: %s\n", probeImmutable.Why().c_str());
    }
    probeImmutable.Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawCard card;
        {
            CCardConfigFiles files;
            ASSERT_TRUE(files.Open(CString::FromUtf8(card.image->path())));
            ASSERT_TRUE(files.WriteFile("time.ini", "[SET]"));
        }
        const std::string image = card.image->path();
        const std::string before = SectorsOf(image, card.image->AreaFirstSector(), 2) +
                                   SectorsOf(image, card.image->AreaLastSector() - 1, 2) +
                                   SectorsOf(image, 0, 2048);
        c.spoil(image);
        AnswerAll answers(IDOK);
        CSDDataDelDLG dlg;
        dlg.m_pData = &card.data;
        dlg.m_nFamily = 0x10;
        dlg.m_nSubBlocks = 1;
        dlg.m_nModelNumber = 59;
        dlg.m_bListsLoaded = 1;
        // The dialog stays open after the failure; the helper then cancels it.
        EXPECT_EQ(IDCANCEL, RunDelete(dlg, true, true));
        ASSERT_FALSE(answers.Texts().empty());
        EXPECT_EQ(c.message, answers.Texts().back()) << testing::PrintToString(answers.Texts());
        immutable.reset();
        if (rename((image + ".out").c_str(), image.c_str()) != 0) {
            chmod(image.c_str(), 0644);
        }
        EXPECT_EQ(before, SectorsOf(image, card.image->AreaFirstSector(), 2) +
                              SectorsOf(image, card.image->AreaLastSector() - 1, 2) +
                              SectorsOf(image, 0, 2048))
            << "nothing written, the config folder kept";
    }
}

TEST_F(SdDataDelDlg, NeitherBoxOrADeclinedQuestionWritesNothing) {
    for (int declined = 0; declined < 2; ++declined) {
        SCOPED_TRACE(declined);
        RawCard card;
        const std::string before = SectorsOf(card.image->path(), card.image->AreaFirstSector(), 2);
        AnswerAll answers(IDCANCEL);
        CSDDataDelDLG dlg;
        dlg.m_pData = &card.data;
        dlg.m_nFamily = 0x10;
        dlg.m_nSubBlocks = 1;
        dlg.m_nModelNumber = 59;
        dlg.m_bListsLoaded = 1;
        EXPECT_EQ(IDCANCEL, RunDelete(dlg, declined == 1, false));
        EXPECT_EQ(before, SectorsOf(card.image->path(), card.image->AreaFirstSector(), 2));
        EXPECT_EQ(static_cast<std::size_t>(declined), answers.Texts().size());
    }
}

TEST_F(SdDataDelDlg, FileLayoutDeleteRemovesThePatternsAfterSetIni) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    for (const char* folder : {"ch1/normal", "ch1/event", "audio/normal", "audio/event", "log", "config"}) {
        fs::create_directories(root / folder);
    }
    const char* deleted[] = {"ch1/normal/a.vdx",   "ch1/normal/a.vdd",  "ch1/event/b.vdx",
                             "audio/normal/a.adx", "audio/event/b.add", "log/x.log"};
    const char* kept[] = {"ch1/normal/readme.txt", "log/x.txt"};
    for (const char* f : deleted) {
        std::ofstream(root / f) << "data";
    }
    for (const char* f : kept) {
        std::ofstream(root / f) << "keep";
    }
    CSetIni settings;
    settings.SetModelCode(13);
    settings.ResetToModelDefaults();
    settings.RECINGMODE1 = 1;
    ASSERT_TRUE(settings.Write((root / "config/set.ini").string()));
    CPlayData data;
    data.GetFileCard().SetSource(1, CString::FromUtf8(root.string()));
    ASSERT_TRUE(data.GetFileCard().DetectCard());
    EXPECT_EQ(1, HasRecordingFiles(data));

    AnswerAll answers(IDOK);
    CSDDataDelDLG dlg;
    dlg.m_pData = &data;
    dlg.m_nFamily = 0x20;
    EXPECT_EQ(IDOK, RunDelete(dlg, true, false));
    for (const char* f : deleted) {
        EXPECT_FALSE(fs::exists(root / f)) << f;
    }
    for (const char* f : kept) {
        EXPECT_TRUE(fs::exists(root / f)) << f;
    }
    EXPECT_EQ(0, HasRecordingFiles(data));
    CSetIni reread;
    reread.Read(root.string());
    EXPECT_EQ(1, reread.RECINGMODE1) << "delete alone keeps the settings";

    // A config folder that cannot be written keeps the recordings.
    std::ofstream(root / "ch1/normal/c.vdx") << "data";
    fs::remove_all(root / "config");
    std::ofstream(root / "config") << "a file in the folder's place";
    AnswerAll second(IDOK);
    CSDDataDelDLG again;
    again.m_pData = &data;
    again.m_nFamily = 0x20;
    EXPECT_EQ(IDCANCEL, RunDelete(again, true, false));
    EXPECT_TRUE(fs::exists(root / "ch1/normal/c.vdx"));
    ASSERT_EQ(2u, second.Texts().size());
    EXPECT_NE(std::string::npos, second.Texts()[1].find("set.ini")) << second.Texts()[1];
}

} // namespace

} // namespace sd_data_del_dlg_tests
