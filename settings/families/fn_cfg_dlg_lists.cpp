// CQLFNCfgDLG: the frame-rate limits that a communication unit and the recording choices set, and
// the lists that follow them: the frame-rate lists with their red items, the event times, and the
// recording methods two fast 1080P cameras leave.
#include "platform/ui/combo_box.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"

#include <algorithm>

using namespace fn_items;

namespace {

// The lowest allowed item of a limit code: 1..4 and 6..9 name it (6..9 standing for 1..4).
int LowestOfCode(BYTE code) {
    switch (code) {
    case 1:
    case 6:
        return 1;
    case 2:
    case 7:
        return 2;
    case 3:
    case 8:
        return 3;
    case 4:
    case 9:
        return 4;
    default:
        // Codes 0 and 5 land here and set no lower bound. Code 5 is what GetFrameRateLimit gives
        // for method 1 without a unit.
        return 0;
    }
}

// The frame-rate lists whose rate is 15 or 5 frames per second allow only what divides it.
BYTE RuleOfRate(int rateIndex) {
    // Rates are passed as list indexes, and a higher index is a slower rate. Indexes other than 1
    // and 3 get rule 0.
    return rateIndex == 1 ? 7 : (rateIndex == 3 ? 8 : 0);
}

bool IsOdd(int kind) {
    return (kind & 1) != 0;
}

} // namespace

// Looks the limit code up in m_limitTable, a flat table with six nested dimensions, after reducing
// the selections to one index per dimension. LowestOfCode turns the code into a list index.
BYTE CQLFNCfgDLG::GetFrameRateLimit(int method, int /*subCamera*/, int unit, int kind, int route,
                                    int sentCameras, int response, int mainRes, int subRes) const {
    if (unit == 0) {
        return method == 1 ? 5 : 0;
    }
    int resolutionClass = 0;
    if (route == 1) {
        // On this route the resolution dimension has just two values: 1 as soon as either camera's
        // resolution is 1 or 3, otherwise 0.
        resolutionClass = mainRes == 1 || mainRes == 3 || subRes == 1 || subRes == 3 ? 1 : 0;
    } else {
        // sentCameras is 0 for the main camera, 1 for the sub camera and 2 for both, so with both
        // sent the main camera's resolution decides.
        resolutionClass = sentCameras == 1 ? subRes : mainRes;
    }
    if (!SendsVideo(kind)) {
        return 0;
    }
    int group = 0;
    if (method == 1) {
        group = 1;
    } else if (method == 2) {
        // For method 2 the kind picks the group: kinds 1 and 5 share the table rows of method 0,
        // kinds 2 and 6 those of method 1, and the rest have rows of their own.
        group = (kind == 1 || kind == 5) ? 0 : ((kind == 2 || kind == 6) ? 1 : 2);
    }
    // The dimensions are, from the outside in, unit (4), route (2), group (3), response (2),
    // cameras (3) and resolution (4), so the table needs 576 entries. Unit 1, route 0, group 1,
    // response 1, cameras 2, resolution 3 runs 2, 7, 15, 47, 191. The clamps keep a selection of
    // -1 or one past its range from indexing outside the table; changing a dimension means
    // changing its factor and the table together.
    const std::size_t index =
        ((((static_cast<std::size_t>(std::clamp(unit, 0, 3)) * 2 + std::clamp(route, 0, 1)) * 3 + group) * 2 +
          std::clamp(response, 0, 1)) *
             3 +
         std::clamp(sentCameras, 0, 2)) *
            4 +
        std::clamp(resolutionClass, 0, 3);
    return m_limitTable[index];
}

// Works on the stored selections, so they must be up to date before this is called.
BYTE CQLFNCfgDLG::CurrentLimitCode() const {
    return GetFrameRateLimit(Sel(kMethod), Sel(kSubCamera), Sel(kUnit), Sel(kKind), Sel(kRoute),
                             Sel(kSendCameras), Sel(kSendMethod), Sel(kMainRes), Sel(kSubRes));
}

void CQLFNCfgDLG::ApplyLimits() {
    ApplyFrameRateLimit(CurrentLimitCode());
    FillEventTimeList(Sel(kMethod), Sel(kMainRes), Sel(kMainRate), Sel(kSubCamera), Sel(kUnit));
}

