/*
 * Answers questions about recorder models from two tables derived from RecorderModels(): one
 * sorted by menu command for lookups, one with a command list per series for the submenus. Both
 * are built on first use and not changed afterwards, so the pointers and spans handed out stay
 * valid while the program runs. The functions that take a model code work on its bits alone, and
 * MayEditSettingsOf weighs the edit groups of two model numbers.
 */
#include "app/model_table.h"

#include "cardformat/card_model_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

using S = ModelSeries;

constexpr const char* kProductName = "Corvane";
constexpr int kSeriesCount = 8;

// Every model in the order of its command ids.
const std::vector<ModelEntry>& Entries() {
    static const std::vector<ModelEntry> entries = [] {
        std::vector<ModelEntry> rows;
        for (const RecorderModel& model : RecorderModels()) {
            rows.push_back({model.menuCommand, model.number, model.name, model.series, model.code});
        }
        std::sort(rows.begin(), rows.end(),
                  [](const ModelEntry& a, const ModelEntry& b) { return a.command < b.command; });
        return rows;
    }();
    return entries;
}

// The commands of each series submenu, in the model table's menu order.
const std::array<std::vector<UINT>, kSeriesCount>& Menus() {
    static const std::array<std::vector<UINT>, kSeriesCount> menus = [] {
        std::array<std::vector<UINT>, kSeriesCount> lists;
        for (const RecorderModel& model : RecorderModels()) {
            // The series value is used as an index without a check, so a ModelSeries enumerator
            // beyond the eighth needs a larger kSeriesCount first.
            lists[static_cast<std::size_t>(model.series)].push_back(model.menuCommand);
        }
        return lists;
    }();
    return menus;
}

} // namespace

std::span<const ModelEntry> CModelTable::All() {
    return Entries();
}

const ModelEntry* CModelTable::ByCommand(UINT command) {
    const std::vector<ModelEntry>& entries = Entries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [command](const ModelEntry& e) { return e.command == command; });
    return it == entries.end() ? nullptr : &*it;
}

const ModelEntry* CModelTable::ByNumber(int number) {
    const std::vector<ModelEntry>& entries = Entries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [number](const ModelEntry& e) { return e.number == number; });
    return it == entries.end() ? nullptr : &*it;
}

const char* CModelTable::SeriesName(ModelSeries series) {
    switch (series) {
    case S::VT:
        return "VT";
    case S::RK:
        return "RK";
    case S::WLM:
        return "WLM";
    case S::PX:
        return "PX";
    case S::ZMQ:
        return "ZMQ";
    case S::JX:
        return "JX";
    case S::HW:
        return "HW";
    case S::GNT:
        return "GNT";
    }
    return "";
}

std::span<const UINT> CModelTable::SeriesCommands(ModelSeries series) {
    const auto index = static_cast<std::size_t>(series);
    // A series value outside the array, such as one cast from a stray integer, gives an empty span
    // instead of reading past the end.
    return index < Menus().size() ? std::span<const UINT>(Menus()[index]) : std::span<const UINT>();
}

CString CModelTable::Caption(int number) {
    CString caption(kProductName);
    // Tested before the lookup because kVt06Or07 is a negative int, outside the table's model
    // numbers 5 to 64; ByNumber would leave the caption without brackets.
    if (number == kVt06Or07) {
        caption += "[VT-06/07]";
    } else if (const ModelEntry* entry = ByNumber(number)) {
        caption += "[";
        caption += entry->name;
        caption += "]";
    }
    return caption;
}

AccelLabelSet CModelTable::LabelSet(DWORD code) {
    if ((code & 0x1) == 0) {
        return AccelLabelSet::None;
    }
    // The mask joins the lamp bits 0x38 with bit 0x02. Code 0x0B gives 0x0A and so PG, while 0x09
    // gives 0x08 and so P. Code 0x505 gives 0 and ends at A.
    switch (code & 0x3A) {
    case 0x08:
        return AccelLabelSet::P;
    case 0x0A:
    case 0x12:
    case 0x1A:
        return AccelLabelSet::PG;
    case 0x02:
    case 0x10:
        return AccelLabelSet::T;
    default:
        // Tests the lamp bits alone, so 0x29 and 0x2B both give TWithoutGyro whatever bit 0x02
        // says.
        return (code & 0x38) == 0x28 ? AccelLabelSet::TWithoutGyro : AccelLabelSet::A;
    }
}

int CModelTable::LampVariant(DWORD code) {
    switch (code & 0x38) {
    case 0x08:
        return 1;
    case 0x10:
        return 2;
    case 0x18:
        return 3;
    case 0x20:
        return 4;
    default:
        return 0;
    }
}

namespace {

// The edit group of a card's model number; none for a number without a model. The data set's
// number for a file-layout card that cannot tell VT-06 from VT-07 is of the older group.
std::optional<EditGroup> EditGroupOf(int model) {
    if (model == CModelTable::kVt06Or07) {
        return EditGroup::olderGroup;
    }
    const RecorderModel* row = FindRecorderModel(model);
    return row != nullptr ? std::optional(row->editGroup) : std::nullopt;
}

} // namespace

bool CModelTable::MayEditSettingsOf(int cardModel, int chosenModel) {
    if (chosenModel == kNoModel || (ByNumber(chosenModel) == nullptr && chosenModel != kVt06Or07)) {
        return true;
    }
    // A card of no model has no edit group to compare, so the chosen model's settings family
    // decides; a chosen number without a row passes.
    if (cardModel == kModelNumberNoModel) {
        const RecorderModel* chosen = FindRecorderModel(chosenModel);
        return chosen == nullptr || chosen->cfgFamily != CfgFamily::ns;
    }
    const std::optional<EditGroup> card = EditGroupOf(cardModel);
    if (!card) {
        return true;
    }
    // For this group the chosen model's own flag decides, not equal groups, so a model of another
    // group can be accepted too.
    if (*card == EditGroup::wlmLater) {
        const RecorderModel* chosen = FindRecorderModel(chosenModel);
        return chosen != nullptr && chosen->acceptedByWlmCards;
    }
    // The card's group is known here, so a chosen model without a group compares unequal and is
    // refused.
    return EditGroupOf(chosenModel) == card;
}
