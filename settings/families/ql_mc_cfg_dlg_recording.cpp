// CQLMCCfgDLG: the recording controls kept consistent with one another: the method decides which
// event and overwrite settings exist, the main camera bounds the sub camera, resolution and frame
// rate bound the event times, and the values of controls that do not apply wait in the packed
// words until they apply again.
#include "settings/families/family_cfg_support.h"
#include "settings/families/mc_cfg_items.h"
#include "settings/families/mc_event_times.h"
#include "settings/families/ql_mc_cfg_dlg.h"

#include <algorithm>

using namespace mc_items;
using namespace mc_models;

using family_cfg::J;

// ---- Building blocks ----

void CQLMCCfgDLG::FillMethodCombo() {
    // This combination leaves two methods. Their list has no item 2, so a method of 2 falls back
    // to 0. Unlike Apply1080PRule, this does not park the event settings.
    if (m_nMainResolution == 3 && m_nSubResolution == 3 && m_nMainFrameRate == 0) {
        m_panel.Fill(kIdcRecMode, kTwoMethods);
        if (m_nRecMode == 2) {
            m_nRecMode = 0;
        }
    } else {
        m_panel.Fill(kIdcRecMode, kMethods);
    }
}

// A sub resolution that a new main resolution cuts down must already be in its member when this is
// asked, since the answer depends on it.
bool CQLMCCfgDLG::Is1080PRuleOn() const {
    return m_nSubCamera != 1 && m_nMainResolution == 3 && m_nSubResolution == 3 && m_nMainFrameRate == 0;
}

// Does not test the condition itself; the callers do. When method 2 falls back to 0, the event
// time and overwriting are parked before the combos are dashed and the time is reset, because
// OnCbnSelchangeRecMode fetches them from m_dwPacked1 when events return.
void CQLMCCfgDLG::Apply1080PRule() {
    // Two cameras at 1080P and 30 frames a second cannot also record events.
    m_panel.Fill(kIdcRecMode, kTwoMethods);
    if (m_nRecMode == 2) {
        m_nRecMode = 0;
        Park(m_dwPacked1, 14, 4, m_nEventRecTime);
        Park(m_dwPacked1, 24, 1, m_nOverwriteEvent);
        Dash(kIdcEventRecTime, 20306);
        Dash(kIdcOverwriteEvent, 20311);
        m_nEventRecTime = 0;
        ShowAll({20313, kIdcMainEventFrames, 20503, kIdcSubEventFrames}, false);
    }
}

// An index has meaning only together with the kind of list it was chosen from, so callers pass the
// kind from before the change. Method 0 returns early and leaves m_byEventListKind at the last
// list built, which OnCbnSelchangeRecMode relies on later.
void CQLMCCfgDLG::RebuildEventTimeList(int fromKind, int previousIndex) {
    if (m_nRecMode == 0) {
        return;
    }
    const int kind =
        mc_event_time::KindFor(m_nRecMode, m_nMainResolution, m_nMainFrameRate, m_nSubCamera != 1);
    m_nEventRecTime = mc_event_time::CarryOver(fromKind, kind, previousIndex);
    m_byEventListKind = static_cast<BYTE>(kind);
    FillList(kIdcEventRecTime, 20306, mc_event_time::ItemsOfKind(kind));
}

// Item 0 is the main camera's own rate, as the sub camera's list offers nothing faster. For the
// first generation and in method 1 the list stops at the last per-second rate.
std::vector<std::string> CQLMCCfgDLG::SubRateItems() const {
    const int entry = Entry();
    const int main = std::clamp(m_nMainFrameRate, 0, static_cast<int>(kRates.size()) - 1);
    const int last = IsFirstGeneration(entry) || m_nRecMode == 1 ? kPerSecondRates - 1
                                                                 : static_cast<int>(kRates.size()) - 1;
    if (IsFourthGeneration(entry)) {
        // The fourth generation's sub camera runs at rates that divide the main camera's.
        if (main == 1) {
            return {kRates[1], kRates[3]};
        }
        if (main == 3) {
            return {kRates[3]};
        }
    }
    return Slice(kRates, main, last);
}

