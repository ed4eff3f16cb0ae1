// The person-detection dialog's values: taking the owner's packed values apart, putting them
// together again, the start of the dialog, OK and Cancel.
#include "settings/dct_cfg_dlg.h"

#include "app/progress/end_dialog_on_abort.h"
#include "platform/core/app_messages.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/spin_button_ctrl.h"
#include "playback/loaded_source.h"
#include "settings/dct_alarm_words.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <QWidget>
#include <algorithm>

using cfg_dlg_texts::J;

namespace {

// The bit of a group in the action and output words: key-off 0, area A 1, area B 2.
int GroupBit(int group) {
    // Key-off comes last among the dialog's groups but first in the words, so the areas move up by
    // one bit.
    return group == CDctCfgDLG::kKeyOff ? 0 : group + 1;
}

// Bits 4-19, the part of an alarm word that EncodeAlarmTimes fills.
constexpr DWORD kAlarmTimeBits = 0x000FFFF0;
constexpr DWORD kAlarmSpareBits = 0x0FF00000;
constexpr DWORD kOutputSpareBits = 0xFF000000;

} // namespace

BEGIN_MESSAGE_MAP(CDctCfgDLG, CDialog)
ON_BN_CLICKED(IDOK, &CDctCfgDLG::OnBnClickedOk)
ON_BN_CLICKED(IDCANCEL, &CDctCfgDLG::OnBnClickedCancel)
ON_BN_CLICKED(CDctCfgDLG::kIdcChoose, &CDctCfgDLG::OnBnClickedChoose)
ON_CONTROL_RANGE(BN_CLICKED, CDctCfgDLG::kIdcCameraMain, CDctCfgDLG::kIdcCameraSub,
                 &CDctCfgDLG::OnCameraClicked)
ON_CONTROL_RANGE(BN_CLICKED, CDctCfgDLG::kIdcKindEvent, CDctCfgDLG::kIdcKindAlarm, &CDctCfgDLG::OnKindClicked)
ON_CONTROL_RANGE(BN_CLICKED, CDctCfgDLG::kIdcDriverRiding, CDctCfgDLG::kIdcDriverOff,
                 &CDctCfgDLG::OnDriverClicked)
ON_CONTROL_RANGE(BN_CLICKED, CDctCfgDLG::kIdcOutputCheck, CDctCfgDLG::kIdcOutputCheck + 5,
                 &CDctCfgDLG::OnOutputCheckClicked)
ON_CONTROL_RANGE(CBN_SELCHANGE, CDctCfgDLG::kIdcAction, CDctCfgDLG::kIdcAction + 8,
                 &CDctCfgDLG::OnActionChanged)
ON_CONTROL_RANGE(CBN_SELCHANGE, CDctCfgDLG::kIdcSound, CDctCfgDLG::kIdcSound + 2, &CDctCfgDLG::OnSoundChanged)
ON_CONTROL_RANGE(EN_CHANGE, CDctCfgDLG::kIdcAlarmOnEdit, CDctCfgDLG::kIdcAlarmOnEdit + 5,
                 &CDctCfgDLG::OnAlarmTimeChanged)
ON_CONTROL_RANGE(EN_CHANGE, CDctCfgDLG::kIdcOutputOnEdit, CDctCfgDLG::kIdcOutputOnEdit + 3,
                 &CDctCfgDLG::OnOutputTimeChanged)
ON_EN_CHANGE(CDctCfgDLG::kIdcHeightEdit, &CDctCfgDLG::OnHeightChanged)
ON_CONTROL_RANGE(EN_CHANGE, CDctCfgDLG::kIdcMetresAEdit, CDctCfgDLG::kIdcMetresBEdit,
                 &CDctCfgDLG::OnMetresChanged)
ON_EN_CHANGE(CDctCfgDLG::kIdcFrameEdit, &CDctCfgDLG::OnFrameChanged)
ON_NOTIFY_RANGE(UDN_DELTAPOS, CDctCfgDLG::kIdcAlarmOnSpin, CDctCfgDLG::kIdcAlarmOnSpin + 5,
                &CDctCfgDLG::OnDeltaPos)
