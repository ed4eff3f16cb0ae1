// The raw-layout card initialisers: after a format they write the recorder's management area (the
// format block, its sub-blocks and further blocks, each with its mirror counted back from the
// area's last sector), clear the data area between them (complete format) and name the FAT
// volume. The card is held from the first write to the last; every write is checked.
#include "loading/card_bytes.h"
#include "loading/card_formatter.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "platform/core/app_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Nine characters, within the eleven a FAT label holds. Until it is written the volume carries the
// formatter's unnamed label, by which ShowsUnfinishedFormat knows a format that stopped early.
constexpr const char* kVolumeLabel = "ZORUVIZI1";

// The checksums of one group: each sub-block's own, and the block's over them.
void UpdateGroupChecksums(CFormatBlock& block, std::span<CFormatSubBlock> subBlocks) {
    if (subBlocks.empty()) {
        block.UpdateChecksum();
        return;
    }
    // The sub-blocks are finished first because the block's checksum takes in a sum over them; a
    // sub-block changed later needs the whole group done again.
    for (CFormatSubBlock& sub : subBlocks) {
        sub.UpdateChecksum();
    }
    block.UpdateChecksumWithSubBlocks(SumOfSubBlocks(subBlocks));
}

} // namespace

bool CCardFormatter::CheckCardForInit(const CString& drivePath, std::uint64_t minBytes,
                                      std::uint64_t maxBytes) {
    CPhysicalDrive drive(m_roots);
    if (!drive.OpenWritable(drivePath)) {
        if (drive.IsWriteProtectedMarker()) {
            ShowText(kCardWriteProtectedText);
        }
        return false;
    }
    const std::uint64_t size = drive.GetDiskSize();
    // The drive is opened here only to prove that it can be written and to read its size; it is
    // closed again before InitRawCard goes on to take its hold.
    drive.Close();
    if (size < minBytes || size > maxBytes) {
        ShowText(kCardCapacityText);
        return false;
    }
    return true;
}

// Must come after the last change to stamps, generations and area tables, since the checksums are
// taken here just before the write. Both bounds are sectors of the recorder's area, last included.
bool CCardFormatter::WriteManagementArea(RawSettings& settings, DWORD first, DWORD last) {
    const auto n = static_cast<DWORD>(settings.subBlocks.size());
    const auto m = static_cast<DWORD>(settings.extraBlocks.size());
    UpdateGroupChecksums(settings.block, settings.subBlocks);
    // The sets hold pointers and spans into settings, not copies, so settings must stay in place
    // until WriteBlockSets returns. The main block's set comes first.
    std::vector<BlockSetImage> sets{{&settings.block, settings.subBlocks}};
    for (DWORD g = 0; g < m; ++g) {
        // The further sub-blocks lie in one flat list, n for each further block: with n = 2, block
        // g = 1 takes entries 2 and 3.
        const std::span<CFormatSubBlock> subs =
            std::span<CFormatSubBlock>(settings.extraSubBlocks).subspan(std::size_t(g) * n, n);
        UpdateGroupChecksums(settings.extraBlocks[g], subs);
        sets.push_back({&settings.extraBlocks[g], subs});
    }
    // WriteBlockSets works out the sectors and calls back for each write and flush, so all of them
    // go through the drive this object holds.
    const BYTE result = WriteBlockSets(
        sets, first, last,
        [&](DWORD sector, std::span<const BYTE> bytes) { return PutSector(sector, bytes.data()); },
        [&] {
            if (m_roots.beforeFlush) {
                m_roots.beforeFlush();
            }
            return m_drive.Flush();
        });
    if (result != RAW_WRITE_DONE) {
        ShowText(result == RAW_WRITE_PROTECTED ? kCardWriteProtectedText : kCardWriteFailedText);
        return false;
    }
    return true;
}

