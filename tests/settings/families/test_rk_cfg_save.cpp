// The RK family's settings dialog (RK-43) saving to the card: the words each choice packs into and
// the bytes they give, what a save writes (the block and its mirror only, no sub-blocks, the
// password cleared), and the extra recording area that earlier settings left, zeroed only once the
// user gives the recordings up and only where it belongs. When the recordings are given up is the
// families' test_family_save_questions.cpp.
#include "tests/settings/families/rk_card.h"
// The window layer after the fixtures.
#include "settings/ql_cfg_dlg_texts.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/zero_fill_canceller.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace rk_cfg_save_tests {

using settings_test::kBackupQuestion;
using settings_test::kConfirm;
using settings_test::kDeleteQuestion;
using settings_test::kWriteProtected;

namespace {

using namespace rk_test;
using D = CQLRKDCfgDLG;
using fixtures::PeekU32;
using settings_test::AnsweringPresenter;

const std::string kBadRange = "SDカードの追加録画領域の位置が正しくありません。\n"
                              "記録設定は保存されませんでした。SDカードをフォーマットしてください。";

using Bytemap = std::map<std::size_t, int>;

// The block a save wrote at P and its mirror at E, equal, with the checksum twice the byte sum.
Bytes WrittenBlock(const RkCard& card) {
    const Bytes block = card.Sector(card.P());
    EXPECT_EQ(card.Sector(card.E()), block);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) {
        if (i != fixtures::FormatBlockBytes::kChecksum && i != fixtures::FormatBlockBytes::kChecksum + 1) {
            sum += block[i];
        }
    }
    EXPECT_EQ(fixtures::PeekU16(block, fixtures::FormatBlockBytes::kChecksum),
              static_cast<std::uint16_t>(2 * sum));
    return block;
}

// The bytes of a block that differ from another, as offset -> new value; the checksum and, where
// asked, the area table left out.
Bytemap Differences(const Bytes& before, const Bytes& after, bool withAreas) {
    Bytemap changed;
    for (std::size_t i = 0; i < 512; ++i) {
        const bool checksum = i == 18 || i == 19;
        const bool areas = i >= 414 && i < 470;
        if (before[i] != after[i] && !checksum && (withAreas || !areas)) {
            changed[i] = after[i];
        }
    }
    return changed;
}

// A 16-bit or 32-bit value as the bytes it puts at an offset.
void Word(Bytemap& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = value & 0xFF;
    bytes[offset + 1] = value >> 8;
}
void UInt(Bytemap& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) {
        bytes[offset + k] = static_cast<int>((value >> (8 * k)) & 0xFF);
    }
}

// Only the bytes that differ from the card's.
Bytemap Changing(const Bytes& before, const Bytemap& bytes) {
    Bytemap changing;
    for (const auto& [offset, value] : bytes) {
        if (before[offset] != value) {
            changing[offset] = value;
        }
    }
    return changing;
}

