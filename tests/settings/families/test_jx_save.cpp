// The JX dialog's save on cards poked byte by byte: each control packed into its word and the
// bytes the card then holds, stored values the lists cannot show written back as stored, the
// sectors written and their order, the lamp-display file, write protection, and a save of what
// was loaded that writes it byte for byte again, for every model. The questions of the save are
// the families' test_family_save_questions.cpp.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/jx_card.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace jx_save_tests {

using settings_test::kConfirm;
using settings_test::kWriteProtected;

namespace {

using namespace jx_test;
using fixtures::PeekU16;
using fixtures::PeekU32;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;
using D = CQLJXCfgDLG;
using F = CFamilyCfgFrame;

class JxSave : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Saves the dialog with every question answered yes (no backup); the dialog must have closed.
void SaveAnsweringYes(D& dlg) {
    AnsweringPresenter prompts({IDYES, IDNO, IDYES});
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(dlg.GetEndResult(), IDOK);
}

// Each control's value, packed and saved: the words and the bytes they give on the card.
TEST_F(JxSave, ControlsBecomeWordsAndBytes) {
    struct PackCase {
        const char* name;
        int model;
        std::function<void(JxBlock&)> poke;
        std::function<void(D&)> edit;
        std::function<void(const D::Words&)> words;
        std::function<void(const Bytes& block, const Bytes& sub)> bytes;
    };
    const PackCase cases[] = {
        {"JX-45 at 2048x1024", 45, [](JxBlock& b) { b.size = 19; },
         [](D& d) { Pick(d, D::kIdcResolution, 1); },
         [](const D::Words& w) {
             EXPECT_EQ((w.recording >> 2) & 0x1F, 14u);
             EXPECT_EQ((w.camera >> 1) & 0x1F, 14u);
         },
         [](const Bytes& b, const Bytes& s) {
             for (std::size_t k : {0u, 8u, 16u}) {
                 EXPECT_EQ(PeekU8(b, at::kSize + k), 20);
                 EXPECT_EQ(PeekU16(b, at::kSize + 1 + k), 10000);
                 EXPECT_EQ(PeekU8(s, at::kSubSize + k), 20);
             }
         }},
        {"events 30 s before and after",
         45,
         {},
         [](D& d) { Pick(d, D::kIdcEventRecTime, 10); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 14) & 0xF, 12u); },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU16(b, at::kBefore), 900);
             EXPECT_EQ(PeekU16(b, at::kAfter), 900);
         }},
        {"events 20 s before and after",
         45,
         {},
         [](D& d) { Pick(d, D::kIdcEventRecTime, 5); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 14) & 0xF, 6u); },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU16(b, at::kBefore), 600);
             EXPECT_EQ(PeekU16(b, at::kAfter), 600);
         }},
        {"event recording overwrites no continuous recording",
         45,
         {},
         [](D& d) {
             Pick(d, D::kIdcOverwriteNormal, 0);
             Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
         },
         [](const D::Words& w) {
             EXPECT_EQ(w.recording & 3, 1u);
             EXPECT_NE(w.recording & (1u << 23), 0u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kKinds), 2);
             EXPECT_EQ(PeekU8(b, at::kOverwrite), 1);
         }},
        {"continuous recording overwrites no events",
         45,
         {},
         [](D& d) { Pick(d, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecordingMethod); },
         [](const D::Words& w) { EXPECT_NE(w.recording & (1u << 24), 0u); },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kKinds), 1);
             EXPECT_EQ(PeekU8(b, at::kOverwrite + 1), 1);
         }},
        {"GNT-60 records no G-sensor events",
         60,
         {},
         [](D& d) { Pick(d, D::kIdcAudioRec, 1); },
         [](const D::Words& w) {
             EXPECT_NE(w.recording & (1u << 26), 0u);
             EXPECT_EQ(w.gSensor, 0u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU16(b, at::kOptionBits) & 0x100, 0);
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{0, 0, 0, 0}));
             EXPECT_EQ(PeekU8(b, at::kAudio), 2);
         }},
        {"JX-35 in easy mode at 7", 35, [](JxBlock& b) { b.gMode = 1; },
         [](D& d) {
             Click(d, F::kIdcEasyMode, &D::OnBnClickedEasyMode);
             Slide(d, D::kIdcTrackbarAll, 7);
         },
         [](const D::Words& w) { EXPECT_EQ(w.gSensor, 0x7772u); },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{2, 7, 7, 7}));
             EXPECT_EQ(PeekU8(b, at::kStartLevel), 0);
             EXPECT_EQ(PeekU8(b, at::kBrakeLevel), 0);
             // JX-35 records at 2560x1280 only.
             EXPECT_EQ(PeekU8(b, at::kSize), 11);
         }},
        {"JX-64's four single levels",
         64,
         {},
         [](D& d) {
             Slide(d, D::kIdcTrackbarShock, 3);
             Slide(d, D::kIdcTrackbarStart, 4);
             Slide(d, D::kIdcTrackbarHandle, 5);
             Slide(d, D::kIdcTrackbarBrake, 6);
         },
         [](const D::Words& w) { EXPECT_EQ(w.gSensor, 0x65433u); },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{3, 3, 4, 5}));
             EXPECT_EQ(PeekU8(b, at::kStartLevel), 4);
             EXPECT_EQ(PeekU8(b, at::kBrakeLevel), 6);
         }},
        {"a 3-hour off timer on the DIP switches",
         45,
         {},
         [](D& d) {
             Pick(d, D::kIdcOffTimer, 4);
             Pick(d, D::kIdcSettingInUse, 1);
         },
         [](const D::Words& w) {
             EXPECT_EQ(w.battery, 0x14);
             EXPECT_EQ(w.camera & (1u << 22), 0u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kBattery) & 1, 1);
             EXPECT_EQ(PeekU8(b, at::kDurationMode), 2);
             EXPECT_EQ(PeekU16(b, at::kOffTimer), 180);
             EXPECT_EQ(PeekU8(b, at::kSettingInUse), 1);
         }},
        {"no multi-battery",
         45,
         {},
         [](D& d) { Pick(d, D::kIdcMultiBattery, 1, &D::OnCbnSelchangeMultiBattery); },
         [](const D::Words& w) {
             EXPECT_NE(w.camera & (1u << 22), 0u);
             EXPECT_EQ(w.battery, 0);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kBattery) & 1, 0);
             EXPECT_EQ(PeekU8(b, at::kDurationMode), 0);
             EXPECT_EQ(PeekU16(b, at::kOffTimer), 0);
         }},
        {"audio and the notification sound off, history 480 hours at 2 a second",
         45,
         {},
         [](D& d) {
             Pick(d, D::kIdcAudioRec, 1);
             Pick(d, D::kIdcBeep, 1);
             Pick(d, D::kIdcHistoryRecTime, 2);
             Pick(d, D::kIdcHistoryFrameRate, 1);
         },
         [](const D::Words& w) {
             EXPECT_EQ(w.recording & ((1u << 18) | (1u << 29)), (1u << 18) | (1u << 29));
             EXPECT_EQ((w.recording >> 19) & 3, 2u);
             EXPECT_NE(w.recording & (1u << 21), 0u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kAudio), 2);
             EXPECT_EQ(PeekU8(b, at::kBeep), 0);
             EXPECT_EQ(PeekU16(b, at::kLogRateCount), 1);
         }},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = c.model;
        if (c.poke) {
            c.poke(block);
        }
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.ReadControls();
        D::Words words;
        ASSERT_TRUE(dlg.PackAll(words));
        c.words(words);
        SaveAnsweringYes(dlg);
        c.bytes(card.Sector(card.P()), card.Sector(card.P() + 1));
        EXPECT_EQ(card.Sector(card.E()), card.Sector(card.P()));
        EXPECT_EQ(card.Sector(card.E() - 1), card.Sector(card.P() + 1));
        // The loader takes the card, and the dialog shows what was saved.
        CPlayData again;
        ASSERT_TRUE(card.Reloads(again));
        EXPECT_EQ(again.GetModel(), c.model);
        D reopened;
        reopened.SetLaunchParameters(&again, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                                     nullptr);
        reopened.Open();
        D::Words shown;
        ASSERT_TRUE(reopened.PackAll(shown));
        EXPECT_EQ(shown, words);
    }
}

