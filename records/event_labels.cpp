/*
 * Two fixed tables drive the results: one pairs trigger bits with UTF-8 names, the other pairs
 * bits with type codes. The names are converted once into a shared list, which the label functions
 * walk in table order, while the code lookup stops at its first match. Row order is therefore part
 * of the result in both tables.
 */
#include "records/event_labels.h"

#include <array>
#include <vector>

namespace {

struct Utf8Name {
    DWORD bit;
    const char* utf8;
};

constexpr std::array<Utf8Name, 20> kNames = {{
    {0x1, "衝撃"},
    {0x2, "急発進/急ブレーキ"},
    {0x4, "急ハンドル"},
    {0x8, "急旋回"},
    {0x10, "ワンタッチ"},
    {0x20, "急発進"},
    {0x40, "急ブレーキ"},
    {0x100, "外部トリガ1"},
    {0x200, "外部トリガ2"},
    {0x800, "近接近"},
    {0x1000, "弱衝撃"},
    {0x2000, "強衝撃"},
    {0x4000, "傾斜"},
    {0x8000, "ドア開"},
    {0x20000, "わき見"},
    {0x40000, "居眠り"},
    {0x80000, "ACCスイッチ"},
    {0x200000, "エリアA検知"},
    {0x400000, "エリアB検知"},
    {0x100000, "キーOFF忘れ"},
}};

// A bit in an earlier row wins over one in a later row: word 0x22 has bits 0x2 and 0x20 and gets
// code 7, not 2, because the row of 0x20 comes first.
struct CodeRank {
    DWORD bit;
    BYTE code;
};

// The numbered trigger outranks the ACC switch, the area detections and the key-left-on bit.
constexpr std::array<CodeRank, 21> kCodePriority = {{
    {0x1, 1},
    {0x20, 7},
    {0x40, 8},
    {0x2, 2},
    {0x4, 3},
    {0x8, 5},
    {0x10, 6},
    {0x100, 4},
    {0x200, 9},
    {0x800, 10},
    {0x1000, 11},
    {0x2000, 12},
    {0x4000, 13},
    {0x8000, 14},
    {0x20000, 16},
    {0x40000, 17},
    {kNumberedTriggerBit, 254},
    {0x80000, 18},
    {0x200000, 20},
    {0x400000, 21},
    {0x100000, 19},
}};

} // namespace

std::span<const EventTriggerName> EventTriggerNames() {
    // Built on the first call and not changed afterwards, so the returned span stays valid for
    // later callers.
    static const std::vector<EventTriggerName> names = [] {
        std::vector<EventTriggerName> converted;
        for (const Utf8Name& name : kNames) {
            converted.push_back({name.bit, CString::FromUtf8(name.utf8)});
        }
        return converted;
    }();
    return names;
}

CString FormatNamedEventLabels(DWORD word) {
    CString text;
    for (const EventTriggerName& name : EventTriggerNames()) {
        if (word & name.bit) {
            if (!text.IsEmpty()) {
                text += ", ";
            }
            text += "[" + name.name + "]";
        }
    }
    return text;
}

CString FormatEventFlagLabels(DWORD word) {
    CString text = FormatNamedEventLabels(word);
    if (word & kNumberedTriggerBit) {
        if (!text.IsEmpty()) {
            text += ", ";
        }
        // Word 0x38000001 has 3 in its top four bits, so "[12]" follows the label of bit 0x1.
        text += CStringFormat("[%d]", TriggerNumberOf(word));
    }
    return text;
}

BYTE GetEventTypeCode(DWORD word) {
    for (const CodeRank& rank : kCodePriority) {
        if (word & rank.bit) {
            return rank.code;
        }
    }
    return 0;
}
