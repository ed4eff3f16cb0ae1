// The SC family's settings dialog (HW-48) saving to the card: the values the controls pack into
// and the bytes they become in the image and in every extra image, the (M + 1)(2 + 2N) sectors a
// save writes, the extra image a card without one is given, a save of what was loaded written
// again byte for byte, a write-protected card left as it was, and the set a format is given.
#include "tests/settings/families/sc_card.h"
// The window layer after the fixtures.
#include "platform/ui/slider_ctrl.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/families/family_cfg_dialogs.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/settings/cfg_dialog_support.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace sc_cfg_save_tests {

using settings_test::kConfirm;
using settings_test::kWriteProtected;

namespace {

using namespace sc_test;
using fixtures::PeekU16;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;
using D = CQLSCCfgDLG;
using F = CFamilyCfgFrame;

// The words the controls pack into, as a save packs them.
D::Words PackedNow(D& dlg) {
    dlg.ReadControls();
    D::Words words;
    dlg.PackAll(words);
    return words;
}

// Saves, answering Yes to the confirmation; true when the dialog ended with IDOK.
bool Save(D& dlg) {
    AnsweringPresenter prompts({IDYES});
    dlg.OnBnClickedSaveToCard();
    return dlg.GetEndResult() == IDOK;
}

// Roots whose raw writes go through, each sector noted in order.
SystemRoots RecordingWrites(std::vector<std::uint64_t>& order) {
    SystemRoots roots;
    roots.writeFault = [&order](std::uint64_t sector) {
        order.push_back(sector);
        return false;
    };
    return roots;
}

// The card as a save of its own settings (under another card ID) leaves it, read again.
void SaveOwnSettings(ScCard& card, const char* cardId) {
    D dlg;
    OpenOn(dlg, card);
    dlg.Panel().SetText(F::kIdcCardId, CString(cardId));
    EXPECT_TRUE(Save(dlg));
    EXPECT_TRUE(card.data.LoadCardFormat(card.Path(), true));
}

// The byte sum a set's checksum is twice of: its block but the checksum word, and its sub-blocks.
std::uint16_t SetSum(const ScCard& card, std::uint32_t block, int subBlocks) {
    const Bytes head = card.Sector(block);
    auto sum = static_cast<std::uint16_t>(fixtures::ByteSum(head, 0, 18) + fixtures::ByteSum(head, 20, 492));
    for (int i = 1; i <= subBlocks; ++i) {
        sum = static_cast<std::uint16_t>(sum + fixtures::ByteSum(card.Sector(block + i), 0, 512));
    }
    return sum;
}

// A field of a word: its bits first .. first + count - 1.
enum class Word { recording, surveillance, operation, gSensor, survSensor };
struct WordField {
    Word word;
    int first;
    int count;
    DWORD value;
};

DWORD WordOf(const D::Words& words, Word word) {
    switch (word) {
    case Word::recording:
        return words.recording;
    case Word::surveillance:
        return words.surveillance;
    case Word::operation:
        return words.operation;
    case Word::gSensor:
        return words.gSensor;
    case Word::survSensor:
        return words.survSensor;
    }
    return 0;
}

// A byte a save writes: in the image (set 0) or in extra image 1 (set 1); mask picks its bits.
struct ByteWritten {
    int set;
    std::size_t offset;
    std::uint8_t value;
    std::uint8_t mask = 0xFF;
};

// Control values -> word bits -> the bytes a save writes into the image and the extra image.
TEST(ScSave, ControlsBecomeWordsAndBytes) {
    using W = Word;
    struct Case {
        const char* name;
        std::function<void(D&)> edit;
        std::vector<WordField> fields;
        std::vector<ByteWritten> bytes;
    };
    const Case cases[] = {
        {"continuous and events, 15 a second, 25 s before and 15 s after",
         [](D& d) {
             Pick(d, D::kIdcFrameRate, 1, &D::OnCbnSelchangeFrameRate);
             Pick(d, D::kIdcEventRecTime, 6);
         },
         {{W::recording, 0, 2, 2},
          {W::recording, 2, 5, 4},
          {W::recording, 7, 4, 1},
          {W::recording, 11, 4, 7},
          {W::recording, 19, 1, 1}},
         {{0, at::kKinds, 3},
          {0, at::kRate, 15},
          {0, at::kEventRate, 15},
          {0, at::kBefore, 375 & 0xFF},
          {0, at::kBefore + 1, 375 >> 8},
          {0, at::kAfter, 225},
          {0, at::kSize, 11},
          {1, at::kRate, 30}}},
        {"the low resolution",
         [](D& d) { Pick(d, D::kIdcResolution, 0); },
         {{W::recording, 2, 5, 16}},
         {{0, at::kSize, 22}, {0, at::kSize + 8, 22}, {0, at::kSize + 16, 22}, {1, at::kSize, 11}}},
        {"surveillance events only",
         [](D&) {},
         {{W::surveillance, 0, 2, 1}, {W::surveillance, 25, 1, 0}},
         {{1, at::kKinds, 2}, {1, at::kBlockNumber, 1}}},
        {"surveillance continuous and events, low, 5 a second",
         [](D& d) {
             Pick(d, D::kIdcSurvRecMode, 1);
             Pick(d, D::kIdcSurvResolution, 0);
             Pick(d, D::kIdcSurvFrameRate, 3);
         },
         {{W::surveillance, 0, 2, 2}, {W::surveillance, 2, 5, 16}, {W::surveillance, 7, 4, 3}},
         {{1, at::kKinds, 3}, {1, at::kSize, 22}, {1, at::kRate, 5}, {0, at::kKinds, 3}, {0, at::kRate, 30}}},
        {"audio and beep off, overwrite of events off",
         [](D& d) {
             Pick(d, D::kIdcAudioRec, 1);
             Pick(d, D::kIdcBeep, 1);
             Pick(d, D::kIdcOverwriteEvent, 1);
         },
         {{W::recording, 15, 1, 1},
          {W::recording, 24, 1, 1},
          {W::recording, 21, 1, 1},
          {W::surveillance, 15, 1, 1}},
         {{0, at::kAudio, 2},
          {1, at::kAudio, 2},
          {0, at::kBeep, 0},
          {0, at::kOverwrite + 1, 1, 0x03},
          {1, at::kOverwrite + 1, 1, 0x03}}},
        {"the area switched off",
         [](D& d) { Slide(d, D::kIdcTrackbarArea, 0); },
         {{W::operation, 3, 1, 1}, {W::survSensor, 0, 4, 0}},
         {{0, at::kArea, 0},
          {0, at::kSensors, 0x00, 0x04},
          {1, at::kArea, 0},
          {1, at::kSensors, 0x00, 0x04},
          {0, at::kProximity, 5}}},
        {"strong and weak shock switched off, proximity 9",
         [](D& d) {
             Slide(d, D::kIdcTrackbarStrong, 0);
             Slide(d, D::kIdcTrackbarWeak, 0);
             Slide(d, D::kIdcTrackbarProximity, 9);
         },
         {{W::operation, 5, 1, 1}, {W::operation, 6, 1, 1}, {W::survSensor, 4, 4, 9}},
         {{0, at::kSensors, 0x0F, 0x3F},
          {0, at::kStrong, 0},
          {0, at::kWeak, 0},
          {0, at::kProximity, 9},
          {1, at::kProximity, 9}}},
        {"11.6 V",
         [](D& d) { Pick(d, D::kIdcVoltage, 6); },
         {{W::operation, 22, 3, 6}},
         {{0, at::kVoltage, 116}, {0, at::kFlags, 0x02, 0x02}, {1, at::kVoltage, 116}}},
        {"12.8 V",
         [](D& d) { Pick(d, D::kIdcVoltage, 0); },
         {{W::operation, 22, 3, 0}},
         {{0, at::kVoltage, 128}}},
        {"alarm off, automatic sensitivity on",
         [](D& d) {
             Pick(d, D::kIdcAlarm, 1);
             Pick(d, D::kIdcMicrowaveAuto, 0, &D::OnCbnSelchangeMicrowaveAuto);
         },
         {{W::operation, 25, 1, 1}, {W::operation, 2, 1, 0}},
         {{0, at::kFlags, 0x06, 0x07}, {1, at::kFlags, 0x06, 0x07}}},
        {"tilt and door off, proximity recording off",
         [](D& d) {
             Pick(d, D::kIdcTilt, 1);
             Pick(d, D::kIdcDoor, 1);
             Pick(d, D::kIdcProximityRec, 1);
         },
         {{W::operation, 0, 2, 3}, {W::operation, 4, 1, 1}},
         {{0, at::kSensors, 0x34, 0x3F}}},
        {"area trigger, 5 minutes, 4 minutes",
         [](D& d) {
             Pick(d, D::kIdcTrigger, 2);
             Pick(d, D::kIdcTransition, 1);
             Pick(d, D::kIdcStandby, 3);
         },
         {{W::operation, 7, 2, 2}, {W::operation, 9, 2, 1}, {W::operation, 11, 3, 3}},
         {{0, at::kTrigger, 2},
          {0, at::kTransition, 2},
          {0, at::kTransition + 1, 5},
          {0, at::kStandby, 2},
          {0, at::kStandby + 1, 4}}},
        {"door alarm after 20 s",
         [](D& d) { Pick(d, D::kIdcDoorDelay, 4); },
         {{W::operation, 14, 3, 4}},
         {{0, at::kDoorDelay, 1}, {0, at::kDoorDelay + 1, 20}}},
        {"door alarm at once",
         [](D& d) { Pick(d, D::kIdcDoorDelay, 0); },
         {{W::operation, 14, 3, 0}},
         {{0, at::kDoorDelay, 0}, {0, at::kDoorDelay + 1, 0}}},
        {"battery unit: an hour without, 12 hours with",
         [](D& d) {
             Pick(d, D::kIdcBatteryOff, 1);
             Pick(d, D::kIdcBatteryOn, 7);
         },
         {{W::operation, 17, 2, 1}, {W::operation, 19, 3, 7}},
         {{0, at::kBatteryOff, 3},
          {0, at::kBatteryOff + 1, 1},
          {0, at::kBatteryOn, 3},
          {0, at::kBatteryOn + 1, 12}}},
        {"G-sensor recording off",
         [](D& d) { Pick(d, F::kIdcGSensorRec, 1, &D::OnCbnSelchangeGSensorRecording); },
         {{W::gSensor, 0, 4, 0}, {W::recording, 23, 1, 1}},
         {{0, at::kGMode, 0}, {0, at::kOptionBits + 1, 0x00, 0x01}}},
        {"detail sensitivities 12, 2, 3, 4",
         [](D& d) {
             d.Panel().SetCheck(F::kIdcEasyMode, false);
             d.OnBnClickedEasyMode();
             Slide(d, D::kIdcTrackbarShock, 12);
             Slide(d, D::kIdcTrackbarStart, 2);
             Slide(d, D::kIdcTrackbarHandle, 3);
             Slide(d, D::kIdcTrackbarBrake, 4);
         },
         {{W::gSensor, 0, 4, 3}, {W::gSensor, 4, 16, 0x432C}},
         {{0, at::kGMode, 3},
          {0, at::kGMode + 1, 12},
          {0, at::kGMode + 2, 2},
          {0, at::kStart, 2},
          {0, at::kGMode + 3, 3},
          {0, at::kBrake, 4},
          {1, at::kGMode + 1, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScCard card;
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        const D::Words words = PackedNow(dlg);
        for (const WordField& field : c.fields) {
            EXPECT_EQ((WordOf(words, field.word) >> field.first) & ((1u << field.count) - 1u), field.value)
                << "bits " << field.first << " of a word";
        }
        ASSERT_TRUE(Save(dlg));
        for (const ByteWritten& b : c.bytes) {
            const std::uint32_t sector = card.P() + (b.set == 0 ? 0 : 2);
            EXPECT_EQ(PeekU8(card.Sector(sector), b.offset) & b.mask, b.value)
                << "set " << b.set << " byte " << b.offset;
        }
        // Every image keeps its mirror.
        EXPECT_EQ(card.Sector(card.P()), card.Sector(card.E()));
        EXPECT_EQ(card.Sector(card.P() + 2), card.Sector(card.E() - 2));
    }
}

// With M extra images and N sub-blocks a save writes (M + 1)(2 + 2N) sectors: every mirror copy
// (its sub-blocks, then its image) before every primary copy; each set's checksum is twice its sum.
TEST(ScSave, EveryImageIsWrittenWithItsSubBlocks) {
    struct Case {
        std::uint8_t subBlocks;
        std::uint8_t extraImages;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{1, 2}}) {
        SCOPED_TRACE(std::to_string(c.subBlocks) + " sub-blocks, " + std::to_string(c.extraImages) +
                     " extra");
        ScCard::Options options;
        options.subBlocks = c.subBlocks;
        options.extraImages = c.extraImages;
        ScCard card(options, {});
        std::vector<std::uint64_t> order;
        const SystemRoots roots = RecordingWrites(order);
        D dlg(roots);
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        ASSERT_TRUE(Save(dlg));
        std::vector<std::uint64_t> expected;
        const std::uint32_t step = c.subBlocks + 1u;
        for (const bool mirror : {true, false}) {
            for (std::uint32_t k = 0; k <= c.extraImages; ++k) {
                for (std::uint32_t i = 1; i <= c.subBlocks; ++i) {
                    expected.push_back(mirror ? card.E() - k * step - i : card.P() + k * step + i);
                }
                expected.push_back(mirror ? card.E() - k * step : card.P() + k * step);
            }
        }
        EXPECT_EQ(order.size(), std::size_t(c.extraImages + 1) * (2 + 2 * c.subBlocks));
        EXPECT_EQ(order, expected);
        for (std::uint32_t k = 0; k <= c.extraImages; ++k) {
            const Bytes block = card.Sector(card.P() + k * step);
            EXPECT_EQ(PeekU16(block, 18),
                      static_cast<std::uint16_t>(2 * SetSum(card, card.P() + k * step, c.subBlocks)));
            EXPECT_EQ(PeekU8(block, 20), c.subBlocks);
            EXPECT_EQ(PeekU8(block, 23), c.extraImages);
            EXPECT_EQ(PeekU8(block, at::kBlockNumber), k);
        }
        CPlayData again;
        EXPECT_TRUE(card.Reloads(again));
    }
}

// A card without extra images (here one without a model, opened for HW-48): the save gives it
// its extra image next to the image, moving the areas inwards to make room; the loader accepts
// it. An HW-48 card without room for it is refused untouched.
TEST(ScSave, ACardWithoutExtraImagesIsGivenItsExtraImage) {
    {
        ScCard::Options options;
        options.extraImages = 0;
        options.modelCode = 0xFFFFFFFF;
        ScCard card(options, {});
        const std::uint32_t firstBefore = fixtures::PeekU32(card.Sector(card.P()), 446);
        ASSERT_EQ(firstBefore, card.P() + 2);
        std::vector<std::uint64_t> order;
        const SystemRoots roots = RecordingWrites(order);
        D dlg(roots);
        OpenOn(dlg, card, 48);
        EXPECT_EQ(Shown(dlg, F::kIdcModelList), "HW-48");
        EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), "未設定");
        Pick(dlg, D::kIdcAudioRec, 1);
        ASSERT_TRUE(Save(dlg));
        // Every mirror copy first, then every primary copy, each sub-block before its image.
        EXPECT_EQ(order, (std::vector<std::uint64_t>{card.E() - 1, card.E(), card.E() - 3, card.E() - 2,
                                                     card.P() + 1, card.P(), card.P() + 3, card.P() + 2}));
        const Bytes image = card.Sector(card.P());
        EXPECT_EQ(PeekU8(image, 23), 1);
        EXPECT_EQ(fixtures::PeekU32(image, at::kModelCode), 33u);
        EXPECT_EQ(fixtures::PeekU32(image, 446), card.P() + 4);
        const Bytes extra = card.Sector(card.P() + 2);
        EXPECT_EQ(PeekU8(extra, at::kBlockNumber), 1);
        EXPECT_EQ(PeekU8(extra, at::kKinds), 2);
        EXPECT_EQ(fixtures::PeekU32(extra, at::kModelCode), 33u);
        CPlayData again;
        ASSERT_TRUE(card.Reloads(again));
        EXPECT_EQ(again.GetRawCard().GetCopyCount(), 1);
        EXPECT_EQ(again.GetModel(), 48);
        D reopened;
        reopened.SetLaunchParameters(&again, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                                     nullptr);
        reopened.Open();
        EXPECT_EQ(Shown(reopened, D::kIdcAudioRec), "OFF");
        EXPECT_EQ(Shown(reopened, D::kIdcSurvRecMode), "イベント記録");
    }
    {
        ScCard::Options options;
        options.extraImages = 0;
        ScCard card(options, {});
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        ASSERT_EQ(prompts.Texts().size(), 2u);
        EXPECT_NE(prompts.Texts()[1].find("フォーマットしてください"), std::string::npos)
            << prompts.Texts()[1];
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
    }
}

// A save of what was loaded writes it again byte for byte: a card ID changed and changed back
// leaves every sector as the first save left it, values the lists cannot show included.
TEST(ScSave, WhatWasLoadedIsWrittenAgainUnchanged) {
    struct Case {
        const char* name;
        Poke main;
        Poke extra;
    };
    const Case cases[] = {
        {"as the recorder keeps it", {}, {}},
        {"continuous only, events 30 s before and after",
         [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 1).Poke16(at::kBefore, 900).Poke16(at::kAfter, 900); },
         {}},
        {"events only at one a minute",
         [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 2).Poke8(at::kRateUnit, 2).Poke16(at::kRate, 1); },
         {}},
        {"G-sensor off, sensors off, battery unit and area trigger",
         [](FormatBlockBytes& b) {
             b.Poke16(at::kOptionBits, 0x0400).Poke8(at::kSensors, 0x09).Poke8(at::kTrigger, 2);
             b.Poke8(at::kBatteryOn, 3).Poke16(at::kBatteryOn + 1, 6).Poke8(at::kVoltage, 118);
         },
         [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 3).Poke8(at::kSize, 22).Poke16(at::kRate, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScCard card(c.main, c.extra);
        auto saveWithId = [&](const char* id) {
            D dlg;
            OpenOn(dlg, card);
            dlg.Panel().SetText(F::kIdcCardId, CString(id));
            EXPECT_TRUE(Save(dlg));
        };
        saveWithId("FIRST");
        const std::string first = card.Snapshot("first.img");
        {
            // Opened again, the dialog finds nothing changed.
            CPlayData again;
            ASSERT_TRUE(card.Reloads(again));
            card.data.LoadCardFormat(card.Path(), true);
            D dlg;
            OpenOn(dlg, card);
            AnsweringPresenter prompts;
            dlg.OnBnClickedCancel();
            EXPECT_TRUE(prompts.Texts().empty());
        }
        saveWithId("SECOND");
        EXPECT_EQ(card.ChangedSince(first),
                  (std::set<std::uint64_t>{card.P(), card.E(), card.P() + 2, card.E() - 2}));
        saveWithId("FIRST");
        EXPECT_TRUE(card.ChangedSince(first).empty());
    }
    // The stored per-minute rate under events only is written back as stored.
    ScCard card(
        [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 2).Poke8(at::kRateUnit, 2).Poke16(at::kRate, 1); });
    D dlg;
    OpenOn(dlg, card);
    dlg.Panel().SetText(F::kIdcCardId, CString("X"));
    ASSERT_TRUE(Save(dlg));
    EXPECT_EQ(PeekU8(card.Sector(card.P()), at::kRateUnit), 2);
    EXPECT_EQ(PeekU16(card.Sector(card.P()), at::kRate), 1);
}

