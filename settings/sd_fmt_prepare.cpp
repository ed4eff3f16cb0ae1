// Completing the format dialog's target set before the card is initialised: the card's own
// settings (keep), the caller's, or the model's factory settings with the card areas laid out anew
// so that the recording area starts right after the new model's management sectors; then the
// card's format id and record counters, so that recording numbers go on.
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "settings/sd_fmt_dlg.h"
#include "settings/sd_fmt_models.h"

#include <algorithm>

namespace {

using F = FormatField;

// The column of the card's model in the layout table: 49 counts as group B for every row.
enum class CardColumn { A, B, C, Other };

// Finds the column from which the card's old bounds are shifted. A card that names no model (-2)
// lands in B, and a number outside the table gives Other, for which no new areas are laid out.
CardColumn ColumnOf(int cardModel) {
    switch (LayoutGroupOf(cardModel)) {
    case SdLayoutGroup::A:
        return CardColumn::A;
    case SdLayoutGroup::B:
        return CardColumn::B;
    case SdLayoutGroup::C:
        return CardColumn::C;
    case SdLayoutGroup::None:
        break;
    }
    return CardColumn::Other;
}

bool UsesExtraAreas(int model) {
    const RecorderModel* row = FindRecorderModel(model);
    return row != nullptr && row->extraAreas;
}

} // namespace

// Fills m_target by one of three routes (the card's settings, factory defaults, the caller's own)
// and settles the counters last, because keeping replaces the whole block that holds them. The
// set.ini family returns early on each route, as it has neither areas nor counters here. The
// card's settings, the family and the model number must be in place before the call.
void CSDFmtDLG::PrepareFormatSettings() {
    const CFormatBlock& cardBlock = m_card.block;
    const DWORD nc = cardBlock.GetValue(F::subBlockCount);
    const DWORD mc = cardBlock.GetValue(F::extraSetCount);
    // The old area bounds.
    DWORD s = m_nCardState == 1 ? cardBlock.GetUInt445() : kRawAreaFirstSector + 1 + m_nSubBlocks;
    // A zero start read from the card's block is replaced by that block's other start value. In a
    // card state other than 1 the start is computed as the sector after the format block and its
    // sub-blocks: with 2 sub-blocks, kRawAreaFirstSector + 3.
    if (s == 0) {
        s = cardBlock.GetUInt453();
    }
    const DWORD e = cardBlock.GetUInt465();

    // Keeping needs something read from the card: in state 0 a ticked box has no effect, and the
    // factory or caller route runs instead.
    if (m_bKeepSettings == 1 && m_nCardState != 0) {
        if (m_nFamily == 2) {
            m_target.setIni = m_card.setIni;
            return;
        }
        if (m_nFamily == 1) {
            m_target.block = cardBlock;
            if (nc != 0) {
                // The counts come from the card's block, while the vectors may hold fewer entries,
                // so the smaller number bounds each copy and keeps the end iterator inside the
                // vector.
                m_target.subBlocks.assign(m_card.subBlocks.begin(),
                                          m_card.subBlocks.begin() +
                                              std::min<std::size_t>(nc, m_card.subBlocks.size()));
                if (mc != 0) {
                    m_target.extraBlocks.assign(m_card.extraBlocks.begin(),
                                                m_card.extraBlocks.begin() +
                                                    std::min<std::size_t>(mc, m_card.extraBlocks.size()));
                    m_target.extraSubBlocks.assign(
                        m_card.extraSubBlocks.begin(),
                        m_card.extraSubBlocks.begin() +
                            std::min<std::size_t>(std::size_t(mc) * nc, m_card.extraSubBlocks.size()));
                }
            }
        }
    } else if (m_bCallerSettings != 1) {
        if (m_nFamily == 2) {
            if (m_target.setIni.CODEID != m_nModelNumber) {
                m_target.setIni.SetModelCode(m_nModelNumber);
            }
            m_target.setIni.ResetToModelDefaults();
            return;
        }
        if (m_nFamily == 1) {
            // The model goes in first because the layout group and the sub-block defaults below
            // depend on the number read back from the block.
            if (m_target.block.GetModelNumber() != m_nModelNumber) {
                m_target.block.SetModel(m_nModelNumber);
            }
            const int model = m_target.block.GetModelNumber();
            const SdLayoutGroup group = LayoutGroupOf(model);
            const CardColumn column = ColumnOf(cardBlock.GetModelNumber());
            const DWORD n = m_nSubBlocks;
            const DWORD m = m_nExtraBlocks;
            // Sectors taken by a group C layout: one for each block and sub-block of the main and
            // the further sets. With n = 2 and m = 1, k is 3 * 2 = 6; kc is the same figure for
            // the card's old counts.
            const DWORD k = (n + 1) * (m + 1);
            const DWORD kc = (nc + 1) * (mc + 1);
            if (group != SdLayoutGroup::None) {
                m_target.block.SetFactoryDefaults();
            }
            if (group == SdLayoutGroup::B || group == SdLayoutGroup::C) {
                for (DWORD i = 0; i < n && i < m_target.subBlocks.size(); ++i) {
                    m_target.subBlocks[i].SetFactoryDefaults(model, static_cast<BYTE>(i + 1));
                }
            }
            BYTE mode = 0;
            if (group == SdLayoutGroup::C) {
                mode = m_target.block.GetRecordingMode();
                // Vectors that already have entries keep their size, which is why the loops below
                // check the vector size as well as m and n.
                if (m_target.extraBlocks.empty()) {
                    m_target.extraBlocks.assign(m, CFormatBlock());
                }
                if (m_target.extraSubBlocks.empty()) {
                    m_target.extraSubBlocks.assign(std::size_t(m) * n, CFormatSubBlock());
                }
                for (DWORD u = 0; u < m && u < m_target.extraBlocks.size(); ++u) {
                    CFormatBlock& extra = m_target.extraBlocks[u];
                    extra.SetModel(model);
                    extra.ResetHeaderFields(static_cast<BYTE>(u + 1));
                    // The modes of the main block and the further blocks are joined by OR, 1 and 2
                    // giving 3, so that one value can serve the layout of them all.
                    mode = static_cast<BYTE>(mode | extra.GetRecordingMode());
                    for (DWORD j = 0; j < n && u * n + j < m_target.extraSubBlocks.size(); ++j) {
                        // Numbers start at 1 and indexes at 0: with n = 2, the first sub-block of
                        // the second set sits at index 2 and gets the numbers 1 and 2.
                        m_target.extraSubBlocks[u * n + j].SetSCDefaults(model, static_cast<BYTE>(j + 1),
                                                                         static_cast<BYTE>(u + 1));
                    }
                }
            }
            // The first and last sector of the new areas for the card's column, when there is one.
            DWORD first = 0;
            DWORD last = 0;
            bool layOut = column != CardColumn::Other;
            // Start and end move by the same amount in opposite directions. With s = 100, e = 1000
            // and n = 2, going from A to B gives 102 and 998; going from A to C with k = 6 gives
            // 105 and 995. A card in the target's own group keeps both bounds.
            switch (group) {
            case SdLayoutGroup::A:
                first = column == CardColumn::A ? s : column == CardColumn::B ? s - nc : s - kc + 1;
                last = column == CardColumn::A ? e : column == CardColumn::B ? e + nc : e + kc - 1;
                break;
            case SdLayoutGroup::B:
                first = column == CardColumn::A ? s + n : column == CardColumn::B ? s : s - mc - 1;
                last = column == CardColumn::A ? e - n : column == CardColumn::B ? e : e + mc + 1;
                break;
            case SdLayoutGroup::C:
                first = column == CardColumn::A ? s + k - 1 : column == CardColumn::B ? s + m + 1 : s;
                last = column == CardColumn::A ? e - k + 1 : column == CardColumn::B ? e - m - 1 : e;
                break;
            case SdLayoutGroup::None:
                layOut = false;
                break;
            }
            if (layOut) {
                if (group == SdLayoutGroup::C) {
                    m_target.block.LayoutAreasModeOverride(first, last, mode);
                    // The further blocks get the same bounds and mode as the main block, so that
                    // all of them describe the same areas.
                    for (CFormatBlock& extra : m_target.extraBlocks) {
                        extra.LayoutAreasModeOverride(first, last, mode);
                    }
                } else if (UsesExtraAreas(model)) {
                    m_target.block.LayoutAreasWithExtraAreas(first, last, 0);
                } else {
                    m_target.block.LayoutAreas(first, last);
                }
            }
        }
    } else if (m_nFamily == 2) {
        return;
    }
    if (m_nFamily != 1) {
        return;
    }
    // The flag is set even when the scan fails or finds only zeros, so it means that the counters
    // are settled, not that some were found.
    if (m_nCardState == 0) {
        ContinueCountersFromScan();
        m_bCountersSet = 1;
    }
    // Counters handed over by the caller win over the scan here.
    if (m_bCountersSet == 0 && m_nCardState == 1) {
        TakeCountersFromScan();
    }
}

