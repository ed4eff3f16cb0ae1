// The MC dialog's save on cards poked byte by byte: the controls packed into the settings words
// and the bytes those words give on the card (the questions of the save by answer, and which
// answers give the recordings up, are the families' test_family_save_questions.cpp), the sectors
// written and their order, the
// password and ID checks, write protection and a mirror that fails, the side files, and a save
// that writes what it loaded byte for byte again, for every model.
#include "tests/fixtures/disk_oracles.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures.
#include "cardformat/card_password.h"
#include "settings/passwd_dlg.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace mc_save_tests {

using settings_test::kConfirm;
using settings_test::kUnsupported;
using settings_test::kWriteProtected;

namespace {

using namespace mc_test;
using fixtures::PeekU16;
using fixtures::PeekU32;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

class McSave : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Sets a trackbar as the user drags it.
// Each control's value, packed and saved: the words the Parts of the card's settings name and
// the bytes they give.
TEST_F(McSave, ControlsBecomeWordsAndBytes) {
    struct PackCase {
        const char* name;
        int model;
        std::function<void(McBlock&)> poke;
        std::function<void(D&)> edit;
        std::function<void(const D&)> words;
        std::function<void(const Bytes& block, const Bytes& sub)> bytes;
    };
    const PackCase cases[] = {
        {"a three-axis model in easy mode at 7", 28, [](McBlock&) {},
         [](D& d) {
             ClickEasyMode(d);
             Slide(d, D::kIdcTrackbarAll, 7);
         },
         [](const D& d) {
             DWORD word = 0;
             d.PackSensorWord(word);
             EXPECT_EQ(word, 0x7772u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{2, 7, 7, 7}));
             EXPECT_EQ(PeekU8(b, at::kStartLevel), 0);
             EXPECT_EQ(PeekU8(b, at::kBrakeLevel), 0);
         }},
        {"a four-axis model in easy mode at 7", 54, [](McBlock& b) { b.gMode = 3; },
         [](D& d) {
             ClickEasyMode(d);
             Slide(d, D::kIdcTrackbarAll, 7);
         },
         [](const D& d) {
             DWORD word = 0;
             d.PackSensorWord(word);
             EXPECT_EQ(word, 0x77773u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{3, 7, 7, 7}));
             EXPECT_EQ(PeekU8(b, at::kStartLevel), 7);
             EXPECT_EQ(PeekU8(b, at::kBrakeLevel), 7);
         }},
        {"four axes one by one", 55, [](McBlock& b) { b.gMode = 3; },
         [](D& d) {
             Slide(d, D::kIdcTrackbarShock, 13);
             Slide(d, D::kIdcTrackbarStartBrake, 2);
             Slide(d, D::kIdcTrackbarHandle, 8);
             Slide(d, D::kIdcTrackbarBrake, 4);
         },
         [](const D& d) {
             DWORD word = 0;
             d.PackSensorWord(word);
             EXPECT_EQ(word, 0x482D3u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{3, 13, 2, 8}));
             EXPECT_EQ(PeekU8(b, at::kStartLevel), 2);
             EXPECT_EQ(PeekU8(b, at::kBrakeLevel), 4);
         }},
        {"WLM-31 turning at 6", 31, [](McBlock& b) { b.gyroMode = 1; },
         [](D& d) { Slide(d, D::kIdcTrackbarTurn, 6); },
         [](const D& d) {
             WORD gyro = 0;
             d.PackTurnWord(gyro);
             EXPECT_EQ(gyro, 0x6661u);
             DWORD recording = 0;
             DWORD camera = 0;
             ASSERT_TRUE(d.PackRecordWords(recording, camera));
             EXPECT_EQ(recording & (1u << 27), 0u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kGyroMode, 4), (Bytes{1, 6, 6, 6}));
         }},
        {"VT-56's driver monitor", 56, [](McBlock&) {},
         [](D& d) {
             Pick(d, D::kIdcDistractEvent, 0, &D::OnCbnSelchangeDistractEvent);
             Pick(d, D::kIdcDistractWarn, 0, &D::OnCbnSelchangeDistractWarn);
             Pick(d, D::kIdcDistractSpeed, 3);
             Pick(d, D::kIdcDrowsyEvent, 0, &D::OnCbnSelchangeDrowsyEvent);
             Pick(d, D::kIdcDrowsyWarn, 0, &D::OnCbnSelchangeDrowsyWarn);
             Pick(d, D::kIdcDrowsySpeed, 4);
             Pick(d, D::kIdcDrowsyEventLevel, 1);
             Pick(d, D::kIdcDrowsyWarnLevel, 2);
         },
         [](const D& d) {
             WORD monitor = 0;
             d.PackDriverMonitorWord(monitor);
             EXPECT_EQ(monitor, 0x940Cu);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kDistractSpeed, 4), (Bytes{30, 40, 2, 3}));
             EXPECT_EQ(PeekU8(b, at::kMonitorEvents) & 0x06, 0x06);
             EXPECT_EQ(PeekU8(b, at::kMonitorWarnings) & 0x06, 0x06);
         }},
        {"the driver monitor cleared on another model", 55,
         [](McBlock& b) {
             b.monitorEvents = 6;
             b.monitorValues = {30, 40, 2, 3};
         },
         [](D& d) { Pick(d, D::kIdcAudioRec, 1); }, [](const D&) {},
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(fixtures::PeekBytes(b, at::kDistractSpeed, 4), (Bytes{0, 0, 0, 0}));
             EXPECT_EQ(PeekU8(b, at::kMonitorEvents) & 0x06, 0);
         }},
        {"kind 3: item 6 is code 8", 28,
         [](McBlock& b) {
             b.size = 9;
             b.rate = 15;
             b.eventRate = 15;
             b.subCamera = 0;
             b.subRate = 15;
         },
         [](D& d) { Pick(d, D::kIdcEventRecTime, 6, &D::OnCbnSelchangeEventRecTime); }, [](const D&) {},
         [](const Bytes& b, const Bytes& s) {
             EXPECT_EQ(PeekU16(b, at::kEventRate), 15);
             EXPECT_EQ(PeekU16(b, at::kBefore), 30 * 15);
             EXPECT_EQ(PeekU16(b, at::kAfter), 10 * 15);
             EXPECT_EQ(PeekU16(s, 47), 30 * 15);
             EXPECT_EQ(PeekU16(s, 55), 10 * 15);
         }},
        {"the infrared sub camera", 59, [](McBlock& b) { b.subCamera = 0; },
         [](D& d) { Pick(d, D::kIdcSubColorMode, 2, &D::OnCbnSelchangeSubColorMode); },
         [](const D& d) {
             DWORD recording = 0;
             DWORD camera = 0;
             ASSERT_TRUE(d.PackRecordWords(recording, camera));
             EXPECT_EQ((camera >> 10) & 7u, 4u);
         },
         [](const Bytes&, const Bytes& s) { EXPECT_EQ(PeekU8(s, at::kSubColour), 4); }},
        {"1536x1080 on VT-58, both cameras", 58,
         [](McBlock& b) {
             b.subCamera = 0;
             b.subSize = 4;
         },
         [](D& d) {
             Pick(d, D::kIdcMainResolution, 2, &D::OnCbnSelchangeMainResolution);
             Pick(d, D::kIdcSubResolution, 2, &D::OnCbnSelchangeSubResolution);
         },
         [](const D&) {},
         [](const Bytes& b, const Bytes& s) {
             for (std::size_t k : {0u, 8u, 16u}) {
                 EXPECT_EQ(PeekU8(b, at::kSize + k), 12);
                 EXPECT_EQ(PeekU16(b, at::kQuality + k), 5200);
                 EXPECT_EQ(PeekU8(s, at::kSubSize + k), 12);
                 EXPECT_EQ(PeekU16(s, at::kSubSize + 1 + k), 5200);
             }
         }},
        {"a kept pulse count on VT-21", 21, [](McBlock& b) { b.pulses = 12; },
         [](D& d) { Pick(d, D::kIdcAudioRec, 1); },
         [](const D& d) {
             DWORD recording = 0;
             DWORD camera = 0;
             ASSERT_TRUE(d.PackRecordWords(recording, camera));
             EXPECT_EQ((camera >> 13) & 7u, 0u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kPulses), 12);
             EXPECT_EQ(PeekU8(b, at::kPulseInput), 1);
         }},
        {"16 pulses on VT-30", 30, [](McBlock&) {}, [](D& d) { Pick(d, D::kIdcSpeedPulse, 4); },
         [](const D&) {},
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kPulses), 16);
             EXPECT_EQ(PeekU8(b, at::kPulseInput), 1);
         }},
        {"VT-27 continuous only: no history, event overwrite off", 27, [](McBlock&) {},
         [](D& d) { Pick(d, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecMode); },
         [](const D& d) {
             DWORD recording = 0;
             DWORD camera = 0;
             ASSERT_TRUE(d.PackRecordWords(recording, camera));
             EXPECT_EQ(recording & 3u, 0u);
             EXPECT_EQ((recording >> 24) & 1u, 1u);
             EXPECT_EQ((recording >> 19) & 3u, 3u);
             EXPECT_EQ((recording >> 25) & 1u, 1u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kKinds), 1);
             EXPECT_EQ(PeekU8(b, at::kOverwrite + 1) & 3, 1);
         }},
        {"VT-28 at 2 a minute: parking off", 28, [](McBlock&) {},
         [](D& d) { Pick(d, D::kIdcMainFrameRate, 5, &D::OnCbnSelchangeMainFrameRate); },
         [](const D& d) {
             DWORD recording = 0;
             DWORD camera = 0;
             ASSERT_TRUE(d.PackRecordWords(recording, camera));
             EXPECT_EQ((recording >> 22) & 1u, 1u);
         },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kRateUnit), 2);
             EXPECT_EQ(PeekU16(b, at::kRate), 2);
             EXPECT_EQ(PeekU8(b, at::kParking), 0);
         }},
        {"WLM-31 without history", 31, [](McBlock&) {},
         [](D& d) { Pick(d, D::kIdcHistoryRecTime, 3, &D::OnCbnSelchangeHistoryRecTime); },
         [](const D& d) {
             DWORD recording = 0;
             DWORD camera = 0;
             ASSERT_TRUE(d.PackRecordWords(recording, camera));
             EXPECT_EQ((recording >> 25) & 1u, 1u);
             EXPECT_EQ((recording >> 19) & 3u, 3u);
         },
         [](const Bytes&, const Bytes&) {}},
        {"VT-59's voltage, volume, split and extension", 59, [](McBlock&) {},
         [](D& d) {
             Pick(d, D::kIdcVoltageMonitor, 0, &D::OnCbnSelchangeVoltageMonitor);
             Pick(d, D::kIdcDetectVoltage, 6);
             Pick(d, D::kIdcBeep, 3);
             Pick(d, D::kIdcRecSplit, 1);
             Pick(d, D::kIdcRecExtension, 2);
         },
         [](const D& d) { EXPECT_EQ(d.PackVoltageWord(), 2400u << 16); },
         [](const Bytes& b, const Bytes&) {
             EXPECT_EQ(PeekU8(b, at::kVoltageFlag) & 2, 2);
             EXPECT_EQ(PeekU16(b, at::kVoltage), 2400);
             EXPECT_EQ(PeekU8(b, at::kBeep), 12);
             EXPECT_EQ(PeekU16(b, at::kExtension), 180);
             EXPECT_EQ(PeekU8(b, at::kSplit), 2);
             EXPECT_EQ(PeekU16(b, at::kSplit + 1), 2);
         }},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        c.poke(block);
        McCard card(block);
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        // The words of the controls as the save read them.
        c.words(dlg);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        ASSERT_TRUE(dlg.IsEnding());
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        const Bytes primary = card.Sector(card.P());
        const Bytes sub = card.Sector(card.P() + 1);
        c.bytes(primary, sub);
        // The mirrors are copies, and the loader takes the card.
        EXPECT_EQ(card.Sector(card.E()), primary);
        EXPECT_EQ(card.Sector(card.E() - 1), sub);
        CPlayData again;
        EXPECT_TRUE(card.Reloads(again));
    }
}