// HW-48 with one sub-block and one extra image, edited by a script: surveillance continuous and
// events, the area switched off, 11.6 V. All eight sectors of both images are written; the bytes
// that change are exactly those the settings stand for, and the checksums twice each set's sum.
// The loader accepts the card and the dialog opened again shows every value.
TEST(ScSave, AScriptedEditChangesExactlyItsBytes) {
    ScCard card;
    SaveOwnSettings(card, "VAN-48");
    const std::string before = card.Snapshot();
    std::vector<std::uint64_t> order;
    const SystemRoots roots = RecordingWrites(order);
    {
        D dlg(roots);
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcSurvRecMode, 1);
        Slide(dlg, D::kIdcTrackbarArea, 0);
        EXPECT_EQ(dlg.Panel().GetText(20636).ToUtf8(), "OFF");
        Pick(dlg, D::kIdcVoltage, 6);
        ASSERT_TRUE(Save(dlg));
    }
    EXPECT_EQ(order.size(), 8u);
    EXPECT_EQ(card.ChangedSince(before),
              (std::set<std::uint64_t>{card.P(), card.E(), card.P() + 2, card.E() - 2}));
    // The bytes each image must change to, besides its checksum.
    const std::map<std::size_t, std::uint8_t> image = {
        {at::kSensors, 0x3B}, {at::kArea, 0}, {at::kVoltage, 116}};
    std::map<std::size_t, std::uint8_t> extra = image;
    extra[at::kKinds] = 3;
    const std::pair<std::uint32_t, const std::map<std::size_t, std::uint8_t>*> sets[] = {
        {card.P(), &image}, {card.P() + 2, &extra}};
    for (const auto& [sector, expected] : sets) {
        SCOPED_TRACE(sector);
        const Bytes old = fixtures::ReadImageSector(before, sector);
        const Bytes now = card.Sector(sector);
        std::map<std::size_t, std::uint8_t> changed;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] != old[i] && i != 18 && i != 19) {
                changed[i] = now[i];
            }
        }
        EXPECT_EQ(changed, *expected);
        EXPECT_EQ(PeekU16(now, 18), static_cast<std::uint16_t>(2 * SetSum(card, sector, 1)));
        EXPECT_EQ(card.Sector(sector == card.P() ? card.E() : card.E() - 2), now);
    }
    CPlayData again;
    ASSERT_TRUE(card.Reloads(again));
    card.data.LoadCardFormat(card.Path(), true);
    D reopened;
    OpenOn(reopened, card);
    EXPECT_EQ(Shown(reopened, D::kIdcSurvRecMode), "常時＋イベント");
    EXPECT_EQ(reopened.Panel().GetPos(D::kIdcTrackbarArea), 0);
    EXPECT_EQ(reopened.Panel().GetText(20636).ToUtf8(), "OFF");
    EXPECT_EQ(Shown(reopened, D::kIdcVoltage), "11.6V");
    EXPECT_EQ(Shown(reopened, D::kIdcRecMode), "常時＋イベント");
    EXPECT_EQ(reopened.Panel().GetText(F::kIdcCardId).ToUtf8(), "VAN-48");
}

