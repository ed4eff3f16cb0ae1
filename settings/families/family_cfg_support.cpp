// What the NS, JX, SC and RK settings dialogs share: frame codes, list helpers and the clearing of
// an extra recording area.
#include "loading/raw_card_data.h"
#include "settings/families/family_cfg_support.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "app/progress/job_table.h"
#include "cardformat/format_block.h"
#include "loading/physical_drive.h"
#include "platform/ui/prompt_service.h"
#include "playback/loaded_source.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/sd_fmt_dlg.h"

#include <algorithm>

namespace family_cfg {

// Translates stored card values into list rows, fills or greys out the lists that show them, and
// zeroes the extra recording area when its recordings are given up. Dash and ExchangeKept work as
// a pair: the first reduces a list to one placeholder row, the second recognises that row and
// leaves the stored member alone. ClearExtraRecordingArea passes its range through CheckExtraArea
// before the zero-fill job may start, and its result tells the caller whether the save may go on.
int FrameCode(BYTE unit, WORD count) {
    if (unit == 2) {
        return count >= 2 ? 5 : 6;
    }
    if (unit == 3) {
        return count >= 12 ? 7 : 8;
    }
    // Rates between two steps fall to the lower one: 20 frames per second gives code 1, the row
    // for 15, and a count of 0 gives 4.
    return count >= 30 ? 0 : count >= 15 ? 1 : count >= 10 ? 2 : count >= 5 ? 3 : 4;
}

int SecondsOf(WORD count, WORD rate) {
    // Whole seconds only, the rest is dropped: 45 frames at a rate of 30 give 1.
    return rate == 0 ? count : count / rate;
}

int CappedSensitivity(int level) {
    return level > 9 ? 5 : level;
}

int VoltageIndex(WORD hundredths) {
    // Only exact values match: 1200 gives index 2, but 1190 gives 0, the same row as 1160.
    const auto* found = std::find(std::begin(kVoltageHundredths), std::end(kVoltageHundredths), hundredths);
    return found != std::end(kVoltageHundredths) ? static_cast<int>(found - std::begin(kVoltageHundredths))
                                                 : 0;
}

void FillOn(CCfgPanel& panel, int combo, const std::vector<std::string>& items,
            std::initializer_list<int> labels) {
    panel.Fill(combo, items);
    panel.Enable(combo, true);
    EnableAll(panel, labels, true);
}

void Dash(CCfgPanel& panel, int combo, std::initializer_list<int> labels) {
    panel.Fill(combo, {kDash});
    panel.Enable(combo, false);
    EnableAll(panel, labels, false);
}

void EnableAll(CCfgPanel& panel, std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
        panel.Enable(id, on);
    }
}

void ShowAll(CCfgPanel& panel, std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
        panel.Show(id, on);
    }
}

void ExchangeKept(CCfgPanel& panel, bool save, int combo, int& member) {
    // The count is tested first, so front() is not called on an empty list.
    const bool dashed = panel.Count(combo) == 1 && panel.Items(combo).front() == kDash;
    if (!save) {
        panel.Select(combo, dashed ? 0 : member);
        return;
    }
    const int selection = panel.Selection(combo);
    // A negative selection means no row is chosen; the member then keeps its stored value.
    if (!dashed && selection >= 0) {
        member = selection;
    }
}

CEnabledStates::CEnabledStates(const CCfgPanel& panel, std::initializer_list<int> ids) {
    for (int id : ids) {
        m_states.emplace_back(id, panel.IsEnabled(id));
    }
}

// Never enables anything: a control that was enabled at the snapshot stays as the rebuild left it.
void CEnabledStates::NoneEnabledSince(CCfgPanel& panel) const {
    for (const auto& [id, enabled] : m_states) {
        if (!enabled) {
            panel.Enable(id, false);
        }
    }
}