void CQLMCCfgDLG::SubEventFramesText() {
    if (m_nSubCamera == 1) {
        m_strSubEventFrames = J(kPlaceholder);
        return;
    }
    if (IsFourthGeneration(Entry()) && m_nMainFrameRate == 1) {
        m_strSubEventFrames = J(m_nSubFrameRate == 0 ? kRates[1] : kRates[3]);
        return;
    }
    if (IsFourthGeneration(Entry()) && m_nMainFrameRate == 3) {
        m_strSubEventFrames = J(kRates[3]);
        return;
    }
    m_strSubEventFrames = J(EventRateText(m_nMainFrameRate + m_nSubFrameRate));
}

void CQLMCCfgDLG::FillSubRateFromParked() {
    const std::vector<std::string> items = SubRateItems();
    FillList(kIdcSubFrameRate, 0, items);
    // The parked value is the main rate plus the sub item, so the main rate is taken off again: 3
    // parked with main 1 selects item 2. With main 4 the difference is -1, and item 0, the main
    // camera's rate, is used.
    const int parked = Parked(m_dwPacked2, 6, 4);
    m_nSubFrameRate = std::max(parked - m_nMainFrameRate, 0);
    if (m_nRecMode == 1 && parked > 4) {
        m_nSubFrameRate = static_cast<int>(items.size()) - 1;
    }
}

void CQLMCCfgDLG::FillSubResolution1536() {
    FillList(kIdcSubResolution, 0, Slice(kResolutions1536, 0, m_nMainResolution));
    // The list ends at the main resolution, so with main 1 a sub resolution of 3 drops to 1. This
    // comes before the rule, which reads the new value.
    m_nSubResolution = std::min(m_nSubResolution, m_nMainResolution);
    if (Is1080PRuleOn()) {
        Apply1080PRule();
    } else {
        m_panel.Fill(kIdcRecMode, kMethods);
    }
}

void CQLMCCfgDLG::RebuildEventTimeForResolution(int previousResolution, int previousEventTime) {
    RebuildEventTimeList(
        mc_event_time::KindFor(m_nRecMode, previousResolution, m_nMainFrameRate, m_nSubCamera != 1),
        previousEventTime);
}

// The values come from m_dwPacked2, not from the members: a choice that was not parked there
// before the call is replaced by the parked one.
void CQLMCCfgDLG::RefillSubCamera1536() {
    ShowAll({kIdcSubColorMode, 20507}, true);
    m_panel.SetText(20507, J("使用カメラ"));
    FillList(kIdcSubColorMode, 20507, kThreeCameras);
    // The camera choice waits as its code: 2 the surround camera, 4 the infrared one.
    const int choice = Parked(m_dwPacked2, 10, 3);
    m_nSubColorMode = choice == 4 ? 2 : choice == 2 ? 1 : 0;
    FillList(kIdcSubResolution, 0, Slice(kResolutions1536, 0, m_nMainResolution));
    m_nSubResolution = std::min(Parked(m_dwPacked2, 1, 5), m_nMainResolution);
    const std::vector<std::string> items = SubRateItems();
    FillList(kIdcSubFrameRate, 0, items);
    const int parked = Parked(m_dwPacked2, 6, 4);
    // With main 1 the list holds two items, and a parked 3 or more selects the second, kRates[3];
    // with main 3 there is a single item. Other main rates use the offset, as in
    // FillSubRateFromParked.
    if (m_nMainFrameRate == 1) {
        m_nSubFrameRate = parked >= 3 ? 1 : 0;
    } else if (m_nMainFrameRate == 3) {
        m_nSubFrameRate = 0;
    } else {
        m_nSubFrameRate = std::max(parked - m_nMainFrameRate, 0);
        if (m_nRecMode == 1 && parked > 4) {
            m_nSubFrameRate = static_cast<int>(items.size()) - 1;
        }
    }
    SubEventFramesText();
    if (Is1080PRuleOn()) {
        Apply1080PRule();
    } else {
        m_panel.Fill(kIdcRecMode, kMethods);
    }
}

