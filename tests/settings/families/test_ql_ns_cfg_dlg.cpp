// The NS family's settings dialog (VT-51): what each stored value shows, the values the controls
// pack into, and what a save writes to the card: only the format block and its mirror, the rate
// the card stores kept, the extra recording area zeroed only once the user gives the recordings up.
#include "tests/settings/families/ns_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/families/ql_ns_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/zero_fill_canceller.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace ql_ns_cfg_dlg_tests {

namespace {

using fixtures::Bytes;
using fixtures::FormatBlockBytes;
using namespace settings_test;

using Poke = std::function<void(FormatBlockBytes&)>;

using ns_test::NsBlock;
using ns_test::NsCard;

// Holds what the tests share. Each test builds a card image, opens the dialog on it, acts on the
// panel and calls the handlers by hand, then compares the panel, the packed words or the card's
// sectors with what it expects. The last test alone runs the real window, through DoModal.
class NsDialog : public ::testing::Test {
protected:
    // The Qt application has to exist before a test body constructs its first dialog, so the
    // fixture's constructor sees to it.
    NsDialog() { test_progress::EnsureQtApplication(); }

    // The dialog opened without its window on a card.
    static void OpenOn(CQLNSCfgDLG& dlg, NsCard& card) {
        // The dialog is given the addresses of the card's data and reader, so the card must
        // outlive it. The tests declare the card first, which destroys it last. The third argument
        // is -1 here; the test with cards of other models passes 51 instead.
        dlg.SetLaunchParameters(&card.data, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                                &card.reader);
        // Open comes after the launch parameters, since it is from the card they name that the
        // panel is filled.
        dlg.Open();
    }
};

// The item a list shows; empty when it shows none.
std::string Shown(const CCfgPanel& panel, int id) {
    // A negative selection means that nothing is selected, and indexing the items with it would
    // run out of bounds. The empty string stands for that state, as the time-lapse case of 0
    // minutes expects.
    const int selection = panel.Selection(id);
    return selection < 0 ? std::string() : panel.Items(id)[static_cast<std::size_t>(selection)];
}

// Each case pokes a few bytes into the standard block and lists only the controls that those bytes
// should affect. A case with an empty poke shows the standard block itself, which records 30
// frames a second.
TEST_F(NsDialog, StoredValuesShowAsTheirItems) {
    struct Case {
        const char* name;
        Poke poke;
        std::vector<std::pair<int, std::string>> shown;
    };
    const Case cases[] = {
        {"30 frames a second", {}, {{20852, "30コマ/秒"}, {20103, "30コマ/秒"}, {20851, "中(1024x720)"}}},
        {"15 frames a second is its own item",
         [](FormatBlockBytes& b) { b.Poke16(FormatBlockBytes::kRecSettings + 5, 15); },
         {{20852, "15コマ/秒"}, {20103, "15コマ/秒"}}},
        {"one a minute, events at one a second",
         [](FormatBlockBytes& b) {
             // The byte at offset 4 of the recording settings gives the unit of the rate at offset
             // 5: with 2, a rate of 1 reads as one a minute. The event rate in 20103 still shows
             // one a second.
             b.Poke8(FormatBlockBytes::kRecSettings + 4, 2).Poke16(FormatBlockBytes::kRecSettings + 5, 1);
         },
         {{20852, "1コマ/分"}, {20103, "1コマ/秒"}}},
        {"10 frames a second and the high resolution",
         [](FormatBlockBytes& b) {
             // The rate is a 16-bit value and the resolution a single byte, 16 standing for
             // 2048x1440, hence the two kinds of poke.
             b.Poke16(FormatBlockBytes::kRecSettings + 5, 10).Poke8(FormatBlockBytes::kRecSettings + 1, 16);
         },
         {{20852, "10コマ/秒"}, {20851, "高(2048x1440)"}}},
        {"events only, 30 s before and after",
         [](FormatBlockBytes& b) {
             // Event times are stored in frames, not seconds. At the standard block's 30 frames a
             // second, 900 frames are 900 / 30 = 30 s, so 30 before and 30 after show as "30,30
             // [60秒]". A 2 in byte 62 selects event recording only, which leaves 20812 without a
             // value.
             b.Poke8(62, 2)
                 .Poke16(FormatBlockBytes::kRecSettings + 15, 900)
                 .Poke16(FormatBlockBytes::kRecSettings + 23, 900);
         },
         {{20850, "イベント記録"}, {20807, "30,30 [60秒]"}, {20812, "---"}}},
        {"transmission off",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x01); },
         {{20910, "無効"},
          {20913, "---"},
          {20915, "---"},
          {20916, "---"},
          {20105, "---"},
          {20941, "---"},
          {20905, "---"}}},
        {"transmission without a method",
         [](FormatBlockBytes& b) { b.Poke8(164, 0); },
         {{20913, "---"}, {20915, "---"}, {20916, "---"}, {20105, "---"}, {20941, "ON"}, {20905, "10コマ"}}},
        {"events sent at one a second",
         [](FormatBlockBytes& b) { b.Poke16(162, 1); },
         {{20913, "イベント記録"}, {20916, "1コマ/秒"}, {20105, "1コマ/秒"}, {20915, "中(1024x720)"}}},
        {"both sent at six an hour, history not sent",
         [](FormatBlockBytes& b) {
             // Byte 161 is the unit of the rate in 162, so 3 and 6 together read as six an hour.
             // Byte 158 at 17 is the low resolution, and byte 60 without its lowest bit switches
             // the history off, which blanks the number of history frames too.
             b.Poke8(164, 3).Poke8(161, 3).Poke16(162, 6).Poke8(158, 17).Poke8(60, 2);
         },
         {{20913, "常時＋イベント"},
          {20916, "6コマ/時"},
          {20915, "低(640x450)"},
          {20941, "OFF"},
          {20905, "---"}}},
        {"continuous only, nothing sent: no event time",
         [](FormatBlockBytes& b) { b.Poke8(62, 1).Poke8(139, 0x01); },
         {{20850, "常時録画"}, {20807, "---"}, {20813, "---"}}},
        {"time-lapse for two hours on the DIP switches",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x19).Poke16(152, 120).Poke8(154, 1); },
         {{20945, "有効"}, {20946, "2時間"}, {20947, "ディップスイッチ設定"}}},
        {"time-lapse for 0 minutes offers no item",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x19).Poke16(152, 0); },
         {{20945, "有効"}, {20946, ""}}},
        {"time-lapse off", {}, {{20945, "無効"}, {20946, "---"}, {20947, "---"}}},
        {"a voltage the list does not hold",
         [](FormatBlockBytes& b) { b.Poke16(391, 1250); },
         {{20930, "有効"}, {20931, "11.6V"}}},
        {"voltage monitoring off",
         [](FormatBlockBytes& b) { b.Poke8(84, 0x01); },
         {{20930, "無効"}, {20931, "---"}}},
        {"parking off, beep off, audio off, history overwrite off",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x08).Poke8(80, 0).Poke8(63, 2).Poke8(60, 1 | 0x04); },
         {{20858, "OFF"}, {20815, "OFF"}, {20810, "OFF"}, {20814, "OFF"}}},
        {"G-sensor recording off",
         [](FormatBlockBytes& b) { b.Poke16(69, 0x0400); },
         {{20818, "無効"}, {20819, "無効"}}},
    };
    // Every case gets a card and a dialog of its own, so no poke or selection carries over into
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NsCard card(c.poke);
        CQLNSCfgDLG dlg;
        OpenOn(dlg, card);
        for (const auto& [id, text] : c.shown) {
            // 20103 and 20105 are plain texts that follow the rates, not lists, so they have no
            // selection to look up.
            if (id == 20103 || id == 20105) {
                EXPECT_EQ(dlg.Panel().GetText(id).ToUtf8(), text) << id;
            } else {
                EXPECT_EQ(Shown(dlg.Panel(), id), text) << id;
            }
        }
        EXPECT_EQ(dlg.Panel().GetText(20100).ToUtf8(), "VAN-51");
    }
}