// Recomputes the limits of both cameras' rate lists, then fills the transmission rates from them.
// The sub camera's limits build on the main camera's rate.
BOOL CQLFNCfgDLG::ApplyFrameRateLimit(BYTE code) {
    const int lowest = LowestOfCode(code);
    const bool unit = Sel(kUnit) != 0;
    const int route = Sel(kRoute);
    const int method = Sel(kMethod);
    const int kind = Sel(kKind);
    const int cameras = Sel(kSendCameras);
    const bool subOn = Sel(kSubCamera) == 0;
    const int mainIdx = Sel(kMainRate);
    const int subIdx = Sel(kSubRate);
    const bool two1080 = Sel(kMainRes) == 3 && Sel(kSubRes) == 3;

    // The main camera's rate.
    if (CClrComboBox* main = ColourCombo(kMainRate)) {
        // The unit's limit binds the recording rate on route 0 because the transmission rate there
        // is a copy of it. On route 1 FillTransmissionRate puts the limit on the transmission list
        // instead.
        main->m_limit = unit && route == 0 ? lowest : 0;
        // Two 1080P cameras with method 2 lose the fastest item even when no unit is selected.
        if (method == 2 && two1080 && lowest == 0) {
            main->m_limit = 1;
        }
    }
    SetTextUtf8(kIdcMainEventFrames, EventFrameText(mainIdx));

    // The event-frame texts.
    const std::initializer_list<int> sendMainTexts = {20727, kIdcSendMainEventFrames};
    const std::initializer_list<int> sendSubTexts = {20734, kIdcSendSubEventFrames};
    if (method != 2) {
        ShowAll({20313, kIdcMainEventFrames, 20503, kIdcSubEventFrames}, false);
        ShowAll(sendMainTexts, false);
        ShowAll(sendSubTexts, false);
    } else {
        ShowAll({20313, kIdcMainEventFrames, 20503, kIdcSubEventFrames}, true);
        const bool bothKinds = kind == 3 || kind == 7;
        ShowAll(sendMainTexts, bothKinds && cameras != 1);
        ShowAll(sendSubTexts, bothKinds && cameras != 0);
    }

    // The main camera's transmission rate.
    const bool sendMainOn =
        FillTransmissionRate(kSendMainRate, kIdcSendMainEventFrames, unit && SendsVideo(kind) && cameras != 1,
                             IsOdd(kind) && method != 1, mainIdx, lowest);
    // sendMainOn is true just when the user can choose the rate, so the labels stay grey beside a
    // rate that merely follows the camera.
    EnableAll({20726, 20727}, sendMainOn);

    // The sub camera's rate and its transmission rate.
    if (!subOn) {
        // Without a sub camera both of its lists become placeholders, and the early return keeps
        // the code below from filling and enabling them again.
        Placeholder(kSubRate);
        EnableAll({20502, 20503}, false);
        Placeholder(kSendSubRate);
        SetTextUtf8(kIdcSendSubEventFrames, kPlaceholder);
        EnableAll({20733, 20734}, false);
        return TRUE;
    }
    FillRateList(kSubRate, method != 1);
    if (CClrComboBox* sub = ColourCombo(kSubRate)) {
        // The sub camera may not run faster than the main one. With main index 2 and a lowest item
        // of 3 the limit is 3 on route 0, but 2 on route 1.
        sub->m_limit = unit && route == 0 ? std::max(mainIdx, lowest) : mainIdx;
        // The test on mainIdx keeps this from loosening a stricter limit: at main index 2 the
        // limit stays 2, at index 0 it rises to 1.
        if (method == 2 && two1080 && lowest == 0 && mainIdx < 1) {
            sub->m_limit = 1;
        }
        sub->m_rule = RuleOfRate(mainIdx);
    }
    SetTextUtf8(kIdcSubEventFrames, EventFrameText(subIdx));
    const bool sendSubOn =
        FillTransmissionRate(kSendSubRate, kIdcSendSubEventFrames, unit && SendsVideo(kind) && cameras != 0,
                             IsOdd(kind), subIdx, lowest);
    EnableAll({20733, 20734}, sendSubOn);
    EnableAll({kSubRate, 20502, 20503}, true);
    return TRUE;
}

