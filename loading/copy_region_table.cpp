/*
 * Turns a folder of recording and log copies into regions of the card reader. BuildCopyRegions
 * walks three subfolders and hands each file with a fitting name to the recording or the log
 * search. Both searches work inward from the two ends of the copy and gather what they find in one
 * Found; the back search compares against the pass, format or first record the front search left
 * there, so the front must run first. EnterCopyRegion then enters a single region, or has a copy
 * that crosses a pass boundary split beforehand. Cancel and abort end the whole build, while a
 * copy without usable ends is passed over.
 */
#include "loading/copy_region_table.h"

#include "cardformat/format_block.h"
#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "loading/copy_file_stream.h"
#include "loading/copy_split.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/sensor_block.h"

#include <array>
#include <optional>

namespace {

// Positions the searches from either end pass over before they give up.
constexpr int kSlideSteps = 2048;
// Windows the front search of a log copy reads on for the record after the first.
constexpr int kFrontLookSectors = 32;
// Sectors StepBackToLogRecord walks back.
constexpr int kStepBackSectors = 32;
// Iterations of the back search of a log copy.
constexpr int kLogBackIterations = 2048;
// The first model number of a copy, before a record names its model.
constexpr int kCopyModelStart = 52;
// The key argument of a copy region whose sectors do not run as one range.
constexpr BYTE kInexactRegionKey = 255;

using Sector = std::array<BYTE, kSignedSectorBytes>;

std::span<const BYTE> FirstHalf(const Sector& sector) {
    return std::span<const BYTE>(sector).first(kHalf);
}

std::span<const BYTE> SecondHalf(const Sector& sector) {
    return std::span<const BYTE>(sector).subspan(kHalf, kHalf);
}

// Region class of a copy: the class of its kind, times 16 for records flagged with bit 0x02.
BYTE CopyClassOf(BYTE kind, BYTE flags) {
    const BYTE regionClass = RegionClassOfKind(kind);
    // Class 1 becomes 16 for flagged records. The cast keeps the low byte, so only classes up to
    // 15 survive the multiplication.
    return (flags & 0x02) != 0 ? static_cast<BYTE>(regionClass * 16) : regionClass;
}

bool HasHistoryTags(const CLogRecord& record) {
    return record.GetHeadTag() == log_tags::kHistoryHead && record.GetTailTag() == log_tags::kHistoryTail;
}

bool IsFirstRecordTag(const CLogRecord& record) {
    return record.GetHeadTag() == log_tags::kSampleFirst;
}

DWORD PreviousRecordSector(const CLogRecord& record) {
    // The searches take this field as the sector of the record before this one; the front search
    // of a log copy reads 0 as "no record before".
    return record.GetUInt(CLogRecord::kSecondSectorNumber);
}

// Whether the characters of name from first (cut to the name as CString::Mid cuts) are all digits.
bool DigitWindow(std::string_view name, std::ptrdiff_t first, std::size_t count) {
    // A start before the name is moved to 0 without shortening the count. Ten digits followed by
    // ".qfd" therefore give a window of all 14 characters, which fails on the extension, so a
    // stamp that is too short is refused.
    const std::size_t from = first < 0 ? 0 : static_cast<std::size_t>(first);
    if (from >= name.size()) {
        // An empty window holds no character that is not a digit, so it passes.
        return true;
    }
    const std::string_view window = name.substr(from, count);
    return window.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

CCopyRegionTable::CCopyRegionTable(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector,
                                   CString folder)
    : m_content(content), m_reader(reader), m_sector(sector), m_folder(std::move(folder)) {}

bool CCopyRegionTable::IsCopyFileName(std::string_view name, std::size_t extensionLength) {
    constexpr std::size_t kStampDigits = 14;
    constexpr std::ptrdiff_t kTrailing = 6;
    const auto stampEnd =
        static_cast<std::ptrdiff_t>(name.size()) - static_cast<std::ptrdiff_t>(extensionLength);
    // The 14 digits may end right before the extension or six characters earlier. For a name of 24
    // characters with a 4-character extension the stamp ends at 20, and the windows tried start at
    // 6 and at 0.
    const std::ptrdiff_t first = stampEnd - static_cast<std::ptrdiff_t>(kStampDigits);
    return DigitWindow(name, first, kStampDigits) || DigitWindow(name, first - kTrailing, kStampDigits);
}

BYTE CCopyRegionTable::BuildCopyRegions() {
    struct Folder {
        const char* name;
        const char* pattern;
        std::size_t extension;
        bool log;
    };
    static constexpr Folder kFolders[] = {
        {"normal", "*.qfd", 4, false},
        {"event", "*.qfd", 4, false},
        {"log", "*.qlog", 5, true},
    };
    // Refused before the folder is touched; this is the one case in which the build returns 0.
    if (m_sector.size() < static_cast<std::size_t>(kSignedSectorBytes)) {
        return 0;
    }
    const std::string root = ToNativePath(m_folder.ToUtf8());
    std::optional<BYTE> lastResult;
    bool logFiles = false;
    for (const Folder& folder : kFolders) {
        const std::optional<std::string> directory = ResolvePathNoCase(root, folder.name);
        if (!directory) {
            // A copy folder need not have all three subfolders; a missing one is passed over.
            continue;
        }
        const std::vector<std::string> names = FindFiles(*directory, folder.pattern);
        logFiles = logFiles || (folder.log && !names.empty());
        for (const std::string& name : names) {
            BYTE stop = 0;
            // Checked before the name test, so a folder full of unrelated files can be cancelled
            // too.
            if (m_cancel.Stopped(stop)) {
                return stop;
            }
            if (!IsCopyFileName(name, folder.extension)) {
                continue;
            }
            const CString path = CString::FromUtf8(JoinPath(*directory, name));
            const BYTE result = folder.log ? ReadLogCopy(path) : ReadRecordingCopy(path);
            // Only these two results end the walk. Regions entered from earlier copies stay in the
            // reader.
            if (result == kResultCancelled || result == kResultAborted) {
                return result;
            }
            lastResult = result;
        }
    }
    // Logs copied in pieces that end and begin in the middle of a sector read as one. A copy that
    // had to be split at a pass boundary still counts as read (ReadLogCopy gives 1, not the
    // splitter's 0): leaving the join out for every log of the folder because the copy visited
    // last happened to be wrapped would make the logs depend on the order of the file names.
    if (logFiles && lastResult == 1) {
        // Runs after the last copy, because joining pieces needs the regions of all log copies to
        // be in the reader's table.
        m_reader.ShiftHalfSectorLogRegions();
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Recording copies

BYTE CCopyRegionTable::ReadRecordingCopy(const CString& path) {
    // The front search fills the first sector, pass, format and class, the back search the last
    // sector, names and end pass. The two bits of flags record which ends are known. Without both
    // of them no region is entered, and the result is still 1 so that the next copy gets its turn.
    CCopyFileStream stream;
    if (!stream.Open(path)) {
        return 1;
    }
    Found found;
    found.path = path;
    found.modelNumber = kCopyModelStart;
    BYTE flags = 0; // 0x01 start found, 0x02 end found
    std::int64_t endPosition = stream.Size();
    Sector window{};
    Sector other{};

    // Front: the start-header group, or the first whole frame (the copy may begin inside a frame).
    std::int64_t position = 0;
    DWORD groupKey = 0;
    for (int slid = 0; slid < kSlideSteps;) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!stream.ReadAt(position, window)) {
            // A sector the drive cannot read holds nothing to go by: the search goes on after
            // it, and ends only at the copy's end.
            if (position + kSignedSectorBytes > stream.Size()) {
                break;
            }
            // The stream refuses reads until it is cleared, so the search could not go on without
            // this. The break above leaves it failed on purpose: that state is what makes the back
            // search below be skipped.
            stream.Clear();
            position += kSignedSectorBytes;
            ++slid;
            continue;
        }
        CChunkHeader header;
        header.Parse(window);
        // After the start-header group the sectors that the ring's end left unused may follow,
        // holding an earlier pass's records: they are not the copy's.
        const bool afterGroup = (flags & 0x01) != 0;
        if ((header.IsStartTag() || header.IsEndTag()) && afterGroup &&
            (header.GetSequence() != found.passNumber || header.GetTimeCorrectionKey() != groupKey)) {
            position += kSignedSectorBytes;
            ++slid;
            continue;
        }
        if (header.IsStartTag() || header.IsEndTag()) {
            groupKey = header.GetTimeCorrectionKey();
            // Later headers of the same group overwrite these values, so the last one met counts.
            // Header sectors do not raise slid either, so a long group cannot use up the search;
            // the copy's end bounds it.
            found.first = header.IsStartTag() ? header.GetFirstSector() : header.GetLastSector();
            found.regionClass = CopyClassOf(header.GetKind(), header.GetFlags());
            found.passNumber = header.GetSequence();
            found.formatId = header.GetFormatId();
            flags |= 0x01;
            position += kSignedSectorBytes;
            continue;
        }
        CSensorBlock head;
        head.Parse(window);
        // A copy may begin at any byte of a sector, so without a valid block here the search moves
        // on by a single byte rather than by a sector.
        std::int64_t next = position + 1;
        const DWORD length = head.GetBlockCount();
        if (head.IsValid() && length >= 1) {
            // The length counts the head's own sector: a frame of 4 sectors at position 1024 has
            // its tail at 1024 + 3 * 512 = 2560. A length of 0 was ruled out above, as it would
            // point before the head.
            const std::int64_t tailAt =
                position + (static_cast<std::int64_t>(length) - 1) * kSignedSectorBytes;
            if (stream.ReadAt(tailAt, other)) {
                CSensorBlock tail;
                tail.Parse(other);
                // The frames behind the header group can be leftovers of an earlier pass, just
                // like the headers there. Without a group there is nothing to compare with, and
                // the first whole frame decides the pass.
                const bool earlier = afterGroup && head.GetSequence() < found.passNumber;
                if (tail.IsIntactD102() && tail.GetChunkId() == head.GetChunkId() && !earlier) {
                    // Values from a start-header group take precedence; the frame then adds only
                    // its chunk id as the first order number.
                    if ((flags & 0x01) == 0) {
                        found.regionClass =
                            CopyClassOf(head.GetTypeByte(), head.GetByte(CSensorBlock::kFlag426));
                        found.first = head.GetUIntA();
                        found.passNumber = head.GetSequence();
                        found.formatId = head.GetFormatId();
                        found.modelNumber = head.GetModelIndex();
                    }
                    found.firstOrder = head.GetChunkId();
                    flags |= 0x01;
                    break;
                }
            }
            next = tailAt + 1;
        }
        position = next;
        ++slid;
    }

    // Back: the end-header group, or the last whole frame (the copy may end inside a frame). A
    // front search that ran off the end of the copy leaves nothing to search.
    if (!stream.Failed() && stream.Size() >= kSignedSectorBytes) {
        // The copy's end is taken as the end of a sector, and the search moves down from there by
        // whole sectors over headers and by bytes elsewhere.
        position = stream.Size() - kSignedSectorBytes;
        // The first end header met from the back is the group's last sector: it maps the group's
        // last card sector to its file position, whichever camera's header it is.
        bool inGroup = false;
        std::int64_t groupTop = 0;
        DWORD groupLast = 0;
        DWORD groupPass = 0;
        for (int slid = 0; slid < kSlideSteps && position >= 0;) {
            BYTE stop = 0;
            if (m_cancel.Stopped(stop)) {
                return stop;
            }
            if (!stream.ReadAt(position, window)) {
                // As at the front: an unreadable sector is passed over.
                stream.Clear();
                // A gap ends the group, so the next end header met below it starts a new one with
                // its own top position.
                inGroup = false;
                position -= kSignedSectorBytes;
                ++slid;
                continue;
            }
            CChunkHeader header;
            header.Parse(window);
            if (header.IsEndTag()) {
                // Only the first header met of a group, or of another pass, sets the top. The
                // sectors below it must not move it, or the last card sector would be mapped to
                // the wrong file position.
                if (!inGroup || header.GetSequence() != groupPass) {
                    inGroup = true;
                    groupTop = position;
                    groupLast = header.GetLastSector();
                    groupPass = header.GetSequence();
                }
                // The channel 0 header supplies name, pass and area word, but the sector and
                // position come from the group's top. The two must be taken as a pair, because the
                // byte offset is computed from both.
                if (header.GetChannel() == 0) {
                    found.last = groupLast;
                    found.name = header.GetRecSettings().GetFirstText();
                    found.endPassNumber = header.GetSequence();
                    found.areaWord = header.GetTimeCorrectionKey();
                    endPosition = groupTop;
                    flags |= 0x02;
                }
                position -= kSignedSectorBytes;
                // The walk goes on past the headers to the last whole frame, which alone supplies
                // the second name, model and second order number.
                continue;
            }
            inGroup = false;
            if (header.IsStartTag()) {
                found.last = header.GetFirstSector();
                found.name = header.GetRecSettings().GetFirstText();
                found.endPassNumber = header.GetSequence();
                found.areaWord = header.GetTimeCorrectionKey();
                flags |= 0x03;
                position -= kSignedSectorBytes;
                continue;
            }
            CSensorBlock tail;
            tail.Parse(window);
            std::int64_t next = position - 1;
            const DWORD length = tail.GetBlockCount();
            // Tested against the pass and format found at the front, so a tail left over from
            // another pass does not close this copy.
            if (tail.IsValidD102(found.passNumber, found.formatId) && length >= 1) {
                // The mirror of the front's step: a tail at 2560 with length 4 has its head at
                // 2560 - 3 * 512 = 1024. The result is negative when the copy begins inside this
                // frame, and the head is then not read.
                const std::int64_t headAt =
                    position - (static_cast<std::int64_t>(length) - 1) * kSignedSectorBytes;
                if (headAt >= 0 && stream.ReadAt(headAt, other)) {
                    CSensorBlock head;
                    head.Parse(other);
                    if (head.IsValidD101(found.passNumber, found.formatId) &&
                        head.GetChunkId() == tail.GetChunkId()) {
                        // An end already taken from a header stays. Otherwise the frame's own last
                        // sector number is paired with the position of its tail.
                        if ((flags & 0x02) == 0) {
                            found.last = head.GetUIntB();
                            found.name = head.GetFrameInfo().GetFirstText().GetText();
                            found.endPassNumber = head.GetSequence();
                            endPosition = position;
                        }
                        found.secondName = head.GetFrameInfo().GetSecondText().GetText();
                        found.modelNumber = head.GetModelIndex();
                        found.areaWord = head.GetTimeCorrectionKey();
                        found.secondOrder = head.GetChunkId();
                        flags |= 0x03;
                        break;
                    }
                }
                // Reading the head may have failed the stream, which would make the next window
                // look unreadable. A negative next ends the loop through its condition.
                stream.Clear();
                next = headAt - 1;
            }
            position = next;
            ++slid;
        }
    }

    if ((flags & 0x03) != 0x03 || found.last == kNoSector) {
        return 1;
    }
    // The key is exact only for a range that runs forward within one pass. One that runs backwards
    // or spans two passes gets the inexact key.
    found.key = found.passNumber == found.endPassNumber && found.first < found.last ? kExactRegionKey
                                                                                    : kInexactRegionKey;
    // The offset turns a card sector into a file position: sector * 512 + offset. With the last
    // sector 110 at position 5120 it is 5120 - 56320 = -51200, which puts sector 100 at position
    // 0. Negative offsets are therefore normal.
    found.byteOffset = endPosition - static_cast<std::int64_t>(found.last) * kSignedSectorBytes;
    return EnterCopyRegion(found);
}

// ---------------------------------------------------------------------------------------------
// Log copies

BYTE CCopyRegionTable::StepBackToLogRecord(CCopyFileStream& stream, DWORD& counter) {
    // Looks backwards for the record before the one just found and raises counter by the number of
    // sectors without a record that lie between. The stream must stand right behind the sector
    // last examined.
    Sector sector{};
    for (int i = 0; i < kStepBackSectors; ++i) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        // Two sectors back and one forward is a net step of one sector. Running off the copy's
        // start is no error: counter keeps its value and the caller goes on with it.
        if (!stream.StepBack(2 * kSignedSectorBytes) || !stream.Read(sector)) {
            return 1;
        }
        CLogRecord record;
        record.Parse(SecondHalf(sector), 0);
        if (!record.IsKnownKind()) {
            record.Parse(FirstHalf(sector), 0);
        }
        if (record.IsKnownKind()) {
            // A record in the first sector looked at adds 0, one in the third adds 2. When none
            // turns up in the whole range, nothing is added.
            counter += static_cast<DWORD>(i);
            return 1;
        }
    }
    return 1;
}

BYTE CCopyRegionTable::ReadLogCopy(const CString& path) {
    CCopyFileStream stream;
    if (!stream.Open(path)) {
        return 1;
    }
    // The front search finds the first record and the sector it lies in, the back search the last
    // record and the copy's last sector. Sector numbers come mostly from each record's link to the
    // one before, so a record's place is often read from its successor. A copy whose size is no
    // multiple of a sector was cut in mid-sector, which the rounding of the back search depends
    // on.
    const std::int64_t size = stream.Size();
    const bool wholeSectors = size % kSignedSectorBytes == 0;
    Found found;
    found.path = path;
    found.modelNumber = kCopyModelStart;
    found.regionClass = kRegionClassLog;
    BYTE flags = 0; // 0x01 first record, 0x02 end, 0x04 first record opens its log, 0x08 end record opens one
    Sector window{};

    // Front: the first log record, and the sector where the log begins.
    std::int64_t position = 0;
    CHistoryRecord history;
    for (int slid = 0;;) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!stream.ReadAt(position, window)) {
            break;
        }
        CLogRecord second;
        second.Parse(SecondHalf(window), 0);
        // Slides by a byte until the second half holds something of the log, which brings the
        // window into step with the records. Only these steps count towards the limit.
        if (!second.IsAnyKind()) {
            ++position;
            if (++slid >= kSlideSteps) {
                break;
            }
            continue;
        }
        CLogRecord first;
        first.Parse(FirstHalf(window), 0);
        if (first.IsKnownKind()) {
            history.Parse(SecondHalf(window));
        } else if (second.IsKnownKind()) {
            first = second;
        } else {
            // The window is in step but holds no record to start from, so the search moves on by
            // whole sectors, bounded by the copy's end.
            position += kSignedSectorBytes;
            continue;
        }
        found.passNumber = first.GetSequence();
        found.formatId = first.GetFormatId();
        found.firstOrder = first.GetSampleCounter();
        found.name = first.GetFirstText().GetText();
        found.secondName = first.GetSecondText().GetText();
        // A record without a predecessor gives its own sector. For others 0 means "not known yet"
        // and starts the look-ahead below.
        found.first = PreviousRecordSector(first) == 0 ? first.GetOwnSectorNumber() : 0;
        flags = IsFirstRecordTag(first) && first.GetTailTag() == log_tags::kSampleTail ? 0x05 : 0x01;
        // Two different records in one window settle the start at once: the second names the
        // sector of the one before it, which is the first. When the first was taken from the
        // second half, both are the same record and this test fails.
        if (second.IsKnownKind() && (second.GetSampleCounter() != first.GetSampleCounter() ||
                                     PreviousRecordSector(second) != PreviousRecordSector(first))) {
            found.first = PreviousRecordSector(second);
            break;
        }
        if (history.IsValidFor(first.GetSampleCounter(), found.formatId)) {
            found.areaWord = history.GetAreaWord();
            found.modelNumber = history.GetModelIndex();
        }
        // The stream stands behind the window, so these reads look for the successor, whose link
        // names the sector of the first record. A successor in a second half counts only if its
        // number is exactly one higher.
        if (found.first == 0) {
            bool looked = false;
            for (int n = 0; n < kFrontLookSectors && !looked; ++n) {
                if (!stream.Read(window)) {
                    break;
                }
                CLogRecord next;
                next.Parse(FirstHalf(window), 0);
                history.Parse(SecondHalf(window));
                if (history.IsValidFor(first.GetSampleCounter(), found.formatId)) {
                    found.areaWord = history.GetAreaWord();
                    found.modelNumber = history.GetModelIndex();
                }
                if (next.IsKnownKind()) {
                    if (next.GetSampleCounter() != first.GetSampleCounter() ||
                        PreviousRecordSector(next) != PreviousRecordSector(first)) {
                        found.first = PreviousRecordSector(next);
                        looked = true;
                    }
                } else {
                    next.Parse(SecondHalf(window), 0);
                    if (next.IsKnownKind() && next.GetSampleCounter() == first.GetSampleCounter() + 1) {
                        found.first = PreviousRecordSector(next);
                        looked = true;
                    }
                }
            }
            if (!looked) {
                // With no successor near, the record is taken to lie right after its predecessor:
                // a link to sector 99 gives 100.
                found.first = PreviousRecordSector(first) + 1;
            }
        }
        break;
    }

    // Back: the last log record, from the last 512 bytes of the copy. n counts the halves passed
    // over; s and q remember a record met in a first half.
    stream.Clear();
    DWORD halves = 0;
    DWORD laterNumber = 0;
    DWORD laterPrevious = 0;
    bool ended = false;
    DWORD last = 0;
    // The copy's last sector: from the sector after the record before the one found (or from the
    // sector of a log's first record), past sectors without records and n / 2 further sectors.
    auto finishFrom = [&](DWORD startSector, DWORD extraHalves, bool trimOdd) -> BYTE {
        last = startSector;
        // Adds the sectors without a record between the predecessor and the record found. This
        // uses the stream's position, so a caller must not move the stream between finding the
        // record and coming here.
        const BYTE result = StepBackToLogRecord(stream, last);
        if (result != 1) {
            return result;
        }
        // Two halves make a sector. With two empty sectors at the end halves is 4, and a record in
        // the second half before them, linked to sector 100, gives 101 + (4 + 1) / 2 = 103.
        last += (halves + extraHalves) / 2;
        // An odd count means the record sat in a first half, where the division has rounded up.
        // Linked to 100 with halves at 1 it gives 101 + 1 = 102, and in a copy of whole sectors
        // the record's own sector is 101, hence one less.
        if (trimOdd && halves % 2 == 1 && wholeSectors) {
            --last;
        }
        ended = true;
        return 1;
    };
    if (size >= kSignedSectorBytes && stream.Seek(size - kSignedSectorBytes)) {
        for (int iteration = 0; iteration < kLogBackIterations && !ended; ++iteration) {
            BYTE stop = 0;
            if (m_cancel.Stopped(stop)) {
                return stop;
            }
            const std::int64_t windowAt = stream.Tell();
            if (!stream.Read(window)) {
                break;
            }
            CLogRecord second;
            second.Parse(SecondHalf(window), 0);
            CLogRecord first;
            first.Parse(FirstHalf(window), 0);
            // Tested before the plain records, because a history record belongs to the log record
            // in front of it and counts only together with that one.
            if (HasHistoryTags(second)) {
                CHistoryRecord paired;
                paired.Parse(SecondHalf(window));
                ++halves;
                if (first.IsKnownKind() && first.GetSampleCounter() == paired.GetRecordNumber()) {
                    // An area word found at the front is kept, while the model follows the last
                    // history record.
                    if (found.areaWord == 0) {
                        found.areaWord = paired.GetAreaWord();
                    }
                    found.modelNumber = paired.GetModelIndex();
                    found.secondOrder = first.GetSampleCounter();
                    found.endPassNumber = first.GetSequence();
                    if (IsFirstRecordTag(first)) {
                        flags |= 0x08;
                    }
                    // The last record is also the first and opens its log. Its link does not lead
                    // to a sector of this log, so its own sector number serves as both start and
                    // end.
                    const bool opensCopy = IsFirstRecordTag(first) &&
                                           first.GetSampleCounter() == found.firstOrder &&
                                           (flags & 0x04) != 0 && wholeSectors &&
                                           first.GetOwnSectorNumber() > PreviousRecordSector(first);
                    if (opensCopy) {
                        found.first = first.GetOwnSectorNumber();
                    }
                    const BYTE result = finishFrom(
                        opensCopy ? first.GetOwnSectorNumber() : PreviousRecordSector(first) + 1, 1, true);
                    if (result != 1) {
                        return result;
                    }
                } else {
                    // A history record without its log record in the same sector: look before it.
                    stream.StepBack(2 * kSignedSectorBytes);
                }
                continue;
            }
            if (second.IsKnownKind()) {
                if (IsFirstRecordTag(second)) {
                    flags |= 0x08;
                }
                // A record remembered from a later window is confirmed once its direct predecessor
                // turns up here in a pass that is not newer. The end is then counted from the
                // remembered record's link.
                if (laterNumber != 0 && second.GetSampleCounter() + 1 == laterNumber &&
                    second.GetSequence() <= found.endPassNumber) {
                    last = laterPrevious + 1 + (halves + 1) / 2;
                    found.secondOrder = laterNumber;
                    ended = true;
                } else if (first.IsKnownKind()) {
                    found.endPassNumber = first.GetSequence();
                    // Two consecutive records in one window: the second's link already names the
                    // sector of the first, so no walk back is needed. Linked to 100 with halves at
                    // 0, the last sector is 100.
                    if (first.GetSequence() <= second.GetSequence() &&
                        first.GetFormatId() == second.GetFormatId() &&
                        first.GetSampleCounter() + 1 == second.GetSampleCounter()) {
                        found.secondOrder = second.GetSampleCounter();
                        last = PreviousRecordSector(second) + (halves + 1) / 2;
                        found.endPassNumber = second.GetSequence();
                        ended = true;
                    } else {
                        // The two halves do not follow each other, so the second is not trusted as
                        // the end. The first is kept as a candidate, and the window before must
                        // confirm it.
                        laterNumber = first.GetSampleCounter();
                        laterPrevious = PreviousRecordSector(first);
                        stream.StepBack(2 * kSignedSectorBytes);
                        ++halves;
                    }
                } else {
                    found.endPassNumber = second.GetSequence();
                    found.secondOrder = second.GetSampleCounter();
                    const BYTE result = finishFrom(PreviousRecordSector(second) + 1, 1, false);
                    if (result != 1) {
                        return result;
                    }
                }
                continue;
            }
            // The second half holds nothing usable. If the first half is empty too, the count goes
            // up again at the loop's end, so an empty window adds two halves, one sector.
            ++halves;
            if (first.IsKnownKind()) {
                if (IsFirstRecordTag(first)) {
                    flags |= 0x08;
                }
                found.endPassNumber = first.GetSequence();
                found.secondOrder = first.GetSampleCounter();
                const BYTE result = finishFrom(PreviousRecordSector(first) + 1, 1, true);
                if (result != 1) {
                    return result;
                }
                continue;
            }
            if (HasHistoryTags(first)) {
                CHistoryRecord paired;
                paired.Parse(FirstHalf(window));
                // The log record of that history record ends the sector before.
                Sector before{};
                bool read = false;
                bool atCopyStart = false;
                // The log record lies in the sector before, unless the window starts half a sector
                // into the copy. Then only that half exists; it is read into the second half of
                // the buffer, and the zeros in front of it match no record.
                if (windowAt > static_cast<std::int64_t>(kHalf)) {
                    read = stream.ReadAt(windowAt - kSignedSectorBytes, before);
                } else if (windowAt >= static_cast<std::int64_t>(kHalf)) {
                    read = stream.ReadAt(windowAt - static_cast<std::int64_t>(kHalf),
                                         std::span<BYTE>(before).subspan(kHalf, kHalf));
                    atCopyStart = read && stream.Tell() == static_cast<std::int64_t>(kHalf);
                }
                std::optional<CLogRecord> match;
                bool fromSecond = false;
                // The second half is tried first, as it lies directly before the history record.
                // Number, format and a pass that is not newer must all agree, so a leftover of
                // another pass is not paired.
                for (int h = 0; h < 2 && read && !match; ++h) {
                    CLogRecord candidate;
                    candidate.Parse(h == 0 ? SecondHalf(before) : FirstHalf(before), 0);
                    if (candidate.IsKnownKind() && candidate.GetSampleCounter() == paired.GetRecordNumber() &&
                        candidate.GetSequence() <= paired.GetSequence() &&
                        candidate.GetFormatId() == paired.GetFormatId()) {
                        match = candidate;
                        fromSecond = h == 0;
                    }
                }
                if (match) {
                    found.endPassNumber = match->GetSequence();
                    found.secondOrder = match->GetSampleCounter();
                    if (IsFirstRecordTag(*match)) {
                        flags |= 0x08;
                    }
                    // The copy consists of half a sector with the log's first record and what
                    // follows it. For a copy of 768 bytes halves is 1, so the last sector is the
                    // record's own plus (1 + 2) / 2 = 1, and the offset puts the record's half
                    // sector at position 0.
                    const bool opensCopy = fromSecond && match->GetSampleCounter() == found.firstOrder &&
                                           (flags & 0x04) != 0 && atCopyStart &&
                                           match->GetOwnSectorNumber() > PreviousRecordSector(*match);
                    if (opensCopy) {
                        found.first = match->GetOwnSectorNumber();
                    }
                    const BYTE result = finishFrom(
                        opensCopy ? match->GetOwnSectorNumber() : PreviousRecordSector(*match) + 1, 2, false);
                    if (result != 1) {
                        return result;
                    }
                    continue;
                }
                // Two sectors before this iteration's window.
                stream.Clear();
                // The reads above moved the stream, so the step is taken from windowAt. A target
                // before the copy's start ends the search without an end record.
                if (!stream.Seek(windowAt - 2 * kSignedSectorBytes)) {
                    break;
                }
                halves += 2;
                continue;
            }
            stream.StepBack(2 * kSignedSectorBytes);
            ++halves;
        }
    }
    if (ended) {
        flags |= 0x02;
    }
    // As with recordings, a copy with only one known end enters no region and still counts as
    // read.
    if ((flags & 0x03) != 0x03 || last == kNoSector) {
        return 1;
    }
    found.last = last;
    // Besides the two end bits the key carries 0x04 and 0x08, which tell whether the first and the
    // end record open a log; EnterCopyRegion hands such bits on when it splits.
    found.key = flags;
    // The last sector ends where the file ends. For 5120 bytes and last sector 109 the offset is
    // 5120 - 110 * 512 = -51200, so sector 100 is at position 0. A size cut in mid-sector leaves
    // an offset that is no multiple of 512.
    found.byteOffset = size - (static_cast<std::int64_t>(last) + 1) * kSignedSectorBytes;
    return EnterCopyRegion(found);
}