// The common level is 20780. Bytes 72, 189, 74 and 190 feed 20781, 20782, 20783 and 20785 in that
// order, as the case with a single 7 in byte 74 shows: only 20783 moves to 7.
TEST_F(NsDialog, SensitivitiesShowAsStored) {
    struct Case {
        const char* name;
        Poke poke;
        bool easy;
        bool gSensorOn;
        // Trackbars 20780 to 20783 and 20785.
        std::vector<int> positions;
    };
    // With byte 71 at 1, byte 73 takes the place of 189 for 20782, 20785 rests at 5 and the common
    // level follows byte 72: levels 8, 7 and 9 give 8, 8, 7, 9, 5. In the easy mode only the
    // common trackbar is raised to 4; the four single ones keep the stored 2.
    const Case cases[] = {
        {"four equal levels are the easy mode",
         [](FormatBlockBytes& b) { b.Poke8(72, 6).Poke8(189, 6).Poke8(74, 6).Poke8(190, 6); },
         true,
         true,
         {6, 6, 6, 6, 6}},
        {"one level apart is the individual mode",
         [](FormatBlockBytes& b) { b.Poke8(72, 6).Poke8(189, 6).Poke8(74, 7).Poke8(190, 6); },
         false,
         true,
         {5, 6, 6, 7, 6}},
        {"a level above 9 shows as 5",
         [](FormatBlockBytes& b) { b.Poke8(72, 12).Poke8(189, 3).Poke8(74, 3).Poke8(190, 3); },
         false,
         true,
         {5, 5, 3, 3, 3}},
        {"the three-level mode keeps levels up to 9",
         [](FormatBlockBytes& b) { b.Poke8(71, 1).Poke8(72, 8).Poke8(73, 7).Poke8(74, 9); },
         false,
         true,
         {8, 8, 7, 9, 5}},
        {"the easy level is at least 4",
         [](FormatBlockBytes& b) { b.Poke8(72, 2).Poke8(189, 2).Poke8(74, 2).Poke8(190, 2); },
         true,
         true,
         {4, 2, 2, 2, 2}},
        {"G-sensor recording off",
         [](FormatBlockBytes& b) { b.Poke16(69, 0x0400); },
         false,
         false,
         {5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NsCard card(c.poke);
        CQLNSCfgDLG dlg;
        OpenOn(dlg, card);
        const CCfgPanel& panel = dlg.Panel();
        // The easy mode is not read from a flag in these cases: it follows from four equal levels,
        // and with recording off it is unchecked whatever the levels are.
        EXPECT_EQ(panel.IsChecked(20200), c.easy);
        const int ids[] = {20780, 20781, 20782, 20783, 20785};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(panel.GetPos(ids[i]), c.positions[i]) << ids[i];
        }
        // Only the common level can be moved, in easy mode.
        EXPECT_EQ(panel.IsEnabled(20780), c.easy && c.gSensorOn);
        // This lower end is why a stored easy level of 2 is shown as 4.
        EXPECT_EQ(panel.RangeLow(20780), 4);
        // The individual trackbars stay locked in both modes, and so does the easy mode's own
        // check box, so the user cannot leave the mode the card came with. 20784 is tested here
        // only, as it has no position among the cases.
        for (int id : {20781, 20782, 20783, 20784, 20785, 20200}) {
            EXPECT_FALSE(panel.IsEnabled(id)) << id;
        }
    }
}

TEST_F(NsDialog, OnlyTheMainCameraAudioAndDateCanChange) {
    NsCard card;
    CQLNSCfgDLG dlg;
    OpenOn(dlg, card);
    // A control added to the dialog has to be put into the loop's list below, and here as well if
    // the user may change it; an id in neither is not tested.
    const std::vector<int> changeable = {20851, 20852, 20810};
    for (int id : {20850, 20851, 20852, 20807, 20810, 20805, 20811, 20858, 20910, 20913, 20915,
                   20916, 20941, 20905, 20863, 20812, 20813, 20814, 20818, 20819, 20815, 20945,
                   20946, 20947, 20930, 20931, 20817, 20100, 20103, 20105, 20005, 20201, 20202}) {
        const bool expected = std::find(changeable.begin(), changeable.end(), id) != changeable.end();
        EXPECT_EQ(dlg.Panel().IsEnabled(id), expected) << id;
    }
    EXPECT_FALSE(dlg.Panel().IsShown(20863));
    // The buttons work although the settings around them are locked, so the dialog can still be
    // saved or closed.
    for (int id : {20006, 20007, 20011, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)}) {
        EXPECT_TRUE(dlg.Panel().IsEnabled(id)) << id;
    }
}