// The sectors a save writes, in the order written: the mirror copy (each sub-block the applied
// block counts, then the block) before the primary copy.
TEST_F(McSave, TheBlockAndItsSubBlockAreWrittenInOrder) {
    for (std::uint8_t subBlocks : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(subBlocks));
        McCard::Options options;
        options.subBlocks = subBlocks;
        McCard card(McBlock{}, options);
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
        // The MC recorders keep one sub-block: the applied block counts one.
        EXPECT_EQ(order, (std::vector<std::uint64_t>{card.E() - 1, card.E(), card.P() + 1, card.P()}));
        EXPECT_EQ(PeekU8(card.Sector(card.P()), 20), 1);
        // The checksum is twice the byte sum of the block and its sub-block.
        const Bytes block = card.Sector(card.P());
        const std::uint16_t sum =
            static_cast<std::uint16_t>(fixtures::ByteSum(block, 0, 18) + fixtures::ByteSum(block, 20, 492) +
                                       fixtures::ByteSum(card.Sector(card.P() + 1), 0, 512));
        EXPECT_EQ(PeekU16(block, 18), static_cast<std::uint16_t>(2 * sum));
    }
}

// The password and the card ID are checked before anything is asked or written.
TEST_F(McSave, PasswordsAndIdsAreChecked) {
    struct EntryCase {
        const char* name;
        std::uint16_t stored;
        const char* password;
        std::string cardId;
        const char* repeat; // typed in the password prompt; null when it does not open
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool written;
        std::uint16_t storedCode;
    };
    const std::string range = "パスワードは1000～9999の範囲で入力してください。";
    const std::string wrong = "パスワードが間違っています。";
    const std::string clear = "パスワードがクリアされます。\nよろしいですか？";
    const std::string tooLong = "SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。";
    const EntryCase cases[] = {
        {"0999", 0, "0999", "FLEET-07", nullptr, {}, {range}, false, 0},
        {"12", 0, "12", "FLEET-07", nullptr, {}, {range}, false, 0},
        {"a new password typed again",
         0,
         "5678",
         "FLEET-07",
         "5678",
         {IDYES},
         {kConfirm},
         true,
         EncodeCardPassword(5678)},
        {"a new password mistyped", 0, "5678", "FLEET-07", "5679", {}, {wrong}, false, 0},
        {"cleared, no", 1234, "", "FLEET-07", nullptr, {IDNO}, {clear}, false, EncodeCardPassword(1234)},
        {"cleared, yes", 1234, "", "FLEET-07", nullptr, {IDYES, IDYES}, {clear, kConfirm}, true, 0},
        {"an ID of 24 bytes", 0, "", "FLEET-0123456789-ABCDEFG", nullptr, {IDYES}, {kConfirm}, true, 0},
        {"an ID of 13 double-byte characters",
         0,
         "",
         "あいうえおかきくけこさしす",
         nullptr,
         {},
         {tooLong},
         false,
         0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.password = c.stored;
        McCard card(block);
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts(c.answers);
        D dlg;
        OpenOn(dlg, card);
        dlg.Panel().SetText(F::kIdcPassword, CString(c.password));
        dlg.Panel().SetText(F::kIdcCardId, CString::FromUtf8(c.cardId));
        bool repeatOpened = false;
        if (c.repeat != nullptr) {
            test_progress::WhileOpen([&](CDialog& inner) {
                if (dynamic_cast<CPasswdDLG*>(&inner) == nullptr) {
                    return false;
                }
                repeatOpened = true;
                inner.SetDlgItemText(CPasswdDLG::kIdcPassword, CString(c.repeat));
                inner.SendMessage(WM_COMMAND, IDOK, 0);
                return true;
            });
        }
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(repeatOpened, c.repeat != nullptr);
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(dlg.IsEnding(), c.written);
        if (!c.written) {
            EXPECT_TRUE(card.ChangedSince(snapshot).empty());
            continue;
        }
        const Bytes primary = card.Sector(card.P());
        EXPECT_EQ(PeekU8(primary, 136), c.storedCode != 0 ? 1 : 0);
        EXPECT_EQ(PeekU16(primary, 137), c.storedCode);
        const CString id = CString::FromUtf8(c.cardId);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(primary.data()) + at::kCardId,
                              static_cast<std::size_t>(id.GetLength())),
                  std::string(id.GetString()));
    }
}