// Stored values that a list cannot show are written back as stored, never as a choice the list
// happens to have.
TEST_F(JxSave, StoredValuesWithoutAnItemAreKept) {
    struct KeptCase {
        const char* name;
        int model;
        std::function<void(JxBlock&)> poke;
        std::vector<std::pair<std::size_t, std::uint16_t>> words; // offset, word
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    };
    const KeptCase cases[] = {
        {"JX-45's 2560x1280 on JX-64", 64, [](JxBlock& b) { b.size = 21; }, {}, {{at::kSize, 21}}},
        {"events 30 s and 10 s behind continuous recording's \"---\"",
         45,
         [](JxBlock& b) {
             b.kinds = 1;
             b.before = 30;
             b.after = 10;
         },
         {{at::kBefore, 900}, {at::kAfter, 300}},
         {}},
        {"two a minute under event recording",
         45,
         [](JxBlock& b) {
             b.kinds = 2;
             b.rateUnit = 2;
             b.rate = 2;
         },
         {{at::kRate, 2}},
         {{at::kRateUnit, 2}}},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = c.model;
        c.poke(block);
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        SaveAnsweringYes(dlg);
        const Bytes written = card.Sector(card.P());
        EXPECT_EQ(PeekU8(written, at::kAudio), 2);
        for (const auto& [offset, value] : c.words) {
            EXPECT_EQ(PeekU16(written, offset), value) << offset;
        }
        for (const auto& [offset, value] : c.bytes) {
            EXPECT_EQ(PeekU8(written, offset), value) << offset;
        }
    }
}