// ---- Handlers ----

void CQLMCCfgDLG::OnCbnSelchangeRecMode() {
    // The old values are taken before InHandlerFrame: inside it the members already hold the new
    // choice, and the comparison and the event list need the old one.
    const int previousEvent = m_panel.Selection(kIdcEventRecTime);
    const int previousMethod = m_nRecMode;
    const int previousRate = m_nMainFrameRate;
    InHandlerFrame([&] {
        const int method = m_nRecMode;
        if (method == previousMethod) {
            return;
        }
        const int entry = Entry();
        int previousSelection = previousEvent;
        auto eventBack = [&] {
            // Coming from continuous recording the event settings return from where they waited;
            // the event-time list is built below.
            EnableAll({kIdcEventRecTime, 20306}, true);
            previousSelection = Parked(m_dwPacked1, 14, 4);
            FillList(kIdcOverwriteEvent, 20311, kOnOff);
            m_nOverwriteEvent = Parked(m_dwPacked1, 24, 1);
        };
        auto normalBack = [&] {
            FillList(kIdcOverwriteNormal, 20310, kOnOff);
            m_nOverwriteNormal = Parked(m_dwPacked1, 23, 1);
        };
        if (method == 0) {
            // A kind of recording parks its settings when it is given up, before its combos are
            // dashed, and fetches them when it returns. From method 0 to 1, for example, the
            // normal overwriting is parked and the event settings come back.
            Park(m_dwPacked1, 14, 4, m_nEventRecTime);
            Park(m_dwPacked1, 24, 1, m_nOverwriteEvent);
            Dash(kIdcEventRecTime, 20306);
            Dash(kIdcOverwriteEvent, 20311);
            if (previousMethod == 1) {
                normalBack();
            }
        } else if (method == 1) {
            Park(m_dwPacked1, 23, 1, m_nOverwriteNormal);
            Dash(kIdcOverwriteNormal, 20310);
            if (previousMethod == 0) {
                eventBack();
            }
        } else {
            if (previousMethod == 0) {
                eventBack();
            } else if (previousMethod == 1) {
                normalBack();
            }
        }
        ShowEventFrameTexts(method == 2);

        if (IsFirstGeneration(entry)) {
            if (method != 0) {
                FillList(kIdcEventRecTime, 20306, Slice(mc_event_time::CodeTexts(), 0, 4));
                m_nEventRecTime = previousSelection;
            }
            return;
        }
        if (!IsLaterGeneration(entry)) {
            return;
        }
        if (method == 1) {
            FillList(kIdcMainFrameRate, 0, Slice(kRates, 0, kPerSecondRates - 1));
            // The full rate is parked before it is cut to the per-second rates. A main rate of 5
            // comes back on leaving method 1, unless OnCbnSelchangeMainFrameRate has parked
            // another one meanwhile.
            Park(m_dwPacked1, 7, 4, m_nMainFrameRate);
            m_nMainFrameRate = std::min(m_nMainFrameRate, kPerSecondRates - 1);
        } else {
            FillList(kIdcMainFrameRate, 0, kRates);
            if (previousMethod == 1) {
                m_nMainFrameRate = Parked(m_dwPacked1, 7, 4);
            }
        }
        m_strMainEventFrames = J(EventRateText(m_nMainFrameRate));
        if (method != 0) {
            // After method 0 the item is the one parked earlier, and it belongs to the list last
            // built, whose kind is in m_byEventListKind. Otherwise the old kind is worked out with
            // previousRate, because m_nMainFrameRate may just have been cut or restored.
            const int fromKind = previousMethod == 0
                                     ? m_byEventListKind
                                     : mc_event_time::KindFor(previousMethod, m_nMainResolution, previousRate,
                                                              m_nSubCamera != 1);
            RebuildEventTimeList(fromKind, previousSelection);
        }
        if (m_nSubCamera == 1) {
            return;
        }
        // Nothing is parked on leaving method 1, so that the rate from before it survives. On a
        // second-generation entry, main 1 and sub item 4 park 5; method 1 shows its last item; on
        // leaving, 5 - 1 gives item 4 again.
        if (method == 1 || previousMethod != 1) {
            Park(m_dwPacked2, 6, 4, previousRate + m_nSubFrameRate);
        }
        if (IsFourthGeneration(entry)) {
            RefillSubCamera1536();
            return;
        }
        const std::vector<std::string> items = SubRateItems();
        FillList(kIdcSubFrameRate, 0, items);
        const int parked = Parked(m_dwPacked2, 6, 4);
        if (method == 1) {
            m_nSubFrameRate =
                parked > 4 ? static_cast<int>(items.size()) - 1 : std::max(parked - m_nMainFrameRate, 0);
        } else if (previousMethod == 1) {
            // Between methods 0 and 2 neither branch runs: both use the same rate list, so the sub
            // item stays valid.
            m_nSubFrameRate = std::max(parked - m_nMainFrameRate, 0);
        }
        SubEventFramesText();
    });
}