// A model picked in the list but not changed to, or a model of another family in effect: the
// save says so and writes nothing.
TEST_F(McSave, AModelNotInEffectIsNotSaved) {
    McCard card(McBlock{});
    const std::string snapshot = card.Snapshot();
    {
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, F::kIdcModelList, 4);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{"VT-19用に記録設定を変更する場合は\n"
                                           "「機種変更を実行」ボタンを押して機種を変更してください。"});
        EXPECT_EQ(Shown(dlg, F::kIdcModelList), "VT-59");
        EXPECT_FALSE(dlg.IsEnding());
    }
    for (int model : {60, 48}) {
        SCOPED_TRACE(model);
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card, model);
        Pick(dlg, D::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kUnsupported});
        dlg.OnBnClickedFormatCard();
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kUnsupported, kUnsupported}));
        EXPECT_FALSE(dlg.IsEnding());
    }
    EXPECT_TRUE(card.ChangedSince(snapshot).empty());
}

// A write-protected card (no write bits, also for root) and one that fails at its mirror block: the
// user is told, the dialog stays, the card still opens with the settings of its whole primary
// copy, and the second save writes the card whole.
TEST_F(McSave, AFailedWriteKeepsTheDialogOpen) {
    {
        McCard card(McBlock{});
        ASSERT_EQ(::chmod(card.card.path().c_str(), 0444), 0);
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kWriteProtected}));
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
    }
    {
        McCard card(McBlock{});
        bool failMirror = true;
        SystemRoots roots;
        roots.writeFault = [&](std::uint64_t sector) { return failMirror && sector == card.E(); };
        AnsweringPresenter prompts({IDYES, IDOK, IDYES});
        D dlg(roots);
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        ASSERT_EQ(prompts.Texts().size(), 2u);
        EXPECT_NE(prompts.Texts()[1].find("もう一度保存してください"), std::string::npos)
            << prompts.Texts()[1];
        EXPECT_FALSE(dlg.IsEnding());
        CPlayData halfSaved;
        ASSERT_TRUE(card.Reloads(halfSaved));
        EXPECT_NE(halfSaved.GetRawCard().GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kAudio), 2);
        failMirror = false;
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        CPlayData again;
        ASSERT_TRUE(card.Reloads(again));
        EXPECT_EQ(again.GetRawCard().GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kAudio), 2);
    }
}