// Clears first to last, both included, and returns 1 when done, 0 when a write failed and 2 when
// cancelled. The step is the percentage added per chunk; it affects only the display, never how
// many sectors are cleared.
int CCardFormatter::ZeroFillChunks(DWORD first, DWORD last, double step, bool ownerCaption,
                                   bool captionPlusOne, bool holdBelow100) {
    double percent = 0;
    // The position is 64 bits wide: with last near 0xFFFFFFFF a DWORD would wrap past the end and
    // the loop would start again from low sectors.
    for (std::uint64_t at = first; at <= last; at += kChunkSectors) {
        if (m_roots.beforeZeroFillChunk) {
            m_roots.beforeZeroFillChunk(at);
        }
        // Asked before each chunk, so a cancel leaves the chunks before this one cleared and the
        // rest as they were.
        if (PollCancelMessage() != kPollContinue) {
            m_cancelled = true;
            return 2;
        }
        // The last chunk may be short. With chunks of 4 sectors, a range from 0 to 9 is written as
        // 4, 4 and 2.
        const std::uint64_t count = std::min<std::uint64_t>(kChunkSectors, std::uint64_t(last) - at + 1);
        if (PutZeros(at, count) != RAW_WRITE_DONE) {
            ShowText(m_drive.LastError().status == SysStatus::WriteProtected ? kCardWriteProtectedText
                                                                             : kCardWriteFailedText);
            return 0;
        }
        // The percentage is that of the work before this chunk: with a step of 25 the calls show
        // 0, 25, 50 and 75, and the caption reads one more when captionPlusOne is set.
        int shown = static_cast<int>(percent);
        if (holdBelow100 && shown > 100) {
            shown = 99;
        }
        shown = std::clamp(shown, 0, 100);
        if (m_report != nullptr) {
            m_report->ShowProgress(shown, std::min(captionPlusOne ? shown + 1 : shown, 100), ownerCaption);
        }
        percent += step;
    }
    return 1;
}

// Needs m_drive open. The volume keeps a callback that points at this formatter, so it must not
// outlive it.
bool CCardFormatter::OpenVolumeOfPartition1(CFatVolume& volume) {
    BYTE mbr[512];
    if (!m_drive.ReadSector(0, mbr) || mbr[510] != 0x55 || mbr[511] != 0xAA || mbr[446 + 4] == 0) {
        return false;
    }
    volume.SetClock(m_clock);
    volume.SetWriteFault([this](std::uint64_t sector) {
        // Noted before the fault hook is asked, so an attempt counts even when the hook then
        // answers for that sector.
        m_triedWriting = true;
        return m_roots.writeFault && m_roots.writeFault(sector);
    });
    return volume.Open(m_drive, Get32(mbr + 446 + 8));
}

// Opens the volume on first use and keeps it for later calls; the formatter owns it and the
// pointer ends with the next reset of m_heldVolume. Null without the hold, or when partition 1
// cannot be opened.
CFatVolume* CCardFormatter::HeldVolume() {
    if (!IsCardHeld()) {
        return nullptr;
    }
    if (!m_heldVolume) {
        // Built aside and stored only once it has opened, so a failed try leaves nothing cached
        // and the next call reads the card again.
        auto volume = std::make_unique<CFatVolume>();
        if (!OpenVolumeOfPartition1(*volume)) {
            return nullptr;
        }
        m_heldVolume = std::move(volume);
    }
    return m_heldVolume.get();
}

bool CCardFormatter::SetCardLabel() {
    // A volume cached earlier may describe the FAT from before a complete format, so it is dropped
    // and read anew from the card.
    m_heldVolume.reset();
    CFatVolume* volume = HeldVolume();
    if (volume == nullptr) {
        ShowText(kCardFatUnreadableText);
        return false;
    }
    if (!volume->SetLabel(kVolumeLabel)) {
        // Told as what failed: the switch only where the card refused the write as protected, a
        // failed write as such, and a volume the writer cannot follow as a FAT to be made anew.
        const SysStatus why = volume->LastError().status;
        ShowText(why == SysStatus::WriteProtected ? kCardWriteProtectedText
                 : why == SysStatus::NotADrive    ? kCardFatUnreadableText
                                                  : kCardWriteFailedText);
        return false;
    }
    return true;
}