void CQLMCCfgDLG::OnCbnSelchangeMainResolution() {
    const int previousEvent = m_panel.Selection(kIdcEventRecTime);
    const int previousResolution = m_nMainResolution;
    InHandlerFrame([&] {
        if (m_nMainResolution == previousResolution || !IsLaterGeneration(Entry()) || m_nSubCamera == 1) {
            return;
        }
        if (IsFourthGeneration(Entry())) {
            FillSubResolution1536();
        } else {
            FillList(kIdcSubResolution, 0, Slice(kResolutions, 0, m_nMainResolution));
            // Lowered first, since Is1080PRuleOn reads it: going from main 3 and sub 3 to main 2,
            // the sub resolution becomes 2 and the third method is offered again.
            m_nSubResolution = std::min(m_nSubResolution, m_nMainResolution);
            if (Is1080PRuleOn()) {
                Apply1080PRule();
            } else {
                m_panel.Fill(kIdcRecMode, kMethods);
            }
        }
        if (!Is1080PRuleOn()) {
            RebuildEventTimeForResolution(previousResolution, previousEvent);
        }
    });
}

void CQLMCCfgDLG::OnCbnSelchangeMainFrameRate() {
    // Count and selection describe the old sub list, which FillList replaces below, so they are
    // read here.
    const int previousSubCount = m_panel.Count(kIdcSubFrameRate);
    const int previousSubIndex = m_panel.Selection(kIdcSubFrameRate);
    const int previousEvent = m_panel.Selection(kIdcEventRecTime);
    const int previousRate = m_nMainFrameRate;
    InHandlerFrame([&] {
        const int rate = m_nMainFrameRate;
        if (rate == previousRate) {
            return;
        }
        const int entry = Entry();
        if (IsSecondGeneration(entry) || IsThirdGeneration(entry) || IsFourthGeneration(entry)) {
            if (rate > 4) {
                // No parking recording at a few frames a minute or an hour.
                if (previousRate <= 4) {
                    // Only when coming from 4 or below: between 5 and 6 the member is already the
                    // forced 1, and parking it would lose the user's choice, which returns once
                    // the index is 4 or less.
                    Park(m_dwPacked1, 22, 1, m_nParkingRec);
                }
                Dash(kIdcParkingRec, 20504);
                m_nParkingRec = 1;
            } else if (previousRate > 4) {
                FillList(kIdcParkingRec, 20504, kOnOff);
                m_nParkingRec = Parked(m_dwPacked1, 22, 1);
            }
        }
        m_strMainEventFrames = J(EventRateText(rate));
        Park(m_dwPacked1, 7, 4, rate);
        if (m_nSubCamera == 1) {
            return;
        }
        // The sub camera keeps its own rate where the new list still holds it.
        const std::vector<std::string> items = SubRateItems();
        const int count = static_cast<int>(items.size());
        // The old sub rate as a position in kRates. With main 1 the fourth generation's second
        // item is 3, not 2; with main 3 its one item is 3.
        const int previousAbsolute =
            IsFourthGeneration(entry) && previousRate == 1   ? (previousSubIndex == 1 ? 3 : 1)
            : IsFourthGeneration(entry) && previousRate == 3 ? 3
                                                             : previousRate + previousSubIndex;
        // The general lists end at the same rate and differ in their start, so the distance from
        // the end is kept: item 3 of 7 is 4 from the end, which in a new list of 5 is item 1. A
        // sub rate faster than the new main rate takes item 0 instead.
        int index = count - (previousSubCount - previousSubIndex);
        if (previousAbsolute < rate) {
            index = 0;
        }
        if (IsFourthGeneration(entry)) {
            if (previousRate == 3) {
                // The fourth generation's lists for main 1 and 3 have gaps, so the distance from
                // the end does not work there. From main 3 the sub rate was kRates[3]: item 3 at
                // main 0, and item 1 at main 1 and main 2.
                index = rate == 0 ? 3 : rate == 1 || rate == 2 ? 1 : 0;
            } else if (previousRate == 1) {
                index = rate == 0   ? (previousSubIndex == 1 ? 3 : 1)
                        : rate == 2 ? (previousSubIndex == 1 ? 1 : 0)
                                    : 0;
            } else if (rate == 1) {
                index = previousAbsolute > 1 ? 1 : 0;
            } else if (rate == 3) {
                index = 0;
            }
        }
        FillList(kIdcSubFrameRate, 0, items);
        m_nSubFrameRate = std::clamp(index, 0, count - 1);
        SubEventFramesText();
        if (!IsLaterGeneration(entry)) {
            return;
        }
        // Rebuilt before the rule is applied: if the rule parks the event item, that item has to
        // match the kind just stored in m_byEventListKind. The last argument is true because the
        // one-camera case has returned above.
        RebuildEventTimeList(mc_event_time::KindFor(m_nRecMode, m_nMainResolution, previousRate, true),
                             previousEvent);
        if (m_nMainResolution == 3 && m_nSubResolution == 3) {
            if (rate == 0) {
                Apply1080PRule();
            } else if (previousRate == 0) {
                m_panel.Fill(kIdcRecMode, kMethods);
            }
        }
    });
}

