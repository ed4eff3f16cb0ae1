// The person-detection settings dialog: the owner's values shown in the controls and given back,
// what each control does to the values and to the card bytes they become, the rules of the alarm
// times, the driver detection and the external outputs, and the question on Cancel.
#include "app/progress/end_dialog_on_abort.h"
#include "platform/core/app_messages.h"
#include "platform/ui/combo_box.h"
#include "settings/dct_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <gtest/gtest.h>
#include <memory>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dct_cfg_dlg_tests {

namespace {

using namespace dct_test;
using D = CDctCfgDLG;

// These are positions in the dialog's sound list, counted from 0. The alarm word holds the
// position plus 1, so ピー at 0 is written as 1 and the first melody at 4 as 5.
constexpr int kSoundPee = 0;
constexpr int kSoundPupupu = 1;
// Positions from here on count as melodies in AlarmWord; the tests also use the positions 1, 2 and
// 4 above it.
constexpr int kSoundMelodyA = 4;

// Alarm word of a sound index with ON and OFF seconds and volume 1..6 (bits 20 and 25 set, as
// cards hold them).
DWORD AlarmWord(int soundIndex, int on, int off, DWORD volume = 2) {
    // For a single tone the field is the ON time in seconds. AlarmWord(kSoundPee, 1, 0) gives
    // 0x22101011: volume 2, total 1, field 1, sound number 1.
    DWORD field = static_cast<DWORD>(on);
    if (soundIndex == kSoundPupupu) {
        // The repeated beep stores three counts for a second. The field has the eight bits between
        // the sound number and the total, so 85 s (255) is the longest ON time that fits; a longer
        // one would run into the total.
        field = static_cast<DWORD>(3 * on);
    } else if (soundIndex >= kSoundMelodyA) {
        // Melodies store a third of the seconds. The division drops any remainder, so pass a
        // multiple of three: 15 s gives 5, while 16 s would give 5 as well and read back as 15 s.
        field = static_cast<DWORD>(on / 3);
    }
    // Bits 12 to 19 hold ON plus OFF rather than OFF itself, so the sum must stay within 255 or it
    // spills into the fixed bits above. A melody at position 4 with ON 12, OFF 30 stores the total
    // 42 and the field 4.
    return volume << 28 | 0x02100000u | static_cast<DWORD>(on + off) << 12 | field << 4 |
           static_cast<DWORD>(soundIndex + 1);
}

// Run takes a dialog from values to values. Tests that need certain replies to a message box
// create an Answers object of their own, which lives inside the lifetime of the fixture's one.
class DctDialog : public ::testing::Test {
protected:
    // The Qt application has to exist before a dialog is built, so it is set up here, ahead of the
    // test body.
    DctDialog() { test_progress::EnsureQtApplication(); }

    // Runs the dialog on the values; act runs once it is open, then `end` is pressed. The values
    // after OK are given back through out (which starts as the values given).
    INT_PTR Run(const DctDetectionValues& in, const std::function<void(D&)>& act, DctDetectionValues& out,
                int end = IDOK, BYTE recordingsRead = 0) {
        D dlg;
        // The dialog gets the address of the parameter recordingsRead, which stays valid because
        // the dialog is a local of the same call and is gone before Run returns.
        dlg.SetSource(nullptr, nullptr, D::kNoReference, 0, 0, &recordingsRead, 0);
        dlg.SetDetectionValues(in);
        // Copied before the dialog runs, so that after any result other than IDOK the caller finds
        // the values it passed in, and not half-edited ones.
        out = in;
        const INT_PTR result = RunDialog(
            dlg, [&act, &dlg](CDialog&) { act(dlg); }, end);
        if (result == IDOK) {
            dlg.GetDetectionValues(out);
        }
        return result;
    }