// The same edit in the dialog's window, opened as the settings command opens it: the lists chosen
// and the trackbar moved as the user does, then "SDカードへ保存".
TEST(ScSave, TheSettingsCommandOpensTheDialogOnTheCard) {
    test_progress::EnsureQtApplication();
    ScCard card;
    SaveOwnSettings(card, "VAN-48");
    const std::string before = card.Snapshot();
    RegisterFamilyCfgDialogs();
    CfgLaunch launch;
    launch.data = &card.data;
    launch.modelNumber = card.data.GetModel();
    launch.dataPath = CString(card.dir.path().c_str());
    launch.callerB = &card.reader;
    AnsweringPresenter prompts({IDYES});
    bool edited = false;
    test_progress::WhileOpen([&](CDialog& open) {
        if (dynamic_cast<D*>(&open) == nullptr) {
            return false;
        }
        settings_test::Choose(open, D::kIdcSurvRecMode, 1);
        settings_test::Choose(open, D::kIdcVoltage, 6);
        auto* area = dynamic_cast<CSliderCtrl*>(open.GetDlgItem(D::kIdcTrackbarArea));
        EXPECT_NE(area, nullptr);
        if (area != nullptr) {
            area->SetPos(0);
            open.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), static_cast<LPARAM>(area->m_hWnd));
        }
        edited = test_progress::ItemText(open, 20636) == "OFF";
        open.SendMessage(WM_COMMAND, IDOK, 0);
        return true;
    });
    EXPECT_EQ(RunCfgFamilyDialog(launch), IDOK);
    EXPECT_TRUE(edited);
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
    EXPECT_EQ(card.ChangedSince(before),
              (std::set<std::uint64_t>{card.P(), card.E(), card.P() + 2, card.E() - 2}));
    const Bytes image = card.Sector(card.P());
    const Bytes extra = card.Sector(card.P() + 2);
    EXPECT_EQ(PeekU8(image, at::kVoltage), 116);
    EXPECT_EQ(PeekU8(image, at::kArea), 0);
    EXPECT_EQ(PeekU8(extra, at::kKinds), 3);
    EXPECT_EQ(PeekU8(extra, at::kArea), 0);
}