// A card whose areas leave no room for the sub-block the applied block counts (its recordings
// start right after the block): nothing is written, and the user is asked for a format.
TEST_F(McSave, AnImageThatDoesNotFitTheCardIsNotWritten) {
    McCard::Options options;
    options.subBlocks = 0;
    McCard card(McBlock{}, options);
    ASSERT_EQ(PeekU32(card.Sector(card.P()), 446), card.P() + 1);
    const std::string snapshot = card.Snapshot();
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    EXPECT_EQ(dlg.GetSubBlocks().size(), 1u);
    Pick(dlg, D::kIdcAudioRec, 1);
    dlg.OnBnClickedSaveToCard();
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_NE(prompts.Texts()[1].find("フォーマットしてください"), std::string::npos) << prompts.Texts()[1];
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_TRUE(card.ChangedSince(snapshot).empty());
}

// A card that cannot be looked at for newer recordings: the user is told, nothing is written.
TEST_F(McSave, ACardThatCannotBeCheckedIsNotWritten) {
    McCard card(McBlock{});
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, D::kIdcAudioRec, 1);
    const std::string moved = card.card.path() + ".away";
    std::filesystem::rename(card.card.path(), moved);
    dlg.OnBnClickedSaveToCard();
    std::filesystem::rename(moved, card.card.path());
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_NE(prompts.Texts()[1].find("記録データを確認できませんでした"), std::string::npos);
    EXPECT_FALSE(dlg.IsEnding());
}

