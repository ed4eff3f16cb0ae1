/*
 * Lays out a card's chosen recordings and logs as backup images and serves any byte range of such
 * an image from memory and the card. PlanCardFolderImages fills the plan; a CPlannedImage then
 * takes one part of it at a time through Open, which must succeed before Read is called. Open
 * keeps the part's head and tail blocks and sorts its content entries by position, and Read puts
 * each request together from these.
 */
#include "backup/planned_image.h"

#include "backup/backup_files.h"
#include "backup/backup_job.h"
#include "cardformat/format_block.h"
#include "loading/backup_scramble.h"
#include "platform/core/status.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"

#include <algorithm>
#include <iterator>

std::vector<CBackupImage::Ring> RecordingRingsOf(const CPlayData& data) {
    const CFormatBlock& block = data.GetRawCard().GetPrimaryBlock();
    return {{block.GetValue(FormatField::normalAreaStart), block.GetValue(FormatField::normalAreaEnd)},
            {block.GetValue(FormatField::eventAreaStart), block.GetValue(FormatField::eventAreaEnd)}};
}

std::size_t PlanCardFolderImages(const BackupJobInput& input, CTime runTime, CBackupImage& plan) {
    // The plan: every kind after the other in the running images, images of up to 2 GiB of areas.
    const BackupSelection chosen = ChooseBackupEntries(input, true);
    const CPlayData& data = *input.data;
    const DWORD logFirst = data.GetLogAreaStart();
    const DWORD logLast = data.GetLogAreaEnd();
    plan.SetSystemGroups(data.GetSystemSubBlockCount(), data.GetFormatBlockCopyCount());
    plan.SetRings(RecordingRingsOf(data));
    // This first pass only counts. The adding loops below must hand over the same items in the
    // same order, since the tables are set up in between.
    for (WORD i : chosen.normal) {
        plan.CountNormalRecording(data.GetNormalRecording(i), true);
    }
    for (WORD i : chosen.events) {
        plan.CountEventRecording(data.GetEventRecording(i), true);
    }
    for (WORD i : chosen.logs) {
        plan.CountLog(data.GetLog(i));
    }
    if (chosen.Count() != 0) {
        plan.ClosePartCount();
        plan.BuildTables(data.GetSystemSubBlockCount(), data.GetFormatBlockCopyCount(),
                         std::uint64_t{data.GetFormatBlockSector()} * kCardSectorSize, true, runTime);
        for (WORD i : chosen.normal) {
            plan.AddNormalRecording(data.GetNormalRecording(i), true);
        }
        for (WORD i : chosen.events) {
            plan.AddEventRecording(data.GetEventRecording(i), true);
        }
        for (WORD i : chosen.logs) {
            plan.AddLog(logFirst, logLast, data.GetLog(i));
        }
        plan.AddTailMirrorEntries(std::uint64_t{data.GetMirrorFormatBlockSector()} * kCardSectorSize);
    }
    return chosen.Count();
}

// Input and plan are held by reference, so both must outlive this object.
CPlannedImage::CPlannedImage(const BackupJobInput& input, const CBackupImage& plan)
    : m_input(input), m_plan(plan), m_source(input) {}

bool CPlannedImage::Open(WORD t, CImageFileWriter& writer) {
    m_part = t;
    m_runs.clear();
    if (!writer.AssembleEnds(t, m_head, m_tail)) {
        m_failure = writer.GetFailure();
        return false;
    }
    m_length = m_plan.GetPartLength(t);
    // The subtraction is capped at the image's length, so a longer tail gives 0 and not a wrapped
    // unsigned value.
    m_tailStart = m_length - std::min<std::uint64_t>(m_tail.size(), m_length);
    const DWORD count = m_plan.GetPartEntryCount(t);
    // The last GroupEntries() entries are left out: with 20 entries, groups of 3 and a first
    // content entry of 5, e runs from 5 to 16. As a sum, the test cannot wrap when count is
    // smaller than a group.
    for (DWORD e = m_plan.GetFirstContentEntry(); e + m_plan.GroupEntries() < count; ++e) {
        const CBackupImage::Entry& entry = m_plan.GetEntry(t, e);
        // An empty run with the same start as a real one could sort behind it and hide it from the
        // lookup in Read.
        if (entry.byteCount != 0) {
            m_runs.push_back(Run{entry.fileOffset, entry.fileOffset + entry.byteCount, e});
        }
    }
    std::sort(m_runs.begin(), m_runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    return true;
}

bool CPlannedImage::Read(std::span<BYTE> out, std::uint64_t position) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = position + done;
        const std::span<BYTE> rest = out.subspan(done);
        std::size_t n = 0;
        if (at < m_head.size()) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), m_head.size() - at));
            std::copy_n(m_head.begin() + static_cast<std::ptrdiff_t>(at), n, rest.begin());
        } else if (at >= m_tailStart && at < m_length) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), m_length - at));
            std::copy_n(m_tail.begin() + static_cast<std::ptrdiff_t>(at - m_tailStart), n, rest.begin());
        } else {
            // Finds the first run that starts after at, so only the one before it can hold the
            // byte. With runs 1000 to 1500 and 1500 to 1800, at = 1500 gives the end iterator, and
            // the step back lands on the second run.
            auto run = std::upper_bound(m_runs.begin(), m_runs.end(), at,
                                        [](std::uint64_t p, const Run& r) { return p < r.start; });
            if (run == m_runs.begin() || at >= std::prev(run)->end) {
                // Past the image's end, as a read of its file would be.
                std::fill(out.begin(), out.end(), BYTE{0});
                m_readError = MakeSysError(SysStatus::EndOfMedium);
                m_failure =
                    DescribeBackupFailure("バックアップ元を読み込めませんでした。",
                                          m_input.data->GetRawCard().GetSourcePath().ToUtf8(), m_readError);
                return false;
            }
            --run;
            const CBackupImage::Entry& entry = m_plan.GetEntry(m_part, run->entry);
            n = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), run->end - at));
            const std::span<BYTE> piece = rest.first(n);
            if (!m_source.Read(entry, entry.sourceStart + (at - run->start), piece, m_failure)) {
                m_readError = m_source.GetReadError();
                // Zeroes the whole of out, including pieces that earlier passes already filled.
                std::fill(out.begin(), out.end(), BYTE{0});
                return false;
            }
            // Only content from the card is scrambled here; head and tail bytes go out as the
            // writer assembled them.
            ScrambleBackupBytes(piece, m_plan.GetPartSelector(m_part));
        }
        done += n;
    }
    return true;
}
