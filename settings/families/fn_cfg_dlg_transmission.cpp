// CQLFNCfgDLG: the transmission group (communication unit, automatic transmission data, route,
// send method, cameras sent, their resolutions, frame rates and sound), which refills, empties and
// gives back its choices as they start or stop applying, and follows the recording resolutions.
#include "platform/ui/combo_box.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"

#include <algorithm>

using namespace fn_items;

namespace {

bool IsHigh(int res) {
    return res == 1 || res == 3;
}

} // namespace

void CQLFNCfgDLG::FillSendResolution(int id, int res, bool secondRoute) {
    if (secondRoute) {
        FillList(id, {IsHigh(res) ? kResolutions[1] : kResolutions[0]});
    } else {
        FillList(id, {kResolutions[static_cast<std::size_t>(std::clamp(res, 0, 3))]});
    }
    Sel(id) = 0;
}

void CQLFNCfgDLG::FillSendMethodByKind(int kind) {
    switch (kind & 3) {
    case 1:
        FillList(kSendMethod, {kResponses[0], kResponses[1]});
        EnableAll({kSendMethod, 20722}, true);
        break;
    case 2:
        Placeholder(kSendMethod, 20722);
        break;
    case 3:
        FillList(kSendMethod, {kResponses[0], kResponses[1]});
        Sel(kSendMethod) = 1;
        EnableCtl(kSendMethod, false);
        EnableCtl(20722, true);
        break;
    default:
        break;
    }
}

void CQLFNCfgDLG::EmptyTransmissionGroup() {
    for (int id : {kRoute, kSendMethod, kKind, kSendCameras, kSendMainRes, kSendSubRes, kSendMainRate,
                   kSendSubRate, kSendAudio}) {
        Placeholder(id);
    }
    EnableAll({21105, 21106, 20723, 20721, 20722, 20731, 20724, 20725, 20726, 20732, 20733}, false);
}

void CQLFNCfgDLG::FollowTransmissionResolutions(int oldMainRes, int oldSubRes) {
    if (Sel(kUnit) == 0) {
        return;
    }
    const int cameras = Sel(kSendCameras);
    const bool subSent = cameras != 0 && Sel(kSubCamera) == 0;
    const int mainRes = Sel(kMainRes);
    const int subRes = Sel(kSubRes);
    if (Sel(kRoute) == 1) {
        if (cameras != 1 && IsHigh(oldMainRes) != IsHigh(mainRes)) {
            FillSendResolution(kSendMainRes, mainRes, true);
        }
        if (subSent && IsHigh(oldSubRes) != IsHigh(subRes)) {
            FillSendResolution(kSendSubRes, subRes, true);
        }
    } else if ((Sel(kKind) & 3) != 0) {
        if (cameras != 1 && oldMainRes != mainRes) {
            FillSendResolution(kSendMainRes, mainRes, false);
        }
        if (subSent && oldSubRes != subRes) {
            FillSendResolution(kSendSubRes, subRes, false);
        }
    }
}

// --- 通信ユニット ---