// The side files of the config folder: time.ini and selfadj.ini by their checks, carpulsetype.ini
// removed unless a pulse model keeps a chosen count; a clock change alone writes no sector.
TEST_F(McSave, SideFilesFollowTheirControls) {
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct SideCase {
        const char* name;
        int model;
        std::function<void(D&)> edit;
        std::optional<std::string> timeIni;
        bool selfadj;
        bool pulseFileKept;
        bool sectorsWritten;
    };
    const CTime clock(2025, 3, 4, 5, 6, 7);
    auto setClock = [clock](D& d) {
        d.Panel().SetCheck(F::kIdcSetDateTime, true);
        d.OnBnClickedSetDateTime();
        d.Panel().SetTime(F::kIdcDate, clock);
        d.Panel().SetTime(F::kIdcTime, clock);
    };
    const SideCase cases[] = {
        {"the clock alone", 28, setClock, std::string("[SET]\r\nLOCALTIME=2025.03.04;05:06:07"), false, false,
         false},
        {"angle detection", 28, [](D& d) { d.Panel().SetCheck(F::kIdcAngleDetect, true); }, std::nullopt,
         true, false, false},
        {"VT-30 with a chosen pulse count", 30, [](D& d) { Pick(d, D::kIdcSpeedPulse, 3); }, std::nullopt,
         false, true, true},
        {"VT-30 back to detection", 30,
         [](D& d) {
             Pick(d, D::kIdcSpeedPulse, 3);
             Pick(d, D::kIdcAudioRec, 1);
             Pick(d, D::kIdcSpeedPulse, 0);
         },
         std::nullopt, false, false, true},
        {"VT-28", 28, [](D& d) { Pick(d, D::kIdcAudioRec, 1); }, std::nullopt, false, false, true},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        McCard::Options options;
        options.fileSystem = true;
        options.configFiles = {{"carpulsetype.ini", "PULSE=12\r\n"}};
        McCard card(block, options);
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        EXPECT_EQ(card.ConfigFile("time.ini"), c.timeIni);
        EXPECT_EQ(card.ConfigFile("selfadj.ini").has_value(), c.selfadj);
        EXPECT_EQ(card.ConfigFile("carpulsetype.ini").has_value(), c.pulseFileKept);
        const std::set<std::uint64_t> changed = card.ChangedSince(snapshot);
        EXPECT_EQ(changed.count(card.P()) != 0, c.sectorsWritten);
    }
}

