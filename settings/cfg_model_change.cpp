/*
 * Rearranges a settings dialog's controls when the recorder model changes, without losing values
 * that the new model cannot show. ModelChange first parks those values in bit fields of the
 * parking words, then lays the controls out for the new model and takes back what the old model
 * had hidden. A field's position and width must therefore be the same where it is parked and where
 * it is taken. The caller has to pass the same parking on each change, or hidden values do not
 * come back.
 */
#include "settings/cfg_model_change.h"

#include "settings/cfg_combo_items.h"

#include <algorithm>
#include <string>

namespace {

using C = CfgCombo;
using namespace cfg_items;

// Models that lay their controls out alike.
enum class Group { zmq15, zmq16, vt17, vt23, vt26, px, other };

// Model 25 shares the layout of 17, 18 and 24, except that LayOut gives it AUX in place of the
// power button. For unlisted models Park keeps nothing beyond model 32's trigger, and LayOut shows
// them no history, beep or G-sensor.
Group GroupOf(int model) {
    switch (model) {
    case 15:
        return Group::zmq15;
    case 16:
        return Group::zmq16;
    case 17:
    case 18:
    case 24:
    case 25:
        return Group::vt17;
    case 23:
        return Group::vt23;
    case 26:
        return Group::vt26;
    case 22:
    case 32:
    case 33:
        return Group::px;
    default:
        return Group::other;
    }
}

bool IsOneOf(int model, std::initializer_list<int> models) {
    return std::find(models.begin(), models.end(), model) != models.end();
}

class ModelChange {
public:
    ModelChange(CfgControls& controls, int oldModel, int newModel, CfgParking& parking)
        : c(controls), oldModel_(oldModel), newModel_(newModel), old_(GroupOf(oldModel)),
          new_(GroupOf(newModel)), p(parking) {}

    void Run() {
        // Read first, because LayOut sets the method's choice for the new model and afterwards
        // still asks what the old method was.
        const int oldMethod = Value(C::method);
        // Parking must come before the layout, which overwrites choices and reads the same words
        // back.
        Park();
        LayOut(oldMethod);
    }

private:
    // What a combo stands for now: its selection, or its kept choice while it shows "---".
    int Value(C combo) const { return c[combo].placeholder ? c[combo].choice : c[combo].sel; }
    DWORD Bits(int first, int count) const { return (p.defaultWord >> first) & ((1u << count) - 1u); }
    // Replaces one field and leaves its neighbours alone. Put(3, 2, 2) clears mask 0x18 and sets
    // 0x10; a value too wide for the field loses its upper bits instead of spilling over.
    void Put(int first, int count, DWORD value) {
        const DWORD mask = ((1u << count) - 1u) << first;
        p.defaultWord = (p.defaultWord & ~mask) | ((value << first) & mask);
    }
    void PutCombo(C combo, int first, int count) { Put(first, count, static_cast<DWORD>(Value(combo))); }
    void Take(C combo, int first, int count) { c[combo].choice = static_cast<int>(Bits(first, count)); }

