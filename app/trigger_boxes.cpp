/*
 * Turns a model and the trigger bits found in its recordings into a list of check boxes, places
 * them, and turns their ticks back into a filter mask. The box list is the shared key: position k
 * in it selects both the entry of checked and the rectangle, so the same list must serve from
 * layout to mask. Models with numbered triggers take their own branch in checking, masking and
 * placement.
 */
#include "app/trigger_boxes.h"

#include "cardformat/recorder_models.h"

namespace {

constexpr TriggerBox kShock{"衝撃", 0x1};
constexpr TriggerBox kStartOrBrake{"急発進/急ブレーキ", 0x2};
constexpr TriggerBox kSteering{"急ハンドル", 0x4};
constexpr TriggerBox kTurn{"急旋回", 0x8};
constexpr TriggerBox kOneTouch{"ワンタッチ", 0x10};
constexpr TriggerBox kSuddenStart{"急発進", 0x20};
constexpr TriggerBox kSuddenBrake{"急ブレーキ", 0x40};
constexpr TriggerBox kExternal1{"外部トリガ1", 0x100};
constexpr TriggerBox kExternal2{"外部トリガ2", 0x200};
constexpr TriggerBox kInattention{"わき見", 0x20000};
constexpr TriggerBox kDrowsiness{"居眠り", 0x40000};
constexpr TriggerBox kAccSwitch{"ACCスイッチ", 0x80000};
constexpr TriggerBox kKeyLeftOn{"キーOFF忘れ", 0x100000};
constexpr TriggerBox kAreaA{"エリアA検知", 0x200000};
constexpr TriggerBox kAreaB{"エリアB検知", 0x400000};
constexpr TriggerBox kEvent{"イベント", 0x800000};

constexpr const char* kNumbers[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"};

} // namespace

std::vector<TriggerBox> TriggerBoxesForModel(int model, DWORD presentBits) {
    std::vector<TriggerBox> boxes;
    auto optional = [&](DWORD condition, const TriggerBox& box) {
        if ((presentBits & condition) != 0) {
            boxes.push_back(box);
        }
    };
    switch (TriggerBoxSetOf(model)) {
    case TriggerBoxSet::oneTouchOnly:
        boxes = {kOneTouch};
        break;
    case TriggerBoxSet::none:
        // Leaves before the common last step, so this set stays empty even when bit 0x800000 is
        // present.
        return boxes;
    case TriggerBoxSet::withExternal1:
        boxes = {kShock, kStartOrBrake, kSteering, kOneTouch, kExternal1};
        break;
    case TriggerBoxSet::numbered:
        for (const char* number : kNumbers) {
            // Bit 0 means that such a box cannot clear anything in the mask by itself.
            boxes.push_back({number, 0});
        }
        break;
    case TriggerBoxSet::wlmEarly:
        boxes = {kShock, kStartOrBrake, kSteering, kTurn, kExternal2};
        optional(0x10, kOneTouch);
        break;
    case TriggerBoxSet::external1Only:
        boxes = {kExternal1};
        break;
    case TriggerBoxSet::splitBrakeExternal1:
        boxes = {kShock, kSuddenStart, kSuddenBrake, kSteering, kOneTouch, kExternal1};
        break;
    case TriggerBoxSet::splitBrake:
        boxes = {kShock, kSuddenStart, kSuddenBrake, kSteering, kOneTouch};
        break;
    case TriggerBoxSet::wlmLater:
        boxes = {kShock, kSuddenStart, kSuddenBrake, kSteering, kTurn};
        optional(0x100, kExternal1);
        optional(0x200, kExternal2);
        optional(0x10, kOneTouch);
        optional(0x80000, kAccSwitch);
        // Any one of the bits 0x100000, 0x200000 and 0x400000 brings in all three boxes.
        if ((presentBits & 0x700000) != 0) {
            boxes.push_back(kKeyLeftOn);
            boxes.push_back(kAreaA);
            boxes.push_back(kAreaB);
        }
        break;
    case TriggerBoxSet::driverWatch:
        boxes = {kShock, kSuddenStart, kSuddenBrake, kSteering, kOneTouch};
        optional(0x20000, kInattention);
        optional(0x40000, kDrowsiness);
        break;
    case TriggerBoxSet::common:
        boxes = {kShock, kStartOrBrake, kSteering, kOneTouch};
        break;
    }
    // Reached by the numbered set too, where this box comes 23rd, after "0" to "21".
    optional(0x800000, kEvent);
    return boxes;
}

bool TriggerBoxStartsChecked(int model, const TriggerBox& box, DWORD mask) {
    return !HasNumberedTriggers(model) && (mask & box.bit) != 0;
}

DWORD TriggerMaskFromBoxes(int model, const std::vector<TriggerBox>& boxes, const std::vector<int>& checked) {
    DWORD mask = 0xFFFFFFFF;
    bool allChecked = true;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        // A box beyond the end of checked counts as unchecked.
        const bool on = k < checked.size() && checked[k] != 0;
        allChecked = allChecked && on;
        if (!on) {
            mask &= ~boxes[k].bit;
        }
    }
    // Replaces the mask built above, as boxes with bit 0 left it unchanged. Otherwise the loop's
    // mask stands: with only bit 0x4 unchecked the result is 0x7FFFFFFB.
    if (HasNumberedTriggers(model)) {
        mask = allChecked ? 0xFFFFFFFF : 0;
    }
    return mask & 0x7FFFFFFF;
}

TriggerBoxRect TriggerBoxPlacement(int model, int k) {
    if (HasNumberedTriggers(model)) {
        // Columns of four, filled downwards: k = 5 gives column 1, row 1, so left 120, top 80,
        // right 180, bottom 130.
        const int left = 50 + 70 * (k / 4);
        const int top = 40 + 40 * (k % 4);
        return {left, top, left + 60, top + 50};
    }
    const int top = 40 + 40 * k;
    return {50, top, 470, top + 50};
}

int TriggerDialogHeight(int model, int count) {
    if (count == 0) {
        // No box: the buttons go right below the prompt, as if one box row were there.
        return TriggerBoxPlacement(model, 0).top + 120;
    }
    int lastBottom = TriggerBoxPlacement(model, count - 1).bottom;
    if (HasNumberedTriggers(model)) {
        // The last box may sit high in its column while earlier columns reach further down. With
        // 22 boxes, k = 21 ends at 130; adding 80 gives 210, the bottom of a full column, and the
        // height becomes 330.
        lastBottom += 80;
    }
    return lastBottom + 120;
}