// On a card with recordings newer than its settings, a change of the history rate gives the
// recordings up (after the backup question) and renumbers: every extra image takes the image's new
// format id and counters. A change of the beep alone keeps them without asking.
TEST(ScSave, GivingRecordingsUpRenumbersEveryImage) {
    const std::string backup = "設定が変更されたためデータを削除します。バックアップしますか？";
    const std::string erase = "録画データが削除されます。続行しますか？";
    struct Case {
        const char* name;
        std::function<void(D&)> edit;
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool renumbered;
    };
    const Case cases[] = {
        {"the beep", [](D& d) { Pick(d, D::kIdcBeep, 1); }, {IDYES}, {kConfirm}, false},
        {"two history records a second",
         [](D& d) { Pick(d, D::kIdcHistoryFrameRate, 1); },
         {IDYES, IDNO, IDYES},
         {kConfirm, backup, erase},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScCard::Options options;
        options.recordings = true;
        ScCard card(options, {});
        const std::uint8_t formatId = PeekU8(card.Sector(card.P()), 0);
        AnsweringPresenter prompts(c.answers);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_TRUE(dlg.Panel().IsEnabled(F::kIdcBackup));
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(), c.texts);
        ASSERT_EQ(dlg.GetEndResult(), IDOK);
        const Bytes image = card.Sector(card.P());
        const Bytes extra = card.Sector(card.P() + 2);
        EXPECT_EQ(PeekU8(image, 0) != formatId, c.renumbered);
        EXPECT_EQ(PeekU8(extra, 0), PeekU8(image, 0));
        EXPECT_EQ(fixtures::PeekBytes(extra, 480, 12), fixtures::PeekBytes(image, 480, 12));
        CPlayData again;
        EXPECT_TRUE(card.Reloads(again));
    }
}