BOOL CSDFmtDLG::ContinueCountersFromScan() {
    CRawCardData raw;
    CPhysicalDrive drive(m_roots);
    // A scan that fails leaves the counters as they are.
    if (drive.Open(JobDrivePath()) && raw.ScanFormatArea(0, drive, 1)) {
        DWORD c1 = 0, c2 = 0, c3 = 0;
        raw.GetRecordCounters(c1, c2, c3);
        m_target.block.SetRecordCounters(c1, c2, c3);
        for (CFormatBlock& extra : m_target.extraBlocks) {
            extra.SetRecordCounters(c1, c2, c3);
        }
        // One counter above zero is enough to move the state to 3; three zeros leave it unchanged.
        if (c1 != 0 || c2 != 0 || c3 != 0) {
            m_nCardState = 3;
        }
    }
    drive.Close();
    // The result is TRUE even when the drive does not open or the scan fails, so it says nothing
    // about the counters.
    return TRUE;
}

BOOL CSDFmtDLG::TakeCountersFromScan() {
    CRawCardData raw;
    CPhysicalDrive drive(m_roots);
    // Only a scan that read the card's block replaces the card block's id and counters that the
    // target already carries; the counters go on from the newest record the scan found.
    if (drive.Open(JobDrivePath()) && raw.ScanFormatArea(0, drive, 1)) {
        DWORD c1 = 0, c2 = 0, c3 = 0;
        raw.GetRecordCounters(c1, c2, c3);
        const BYTE id = raw.GetPrimaryBlock().GetFormatId();
        m_target.block.SetRecordCounters(c1, c2, c3);
        m_target.block.SetFormatId(id);
        // The count comes from the target's block, so entries of the vector beyond it keep their
        // old id and counters.
        const DWORD extras = m_target.block.GetValue(F::extraSetCount);
        for (DWORD u = 0; u < extras && u < m_target.extraBlocks.size(); ++u) {
            m_target.extraBlocks[u].SetRecordCounters(c1, c2, c3);
            m_target.extraBlocks[u].SetFormatId(id);
        }
    }
    drive.Close();
    return TRUE;
}
