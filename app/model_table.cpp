#include "app/model_table.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace {

using S = ModelSeries;

// Sorted by command. The codes of the models from 15 on are the feature masks that the card's
// format block stores beside its model id; only the older models 5 to 8, 13 and 14 carry 0x100.
constexpr std::array<ModelEntry, 44> kModels{{
    {400, 15, "ZMQ-15", S::ZMQ, 0x245},   {401, 16, "ZMQ-16", S::ZMQ, 0x40},
    {402, 17, "VT-17", S::VT, 0x445},     {403, 18, "VT-18", S::VT, 0x645},
    {404, 19, "VT-19", S::VT, 0x4441},    {405, 20, "VT-20", S::VT, 0x4445},
    {406, 21, "VT-21", S::VT, 0x464D},    {407, 23, "VT-23", S::VT, 0x441},
    {408, 24, "VT-24", S::VT, 0x445},     {409, 25, "VT-25", S::VT, 0x645},
    {410, 26, "VT-26", S::VT, 0x64D},     {411, 5, "VT-05", S::VT, 0x501},
    {412, 6, "VT-06", S::VT, 0x505},      {413, 7, "VT-07", S::VT, 0x705},
    {414, 8, "VT-08", S::VT, 0x70D},      {415, 13, "VT-13", S::VT, 0x545},
    {416, 14, "VT-14", S::VT, 0x745},     {417, 22, "PX-22", S::PX, 0x840},
    {418, 27, "VT-27", S::VT, 0x4441},    {419, 28, "VT-28", S::VT, 0x4445},
    {420, 29, "VT-29", S::VT, 0x14645},   {421, 30, "VT-30", S::VT, 0x464D},
    {422, 31, "WLM-31", S::WLM, 0x5A53},  {423, 32, "PX-32", S::PX, 0x840},
    {424, 33, "PX-33", S::PX, 0x840},     {425, 34, "WLM-34", S::WLM, 0x5A53},
    {426, 38, "VT-38", S::VT, 0x464D},    {428, 35, "JX-35", S::JX, 0x6445},
    {429, 45, "JX-45", S::JX, 0x64C5},    {435, 43, "RK-43", S::RK, 0x74C5},
    {438, 51, "VT-51", S::VT, 0x74C5},    {441, 48, "HW-48", S::HW, 0x64C5},
    {442, 49, "JX-49", S::JX, 0x164C5},   {443, 52, "WLM-52", S::WLM, 0x5ADB},
    {444, 53, "WLM-53", S::WLM, 0x5ADB},  {445, 54, "VT-54", S::VT, 0x4441},
    {446, 55, "VT-55", S::VT, 0x4445},    {447, 56, "VT-56", S::VT, 0x14645},
    {449, 58, "VT-58", S::VT, 0x14647},   {450, 59, "VT-59", S::VT, 0x464F},
    {451, 60, "GNT-60", S::GNT, 0x16CC5}, {453, 62, "WLM-62", S::WLM, 0x5ADB},
    {454, 63, "WLM-63", S::WLM, 0x5ADB},  {455, 64, "JX-64", S::JX, 0x16CC5},
}};

constexpr std::array<UINT, 26> kVtMenu{402, 403, 404, 405, 406, 411, 412, 413, 414, 415, 416, 407, 408,
                                       409, 410, 418, 419, 420, 421, 445, 446, 447, 426, 438, 449, 450};
constexpr std::array<UINT, 1> kRkMenu{435};
constexpr std::array<UINT, 6> kWlmMenu{422, 425, 443, 444, 453, 454};
constexpr std::array<UINT, 3> kPxMenu{417, 423, 424};
constexpr std::array<UINT, 2> kZmqMenu{400, 401};
constexpr std::array<UINT, 4> kJxMenu{428, 429, 442, 455};
constexpr std::array<UINT, 1> kHwMenu{441};
constexpr std::array<UINT, 1> kGntMenu{451};

constexpr const char* kProductName = "Corvane";

} // namespace

std::span<const ModelEntry> CModelTable::All() {
    return kModels;
}

const ModelEntry* CModelTable::ByCommand(UINT command) {
    const auto it = std::find_if(kModels.begin(), kModels.end(),
                                 [command](const ModelEntry& e) { return e.command == command; });
    return it == kModels.end() ? nullptr : &*it;
}

const ModelEntry* CModelTable::ByNumber(int number) {
    const auto it = std::find_if(kModels.begin(), kModels.end(),
                                 [number](const ModelEntry& e) { return e.number == number; });
    return it == kModels.end() ? nullptr : &*it;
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
    switch (series) {
    case S::VT:
        return kVtMenu;
    case S::RK:
        return kRkMenu;
    case S::WLM:
        return kWlmMenu;
    case S::PX:
        return kPxMenu;
    case S::ZMQ:
        return kZmqMenu;
    case S::JX:
        return kJxMenu;
    case S::HW:
        return kHwMenu;
    case S::GNT:
        return kGntMenu;
    }
    return {};
}

CString CModelTable::Caption(int number) {
    CString caption(kProductName);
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

bool InRanges(int model, std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [first, last] : ranges) {
        if (model >= first && model <= last) {
            return true;
        }
    }
    return false;
}

bool IsOlderGroup(int model) {
    return InRanges(model, {{5, 8}, {13, 14}}) || model == CModelTable::kVt06Or07;
}

} // namespace

bool CModelTable::MayEditSettingsOf(int cardModel, int chosenModel) {
    if (chosenModel == kNoModel || (ByNumber(chosenModel) == nullptr && chosenModel != kVt06Or07)) {
        return true;
    }
    const int c = chosenModel;
    if (IsOlderGroup(cardModel)) {
        return IsOlderGroup(c);
    }
    const std::initializer_list<std::pair<int, int>> firstFamily = {{15, 18}, {22, 26}, {32, 33}};
    if (InRanges(cardModel, firstFamily)) {
        return InRanges(c, firstFamily);
    }
    const std::initializer_list<std::pair<int, int>> mcJx = {{19, 21}, {27, 31}, {34, 35}, {38, 38}, {45, 45},
                                                             {48, 49}, {54, 56}, {60, 60}, {64, 64}};
    if (InRanges(cardModel, mcJx)) {
        return InRanges(c, mcJx);
    }
    if (cardModel == 43 || cardModel == 51) {
        return c == 43 || c == 51;
    }
    if (InRanges(cardModel, {{52, 53}, {58, 59}, {62, 63}})) {
        return InRanges(c, {{38, 38}, {48, 48}, {52, 56}, {58, 59}, {62, 63}});
    }
    if (cardModel == -2) {
        return c != 51;
    }
    return true;
}