// A write-protected card (no write bits, also for root): the user is told, the dialog stays and
// the image is left byte for byte.
TEST(ScSave, AWriteProtectedCardIsLeftAsItWas) {
    ScCard card;
    ASSERT_EQ(::chmod(card.card.path().c_str(), 0444), 0);
    const std::string snapshot = card.Snapshot();
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, D::kIdcSurvRecMode, 1);
    Slide(dlg, D::kIdcTrackbarArea, 0);
    Pick(dlg, D::kIdcVoltage, 6);
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kWriteProtected}));
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_TRUE(card.ChangedSince(snapshot).empty());
}

// Factory settings: the lists show HW-48's factory values, with the recorder's own 3 minutes and
// 1 minute for the transition and the standby; Cancel then asks, and a save writes them into the
// image and into the extra image.
TEST(ScSave, FactorySettingsAreWrittenToEveryImage) {
    // Every image away from the factory values.
    const Poke away = [](FormatBlockBytes& b) {
        b.Poke8(at::kKinds, 1)
            .Poke16(at::kTransition + 1, 5)
            .Poke16(at::kStandby + 1, 3)
            .Poke8(at::kVoltage, 116);
        b.Poke8(at::kArea, 2).Poke8(at::kFlags, 0x07).Poke8(at::kAudio, 2).Poke16(at::kDoorDelay + 1, 15);
    };
    ScCard card(away, away);
    D dlg;
    OpenOn(dlg, card);
    dlg.Panel().SetCheck(F::kIdcAngleDetect, true);
    dlg.OnBnClickedRestoreDefaults();
    const std::vector<std::pair<int, std::string>> shown = {
        {D::kIdcRecMode, "常時＋イベント"},
        {D::kIdcResolution, "高(2560x1080)"},
        {D::kIdcFrameRate, "30コマ/秒"},
        {D::kIdcEventRecTime, "10,10 [20秒]"},
        {D::kIdcAudioRec, "ON"},
        {D::kIdcHistoryRecTime, "24時間"},
        {D::kIdcHistoryFrameRate, "1コマ/秒"},
        {D::kIdcOverwriteNormal, "ON"},
        {F::kIdcGSensorRec, "有効"},
        {D::kIdcBeep, "ON"},
        {D::kIdcSurvRecMode, "イベント記録"},
        {D::kIdcSurvResolution, "高(2560x1080)"},
        {D::kIdcSurvFrameRate, "30コマ/秒"},
        {D::kIdcSurvEventRecTime, "10,10 [20秒]"},
        {D::kIdcTrigger, "マニュアル"},
        {D::kIdcProximityRec, "ON"},
        {D::kIdcTransition, "3分後"},
        {D::kIdcStandby, "1分間"},
        {D::kIdcDoorDelay, "5秒"},
        {D::kIdcVoltage, "12.2V"},
        {D::kIdcAlarm, "ON"},
        {D::kIdcTilt, "ON"},
        {D::kIdcMicrowaveAuto, "OFF"},
        {D::kIdcBatteryOff, "30分"},
        {D::kIdcBatteryOn, "使用しない"},
    };
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(Shown(dlg, id), text) << id;
    }
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarArea), 8);
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarShock), 5);
    EXPECT_TRUE(dlg.Panel().IsChecked(F::kIdcEasyMode));
    EXPECT_FALSE(dlg.Panel().IsChecked(F::kIdcAngleDetect));
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcEventRecTime));
    EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcEventFrames));
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarArea));
    EXPECT_EQ(dlg.GetMemoryWords().operation, D::kFactoryOperation);
    {
        AnsweringPresenter prompts({IDNO});
        dlg.OnBnClickedCancel();
        EXPECT_EQ(prompts.Texts().size(), 1u);
        EXPECT_FALSE(dlg.IsEnding());
    }
    ASSERT_TRUE(Save(dlg));
    for (std::uint32_t sector : {card.P(), card.P() + 2}) {
        SCOPED_TRACE(sector);
        const Bytes b = card.Sector(sector);
        EXPECT_EQ(PeekU8(b, at::kTransition), 2);
        EXPECT_EQ(PeekU16(b, at::kTransition + 1), 3);
        EXPECT_EQ(PeekU8(b, at::kStandby), 2);
        EXPECT_EQ(PeekU16(b, at::kStandby + 1), 1);
        EXPECT_EQ(PeekU8(b, at::kVoltage), 122);
        EXPECT_EQ(PeekU8(b, at::kArea), 8);
        EXPECT_EQ(PeekU8(b, at::kFlags), 0x03);
        EXPECT_EQ(PeekU8(b, at::kAudio), 1);
        EXPECT_EQ(PeekU8(b, at::kDoorDelay), 1);
        EXPECT_EQ(PeekU16(b, at::kDoorDelay + 1), 5);
    }
    EXPECT_EQ(PeekU8(card.Sector(card.P()), at::kKinds), 3);
    EXPECT_EQ(PeekU8(card.Sector(card.P() + 2), at::kKinds), 2);
}