ON_WM_HSCROLL()
ON_WM_TIMER()
ON_MESSAGE(kMsgCloseDialogs, &CDctCfgDLG::OnCloseRequest)
END_MESSAGE_MAP()

CDctCfgDLG::CDctCfgDLG() : CDialog(IDD, nullptr) {}

CDctCfgDLG::~CDctCfgDLG() = default;

BOOL CDctCfgDLG::SetSource(ILoadedSource* data, CCardReader* cardReader, BYTE listType, WORD index,
                           WORD frameIndex, const BYTE* recordingsRead, BYTE oneCamera) {
    m_pData = data;
    m_pCardReader = cardReader;
    m_nListType = listType;
    m_bOfferChoice = listType != kNoReference;
    m_nRecIndex = index;
    // The owner counts frames from 0, the dialog from 1.
    m_nFrame = static_cast<WORD>(frameIndex + 1);
    m_bRecordingsRead = recordingsRead != nullptr ? *recordingsRead : 0;
    // The sub camera's button is enabled in OnInitDialog for the value 3 and disabled for 1.
    m_nCameraCaps = oneCamera != 0 ? 1 : 3;
    CPlayData* whole = data != nullptr ? data->GetReferencePictureData() : nullptr;
    // A source that is already there stays, so one given to SetReferenceSource before this call is
    // not replaced by the data set's own.
    if (m_source == nullptr && whole != nullptr) {
        m_source = MakePlayDataReferenceSource(*whole, cardReader);
    }
    return TRUE;
}

void CDctCfgDLG::SetReferenceSource(std::unique_ptr<IDctReferenceSource> source) {
    m_source = std::move(source);
}

BOOL CDctCfgDLG::SetDetectionValues(const DctDetectionValues& v) {
    m_nCamera = v.v1;
    m_nExternalKind = v.v2;
    m_nDriverMode = v.v3;
    m_adjusted = DctRect::FromWords(v.v5, v.v6);
    m_drawn = DctRect::FromWords(v.v14, v.v15);
    // The height has to be in place before the loop below, which converts both circles to ground
    // distances with it.
    m_nHeight = v.height;
    const std::array<WORD, 2> stored = {v.v7, v.v8};
    for (int a = 0; a < 2; ++a) {
        Area& area = m_area[static_cast<std::size_t>(a)];
        area.stored = stored[static_cast<std::size_t>(a)];
        // A circle nearer than the 48 cm the dialog takes off shows 0 cm, never a wrapped number.
        area.shownCm = std::max(DistanceFromCircle(m_nHeight, area.stored) - 48, 0);
        // Circles beyond the lens table's last angle are drawn as they are.
        area.display = area.stored <= 51214 ? CircleFromDistance(m_nHeight, area.shownCm) : area.stored;
        // While this stays false, GetDetectionValues returns the stored circle itself, so an
        // untouched area does not drift through the conversion to centimetres and back.
        area.changed = false;
    }
    if (m_bRecordingsRead != 0) {
        // Derives the adjusted rectangle anew from the drawn one, replacing what v5 and v6 brought
        // unless the drawn one has a zero corner.
        FitDriverArea();
    }
    // The choices are list indexes with ON at 0 and OFF at 1, the reverse of the bits, so a bit
    // must not be copied into m_action directly.
    const auto choice = [](bool on) { return on ? kOn : kOff; };
    const bool driverOn = (v.v3 & 0x01) != 0;
    m_action[kAreaA][kActionAlarm] = choice((v.v4 >> 8) & 1);
    m_action[kAreaB][kActionAlarm] = choice((v.v4 >> 9) & 1);
    // The key-off alarm counts as ON only together with driver detection. The key-off event below
    // is taken as it is, and GetDetectionValues drops both when driver detection is off.
    m_action[kKeyOff][kActionAlarm] = choice(((v.v4 >> 7) & 1) != 0 && driverOn);
    m_action[kAreaA][kActionEvent] = choice((v.v4 >> 14) & 1);
    m_action[kAreaB][kActionEvent] = choice((v.v4 >> 15) & 1);
    m_action[kKeyOff][kActionEvent] = choice((v.v4 >> 13) & 1);
    const std::array<DWORD, 3> words = {v.v9, v.v10, v.v11};
    for (int g = 0; g < 3; ++g) {
        AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(g)];
        const DWORD word = words[static_cast<std::size_t>(g)];
        alarm.sound = AlarmSoundIndexFromCode(word & 0xF);
        // For a sound code outside 1..9 the times keep what the group held before, 1 s ON and 0 s
        // OFF in a fresh dialog, while the sound falls back to index 0.
        DecodeAlarmTimes(word, alarm.on, alarm.off);
        const DWORD volume = word >> 28;
        // Volumes 1..6 become indexes 0..5. A volume of 0 also shows as index 0 and is therefore
        // built as 1 by BuildAlarmWord.
        alarm.volume = volume != 0 ? static_cast<int>(volume) - 1 : 0;
        alarm.saved = word;
    }
    const std::array<DWORD, 2> outputs = {v.v12, v.v13};
    for (int o = 0; o < 2; ++o) {
        Output& out = m_output[static_cast<std::size_t>(o)];
        const DWORD word = outputs[static_cast<std::size_t>(o)];
        for (int g = 0; g < 3; ++g) {
            out.checks[static_cast<std::size_t>(g)] = static_cast<int>((word >> GroupBit(g)) & 1);
        }
        out.on = static_cast<int>((word >> 8) & 0xFF);
        // The word holds ON and the sum of ON and OFF: 0x000F0A02 means area A, 10 s ON and 15 -
        // 10 = 5 s OFF. A sum below ON gives 0.
        out.off = std::max(static_cast<int>((word >> 16) & 0xFF) - out.on, 0);
        out.saved = word;
    }
    for (int g = 0; g < 3; ++g) {
        const DWORD bit = 1u << GroupBit(g);
        // The output action has no bit of its own in v4; it is ON when at least one of the two
        // outputs has the group checked.
        m_action[static_cast<std::size_t>(g)][kActionOutput] = choice(((v.v12 | v.v13) & bit) != 0);
    }
    return TRUE;
}

