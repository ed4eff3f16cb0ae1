#include "fuzz/settings_image_exercise.h"

#include "fuzz/card_image_harness.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/ql_jx_cfg_dlg.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/families/ql_ns_cfg_dlg.h"
#include "settings/families/ql_rkd_cfg_dlg.h"
#include "settings/families/ql_sc_cfg_dlg.h"

#include <filesystem>

namespace fuzzing {

namespace {

// Opens the dialog on the data set as the command launches it, read-only so that nothing it
// loads can be written back, first with the family's own model and then with the card's.
template <class Dialog>
void OpenFamily(CPlayData& data, CCardReader& reader, int model, const CString& folder) {
    for (const int asked : {model, -1}) {
        Dialog dialog;
        dialog.SetLaunchParameters(&data, 0, asked, 0xFFFFFFFF, folder, 1, nullptr, &reader);
        dialog.Open();
    }
}

// The FN dialog takes its launch values in its own form; no lists loaded, no recording selected.
void OpenFN(CPlayData& data, const CString& folder) {
    for (const int asked : {52, 63, -1}) {
        CQLFNCfgDLG dialog;
        dialog.SetLaunchParameters(&data, nullptr, 0, asked, 0xFFFFFFFF, folder, 1, 0, nullptr, nullptr);
        dialog.Open();
    }
}

} // namespace

void ExerciseSettingsImage(CardImageHarness& harness, std::span<const std::uint8_t> input) {
    harness.WriteWholeCard(input);
    const CString path = CString::FromUtf8(harness.ImagePath());
    const CString folder =
        CString::FromUtf8(std::filesystem::path(harness.ImagePath()).parent_path().string());
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(path, 0, CRawCardData::kCardSource, &reader);
    data.LoadCardFormat(path, true);
    OpenFamily<CQLJXCfgDLG>(data, reader, 45, folder);
    OpenFamily<CQLMCCfgDLG>(data, reader, 19, folder);
    OpenFamily<CQLRKDCfgDLG>(data, reader, 43, folder);
    OpenFamily<CQLSCCfgDLG>(data, reader, 48, folder);
    OpenFamily<CQLNSCfgDLG>(data, reader, 51, folder);
    OpenFN(data, folder);
}

} // namespace fuzzing