// The set a format is given is the image the save writes, but for the areas, which a format lays
// out anew: the image, its sub-block, the extra image and its sub-block.
TEST(ScSave, TheFormatIsGivenTheSavesImages) {
    ScCard card;
    const auto edit = [](D& d) {
        Pick(d, D::kIdcSurvRecMode, 1);
        Pick(d, D::kIdcVoltage, 5);
        Slide(d, D::kIdcTrackbarWeak, 0);
        Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
    };
    std::vector<Bytes> formatSet;
    int formatModel = 0;
    {
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        edit(dlg);
        test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
            formatModel = format.m_nModelNumber;
            auto serialized = [&](const auto& record) {
                Bytes bytes(512, 0);
                record.Serialize(bytes, 0);
                formatSet.push_back(bytes);
            };
            serialized(format.m_target.block);
            ASSERT_EQ(format.m_target.subBlocks.size(), 1u);
            serialized(format.m_target.subBlocks[0]);
            ASSERT_EQ(format.m_target.extraBlocks.size(), 1u);
            serialized(format.m_target.extraBlocks[0]);
            ASSERT_EQ(format.m_target.extraSubBlocks.size(), 1u);
            serialized(format.m_target.extraSubBlocks[0]);
            format.EndDialog(IDCANCEL);
        });
        dlg.OnBnClickedFormatCard();
        EXPECT_FALSE(dlg.IsEnding());
    }
    EXPECT_EQ(formatModel, 48);
    ASSERT_EQ(formatSet.size(), 4u);
    std::vector<Bytes> loaded;
    for (std::uint32_t k = 0; k < 4; ++k) {
        loaded.push_back(card.Sector(card.P() + k));
    }
    D dlg;
    OpenOn(dlg, card);
    edit(dlg);
    ASSERT_TRUE(Save(dlg));
    // The settings and the model; the stamp and the checksum are the format's own. None of the
    // edits decides the layout: the save keeps the areas of the card's recordings, where the
    // format lays them out anew.
    constexpr std::size_t kAreaTable = FormatBlockBytes::kAreaTable;
    constexpr std::size_t kAreaTableSize = FormatBlockBytes::kLogAreaEnd + 4 - kAreaTable;
    for (std::uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Bytes saved = card.Sector(card.P() + k);
        const bool block = k % 2 == 0;
        for (std::size_t i = 20; i < (block ? kAreaTable : 512u); ++i) {
            EXPECT_EQ(formatSet[k][i], saved[i]) << "byte " << i;
        }
        if (block) {
            EXPECT_EQ(fixtures::PeekBytes(loaded[k], kAreaTable, kAreaTableSize),
                      fixtures::PeekBytes(saved, kAreaTable, kAreaTableSize));
            EXPECT_EQ(fixtures::PeekBytes(formatSet[k], 476, 4), fixtures::PeekBytes(saved, 476, 4));
        }
    }
}

