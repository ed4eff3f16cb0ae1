// The model the main window works for: the model menu's commands, the caption and the panes.
#include "app/main_control_ids.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/tool_menu_rules.h"
#include "cardformat/recorder_models.h"
#include "platform/ui/menu.h"

using namespace mainwnd;

namespace {

constexpr UINT kToolMenuResource = 203;

// The label statics of each acceleration label set.
constexpr int kLabelsA[] = {kAccelX, kAccelY, kAccelZ};
constexpr int kLabelsP[] = {kPAccelX, kPAccelY, kPAccelZ};
constexpr int kLabelsT[] = {kTAccelX, kTAccelY, kTAccelZ};

} // namespace

void CPexorin_MFCDlg::SelectModel(UINT command) {
    const ModelEntry* model = CModelTable::ByCommand(command);
    if (model == nullptr) {
        return;
    }
    // A loaded recording is closed first, as the close button does: the new model's layout must
    // not be applied under a running player, and the file list comes back. While a frame step
    // that did not end still reads the recording, the model stays as it was.
    OnBnClickedClose();
    if (m_bPlayListActive) {
        return;
    }
    const DWORD newGroup = CModelTable::LayoutGroup(model->code);
    const DWORD oldGroup = CModelTable::LayoutGroup(m_dwModelCode);
    if (newGroup == CModelTable::kGroup2000) {
        ShowItem(kSidePane, false);
    }
    if (newGroup == CModelTable::kGroup2000) {
        if (oldGroup != CModelTable::kGroup2000) {
            LayoutGroup2000Browse();
        }
    } else if (newGroup == CModelTable::kGroup3000) {
        if (oldGroup != CModelTable::kGroup3000) {
            LayoutGroup3000Browse();
        }
    } else if (oldGroup == CModelTable::kGroup2000 || oldGroup == CModelTable::kGroup3000) {
        LayoutStandard();
    }
    ShowPanesForModel(m_dwModelCode, model->code);
    m_nModelNumber = model->number;
    m_dwModelCode = model->code;
    // The data set takes the chosen capabilities; it keeps the model number it found on the source.
    m_data.SetModelCode(model->code);
    m_strCaption = CModelTable::Caption(model->number);
    SetWindowText(m_strCaption);
    ShowNoRecordingTexts();
    Invalidate(FALSE);
    if (newGroup == CModelTable::kGroup2000) {
        ShowItem(kSidePane, true);
    }
}

bool CPexorin_MFCDlg::ShowPanesForModel(DWORD oldCode, DWORD newCode) {
    const DWORD changed = oldCode == 0 ? 0xFFFFFFFF : oldCode ^ newCode;
    if (changed & 0x7) {
        ShowItem(kValuePanel, (newCode & 0x7) != 0);
    }
    if (changed & 0x1B) {
        const AccelLabelSet set = CModelTable::LabelSet(newCode);
        const bool a = set == AccelLabelSet::A;
        const bool p = set == AccelLabelSet::P || set == AccelLabelSet::PG;
        const bool t = set == AccelLabelSet::T || set == AccelLabelSet::TWithoutGyro;
        for (int id : kLabelsA) {
            ShowItem(id, a);
        }
        for (int id : kLabelsP) {
            ShowItem(id, p);
        }
        ShowItem(kGAccelX, set == AccelLabelSet::PG);
        for (int id : kLabelsT) {
            ShowItem(id, t);
        }
        ShowItem(kTGyroZ, set == AccelLabelSet::T);
        const bool graph = (newCode & 0x1) != 0;
        ShowItem(kGraphPane, graph);
        ShowItems(kGraphZero, kGraphBottom, graph);
        ShowItems(kGraphTimeLeft, kGraphTimeRight, graph);
        ShowItems(kGraphEnlarge, kGraphShrink, graph);
    }
    if (changed & 0x2) {
        ShowItems(kRateZero, kRateBottom, (newCode & 0x2) != 0);
    }
    if (changed & 0x4) {
        const bool positions = (newCode & 0x4) != 0;
        for (int id : {kSpeed, kLatitude, kLongitude}) {
            ShowItem(id, positions);
        }
        m_nMapFlags = static_cast<BYTE>(positions ? m_nMapFlags | 0x2 : m_nMapFlags & ~0x2);
    }
    if (changed & 0x40) {
        ShowItem(kVolumeSlider, (newCode & 0x40) != 0);
        ShowItem(kMute, (newCode & 0x40) != 0);
    }
    if (changed & 0x3E) {
        PlaceLampValueFields(newCode);
    }
    if (changed & 0x38) {
        const int variant = CModelTable::LampVariant(newCode);
        ShowItem(kLampsNwb, variant == 1);
        ShowItem(kLampsGin, variant == 2);
        ShowItem(kInputLabel1, variant == 2);
        ShowItem(kLampsIwb, variant == 3);
        ShowItem(kInputLabel2, variant == 3);
        ShowItem(kLampsRbb, variant == 4);
    }
    // The extraction button needs entries in the continuous-recording list of the loaded source.
    ShowItem(kExtract, m_data.GetNormalCount() > 0 && IsWlmSeriesCode(newCode));
    ShowItem(kBatchConvert, false);
    m_bSpeedSource = 0;
    m_bKnots = (newCode & 0xE00) == 0xC00 ? 1 : 0;
    UpdateSkinControls();
    return true;
}

