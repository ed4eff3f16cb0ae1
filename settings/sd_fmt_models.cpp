#include "settings/sd_fmt_models.h"

namespace {

// The format's row of a card whose format block names no model: the format-block family with one
// sub-block, laid out as group B.
constexpr SdFormatModel kNoModel{-2, "未設定", static_cast<BYTE>(CardFamily::formatBlock), 1, -1};

} // namespace

std::optional<SdFormatModel> FindSdFormatModel(int modelNumber) {
    if (modelNumber == kNoModel.modelNumber) {
        return kNoModel;
    }
    const RecorderModel* model = FindRecorderModel(modelNumber);
    if (model == nullptr) {
        return std::nullopt;
    }
    return SdFormatModel{model->number, model->name, static_cast<BYTE>(model->family), model->subBlocks,
                         model->extraBlocks};
}

SdLayoutGroup LayoutGroupOf(int modelNumber) {
    if (modelNumber == kNoModel.modelNumber) {
        return SdLayoutGroup::B;
    }
    const RecorderModel* model = FindRecorderModel(modelNumber);
    return model != nullptr ? model->layoutGroup : SdLayoutGroup::None;
}