// The recording method's switches keep what the lists could not show, and easy mode keeps the
// detail positions.
TEST(ScSave, TheHandlersKeepWhatTheyHide) {
    {
        // "常時＋イベント" at 60 s to "常時録画" and back.
        ScCard card([](FormatBlockBytes& b) { b.Poke16(at::kBefore, 900).Poke16(at::kAfter, 900); });
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "---");
        EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcEventFrames));
        Pick(dlg, D::kIdcRecMode, 2, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "30,30 [60秒]");
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcEventRecTime));
    }
    {
        // Loaded under "常時録画": the card's event time comes back, and Cancel asks nothing.
        ScCard card([](FormatBlockBytes& b) {
            b.Poke8(at::kKinds, 1).Poke16(at::kBefore, 600).Poke16(at::kAfter, 600);
        });
        D dlg;
        OpenOn(dlg, card);
        {
            AnsweringPresenter prompts;
            dlg.OnBnClickedCancel();
            EXPECT_TRUE(prompts.Texts().empty());
        }
        Pick(dlg, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "20,20 [40秒]");
    }
    {
        // "イベント記録" back to "常時＋イベント" restores the earlier rate, at most one a second.
        ScCard card([](FormatBlockBytes& b) { b.Poke16(at::kRate, 15); });
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(dlg.Panel().Count(D::kIdcFrameRate), 5);
        Pick(dlg, D::kIdcFrameRate, 3, &D::OnCbnSelchangeFrameRate);
        Pick(dlg, D::kIdcRecMode, 2, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(Shown(dlg, D::kIdcFrameRate), "15コマ/秒");
        EXPECT_EQ(dlg.Panel().GetText(D::kIdcEventFrames).ToUtf8(), "15コマ/秒");
        Pick(dlg, D::kIdcFrameRate, 7, &D::OnCbnSelchangeFrameRate);
        EXPECT_EQ(dlg.Panel().GetText(D::kIdcEventFrames).ToUtf8(), "1コマ/秒");
        Pick(dlg, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(Shown(dlg, D::kIdcFrameRate), "1コマ/秒");
        Pick(dlg, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecordingMethod);
        EXPECT_EQ(Shown(dlg, D::kIdcFrameRate), "12コマ/時");
    }
    {
        // Easy mode on and off: the detail positions come back, a parked braking 0 as 5.
        ScCard card([](FormatBlockBytes& b) { b.Poke8(at::kGMode + 1, 7).Poke8(at::kStart, 3); });
        D dlg;
        OpenOn(dlg, card);
        ASSERT_FALSE(dlg.Panel().IsChecked(F::kIdcEasyMode));
        Slide(dlg, D::kIdcTrackbarHandle, 8);
        dlg.Panel().SetCheck(F::kIdcEasyMode, true);
        dlg.OnBnClickedEasyMode();
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarAll));
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcTrackbarHandle));
        Slide(dlg, D::kIdcTrackbarAll, 2);
        EXPECT_EQ((PackedNow(dlg).gSensor >> 4) & 0xFFFF, 0x2222u);
        dlg.Panel().SetCheck(F::kIdcEasyMode, false);
        dlg.OnBnClickedEasyMode();
        EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarShock), 7);
        EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarStart), 3);
        EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarHandle), 8);
        EXPECT_EQ(dlg.Panel().GetText(20413).ToUtf8(), "8");
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarHandle));
    }
    {
        ScCard card([](FormatBlockBytes& b) { b.Poke8(at::kGMode, 2).Poke8(at::kBrake, 0); });
        D dlg;
        OpenOn(dlg, card);
        ASSERT_TRUE(dlg.Panel().IsChecked(F::kIdcEasyMode));
        dlg.Panel().SetCheck(F::kIdcEasyMode, false);
        dlg.OnBnClickedEasyMode();
        EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarBrake), 5);
    }
    {
        // G-sensor recording and the microwave sensor's automatic sensitivity enable their rows.
        ScCard card;
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, F::kIdcGSensorRec, 1, &D::OnCbnSelchangeGSensorRecording);
        for (int id : {F::kIdcEasyMode, 20780, 20781, 20785, 20404, 20415}) {
            EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
        }
        EXPECT_TRUE(dlg.Panel().IsChecked(F::kIdcEasyMode));
        Pick(dlg, F::kIdcGSensorRec, 0, &D::OnCbnSelchangeGSensorRecording);
        EXPECT_TRUE(dlg.Panel().IsEnabled(20780));
        EXPECT_FALSE(dlg.Panel().IsEnabled(20781));
        Pick(dlg, D::kIdcMicrowaveAuto, 0, &D::OnCbnSelchangeMicrowaveAuto);
        for (int id : {20790, 20791, 20636, 20637}) {
            EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
        }
        EXPECT_TRUE(dlg.Panel().IsEnabled(20792));
    }
}