void CQLMCCfgDLG::OnCbnSelchangeSubFrameRate() {
    InHandlerFrame([&] { SubEventFramesText(); });
}

void CQLMCCfgDLG::OnCbnSelchangeSubCamera() {
    const int previousEvent = m_panel.Selection(kIdcEventRecTime);
    const int previousSub = m_nSubCamera;
    InHandlerFrame([&] {
        if (m_nSubCamera == previousSub) {
            return;
        }
        const int entry = Entry();
        if (m_nSubCamera == 1) {
            // Rate and resolution are parked before DashSubCamera. The colour or camera choice is
            // not parked here, since OnCbnSelchangeSubColorMode does so whenever it changes.
            Park(m_dwPacked2, 6, 4, m_nMainFrameRate + m_nSubFrameRate);
            Park(m_dwPacked2, 1, 2, m_nSubResolution);
            DashSubCamera();
            m_panel.Fill(kIdcRecMode, kMethods);
            Dash(kIdcSubColorMode, 20507);
            m_nSubColorMode = 0;
        } else {
            EnableAll({kIdcSubResolution, kIdcSubFrameRate, 20501, 20502, 20503}, true);
            if (IsFirstGeneration(entry)) {
                FillList(kIdcSubResolution, 0, {kResolutions.front()});
                m_nSubResolution = 0;
                FillList(kIdcSubFrameRate, 0, SubRateItems());
                m_nSubFrameRate = std::max(Parked(m_dwPacked2, 6, 4) - m_nMainFrameRate, 0);
                SubEventFramesText();
            } else if (IsFourthGeneration(entry)) {
                RefillSubCamera1536();
            } else if (IsLaterGeneration(entry)) {
                if (entry != 12) {
                    ShowAll({kIdcSubColorMode, 20507}, true);
                    const int parked = Parked(m_dwPacked2, 10, 3);
                    if (entry == 19) {
                        FillList(kIdcSubColorMode, 20507, kTwoCameras);
                        // Item 1 may wait as 1, from OnCbnSelchangeSubColorMode, or as 2, the code
                        // PackRecordWords uses; both select item 1.
                        m_nSubColorMode = parked == 2 ? 1 : parked;
                    } else {
                        FillList(kIdcSubColorMode, 20507, kColours);
                        m_nSubColorMode = parked > 1 ? 0 : parked;
                    }
                }
                FillList(kIdcSubResolution, 0, Slice(kResolutions, 0, m_nMainResolution));
                m_nSubResolution = std::min(Parked(m_dwPacked2, 1, 5), m_nMainResolution);
                FillSubRateFromParked();
                SubEventFramesText();
                if (Is1080PRuleOn()) {
                    Apply1080PRule();
                } else {
                    m_panel.Fill(kIdcRecMode, kMethods);
                }
            }
        }
        // Apply1080PRule may just have set method 0, and then the event item is already parked.
        // The old kind is taken with previousSub, because m_nSubCamera has changed.
        if (IsLaterGeneration(entry) && m_nRecMode != 0) {
            RebuildEventTimeList(
                mc_event_time::KindFor(m_nRecMode, m_nMainResolution, m_nMainFrameRate, previousSub != 1),
                previousEvent);
        }
    });
}