DWORD CDctCfgDLG::BuildAlarmWord(int group, DWORD base) const {
    const AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(group)];
    // Example with a base of 0: sound index 1, 10 s ON, 5 s OFF and volume index 2 give
    // 0x0000F1E0, 2 and 0x30000000, together 0x3000F1E2.
    return (EncodeAlarmTimes(alarm.sound, alarm.on, alarm.off) & kAlarmTimeBits) |
           AlarmSoundCodeFromIndex(alarm.sound) | static_cast<DWORD>(alarm.volume + 1) << 28 |
           (base & kAlarmSpareBits);
}

DWORD CDctCfgDLG::BuildOutputWord(int output, DWORD base) const {
    const Output& out = m_output[static_cast<std::size_t>(output)];
    DWORD word = 0;
    for (int g = 0; g < 3; ++g) {
        if (out.checks[static_cast<std::size_t>(g)] != 0) {
            word |= 1u << GroupBit(g);
        }
    }
    // The times go in only when a group is checked; an output without checks is left with nothing
    // but the spare bits of base.
    if (word != 0) {
        // The sum is not masked, so ON + OFF must stay within 255 or it would run into the spare
        // bits from 24 up. The OK handler limits the pair before the owner fetches the values.
        word |= static_cast<DWORD>(out.on + out.off) << 16 | (static_cast<DWORD>(out.on) & 0xFF) << 8;
    }
    return word | (base & kOutputSpareBits);
}

