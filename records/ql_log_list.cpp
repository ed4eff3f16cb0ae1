/*
 * Holds a log as its two boundary records plus four parallel arrays that describe its pieces, and
 * works out its time span and size from the records. SetRecords empties the arrays, AddPiece fills
 * them, and Merge then takes in further logs of the same trip, moving the start or end record
 * outwards where the new piece lies outside. Start time and duration are stored values that only
 * ComputeSpan works out, so it has to run again after the records or the time offset change.
 */
#include "records/ql_log_list.h"

#include "platform/core/app_messages.h"

#include <algorithm>
#include <array>

namespace {

// Puts source through its 256-byte image into target, keeping source's stored sector number.
void CopyThroughImage(const CLogRecord& source, CLogRecord& target) {
    std::array<BYTE, CLogRecord::kSize> image{};
    source.Serialize(image);
    // The plain assignment comes first so that whatever the image does not carry is copied too;
    // Parse then sets the fields as the image holds them.
    target = source;
    target.Parse(image, source.GetSectorNumber());
}

// The model codes of the logs' own table, which differs from the format block's for some models.
struct LogModelCode {
    std::int32_t modelNumber;
    DWORD modelCode;
};
// Several numbers share a code, as 17 and 24 do with 0x445. The row for -2 is a real match, so
// SetModel(-2) succeeds with code 0, while -1, the value for no model, is not in the table and is
// refused.
constexpr LogModelCode kLogModelCodes[] = {
    {15, 0x245},   {16, 0x40},    {17, 0x445},  {24, 0x445},  {18, 0x645},  {25, 0x645},  {19, 0x4441},
    {27, 0x4441},  {54, 0x4441},  {20, 0x4445}, {28, 0x4445}, {55, 0x4445}, {21, 0x464D}, {30, 0x464D},
    {38, 0x464D},  {22, 0x840},   {32, 0x840},  {33, 0x840},  {23, 0x441},  {26, 0x64D},  {29, 0x14645},
    {56, 0x14645}, {31, 0x5A53},  {34, 0x5A53}, {35, 0x6445}, {43, 0x74C5}, {51, 0x74C5}, {45, 0x64C5},
    {48, 0x64C5},  {49, 0x164C5}, {52, 0x5ADB}, {53, 0x5ADB}, {62, 0x5ADB}, {63, 0x5ADB}, {58, 0x14647},
    {59, 0x464F},  {64, 0x16CC5}, {-2, 0},
};

bool SameText(const CUnitTypeString& a, const CUnitTypeString& b) {
    return a.GetText() == b.GetText();
}

// Inserts value at index, or appends it when index is negative; an array shorter than index
// grows with default elements first.
template <class T> void PutAt(CUnitArray<T>& array, int index, const T& value) {
    if (index < 0) {
        array.Add(value);
    } else {
        array.InsertAt(index, value);
    }
}

} // namespace

bool CQLLogList::SetRecords(const CLogRecord& start, const CLogRecord& end) {
    start_ = start;
    end_ = end;
    fileNames_.RemoveAll();
    recordIndexes_.RemoveAll();
    pieceValues_.RemoveAll();
    endSequences_.RemoveAll();
    return true;
}

bool CQLLogList::Clear() {
    startTime_ = 0;
    duration_ = 0;
    start_.Clear();
    end_.Clear();
    fileNames_.RemoveAll();
    recordIndexes_.RemoveAll();
    pieceValues_.RemoveAll();
    endSequences_.RemoveAll();
    useOffset_ = 0;
    timeOffset_ = 0;
    historyTime_ = 0;
    modelNumber_ = -1;
    modelCode_ = 0;
    unreadAtLoad_ = 0;
    return true;
}

bool CQLLogList::SetModel(std::int32_t modelNumber) {
    for (const LogModelCode& entry : kLogModelCodes) {
        if (entry.modelNumber == modelNumber) {
            modelNumber_ = modelNumber;
            modelCode_ = entry.modelCode;
            return true;
        }
    }
    return false;
}

void CQLLogList::SetTimeOffset(bool use, std::int64_t offset) {
    useOffset_ = use ? 1 : 0;
    timeOffset_ = offset;
}

CTime CQLLogList::RecordTime(const CLogRecord& record) const {
    return useOffset_ != 0 ? record.GetOffsetTime(timeOffset_) : record.GetTime();
}

// Both end records count, hence the + 1: counters 100 to 399 at 10 samples per second give 300 /
// 10 = 30 seconds. Part seconds are dropped, and a rate of 0 gives 1 instead of a division by
// zero.
DWORD CQLLogList::CountedDuration() const {
    if (samplesPerSecond_ == 0) {
        return 1;
    }
    const DWORD samples = end_.GetSampleCounter() - start_.GetSampleCounter() + 1;
    return samples / samplesPerSecond_;
}

