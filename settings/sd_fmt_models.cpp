#include "settings/sd_fmt_models.h"

#include <array>

namespace {

constexpr std::array kModels = {
    SdFormatModel{5, "VT-05", 2, -1, -1},   SdFormatModel{6, "VT-06", 2, -1, -1},
    SdFormatModel{7, "VT-07", 2, -1, -1},   SdFormatModel{8, "VT-08", 2, -1, -1},
    SdFormatModel{13, "VT-13", 2, -1, -1},  SdFormatModel{14, "VT-14", 2, -1, -1},
    SdFormatModel{15, "ZMQ-15", 1, -1, -1}, SdFormatModel{16, "ZMQ-16", 1, -1, -1},
    SdFormatModel{17, "VT-17", 1, -1, -1},  SdFormatModel{18, "VT-18", 1, -1, -1},
    SdFormatModel{19, "VT-19", 1, 1, -1},   SdFormatModel{20, "VT-20", 1, 1, -1},
    SdFormatModel{21, "VT-21", 1, 1, -1},   SdFormatModel{22, "PX-22", 1, -1, -1},
    SdFormatModel{23, "VT-23", 1, -1, -1},  SdFormatModel{24, "VT-24", 1, -1, -1},
    SdFormatModel{25, "VT-25", 1, -1, -1},  SdFormatModel{26, "VT-26", 1, -1, -1},
    SdFormatModel{27, "VT-27", 1, 1, -1},   SdFormatModel{28, "VT-28", 1, 1, -1},
    SdFormatModel{29, "VT-29", 1, 1, -1},   SdFormatModel{30, "VT-30", 1, 1, -1},
    SdFormatModel{31, "WLM-31", 1, 1, -1},  SdFormatModel{32, "PX-32", 1, -1, -1},
    SdFormatModel{33, "PX-33", 1, -1, -1},  SdFormatModel{34, "WLM-34", 1, 1, -1},
    SdFormatModel{35, "JX-35", 1, 1, -1},   SdFormatModel{38, "VT-38", 1, 1, -1},
    SdFormatModel{43, "RK-43", 1, 0, -1},   SdFormatModel{45, "JX-45", 1, 1, -1},
    SdFormatModel{48, "HW-48", 1, 1, 1},    SdFormatModel{49, "JX-49", 1, 1, -1},
    SdFormatModel{51, "VT-51", 1, 0, -1},   SdFormatModel{52, "WLM-52", 1, 1, -1},
    SdFormatModel{53, "WLM-53", 1, 1, -1},  SdFormatModel{54, "VT-54", 1, 1, -1},
    SdFormatModel{55, "VT-55", 1, 1, -1},   SdFormatModel{56, "VT-56", 1, 1, -1},
    SdFormatModel{58, "VT-58", 1, 1, -1},   SdFormatModel{59, "VT-59", 1, 1, -1},
    SdFormatModel{60, "GNT-60", 1, 1, -1},  SdFormatModel{62, "WLM-62", 1, 1, -1},
    SdFormatModel{63, "WLM-63", 1, 1, -1},  SdFormatModel{64, "JX-64", 1, 1, -1},
    SdFormatModel{-2, "未設定", 1, 1, -1},
};

} // namespace

std::optional<SdFormatModel> FindSdFormatModel(int modelNumber) {
    for (const SdFormatModel& model : kModels) {
        if (model.modelNumber == modelNumber) {
            return model;
        }
    }
    return std::nullopt;
}

SdLayoutGroup LayoutGroupOf(int modelNumber) {
    switch (modelNumber) {
    case 15:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 32:
    case 33:
    case 43:
    case 51:
        return SdLayoutGroup::A;
    case 48:
        return SdLayoutGroup::C;
    case 19:
    case 20:
    case 21:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 38:
    case 45:
    case 49:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 58:
    case 59:
    case 60:
    case 62:
    case 63:
    case 64:
    case -2:
        return SdLayoutGroup::B;
    default:
        return SdLayoutGroup::None;
    }
}