ExtraAreaRange CheckExtraArea(DWORD start, DWORD end, DWORD first, DWORD last, BYTE subBlocks, BYTE extraSets,
                              std::uint64_t diskSectors) {
    if (start == 0 || end == 0) {
        return ExtraAreaRange::none;
    }
    // The block sets with their mirrors take (M + 1)(N + 1) sectors at each end of the partition.
    const std::uint64_t sets = (std::uint64_t(extraSets) + 1) * (std::uint64_t(subBlocks) + 1);
    // With 1 extra set and 3 sub-blocks, sets is 2 * 4 = 8, so for first 1000 and last 9000 the
    // area must lie within 1008 to 8992. The sums are 64-bit and cannot wrap near the DWORD limit.
    // A disk size of 0 makes every range invalid.
    const bool inside = first < last && start <= end && start >= first + sets &&
                        std::uint64_t(end) + sets <= last && end < diskSectors;
    return inside ? ExtraAreaRange::valid : ExtraAreaRange::invalid;
}

bool ClearExtraRecordingArea(ILoadedSource& data, const SystemRoots& roots, const CFormatBlock& before,
                             const CFormatBlock& applied, HWND owner, const AskFn& ask) {
    DWORD start = before.GetValue(FormatField::areaFStart);
    DWORD end = before.GetValue(FormatField::areaFEnd);
    // The old settings' area is preferred, since the recordings being given up were made under
    // them.
    if (start == 0 && end == 0) {
        start = applied.GetValue(FormatField::areaFStart);
        end = applied.GetValue(FormatField::areaFEnd);
    }
    const CRawCardData& raw = data.GetRawCard();
    std::uint64_t sectors = 0;
    bool writeProtected = false;
    {
        // If the drive does not open, sectors stays 0 and the range check refuses a nonzero area.
        // The inner scope ends both drive objects before the zero-fill job starts.
        CPhysicalDrive drive(roots);
        if (drive.Open(data.GetSourcePath())) {
            sectors = drive.GetSectorCount();
        }
        CPhysicalDrive writable(roots);
        writeProtected = !writable.OpenWritable(data.GetSourcePath()) && writable.IsWriteProtectedMarker();
    }
    switch (CheckExtraArea(start, end, raw.GetAreaFirstSector(), raw.GetAreaLastSector(),
                           raw.GetSubBlockCount(), raw.GetCopyCount(), sectors)) {
    case ExtraAreaRange::none:
        return true;
    case ExtraAreaRange::invalid:
        // Sectors taken from the card unchecked could zero the file system, the block sets or
        // nothing that belongs to the recorder at all.
        ask("SDカードの追加録画領域の位置が正しくありません。\n"
            "記録設定は保存されませんでした。SDカードをフォーマットしてください。",
            "記録設定", MB_OK);
        return false;
    case ExtraAreaRange::valid:
        break;
    }
    if (writeProtected) {
        // The zeroing would fail on its first chunk, and the save would stop without a word.
        ask(cfg_dlg_texts::kWriteProtected, cfg_dlg_texts::kTitle, MB_OK);
        return false;
    }
    // Never shown as a dialog; it only carries the path, owner and sector range for the job, and
    // must outlive progress.DoModal.
    CSDFmtDLG carrier(roots);
    carrier.m_strDrivePath = data.GetSourcePath();
    carrier.m_hOwnerWindow = owner;
    carrier.m_nZeroFillFirst = start;
    carrier.m_nZeroFillLast = end;
    CProgressJobOwner<CSDFmtDLG> job(carrier);
    CComProgDLG progress;
    progress.SetJobOwner(&job);
    progress.SetJobType(21);
    progress.m_nFamily = 0x10;
    progress.m_strTitle = J("録画データ削除");
    progress.m_strMessage = J("データ削除中・・・");
    const INT_PTR result = progress.DoModal();
    if (result != kResultDone && result != kResultCancelled && result != kResultAborted) {
        // Neither cancelled nor closed from outside: the card refused the zeros.
        ask(cfg_dlg_texts::kWriteFailed, cfg_dlg_texts::kTitle, MB_OK);
    }
    return result == kResultDone;
}

} // namespace family_cfg