void CQLMCCfgDLG::OnCbnSelchangeSubResolution() {
    const int previous = m_nSubResolution;
    InHandlerFrame([&] {
        if (m_nSubResolution == previous || !IsLaterGeneration(Entry()) || m_nMainResolution != 3) {
            return;
        }
        if (Is1080PRuleOn()) {
            Apply1080PRule();
        } else if (previous == 3) {
            // The rule can have held only while the sub resolution was 3, so leaving another value
            // needs no new method list.
            m_panel.Fill(kIdcRecMode, kMethods);
        }
    });
}

// The choice is parked at once: switching the sub camera off sets the member to 0 without parking
// it, and the choice is fetched from m_dwPacked2 when the camera returns.
void CQLMCCfgDLG::OnCbnSelchangeSubColorMode() {
    InHandlerFrame([&] {
        const int entry = Entry();
        if (IsSecondGeneration(entry) || IsThirdGeneration(entry) || entry == 19) {
            Park(m_dwPacked2, 10, 3, m_nSubColorMode);
        } else if (IsFourthGeneration(entry)) {
            // The fourth generation keeps the camera choice as its code.
            Park(m_dwPacked2, 10, 3, m_nSubColorMode == 1 ? 2 : m_nSubColorMode == 2 ? 4 : 0);
        }
    });
}

void CQLMCCfgDLG::OnCbnSelchangeEventRecTime() {
    InHandlerFrame([&] {
        if (IsFirstGeneration(Entry())) {
            Park(m_dwPacked1, 14, 4, m_nEventRecTime);
        }
    });
}

void CQLMCCfgDLG::OnCbnSelchangeHistoryRecTime() {
    const int previous = m_nHistoryRecTime;
    InHandlerFrame([&] {
        if (!IsWlm(Entry()) || m_nHistoryRecTime == previous) {
            return;
        }
        // Item 3 ("---") records no history.
        if (m_nHistoryRecTime == 3) {
            // Both values are parked before Dash and fetched again when item 3 is left; a change
            // among items 0 to 2 leaves the two combos alone. While item 3 is selected,
            // PackRecordWords writes 1 for the history overwriting.
            Park(m_dwPacked1, 25, 1, m_nOverwriteHistory);
            Park(m_dwPacked1, 21, 1, m_nHistoryFrameRate);
            Dash(kIdcOverwriteHistory, 20312);
            Dash(kIdcHistoryFrameRate, 20309);
        } else if (previous == 3) {
            FillList(kIdcOverwriteHistory, 20312, kOnOff);
            FillList(kIdcHistoryFrameRate, 20309, kHistoryRates);
            m_nOverwriteHistory = Parked(m_dwPacked1, 25, 1);
            m_nHistoryFrameRate = Parked(m_dwPacked1, 21, 1);
        }
    });
}