TEST(RkCfgSave, EachChoicePacksIntoItsBitsAndBytes) {
    struct Case {
        const char* name;
        std::function<void(D&)> choose;
        std::function<void(const D::Words&)> words;
        Bytemap bytes;
    };
    auto sizes = [](std::uint8_t size, std::uint16_t rate) {
        Bytemap b;
        for (std::size_t k : {0u, 8u, 16u}) {
            b[at::kSize + k] = size;
            Word(b, at::kBitRate + k, rate);
        }
        return b;
    };
    auto frames = [](std::uint16_t rate, std::uint16_t bitRate) {
        Bytemap b;
        for (std::size_t k : {0u, 8u, 16u}) {
            Word(b, at::kBitRate + k, bitRate);
        }
        Word(b, at::kRate, rate);
        Word(b, at::kEventRate, rate);
        Word(b, at::kPostRate, rate);
        Word(b, at::kBefore, static_cast<std::uint16_t>(10 * rate));
        Word(b, at::kAfter, static_cast<std::uint16_t>(10 * rate));
        return b;
    };
    const Case cases[] = {
        {"low resolution", [](D& d) { Pick(d, D::kIdcResolution, 0); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 2) & 0x1Fu, 11u); }, sizes(17, 2000)},
        {"middle resolution", [](D& d) { Pick(d, D::kIdcResolution, 1); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 2) & 0x1Fu, 12u); }, sizes(18, 6000)},
        {"15 frames a second", [](D& d) { Pick(d, D::kIdcFrameRate, 1, &D::OnCbnSelchangeFrameRate); },
         [](const D::Words& w) {
             EXPECT_EQ((w.recording >> 7) & 0x3FFu, 1u);
             EXPECT_EQ((w.option >> 3) & 7u, 1u);
             EXPECT_EQ((w.option >> 11) & 7u, 4u);
         },
         frames(15, 15000)},
        {"one frame a second", [](D& d) { Pick(d, D::kIdcFrameRate, 4, &D::OnCbnSelchangeFrameRate); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 7) & 0x3FFu, 4u); }, frames(1, 18000)},
        {"events 30 s before and 30 s after", [](D& d) { Pick(d, D::kIdcEventRecTime, 10); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 17) & 0xFu, 12u); },
         [] {
             Bytemap b;
             Word(b, at::kBefore, 900);
             Word(b, at::kAfter, 900);
             return b;
         }()},
        {"events 20 s and 20 s", [](D& d) { Pick(d, D::kIdcEventRecTime, 5); },
         [](const D::Words& w) { EXPECT_EQ((w.recording >> 17) & 0xFu, 6u); },
         [] {
             Bytemap b;
             Word(b, at::kBefore, 600);
             Word(b, at::kAfter, 600);
             return b;
         }()},
        {"the easy level at 7 writes mode 3 with four levels",
         [](D& d) { d.Panel().SetPos(D::kIdcTrackbarAll, 7); },
         [](const D::Words& w) { EXPECT_EQ(w.gSensor, 0x77773u); },
         {{at::kGMode + 1, 7}, {at::kGMode + 2, 7}, {at::kGMode + 3, 7}, {at::kStart3, 7}, {at::kBrake3, 7}}},
        {"per-kind levels",
         [](D& d) {
             d.Panel().SetCheck(20200, false);
             d.OnBnClickedEasyMode();
             d.Panel().SetPos(D::kIdcTrackbarShock, 12);
             d.Panel().SetPos(D::kIdcTrackbarStart, 3);
             d.Panel().SetPos(D::kIdcTrackbarHandle, 4);
             d.Panel().SetPos(D::kIdcTrackbarBrake, 6);
         },
         [](const D::Words& w) { EXPECT_EQ(w.gSensor, 0x643C3u); },
         {{at::kGMode + 1, 12},
          {at::kGMode + 2, 3},
          {at::kGMode + 3, 4},
          {at::kStart3, 3},
          {at::kBrake3, 6}}},
        {"G-sensor recording off",
         [](D& d) { Pick(d, 20818, 1, &D::OnCbnSelchangeGSensorRecording); },
         [](const D::Words& w) {
             EXPECT_EQ(w.gSensor, 0u);
             EXPECT_NE(w.recording & (1u << 29), 0u);
         },
         {{at::kOptionBits + 1, 0x04},
          {at::kGMode, 0},
          {at::kGMode + 1, 0},
          {at::kGMode + 2, 0},
          {at::kGMode + 3, 0},
          {at::kStart3, 0},
          {at::kBrake3, 0}}},
        {"audio off", [](D& d) { Pick(d, D::kIdcAudioRec, 1); }, {}, {{at::kAudio, 2}}},
        {"beep off",
         [](D& d) { Pick(d, D::kIdcBeep, 1); },
         [](const D::Words& w) { EXPECT_NE(w.recording & (1u << 31), 0u); },
         {{at::kBeep, 0}}},
        {"parking on",
         [](D& d) { Pick(d, D::kIdcParkingRec, 1); },
         [](const D::Words& w) { EXPECT_NE(w.recording & (1u << 25), 0u); },
         {{at::kParking, 0}, {at::kParking + 1, 0}, {at::kParking + 2, 0}}},
        {"continuous and history overwrite off",
         [](D& d) {
             Pick(d, D::kIdcOverwriteNormal, 1);
             Pick(d, D::kIdcOverwriteHistory, 1);
         },
         {},
         {{at::kOverwrite, 1}, {at::kOverwrite + 2, 1}}},
        {"never resume",
         [](D& d) { Pick(d, D::kIdcResumeTime, 0); },
         [](const D::Words& w) { EXPECT_EQ((w.option >> 27) & 3u, 0u); },
         {{at::kResumeUnit, 7}, {at::kResumeCount, 0}}},
        {"resume after 30 s",
         [](D& d) { Pick(d, D::kIdcResumeTime, 1); },
         {},
         {{at::kResumeUnit, 1}, {at::kResumeCount, 30}}},
        {"resume after a minute",
         [](D& d) { Pick(d, D::kIdcResumeTime, 2); },
         {},
         {{at::kResumeUnit, 2}, {at::kResumeCount, 1}}},
        {"two history records a second",
         [](D& d) { Pick(d, D::kIdcHistoryFrameRate, 1); },
         [](const D::Words& w) { EXPECT_NE(w.recording & (1u << 24), 0u); },
         {{at::kLogRateCount, 1}}},
        {"events only: continuous overwrite off",
         [](D& d) { Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod); },
         [](const D::Words& w) {
             EXPECT_EQ(w.recording & 3u, 1u);
             EXPECT_NE(w.recording & (1u << 26), 0u);
             EXPECT_EQ(w.transmission, 1u | (1u << 19));
         },
         {{at::kKinds, 2}, {at::kOverwrite, 1}}},
        {"the card ID",
         [](D& d) { d.Panel().SetText(CFamilyCfgFrame::kIdcCardId, CString("FLEET-9")); },
         {},
         {{at::kCardId, 'F'},
          {at::kCardId + 1, 'L'},
          {at::kCardId + 2, 'E'},
          {at::kCardId + 3, 'E'},
          {at::kCardId + 4, 'T'},
          {at::kCardId + 5, '-'},
          {at::kCardId + 6, '9'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkCard card{RkBlock{}};
        const Bytes before = card.Sector(card.P());
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.choose(dlg);
        dlg.ReadControls();
        DWORD recording = 0;
        DWORD transmission = 0;
        DWORD option = 0;
        ASSERT_TRUE(dlg.PackRecordWords(recording, transmission, option));
        DWORD gSensor = dlg.GetWordsSaved().gSensor;
        dlg.PackSensorWord(gSensor);
        // The fields that are always the same.
        EXPECT_EQ(recording & (1u << 30), 1u << 30);
        EXPECT_EQ(option & ((1u << 10) | (1u << 18)), (1u << 10) | (1u << 18));
        if (c.words) {
            c.words(D::Words{recording, transmission, option, gSensor});
        }
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        ASSERT_EQ(dlg.GetEndResult(), IDOK);
        EXPECT_EQ(card.ChangedSince(snapshot), (std::set<std::uint64_t>{card.P(), card.E()}));
        EXPECT_EQ(Differences(before, WrittenBlock(card), false), Changing(before, c.bytes));
    }
}

// Opening and saving without a change writes nothing and asks nothing, whatever the card holds.
TEST(RkCfgSave, AnUnchangedSaveLeavesTheCardAsItWas) {
    struct Case {
        const char* name;
        std::function<void(RkBlock&)> edit;
    };
    const Case cases[] = {
        {"the factory settings", {}},
        {"continuous only at 5 a second, low resolution",
         [](RkBlock& b) { b.kinds = 1, b.rate = 5, b.size = 17; }},
        {"events only, 25 s and 15 s, audio and beep off",
         [](RkBlock& b) { b.kinds = 2, b.before = 25, b.after = 15, b.audio = 2, b.beep = 0; }},
        {"G-sensor off, per-kind levels stored", [](RkBlock& b) { b.gSensor = false, b.impact = 9; }},
        {"unequal levels, never resume, parking on",
         [](RkBlock& b) { b.start3 = 2, b.brake3 = 8, b.resumeUnit = 7, b.resumeCount = 0, b.parking = 0; }},
        {"a rate per hour", [](RkBlock& b) { b.rateUnit = 3, b.rate = 12; }},
        {"a password the recorder keeps", [](RkBlock& b) { b.passwordFlag = 1, b.passwordCode = 0x2345; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkBlock block;
        if (c.edit) {
            c.edit(block);
        }
        RkCard card(block);
        const std::string snapshot = card.Snapshot();
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        dlg.OnBnClickedCancel();
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
        D again;
        OpenOn(again, card);
        again.OnBnClickedSaveToCard();
        EXPECT_EQ(again.GetEndResult(), IDOK);
        EXPECT_TRUE(prompts.Texts().empty());
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
    }
}

// A save writes the format block and its mirror, names no sub-blocks and clears the password.
TEST(RkCfgSave, ASaveWritesTheBlockAndItsMirrorWithoutPasswordOrSubBlocks) {
    RkBlock block;
    block.passwordFlag = 1;
    block.passwordCode = 0x2345;
    RkCard card(block);
    // Header bytes 21 and 22, which a save clears.
    Bytes head = card.Sector(card.P());
    head[21] = 4;
    head[22] = 6;
    fixtures::FormatBlockBytes recomputed;
    recomputed.bytes() = head;
    recomputed.Checksum();
    fixtures::WriteImageSector(card.card.path(), card.P(), recomputed.bytes());
    fixtures::WriteImageSector(card.card.path(), card.E(), recomputed.bytes());
    ASSERT_TRUE(card.Reloads(card.data));
    const std::string snapshot = card.Snapshot();
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, D::kIdcBeep, 1);
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
    EXPECT_EQ(card.ChangedSince(snapshot), (std::set<std::uint64_t>{card.P(), card.E()}));
    const Bytes written = WrittenBlock(card);
    for (std::size_t i : {20u, 21u, 22u, 23u, 24u, 136u, 137u, 138u}) {
        EXPECT_EQ(written[i], 0) << i;
    }
    EXPECT_EQ(PeekU32(written, at::kModelCode), 28u);
}

// The extra recording area left by earlier settings: zeroed exactly once the user gives the
// recordings up, after checking that it lies in the recorder's partition between its block sets;
// nothing at all is written when the user keeps them, when the range is bogus or when the card is
// write-protected.
TEST(RkCfgSave, TheExtraAreaIsZeroedOnlyOnceTheRecordingsAreGivenUp) {
    const Bytes marked = fixtures::MakeBytes(512, 0xAB);
    struct Case {
        const char* name;
        std::deque<int> answers;
        // The range relative to the event ring's end; used as it stands when absolute is set.
        std::int64_t first;
        std::int64_t last;
        bool absolute;
        bool writeProtected;
        std::vector<std::string> texts;
        bool written;
    };
    const std::vector<std::string> asked = {kConfirm, kBackupQuestion, kDeleteQuestion};
    const auto plus = [](std::vector<std::string> texts, const std::string& text) {
        texts.push_back(text);
        return texts;
    };
    const Case cases[] = {
        {"deletion confirmed", {IDYES, IDNO, IDYES}, -99, 0, false, false, asked, true},
        {"deletion refused", {IDYES, IDNO, IDNO}, -99, 0, false, false, asked, false},
        {"first after last", {IDYES, IDNO, IDYES}, 0, -99, false, false, plus(asked, kBadRange), false},
        {"over the primary block", {IDYES, IDNO, IDYES}, -1, 0, true, false, plus(asked, kBadRange), false},
        {"in the FAT partition", {IDYES, IDNO, IDYES}, 100, 200, true, false, plus(asked, kBadRange), false},
        {"past the card", {IDYES, IDNO, IDYES}, 0, 0, true, false, plus(asked, kBadRange), false},
        {"write-protected", {IDYES, IDNO, IDYES}, -99, 0, false, true, plus(asked, kWriteProtected), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkCard::Options options;
        options.recordings = true;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        {
            // Where the card's rings lie, for the ranges relative to them.
            RkCard probe{RkBlock{}};
            const std::uint32_t end = probe.card.EventEnd();
            first = static_cast<std::uint32_t>(end + c.first);
            last = static_cast<std::uint32_t>(end + c.last);
            if (c.absolute) {
                first = c.first < 0 ? probe.P() : static_cast<std::uint32_t>(c.first);
                last = c.first < 0 ? probe.P() + 10 : static_cast<std::uint32_t>(c.last);
            }
            if (c.absolute && c.first == 0) {
                first = static_cast<std::uint32_t>(options.sectors - 10);
                last = static_cast<std::uint32_t>(options.sectors + 10);
            }
        }
        options.extraFirst = first;
        options.extraLast = last;
        RkCard card(RkBlock{}, options);
        const bool fill = !c.absolute && first <= last;
        if (fill) {
            for (std::uint32_t sector = first - 1; sector <= last + 1; ++sector) {
                fixtures::WriteImageSector(card.card.path(), sector, marked);
            }
        }
        const Bytes before = card.Sector(card.P());
        const std::string snapshot = card.Snapshot();
        ASSERT_EQ(card.data.GetRawCard().HasNewerRecordings(), 1);
        if (c.writeProtected) {
            ASSERT_EQ(chmod(card.card.path().c_str(), 0444), 0);
        }
        AnsweringPresenter prompts(c.answers);
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecordingMethod);
        dlg.OnBnClickedSaveToCard();
        chmod(card.card.path().c_str(), 0644);
        EXPECT_EQ(prompts.Texts(), c.texts);
        if (!c.written) {
            EXPECT_TRUE(card.ChangedSince(snapshot).empty());
            EXPECT_FALSE(dlg.IsEnding());
            continue;
        }
        std::set<std::uint64_t> expected = {card.P(), card.E()};
        for (std::uint32_t sector = first; sector <= last; ++sector) {
            expected.insert(sector);
            EXPECT_EQ(card.Sector(sector), fixtures::MakeBytes(512, 0)) << sector;
        }
        EXPECT_EQ(card.ChangedSince(snapshot), expected);
        EXPECT_EQ(card.Sector(first - 1), marked);
        EXPECT_EQ(card.Sector(last + 1), marked);

        // Every changed byte of the block, from the settings' rules: continuous recording only
        // (the event overwrite off with it), the areas laid out anew between the card's first
        // sector and its log end with a log area of 24 hours and no extra area, the format id and
        // the counters advanced past the card's recordings.
        const Bytes block = WrittenBlock(card);
        const std::uint32_t normalStart = PeekU32(before, at::kNormalStart);
        const std::uint32_t logEnd = PeekU32(before, at::kLogEnd);
        const std::uint32_t logStart = logEnd - 86400 + 1;
        Bytemap table = {{at::kKinds, 1}, {at::kOverwrite + 1, 1}, {0, before[0] + 1}, {511, before[0] + 1}};
        UInt(table, at::kExtraFirst, 0);
        UInt(table, at::kExtraLast, 0);
        UInt(table, at::kNormalStart, normalStart);
        UInt(table, at::kNormalEnd, logStart - 1);
        UInt(table, at::kEventStart, 0);
        UInt(table, at::kEventEnd, 0);
        UInt(table, at::kLogStart, logStart);
        UInt(table, at::kLogEnd, logEnd);
        for (std::size_t counter = at::kCounters; counter < at::kCounters + 12; counter += 4) {
            UInt(table, counter, PeekU32(before, counter) + 1);
        }
        EXPECT_EQ(Differences(before, block, true), Changing(before, table));

        // The loader takes the card, and the dialog opened on it again shows what was saved.
        CPlayData reloaded;
        ASSERT_TRUE(card.Reloads(reloaded));
        EXPECT_EQ(reloaded.GetModel(), 43);
        D reopened;
        OpenOn(reopened, reloaded, nullptr, card.dir.path());
        const std::vector<std::pair<int, std::string>> shown = {
            {20850, "常時録画"},  {20851, "高(2048x1440)"},
            {20852, "30コマ/秒"}, {20807, "---"},
            {20805, "24時間"},    {20811, "1コマ/秒"},
            {20810, "ON"},        {20858, "OFF"},
            {20863, "5分"},       {20812, "ON"},
            {20813, "---"},       {20814, "ON"},
            {20818, "有効"},      {20815, "ON"},
            {20817, "RK-43"}};
        for (const auto& [id, text] : shown) {
            EXPECT_EQ(Shown(reopened, id), text) << id;
        }
        EXPECT_TRUE(reopened.Panel().IsChecked(20200));
        EXPECT_EQ(reopened.Panel().GetPos(D::kIdcTrackbarAll), 5);
        EXPECT_EQ(reopened.GetCardInfoText().ToUtf8(), "RK-43");
    }
}

// A zero fill the user cancels in its progress window, before its first chunk or after one: the
// settings stay unwritten (the block and its mirror as they were, no side file) and nothing is said
// past the questions; the chunk cleared before the cancel stays cleared, the rest as it was.
TEST(RkCfgSave, ACancelledZeroFillLeavesTheSettingsUnwritten) {
    constexpr std::uint32_t kChunk = settings_test::ZeroFillCanceller::kChunkSectors;
    const Bytes marked = fixtures::MakeBytes(512, 0xAB);
    for (std::uint32_t cancelChunk : {0u, 1u}) {
        SCOPED_TRACE(cancelChunk);
        RkCard::Options options;
        options.recordings = true;
        // An extra area of two chunks, ending where the event ring ends.
        options.extraLast = RkCard{RkBlock{}}.card.EventEnd();
        options.extraFirst = options.extraLast - kChunk - 99;
        const std::uint32_t first = options.extraFirst;
        const std::uint32_t last = options.extraLast;
        RkCard card(RkBlock{}, options);
        for (std::uint32_t sector : {first - 1, first, first + kChunk - 1, first + kChunk, last, last + 1}) {
            fixtures::WriteImageSector(card.card.path(), sector, marked);
        }
        const std::string snapshot = card.Snapshot();
        const auto files = settings_test::FilesUnder(card.dir.path());
        settings_test::ZeroFillCanceller canceller(first + cancelChunk * kChunk);
        AnsweringPresenter prompts({IDYES, IDNO, IDYES});
        D dlg(canceller.Roots());
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecordingMethod);
        canceller.Arm();
        dlg.OnBnClickedSaveToCard();
        EXPECT_TRUE(canceller.Cancelled());
        std::vector<std::uint64_t> reached;
        for (std::uint32_t k = 0; k <= cancelChunk; ++k) {
            reached.push_back(first + k * kChunk);
        }
        EXPECT_EQ(canceller.ChunksReached(), reached);
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kBackupQuestion, kDeleteQuestion}));
        EXPECT_FALSE(dlg.IsEnding());
        const std::set<std::uint64_t> cleared =
            cancelChunk == 0 ? std::set<std::uint64_t>{} : std::set<std::uint64_t>{first, first + kChunk - 1};
        EXPECT_EQ(card.ChangedSince(snapshot), cleared);
        for (std::uint64_t sector : cleared) {
            EXPECT_EQ(card.Sector(static_cast<std::uint32_t>(sector)), fixtures::MakeBytes(512, 0)) << sector;
        }
        EXPECT_EQ(card.Sector(first + kChunk), marked);
        EXPECT_EQ(card.Sector(last), marked);
        EXPECT_EQ(settings_test::FilesUnder(card.dir.path()), files);
    }
}