// Checks the packed words bit by bit. A case without a choose function packs the card as it was
// loaded; the others first select something in the panel, as a user would.
TEST_F(NsDialog, ControlsPackIntoTheirWords) {
    struct Case {
        const char* name;
        Poke poke;
        std::function<void(CCfgPanel&)> choose;
        std::function<void(const CQLNSCfgDLG::Words&)> check;
    };
    const Case cases[] = {
        {"time-lapse for two hours on the DIP switches",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x19).Poke16(152, 120).Poke8(154, 1); },
         {},
         [](const CQLNSCfgDLG::Words& w) {
             // 0x32 is 0x20 + 0x10 + 2, and the next case gives 0x20 + 8 for three minutes. The
             // low four bits thus carry the duration's code, and 0x10 comes with byte 154 set to
             // 1, the DIP switches.
             EXPECT_EQ(w.timeLapse, 0x32);
             EXPECT_EQ(w.option & (1u << 10), 0u);
         }},
        {"time-lapse for 3 minutes keeps code 8",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x19).Poke16(152, 3); },
         {},
         [](const CQLNSCfgDLG::Words& w) { EXPECT_EQ(w.timeLapse, 0x28); }},
        {"voltage monitoring off",
         [](FormatBlockBytes& b) { b.Poke8(84, 0x01); },
         {},
         [](const CQLNSCfgDLG::Words& w) { EXPECT_EQ(w.voltage, 1u); }},
        {"voltage monitoring at 12.2 V",
         {},
         {},
         [](const CQLNSCfgDLG::Words& w) { EXPECT_EQ(w.voltage, 1220u << 16); }},
        {"easy mode at 6",
         [](FormatBlockBytes& b) { b.Poke8(72, 6).Poke8(189, 6).Poke8(74, 6).Poke8(190, 6); },
         {},
         [](const CQLNSCfgDLG::Words& w) { EXPECT_EQ(w.gSensor, 0x66663u); }},
        {"G-sensor recording off",
         [](FormatBlockBytes& b) { b.Poke16(69, 0x0400); },
         {},
         [](const CQLNSCfgDLG::Words& w) {
             // With recording off the whole sensor word is zero, levels included, and the off
             // state is carried by bit 29 of the recording word instead. With it on, as in the
             // easy mode at 6, each of the four levels takes four bits above a low digit of 3:
             // 0x66663.
             EXPECT_EQ(w.gSensor, 0u);
             EXPECT_NE(w.recording & (1u << 29), 0u);
         }},
        {"transmission off",
         [](FormatBlockBytes& b) { b.Poke8(139, 0x01); },
         {},
         [](const CQLNSCfgDLG::Words& w) {
             // Switching transmission off touches three words: its bit in the recording word is
             // cleared, the history fields of the option word are emptied, and the lowest bit of
             // the transmission word is set. The next case shows the same places with transmission
             // on.
             EXPECT_EQ(w.recording & (1u << 13), 0u);
             EXPECT_EQ(w.option & (1u << 23), 0u);
             EXPECT_EQ(w.option >> 30, 0u);
             EXPECT_EQ(w.transmission & 1u, 1u);
         }},
        {"events sent with history at 10 frames",
         {},
         {},
         [](const CQLNSCfgDLG::Words& w) {
             // The lowest bit is clear because transmission is on. The shifted zero adds nothing
             // to the value; it marks bit 18, which is set when audio is off, as the last case
             // expects.
             EXPECT_EQ(w.transmission, 0x0000D024u | (0u << 18));
             EXPECT_NE(w.recording & (1u << 13), 0u);
             // The mask keeps bits 23 to 31. In 0xBA800000 the top two bits are 10 and bit 23 is
             // 1, the very fields that must be zero when transmission is off.
             EXPECT_EQ(w.option & 0xFF800000u, 0xBA800000u);
         }},
        {"the stored 15 a second packs as its own code",
         [](FormatBlockBytes& b) { b.Poke16(FormatBlockBytes::kRecSettings + 5, 15); },
         {},
         [](const CQLNSCfgDLG::Words& w) {
             // The main rate is packed twice: in four bits from bit 7 of the recording word and in
             // three bits from bit 3 of the option word. For 15 a second both codes are 1, and for
             // 10 a second both are 2.
             EXPECT_EQ((w.recording >> 7) & 0xFu, 1u);
             EXPECT_EQ((w.option >> 3) & 7u, 1u);
         }},
        {"a per-minute rate parks nothing",
         [](FormatBlockBytes& b) {
             b.Poke8(FormatBlockBytes::kRecSettings + 4, 2).Poke16(FormatBlockBytes::kRecSettings + 5, 2);
         },
         {},
         [](const CQLNSCfgDLG::Words& w) {
             // Here the two codes differ: two a minute is 5 in the wider field but 4 in the
             // narrower one, so neither can be copied from the other.
             EXPECT_EQ((w.recording >> 7) & 0xFu, 5u);
             EXPECT_EQ((w.option >> 3) & 7u, 4u);
             EXPECT_NE(w.recording & (1u << 25), 0u);
         }},
        {"10 a second and the high resolution chosen",
         {},
         [](CCfgPanel& p) {
             // Index 1 is 10 frames a second in the first list and the high resolution in the
             // second. Select only moves the selection and no handler is called, so the new values
             // reach the words through ReadControls alone.
             p.Select(20852, 1);
             p.Select(20851, 1);
         },
         [](const CQLNSCfgDLG::Words& w) {
             EXPECT_EQ((w.recording >> 7) & 0xFu, 2u);
             EXPECT_EQ((w.recording >> 2) & 0x1Fu, 10u);
             EXPECT_EQ((w.option >> 3) & 7u, 2u);
         }},
        {"audio off",
         {},
         [](CCfgPanel& p) { p.Select(20810, 1); },
         [](const CQLNSCfgDLG::Words& w) {
             // Audio has a bit in each of two words, one for recording and one for transmission,
             // and both are set when it is off.
             EXPECT_NE(w.recording & (1u << 21), 0u);
             EXPECT_NE(w.transmission & (1u << 18), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NsCard card(c.poke);
        CQLNSCfgDLG dlg;
        OpenOn(dlg, card);
        // Calling an empty std::function throws, so the cases without a choice have to be skipped
        // here.
        if (c.choose) {
            c.choose(dlg.Panel());
        }
        // The controls must be read before packing; otherwise the words would hold the settings as
        // they were before the selections above.
        dlg.ReadControls();
        CQLNSCfgDLG::Words words;
        // An assertion, because the checks below mean nothing on words that were not packed.
        ASSERT_TRUE(dlg.PackAll(words));
        c.check(words);
        // Loading and packing must give back the same words when nothing was chosen. A difference
        // would make the dialog take an untouched card for an edited one.
        if (!c.choose) {
            EXPECT_EQ(words, dlg.GetWordsSaved()) << "the loaded card counts as changed";
        }
    }
}

// 15, 5 and 1 are rates a card may hold. If opening replaced one by a neighbouring item, Cancel
// would ask about unsaved changes and a save would rewrite the card.
TEST_F(NsDialog, AStoredRateOpensUnchangedAndCancelAsksNothing) {
    for (WORD rate : {15, 5, 1}) {
        SCOPED_TRACE(rate);
        NsCard card([rate](FormatBlockBytes& b) { b.Poke16(FormatBlockBytes::kRecSettings + 5, rate); });
        const std::string before = card.Snapshot("before.img");
        // No answers are prepared, as no question is expected; the list of texts would reveal one.
        AnsweringPresenter presenter;
        CQLNSCfgDLG dlg;
        OpenOn(dlg, card);
        dlg.OnBnClickedCancel();
        EXPECT_TRUE(presenter.Texts().empty());
        // With the words unchanged, saving neither asks for confirmation nor writes a sector, not
        // even the same block again.
        dlg.OnBnClickedSaveToCard();
        EXPECT_TRUE(presenter.Texts().empty());
        EXPECT_TRUE(ChangedSectors(before, card.card.path()).empty());
    }
}

// The block a save wrote at P and its mirror at E, equal, with the checksum twice the byte sum.
Bytes WrittenBlock(const NsCard& card) {
    const Bytes block = card.Sector(card.P());
    EXPECT_EQ(card.Sector(card.E()), block);
    std::uint32_t sum = 0;
    // The two bytes of the checksum are left out of its own sum. Only the low 16 bits of the
    // doubled sum are stored: a byte sum of 40000 doubles to 80000, which is kept as 80000 - 65536
    // = 14464.
    for (std::size_t i = 0; i < 512; ++i) {
        if (i != FormatBlockBytes::kChecksum && i != FormatBlockBytes::kChecksum + 1) {
            sum += block[i];
        }
    }
    EXPECT_EQ(fixtures::PeekU16(block, FormatBlockBytes::kChecksum), static_cast<std::uint16_t>(2 * sum));
    return block;
}

// The bytes of a block that differ from another, as offset -> new value (the checksum left out).
std::map<std::size_t, int> Differences(const Bytes& before, const Bytes& after) {
    std::map<std::size_t, int> changed;
    // The checksum is skipped because it moves with nearly any edit and would show up as a change
    // beside the real ones. WrittenBlock tests it instead.
    for (std::size_t i = 0; i < 512; ++i) {
        if (before[i] != after[i] && i != FormatBlockBytes::kChecksum &&
            i != FormatBlockBytes::kChecksum + 1) {
            changed[i] = after[i];
        }
    }
    return changed;
}

TEST_F(NsDialog, ASavedRateChangesOnlyTheBlockAndItsMirror) {
    NsCard card([](FormatBlockBytes& b) { b.Poke8(84, 0x01 | 0x02); });
    const std::string before = card.Snapshot("before.img");
    const Bytes blockBefore = card.Sector(card.P());
    AnsweringPresenter presenter({IDYES});
    CQLNSCfgDLG dlg;
    OpenOn(dlg, card);
    dlg.Panel().Select(20852, 1);
    // Without a window no notification follows a selection, so the test calls the handler itself.
    // It is this call that brings the event rate's text in line with the new rate.
    dlg.OnCbnSelchangeMainFrameRate();
    EXPECT_EQ(dlg.Panel().GetText(20103).ToUtf8(), "10コマ/秒");
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(presenter.Texts(), std::vector<std::string>{kConfirm});
    EXPECT_EQ(ChangedSectors(before, card.card.path()), (std::vector<std::uint32_t>{card.P(), card.E()}));
    // The fields from offset 15 and 23 are 16-bit frame counts, low byte first: 10 s at 10 frames
    // a second are 100 frames, stored as 100 and then 0.
    constexpr std::size_t r = FormatBlockBytes::kRecSettings;
    // 10 frames a second with events 10 s before and after at that rate; the password dropped;
    // the transmission camera's frame fields, the resume time and the duration fields as the
    // apply writes them for this card.
    const std::map<std::size_t, int> expected = {
        {r + 5, 10},   {r + 13, 10}, {r + 15, 100}, {r + 16, 0}, {r + 21, 10},
        {r + 23, 100}, {r + 24, 0},  {136, 0},      {137, 0},    {138, 0},
    };
    std::map<std::size_t, int> diff = Differences(blockBefore, WrittenBlock(card));
    // Every save writes the transmission camera's second set and lays the areas out anew.
    std::erase_if(diff, [](const auto& entry) {
        // Both ranges exclude their end, so bytes 159 to 183 and 414 to 469 are dropped. This test
        // therefore says nothing about what the save puts there.
        return (entry.first >= 159 && entry.first < 184) || (entry.first >= 414 && entry.first < 470);
    });
    // An expected byte may have held its value before the save and then does not appear among the
    // differences. The old block stands in for it, so the comparison holds in either case.
    for (const auto& [offset, value] : expected) {
        const auto found = diff.find(offset);
        EXPECT_EQ(found != diff.end() ? found->second : blockBefore[offset], value) << offset;
    }
    // The reverse check: a byte that changed without being expected fails here, with its offset
    // and new value.
    for (const auto& [offset, value] : diff) {
        EXPECT_TRUE(expected.count(offset) != 0) << "byte " << offset << " became " << value;
    }
    EXPECT_EQ(WrittenBlock(card)[FormatBlockBytes::kSubBlockCount], 0);
}

// A frame-rate change on a card with newer recordings, by the model the card's block names: the
// recordings of RK-43's card, laid out as VT-51's, stay without a question, as do those of a card
// naming no model; only the first card models and the MC and JX models keep areas that VT-51's
// settings do not match, and the save asks before it gives their recordings up.
TEST_F(NsDialog, ARateChangeAsksToGiveRecordingsUpOnlyOnCardsOfOtherAreas) {
    struct Case {
        const char* name;
        std::uint32_t storedId;
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool renumbered;
    };
    // The answers are used in the order of the questions: yes to the save, no to the backup, yes
    // to the deletion. Where the areas match, only the first question comes up.
    const Case cases[] = {
        {"its own card", 34, {IDYES}, {kConfirm}, false},
        {"an RK-43 card", 28, {IDYES}, {kConfirm}, false},
        {"a card naming no model", 0xFFFFFFFF, {IDYES}, {kConfirm}, false},
        {"a VT-17 card", 2, {IDYES, IDNO, IDYES}, {kConfirm, kBackupQuestion, kDeleteQuestion}, true},
        {"a VT-19 card", 4, {IDYES, IDNO, IDYES}, {kConfirm, kBackupQuestion, kDeleteQuestion}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatFamilyCard card(FormatFamilyCard::Options{c.storedId, 0, 0, true, 4u << 20}, NsBlock);
        // Without newer recordings there would be nothing to give up, and the cases that expect a
        // single question would pass without testing anything.
        ASSERT_EQ(card.data.GetRawCard().HasNewerRecordings(), 1);
        const Bytes blockBefore = card.Sector(card.P());
        AnsweringPresenter presenter(c.answers);
        CQLNSCfgDLG dlg;
        // The 51 opens every card as a VT-51, whatever model its block names, so that only the
        // stored id differs between the cases.
        dlg.SetLaunchParameters(&card.data, 0, 51, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                                &card.reader);
        dlg.Open();
        dlg.Panel().Select(20852, 1);
        dlg.OnCbnSelchangeMainFrameRate();
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(presenter.Texts(), c.texts);
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        const Bytes block = card.Sector(card.P());
        EXPECT_EQ(card.Sector(card.E()), block);
        EXPECT_EQ(fixtures::PeekU16(block, FormatBlockBytes::kRecSettings + 5), 10);
        // Recordings that stay must keep the card's format id and counter, so the step is 0. Where
        // they are given up, both move on by exactly one.
        const int step = c.renumbered ? 1 : 0;
        EXPECT_EQ(block[FormatBlockBytes::kFormatId], blockBefore[FormatBlockBytes::kFormatId] + step);
        EXPECT_EQ(fixtures::PeekU32(block, FormatBlockBytes::kLogPassCounter),
                  fixtures::PeekU32(blockBefore, FormatBlockBytes::kLogPassCounter) + step);
    }
}

// Every number of history frames sent shows as its own item and is written back as stored by a
// save that changes another setting.
TEST_F(NsDialog, EveryHistoryFramesValueIsShownAndSavedAsStored) {
    for (WORD frames : {5, 10, 15, 30}) {
        SCOPED_TRACE(frames);
        NsCard card([frames](FormatBlockBytes& b) { b.Poke16(341, frames); });
        AnsweringPresenter presenter({IDYES});
        CQLNSCfgDLG dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(Shown(dlg.Panel(), 20905), std::to_string(frames) + "コマ");
        // An unchanged dialog writes nothing, so another setting is altered to force a save
        // through which the history frames must pass intact.
        dlg.Panel().Select(20852, 1);
        dlg.OnCbnSelchangeMainFrameRate();
        dlg.OnBnClickedSaveToCard();
        // The block is worth reading only if the save was confirmed, so the test stops here when
        // the questions differ.
        ASSERT_EQ(presenter.Texts(), std::vector<std::string>{kConfirm});
        EXPECT_EQ(fixtures::PeekU16(WrittenBlock(card), 341), frames);
    }
}

// Covers the three outcomes of a save that needs the extra area cleared: done, refused by the
// user, and stopped by a range that reaches the block sets. In the last two not one sector may
// change, even though the third was confirmed.
TEST_F(NsDialog, TheExtraAreaIsZeroedOnlyOnceTheRecordingsAreGivenUp) {
    // A pattern other than zero, so that a cleared sector can be told from one that was blank all
    // along.
    const Bytes marked = fixtures::MakeBytes(512, 0xAB);
    struct Case {
        const char* name;
        std::deque<int> answers;
        // The extra area's first and last sector relative to the event area's end; the first at
        // the primary block itself when bogus.
        bool bogus;
        bool written;
        std::vector<std::string> texts;
    };
    const std::string kBadRange = "SDカードの追加録画領域の位置が正しくありません。\n"
                                  "記録設定は保存されませんでした。SDカードをフォーマットしてください。";
    const Case cases[] = {
        {"deletion confirmed",
         {IDYES, IDNO, IDYES},
         false,
         true,
         {kConfirm, kBackupQuestion, kDeleteQuestion}},
        {"deletion refused", {IDYES, IDNO, IDNO}, false, false, {kConfirm, kBackupQuestion, kDeleteQuestion}},
        {"a range over the block sets",
         {IDYES, IDNO, IDYES},
         true,
         false,
         {kConfirm, kBackupQuestion, kDeleteQuestion, kBadRange}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        // Continuous recording only, so that the factory settings' method changes the card's areas.
        NsCard card(
            [&](FormatBlockBytes& b) {
                b.Poke8(62, 1);
                // Both ends belong to the area, which is 100 sectors long: if the event area ends
                // at 5000, the extra area runs from 4901 to 5000. The variables are filled while
                // the card is being constructed, so they can be used only after that.
                first = fixtures::PeekU32(b.bytes(), FormatBlockBytes::kEventAreaEnd) - 99;
                last = first + 99;
                if (c.bogus) {
                    first = 8;
                }
                b.Poke32(438, first).Poke32(442, last);
            },
            true);
        // One sector on either side is marked as well, to catch a fill that starts early or runs
        // on. The bogus range is left out because marking it would overwrite the card's own
        // blocks.
        for (std::uint32_t sector = first - 1; sector <= last + 1 && !c.bogus; ++sector) {
            card.PutSector(sector, marked);
        }
        const Bytes blockBefore = card.Sector(card.P());
        // Taken after the marks are written, so that they do not count as changes made by the
        // save.
        const std::string before = card.Snapshot("before.img");
        AnsweringPresenter presenter(c.answers);
        ASSERT_EQ(card.data.GetRawCard().HasNewerRecordings(), 1);
        CQLNSCfgDLG dlg;
        OpenOn(dlg, card);
        // The factory settings record by both methods while this card records continuously only.
        // That changes its areas, which is what makes the save ask about the recordings.
        dlg.OnBnClickedRestoreDefaults();
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(presenter.Texts(), c.texts);
        const std::vector<std::uint32_t> changed = ChangedSectors(before, card.card.path());
        if (!c.written) {
            EXPECT_TRUE(changed.empty());
            continue;
        }
        // The sectors are compared as an ordered list: the primary block, then the whole extra
        // area, then the mirror. A stray write elsewhere fails just as a missing one does.
        std::vector<std::uint32_t> expected = {card.P()};
        for (std::uint32_t sector = first; sector <= last; ++sector) {
            expected.push_back(sector);
            EXPECT_EQ(card.Sector(sector), fixtures::MakeBytes(512, 0)) << sector;
        }
        expected.push_back(card.E());
        EXPECT_EQ(changed, expected);
        EXPECT_EQ(card.Sector(first - 1), marked);
        EXPECT_EQ(card.Sector(last + 1), marked);
        const Bytes block = WrittenBlock(card);
        // A new generation: the format id and the counters advanced past the card's recordings.
        EXPECT_EQ(block[FormatBlockBytes::kFormatId], blockBefore[FormatBlockBytes::kFormatId] + 1);
        EXPECT_GT(fixtures::PeekU32(block, FormatBlockBytes::kLogPassCounter),
                  fixtures::PeekU32(blockBefore, FormatBlockBytes::kLogPassCounter));
        // The factory settings: both methods at 2048x1440 and 10 a second, parking and beep off,
        // the four levels at 4, events sent at 1024x720 and 5 a second with 10 history frames,
        // time-lapse off, end-voltage monitoring at 12.2 V.
        constexpr std::size_t r = FormatBlockBytes::kRecSettings;
        // The 16-bit voltage is checked a byte at a time: 1220 is 4 * 256 + 196, so 196 is at 391
        // and 4 at 392.
        const std::vector<std::pair<std::size_t, unsigned>> bytes = {
            {62, 3},   {r + 1, 16},        {r + 5, 10},     {80, 0},  {71, 3},   {72, 4},  {73, 4},
            {74, 4},   {189, 4},           {190, 4},        {164, 2}, {158, 18}, {161, 1}, {162, 5},
            {341, 10}, {391, 1220 & 0xFF}, {392, 1220 >> 8}};
        for (const auto& [offset, value] : bytes) {
            EXPECT_EQ(block[offset], value) << offset;
        }
        // Of the three bits kept by the mask only 0x08, transmission, may be set. 0x01 is parking
        // recording and 0x10 the time-lapse, both off in the factory settings.
        EXPECT_EQ(block[139] & 0x19, 0x08);
        EXPECT_EQ(block[84] & 0x02, 0x02);
    }
}

// A zero fill the user cancels in its progress window, before its first chunk or after one: the
// settings stay unwritten (the block and its mirror as they were, no side file) and nothing is said
// past the questions; the chunk cleared before the cancel stays cleared, the rest as it was.
TEST_F(NsDialog, ACancelledZeroFillLeavesTheSettingsUnwritten) {
    constexpr std::uint32_t kChunk = ZeroFillCanceller::kChunkSectors;
    const Bytes marked = fixtures::MakeBytes(512, 0xAB);
    for (std::uint32_t cancelChunk : {0u, 1u}) {
        SCOPED_TRACE(cancelChunk);
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        // Continuous recording only, so that the factory settings' method changes the card's
        // areas; an extra area of two chunks.
        NsCard card(
            [&](FormatBlockBytes& b) {
                b.Poke8(62, 1);
                last = fixtures::PeekU32(b.bytes(), FormatBlockBytes::kEventAreaEnd);
                // Both ends count, so the area has kChunk + 100 sectors: one full chunk and a
                // short second one.
                first = last - kChunk - 99;
                b.Poke32(438, first).Poke32(442, last);
            },
            true);
        // Only the sectors at the edges of the area and of its chunks are marked. The others are
        // blank already, so clearing them does not show as a change.
        for (std::uint32_t sector : {first - 1, first, first + kChunk - 1, first + kChunk, last, last + 1}) {
            card.PutSector(sector, marked);
        }
        const std::string before = card.Snapshot("before.img");
        const auto files = FilesUnder(card.dir.path());
        // The sector given is the start of the chunk at which the cancel takes place: the area's
        // first sector for 0, the start of the second chunk for 1.
        ZeroFillCanceller canceller(first + cancelChunk * kChunk);
        AnsweringPresenter presenter({IDYES, IDNO, IDYES});
        CQLNSCfgDLG dlg(canceller.Roots());
        OpenOn(dlg, card);
        dlg.OnBnClickedRestoreDefaults();
        // Armed after the factory settings are in place and right before the save, whose zero fill
        // is the one to be cancelled.
        canceller.Arm();
        dlg.OnBnClickedSaveToCard();
        EXPECT_TRUE(canceller.Cancelled());
        // The chunk at which the cancel comes is counted as reached though it is not written,
        // hence one entry more than the chunks cleared: cancelling at chunk 1 gives first and
        // first + kChunk.
        std::vector<std::uint64_t> reached(cancelChunk + 1);
        for (std::uint32_t k = 0; k <= cancelChunk; ++k) {
            reached[k] = first + k * kChunk;
        }
        EXPECT_EQ(canceller.ChunksReached(), reached);
        EXPECT_EQ(presenter.Texts(), (std::vector<std::string>{kConfirm, kBackupQuestion, kDeleteQuestion}));
        // The dialog stays open after the cancel, with the choices not saved.
        EXPECT_FALSE(dlg.IsEnding());
        // Of the cleared chunk only its first and last sector held the pattern, so these two are
        // all that can differ from the snapshot.
        const std::vector<std::uint32_t> cleared =
            cancelChunk == 0 ? std::vector<std::uint32_t>{}
                             : std::vector<std::uint32_t>{first, first + kChunk - 1};
        EXPECT_EQ(ChangedSectors(before, card.card.path()), cleared);
        for (std::uint32_t sector : cleared) {
            EXPECT_EQ(card.Sector(sector), fixtures::MakeBytes(512, 0)) << sector;
        }
        EXPECT_EQ(card.Sector(first + kChunk), marked);
        EXPECT_EQ(card.Sector(last), marked);
        EXPECT_EQ(FilesUnder(card.dir.path()), files);
    }
}

// The dialog in its window on a card that sends its events, stored at 15 frames a second; saved
// as a picture when CORVANE_SCREENSHOT_DIR is set.
TEST_F(NsDialog, TheWindowShowsTheCardAndClosesUnasked) {
    NsCard card([](FormatBlockBytes& b) { b.Poke16(FormatBlockBytes::kRecSettings + 5, 15); });
    AnsweringPresenter presenter;
    CQLNSCfgDLG dlg;
    dlg.SetLaunchParameters(&card.data, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                            &card.reader);
    std::vector<std::string> rates;
    std::string cardModel;
    // Both flags start as the opposite of what is expected, so the test fails if the callback does
    // not run.
    bool resolutionEnabled = false;
    bool methodEnabled = true;
    // The callback has to be in place before DoModal, which does not return until the dialog
    // closes. It looks for this very dialog, since another one could be open, and ends it with
    // Cancel.
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open == &dlg) {
            test_progress::SaveScreenshot(open, "recording_settings_vt51.png");
            rates = ItemsOf(open, CQLNSCfgDLG::kIdcMainFrameRate);
            cardModel = test_progress::ItemText(open, CFamilyCfgFrame::kIdcCardInfo);
            resolutionEnabled = Enabled(open, CQLNSCfgDLG::kIdcMainResolution);
            methodEnabled = Enabled(open, CQLNSCfgDLG::kIdcTransMethod);
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The stored 15 comes after 30 and 10, so index 1 still means 10 frames a second on such a
    // card.
    EXPECT_EQ(rates, (std::vector<std::string>{"30コマ/秒", "10コマ/秒", "15コマ/秒"}));
    EXPECT_EQ(cardModel, "VT-51");
    EXPECT_TRUE(resolutionEnabled);
    EXPECT_FALSE(methodEnabled);
    EXPECT_TRUE(presenter.Texts().empty());
}

} // namespace

} // namespace ql_ns_cfg_dlg_tests