// Runs both kinds of format in a fixed order: size check, hold, the recorder's area (made by
// FormatFat or read from the table), area tables and generations, management area, zero fill for a
// complete format, label. Settings come by value because the blocks are stamped and laid out here.
// A step that fails returns false at once and leaves the earlier writes on the card.
bool CCardFormatter::InitRawCard(const CString& drivePath, RawSettings settings, bool complete,
                                 BYTE cardState) {
    m_cancelled = false;
    if (!CheckCardForInit(drivePath, kRawCardMinBytes, UINT64_MAX)) {
        return false;
    }
    // Every write below happens under the hold; a second try is made as the system may still be
    // busy with the card's new volume, and without the hold nothing is written.
    if (!IsCardHeld() && !OpenAndLockCard(drivePath)) {
        // The flag was cleared on entry, so if it is set now the user cancelled during the first
        // try and no second one is made.
        if (m_cancelled || !OpenAndLockCard(drivePath)) {
            return false;
        }
    }
    const auto n = static_cast<DWORD>(settings.subBlocks.size());
    const auto m = static_cast<DWORD>(settings.extraBlocks.size());
    DWORD first = 0;
    DWORD last = 0;
    if (complete) {
        // FormatFat takes its request from these members and leaves the extent of the space behind
        // partition 1 in m_followingStart and m_followingSize.
        m_workArea = &m_scratch;
        m_partitionNumber = 1;
        m_requestedSectors = kRawCardFatSectors;
        const BYTE result = FormatFat();
        ShowResult(result);
        if (result != kFormatDone) {
            return false;
        }
        m_workArea = nullptr;
        first = m_followingStart;
        // The last sector is included: a start of 931770 and a size of 1000 end at 932769.
        last = m_followingStart + m_followingSize - 1;
    } else {
        // The recorder's area is the table's second entry, from sector 931770; a card without
        // it needs a complete format.
        BYTE mbr[512];
        if (!m_drive.ReadSector(0, mbr)) {
            ShowText(kCardWriteFailedText);
            return false;
        }
        // The second 16-byte entry, at byte 462; its first sector and sector count are read at
        // offsets 8 and 12 as in the first.
        const BYTE* e = mbr + 446 + 16;
        first = Get32(e + 8);
        const DWORD count = Get32(e + 12);
        if (mbr[510] != 0x55 || mbr[511] != 0xAA || first != kRawAreaFirstSector || count == 0) {
            ShowText(kCardNeedsCompleteFormatText);
            return false;
        }
        last = first + count - 1;
    }
    // Checked for both kinds of format, since every position below is counted from these two
    // bounds: the blocks forward from first, their mirrors back from last.
    if (first != kRawAreaFirstSector || std::uint64_t(last) >= m_drive.SectorCount() ||
        !BlockSetsFit(first, last, static_cast<BYTE>(n), static_cast<BYTE>(m), m_drive.SectorCount())) {
        ShowText(kCardNeedsCompleteFormatText);
        return false;
    }
    // A quick format keeps the card's FAT volume and only names it at the end: a volume that cannot
    // be read is refused here, before the management area is touched.
    if (!complete) {
        // Dropped so that the test reads the card as it is now and not a volume cached earlier.
        m_heldVolume.reset();
        if (HeldVolume() == nullptr) {
            ShowText(kCardFatUnreadableText);
            return false;
        }
    }
    // A set takes one sector for its block and one for each sub-block, and the mirrors take as
    // many at the far end. With n = 2 and m = 1 that is 6 sectors, so an area from 931770 to
    // 1000000 leaves 931776 to 999994 for data.
    const DWORD groupSectors = (m + 1) * (n + 1);
    m_dataFirst = first + groupSectors;
    m_dataLast = last - groupSectors;
    // Taken once, so the main block and the further blocks carry the same time.
    const CTime now = Now();
    CFormatBlock& block = settings.block;
    block.SetStampTime(now);
    // The recording modes of all blocks are joined bit by bit, so 1 and 4 give 5; the blocks share
    // one data area and are laid out for the joined mode.
    BYTE mode = block.GetRecordingMode();
    for (const CFormatBlock& extra : settings.extraBlocks) {
        mode = static_cast<BYTE>(mode | extra.GetRecordingMode());
    }
    auto layOut = [&](CFormatBlock& target) {
        if (m == 0) {
            target.LayoutAreasWithExtraAreas(m_dataFirst, m_dataLast, 0);
        } else {
            target.LayoutAreasModeOverride(m_dataFirst, m_dataLast, mode);
        }
    };
    // A kept area table is kept only where it fits the card as formatted now: a complete format
    // partitions the card anew, so the table of another card or of the partition before may run
    // past the new mirrors, where the recorder's rings would overwrite them.
    bool keptTableFits = AreaTableFits(block, m_dataFirst, m_dataLast);
    // One table that does not fit rejects them all, so kept and newly laid out tables are never
    // mixed on a card.
    for (const CFormatBlock& extra : settings.extraBlocks) {
        keptTableFits = keptTableFits && AreaTableFits(extra, m_dataFirst, m_dataLast);
    }
    if (complete) {
        // State 1 with fitting tables keeps them and advances the generation. State 1 without a
        // fit, and state 3, lay out anew but still advance; any other state lays out anew and
        // resets.
        if (cardState == 1 && keptTableFits) {
            block.AdvanceGeneration();
        } else {
            layOut(block);
            if (cardState == 1 || cardState == 3) {
                block.AdvanceGeneration();
            } else {
                block.ResetGeneration();
            }
        }
        // Further blocks advance only together with a kept table and are reset otherwise, even in
        // state 3 where the main block advances. The main block is settled first because its
        // format id is copied here.
        for (CFormatBlock& extra : settings.extraBlocks) {
            extra.SetStampTime(now);
            if (cardState == 1 && keptTableFits) {
                extra.AdvanceGeneration();
            } else {
                extra.LayoutAreasModeOverride(m_dataFirst, m_dataLast, mode);
                extra.ResetGeneration();
            }
            extra.SetFormatId(block.GetFormatId());
        }
    } else {
        if (!keptTableFits) {
            layOut(block);
            for (CFormatBlock& extra : settings.extraBlocks) {
                extra.LayoutAreasModeOverride(m_dataFirst, m_dataLast, mode);
            }
        }
        // Advanced before the loop, so the further blocks take the format id and counters as they
        // stand after the step.
        block.AdvanceGeneration();
        for (CFormatBlock& extra : settings.extraBlocks) {
            extra.SetFormatId(block.GetFormatId());
            extra.SetRecordCounters(block.GetNormalCounter(), block.GetEventCounter(), block.GetLogCounter());
            extra.SetStampTime(now);
        }
    }
    if (!WriteManagementArea(settings, first, last)) {
        return false;
    }
    // A quick format leaves the data sectors as they are. The range is empty when the sets and
    // their mirrors fill the whole area.
    if (complete && m_dataFirst <= m_dataLast) {
        // Only an estimate for the progress step, counted over slightly more than the data area;
        // the minimum of 1 keeps the division below from dividing by zero.
        const DWORD chunks =
            std::max<DWORD>((last - (n != 0 ? 2 * n : 0) - kRawAreaFirstSector) / kChunkSectors, 1);
        const int filled = ZeroFillChunks(m_dataFirst, m_dataLast, 100.0 / chunks, true, true, true);
        // A cancel and a failed write both end before the label, so the volume stays unnamed and
        // the card still shows as unfinished.
        if (filled != 1) {
            return false;
        }
    }
    return SetCardLabel();
}