BOOL CDctCfgDLG::GetDetectionValues(DctDetectionValues& v) const {
    v.v1 = m_nCamera;
    v.v2 = m_nExternalKind;
    v.v3 = m_nDriverMode;
    v.v5 = m_adjusted.LeftTop();
    v.v6 = m_adjusted.RightBottom();
    v.v14 = m_drawn.LeftTop();
    v.v15 = m_drawn.RightBottom();
    v.height = static_cast<WORD>(m_nHeight);
    WORD* stored[2] = {&v.v7, &v.v8};
    for (int a = 0; a < 2; ++a) {
        // A changed area gets back the 48 cm that SetDetectionValues took off before the distance
        // becomes a circle again.
        const Area& area = m_area[static_cast<std::size_t>(a)];
        *stored[a] = area.changed ? CircleFromDistance(m_nHeight, area.shownCm + 48) : area.stored;
    }
    const bool driverOn = DriverDetectionOn();
    DWORD alarms = 0;
    DWORD events = 0;
    for (int g = 0; g < 3; ++g) {
        // Without driver detection both key-off bits stay 0, whatever its lists say.
        if (g == kKeyOff && !driverOn) {
            continue;
        }
        const auto& actions = m_action[static_cast<std::size_t>(g)];
        alarms |= static_cast<DWORD>(actions[kActionAlarm] == kOn) << GroupBit(g);
        events |= static_cast<DWORD>(actions[kActionEvent] == kOn) << GroupBit(g);
    }
    // Group bit 0 lands on bit 7 for alarms and on bit 13 for events. Area A's alarm with area B's
    // event gives 2 << 7 | 4 << 13 = 0x8100. Bits outside these two fields come out as 0.
    v.v4 = alarms << 7 | events << 13;
    // Bits 20-27 come back as they came in, so that a word the user did not touch compares equal.
    DWORD* words[3] = {&v.v9, &v.v10, &v.v11};
    for (int g = 0; g < 3; ++g) {
        const bool on =
            m_action[static_cast<std::size_t>(g)][kActionAlarm] == kOn && (g != kKeyOff || driverOn);
        // A group that is not on writes nothing, so the caller must pass a struct that already
        // holds its own words rather than an empty one.
        if (on) {
            *words[g] = BuildAlarmWord(g, m_alarm[static_cast<std::size_t>(g)].saved);
        }
    }
    // The output words count for the person-detection alarm kind; as event trigger both are
    // cleared. The base of 0 also clears bits 24-31, which ComparedWords keeps.
    if (m_nExternalKind == 1) {
        v.v12 = BuildOutputWord(0, 0);
        v.v13 = BuildOutputWord(1, 0);
    } else {
        v.v12 = 0;
        v.v13 = 0;
    }
    return TRUE;
}

std::array<DWORD, 5> CDctCfgDLG::ComparedWords() const {
    std::array<DWORD, 5> words{};
    for (int g = 0; g < 3; ++g) {
        const AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(g)];
        const bool on = m_action[static_cast<std::size_t>(g)][kActionAlarm] == kOn &&
                        (g != kKeyOff || DriverDetectionOn());
        // The snapshot and the later comparison both build their words here, so a value that
        // changes merely by being decoded and built again, such as volume 0 becoming 1, looks the
        // same on both sides and does not count as an edit.
        words[static_cast<std::size_t>(g)] = on ? BuildAlarmWord(g, alarm.saved) : alarm.saved;
    }
    for (int o = 0; o < 2; ++o) {
        words[static_cast<std::size_t>(3 + o)] =
            BuildOutputWord(o, m_output[static_cast<std::size_t>(o)].saved);
    }
    return words;
}

void CDctCfgDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int g = 0; g < 3; ++g) {
        for (int kind = 0; kind < 3; ++kind) {
            // The control ids run by kind first and the array by group first: the event list of
            // area B is kIdcAction + 3 * 1 + 1, its value m_action[1][1].
            DDX_CBIndex(pDX, kIdcAction + 3 * kind + g,
                        m_action[static_cast<std::size_t>(g)][static_cast<std::size_t>(kind)]);
        }
        AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(g)];
        // A disabled group's lists hold only "---": its indexes stay 0.
        DDX_CBIndex(pDX, kIdcSound + g, alarm.sound);
        DDX_CBIndex(pDX, kIdcVolume + g, alarm.volume);
        // A list without a selection reads as -1, which would give sound code 0 and volume 0 in
        // the built word.
        alarm.sound = std::max(alarm.sound, 0);
        alarm.volume = std::max(alarm.volume, 0);
    }
    for (int o = 0; o < 2; ++o) {
        for (int g = 0; g < 3; ++g) {
            DDX_Check(pDX, kIdcOutputCheck + 3 * o + g,
                      m_output[static_cast<std::size_t>(o)].checks[static_cast<std::size_t>(g)]);
        }
    }
    // Anything other than ON, including the -1 of a list without a selection, becomes OFF, so the
    // rest of the dialog meets just these two values.
    for (auto& actions : m_action) {
        for (int& choice : actions) {
            choice = choice == kOn ? kOn : kOff;
        }
    }
}