// Ends in one of three states: a placeholder when the camera is not sent, an open list on route 1,
// or a locked copy of the camera's rate. It returns true for the open list alone.
bool CQLFNCfgDLG::FillTransmissionRate(int id, int framesText, bool sent, bool slow, int cameraRate,
                                       int lowest) {
    if (!sent) {
        Placeholder(id);
        SetTextUtf8(framesText, kPlaceholder);
        return false;
    }
    FillRateList(id, slow);
    CClrComboBox* combo = ColourCombo(id);
    if (Sel(kRoute) == 1) {
        // A camera cannot send more frames than it records, so the slower bound wins: camera index
        // 1 with a lowest item of 3 gives 3.
        combo->m_limit = std::max(cameraRate, lowest);
        combo->m_rule = RuleOfRate(cameraRate);
        EnableCtl(id, true);
        SetTextUtf8(framesText, EventFrameText(Sel(id)));
        return true;
    }
    // This overwrites the stored transmission rate, so an earlier choice made on route 1 is lost.
    Sel(id) = cameraRate;
    combo->m_limit = 0;
    EnableCtl(id, false);
    SetTextUtf8(framesText, EventFrameText(cameraRate));
    return false;
}

BOOL CQLFNCfgDLG::FillEventTimeList(int method, int mainRes, int mainRate, int subCamera, int unit) {
    const bool subOn = subCamera == 0;
    const bool notVga = mainRes != 0;
    const bool big = mainRes == 2 || mainRes == 3;
    const bool fullHd = mainRes == 3;
    // Without a unit nothing is red but what two fast cameras cannot record; with one, also what
    // the unit cannot send.
    const BYTE plain = unit != 0 ? 5 : 6;
    BYTE rule = plain;
    // The order of these tests matters. With a unit, method 0 gives rule 0 even if the sub camera
    // is off; without one, the next test catches that case first and leaves 6.
    if (unit != 0 && method == 0) {
        rule = 0;
    } else if (!subOn) {
        rule = plain;
    } else if (method == 0) {
        rule = 0;
    } else if (unit == 0 && method == 1 && mainRes == 2 && mainRate == 0) {
        rule = 1;
    } else if (method == 1 && fullHd && mainRate == 0) {
        rule = 2;
    } else if (method == 2 && notVga && mainRate == 0) {
        rule = 4;
    } else if (method == 2 && ((big && mainRate == 1) || (fullHd && mainRate == 2))) {
        // At rate index 2 this holds for resolution 3 but not for 2: method 2 without a unit then
        // gives 3 and 6 respectively.
        rule = 3;
    }
    if (method == 0) {
        Placeholder(kEventTime, 20306);
    } else {
        FillList(kEventTime, std::vector<std::string>(kEventTimes.begin(), kEventTimes.end()));
        if (CComboBox* combo = Combo(kEventTime)) {
            combo->SetCurSel(Sel(kEventTime));
        }
        EnableAll({kEventTime, 20306}, true);
    }
    m_eventTimeRule = rule;
    if (CClrComboBox* combo = ColourCombo(kEventTime)) {
        combo->m_rule = rule;
    }
    return TRUE;
}

// The ref arguments are the values before the edit. Comparing them with the stored selections
// makes the method list change when the combination is entered or left, not on each call.
BOOL CQLFNCfgDLG::UpdateRecordingMethodChoices(int refMainRes, int refSubRes, int refMainRate) {
    if (Sel(kSubCamera) != 0) {
        return TRUE;
    }
    const int mainRes = Sel(kMainRes);
    const int subRes = Sel(kSubRes);
    const int mainRate = Sel(kMainRate);
    const bool now = mainRes == 3 && subRes == 3 && mainRate == 0;
    const bool before = refMainRes == 3 && refSubRes == 3 && refMainRate == 0;
    if (now && !before) {
        // Two 1080P cameras at 30 frames per second cannot record continuously and on events.
        if (Sel(kMethod) == 2) {
            Sel(kMethod) = 0;
        }
        FillList(kMethod, {kMethods[0], kMethods[1]});
        KeepInOptionWord(4, 0, 4, Sel(kEventTime) > 0 ? 6 : 0);
        Placeholder(kEventTime);
        Placeholder(kOwEvent, 20311);
        if (Sel(kUnit) != 0) {
            if (CClrComboBox* kind = ColourCombo(kKind)) {
                // This has to follow the fallback above, since the method may just have gone from
                // 2 to 0.
                kind->SetHighlightRule(Sel(kMethod));
            }
        }
    } else if ((mainRate != 0 && refMainRate == 0) || (mainRes != 3 && refMainRes == 3) ||
               (subRes != 3 && refSubRes == 3)) {
        // One of the three conditions ceasing to hold is enough to offer all three methods again.
        // A method that was reset to 0 on entry is not restored.
        FillList(kMethod, {kMethods[0], kMethods[1], kMethods[2]});
    }
    return TRUE;
}

