#include "backup/image_file_writer.h"

#include "loading/backup_header.h"
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "loading/card_region.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/raw_read_fault.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

// The most bytes one kernel copy moves, so that a copy that fails has not gone far.
constexpr std::uint64_t kKernelCopyPiece = 64u << 20;

CString Reading(const char* what, const std::string& path, const SysError& error) {
    return DescribeBackupFailure(what, path, error);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading the sources

CBackupSourceReader::CBackupSourceReader(const BackupJobInput& input) : m_input(input) {}

CRawDrive* CBackupSourceReader::Open(const CString& name, CString& failure, SysError& error) {
    // The card is resolved to its device once: a run reads it a few times for every frame.
    if (name.IsEmpty() && m_card != nullptr) {
        return m_card;
    }
    std::string path;
    if (name.IsEmpty()) {
        const CString card = m_input.data->GetRawCard().GetSourcePath();
        const CString disk = m_input.reader != nullptr ? m_input.reader->GetPhysicalDrivePath(card) : card;
        path = ToNativePath((disk.IsEmpty() ? card : disk).ToUtf8());
    } else {
        path = ToNativePath(name.ToUtf8());
    }
    auto& slot = m_drives[path];
    if (!slot) {
        auto drive = std::make_unique<CRawDrive>();
        if (!drive->Open(path)) {
            error = drive->LastError();
            failure = Reading("バックアップ元を読み込めませんでした。", path, error);
            m_drives.erase(path);
            return nullptr;
        }
        slot = std::move(drive);
    }
    if (name.IsEmpty()) {
        m_card = slot.get();
    }
    return slot.get();
}

bool CBackupSourceReader::ResolveRunSource(const CBackupImage::Entry& entry, CBackupImage::Source& source) {
    // A log names the image file it was read from, and so does an area over its ring's end for
    // its part at the ring's start: the region of that file (or of another part file of its
    // image) that holds the run's first sector gives its place and selector. A card sector lies
    // in one run of an image at most.
    if (m_input.reader == nullptr) {
        return false;
    }
    const auto sector = static_cast<DWORD>(entry.sourceStart / kCardSectorSize);
    const CArray<ST_VSD_INF>& regions = m_input.reader->GetRegionTable(kLayoutBackup);
    const ST_VSD_INF* found = nullptr;
    for (const ST_VSD_INF& region : regions) {
        if (region.path == entry.source.name && region.Holds(sector)) {
            found = &region;
            break;
        }
    }
    if (found == nullptr) {
        const CString image = BackupImageOfFile(entry.source.name);
        for (const ST_VSD_INF& region : regions) {
            if (!image.IsEmpty() && region.image == image && region.Holds(sector)) {
                found = &region;
                break;
            }
        }
    }
    if (found == nullptr) {
        found = RegionOfImageEntry(entry, regions);
    }
    if (found == nullptr) {
        return false;
    }
    source.name = found->path;
    source.delta = found->byteOffset;
    source.selector = found->key;
    return true;
}

const ST_VSD_INF* CBackupSourceReader::RegionOfImageEntry(const CBackupImage::Entry& entry,
                                                          const CArray<ST_VSD_INF>& regions) {
    // Sectors the card could not read went into the source image as zeros, and no region of the
    // loaded lists begins at them (a ring's first sectors, in an area that ran over the ring's
    // end): the image's own entry table places them, and a region of the same entry (the same
    // file offset from the card) gives its file and selector.
    const CString image = BackupImageOfFile(entry.source.name);
    if (image.IsEmpty()) {
        return nullptr;
    }
    auto [at, added] = m_imageTables.try_emplace(image.ToUtf8());
    if (added) {
        auto read = std::make_unique<CBackupHeader>();
        if (read->ReadImage(image)) {
            at->second = std::move(read);
        }
    }
    const CBackupHeader* header = at->second.get();
    if (header == nullptr) {
        return nullptr;
    }
    for (DWORD e = 0; e < header->GetEntryCount() && e <= 0xFFFF; ++e) {
        const auto i = static_cast<WORD>(e);
        if (!header->IsEntryConsistent(i) || entry.sourceStart < header->GetEntrySourceStart(i) ||
            entry.sourceStart > header->GetEntrySourceEnd(i)) {
            continue;
        }
        for (const ST_VSD_INF& region : regions) {
            if (region.image == image && region.byteOffset == header->GetEntryDelta(i) &&
                header->GetEntrySourceStart(i) <= std::uint64_t{region.firstSector} * kCardSectorSize &&
                std::uint64_t{region.LastSector()} * kCardSectorSize < header->GetEntrySourceEnd(i)) {
                return &region;
            }
        }
        return nullptr;
    }
    return nullptr;
}

bool CBackupSourceReader::Read(const CBackupImage::Entry& entry, std::uint64_t cardPosition,
                               std::span<BYTE> buffer, CString& failure) {
    const auto fail = [&](const char* what, const std::string& path, const SysError& error) {
        m_readError = error;
        failure = Reading(what, path, error);
        return false;
    };
    CBackupImage::Source source = entry.source;
    const bool fromCard = m_input.data->GetRawSourceKind() == CRawCardData::kCardSource;
    if (fromCard) {
        source = CBackupImage::Source{};
    } else if (source.delta == 0 && source.selector == kBackupReservedSelector &&
               !ResolveRunSource(entry, source)) {
        return fail("バックアップ元のファイルが見つかりません。", source.name.ToUtf8(),
                    MakeSysError(SysStatus::NotFound));
    }
    const std::int64_t position = static_cast<std::int64_t>(cardPosition) + source.delta;
    if (position < 0) {
        return fail("バックアップ元を読み込めませんでした。", source.name.ToUtf8(),
                    MakeSysError(SysStatus::EndOfMedium));
    }
    if (m_input.hooks.readSource) {
        // A read the test refuses fails as the medium's own read of a bad sector does.
        if (!m_input.hooks.readSource(fromCard ? CString() : source.name,
                                      static_cast<std::uint64_t>(position), buffer)) {
            return fail("バックアップ元を読み込めませんでした。", source.name.ToUtf8(),
                        SysError{SysStatus::Other, EIO});
        }
    } else {
        CRawDrive* drive = Open(fromCard ? CString() : source.name, failure, m_readError);
        if (drive == nullptr) {
            return false;
        }
        if (!drive->ReadAt(static_cast<std::uint64_t>(position), buffer.data(), buffer.size())) {
            return fail("バックアップ元を読み込めませんでした。", drive->Path(), drive->LastError());
        }
    }
    m_readError = SysError{};
    if (!fromCard) {
        // A source image stores its bytes scrambled with its own selector.
        ScrambleBackupBytes(buffer, source.selector);
    }
    return true;
}

CRawDrive* CBackupSourceReader::PlainSource(const CBackupImage::Entry&, std::uint64_t cardPosition,
                                            std::uint64_t count, std::uint64_t& position) {
    // A test's reads (the hook, or a fault set for every drive) stand in front of CRawDrive::ReadAt;
    // a copy in the kernel would move the bytes past them, so the bytes are read instead.
    if (m_input.data->GetRawSourceKind() != CRawCardData::kCardSource || m_input.hooks.readSource ||
        IsRawReadFaultSet()) {
        return nullptr;
    }
    CString failure;
    SysError error;
    CRawDrive* drive = Open(CString(), failure, error);
    if (drive == nullptr || drive->Kind() != RawDriveKind::ImageFile || cardPosition > drive->SizeBytes() ||
        count > drive->SizeBytes() - cardPosition) {
        return nullptr;
    }
    position = cardPosition;
    return drive;
}

// ---------------------------------------------------------------------------------------------
// Writing an image file

CImageFileWriter::CImageFileWriter(const BackupJobInput& input, const CBackupImage& plan,
                                   CBackupRunFiles& files)
    : m_input(input), m_data(*input.data), m_plan(plan), m_files(files), m_source(input),
      m_runs([this](std::uint64_t sector, DWORD count,
                    std::span<BYTE> bytes) { return ReadRunPiece(sector, count, bytes); },
             [this] { return PollCancel(); }) {}

bool CImageFileWriter::Allocate() {
    if (m_buffer) {
        return true;
    }
    std::uint64_t largestHead = 0;
    std::uint64_t largestEntry = 0;
    for (WORD t = 0; t < m_plan.GetPartCount(); ++t) {
        largestHead = std::max<std::uint64_t>(
            largestHead, CBackupImage::kHeaderSize + CBackupImage::kEntrySize * m_plan.GetPartEntryCount(t) +
                             kCardSectorSize * (1 + m_plan.GroupEntries()));
        for (DWORD e = m_plan.GetFirstContentEntry(); e + m_plan.GroupEntries() < m_plan.GetPartEntryCount(t);
             ++e) {
            largestEntry = std::max(largestEntry, m_plan.GetEntryByteCount(t, e));
        }
    }
    const std::uint64_t piece =
        std::max<std::uint64_t>(kCardSectorSize, m_input.hooks.pieceSize / kCardSectorSize * kCardSectorSize);
    m_bufferSize = static_cast<std::size_t>(
        std::max({largestHead, std::min(largestEntry, piece), kCardSectorSize * m_plan.GroupEntries()}));
    m_buffer.reset(new (std::nothrow) BYTE[m_bufferSize]);
    return m_buffer != nullptr;
}

BYTE CImageFileWriter::Fail(const CString& message, bool diskFull) {
    m_failure = message;
    m_diskFull = diskFull;
    return kResultFailed;
}

std::size_t CImageFileWriter::AssembleHead(WORD image) {
    std::span<BYTE> buffer(m_buffer.get(), m_bufferSize);
    std::size_t at = m_plan.SerializeHeader(buffer, image);
    at = m_plan.SerializeEntryTable(buffer, at, image);
    auto put = [&](std::optional<std::size_t> next) {
        if (!next) {
            throw std::runtime_error("a system sector of the source was not loaded");
        }
        at = *next;
    };
    if (m_system != nullptr) {
        if (m_system->head.size() != kCardSectorSize * (1 + m_plan.GroupEntries()) ||
            buffer.size() - at < m_system->head.size()) {
            throw std::runtime_error("the system sectors of the source image do not fit its plan");
        }
        std::copy(m_system->head.begin(), m_system->head.end(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(at));
        return at + m_system->head.size();
    }
    put(m_data.SerializeCardMbr(buffer, at));
    for (BYTE set = 0; set <= m_plan.GetCopyCount(); ++set) {
        put(m_data.SerializeFormatBlock(set, buffer, at));
        for (BYTE k = 0; k < m_plan.GetSubBlockCount(); ++k) {
            put(m_data.SerializeSubBlock(set, k, buffer, at));
        }
    }
    return at;
}

std::size_t CImageFileWriter::AssembleTail() {
    // Each tail entry holds the sector the card has at its place: for set l = c .. 0, the mirror
    // sub-blocks from the lowest sector up (sub-block k lies k + 1 sectors below the mirror
    // block), then the mirror block.
    std::span<BYTE> buffer(m_buffer.get(), m_bufferSize);
    if (m_system != nullptr) {
        if (m_system->tail.size() != kCardSectorSize * m_plan.GroupEntries() ||
            buffer.size() < m_system->tail.size()) {
            throw std::runtime_error("the system sectors of the source image do not fit its plan");
        }
        std::copy(m_system->tail.begin(), m_system->tail.end(), buffer.begin());
        return m_system->tail.size();
    }
    std::size_t at = 0;
    for (int set = m_plan.GetCopyCount(); set >= 0; --set) {
        for (int k = m_plan.GetSubBlockCount() - 1; k >= 0; --k) {
            const auto next =
                m_data.SerializeMirrorSubBlock(static_cast<BYTE>(set), static_cast<BYTE>(k), buffer, at);
            if (!next) {
                throw std::runtime_error("a mirror sub-block of the source was not loaded");
            }
            at = *next;
        }
        const auto next = m_data.SerializeMirrorFormatBlock(static_cast<BYTE>(set), buffer, at);
        if (!next) {
            throw std::runtime_error("a mirror block of the source was not loaded");
        }
        at = *next;
    }
    return at;
}

bool CImageFileWriter::AssembleEnds(WORD t, std::vector<BYTE>& head, std::vector<BYTE>& tail) {
    m_failure = CString();
    m_diskFull = false;
    if (!Allocate()) {
        Fail(CString::FromUtf8("バックアップに必要なメモリを確保できませんでした。"));
        return false;
    }
    try {
        head.assign(m_buffer.get(), m_buffer.get() + AssembleHead(t));
        tail.assign(m_buffer.get(), m_buffer.get() + AssembleTail());
    } catch (const std::exception& error) {
        Fail(DescribePlanFailure(error));
        return false;
    }
    const BYTE selector = m_plan.GetPartSelector(t);
    ScrambleBackupBytes(std::span<BYTE>(head).subspan(CBackupImage::kHeaderSize), selector);
    ScrambleBackupBytes(tail, selector);
    return true;
}

namespace {

// A read that failed where the medium could not read a sector, rather than a source that went away
// or cannot be opened: the sectors around it may still be read.
bool IsMediumError(const SysError& error) {
    return error.status == SysStatus::Other && error.error == EIO;
}

} // namespace

void CImageFileWriter::NoteRead(const CBackupImage::Entry& entry, std::uint64_t cardPosition) {
    m_lastReadEntry = &entry;
    m_lastReadPosition = cardPosition;
}

bool CImageFileWriter::SourceStillReads() {
    std::array<BYTE, kCardSectorSize> probe{};
    CString failure;
    return m_lastReadEntry != nullptr && m_source.Read(*m_lastReadEntry, m_lastReadPosition, probe, failure);
}

int CImageFileWriter::PollCancel() const {
    const int poll = PollBackupCancel(m_input);
    if (poll == kPollContinue) {
        return kPollContinue;
    }
    return poll == kResultAborted ? kResultAborted : kResultCancelled;
}

CDamagedRunReader::Read CImageFileWriter::ReadRunPiece(std::uint64_t sector, DWORD count,
                                                       std::span<BYTE> bytes) {
    using Read = CDamagedRunReader::Read;
    const std::uint64_t offset = sector * kCardSectorSize;
    const auto size = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::uint64_t{count} * kCardSectorSize, m_piece.size - offset));
    CString failure;
    if (m_source.Read(*m_piece.entry, m_piece.position + offset, bytes.first(size), failure)) {
        m_piece.bytes += size;
        NoteRead(*m_piece.entry, m_piece.position + offset);
        return Read::kDone;
    }
    if (!IsMediumError(m_source.GetReadError())) {
        m_failure = failure;
        return Read::kEnded;
    }
    m_piece.failure = failure;
    // A source that went away (a reader pulled out) may answer every read with an I/O error: the
    // first failed read of a piece that read nothing yet asks a sector that read before.
    if (m_piece.bytes == 0 && !m_piece.probed && m_lastReadEntry != nullptr) {
        m_piece.probed = true;
        if (const int poll = PollCancel(); poll != kPollContinue) {
            m_piece.stopped = poll;
            return Read::kEnded;
        }
        if (!SourceStillReads()) {
            m_failure = failure;
            return Read::kEnded;
        }
    }
    return Read::kFailed;
}