// The screen's settings as the card keeps them: each setting saved, the card read again and the
// dialog opened on it shows the setting, and the card saved again unchanged stays the same.
TEST(RkCfgSave, SavedSettingsShowAgainAfterReopening) {
    struct Case {
        const char* name;
        std::function<void(D&)> edit;
        std::vector<std::pair<int, std::string>> shown;
    };
    const Case cases[] = {
        {"events only, middle resolution, 10 a second, 25 s and 25 s",
         [](D& d) {
             Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
             Pick(d, D::kIdcResolution, 1);
             Pick(d, D::kIdcFrameRate, 2, &D::OnCbnSelchangeFrameRate);
             Pick(d, D::kIdcEventRecTime, 9);
         },
         {{20850, "イベント記録"},
          {20851, "中(1024x720)"},
          {20852, "10コマ/秒"},
          {20807, "25,25 [50秒]"},
          {20812, "---"}}},
        {"parking on, audio off, history overwrite off, resume after 30 s, two records a second",
         [](D& d) {
             Pick(d, D::kIdcParkingRec, 1);
             Pick(d, D::kIdcAudioRec, 1);
             Pick(d, D::kIdcOverwriteHistory, 1);
             Pick(d, D::kIdcResumeTime, 1);
             Pick(d, D::kIdcHistoryFrameRate, 1);
         },
         {{20858, "ON"}, {20810, "OFF"}, {20814, "OFF"}, {20863, "30秒"}, {20811, "2コマ/秒"}}},
        {"G-sensor off, beep off",
         [](D& d) {
             Pick(d, 20818, 1, &D::OnCbnSelchangeGSensorRecording);
             Pick(d, D::kIdcBeep, 1);
         },
         {{20818, "無効"}, {20815, "OFF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkCard card{RkBlock{}};
        {
            AnsweringPresenter prompts({IDYES});
            D dlg;
            OpenOn(dlg, card);
            c.edit(dlg);
            dlg.OnBnClickedSaveToCard();
            ASSERT_EQ(dlg.GetEndResult(), IDOK);
        }
        CPlayData reloaded;
        ASSERT_TRUE(card.Reloads(reloaded));
        const std::string snapshot = card.Snapshot("saved.img");
        AnsweringPresenter prompts;
        D reopened;
        OpenOn(reopened, reloaded, nullptr, card.dir.path());
        for (const auto& [id, text] : c.shown) {
            EXPECT_EQ(Shown(reopened, id), text) << id;
        }
        reopened.OnBnClickedSaveToCard();
        EXPECT_EQ(reopened.GetEndResult(), IDOK);
        EXPECT_TRUE(prompts.Texts().empty());
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
    }
}

} // namespace

} // namespace rk_cfg_save_tests