// Rebuilds both rate lists for the main camera's rate and returns TRUE if an active sub camera had
// to be slowed to match it. With main index 2 and sub index 0, the sub index becomes 2.
BOOL CQLFNCfgDLG::RefreshFrameRateLists(int method, int /*mainRes*/, int mainRate, int subCamera,
                                        int /*subRes*/, int subRate, int /*unit*/, int /*kind*/,
                                        int /*route*/, int /*sentCameras*/, int /*response*/,
                                        int /*sendMainRate*/, int /*sendSubRate*/) {
    const bool subOn = subCamera == 0;
    bool raised = false;
    if (subRate < mainRate) {
        subRate = mainRate;
        raised = subOn;
    }
    if (method == 1) {
        FillRateList(kMainRate, false);
        // Method 1 has the short list, which ends at index 4, so a slower stored rate is pulled
        // back to 4.
        Sel(kMainRate) = std::min(mainRate, 4);
        ShowAll({20313, kIdcMainEventFrames}, false);
    } else {
        FillRateList(kMainRate, true);
        Sel(kMainRate) = mainRate;
        if (method == 2) {
            SetTextUtf8(kIdcMainEventFrames, EventFrameText(mainRate));
            ShowAll({20313, kIdcMainEventFrames}, true);
        }
    }
    if (!subOn) {
        Sel(kSubRate) = mainRate;
        Placeholder(kSubRate);
        SetTextUtf8(kIdcSubEventFrames, kPlaceholder);
    } else {
        // The sub camera takes the rates that its main camera's rate allows, from that rate on.
        std::vector<int> rates;
        switch (mainRate) {
        case 0:
            rates = {0, 1, 2, 3, 4};
            break;
        case 1:
            rates = {1, 3};
            break;
        case 2:
            rates = {2, 3, 4};
            break;
        case 3:
            rates = {3};
            break;
        case 4:
            rates = {4};
            break;
        default:
            for (int i = mainRate; i <= 8; ++i) {
                rates.push_back(i);
            }
            break;
        }
        // Indexes 5 to 8 belong to the long list, which method 1 lacks. Main rates 1 and 3 get
        // none of them because of their divisor rule.
        if ((mainRate == 0 || mainRate == 2 || mainRate == 4) && method != 1) {
            for (int i = 5; i <= 8; ++i) {
                rates.push_back(i);
            }
        }
        FillRates(kSubRate, rates);
        // The rate must be one of the items just filled in. With main index 1 the list is {1, 3},
        // so a sub index of 2 or 7 becomes 3.
        if (mainRate == 1) {
            subRate = subRate > 1 ? 3 : 1;
        } else if (mainRate == 3) {
            subRate = 3;
        }
        Sel(kSubRate) = subRate;
        EnableCtl(kSubRate, true);
        SetTextUtf8(kIdcSubEventFrames, method == 2 ? EventFrameText(subRate) : kPlaceholder);
        ShowAll({20503, kIdcSubEventFrames}, method == 2);
    }
    const bool subEnabled = GetDlgItem(kSubRate) != nullptr && GetDlgItem(kSubRate)->IsWindowEnabled();
    EnableAll({20502, 20503}, subEnabled);
    // The transmission lists are left as placeholders here; ApplyFrameRateLimit has to run
    // afterwards to fill them and set the limits.
    Placeholder(kSendMainRate, 20726);
    Placeholder(kSendSubRate, 20733);
    ShowAll({20727, kIdcSendMainEventFrames, 20734, kIdcSendSubEventFrames}, false);
    return raised ? TRUE : FALSE;
}

bool CQLFNCfgDLG::IsTelvoBothFirstRoute() const {
    return Sel(kSubCamera) == 0 && Sel(kUnit) == kUnitTelvo && Sel(kRoute) == 0 && Sel(kSendCameras) == 2 &&
           (Sel(kMainRes) == 2 || Sel(kMainRes) == 3);
}

void CQLFNCfgDLG::UpdateKindRule() {
    CClrComboBox* kind = ColourCombo(kKind);
    if (kind == nullptr || Sel(kUnit) == 0) {
        return;
    }
    const int method = Sel(kMethod);
    // The method number itself serves as the highlight rule, except that method 2 switches to rule
    // 11 when IsTelvoBothFirstRoute holds.
    kind->SetHighlightRule(method == 2 && IsTelvoBothFirstRoute() ? 11 : method);
}
