#include "records/event_labels.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct LabelCase {
    DWORD word;
    const char* labels; // UTF-8
    BYTE code;
};

// Bit order and priority differ: the key-left-on label follows the area labels, and the
// numbered trigger outranks the ACC switch, the areas and the key-left-on bit.
const LabelCase kCases[] = {
    {0x0, "", 0},
    {0x1, "[衝撃]", 1},
    {0x5, "[衝撃], [急ハンドル]", 1},
    {0x60, "[急発進], [急ブレーキ]", 7},
    {0x42, "[急発進/急ブレーキ], [急ブレーキ]", 8},
    {0x700000, "[エリアA検知], [エリアB検知], [キーOFF忘れ]", 20},
    {0x100000, "[キーOFF忘れ]", 19},
    {0x300000, "[エリアA検知], [キーOFF忘れ]", 20},
    {0x8080000, "[ACCスイッチ], [15]", 254},
    {0x38000000, "[12]", 254},
    {0xF8000000, "[0]", 254},
    {0x480, "", 0},
    {0x10 | 0x100 | 0x200, "[ワンタッチ], [外部トリガ1], [外部トリガ2]", 6},
    {0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000, "[近接近], [弱衝撃], [強衝撃], [傾斜], [ドア開]", 10},
    {0x20000 | 0x40000, "[わき見], [居眠り]", 16},
    {0x8 | 0x200, "[急旋回], [外部トリガ2]", 5},
};

TEST(EventLabels, LabelsAndCodeOfEachWord) {
    for (const LabelCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
        EXPECT_EQ(FormatEventFlagLabels(c.word).ToUtf8(), std::string(c.labels));
        EXPECT_EQ(GetEventTypeCode(c.word), c.code);
    }
}

// The recordings' labels (the frame decoder's) and the history records' (the sequence's) for one
// word: the history names no numbered trigger.
TEST(EventLabels, RecordingAndHistoryLabels) {
    struct Case {
        DWORD word;
        const char* recording;
        const char* history;
    } const cases[] = {
        {0x0, "", ""},
        {0x3, "[衝撃], [急発進/急ブレーキ]", "[衝撃], [急発進/急ブレーキ]"},
        {0x40000, "[居眠り]", "[居眠り]"},
        {0x60000, "[わき見], [居眠り]", "[わき見], [居眠り]"},
        {0x300000, "[エリアA検知], [キーOFF忘れ]", "[エリアA検知], [キーOFF忘れ]"},
        {0x8000000, "[15]", ""},
        {0x8000001, "[衝撃], [15]", "[衝撃]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
        EXPECT_EQ(FormatEventFlagLabels(c.word).ToUtf8(), c.recording);
        EXPECT_EQ(FormatNamedEventLabels(c.word).ToUtf8(), c.history);
    }
}

// Both forms of the word carry the number: with the numbered trigger bit in the top four bits
// (which then win over whatever bits 12 to 15 hold), without it in the high half of the second
// trigger byte (a frame block's own trigger bytes), both counted down from 15.
TEST(EventLabels, TriggerNumberOfEachWordForm) {
    struct Case {
        DWORD word;
        BYTE number;
    } const cases[] = {
        {0x08000000, 15}, {0x38000000, 12}, {0xF8000000, 0},  {0x7800F000, 8},
        {0x0800A000, 15}, {0x08080001, 15}, {0x0, 15},        {0x3000, 12},
        {0xF000, 0},      {0x0F00, 15},     {0x30001000, 14}, {0xF00F3FFF, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
        EXPECT_EQ(TriggerNumberOf(c.word), c.number);
    }
}

TEST(EventLabels, NamesAreCodePage932WithoutBrackets) {
    const auto names = EventTriggerNames();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front().bit, 0x1u);
    EXPECT_EQ(names.front().name, CString("\x8F\xD5\x8C\x82")); // 衝撃 in code page 932
    EXPECT_EQ(names.back().bit, 0x100000u);
    EXPECT_EQ(names.back().name.ToUtf8(), "キーOFF忘れ");
}

} // namespace