// ---------------------------------------------------------------------------------------------
// Entering a copy's region

BYTE CCopyRegionTable::EnterCopyRegion(Found found) {
    // Only a model of exactly 0 is derived from the second name; the start value of the searches
    // is kept as it is.
    if (found.modelNumber == 0) {
        found.modelNumber = ModelNumberFromSecondName(found.secondName);
    }
    CFormatBlock& block = m_content.GetPrimaryBlock();
    // The first copy to get here while the model is still -1 sets it, and later copies do not
    // replace it.
    if (block.GetModelNumber() == -1) {
        block.SetModel(found.modelNumber);
    }
    const DWORD end = found.last + 1;
    // The end is exclusive, so a start equal to it is not yet wrapped. Two different passes count
    // as wrapped even when the sectors run forward.
    const bool wrapped = found.first > end || found.passNumber != found.endPassNumber;
    if (!wrapped) {
        m_reader.AddRegion(found.path, found.first, end, found.passNumber, found.formatId, found.areaWord,
                           found.firstOrder, found.secondOrder, found.name, found.secondName,
                           found.regionClass, kLayoutCopies, static_cast<DWORD>(found.modelNumber), found.key,
                           found.byteOffset);
        return 1;
    }

    // The entry as the reader builds a copy region, whose sector range may still run backwards
    // until the split has cut it at its pass boundaries.
    ST_VSD_INF region;
    region.path = found.path;
    region.firstSector = found.first;
    region.endSector = end;
    region.passNumber = found.passNumber;
    region.formatId = found.formatId;
    region.areaWord = found.areaWord;
    region.firstOrder = found.firstOrder;
    region.secondOrder = found.secondOrder;
    region.modelNumber = static_cast<DWORD>(found.modelNumber);
    region.byteOffset = found.byteOffset;
    region.name = found.name;
    region.secondName = found.secondName;
    region.regionClass = found.regionClass;
    region.key = found.key;
    const bool log = found.regionClass == kRegionClassLog;
    if (log) {
        // The remainder of a negative offset is negative or 0, so the test against 0 also holds
        // for those. An offset of -256 becomes 0 and the flag records the shift.
        if (region.byteOffset % kSignedSectorBytes != 0) {
            region.byteOffset += static_cast<std::int64_t>(kHalf);
            region.flags |= kRegionFlagHalfOrOverlap;
        }
        // The search bits held in the key move into the flags, and the key itself is reset to the
        // exact one before the splitter sees the region.
        region.key = kExactRegionKey;
        region.flags |= found.key & (kRegionFlagNoShiftAfter | kRegionFlagNoShiftBefore);
    }
    m_reader.SetLayoutMode(kLayoutCopies);
    CCopyRegionParts parts(region);
    const BYTE result =
        log ? CCopySplitter::SplitWrappedLogCopy(parts, found.path, found.passNumber, m_cancel)
            : CCopySplitter::SplitWrappedRecordingCopy(parts, found.path, found.passNumber, m_cancel);
    // A stopped split enters nothing of this copy, since the parts reach the reader only after
    // this check.
    if (result == kResultCancelled || result == kResultAborted) {
        return result;
    }
    parts.EnterInto(m_reader);
    // Read, split or not: see BuildCopyRegions for why a split copy does not pass the splitter's
    // 0 on.
    return 1;
}

BYTE BuildCopyRegions(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector,
                      std::function<void()> cancelHook) {
    // For copies the source path names the folder that holds the subfolders, not a single file.
    CCopyRegionTable table(content, reader, sector, content.GetSourcePath());
    // Set before the build starts, so that the hook already runs before the first cancel check.
    table.SetCancelHook(std::move(cancelHook));
    return table.BuildCopyRegions();
}