bool CCardFormatter::InitRawCardComplete(const CString& drivePath, CFormatBlock block, BYTE cardState) {
    return InitRawCard(drivePath, RawSettings{std::move(block), {}, {}, {}}, true, cardState);
}

bool CCardFormatter::InitRawCardCompleteSubBlocks(const CString& drivePath, CFormatBlock block, BYTE n,
                                                  std::span<const CFormatSubBlock> subBlocks,
                                                  BYTE cardState) {
    // A list shorter than n is taken whole: n = 4 with three sub-blocks given formats the card
    // with three.
    RawSettings settings{std::move(block),
                         {subBlocks.begin(), subBlocks.begin() + std::min<std::size_t>(n, subBlocks.size())},
                         {},
                         {}};
    return InitRawCard(drivePath, std::move(settings), true, cardState);
}

bool CCardFormatter::InitRawCardCompleteExtraBlocks(const CString& drivePath, CFormatBlock block, BYTE n,
                                                    BYTE m, std::span<const CFormatSubBlock> subBlocks,
                                                    std::span<const CFormatBlock> extraBlocks,
                                                    std::span<const CFormatSubBlock> extraSubBlocks,
                                                    BYTE cardState) {
    // Lists that are too short are refused here, before the card is opened. The flat list needs n
    // sub-blocks for each of the m further blocks: 6 for m = 2 and n = 3.
    if (subBlocks.size() < n || extraBlocks.size() < m || extraSubBlocks.size() < std::size_t(m) * n) {
        return false;
    }
    RawSettings settings{std::move(block),
                         {subBlocks.begin(), subBlocks.begin() + n},
                         {extraBlocks.begin(), extraBlocks.begin() + m},
                         {extraSubBlocks.begin(), extraSubBlocks.begin() + std::size_t(m) * n}};
    return InitRawCard(drivePath, std::move(settings), true, cardState);
}