BOOL CDctCfgDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // Set before the controls are filled, because setting ranges and positions below can raise the
    // same change messages as the user's input.
    m_bLoading = true;
    // The template's frame marks where the picture goes; the view has its own fixed size.
    if (CWnd* placeholder = GetDlgItem(kIdcPicture);
        placeholder != nullptr && placeholder->GetWidget() != nullptr) {
        const QRect frame = placeholder->GetWidget()->geometry();
        placeholder->ShowWindow(SW_HIDE);
        m_picture = std::make_unique<CDctPictureWnd>(*this);
        m_picture->Create(
            WS_CHILD | WS_VISIBLE,
            CRect(frame.left(), frame.top(), frame.left() + kViewWidth, frame.top() + kViewHeight), this,
            kIdcPictureView);
    }

    Enable(kIdcCameraSub, m_nCameraCaps == 3);
    CheckRadioButton(kIdcCameraMain, kIdcCameraSub, m_nCamera == 1 ? kIdcCameraSub : kIdcCameraMain);
    CheckRadioButton(kIdcFigureA, kIdcFigureDriver, kIdcFigureA);
    CheckRadioButton(kIdcKindEvent, kIdcKindAlarm, m_nExternalKind == 1 ? kIdcKindAlarm : kIdcKindEvent);
    int driverRadio = kIdcDriverOff;
    // Bit 3 is tested first: a mode of 0x09 has both bits set and would otherwise show as riding
    // and leaving.
    if ((m_nDriverMode & 0x08) != 0) {
        driverRadio = kIdcDriverRiding;
    } else if ((m_nDriverMode & 0x01) != 0) {
        driverRadio = kIdcDriverRidingLeaving;
    }
    CheckRadioButton(kIdcDriverRiding, kIdcDriverOff, driverRadio);
    EnableExternalOutputs(m_nExternalKind == 1);

    for (Area& area : m_area) {
        // Rounds to the nearest metre: 149 cm gives 1 and 150 cm gives 2, while 550 cm and more
        // are held at 5, the top of the up-down's range.
        area.metres = std::min((area.shownCm + 50) / 100, 5);
    }
    for (int id = kIdcAction; id < kIdcAction + 9; ++id) {
        if (CComboBox* combo = Combo(id)) {
            combo->ResetContent();
            // ON has to be added before OFF, since m_action holds list indexes with kOn as 0.
            combo->AddString(J("ON"));
            combo->AddString(J("OFF"));
        }
    }
    // Key-off actions depend on driver detection, so without it their three lists are locked and
    // the driver figure starts hidden.
    if (!DriverDetectionOn()) {
        for (int kind = 0; kind < 3; ++kind) {
            Enable(kIdcAction + 3 * kind + kKeyOff, false);
        }
        m_bHidden[kFigureDriver] = true;
    }
    m_bHidden[kAreaA] = AllActionsOff(kAreaA);
    m_bHidden[kAreaB] = AllActionsOff(kAreaB);

    if (CSpinButtonCtrl* spin = Spin(kIdcHeightSpin)) {
        // The range goes in before the position, because an up-down keeps its position within the
        // range it has at that moment.
        spin->SetRange32(10, 500);
    }
    SetSpin(kIdcHeightSpin, m_nHeight);
    for (int a = 0; a < 2; ++a) {
        if (CSpinButtonCtrl* spin = Spin(kIdcMetresASpin + a)) {
            spin->SetRange32(1, 5);
        }
        SetSpin(kIdcMetresASpin + a, m_area[static_cast<std::size_t>(a)].metres);
    }
    for (int o = 0; o < 2; ++o) {
        SetOutputRanges(o);
        SetSpin(kIdcOutputOnSpin + 2 * o, m_output[static_cast<std::size_t>(o)].on);
        SetSpin(kIdcOutputOnSpin + 2 * o + 1, m_output[static_cast<std::size_t>(o)].off);
    }
    for (int g = 0; g < 3; ++g) {
        const bool on = m_action[static_cast<std::size_t>(g)][kActionAlarm] == kOn &&
                        (g != kKeyOff || DriverDetectionOn());
        EnableAlarmGroup(g, on);
    }
    m_bGroupsKnown = true;

    ShowReference();
    if (CWnd* ok = GetDlgItem(IDOK)) {
        GotoDlgCtrl(ok);
    }
    // The action lists have their items by now, so the indexes in m_action can select them.
    UpdateData(FALSE);
    // Taken after UpdateData, whose exchange also corrects indexes, so that adjustments made by
    // the start itself do not raise the question on Cancel.
    m_snapshot = ComparedWords();
    m_bLoading = false;
    // FALSE tells the dialog manager that the focus has been set here; TRUE would move it from OK
    // to the first control.
    return FALSE;
}