    Answers answers_;
};

// What a dialog shows of values it was given.
struct Shown {
    // The two radio fields hold the control id of the checked button, not a position, and are
    // compared with the kIdc constants directly.
    int driverRadio = 0;
    int kindRadio = 0;
    // Three rows of three: alarm at 0 to 2, event at 3 to 5, external output at 6 to 8. Within a
    // row the order is area A, area B, key-off, so actions[5] is the key-off event. A selection of
    // 0 means on and 1 means off.
    std::array<int, 9> actions{};
    std::array<int, 3> sounds{};
    std::array<int, 3> ons{};
    std::array<int, 3> offs{};
    std::array<bool, 3> alarmEnabled{};
    // Output 1 takes 0 to 2 and output 2 takes 3 to 5, again in the order area A, area B, key-off.
    std::array<bool, 6> checks{};
    int metresA = 0;
    int metresB = 0;
    int height = 0;
};

// Has to run while the dialog is open, since it reads the controls themselves; the tests call it
// from the act function and examine the copy after the dialog has closed.
Shown Look(D& dlg) {
    Shown s;
    s.driverRadio = dlg.GetCheckedRadioButton(D::kIdcDriverRiding, D::kIdcDriverOff);
    s.kindRadio = dlg.GetCheckedRadioButton(D::kIdcKindEvent, D::kIdcKindAlarm);
    for (int i = 0; i < 9; ++i) {
        s.actions[static_cast<std::size_t>(i)] = Selected(dlg, D::kIdcAction + i);
    }
    for (int g = 0; g < 3; ++g) {
        s.sounds[static_cast<std::size_t>(g)] = Selected(dlg, D::kIdcSound + g);
        // The ON and OFF edits of the groups alternate in their ids: group 1 has ON at offset 2
        // and OFF at offset 3.
        s.ons[static_cast<std::size_t>(g)] = Number(dlg, D::kIdcAlarmOnEdit + 2 * g);
        s.offs[static_cast<std::size_t>(g)] = Number(dlg, D::kIdcAlarmOnEdit + 2 * g + 1);
        // The sound list stands for its whole group here: if it is enabled, the alarm counts as
        // enabled.
        s.alarmEnabled[static_cast<std::size_t>(g)] = IsEnabled(dlg, D::kIdcSound + g);
    }
    for (int i = 0; i < 6; ++i) {
        s.checks[static_cast<std::size_t>(i)] = IsChecked(dlg, D::kIdcOutputCheck + i);
    }
    s.metresA = Number(dlg, D::kIdcMetresAEdit);
    s.metresB = Number(dlg, D::kIdcMetresBEdit);
    s.height = Number(dlg, D::kIdcHeightEdit);
    return s;
}

TEST_F(DctDialog, UntouchedValuesShowInTheControlsAndComeBackAsTheyCame) {
    struct Case {
        const char* what;
        // Applied to a fresh set of factory values, so a case states just what differs from them
        // and no case affects the next.
        std::function<void(DctDetectionValues&)> change;
        std::function<void(const Shown&)> expect;
    };
    const Case cases[] = {
        {"factory settings", [](DctDetectionValues&) {},
         [](const Shown& s) {
             EXPECT_EQ(s.driverRadio, D::kIdcDriverRidingLeaving);
             EXPECT_EQ(s.kindRadio, D::kIdcKindEvent);
             // Alarms of A and B on, every event and output off, key-off alarm off.
             EXPECT_EQ(s.actions, (std::array<int, 9>{0, 0, 1, 1, 1, 1, 1, 1, 1}));
             EXPECT_EQ(s.sounds, (std::array<int, 3>{kSoundPee, kSoundPupupu, 0}));
             EXPECT_EQ(s.alarmEnabled, (std::array<bool, 3>{true, true, false}));
             EXPECT_EQ(s.ons, (std::array<int, 3>{1, 1, 1}));
             EXPECT_EQ(s.height, 200);
             // 0x838D stands for 249 cm, 0x991F for 348 cm; 48 cm are taken off each.
             EXPECT_EQ(s.metresA, 2);
             // Taking off the 48 cm leaves 201 cm for area A and 300 cm for area B, which the
             // controls show as whole metres.
             EXPECT_EQ(s.metresB, 3);
         }},
        {"driver detection while riding only (bits 3 and 0) with the key-off actions",
         [](DctDetectionValues& v) {
             // The value 9 must come back as 9. A click on the same radio button would write 15,
             // so this case fails if the dialog rewrites the driver setting without being touched.
             v.v3 = 9;
             // Bits 8 and 9 are the alarms of areas A and B, bit 7 is the key-off alarm and bit 13
             // the key-off event. The shifts bind tighter than the ors, so no brackets are needed.
             v.v4 = 0x300 | 1u << 7 | 1u << 13;
             v.v11 = AlarmWord(kSoundMelodyA, 12, 30, 6);
         },
         [](const Shown& s) {
             EXPECT_EQ(s.driverRadio, D::kIdcDriverRiding);
             EXPECT_EQ(s.actions[2], D::kOn);
             EXPECT_EQ(s.actions[5], D::kOn);
             EXPECT_EQ(s.sounds[2], kSoundMelodyA);
             EXPECT_EQ(s.ons[2], 12);
             EXPECT_EQ(s.offs[2], 30);
         }},
        {"person-detection alarm on both outputs",
         [](DctDetectionValues& v) {
             v.v2 = 1;
             // The low byte holds the checks (bit 0 key-off, bit 1 area A, bit 2 area B), the next
             // byte ON, and the third byte ON plus OFF: 0x0F is 15, less 5 leaves OFF 10.
             v.v12 = 0x0F0502;           // area A, ON 5 s, OFF 10 s
             v.v13 = 0x140300 | 1u << 2; // area B, ON 3 s, OFF 17 s
         },
         [](const Shown& s) {
             EXPECT_EQ(s.kindRadio, D::kIdcKindAlarm);
             // The boxes run area A, area B, key-off, while the bits start with key-off. Bit 1 of
             // the first word therefore ticks box 0, and bit 2 of the second word ticks box 4.
             EXPECT_EQ(s.checks, (std::array<bool, 6>{true, false, false, false, true, false}));
             // The choice for an area is on when either output has its check: area A is on output
             // 1 alone and area B on output 2 alone.
             EXPECT_EQ(s.actions[6], D::kOn);
             EXPECT_EQ(s.actions[7], D::kOn);
             EXPECT_EQ(s.actions[8], D::kOff);
         }},
        {"an alarm that is off keeps a word of its own",
         [](DctDetectionValues& v) {
             // With bit 8 clear, area A's alarm is off. Its list then shows position 0 whatever
             // the word holds, and the comparison of out with in proves that the word is not
             // rebuilt from those controls.
             v.v4 = 0x200;
             v.v9 = 0x5A3C2B17;
         },
         [](const Shown& s) {
             EXPECT_EQ(s.actions[0], D::kOff);
             EXPECT_FALSE(s.alarmEnabled[0]);
             EXPECT_EQ(s.sounds[0], 0);
         }},
        {"a melody with volume 6",
         [](DctDetectionValues& v) { v.v9 = AlarmWord(kSoundMelodyA + 2, 15, 35, 6); },
         [](const Shown& s) {
             EXPECT_EQ(s.sounds[0], kSoundMelodyA + 2);
             EXPECT_EQ(s.ons[0], 15);
             EXPECT_EQ(s.offs[0], 35);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DctDetectionValues in = FactoryValues();
        c.change(in);
        DctDetectionValues out;
        Shown shown;
        // A result other than IDOK stops the test here, because the checks below would otherwise
        // compare values that the dialog never gave back.
        ASSERT_EQ(Run(
                      in, [&shown](D& dlg) { shown = Look(dlg); }, out),
                  IDOK);
        c.expect(shown);
        EXPECT_EQ(out, in);
    }
}

// An alarm word as the dialog shows it, and as it gives it back untouched.
TEST_F(DctDialog, AlarmWordsShowTheirSoundVolumeAndTimes) {
    struct Case {
        const char* what;
        DWORD word;
        int sound;
        // A list position, one less than the volume in the word's top four bits: volume 4 shows as
        // 3 and volume 6 as 5. A volume of 0 has no position of its own and shows as 0.
        int volume;
        int on;
        int off;
        // Differs from the given word where that word is not in the form the dialog writes. In
        // 0x22101072 the field 7 gives 7 / 3 = 2 s ON, but the total is 1, so OFF shows as 0
        // instead of -1 and the total comes back as 2.
        DWORD back;
    };
    const Case cases[] = {
        {"ピー, volume 4", AlarmWord(kSoundPee, 10, 20, 4), kSoundPee, 3, 10, 20,
         AlarmWord(kSoundPee, 10, 20, 4)},
        // The repeated beep's field of 7 holds 2 s; written back, 2 s make a field of 6.
        {"プププ with a field of 7", 0x22101072, kSoundPupupu, 1, 2, 0, 0x22102062},
        {"a melody, volume 6", AlarmWord(kSoundMelodyA + 4, 30, 60, 6), kSoundMelodyA + 4, 5, 30, 60,
         AlarmWord(kSoundMelodyA + 4, 30, 60, 6)},
        {"no volume counts as the lowest", AlarmWord(kSoundPee, 5, 0, 0), kSoundPee, 0, 5, 0,
         AlarmWord(kSoundPee, 5, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DctDetectionValues in = FactoryValues();
        in.v9 = c.word;
        std::array<int, 4> shown{};
        DctDetectionValues out;
        ASSERT_EQ(Run(
                      in,
                      [&shown](D& d) {
                          shown = {Selected(d, D::kIdcSound), Selected(d, D::kIdcVolume),
                                   Number(d, D::kIdcAlarmOnEdit), Number(d, D::kIdcAlarmOnEdit + 1)};
                      },
                      out),
                  IDOK);
        EXPECT_EQ(shown, (std::array<int, 4>{c.sound, c.volume, c.on, c.off}));
        EXPECT_EQ(out.v9, c.back);
    }
}

TEST_F(DctDialog, TheCloseRequestEndsTheDialogWithoutAsking) {
    // The reply is there in case a question does appear; the test then fails on the recorded text
    // below.
    Answers answers({IDNO});
    DctDetectionValues out;
    EXPECT_EQ(Run(
                  FactoryValues(),
                  [](D& d) {
                      // This edit makes the test meaningful: a changed ON time is one of the
                      // changes that make Cancel ask, so without it the absence of a question
                      // would prove nothing.
                      Type(d, D::kIdcAlarmOnEdit, "9");
                      Type(d, D::kIdcMetresAEdit, "4");
                      // Posted rather than handled at once, so the message waits in the queue
                      // until this function has returned. Run is given 0 instead of a button, and
                      // the special result shows that the request ended the dialog.
                      d.PostMessage(kMsgCloseDialogs, 0, 0);
                  },
                  out, 0),
              kClosedByRequestResult);
    EXPECT_TRUE(answers.Texts().empty());
}

// The values after OK are also turned into card bytes with CardBytesOf, so a case pins both the
// word and the places in the 512 bytes where its parts land.
TEST_F(DctDialog, EachControlSetsItsValuesAndCardBytes) {
    struct Case {
        const char* what;
        std::function<void(DctDetectionValues&)> start;
        std::function<void(D&)> act;
        std::function<void(const DctDetectionValues&, const std::array<BYTE, 512>&)> expect;
    };
    const Case cases[] = {
        {"area A event on", [](DctDetectionValues&) {},
         [](D& d) { Choose(d, D::kIdcAction + 3 + D::kAreaA, D::kOn); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v4, 0x300u | 1u << 14);
             // Bit 14 of the word lands in bit 4 of byte 99, and bits 7 to 9 land in bits 3 to 5
             // of byte 100, so 0x300 shows there as 0x30. The mask 0x38 leaves the neighbouring
             // bits out of the comparison.
             EXPECT_EQ(card[99] & 0x38, 0x10);
             EXPECT_EQ(card[100] & 0x38, 0x30);
         }},
        {"key-off alarm on", [](DctDetectionValues&) {},
         [](D& d) { Choose(d, D::kIdcAction + D::kKeyOff, D::kOn); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v4, 0x380u);
             EXPECT_EQ(card[100] & 0x38, 0x38);
             // The key-off group's word as the card held it: ピー, ON 1, OFF 0, volume 2.
             EXPECT_EQ(v.v11, 0x22101011u);
             // The three bytes are sound number, field and total, in that order. The volume has a
             // byte elsewhere: volume 2 becomes 50 here, and volume 6 becomes 100 in the melody
             // case below.
             EXPECT_EQ(card[306], 1);
             EXPECT_EQ(card[307], 1);
             EXPECT_EQ(card[308], 1);
             EXPECT_EQ(card[325], 50);
         }},
        {"area B alarm off leaves its word", [](DctDetectionValues&) {},
         [](D& d) { Choose(d, D::kIdcAction + D::kAreaB, D::kOff); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             // Bit 9 goes and bit 8 stays, so switching off area B does not touch area A.
             EXPECT_EQ(v.v4, 0x100u);
             EXPECT_EQ(card[100] & 0x38, 0x10);
             EXPECT_EQ(v.v10, FactoryValues().v10);
         }},
        {"driver while riding", [](DctDetectionValues&) {}, [](D& d) { Click(d, D::kIdcDriverRiding); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             // The three driver choices write fixed numbers: 15 for riding, 7 for riding and
             // leaving, 6 for off. The next case starts from 9 and still ends at 7, so the old
             // bits are not carried over.
             EXPECT_EQ(v.v3, 15);
             EXPECT_EQ(card[293], 15);
         }},
        {"driver riding and leaving", [](DctDetectionValues& v) { v.v3 = 9; },
         [](D& d) { Click(d, D::kIdcDriverRidingLeaving); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v3, 7);
             EXPECT_EQ(card[293], 7);
         }},
        {"driver off clears the key-off actions",
         [](DctDetectionValues& v) { v.v4 = 0x300 | 1u << 7 | 1u << 13; },
         [](D& d) { Click(d, D::kIdcDriverOff); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v3, 6);
             // Bits 7 and 13, the key-off alarm and event, are cleared together with the driver
             // detection, while the alarms of areas A and B remain.
             EXPECT_EQ(v.v4, 0x300u);
             EXPECT_EQ(card[293], 6);
             EXPECT_EQ(card[99] & 0x38, 0);
         }},
        {"output 1 checks and times", [](DctDetectionValues&) {},
         [](D& d) {
             // The alarm kind is chosen first because under the event kind both output words come
             // out as 0.
             Click(d, D::kIdcKindAlarm);
             Click(d, D::kIdcOutputCheck + D::kAreaA);
             Type(d, D::kIdcOutputOnEdit, "5");
             Type(d, D::kIdcOutputOnEdit + 1, "10");
         },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v2, 1);
             EXPECT_EQ(v.v12, 0x0F0502u);
             // An output with no check gives 0 for the whole word, its times included.
             EXPECT_EQ(v.v13, 0u);
             EXPECT_EQ(card[83], 1);
             EXPECT_EQ(card[318], 0x02);
             EXPECT_EQ(card[319], 5);
             EXPECT_EQ(card[320], 15);
         }},
        {"output 2 of area B and the key-off check", [](DctDetectionValues& v) { v.v2 = 1; },
         [](D& d) {
             Click(d, D::kIdcOutputCheck + 3 + D::kAreaB);
             Click(d, D::kIdcOutputCheck + 3 + D::kKeyOff);
             // ON and OFF edits come in pairs here too, so offset 2 is the ON time of output 2.
             // OFF stays 0, which makes the total equal to ON: 0x070705.
             Type(d, D::kIdcOutputOnEdit + 2, "7");
         },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v13, 0x070705u);
             EXPECT_EQ(card[321], 0x05);
             EXPECT_EQ(card[322], 7);
         }},
        {"event trigger gives no output words",
         [](DctDetectionValues& v) {
             v.v2 = 1;
             v.v12 = 0x0F0502;
             v.v13 = 0x0F0504;
         },
         [](D& d) { Click(d, D::kIdcKindEvent); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v2, 0);
             EXPECT_EQ(v.v12, 0u);
             EXPECT_EQ(v.v13, 0u);
             // The six bytes of both outputs are joined with or, so one stray bit in any of them
             // fails the check.
             EXPECT_EQ(card[318] | card[319] | card[320] | card[321] | card[322] | card[323], 0);
         }},
        {"area A at 4 m", [](DctDetectionValues&) {}, [](D& d) { Type(d, D::kIdcMetresAEdit, "4"); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             // The circle of 448 cm at 200 cm: 65.94 degrees.
             EXPECT_EQ(v.v7, D::CircleFromDistance(200, 448));
             // The circle is a whole 16-bit number, so a centimetre is lost on the way back: 448
             // becomes 447, and less 48 that is 399. Rounded to metres it still shows as 4.
             EXPECT_EQ(D::DistanceFromCircle(200, v.v7) - 48, 399);
             EXPECT_EQ(Word(card, 302), v.v7);
             EXPECT_EQ(v.v8, FactoryValues().v8);
         }},
        {"area B at 1 m", [](DctDetectionValues&) {}, [](D& d) { Type(d, D::kIdcMetresBEdit, "1"); },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             EXPECT_EQ(v.v8, D::CircleFromDistance(200, 148));
             EXPECT_EQ(Word(card, 304), v.v8);
         }},
        {"area A louder, as a melody", [](DctDetectionValues&) {},
         [](D& d) {
             // Position 5 is volume 6, which ends up in the top digit of the word. The sound is
             // changed second and must leave that volume alone.
             Choose(d, D::kIdcVolume + D::kAreaA, 5);
             Choose(d, D::kIdcSound + D::kAreaA, kSoundMelodyA);
         },
         [](const DctDetectionValues& v, const std::array<BYTE, 512>& card) {
             // ON 1 s of ピー becomes 3 s of the melody, kept as a field of 1.
             EXPECT_EQ(v.v9, 0x62103015u);
             // The sound number is position 4 plus 1. The byte after it holds the field 1, for 3
             // s, and the third the total of 3 s.
             EXPECT_EQ(card[310], 5);
             EXPECT_EQ(card[311], 1);
             EXPECT_EQ(card[312], 3);
             EXPECT_EQ(card[326], 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DctDetectionValues in = FactoryValues();
        c.start(in);
        DctDetectionValues out;
        ASSERT_EQ(Run(in, c.act, out), IDOK);
        c.expect(out, CardBytesOf(out));
    }
}

TEST_F(DctDialog, SoundChangesMoveTheOnTime) {
    struct Case {
        const char* what;
        int group;
        int fromSound;
        int on;
        int off;
        int toSound;
        // The beep stops at 85 because three counts a second fill the eight-bit field at 255. For
        // the key-off melody 30 s would become 90 s, but 255 / 3 = 85 goes down to a multiple of
        // three, 84.
        int expectOn;
        int expectOff;
    };
    const Case cases[] = {
        {"a tone becomes a melody: three times", D::kAreaA, kSoundPee, 5, 200, kSoundMelodyA, 15, 200},
        // 15 s does not fit beside 250 s; the 5 s left are kept as the melody's 3 s.
        {"a melody beside a long OFF time", D::kAreaA, kSoundPee, 5, 250, kSoundMelodyA, 3, 250},
        {"a melody becomes a tone: a third", D::kAreaB, kSoundMelodyA, 15, 200, kSoundPee, 5, 200},
        {"the repeated beep tops at 85 s", D::kAreaA, kSoundPee, 100, 0, kSoundPupupu, 85, 0},
        {"the key-off melody tops at a third of what is left", D::kKeyOff, kSoundPee, 30, 0, kSoundMelodyA,
         84, 0},
        {"one melody for another keeps the time", D::kAreaA, kSoundMelodyA, 30, 6, kSoundMelodyA + 1, 30, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DctDetectionValues in = FactoryValues();
        // Turns the key-off alarm on, so that group 2 can be tested like the other two, whose
        // alarms the factory values already have on.
        in.v4 |= 1u << 7;
        // The pointers lead into in, so the assignment below changes the word of the case's own
        // group and leaves the other two at factory values.
        DWORD* words[3] = {&in.v9, &in.v10, &in.v11};
        *words[c.group] = AlarmWord(c.fromSound, c.on, c.off);
        int on = 0;
        int off = 0;
        DctDetectionValues out;
        ASSERT_EQ(Run(
                      in,
                      [&](D& d) {
                          Choose(d, D::kIdcSound + c.group, c.toSound);
                          on = Number(d, D::kIdcAlarmOnEdit + 2 * c.group);
                          off = Number(d, D::kIdcAlarmOnEdit + 2 * c.group + 1);
                      },
                      out),
                  IDOK);
        EXPECT_EQ(on, c.expectOn);
        EXPECT_EQ(off, c.expectOff);
        const DWORD word = *(c.group == 0 ? &out.v9 : c.group == 1 ? &out.v10 : &out.v11);
        // The expected word is built with the same default volume as the starting one, so this
        // also checks that a change of sound keeps the volume.
        EXPECT_EQ(word, AlarmWord(c.toSound, c.expectOn, c.expectOff));
    }
}

// The steps share one open dialog and each starts where the last one ended: 15, 18, 12, 9, 9, 252,
// 3. Moving or removing a step changes what the later ones should give.
TEST_F(DctDialog, MelodyOnTimesStepByThreeAndTypedOnesGoDownToAMultipleOfThree) {
    struct Step {
        const char* what;
        std::function<void(D&)> act;
        int expectOn;
    };
    DctDetectionValues in = FactoryValues();
    in.v9 = AlarmWord(kSoundMelodyA, 15, 0);
    const Step steps[] = {
        {"arrow up", [](D& d) { Arrow(d, D::kIdcAlarmOnSpin, true); }, 18},
        {"arrow down twice",
         [](D& d) {
             Arrow(d, D::kIdcAlarmOnSpin, false);
             Arrow(d, D::kIdcAlarmOnSpin, false);
         },
         12},
        {"typed 10", [](D& d) { Type(d, D::kIdcAlarmOnEdit, "10"); }, 9},
        {"typed 2 lies below the range", [](D& d) { Type(d, D::kIdcAlarmOnEdit, "2"); }, 9},
        {"typed 254", [](D& d) { Type(d, D::kIdcAlarmOnEdit, "254"); }, 252},
        {"typed 3 then down",
         [](D& d) {
             Type(d, D::kIdcAlarmOnEdit, "3");
             Arrow(d, D::kIdcAlarmOnSpin, false);
         },
         3},
    };
    std::vector<int> seen;
    DctDetectionValues out;
    ASSERT_EQ(Run(
                  in,
                  [&](D& d) {
                      for (const Step& s : steps) {
                          s.act(d);
                          // Reads the position the spin control has accepted, not the typed text,
                          // which is how a refused entry becomes visible: after typing 2 it is
                          // still 9.
                          seen.push_back(SpinPos(d, D::kIdcAlarmOnSpin));
                      }
                      // A single tone steps by one second.
                      Choose(d, D::kIdcSound, kSoundPee);
                      // The melody stood at 3 s, which the change to a single tone turns into 1 s;
                      // one step up then gives the 2 s checked at the end.
                      Arrow(d, D::kIdcAlarmOnSpin, true);
                      seen.push_back(SpinPos(d, D::kIdcAlarmOnSpin));
                  },
                  out),
              IDOK);
    // Guards the loop below, which indexes seen by the number of steps; the one extra entry is the
    // single tone.
    ASSERT_EQ(seen.size(), std::size(steps) + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(seen[i], steps[i].expectOn) << steps[i].what;
    }
    EXPECT_EQ(seen.back(), 2);
    EXPECT_EQ(out.v9, AlarmWord(kSoundPee, 2, 0));
}

TEST_F(DctDialog, OnAndOffTimesShareTwoHundredAndFiftyFiveSeconds) {
    DctDetectionValues in = FactoryValues();
    in.v2 = 1;
    // Starts output 1 with ON 5 s and a total of 15 s, hence OFF 10 s.
    in.v12 = 0x0F0502;
    DctDetectionValues out;
    std::array<int, 4> seen{};
    ASSERT_EQ(Run(
                  in,
                  [&](D& d) {
                      Type(d, D::kIdcAlarmOnEdit, "200");
                      // OFF may go up to 55 now: 100 is refused, 55 is taken.
                      Type(d, D::kIdcAlarmOnEdit + 1, "100");
                      // The refused 100 leaves the factory OFF time of 0 in place; it is not cut
                      // down to 55.
                      seen[0] = SpinPos(d, D::kIdcAlarmOnSpin + 1);
                      Type(d, D::kIdcAlarmOnEdit + 1, "55");
                      seen[1] = SpinPos(d, D::kIdcAlarmOnSpin + 1);
                      Type(d, D::kIdcOutputOnEdit + 1, "250");
                      // With OFF at 250 s, ON may be 5 s at most, so 9 is refused and the 5 s
                      // stay. The word then holds the full total, 0xFF.
                      Type(d, D::kIdcOutputOnEdit, "9");
                      seen[2] = SpinPos(d, D::kIdcOutputOnSpin);
                      Type(d, D::kIdcOutputOnEdit, "5");
                      seen[3] = SpinPos(d, D::kIdcOutputOnSpin);
                  },
                  out),
              IDOK);
    EXPECT_EQ(seen, (std::array<int, 4>{0, 55, 5, 5}));
    EXPECT_EQ(out.v9, AlarmWord(kSoundPee, 200, 55));
    EXPECT_EQ(out.v12, 0xFF0502u);
}

// Switching the detection off empties and disables the key-off group, and switching it on again
// brings back its alarm and sound but not its output check.
TEST_F(DctDialog, DriverDetectionOffAndOnAgain) {
    DctDetectionValues in = FactoryValues();
    in.v2 = 1;
    in.v4 = 0x300 | 1u << 7;
    in.v11 = AlarmWord(kSoundMelodyA + 1, 9, 20, 4);
    in.v12 = 0x0F0501; // key-off on output 1
    struct Seen {
        bool soundEnabled;
        int soundCount;
        bool actionsEnabled;
        bool checkEnabled;
        bool checked;
        int sound;
    };
    const auto look = [](D& d) {
        // The cast is needed for GetCount and GetCurSel, which belong to the combo box and not to
        // the general window that GetDlgItem returns.
        auto* sound = dynamic_cast<CComboBox*>(d.GetDlgItem(D::kIdcSound + D::kKeyOff));
        return Seen{IsEnabled(d, D::kIdcSound + D::kKeyOff),
                    sound->GetCount(),
                    IsEnabled(d, D::kIdcAction + D::kKeyOff) &&
                        IsEnabled(d, D::kIdcAction + 3 + D::kKeyOff) &&
                        IsEnabled(d, D::kIdcAction + 6 + D::kKeyOff),
                    IsEnabled(d, D::kIdcOutputCheck + D::kKeyOff),
                    IsChecked(d, D::kIdcOutputCheck + D::kKeyOff),
                    sound->GetCurSel()};
    };
    Seen off{};
    Seen on{};
    DctDetectionValues out;
    ASSERT_EQ(Run(
                  in,
                  [&](D& d) {
                      // Melody position 5 with ON 9, OFF 20 and volume 4 has to survive from here
                      // until the detection is back on.
                      Click(d, D::kIdcDriverOff);
                      off = look(d);
                      // Twice off keeps what the group held.
                      Click(d, D::kIdcDriverOff);
                      Click(d, D::kIdcDriverRiding);
                      on = look(d);
                  },
                  out),
              IDOK);
    EXPECT_FALSE(off.soundEnabled);
    // While the detection is off the sound list is cut down to one entry, so the old selection
    // cannot be read from the list and must be remembered elsewhere.
    EXPECT_EQ(off.soundCount, 1);
    EXPECT_FALSE(off.actionsEnabled);
    EXPECT_FALSE(off.checkEnabled);
    EXPECT_FALSE(off.checked);
    EXPECT_TRUE(on.soundEnabled);
    EXPECT_EQ(on.sound, kSoundMelodyA + 1);
    EXPECT_TRUE(on.actionsEnabled);
    EXPECT_TRUE(on.checkEnabled);
    EXPECT_FALSE(on.checked);
    EXPECT_EQ(out.v3, 15);
    // Bit 7 is back. Left off, the same starting alarm would end as 0x300, as the card byte test
    // shows.
    EXPECT_EQ(out.v4, 0x380u);
    EXPECT_EQ(out.v11, in.v11);
    // The key-off check went with the driver detection.
    EXPECT_EQ(out.v12, 0u);
}

TEST_F(DctDialog, ExternalOutputChoicesAndChecksFollowEachOther) {
    DctDetectionValues in = FactoryValues();
    in.v2 = 1;
    // Driver detection is on, for without it the key-off controls used below would be disabled.
    in.v3 = 7;
    std::vector<std::array<bool, 6>> checks;
    std::vector<int> choicesOfA;
    // Adds one record for each call, so the order of the calls below must match the order of the
    // expected lists.
    const auto look = [&](D& d) {
        std::array<bool, 6> c{};
        for (int i = 0; i < 6; ++i) {
            c[static_cast<std::size_t>(i)] = IsChecked(d, D::kIdcOutputCheck + i);
        }
        checks.push_back(c);
        choicesOfA.push_back(Selected(d, D::kIdcAction + 6 + D::kAreaA));
    };
    DctDetectionValues out;
    ASSERT_EQ(Run(
                  in,
                  [&](D& d) {
                      Choose(d, D::kIdcAction + 6 + D::kAreaA, D::kOn); // output 1 is free
                      look(d);
                      // Choosing on looks for an output without any check, output 1 first. Boxes
                      // clicked by hand have no such limit, which is why area A can later join
                      // area B on output 2.
                      Choose(d, D::kIdcAction + 6 + D::kAreaB, D::kOn); // output 1 has A: output 2
                      look(d);
                      Choose(d, D::kIdcAction + 6 + D::kKeyOff, D::kOn); // neither is free
                      look(d);
                      Choose(d, D::kIdcAction + 6 + D::kAreaA, D::kOff); // off on both
                      look(d);
                      Click(d, D::kIdcOutputCheck + 3 + D::kAreaA); // checked: the choice is on
                      look(d);
                      Click(d, D::kIdcOutputCheck + 3 + D::kAreaA); // cleared on both: off
                      look(d);
                  },
                  out),
              IDOK);
    const std::vector<std::array<bool, 6>> expected = {
        {true, false, false, false, false, false}, {true, false, false, false, true, false},
        {true, false, false, false, true, false},  {false, false, false, false, true, false},
        {false, false, false, true, true, false},  {false, false, false, false, true, false},
    };
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(choicesOfA, (std::vector<int>{0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(out.v12, 0u);
    // Area B's check in bit 2 is what remains, with ON 1 s and OFF 0 s, so both time bytes are 1.
    EXPECT_EQ(out.v13, 0x010100u | 1u << 2);
}

TEST_F(DctDialog, CancelAsksOnlyWhenAnAlarmOrOutputWordChanged) {
    struct Case {
        const char* what;
        std::function<void(D&)> act;
        // Expected to be true for changes to alarm or output words alone; the event, distance and
        // driver settings are given up without a question.
        bool asks;
    };
    const Case cases[] = {
        {"nothing", [](D&) {}, false},
        {"actions and distances alone",
         [](D& d) {
             Choose(d, D::kIdcAction + 3, D::kOn);
             Type(d, D::kIdcMetresAEdit, "5");
             Click(d, D::kIdcDriverRiding);
         },
         false},
        {"an ON time", [](D& d) { Type(d, D::kIdcAlarmOnEdit, "9"); }, true},
        {"a volume", [](D& d) { Choose(d, D::kIdcVolume + 1, 0); }, true},
        {"an output check",
         [](D& d) {
             Click(d, D::kIdcKindAlarm);
             // Box 4 is area B on output 2. Together with the alarm kind it gives that output a
             // word where there was none before.
             Click(d, D::kIdcOutputCheck + 4);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Yes lets the Cancel go through, so the result is IDCANCEL whether or not a question was
        // asked, and the number of recorded texts tells the two apart.
        Answers answers({IDYES});
        DctDetectionValues out;
        EXPECT_EQ(Run(FactoryValues(), c.act, out, IDCANCEL), IDCANCEL);
        EXPECT_EQ(answers.Texts().size(), c.asks ? 1u : 0u);
    }
}

TEST_F(DctDialog, NoToTheCancelQuestionKeepsTheDialogOpen) {
    Answers answers({IDNO, IDYES});
    D dlg;
    dlg.SetSource(nullptr, nullptr, D::kNoReference, 0, 0, nullptr, 0);
    dlg.SetDetectionValues(FactoryValues());
    bool openAfterNo = false;
    // Run presses one button at the end, but this test needs Cancel twice with a look at the
    // dialog in between, so it scripts the steps itself.
    Script({[](CDialog& open) {
                Type(open, D::kIdcAlarmOnEdit, "4");
                // Posting lets this step return before the dialog handles Cancel and opens its
                // question.
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return true;
            },
            [&](CDialog& open) {
                // Until the question's text is recorded, the step reports that it is not done yet;
                // otherwise the second Cancel could be sent before the first was answered.
                if (answers.Texts().empty()) {
                    return false;
                }
                // Comparing addresses shows that the dialog still open is the very one that was
                // refused its Cancel, and not another window.
                openAfterNo = &open == &dlg;
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return true;
            }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(answers.Texts().size(), 2u);
    EXPECT_EQ(answers.Texts()[0], "設定が変更されています。内容を保存せずに終了してよろしいですか？");
}

TEST_F(DctDialog, CirclesBeyondTheTableAndNearTheCamera) {
    struct Case {
        const char* what;
        WORD stored;
        // The distance without the limits of the metres control: 1214 cm shows there as 5 m, the
        // top of its range, and 0 cm as 1 m, the bottom.
        int shownCm;
        WORD display;
        int metresShown;
    };
    const Case cases[] = {
        // Beyond 81 degrees a circle is drawn as stored; it stands for 1262 - 48 cm.
        {"60000", 60000, 1214, 60000, 5},
        // A circle for 30 cm lies nearer than the 48 cm taken off: 0 cm, never a wrapped number.
        {"30 cm", D::CircleFromDistance(200, 30), 0, D::CircleFromDistance(200, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DctDetectionValues in = FactoryValues();
        in.v7 = c.stored;
        // Starts at -1 because 0 is a valid answer in the second case and must not pass by
        // accident.
        int shown = -1;
        WORD display = 0;
        int metres = 0;
        DctDetectionValues out;
        ASSERT_EQ(Run(
                      in,
                      [&](D& d) {
                          shown = d.GetShownDistance(D::kAreaA);
                          display = d.GetDisplayCircle(D::kAreaA);
                          metres = Number(d, D::kIdcMetresAEdit);
                      },
                      out),
                  IDOK);
        EXPECT_EQ(shown, c.shownCm);
        EXPECT_EQ(display, c.display);
        EXPECT_EQ(metres, c.metresShown);
        // The stored circle comes back untouched, although the metres shown cannot express it.
        EXPECT_EQ(out.v7, c.stored);
    }
    // A new height keeps the near circle near: the 48 cm circle at 250 cm.
    DctDetectionValues in = FactoryValues();
    in.v7 = D::CircleFromDistance(200, 30);
    DctDetectionValues out;
    ASSERT_EQ(Run(
                  in, [](D& d) { Type(d, D::kIdcHeightEdit, "250"); }, out),
              IDOK);
    EXPECT_EQ(out.height, 250);
    // The new circle comes from the 0 cm the old one stood for plus the 48 cm, not from the 1 m in
    // the control, which would have meant 148 cm.
    EXPECT_EQ(out.v7, D::CircleFromDistance(250, 48));
    EXPECT_EQ(out.v8, D::CircleFromDistance(250, 300 + 48));
}

TEST_F(DctDialog, TheDriverAreaIsFittedWhenTheCardsRecordingsWereRead) {
    DctDetectionValues in = FactoryValues();
    // Each word packs a corner of the drawn rectangle, x in the low half and y in the high half;
    // this one is the left and top corner, the next one the right and bottom.
    in.v14 = 30000u | 30000u << 16;
    in.v15 = 31000u | 31000u << 16;
    // The flag travels through Run to SetSource, and nothing is touched in the dialog, so any
    // difference between the two rounds comes from the flag.
    for (BYTE read : {0, 1}) {
        DctDetectionValues out;
        ASSERT_EQ(Run(
                      in, [](D&) {}, out, IDOK, read),
                  IDOK);
        EXPECT_EQ(out.v14, in.v14);
        EXPECT_EQ(out.v15, in.v15);
        if (read != 0) {
            // The drawn rectangle lies to the upper left of the picture's centre, so its left and
            // top edges move outwards, from 30000 to 27723 and 25080, while the right and bottom
            // edges stay at 31000.
            EXPECT_EQ(out.v5, 27723u | 25080u << 16);
            EXPECT_EQ(out.v6, 31000u | 31000u << 16);
        } else {
            EXPECT_EQ(out.v5, in.v5);
            EXPECT_EQ(out.v6, in.v6);
        }
    }
}

} // namespace

} // namespace dct_cfg_dlg_tests