void CQLFNCfgDLG::OnCbnSelchangeCommUnit() {
    const int oldUnit = Sel(kUnit);
    ReadControls();
    const int unit = Sel(kUnit);
    if (unit == oldUnit) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    const int kind = Sel(kKind);
    const int route = Sel(kRoute);
    const int cameras = Sel(kSendCameras);
    const bool fnModel = SelectedEntry() == kEntry52 || SelectedEntry() == kEntry53 ||
                         SelectedEntry() == kEntry62 || SelectedEntry() == kEntry63;
    auto emptyLists = [&] {
        for (int id : {kRoute, kSendMethod, kKind, kSendCameras, kSendAudio}) {
            if (CComboBox* combo = Combo(id)) {
                combo->ResetContent();
            }
        }
    };
    if (unit == 0) {
        emptyLists();
        if (fnModel) {
            FillList(kHistoryTime, {kHistoryTimes[0], kHistoryTimes[1], kHistoryTimes[2], kPlaceholder});
        } else {
            FillList(kHistoryTime, {kHistoryTimes[0], kHistoryTimes[1], kHistoryTimes[2]});
        }
        // The transmission switches and the route's choices wait in the option words.
        KeepInOptionWord(kA, 19, 1, kind >= 4 ? 1 : 0);
        KeepInOptionWord(kA, 25, 1, kind >= 4 ? 1 : 0);
        if (kind == 4) {
            KeepInOptionWord(kC, 2, 12, 0);
            KeepInOptionWord(kC, 17, 3, 0);
            KeepInOptionWord(kC, 26, 1, 0);
        }
        if (route == 1) {
            const auto code = static_cast<DWORD>((kind & 3) + 1);
            if (cameras != 1) {
                KeepInOptionWord(kC, 2, 3, code);
                KeepInOptionWord(kC, 17, 3, code);
                KeepInOptionWord(kC, 5, 1, IsHigh(Sel(kMainRes)) ? 1 : 0);
                KeepInOptionWord(kC, 10, 4, static_cast<DWORD>(Sel(kSendMainRate)));
                KeepInOptionWord(kC, 26, 1, static_cast<DWORD>(Sel(kSendAudio)));
            }
            if (cameras == 0) {
                KeepInOptionWord(kD, 17, 3, 0);
            } else {
                KeepInOptionWord(kD, 17, 3, code);
                KeepInOptionWord(kD, 5, 1, IsHigh(Sel(kSubRes)) ? 1 : 0);
                KeepInOptionWord(kD, 10, 4, static_cast<DWORD>(Sel(kSendSubRate)));
                if (cameras == 1) {
                    KeepInOptionWord(kC, 17, 3, 0);
                }
            }
        }
        for (int id : {kRoute, kSendMethod, kKind, kSendMainRes, kSendSubRes, kSendCameras, kSendAudio}) {
            Placeholder(id);
        }
        EnableAll({21105, 21106, 20723, 20721, 20722, 20731, 20724, 20725, 20732}, false);
        if (CClrComboBox* kindList = ColourCombo(kKind)) {
            kindList->m_rule = 12;
        }
        constexpr std::array<DWORD, 3> kSending = {0, 4, 6};
        KeepInOptionWord(kF, 0, 3, kSending[static_cast<std::size_t>(std::clamp(Sel(kSendLimit), 0, 2))]);
        m_keptMinutes = static_cast<WORD>(m_ctrlMinutesSpin.GetPos());
        SetTextUtf8(kIdcMinutes, kPlaceholder);
        EnableAll({kIdcMinutes, kIdcMinutesSpin, 20775}, false);
        Placeholder(kSendLimit, 20740);
    } else if (oldUnit == 0) {
        emptyLists();
        FillList(kHistoryTime, {kHistoryTimes[0], kHistoryTimes[1], kHistoryTimes[2]});
        if (Sel(kHistoryTime) == 3) {
            Sel(kHistoryTime) = 0;
            FillList(kHistoryRate, {kHistoryRates[0], kHistoryRates[1]});
            FillList(kOwHistory, {kOnOff[0], kOnOff[1]});
            Sel(kHistoryRate) = static_cast<int>(KeptInOptionWord(kE, 6, 1));
            Sel(kOwHistory) = static_cast<int>(KeptInOptionWord(kA, 30, 1));
            EnableAll({kHistoryRate, 20309, kOwHistory, 20312}, true);
        }
        const int newRoute = (m_loaded.w[2] & 0x2) == 0 ? 1 : static_cast<int>(KeptInOptionWord(kC, 1, 1));
        Sel(kRoute) = newRoute;
        const DWORD c = newRoute == 1 ? KeptInOptionWord(kC, 2, 3) : KeptInOptionWord(kA, 17, 2);
        int newKind = 0;
        if (KeptInOptionWord(kA, 19, 1) != 0 && KeptInOptionWord(kA, 25, 1) != 0) {
            newKind = c <= 1 ? 4 : static_cast<int>(c) + 3;
        } else if (Sel(kMethod) == 2) {
            newKind = c == 0 ? 2 : static_cast<int>(c) - 1;
        }
        newKind = std::clamp(newKind, 0, 7);
        Sel(kKind) = newKind;
        int newCameras = 0;
        if (KeptInOptionWord(kD, 17, 3) != 0) {
            newCameras = KeptInOptionWord(kC, 17, 3) != 0 ? 2 : 1;
        }
        const bool subOn = Sel(kSubCamera) == 0;
        if (!subOn) {
            newCameras = 0;
        }
        Sel(kSendCameras) = newCameras;
        Sel(kSendAudio) = static_cast<int>(KeptInOptionWord(kC, 26, 1));
        if (newRoute == 1 && SendsVideo(newKind)) {
            if (newCameras != 1) {
                FillSendResolution(kSendMainRes, Sel(kMainRes), true);
                Sel(kSendMainRate) = static_cast<int>(KeptInOptionWord(kC, 10, 4));
            }
            if (newCameras != 0) {
                FillSendResolution(kSendSubRes, Sel(kSubRes), true);
                Sel(kSendSubRate) = static_cast<int>(KeptInOptionWord(kD, 10, 4));
            }
        }
        FillList(kKind, std::vector<std::string>(kKinds.begin(), kKinds.end()));
        EnableAll({kKind, 20723}, true);
        if (!SendsVideo(newKind)) {
            for (int id : {kRoute, kSendMethod, kSendCameras, kSendAudio}) {
                Placeholder(id);
            }
            EnableAll({20721, 20722, 20731, 20724}, false);
        } else {
            FillList(kRoute, {kRoutes[0], kRoutes[1]});
            EnableAll({kRoute, 20721}, true);
            FillSendMethodByKind(newKind);
            if (subOn) {
                FillList(kSendCameras, {kSendCameraItems[0], kSendCameraItems[1], kSendCameraItems[2]});
            } else {
                FillList(kSendCameras, {kSendCameraItems[0]});
            }
            FillList(kSendAudio, {kOnOff[0], kOnOff[1]});
            EnableAll({kSendMainRes, kSendMainRate, 21105, 20725, 20726}, newCameras != 1);
            EnableAll({kSendCameras, 20731, kSendAudio, 20724}, true);
        }
        EnableAll({kSendSubRes, kSendSubRate, 21106, 20732, 20733}, newCameras != 0);
        FillList(kSendLimit, {kSendLimits[0], kSendLimits[1], kSendLimits[2]});
        EnableAll({kSendLimit, 20740}, true);
        const DWORD sending = KeptInOptionWord(kF, 0, 3);
        Sel(kSendLimit) = sending == 0 ? 0 : (sending == 6 ? 2 : 1);
        if (Sel(kSendLimit) == 1) {
            m_ctrlMinutesSpin.SetPos(m_keptMinutes);
            SetDlgItemText(kIdcMinutes, CStringFormat("%d", m_keptMinutes));
        } else {
            SetTextUtf8(kIdcMinutes, kPlaceholder);
        }
        EnableAll({kIdcMinutes, kIdcMinutesSpin, 20775}, Sel(kSendLimit) == 1);
        if (Sel(kMethod) == 0 && ((newKind & 3) == 2 || (newKind & 3) == 3)) {
            EnableAll({kEventTime, 20306}, true);
        }
    }
    ApplyLimits();
    if (unit != 0 && oldUnit == 0) {
        UpdateKindRule();
    }
    RestoreModelSelection();
    WriteControls();
}