bool CCardFormatter::InitRawCardQuick(const CString& drivePath, CFormatBlock block) {
    // The state passed is 0, but a quick format does not look at it; the fit of the tables alone
    // decides whether they are kept.
    return InitRawCard(drivePath, RawSettings{std::move(block), {}, {}, {}}, false, 0);
}

bool CCardFormatter::InitRawCardQuickSubBlocks(const CString& drivePath, CFormatBlock block, BYTE n,
                                               std::span<const CFormatSubBlock> subBlocks) {
    RawSettings settings{std::move(block),
                         {subBlocks.begin(), subBlocks.begin() + std::min<std::size_t>(n, subBlocks.size())},
                         {},
                         {}};
    return InitRawCard(drivePath, std::move(settings), false, 0);
}

bool CCardFormatter::InitRawCardQuickExtraBlocks(const CString& drivePath, CFormatBlock block, BYTE n, BYTE m,
                                                 std::span<const CFormatSubBlock> subBlocks,
                                                 std::span<const CFormatBlock> extraBlocks,
                                                 std::span<const CFormatSubBlock> extraSubBlocks) {
    // The iterators below step n and m entries in without a test of their own, so the sizes must
    // be proved first.
    if (subBlocks.size() < n || extraBlocks.size() < m || extraSubBlocks.size() < std::size_t(m) * n) {
        return false;
    }
    RawSettings settings{std::move(block),
                         {subBlocks.begin(), subBlocks.begin() + n},
                         {extraBlocks.begin(), extraBlocks.begin() + m},
                         {extraSubBlocks.begin(), extraSubBlocks.begin() + std::size_t(m) * n}};
    return InitRawCard(drivePath, std::move(settings), false, 0);
}

bool ZeroFillCardSectors(const CString& drivePath, DWORD first, DWORD last, ICardFormatReport* report,
                         const SystemRoots& roots) {
    // Both bounds are included, so last below first is an empty range and counts as done without
    // opening the card.
    if (last < first) {
        return true;
    }
    CCardFormatter formatter;
    formatter.SetSystemRoots(roots);
    formatter.SetReport(report);
    CPhysicalDrive drive(roots);
    const CString disk = drive.ResolvePhysicalDrive(drivePath);
    if (disk.IsEmpty() || !formatter.Drive().OpenWritable(disk.ToUtf8())) {
        if (report != nullptr) {
            report->ShowMessage(CString::FromUtf8(
                formatter.Drive().LastError().status == SysStatus::WriteProtected ? kCardWriteProtectedText
                                                                                  : kCardWriteFailedText));
        }
        return false;
    }
    // Whole chunks only, and at least one: 1000 sectors in chunks of 400 count as 2, which makes
    // the step 50.
    const DWORD chunks = std::max<DWORD>((last - first + 1) / CCardFormatter::kChunkSectors, 1);
    return formatter.ZeroFillRange(first, last, 100.0 / chunks) == 1;
}