void CDctCfgDLG::OnBnClickedOk() {
    UpdateData(TRUE);
    // The exchange covers the lists and check boxes, not the up-downs, so their positions are read
    // one by one here; a missing control leaves its value as it was.
    m_nHeight = Spin(kIdcHeightSpin) != nullptr ? Spin(kIdcHeightSpin)->GetPos() : m_nHeight;
    for (int a = 0; a < 2; ++a) {
        if (CSpinButtonCtrl* spin = Spin(kIdcMetresASpin + a)) {
            m_area[static_cast<std::size_t>(a)].metres = spin->GetPos();
        }
    }
    const auto readPair = [this](int onSpin, int& on, int& off) {
        if (CSpinButtonCtrl* spin = Spin(onSpin)) {
            on = spin->GetPos();
        }
        if (CSpinButtonCtrl* spin = Spin(onSpin + 1)) {
            off = spin->GetPos();
        }
        // The words keep ON + OFF in 8 bits. OFF gives way to ON: 200 s and 100 s become 200 s and
        // 55 s.
        if (on + off > 255) {
            off = 255 - on;
        }
    };
    for (int g = 0; g < 3; ++g) {
        AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(g)];
        readPair(kIdcAlarmOnSpin + 2 * g, alarm.on, alarm.off);
    }
    for (int o = 0; o < 2; ++o) {
        Output& out = m_output[static_cast<std::size_t>(o)];
        readPair(kIdcOutputOnSpin + 2 * o, out.on, out.off);
    }
    // The drawn rectangle may have changed since the start, so the adjusted one is worked out
    // again before the owner fetches it.
    if (m_bRecordingsRead != 0) {
        FitDriverArea();
    }
    EndWith(IDOK);
}

void CDctCfgDLG::OnBnClickedCancel() {
    // Brings the current lists and check boxes into the members first; otherwise the comparison
    // below could miss a choice made just before Cancel.
    UpdateData(TRUE);
    // The question appears only when one of the five words differs, and any answer but Yes keeps
    // the dialog open with its values.
    if (ComparedWords() != m_snapshot &&
        MessageBox(J("設定が変更されています。内容を保存せずに終了してよろしいですか？"), J("記録設定"),
                   MB_YESNO) != IDYES) {
        return;
    }
    EndWith(IDCANCEL);
}

LRESULT CDctCfgDLG::OnCloseRequest(WPARAM, LPARAM) {
    // This way out asks nothing about changes, but it needs the same clearing of timers and
    // capture as EndWith does.
    StopDrawing();
    return EndDialogOnAbort(*this);
}

void CDctCfgDLG::StopDrawing() {
    for (Redraw timer : {Redraw::frame, Redraw::areaA, Redraw::areaB}) {
        KillTimer(static_cast<UINT_PTR>(timer));
    }
    // A killed timer no longer fires to clear its own flag, so the flags are reset together with
    // the timers.
    m_pendingRedraw.fill(false);
    // The mouse is released only for a drag of this dialog, so a capture held elsewhere is left
    // alone.
    if (m_bDragging) {
        m_bDragging = false;
        ReleaseCapture();
    }
}

void CDctCfgDLG::EndWith(int result) {
    // Comes before EndDialog so that no redraw timer or mouse capture outlasts the dialog's run.
    StopDrawing();
    EndDialog(result);
}