void CPexorin_MFCDlg::PlaceLampValueFields(DWORD code) {
    // The value panels of the lamp models have a lamp well on top and their value rows below: three
    // rows for three values, four for four values (narrower under a speed row). The fields follow
    // the rows of the panel the model gets: X, Y, Z in 2030 to 2032, or X 2034, Y 2032, Z 2030 and
    // the fourth value 2031.
    const int variant = CModelTable::LampVariant(code);
    CWnd* panel = GetDlgItem(kValuePanel);
    if (variant == 0 || panel == nullptr) {
        return;
    }
    CRect origin;
    panel->GetWindowRect(&origin);
    ScreenToClient(&origin);
    constexpr int kFieldLeft = 93;
    constexpr int kFieldWidth = 60;
    // Called from every paint as well: a field already in its row is left alone, and a move asks
    // for no paint of its own (the panel behind it is being drawn).
    auto place = [&](int id, int top, int height) {
        CWnd* field = GetDlgItem(id);
        const CRect target(origin.left + kFieldLeft, origin.top + top, origin.left + kFieldLeft + kFieldWidth,
                           origin.top + top + height);
        CRect current;
        field->GetWindowRect(&current);
        ScreenToClient(&current);
        if (current != target) {
            field->MoveWindow(target.left, target.top, target.Width(), target.Height(), FALSE);
        }
    };
    if ((code & 0x2) == 0) {
        constexpr int kThree[] = {kPAccelX, kPAccelY, kPAccelZ};
        for (int i = 0; i < 3; ++i) {
            place(kThree[i], 60 + i * 41, 41);
        }
        return;
    }
    // The same speed row as the panel image has (ValuePanelImage).
    const bool speedRow = variant != 4 && (m_bSpeedSource == 1 || (code & 0x4) != 0);
    const int top = speedRow ? 96 : 60;
    const int height = speedRow ? 21 : 30;
    constexpr int kFour[] = {kGAccelX, kPAccelZ, kPAccelX, kPAccelY};
    for (int i = 0; i < 4; ++i) {
        place(kFour[i], top + i * height, height);
    }
}

UINT CPexorin_MFCDlg::GetCheckedModelCommand() const {
    const ModelEntry* model = CModelTable::ByNumber(m_nModelNumber);
    return model != nullptr ? model->command : 0;
}

bool CPexorin_MFCDlg::HasCommandHandler(UINT id) const {
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* entry = map->entries; entry->invoke != nullptr; ++entry) {
            if (entry->message == WM_COMMAND && entry->code == 0 && id >= entry->id && id <= entry->lastId) {
                return true;
            }
        }
    }
    return false;
}

void CPexorin_MFCDlg::OnBnClickedToolMenu() {
    PopUpTabMenu(kToolMenuResource, kToolMenu, [this](CMenu& menu) { ApplyToolMenuRules(menu); });
}

void CPexorin_MFCDlg::ApplyToolMenuRules(CMenu& popup) {
    const bool folderOpen = m_bSourceLoaded != 0;
    const bool recordingLoaded = m_bPlayListActive != 0;
    if (m_nModelNumber == CModelTable::kNoModel) {
        popup.EnableMenuItem(370, MF_BYCOMMAND | MF_GRAYED);
    }
    for (UINT id : GreyedToolCommands(recordingLoaded, m_nListType, m_screenMode)) {
        popup.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    }
    if (SettingsCommandGreyed(folderOpen, m_data.GetRawSourceKind())) {
        popup.EnableMenuItem(371, MF_BYCOMMAND | MF_GRAYED);
    }
    if (!folderOpen || !IsBackupOffered()) {
        popup.EnableMenuItem(375, MF_BYCOMMAND | MF_GRAYED);
    }
    // The speed-source choices are offered only while a folder is open and no recording is loaded,
    // and only as far as the model records the vehicle pulse or offers knots.
    const DWORD c = m_dwModelCode;
    const bool noPulse = (c & 0x38) == 0 || (c & 0xE00) == 0xA00;
    const bool knotsOffered = (c & 0x10000) != 0;
    if (folderOpen && !recordingLoaded) {
        if (noPulse && !knotsOffered) {
            popup.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
        }
        if (noPulse) {
            popup.EnableMenuItem(381, MF_BYCOMMAND | MF_GRAYED);
        }
        if (!knotsOffered) {
            popup.EnableMenuItem(384, MF_BYCOMMAND | MF_GRAYED);
        } else if (m_bKnots) {
            popup.CheckMenuItem(384, MF_BYCOMMAND | MF_CHECKED);
        }
    } else {
        popup.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
    }
    popup.CheckMenuItem(m_bSpeedSource == 1 ? 381 : 380, MF_BYCOMMAND | MF_CHECKED);
    if (m_customisation.modelSeriesMask != CCustomisation::kAllSeries) {
        if (CMenu* models = popup.GetSubMenu(0)) {
            // Positions close up after a removed submenu, so the series index runs on by itself.
            int position = 0;
            for (int series = 0; series < 8; ++series) {
                if (m_customisation.modelSeriesMask & (1u << series)) {
                    ++position;
                } else {
                    models->DeleteMenu(static_cast<UINT>(position), MF_BYPOSITION);
                }
            }
        }
    }
    if (const UINT checked = GetCheckedModelCommand()) {
        popup.CheckMenuItem(checked, MF_BYCOMMAND | MF_CHECKED);
    }
    popup.CheckMenuItem((m_nMapFlags & 0x1) != 0 ? 382 : 383, MF_BYCOMMAND | MF_CHECKED);
    if (recordingLoaded) {
        popup.EnableMenuItem(2, MF_BYPOSITION | MF_GRAYED);
    }
    // Commands that no part of the window carries out yet are offered greyed.
    for (UINT id : {370u, 371u, 372u, 373u, 374u, 375u, 377u, 380u, 381u, 382u, 383u, 384u}) {
        if (!HasCommandHandler(id)) {
            popup.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
        }
    }
}