    // The values the new model does not show, by the old model, before any control changes.
    void Park() {
        const bool vt17 = IsOneOf(oldModel_, {17, 18, 24});
        const bool vt25 = oldModel_ == 25;
        const bool vt26 = oldModel_ == 26;
        const bool gSensorModel = vt17 || oldModel_ == 23 || vt25 || vt26;
        // Stands before the switch so that the trigger is kept whatever the new model is. Only
        // model 32 offers a choice of trigger, and the other bits of the second word stay as they
        // are.
        if (oldModel_ == 32) {
            p.secondWord = (p.secondWord & ~0x3u) | (static_cast<DWORD>(Value(C::trigger)) & 0x3u);
        }
        const bool fromZmq15 = oldModel_ == 15;
        switch (new_) {
        case Group::zmq15:
            // ZMQ-15 shows history and beep itself, so only the values it has no control for are
            // kept.
            ParkGSensor(gSensorModel);
            ParkAux(vt25);
            ParkPulse(vt26);
            break;
        case Group::zmq16:
            // Only a change to ZMQ-16 parks the method and the event settings; LayOut takes them
            // back from these same bits when the old model is 16.
            PutCombo(C::method, 0, 2);
            PutCombo(C::start, 2, 1);
            PutCombo(C::power, 5, 1);
            PutCombo(C::eventRate, 11, 3);
            PutCombo(C::eventTime, 14, 3);
            PutCombo(C::owEvent, 21, 1);
            ParkHistory(true);
            PutCombo(C::beep, 25, 1);
            if (fromZmq15) {
                PutCombo(C::quality, 3, 2);
                PutCombo(C::brightness, 10, 1);
                PutCombo(C::extension, 17, 2);
            }
            ParkGSensor(gSensorModel);
            ParkAux(vt25);
            ParkPulse(vt26);
            break;
        case Group::vt17:
        case Group::vt26:
            ParkZmq15(fromZmq15);
            ParkAux(vt25);
            ParkPulse(vt26);
            break;
        case Group::vt23:
            ParkZmq15(fromZmq15);
            ParkHistory(fromZmq15 || vt17 || vt25 || vt26);
            ParkAux(vt25);
            ParkPulse(vt26);
            break;
        case Group::px:
            ParkZmq15(fromZmq15);
            // gSensorModel includes model 23, whose history combos show "---". Value then gives
            // their kept choice, so an earlier history setting survives this second change.
            ParkHistory(fromZmq15 || gSensorModel);
            if (fromZmq15 || gSensorModel) {
                PutCombo(C::beep, 25, 1);
            }
            ParkGSensor(gSensorModel);
            ParkAux(vt25);
            ParkPulse(vt26);
            break;
        case Group::other:
            break;
        }
    }
    void ParkZmq15(bool on) {
        if (on) {
            // ZMQ-15's four-item index is the quality code.
            PutCombo(C::start, 2, 1);
            PutCombo(C::quality, 3, 2);
            PutCombo(C::power, 5, 1);
            PutCombo(C::brightness, 10, 1);
            PutCombo(C::extension, 17, 2);
        }
    }
    void ParkHistory(bool on) {
        if (on) {
            PutCombo(C::owHistory, 22, 1);
            PutCombo(C::historyTime, 23, 2);
        }
    }
    void ParkGSensor(bool on) {
        if (on) {
            PutCombo(C::gSensor, 27, 1);
            Put(26, 1, c.angleDetection ? 1 : 0);
            // Easy mode has no bit in the default word and travels in its own field.
            p.easyModeMemory = c.easyMode ? 1 : 0;
        }
    }
    void ParkAux(bool on) {
        if (on) {
            Put(31, 1, c.aux ? 1 : 0);
        }
    }
    void ParkPulse(bool on) {
        if (on) {
            // The card's own count (the eighth item) comes back as 0.
            Put(28, 3, static_cast<DWORD>(Value(C::pulse) + 1));
        }
    }