// The sectors a save writes, in the order written: the mirror copy (the sub-block, then the block)
// before the primary copy; the checksum twice the byte sum of the block and its sub-block.
TEST_F(JxSave, TheBlockAndItsSubBlockAreWrittenInOrder) {
    JxCard card(JxBlock{});
    std::vector<std::uint64_t> order;
    SystemRoots roots;
    roots.writeFault = [&](std::uint64_t sector) {
        order.push_back(sector);
        return false;
    };
    AnsweringPresenter prompts({IDYES});
    D dlg(roots);
    OpenOn(dlg, card);
    Pick(dlg, D::kIdcAudioRec, 1);
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(dlg.GetEndResult(), IDOK);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{card.E() - 1, card.E(), card.P() + 1, card.P()}));
    const Bytes block = card.Sector(card.P());
    EXPECT_EQ(PeekU8(block, 20), 1);
    const std::uint16_t sum =
        static_cast<std::uint16_t>(fixtures::ByteSum(block, 0, 18) + fixtures::ByteSum(block, 20, 492) +
                                   fixtures::ByteSum(card.Sector(card.P() + 1), 0, 512));
    EXPECT_EQ(PeekU16(block, 18), static_cast<std::uint16_t>(2 * sum));
}

// The lamp display lives in config\led_disp.ini: exactly "LED=0" or "LED=1" while the check is
// set, no file while it is clear; a change of the lamp alone writes no sector.
TEST_F(JxSave, TheLampFileFollowsTheLampGroup) {
    struct LampCase {
        const char* name;
        std::optional<std::string> before;
        std::function<void(D&)> edit;
        std::optional<std::string> after;
    };
    const LampCase cases[] = {
        {"set to OFF", std::nullopt,
         [](D& d) {
             Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
             Pick(d, D::kIdcLampDisplay, 1);
         },
         "LED=0"},
        {"set, ON", std::nullopt, [](D& d) { Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting); },
         "LED=1"},
        {"OFF to ON", "LED=0", [](D& d) { Pick(d, D::kIdcLampDisplay, 0); }, "LED=1"},
        {"cleared", "LED=1", [](D& d) { Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting); },
         std::nullopt},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = 64;
        JxCard::Options options;
        options.fileSystem = true;
        if (c.before) {
            options.configFiles.emplace_back("led_disp.ini", *c.before);
        }
        JxCard card(block, options);
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        EXPECT_EQ(card.ConfigFile("led_disp.ini"), c.after);
        const std::set<std::uint64_t> changed = card.ChangedSince(snapshot);
        EXPECT_EQ(changed.count(card.P()) + changed.count(card.E()), 0u);
    }
    // Opened and saved with nothing changed: the dialog closes and the card, lamp file included,
    // stays as it was.
    JxBlock block;
    block.model = 64;
    JxCard::Options options;
    options.fileSystem = true;
    options.configFiles.emplace_back("led_disp.ini", "LED=0");
    JxCard card(block, options);
    const std::string snapshot = card.Snapshot();
    AnsweringPresenter prompts;
    D dlg;
    OpenOn(dlg, card);
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(dlg.GetEndResult(), IDOK);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_TRUE(card.ChangedSince(snapshot).empty());
}