void CPexorin_MFCDlg::OnModelZMQ15() {
    SelectModel(400);
}
void CPexorin_MFCDlg::OnModelZMQ16() {
    SelectModel(401);
}
void CPexorin_MFCDlg::OnModelVT17() {
    SelectModel(402);
}
void CPexorin_MFCDlg::OnModelVT18() {
    SelectModel(403);
}
void CPexorin_MFCDlg::OnModelVT19() {
    SelectModel(404);
}
void CPexorin_MFCDlg::OnModelVT20() {
    SelectModel(405);
}
void CPexorin_MFCDlg::OnModelVT21() {
    SelectModel(406);
}
void CPexorin_MFCDlg::OnModelVT23() {
    SelectModel(407);
}
void CPexorin_MFCDlg::OnModelVT24() {
    SelectModel(408);
}
void CPexorin_MFCDlg::OnModelVT25() {
    SelectModel(409);
}
void CPexorin_MFCDlg::OnModelVT26() {
    SelectModel(410);
}
void CPexorin_MFCDlg::OnModelVT05() {
    SelectModel(411);
}
void CPexorin_MFCDlg::OnModelVT06() {
    SelectModel(412);
}
void CPexorin_MFCDlg::OnModelVT07() {
    SelectModel(413);
}
void CPexorin_MFCDlg::OnModelVT08() {
    SelectModel(414);
}
void CPexorin_MFCDlg::OnModelVT13() {
    SelectModel(415);
}
void CPexorin_MFCDlg::OnModelVT14() {
    SelectModel(416);
}
void CPexorin_MFCDlg::OnModelPX22() {
    SelectModel(417);
}
void CPexorin_MFCDlg::OnModelVT27() {
    SelectModel(418);
}
void CPexorin_MFCDlg::OnModelVT28() {
    SelectModel(419);
}
void CPexorin_MFCDlg::OnModelVT29() {
    SelectModel(420);
}
void CPexorin_MFCDlg::OnModelVT30() {
    SelectModel(421);
}
void CPexorin_MFCDlg::OnModelWLM31() {
    SelectModel(422);
}
void CPexorin_MFCDlg::OnModelPX32() {
    SelectModel(423);
}
void CPexorin_MFCDlg::OnModelPX33() {
    SelectModel(424);
}
void CPexorin_MFCDlg::OnModelWLM34() {
    SelectModel(425);
}
void CPexorin_MFCDlg::OnModelVT38() {
    SelectModel(426);
}
void CPexorin_MFCDlg::OnModelJX35() {
    SelectModel(428);
}
void CPexorin_MFCDlg::OnModelJX45() {
    SelectModel(429);
}
void CPexorin_MFCDlg::OnModelRK43() {
    SelectModel(435);
}
void CPexorin_MFCDlg::OnModelVT51() {
    SelectModel(438);
}
void CPexorin_MFCDlg::OnModelHW48() {
    SelectModel(441);
}
void CPexorin_MFCDlg::OnModelJX49() {
    SelectModel(442);
}
void CPexorin_MFCDlg::OnModelWLM52() {
    SelectModel(443);
}
void CPexorin_MFCDlg::OnModelWLM53() {
    SelectModel(444);
}
void CPexorin_MFCDlg::OnModelVT54() {
    SelectModel(445);
}
void CPexorin_MFCDlg::OnModelVT55() {
    SelectModel(446);
}
void CPexorin_MFCDlg::OnModelVT56() {
    SelectModel(447);
}
void CPexorin_MFCDlg::OnModelVT58() {
    SelectModel(449);
}
void CPexorin_MFCDlg::OnModelVT59() {
    SelectModel(450);
}
void CPexorin_MFCDlg::OnModelGNT60() {
    SelectModel(451);
}
void CPexorin_MFCDlg::OnModelWLM62() {
    SelectModel(453);
}
void CPexorin_MFCDlg::OnModelWLM63() {
    SelectModel(454);
}
void CPexorin_MFCDlg::OnModelJX64() {
    SelectModel(455);
}