void CImageFileWriter::BeginPiece(const CBackupImage::Entry& entry, std::uint64_t cardPosition,
                                  std::size_t size) {
    m_piece = PieceReads();
    m_piece.entry = &entry;
    m_piece.position = cardPosition;
    m_piece.size = size;
}

BYTE CImageFileWriter::ReadPiece(const CBackupImage::Entry& entry, std::uint64_t cardPosition,
                                 std::size_t count) {
    // A piece that a kernel copy left within a sector ends in a short one; the buffer holds its
    // whole sectors, as it holds the largest piece in whole sectors.
    const auto sectors = static_cast<DWORD>((count + kCardSectorSize - 1) / kCardSectorSize);
    const auto stopped = [&]() -> BYTE {
        if (m_runs.Ended() > 0) {
            return static_cast<BYTE>(m_runs.Ended());
        }
        return m_piece.stopped != 0 ? static_cast<BYTE>(m_piece.stopped) : BYTE{kResultFailed};
    };
    // Sectors at the piece's start that lie in a stretch the source cannot read: after a piece that
    // ended in a long run of failed reads, the stretch's end is looked for over the rest of the
    // run, so that a run the card died in costs the doublings of its length, not reads a piece.
    DWORD dead = 0;
    const std::uint64_t entryEnd = entry.sourceStart + entry.byteCount;
    if (m_dead.entry != &entry || cardPosition >= m_dead.end) {
        const std::uint64_t rest = (entryEnd - cardPosition) / kCardSectorSize;
        BeginPiece(entry, cardPosition, static_cast<std::size_t>(entryEnd - cardPosition));
        const std::optional<std::uint64_t> ahead = m_runs.DamageAhead(0, rest);
        if (!ahead) {
            return stopped();
        }
        m_dead = {&entry, cardPosition + *ahead * kCardSectorSize};
    }
    if (m_dead.entry == &entry && cardPosition < m_dead.end &&
        (m_dead.end - cardPosition) % kCardSectorSize == 0) {
        dead = static_cast<DWORD>(
            std::min<std::uint64_t>(sectors, (m_dead.end - cardPosition) / kCardSectorSize));
    }
    std::fill_n(m_buffer.get(), std::size_t{dead} * kCardSectorSize, BYTE{0});
    BeginPiece(entry, cardPosition + std::uint64_t{dead} * kCardSectorSize,
               count - std::min<std::size_t>(count, std::size_t{dead} * kCardSectorSize));
    std::uint64_t zeros = std::min<std::uint64_t>(count, std::uint64_t{dead} * kCardSectorSize);
    if (dead < sectors) {
        std::vector<bool> unreadable;
        // The stretch before the piece's reads was shown to be the medium's, not a source gone.
        m_piece.probed = dead != 0;
        if (!m_runs.Load(0, sectors - dead,
                         std::span<BYTE>(m_buffer.get() + std::size_t{dead} * kCardSectorSize,
                                         std::size_t{sectors - dead} * kCardSectorSize),
                         unreadable)) {
            return stopped();
        }
        if (std::find(unreadable.begin(), unreadable.end(), true) != unreadable.end()) {
            if (m_piece.bytes == 0 && !m_piece.probed) {
                // Nothing read before it and nothing of it: no sign that the source is there at all.
                m_failure = m_piece.failure;
                return kResultFailed;
            }
            for (std::size_t i = 0; i < unreadable.size(); ++i) {
                if (unreadable[i]) {
                    // The piece's last sector may be short.
                    zeros += std::min<std::uint64_t>(kCardSectorSize, count - (dead + i) * kCardSectorSize);
                }
            }
        }
    }
    if (zeros != 0) {
        NoteZeros(entry, zeros);
    }
    return kResultDone;
}