// A write-protected card (an image without write bits, which counts also for root): the user is
// told, the dialog stays open and the image stays as it was, for the sectors and for the lamp file.
TEST_F(JxSave, AWriteProtectedCardStaysAsItWas) {
    struct ProtectedCase {
        const char* name;
        std::function<void(D&)> edit;
    };
    const ProtectedCase cases[] = {
        {"a sector setting", [](D& d) { Pick(d, D::kIdcAudioRec, 1); }},
        {"the lamp alone", [](D& d) { Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting); }},
    };
    for (const ProtectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = 64;
        JxCard::Options options;
        options.fileSystem = true;
        JxCard card(block, options);
        const std::string snapshot = card.Snapshot();
        ASSERT_EQ(::chmod(card.card.path().c_str(), 0444), 0);
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        ::chmod(card.card.path().c_str(), 0644);
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kWriteProtected}));
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
    }
}

// A card whose file system has no cluster left: the lamp file cannot be written, and the user is
// told the card is full, as every other save says a full destination, not to check its file
// system; the dialog stays open and no lamp file appears.
TEST_F(JxSave, ALampFileOnAFullCardSaysTheCardIsFull) {
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct FullCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> configFiles;
    };
    const FullCase cases[] = {
        {"no config folder yet", {}},
        {"a config folder with room for the name", {{"memo.txt", "kept"}}},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = 64;
        JxCard::Options options;
        options.fileSystem = true;
        options.configFiles = c.configFiles;
        JxCard card(block, options);
        settings_test::FillCardFileSystem(card.card.path());
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        Click(dlg, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(),
                  (std::vector<std::string>{kConfirm, "保存先の空き容量が不足しています。"}));
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_EQ(card.ConfigFile("led_disp.ini"), std::nullopt);
    }
}

// The card refuses the lamp file's entry and then the FAT write that gives the file's cluster
// back: the save names the file, and once the save is over the cluster is free on the card again
// (the writer of the save finishes the give-back before it goes), for a new file and for one
// replaced. A check of the volume finds nothing to mend.
TEST_F(JxSave, AClusterWhoseGiveBackFailedIsFreeOnceTheSaveIsOver) {
    if (!fixtures::HaveTool("mtype") || !fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "mtools or fsck.fat is not installed";
    }
    struct GiveBackCase {
        const char* name;
        std::optional<std::string> before;
        std::function<void(D&)> edit;
    };
    const GiveBackCase cases[] = {
        {"a new lamp file in a new config folder", std::nullopt,
         [](D& d) { Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting); }},
        {"a lamp file replaced", "LED=0", [](D& d) { Pick(d, D::kIdcLampDisplay, 0); }},
    };
    for (const GiveBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = 64;
        JxCard::Options options;
        options.fileSystem = true;
        if (c.before) {
            options.configFiles.emplace_back("led_disp.ini", *c.before);
        }
        JxCard card(block, options);
        const settings_test::CardFatRegion fat = settings_test::CardFatRegionOf(card.card.path());
        const std::uint64_t dataFirst = fat.first + fat.sectors * fat.copies;
        // 0: the file's bytes and its FAT pass, the folder's entry after them fails; 1: the entry's
        // old bytes put back pass, the FAT write of the give-back fails; 2: everything passes.
        int stage = 0;
        bool fatWritten = false;
        SystemRoots roots;
        roots.writeFault = [&](std::uint64_t sector) {
            const bool inFat = fat.Holds(sector);
            if (stage == 0 && fatWritten && sector >= dataFirst) {
                stage = 1;
                return true;
            }
            if (stage == 1 && inFat) {
                stage = 2;
                return true;
            }
            fatWritten = fatWritten || inFat;
            return false;
        };
        AnsweringPresenter prompts({IDYES});
        D dlg(roots);
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(stage, 2) << "the card refused fewer than two writes";
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{
                                       kConfirm, "SDカードのconfig\\led_disp.iniを書き込めませんでした。\n"
                                                 "SDカードのファイルシステムを確認してください。"}));
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_EQ(card.ConfigFile("led_disp.ini"), c.before);
        const std::uint64_t first = settings_test::FileSystemStartOf(card.card.path());
        const fixtures::ToolRun fsck = fixtures::CheckFatVolume(card.card.path(), first, fat.volumeSectors);
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }
}