// --- 自動送信データ種類 ---

void CQLFNCfgDLG::OnCbnSelchangeAutoSendData() {
    const int o = Sel(kKind);
    ReadControls();
    const int n = Sel(kKind);
    if (n == o) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    const int method = Sel(kMethod);
    const int mainRes = Sel(kMainRes);
    if (SendsVideo(o) && !SendsVideo(n)) {
        for (int id : {kRoute, kSendMethod, kSendCameras, kSendMainRes, kSendSubRes, kSendAudio}) {
            Placeholder(id);
        }
        EnableAll({21105, 21106, 20721, 20722, 20731, 20724, 20725, 20732}, false);
    } else if (!SendsVideo(o) && SendsVideo(n)) {
        FillList(kRoute, {kRoutes[0], kRoutes[1]});
        Sel(kRoute) = 1;
        if (Sel(kSubCamera) == 0) {
            FillList(kSendCameras, {kSendCameraItems[0], kSendCameraItems[1], kSendCameraItems[2]});
        } else {
            FillList(kSendCameras, {kSendCameraItems[0]});
        }
        Sel(kSendCameras) = 0;
        FillList(kSendAudio, {kOnOff[0], kOnOff[1]});
        FillSendResolution(kSendMainRes, mainRes, true);
        EnableAll({kRoute, 20721, kSendCameras, 20731, kSendAudio, 20724, kSendMainRes, 20725, 21105}, true);
        if (method == 0) {
            FillList(kSendMethod, {kResponses[0], kResponses[1]});
            EnableAll({kSendMethod, 20722}, true);
        } else if (method == 1) {
            Sel(kSendMethod) = 0;
            // The transmission rates a recording at this rate can give.
            const int rate = Sel(kMainRate);
            std::vector<int> rates;
            if (rate == 1 || rate == 3) {
                rates = {3};
            } else if (rate == 0 || rate == 2) {
                rates = IsHigh(mainRes) ? std::vector<int>{3, 4} : std::vector<int>{2, 3, 4};
            } else {
                rates = {4};
            }
            FillRates(kSendMainRate, rates);
            Sel(kSendMainRate) = rates.front();
            EnableCtl(kSendMainRate, true);
        } else {
            if ((n & 3) == 2) {
                Sel(kSendMethod) = 0;
            } else {
                FillSendMethodByKind(n);
            }
            EnableCtl(kSendMainRate, true);
        }
    } else if (SendsVideo(o) && SendsVideo(n)) {
        if (method == 2) {
            if ((n & 3) == 1 && ((o & 3) == 2 || (o & 3) == 3)) {
                FillList(kSendMethod, {kResponses[0], kResponses[1]});
                Sel(kSendMethod) = 1;
                EnableAll({kSendMethod, 20722}, true);
            } else if ((n & 3) == 2 && ((o & 3) == 1 || (o & 3) == 3)) {
                Placeholder(kSendMethod);
            } else if ((n & 3) == 3 && ((o & 3) == 1 || (o & 3) == 2)) {
                FillSendMethodByKind(n);
            }
        } else if (method == 0 && (n & 3) == 1 && ((o & 3) == 2 || (o & 3) == 3)) {
            FillList(kSendMethod, {kResponses[0], kResponses[1]});
            EnableAll({kSendMethod, 20722}, true);
        }
    }
    ApplyLimits();
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeSendMethod() {
    const int old = Sel(kSendMethod);
    ReadControls();
    if (Sel(kSendMethod) != old && Sel(kUnit) != 0) {
        ApplyLimits();
    }
    RestoreModelSelection();
    WriteControls();
}

// --- 有効カメラ ---

void CQLFNCfgDLG::OnCbnSelchangeSendCameras() {
    const int o = Sel(kSendCameras);
    ReadControls();
    const int n = Sel(kSendCameras);
    if (n == o) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    if (Sel(kRoute) == 1) {
        if (n == 1) {
            if (o == 2) {
                KeepInOptionWord(kC, 5, 5, static_cast<DWORD>(Sel(kSendMainRes)));
                KeepInOptionWord(kC, 10, 4, static_cast<DWORD>(Sel(kSendMainRate)));
            }
            Placeholder(kSendMainRes);
        }
        if (n == 0) {
            if (o == 2) {
                KeepInOptionWord(kD, 5, 5, static_cast<DWORD>(Sel(kSendSubRes)));
                KeepInOptionWord(kD, 10, 4, static_cast<DWORD>(Sel(kSendSubRate)));
            }
            Placeholder(kSendSubRes);
        }
        if (o == 1) {
            FillSendResolution(kSendMainRes, Sel(kMainRes), true);
            Sel(kSendMainRate) = std::max(static_cast<int>(KeptInOptionWord(kC, 10, 4)) - 3, 0);
        }
        if (o == 0) {
            FillSendResolution(kSendSubRes, Sel(kSubRes), true);
        }
        EnableCtl(kSendMainRes, n != 1);
        EnableCtl(kSendSubRes, n != 0);
    } else {
        if (o == 1) {
            FillSendResolution(kSendMainRes, Sel(kMainRes), false);
            Sel(kSendMainRate) = 0;
        }
        if (o == 0) {
            FillSendResolution(kSendSubRes, Sel(kSubRes), false);
            Sel(kSendSubRate) = 0;
        }
        if (n == 0) {
            Placeholder(kSendSubRes);
            SetTextUtf8(kIdcSendSubEventFrames, kPlaceholder);
        }
        if (n == 1) {
            Placeholder(kSendMainRes);
            SetTextUtf8(kIdcSendMainEventFrames, kPlaceholder);
        }
    }
    EnableAll({21105, 20725}, n != 1);
    EnableAll({21106, 20732}, n != 0);
    ApplyLimits();
    if (Sel(kSubCamera) == 0 && Sel(kMethod) == 2 && (Sel(kMainRes) == 2 || Sel(kMainRes) == 3) &&
        Sel(kUnit) == kUnitTelvo && Sel(kRoute) == 0 && (n == 2 || o == 2)) {
        if (CClrComboBox* kind = ColourCombo(kKind)) {
            kind->m_rule = n == 2 ? 11 : 12;
        }
    }
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeSendMainFrameRate() {
    const int old = Sel(kSendMainRate);
    ReadControls();
    if (Sel(kSendMainRate) != old) {
        SetTextUtf8(kIdcSendMainEventFrames, EventFrameText(Sel(kSendMainRate)));
    }
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeSendSubFrameRate() {
    const int old = Sel(kSendSubRate);
    ReadControls();
    if (Sel(kSendSubRate) != old) {
        SetTextUtf8(kIdcSendSubEventFrames, EventFrameText(Sel(kSendSubRate)));
    }
    RestoreModelSelection();
    WriteControls();
}

// --- 送信データ ---

void CQLFNCfgDLG::OnCbnSelchangeSendData() {
    const int o = Sel(kRoute);
    ReadControls();
    const int n = Sel(kRoute);
    if (n == o) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    const int cameras = Sel(kSendCameras);
    const int kind = Sel(kKind);
    Sel(kSendMainRes) = 0;
    Sel(kSendSubRes) = 0;
    FillSendMethodByKind(kind);
    if (n == 1) {
        Sel(kSendAudio) = static_cast<int>(KeptInOptionWord(kC, 26, 1));
        if (CComboBox* rate = Combo(kSendMainRate)) {
            rate->ResetContent();
        }
        if (cameras == 1) {
            Placeholder(kSendMainRes, 20725);
        } else {
            FillSendResolution(kSendMainRes, Sel(kMainRes), true);
            EnableAll({kSendMainRes, 20725}, true);
        }
        if (cameras == 0) {
            Placeholder(kSendSubRes, 20732);
            Placeholder(kSendSubRate);
        } else {
            FillSendResolution(kSendSubRes, Sel(kSubRes), true);
            EnableAll({kSendSubRes, 20732}, true);
        }
        EnableCtl(kSendAudio, true);
    } else {
        FillList(kSendAudio, {kOnOff[0], kOnOff[1]});
        Sel(kSendAudio) = Sel(kAudio);
        EnableCtl(kSendAudio, false);
        if (cameras == 1) {
            Placeholder(kSendMainRes);
        } else {
            FillSendResolution(kSendMainRes, Sel(kMainRes), false);
            EnableCtl(kSendMainRes, false);
        }
        if (cameras == 0) {
            Placeholder(kSendSubRes);
        } else {
            FillSendResolution(kSendSubRes, Sel(kSubRes), false);
            EnableCtl(kSendSubRes, false);
        }
    }
    ApplyLimits();
    if (Sel(kSubCamera) == 0 && Sel(kMethod) == 2 && (Sel(kMainRes) == 2 || Sel(kMainRes) == 3) &&
        Sel(kUnit) == kUnitTelvo && cameras == 2) {
        if (CClrComboBox* kindList = ColourCombo(kKind)) {
            kindList->m_rule = n == 0 ? 11 : 12;
        }
    }
    const BYTE code = CurrentLimitCode();
    if (Sel(kMainRes) == 3 && Sel(kSubRes) == 3 && Sel(kMainRate) == 0 && code != 0 && code != 5) {
        FillList(kMethod, {kMethods[0], kMethods[1], kMethods[2]});
    }
    RestoreModelSelection();
    WriteControls();
}