void CImageFileWriter::NoteZeros(const CBackupImage::Entry& entry, std::uint64_t zeros) {
    const auto [fill, added] = m_zeroFills.try_emplace(entry.item);
    if (added) {
        // The item's runs may lie in every image of the plan.
        for (WORD t = 0; t < m_plan.GetPartCount(); ++t) {
            for (DWORD e = m_plan.GetFirstContentEntry();
                 e + m_plan.GroupEntries() < m_plan.GetPartEntryCount(t); ++e) {
                const CBackupImage::Entry& run = m_plan.GetEntry(t, e);
                fill->second.itemBytes += run.item == entry.item ? run.byteCount : 0;
            }
        }
    }
    fill->second.zeroBytes += zeros;
}

BYTE CImageFileWriter::Write(WORD t, const std::string& path, const std::function<void()>& afterEntry) {
    m_failure = CString();
    m_diskFull = false;
    m_dead = {};
    if (!Allocate()) {
        return Fail(CString::FromUtf8("バックアップに必要なメモリを確保できませんでした。"));
    }
    const auto check = [&](DWORD entry) -> BYTE {
        if (m_input.hooks.beforeEntry) {
            m_input.hooks.beforeEntry(t, entry);
        }
        const int poll = PollCancel();
        return poll == kPollContinue ? BYTE{kResultDone} : static_cast<BYTE>(poll);
    };
    CBackupOutputFile file(m_files, m_input.hooks.writeFault);
    const BYTE selector = m_plan.GetPartSelector(t);
    const auto failed = [&](const SysError& written) -> BYTE {
        if (written.status == SysStatus::DiskFull) {
            return Fail(CString::FromUtf8(kDiskFullMessage), true);
        }
        if (!written.ok()) {
            return Fail(DescribeBackupFailure("バックアップファイルに書き込めませんでした。", path, written));
        }
        return kResultDone;
    };
    const auto write = [&](std::size_t count) -> BYTE {
        return failed(file.Write(std::span<const BYTE>(m_buffer.get(), count)));
    };
    // Unscrambled bytes of a card's image file need not pass through the program: the kernel
    // copies them between the two files.
    const bool plain = BackupScrambleKey(selector) == 0;

    std::size_t head = 0;
    try {
        head = AssembleHead(t);
    } catch (const std::exception& error) {
        return Fail(DescribePlanFailure(error));
    }
    if (const BYTE stop = check(0); stop != kResultDone) {
        return stop;
    }
    if (const SysError created = file.Create(path); !created.ok()) {
        return Fail(DescribeBackupFailure("バックアップファイルを作成できませんでした。", path, created),
                    created.status == SysStatus::DiskFull);
    }
    ScrambleBackupBytes(
        std::span<BYTE>(m_buffer.get() + CBackupImage::kHeaderSize, head - CBackupImage::kHeaderSize),
        selector);
    if (const BYTE r = write(head); r != kResultDone) {
        return r;
    }

    const DWORD count = m_plan.GetPartEntryCount(t);
    for (DWORD e = m_plan.GetFirstContentEntry(); e + m_plan.GroupEntries() < count; ++e) {
        if (const BYTE stop = check(e); stop != kResultDone) {
            return stop;
        }
        const CBackupImage::Entry& entry = m_plan.GetEntry(t, e);
        for (std::uint64_t done = 0; done < entry.byteCount;) {
            if (plain && m_kernelCopy) {
                if (const int poll = PollCancel(); poll != kPollContinue) {
                    return static_cast<BYTE>(poll);
                }
                const std::uint64_t count = std::min<std::uint64_t>(kKernelCopyPiece, entry.byteCount - done);
                std::uint64_t position = 0;
                if (CRawDrive* drive =
                        m_source.PlainSource(entry, entry.sourceStart + done, count, position)) {
                    const CBackupOutputFile::Copied copied =
                        file.CopyFrom(drive->Descriptor(), position, count);
                    done += copied.bytes;
                    if (copied.bytes >= kCardSectorSize) {
                        // The last whole sector copied read: a later probe of the source asks it.
                        NoteRead(entry, (entry.sourceStart + done) / kCardSectorSize * kCardSectorSize -
                                            kCardSectorSize);
                    }
                    if (!copied.unsupported && copied.error.error != EIO &&
                        copied.error.status != SysStatus::EndOfMedium) {
                        if (const BYTE r = failed(copied.error); r != kResultDone) {
                            return r;
                        }
                        continue;
                    }
                    // Either the file system cannot copy between the two files, or the copy met an
                    // I/O error, which does not say whether the card's image could not be read (a
                    // bad sector of its disk) or the output not be written, or the image ended
                    // early. Either way the rest of the run reads and writes the bytes itself: a
                    // sector that cannot be read becomes zeros and its recording is named, an image
                    // that ended fails as a source, and an output that fails says so from its own
                    // write.
                    m_kernelCopy = false;
                }
            }
            auto n = static_cast<std::size_t>(std::min<std::uint64_t>(
                m_bufferSize / kCardSectorSize * kCardSectorSize, entry.byteCount - done));
            if (const std::uint64_t into = done % kCardSectorSize; into != 0) {
                // A copy that stopped within a sector: the next piece ends at that sector's end, so
                // that the pieces after it are whole sectors again.
                n = std::min<std::size_t>(n, static_cast<std::size_t>(kCardSectorSize - into));
            }
            if (const BYTE r = ReadPiece(entry, entry.sourceStart + done, n); r != kResultDone) {
                return r;
            }
            ScrambleBackupBytes(std::span<BYTE>(m_buffer.get(), n), selector);
            if (const BYTE r = write(n); r != kResultDone) {
                return r;
            }
            done += n;
        }
        if (afterEntry) {
            afterEntry();
        }
    }

    std::size_t tail = 0;
    try {
        tail = AssembleTail();
    } catch (const std::exception& error) {
        return Fail(DescribePlanFailure(error));
    }
    ScrambleBackupBytes(std::span<BYTE>(m_buffer.get(), tail), selector);
    if (const BYTE r = write(tail); r != kResultDone) {
        return r;
    }
    if (file.GetSize() != m_plan.GetPartLength(t)) {
        return Fail(DescribeBackupFailure("バックアップファイルの長さが計画と一致しません。", path,
                                          MakeSysError(SysStatus::Other)));
    }
    if (const SysError committed = file.Commit(); !committed.ok()) {
        if (committed.status == SysStatus::DiskFull) {
            return Fail(CString::FromUtf8(kDiskFullMessage), true);
        }
        return Fail(DescribeBackupFailure("バックアップファイルを保存できませんでした。", path, committed));
    }
    return kResultDone;
}