// The factory settings of each model reach the card only through a save, as the words the
// recorders' makers give.
TEST_F(JxSave, FactorySettingsAreSavedAsTheirWords) {
    struct FactoryCase {
        int model;
        DWORD recording;
        DWORD camera;
        DWORD gSensor;
    };
    const FactoryCase cases[] = {
        {35, 0x08400012, 0x00400009, 0x00005552}, {45, 0x0840003E, 0x0040001F, 0x00055553},
        {49, 0x08400012, 0x00400009, 0x00055553}, {60, 0x0C400012, 0x00400009, 0x00055553},
        {64, 0x0C400012, 0x00400009, 0x00055553},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.model);
        JxBlock block;
        block.model = c.model;
        block.kinds = 1;
        block.audio = 2;
        JxCard card(block);
        const Bytes before = card.Sector(card.P());
        D dlg;
        OpenOn(dlg, card);
        dlg.OnBnClickedRestoreDefaults();
        // The card is not touched until a save.
        EXPECT_EQ(card.Sector(card.P()), before);
        EXPECT_EQ(dlg.GetMemoryRecording(), c.recording);
        EXPECT_EQ(dlg.GetMemoryGSensor(), c.gSensor);
        D::Words words;
        ASSERT_TRUE(dlg.PackAll(words));
        EXPECT_EQ(words.recording, c.recording);
        EXPECT_EQ(words.camera, c.camera);
        EXPECT_EQ(words.gSensor, (c.recording & (1u << 26)) != 0 ? 0u : c.gSensor);
        EXPECT_EQ(words.battery, 0);
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcLampDisplay));
        EXPECT_EQ(Shown(dlg, D::kIdcLampDisplay), "---");
        SaveAnsweringYes(dlg);
        const Bytes b = card.Sector(card.P());
        EXPECT_EQ(PeekU8(b, at::kKinds), 3);
        EXPECT_EQ(PeekU8(b, at::kAudio), 1);
        EXPECT_EQ(PeekU8(b, at::kSize), c.model == 45 ? 21 : 11);
        EXPECT_EQ(PeekU16(b, at::kRate), 30);
        EXPECT_EQ(PeekU16(b, at::kBefore), 300);
        EXPECT_EQ(PeekU8(b, at::kBattery) & 1, 0);
        EXPECT_EQ(PeekU8(b, at::kGMode), (c.recording & (1u << 26)) != 0 ? 0 : c.gSensor & 0xF);
    }
}

// A save of what was loaded writes it again byte for byte, for every model: changing the card ID
// and changing it back leaves every sector as the first save left it, and keeps what the card was
// loaded with. The cards keep the beep off, away from the default, so that a value lost between
// loading and saving shows.
TEST_F(JxSave, EveryModelWritesWhatItLoaded) {
    for (const JxModel& model : JxModels()) {
        SCOPED_TRACE(model.name);
        JxBlock block;
        block.model = model.number;
        block.beep = 0;
        JxCard card(block);
        const std::string loaded = card.Snapshot("loaded.img");
        auto saveWithId = [&](const char* id) {
            AnsweringPresenter prompts({IDYES});
            D dlg;
            OpenOn(dlg, card);
            dlg.Panel().SetText(F::kIdcCardId, CString(id));
            dlg.OnBnClickedSaveToCard();
            EXPECT_EQ(dlg.GetEndResult(), IDOK);
        };
        saveWithId("FIRST");
        const std::string first = card.Snapshot("first.img");
        saveWithId("SECOND");
        EXPECT_EQ(card.ChangedSince(first), (std::set<std::uint64_t>{card.P(), card.E()}));
        saveWithId("FIRST");
        EXPECT_TRUE(card.ChangedSince(first).empty());
        // The values the card was loaded with are on it after the saves, the beep off among them.
        EXPECT_EQ(card.Sector(card.P())[at::kBeep], 0);
        EXPECT_EQ(card.Sector(card.P())[at::kBeep], fixtures::ReadImageSector(loaded, card.P())[at::kBeep]);
        CPlayData again;
        ASSERT_TRUE(card.Reloads(again));
        EXPECT_EQ(again.GetModel(), model.number);
    }
}

} // namespace

} // namespace jx_save_tests