    void LayOut(int oldMethod) {
        const bool oldZ = oldModel_ == 16;
        // These flags mark old models that did not show a control, so its value is read from the
        // parked bits; otherwise the present choice stays. Going from 17 to 23 and back parks the
        // history on the way out and takes it back through oldH.
        const bool oldH = IsOneOf(oldModel_, {16, 23, 22, 32, 33});
        const bool oldB = IsOneOf(oldModel_, {16, 22, 32, 33});
        const bool oldA = IsOneOf(oldModel_, {15, 16, 22, 32, 33});
        // oldA lists models while oldG excludes them, so after an unlisted model the G-sensor and
        // easy mode are read back but the angle detection is not.
        const bool oldG = !IsOneOf(oldModel_, {17, 18, 23, 24, 25, 26});
        const bool zmq15 = new_ == Group::zmq15;
        const bool zmq16 = new_ == Group::zmq16;

        // The recording method and the lists that follow it.
        if (zmq16) {
            c[C::method].choice = 0;
        } else if (oldZ) {
            Take(C::method, 0, 2);
        }
        if (zmq15) {
            // ZMQ-15's normal recording as its default word keeps it, laid out by the method.
            Take(C::start, 2, 1);
            Take(C::normalRate, 6, 4);
        } else {
            c[C::start].choice = 0;
        }
        // Bits 6 to 9 and bit 20 are read in this class but never written, so these values are the
        // ones the parking came with.
        if (zmq16 && oldMethod == 1) {
            Take(C::normalRate, 6, 4);
            Take(C::owNormal, 20, 1);
        }
        if (oldZ) {
            Take(C::eventRate, 11, 3);
            Take(C::eventTime, 14, 3);
            Take(C::owEvent, 21, 1);
        }
        if (zmq15) {
            Take(C::quality, 3, 2);
            SetCfgComboList(c[C::quality], kFourQualities);
        } else {
            if (oldModel_ == 15) {
                // The four-item index drops by one for the three-item list: 3 becomes 2, 1 becomes
                // 0, and 0 stays 0. Items 0 and 1 thus merge, but for the listed groups Park has
                // kept the exact index for a return to ZMQ-15.
                c[C::quality].choice = std::max(Value(C::quality) - 1, 0);
            }
            SetCfgComboList(c[C::quality], kThreeQualities);
        }

        // Settings only ZMQ-15 shows.
        CfgComboState& power = c[C::power];
        if (zmq15) {
            Take(C::power, 5, 1);
            Take(C::brightness, 10, 1);
            Take(C::extension, 17, 2);
            SetCfgComboList(power, kEnabledDisabled);
            SetCfgComboList(c[C::brightness], kBrightness);
            SetCfgComboList(c[C::extension], kExtensions);
        } else {
            SetCfgComboPlaceholder(power);
            SetCfgComboPlaceholder(c[C::brightness]);
            SetCfgComboPlaceholder(c[C::extension]);
        }
        // VT-25 has AUX where the others have the power button.
        power.shown = newModel_ != 25;
        c.auxShown = newModel_ == 25;
        c.aux = newModel_ == 25 && Bits(31, 1) != 0;

        LayOutTrigger();

        // History, beep and angle detection.
        const bool history = zmq15 || new_ == Group::vt17 || new_ == Group::vt26;
        if (history) {
            if (oldH) {
                Take(C::owHistory, 22, 1);
                Take(C::historyTime, 23, 2);
            }
            SetCfgComboList(c[C::owHistory], kOnOff);
            SetCfgComboList(c[C::historyTime], kHistoryTimes);
        } else {
            SetCfgComboPlaceholder(c[C::owHistory]);
            SetCfgComboPlaceholder(c[C::historyTime]);
        }
        const bool gSensor = new_ == Group::vt17 || new_ == Group::vt23 || new_ == Group::vt26;
        if (gSensor || zmq15) {
            if (oldB) {
                Take(C::beep, 25, 1);
            }
            SetCfgComboList(c[C::beep], kOnOff);
        } else {
            SetCfgComboPlaceholder(c[C::beep]);
        }
        if (gSensor) {
            if (oldA) {
                c.angleDetection = Bits(26, 1) != 0;
            }
            c.angleDetectionEnabled = true;
            if (oldG) {
                Take(C::gSensor, 27, 1);
                c.easyMode = p.easyModeMemory != 0;
            }
            SetCfgComboList(c[C::gSensor], kEnabledDisabled);
        } else {
            c.angleDetection = false;
            c.angleDetectionEnabled = false;
            c.easyMode = false;
            SetCfgComboPlaceholder(c[C::gSensor]);
        }

        LayOutPulse();

        // Runs once the method, rate and quality choices are settled, and before the event times
        // are cut, as that step looks at the filled list.
        FillRecordingLists(c, newModel_);
        // The top quality the default word holds leaves two event times, as the shown one does.
        CfgComboState& eventTime = c[C::eventTime];
        // Looks at the parked quality, not the shown one: after leaving ZMQ-15 with item 3 the
        // field still holds 3, though the combo's choice is now 2.
        if (Bits(3, 2) == 3 && !eventTime.placeholder && eventTime.items.size() > 2) {
            SetCfgComboList(eventTime, {kEventTimes[0], kEventTimes[1]});
        }
        if (zmq16) {
            c[C::method].enabled = false;
            c[C::method].labelEnabled = false;
        }
        c.editsEnabled = true;
        c.dateTimeEnabled = true;
        UpdateSensitivityPart(c, newModel_);
    }

    void LayOutTrigger() {
        CfgComboState& trigger = c[C::trigger];
        if (newModel_ == 32) {
            trigger.choice = static_cast<int>(p.secondWord & 0x3u);
            SetCfgComboList(trigger, kTriggers);
        } else if (new_ == Group::px || new_ == Group::vt26) {
            // Only the multi-trigger, shown but not for choosing.
            const int kept = trigger.choice;
            // A kept choice such as 2 has no item in a one-item list, so the choice is 0 only
            // while that list goes in.
            trigger.choice = 0;
            SetCfgComboList(trigger, {kTriggers.front()}, false);
            trigger.choice = kept;
        } else {
            SetCfgComboPlaceholder(trigger);
        }
    }

    void LayOutPulse() {
        CfgComboState& pulse = c[C::pulse];
        if (new_ != Group::vt26) {
            SetCfgComboPlaceholder(pulse);
            return;
        }
        const int code = static_cast<int>(Bits(28, 3));
        std::vector<std::string> items = kPulses;
        // A code is the item index plus one, so code 3 selects item 2. Code 0 selects the card's
        // own count, added as an extra item, or the first item when there is no such count.
        if (code > 0) {
            pulse.choice = code - 1;
        } else if (c.customPulseCount != 0) {
            items.push_back(std::to_string(c.customPulseCount) + "パルス/回転");
            pulse.choice = static_cast<int>(kPulses.size());
        } else {
            pulse.choice = 0;
        }
        SetCfgComboList(pulse, items);
    }

    CfgControls& c;
    int oldModel_;
    int newModel_;
    Group old_;
    Group new_;
    CfgParking& p;
};

} // namespace

void ChangeCfgModel(CfgControls& controls, int oldModel, int newModel, CfgParking& parking) {
    ModelChange(controls, oldModel, newModel, parking).Run();
}