int CQLLogList::ComputeSpan() {
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return poll;
    }
    const CTime start = RecordTime(start_);
    startTime_ = start;
    CTime end = RecordTime(end_);
    const std::int64_t counted = CountedDuration();
    if (end > start) {
        // Without a fix on either record the end is taken from the recorder's own clock.
        if (useOffset_ == 0 && !start_.IsGpsValid() && !end_.IsGpsValid()) {
            // Only the local end changes; startTime_ stays. Should this put the end before the
            // start, the negative duration fails the test below and the counted one is used.
            end = end_.GetTimeStamp().GetTime();
        }
        duration_ = (end - start).GetTotalSeconds();
        // Record times 100 seconds apart stay with a count of 125, which lies within 70 to 130; a
        // count of 131 replaces them.
        const bool agrees = duration_ > 0 && duration_ - kDurationTolerance <= counted &&
                            counted <= duration_ + kDurationTolerance;
        if (!agrees) {
            duration_ = counted;
        }
        return kPollContinue;
    }
    duration_ = counted;
    return kPollContinue;
}

CString CQLLogList::GetFirstName() const {
    return fileNames_.IsEmpty() ? CString() : fileNames_[0];
}

// Index i must mean the same piece in all four arrays, so they grow together. Merge takes the
// first and last end sequences as the log's outer ones, so pieces have to be added in log order.
void CQLLogList::AddPiece(const CString& fileName, std::int32_t recordIndex, std::int32_t value,
                          DWORD endSequence) {
    fileNames_.Add(fileName);
    recordIndexes_.Add(recordIndex);
    pieceValues_.Add(value);
    endSequences_.Add(endSequence);
}

// Index and end sequence come from other's records, not its arrays, so other needs no AddPiece
// before it is merged; its name is then empty and its value 0.
void CQLLogList::InsertPieceOf(const CQLLogList& other, int index) {
    const std::int32_t value = other.pieceValues_.IsEmpty() ? 0 : other.pieceValues_[0];
    PutAt(fileNames_, index, other.GetFirstName());
    PutAt(recordIndexes_, index, static_cast<std::int32_t>(other.start_.GetSectorNumber()));
    PutAt(pieceValues_, index, value);
    PutAt(endSequences_, index, other.end_.GetSequence());
}

bool CQLLogList::Merge(const CQLLogList& other) {
    const bool sameTrip = SameText(start_.GetFirstText(), other.start_.GetFirstText()) &&
                          SameText(start_.GetSecondText(), other.start_.GetSecondText()) &&
                          logKey_ == other.logKey_ && useOffset_ == other.useOffset_;
    // Without an end sequence of its own this element has nothing to order other against, so at
    // least one AddPiece must come before.
    if (!sameTrip || endSequences_.IsEmpty()) {
        return false;
    }
    const DWORD s = other.end_.GetSequence();
    // Equal sequences pass here and in the next test, so the sample counters decide the side: with
    // both at 5, a piece starting at sample 100 goes before a log starting at 900.
    if (s <= endSequences_[0] && other.start_.GetSampleCounter() < start_.GetSampleCounter()) {
        InsertPieceOf(other, 0);
        CopyThroughImage(other.start_, start_);
        logKey_ = other.logKey_;
        return true;
    }
    if (s >= endSequences_[endSequences_.GetUpperBound()] &&
        other.end_.GetSampleCounter() > end_.GetSampleCounter()) {
        InsertPieceOf(other, -1);
        CopyThroughImage(other.end_, end_);
        logKey_ = other.logKey_;
        return true;
    }
    const int pieces = std::min(fileNames_.GetSize(), endSequences_.GetSize());
    for (int i = 0; i < pieces; ++i) {
        if (s >= endSequences_[i] && other.start_.GetSampleCounter() > end_.GetSampleCounter()) {
            InsertPieceOf(other, i);
            logKey_ = other.logKey_;
            return true;
        }
    }
    return false;
}

// Sectors 10 to 13 give 4 x 512 = 2048 bytes. In the other case, counters 100 to 104 are 5
// records, raised to 6, so 1536 bytes. The sums are widened to 64 bits so that large spans do not
// overflow.
std::uint64_t CQLLogList::GetByteSize() const {
    const auto first = static_cast<DWORD>(start_.GetSectorNumber());
    const auto last = static_cast<DWORD>(end_.GetSectorNumber());
    if (last > first) {
        return (static_cast<std::uint64_t>(last) - first + 1) * 2 * CLogRecord::kSize;
    }
    std::uint64_t records = static_cast<DWORD>(end_.GetSampleCounter() - start_.GetSampleCounter()) + 1ull;
    records += records % 2;
    return records * CLogRecord::kSize;
}