// A side file that cannot be written is named, and the dialog stays.
TEST_F(McSave, AFailedSideFileIsNamed) {
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    McCard::Options options;
    options.fileSystem = true;
    McCard card(McBlock{}, options);
    // A file where the config folder should be.
    const std::string local = card.dir.file("config");
    std::ofstream(local) << "not a folder";
    const std::uint64_t fat = PeekU32(card.Sector(0), 446 + 8);
    ASSERT_EQ(fixtures::RunMtools("mcopy", card.card.path(), fat, fixtures::ShellQuote(local) + " ::/config")
                  .exitCode,
              0);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    dlg.Panel().SetCheck(F::kIdcAngleDetect, true);
    dlg.OnBnClickedSaveToCard();
    ASSERT_FALSE(prompts.Texts().empty());
    EXPECT_NE(prompts.Texts().back().find("selfadj.ini"), std::string::npos) << prompts.Texts().back();
    EXPECT_FALSE(dlg.IsEnding());
}

// A save of what was loaded writes it again byte for byte, for every model: changing the card ID
// and changing it back leaves every sector as the first save left it, and keeps what the card was
// loaded with. The cards keep the beep off, away from the default, so that a value lost between
// loading and saving shows.
TEST_F(McSave, EveryModelWritesWhatItLoaded) {
    for (const McModel& model : McModels()) {
        SCOPED_TRACE(model.name);
        McBlock block;
        block.model = model.number;
        block.subCamera = 0;
        block.subSize = 7;
        block.subRate = 15;
        block.pulses = model.number == 21 ? 12 : 0;
        block.beep = 0;
        McCard card(block);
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
        EXPECT_TRUE(card.Reloads(again));
        EXPECT_EQ(again.GetModel(), model.number);
    }
}

} // namespace

} // namespace mc_save_tests