// The dialog is the settings factory's for HW-48; its model change hands other models over and
// keeps its own; read-only mode leaves the model change enabled.
TEST(ScSave, TheFactoryAndTheModelChange) {
    RegisterFamilyCfgDialogs();
    EXPECT_TRUE(IsCfgFamilyDialogBuilt(CfgFamily::sc));
    ScCard card;
    {
        settings_test::CapturedFamily mc(CfgFamily::mc);
        D dlg;
        OpenOn(dlg, card);
        const std::vector<int>& entries = dlg.ListedEntries();
        const auto vt59 = std::find(entries.begin(), entries.end(), 32);
        ASSERT_NE(vt59, entries.end());
        Pick(dlg, F::kIdcModelList, static_cast<int>(vt59 - entries.begin()));
        dlg.OnBnClickedChangeModel();
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
        ASSERT_EQ(mc.launches.size(), 1u);
        EXPECT_EQ(mc.launches[0].modelNumber, 59);
    }
    {
        D dlg;
        OpenOn(dlg, card);
        dlg.OnBnClickedChangeModel();
        EXPECT_FALSE(dlg.IsEnding());
    }
    D readOnly;
    OpenOn(readOnly, card, -1, 1);
    EXPECT_TRUE(readOnly.Panel().IsEnabled(F::kIdcModelChange));
    EXPECT_FALSE(readOnly.Panel().IsEnabled(IDOK));
    EXPECT_EQ(readOnly.Panel().GetText(IDCANCEL).ToUtf8(), "閉じる");
}

} // namespace

} // namespace sc_cfg_save_tests
