/*
 * Keeps the state of one loaded source and of the recording opened from it, and sends each request
 * to the raw-layout or the file-layout content by family or type code. SetRawSourceInfo or
 * SetFileSourceInfo names the source, RunJob starts the reading jobs, and SelectRecording notes
 * the chosen entry and its frame count. Both families share one set of list texts and flags, found
 * by the low nibble of a type code, while start times, end times and lengths come from the card
 * contents and need the whole code. CloseRecording drops only what belongs to the opened
 * recording; CloseSource drops the lists and card contents as well.
 */
#include "playback/play_data.h"

#include "cardformat/format_block_fields.h"
#include "loading/physical_drive.h"
#include "platform/core/index_error.h"
#include "platform/core/paths.h"
#include "playback/play_readers.h"
#include "playback/progress_job_setup.h"
#include "records/rec_settings.h"

#include <algorithm>

CPlayData::CPlayData()
    : m_decoderReader(std::make_unique<CDecoderPlayReader>(m_decoder)),
      m_sequenceReader(std::make_unique<CSequencePlayReader>(m_sequence)),
      m_fileRecPlayReader(std::make_unique<CFileRecPlayReader>(m_fileRecReader)),
      m_fileLogPlayReader(std::make_unique<CFileLogPlayReader>(m_fileLogReader, m_nLogSample)) {
    // The tile slots start in the same state that CloseRecording returns them to.
    ResetTileSlots();
}

// The readers stop before the pictures and contents go.
CPlayData::~CPlayData() {
    CloseRecording();
}

// clear() alone would keep the vectors' capacity, so shrink_to_fit asks for the memory back too.
// Rows and flags go together because one entry index addresses both.
void CPlayData::ListTexts::Clear() {
    rows.clear();
    rows.shrink_to_fit();
    flags.clear();
    flags.shrink_to_fit();
}

// Picks the loader by job type first and family second, and passes its result on unchanged, except
// that the continuous file read turns its bool into 1 or 0. A pair without a loader, such as an
// extract job for the file family, falls through every test and gives kJobNotRun.
int CPlayData::RunJob(BYTE jobType, BYTE family) {
    if (jobType == kJobListRead) {
        if (family == kFamilyRaw) {
            return LoadListsRaw();
        }
        if (family == kFamilyFile) {
            return LoadListsFile();
        }
    }
    if (jobType == kJobDataRead) {
        if (family == kFamilyRaw) {
            return OpenRecordingRaw();
        }
        if (family == kFamilyFile) {
            return OpenRecordingFile();
        }
    }
    if (jobType == kJobContinuousRead) {
        if (family == kFamilyRaw) {
            return LoadContinuousRaw();
        }
        if (family == kFamilyFile) {
            return LoadContinuousFile() ? 1 : 0;
        }
    }
    if (jobType == kJobRecordingReport) {
        if (family == kFamilyRaw) {
            return SummarizeRecordingRaw();
        }
        if (family == kFamilyFile) {
            return SummarizeRecordingFile();
        }
    }
    if (jobType == kJobLogReport) {
        if (family == kFamilyRaw) {
            return SummarizeLogRaw();
        }
        if (family == kFamilyFile) {
            return SummarizeLogFile();
        }
    }
    if (jobType == kJobExtract && family == kFamilyRaw) {
        return LoadExtractListRaw();
    }
    return kJobNotRun;
}

CProgressJobSetup CPlayData::PrepareListReadJob(BYTE family, CCardReader& reader) {
    return CProgressJobSetup::SetupListReadJob(*this, family, reader);
}

bool CPlayData::SetRawSourceInfo(const CString& path, WORD fileCount, BYTE sourceKind, CCardReader* reader) {
    m_rawCard.SetSourceInfo(path, fileCount, sourceKind, reader);
    m_nFamily = kFamilyRaw;
    return true;
}

// The chooser's counts are not kept: the lists take their size from the files the scan finds.
bool CPlayData::SetFileSourceInfo(const CString& path, WORD, WORD, WORD, BYTE cardFlag, BYTE channelCount) {
    // m_rawCard is left as it was. GetSourcePath and GetSourceRoot ask it first, so a raw path it
    // still holds would win over the one set here.
    m_fileCard.SetSourceInfo(path, cardFlag, channelCount);
    m_nFamily = kFamilyFile;
    return true;
}

bool CPlayData::LoadCardFormat(const CString& path, bool isCard) {
    CPhysicalDrive drive;
    const bool read =
        m_rawCard.ReadCardSettings(path, isCard ? CRawCardData::kCardSource : CRawCardData::kNoSource, drive);
    // The drive is needed only for this read, so it is closed before the result is looked at and
    // both outcomes leave it closed.
    drive.Close();
    if (!read) {
        // A failed read resets the model to -1 but leaves the channel count at its earlier value.
        m_nModel = -1;
        return false;
    }
    m_nChannelCount = m_rawCard.GetSubBlockCount();
    m_nModel = m_rawCard.GetPrimaryBlock().GetModelNumber();
    return true;
}

bool CPlayData::DetectFileCard() {
    const bool found = m_fileCard.DetectCard();
    // The model is taken over whether or not a card was found, so that m_nModel follows the latest
    // detection and not an earlier card.
    m_nModel = m_fileCard.GetModelNumber();
    return found;
}

// The counts must fall to 0 together with the texts: MarkEventsByType runs up to m_nEventCount and
// indexes the event flags without a check of its own. The card contents behind the lists are not
// touched.
bool CPlayData::FreeLists() {
    m_normal.Clear();
    m_event.Clear();
    m_log.Clear();
    m_extract.Clear();
    m_nNormalCount = 0;
    m_nEventCount = 0;
    m_nLogCount = 0;
    m_nExtractCount = 0;
    return true;
}

// Returns the object to having no recording open, while the source, its lists and the selected
// entry stay. The decoder, sequence and file readers close first, because the pictures, slots and
// record arrays released after them must have no reader still at work on them.
bool CPlayData::CloseRecording() {
    m_decoder.Close();
    m_unreadableFrames.clear();
    m_nFetchCameras = kEveryCamera;
    m_sequence.Close();
    ClearSummaries();
    m_fileRecReader.Close();
    m_fileLogReader.Close();
    ReleasePictures();
    ReleaseJpegBuffers();
    for (BYTE slot = 0; slot < kSlotCount; ++slot) {
        ClearSlot(slot);
    }
    ResetTileSlots();
    m_nMainJpegSize = 0;
    // The count goes with the per-record arrays: a reader of the records must never find more
    // than the arrays hold.
    AllocateRecords(0);
    m_nRecordCount = 0;
    m_pAudioBlock.clear();
    m_pAudioBlock.shrink_to_fit();
    m_nAudioBlockSize = 0;
    m_tFrame = CTime();
    // SelectRecording keeps a non-zero count for logs, so without this reset the next log would be
    // given the frame count of the previous recording.
    m_nFrameCount = 0;
    m_nPosFlags = 0;
    m_bAuxTrace = 0;
    m_bHasAudio = 0;
    m_bSoundFormatLost = 0;
    m_nVideoKind = 0;
    m_nScaleMask = 3;
    m_nLogSample = -1;
    m_nTileDecoded = -1;
    m_strAccX.Empty();
    m_strAccY.Empty();
    m_strAccZ.Empty();
    m_strAux.Empty();
    m_strLatitude.Empty();
    m_strLongitude.Empty();
    m_strHeading.Empty();
    m_strSpeed.Empty();
    m_strPulseSpeed.Empty();
    m_strEventText.Empty();
    m_nSignals = 0;
    m_bGpsValid = 0;
    m_dLatitude = 0.0;
    m_dLongitude = 0.0;
    m_dShownLatitude = 0.0;
    m_dShownLongitude = 0.0;
    return true;
}

bool CPlayData::CloseSource() {
    // The recording closes before the two card contents, so its readers have stopped by the time
    // the contents go.
    CloseRecording();
    FreeLists();
    m_nChannelCount = 0;
    m_nChannelMask = 0;
    m_nScaleMask = 3;
    // 0 is also the value of kKindExtract, so the list kind alone does not tell that nothing is
    // selected.
    m_nListKind = 0;
    m_nSelIndex = 0;
    m_rawCard.Close();
    m_fileCard.Close();
    m_nFamily = 0;
    m_bRawLoaded = 0;
    m_bFileLoaded = 0;
    m_nRecordCount = 0;
    m_nSelLogCount = 0;
    return true;
}

CString CPlayData::GetSourcePath() const {
    if (!m_rawCard.GetSourcePath().IsEmpty()) {
        return m_rawCard.GetSourcePath();
    }
    return m_fileCard.GetRootPath();
}

bool CPlayData::IsSourceCard() const {
    // Either content can mark the source as the card: the raw one by its source kind, the file one
    // by the flag given to SetFileSourceInfo.
    return m_rawCard.GetSourceKind() == CRawCardData::kCardSource || m_fileCard.GetCardFlag() != 0;
}

CString CPlayData::GetSourceRoot() const {
    const CString root = m_rawCard.GetRootPath();
    return root.IsEmpty() ? m_fileCard.GetRootPath() : root;
}

// Compares whole path components. With the mount "/media/card/", the trailing slash is cut and the
// source "/media/card/DATA" matches through the prefix "/media/card/", while "/media/card2" does
// not. Letter case counts in the comparison.
bool CPlayData::IsSourceOnDrives(const CString& mountPoint) const {
    std::string mount = ToNativePath(mountPoint.ToUtf8());
    const std::string root = ToNativePath(GetSourceRoot().ToUtf8());
    // The size test keeps the root mount "/" from being cut down to nothing.
    while (mount.size() > 1 && mount.back() == '/') {
        mount.pop_back();
    }
    // An empty mount would otherwise become the prefix "/" below and match every absolute path.
    if (mount.empty() || root.empty()) {
        return false;
    }
    if (root == mount) {
        return true;
    }
    // "/" already ends in its separator; adding another would give "//", which no ordinary path
    // begins with.
    const std::string folder = mount == "/" ? mount : mount + "/";
    return root.compare(0, folder.size(), folder) == 0;
}

BYTE CPlayData::GetPulseDivisor(BYTE family) const {
    if (family == kFamilyRaw) {
        return m_rawCard.GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn);
    }
    if (family == kFamilyFile) {
        return m_fileCard.GetPulseDivisor();
    }
    // An unknown family gives 1, which changes nothing when used as a divisor.
    return 1;
}

bool CPlayData::SetDecoderOwner(HWND window) {
    m_hDecoderOwner = window;
    return true;
}

bool CPlayData::SetPositionChanged(BYTE flags) {
    m_nPosFlags = flags;
    // Clearing the flags also forgets the position shown last; non-zero flags leave it alone.
    if (flags == 0) {
        m_dShownLatitude = 0.0;
        m_dShownLongitude = 0.0;
    }
    return true;
}

bool CPlayData::GetFormatCounters(BYTE& formatId, DWORD& normalCounter, DWORD& eventCounter,
                                  DWORD& logCounter) const {
    const CFormatBlock& block = m_rawCard.GetPrimaryBlock();
    // The cast keeps the low 8 bits of the field. The values come from the format block as it was
    // last read; the card is not read again here.
    formatId = static_cast<BYTE>(block.GetValue(FormatField::formatId));
    normalCounter = block.GetValue(FormatField::normalPassCounter);
    eventCounter = block.GetValue(FormatField::eventPassCounter);
    logCounter = block.GetValue(FormatField::logPassCounter);
    return true;
}

bool CPlayData::SetScaleMask(BYTE mask) {
    m_nScaleMask = mask;
    return true;
}

CPlayData::ListTexts* CPlayData::ListOfKind(BYTE kind) {
    // The lookup lives in the const overload only. Casting const away is valid because this
    // overload runs on a non-const object, whose lists are not const either.
    return const_cast<ListTexts*>(static_cast<const CPlayData*>(this)->ListOfKind(kind));
}

const CPlayData::ListTexts* CPlayData::ListOfKind(BYTE kind) const {
    // Only the low nibble counts, so a plain kind and a full type code both work: 0x12 and 0x22
    // each give the event list. A kind without a list, such as 3, gives null, which callers have
    // to check.
    switch (kind & 0x0F) {
    case kKindExtract:
        return &m_extract;
    case kKindNormal:
        return &m_normal;
    case kKindEvent:
        return &m_event;
    case kKindLog:
        return &m_log;
    default:
        return nullptr;
    }
}

// Uses the same low nibble as ListOfKind, so a count and its texts belong to the same list for
// either family. An unknown kind counts 0 entries.
WORD CPlayData::GetListCount(BYTE type) const {
    switch (type & 0x0F) {
    case kKindExtract:
        return m_nExtractCount;
    case kKindNormal:
        return m_nNormalCount;
    case kKindEvent:
        return m_nEventCount;
    case kKindLog:
        return m_nLogCount;
    default:
        return 0;
    }
}

// Compares the whole type code, since only the raw lists are looked up here. File recordings,
// logs, an index past the list and a recording without areas all get the default code 4.
BYTE CPlayData::GetRecordingSizeCode(BYTE listType, WORD index) const {
    constexpr BYTE kVga = 4;
    const CUnitArray<CQLRecList>* list = nullptr;
    switch (listType) {
    case kTypeRawExtract:
        list = &m_rawCard.GetExtractList();
        break;
    case kTypeRawNormal:
        list = &m_rawCard.GetNormalList();
        break;
    case kTypeRawEvent:
        list = &m_rawCard.GetEventList();
        break;
    default:
        break;
    }
    // The order matters: the list must exist before its size is asked, and the index must be
    // inside it before the entry is touched.
    if (list == nullptr || index >= list->GetSize() || !(*list)[index].HasAreas()) {
        return kVga;
    }
    const CUnitArray<CQLAreaDat>& areas = (*list)[index].GetAreas();
    // The code comes from the end header of the last area. The HasAreas test above comes first
    // because an empty array has no last element.
    return areas[areas.GetSize() - 1].GetEndHeader().GetResolution();
}

// Returns a reference into the list, which is valid only until the list is cleared or filled
// again; a caller that needs the text longer has to copy it. An unknown kind gives an empty text,
// but a row or column outside a known list throws.
const CString& CPlayData::GetEntryText(BYTE type, WORD index, int column) const {
    // Static, because the function returns a reference and a local string would be gone by then.
    static const CString kEmpty;
    const ListTexts* list = ListOfKind(type);
    if (list == nullptr) {
        return kEmpty;
    }
    if (index >= list->rows.size()) {
        throw CIndexError(index, static_cast<long long>(list->rows.size()));
    }
    if (column < 0 || column >= kColumnCount) {
        throw CIndexError(column, kColumnCount);
    }
    return list->rows[index][column];
}

CString CPlayData::Caption(const ListTexts& list, WORD index) {
    // The limit is the number of rows really held, not the separate count member, so a caption is
    // never read from beyond the texts.
    if (index >= list.rows.size()) {
        throw CIndexError(index, static_cast<long long>(list.rows.size()));
    }
    const auto& row = list.rows[index];
    return row[kColumnStart] + " [" + row[kColumnLength] + "]";
}

CString CPlayData::GetNormalEntryCaption(WORD index) const {
    return Caption(m_normal, index);
}

CString CPlayData::GetEventEntryCaption(WORD index) const {
    return Caption(m_event, index);
}

CString CPlayData::GetLogEntryCaption(WORD index) const {
    return Caption(m_log, index);
}

CString CPlayData::GetExtractEntryCaption(WORD index) const {
    return Caption(m_extract, index);
}

// Gives access to the flag byte itself so that the setters can change it in place. The index is
// checked against the flags vector, independently of the rows, and an index outside it throws
// before anything is written.
BYTE& CPlayData::FlagAt(ListTexts& list, WORD index) {
    if (index >= list.flags.size()) {
        throw CIndexError(index, static_cast<long long>(list.flags.size()));
    }
    return list.flags[index];
}

// The const overload returns a copy, so the getters cannot alter a list.
BYTE CPlayData::FlagAt(const ListTexts& list, WORD index) {
    if (index >= list.flags.size()) {
        throw CIndexError(index, static_cast<long long>(list.flags.size()));
    }
    return list.flags[index];
}

BYTE CPlayData::GetNormalEntryFlags(WORD index) const {
    return FlagAt(m_normal, index);
}

BYTE CPlayData::GetEventEntryFlags(WORD index) const {
    return FlagAt(m_event, index);
}

BYTE CPlayData::GetLogEntryFlags(WORD index) const {
    return FlagAt(m_log, index);
}

BYTE CPlayData::GetExtractEntryFlags(WORD index) const {
    return FlagAt(m_extract, index);
}

// Replaces the whole byte, so a caller that wants to change one bit must read the flags, alter
// them and write them back. A bad index throws in FlagAt, so the function returns true whenever it
// returns.
bool CPlayData::SetNormalEntryFlags(WORD index, BYTE flags) {
    FlagAt(m_normal, index) = flags;
    return true;
}

bool CPlayData::SetLogEntryFlags(WORD index, BYTE flags) {
    FlagAt(m_log, index) = flags;
    return true;
}

bool CPlayData::SetExtractEntryFlags(WORD index, BYTE flags) {
    FlagAt(m_extract, index) = flags;
    return true;
}

bool CPlayData::SetEventEntryChecked(WORD index, BYTE on) {
    BYTE& flags = FlagAt(m_event, index);
    // Changes the mark bit alone, which keeps the filter match that MarkEventsByType stored in the
    // same byte. The casts are needed because | and & work on int.
    flags = on != 0 ? static_cast<BYTE>(flags | kEntryMarked) : static_cast<BYTE>(flags & ~kEntryMarked);
    return true;
}

CTime CPlayData::GetEntryStartTime(WORD index, BYTE type) const {
    // The whole type code decides here, not just the kind, because each family keeps its times in
    // its own record types. An unknown code gives a default CTime.
    switch (type) {
    case kTypeRawExtract:
        return m_rawCard.GetExtractList().GetAt(index).GetStartFrameTime();
    case kTypeRawNormal:
        return m_rawCard.GetNormalList().GetAt(index).GetStartFrameTime();
    case kTypeRawEvent:
        return m_rawCard.GetEventList().GetAt(index).GetStartFrameTime();
    case kTypeRawLog:
        return m_rawCard.GetLogList().GetAt(index).GetStartTime();
    case kTypeFileNormal:
        return m_fileCard.GetNormalList().GetAt(index).startTime;
    case kTypeFileEvent:
        return m_fileCard.GetEventList().GetAt(index).startTime;
    case kTypeFileLog:
        return m_fileCard.GetLogList().GetAt(index).firstTime;
    default:
        return CTime();
    }
}

CTime CPlayData::GetEntryEndTime(WORD index, BYTE type) const {
    switch (type) {
    case kTypeRawExtract:
        return m_rawCard.GetExtractList().GetAt(index).GetEndFrameTime();
    case kTypeRawNormal:
        return m_rawCard.GetNormalList().GetAt(index).GetEndFrameTime();
    case kTypeRawEvent:
        return m_rawCard.GetEventList().GetAt(index).GetEndFrameTime();
    case kTypeRawLog: {
        const CQLLogList& log = m_rawCard.GetLogList().GetAt(index);
        // A raw log's end is worked out from its start and its duration in seconds: a start of
        // 1000 and a duration of 90 give 1090.
        return CTime(log.GetStartTime().GetTime() + log.GetDuration());
    }
    case kTypeFileNormal:
        return m_fileCard.GetNormalList().GetAt(index).endTime;
    case kTypeFileEvent:
        return m_fileCard.GetEventList().GetAt(index).endTime;
    case kTypeFileLog:
        return m_fileCard.GetLogList().GetAt(index).lastTime;
    default:
        return CTime();
    }
}

std::int64_t CPlayData::GetEntryLength(WORD index, BYTE type) const {
    // The lists' own lengths, so that a report and the list it was chosen from give one length.
    switch (type) {
    case kTypeRawNormal:
        return m_rawCard.GetEntryLength(index, CRawCardData::kNormalList);
    case kTypeRawEvent:
        return m_rawCard.GetEntryLength(index, CRawCardData::kEventList);
    case kTypeRawLog:
        return m_rawCard.GetEntryLength(index, CRawCardData::kLogList);
    case kTypeFileNormal:
        return m_fileCard.GetEntryLength(index, CFileCardData::kNormalList);
    case kTypeFileEvent:
        return m_fileCard.GetEntryLength(index, CFileCardData::kEventList);
    case kTypeFileLog:
        return m_fileCard.GetEntryLength(index, CFileCardData::kLogList);
    // Raw extracts have no case above, so they get the length 0 like an unknown code.
    default:
        return 0;
    }
}

// Gives the event word of either family in one form, so that MarkEventsByType can test both
// against the same mask.
DWORD CPlayData::GetEventEntryWord(WORD index, BYTE family) const {
    if (family == kFamilyRaw) {
        return m_rawCard.GetEventList().GetAt(index).GetEventFlags();
    }
    if (family == kFamilyFile) {
        return m_fileCard.GetEventList().GetAt(index).eventWord;
    }
    return 0;
}

// Collects the event bits that occur anywhere in the list: entries with 0x01, 0x04 and 0x04 give
// 0x05. Only the raw family adds words; any other family gives 0.
DWORD CPlayData::GetEventWordUnion(BYTE family) const {
    DWORD words = 0;
    if (family == kFamilyRaw) {
        for (const CQLRecList& entry : m_rawCard.GetEventList()) {
            words |= entry.GetEventFlags();
        }
    }
    return words;
}

bool CPlayData::MarkEventsByType(BYTE family, DWORD mask) {
    // A family whose content holds fewer events than the list (another family's lists are
    // loaded) matches nothing.
    const int words = family == kFamilyRaw    ? m_rawCard.GetEventList().GetSize()
                      : family == kFamilyFile ? m_fileCard.GetEventList().GetSize()
                                              : 0;
    // The loop covers the shown list, not the card content, so every listed event gets a fresh
    // result. It relies on the event flags holding at least m_nEventCount bytes.
    for (WORD i = 0; i < m_nEventCount; ++i) {
        BYTE& flags = m_event.flags[i];
        // The old match is cleared before the tests, so an event that passed an earlier filter
        // does not stay visible under a narrower one, and an event skipped below counts as not
        // matching. The mark bit is kept.
        flags = static_cast<BYTE>(flags & ~kEntryFilterMatch);
        if (i >= words) {
            continue;
        }
        // An event without a named kind (a folder-layout backup keeps the raw-layout kinds it has
        // no place for as none) has no box that could hide it: like the kinds the filter does not
        // offer, it always passes.
        const DWORD word = GetEventEntryWord(i, family);
        // With the mask 0x06, an event word of 0x04 passes, 0x01 does not, and 0 passes.
        if (word == 0 || (word & mask) != 0) {
            flags = static_cast<BYTE>(flags | kEntryFilterMatch);
        }
    }
    return true;
}

bool CPlayData::SelectRecording(BYTE type, WORD index) {
    // An unknown type has no list to check against, so the size starts one above the index and the
    // test below passes: index 5 gives size 6. As an int it does not wrap for index 65535.
    int size = index + 1;
    switch (type) {
    case kTypeRawExtract:
        size = m_rawCard.GetExtractList().GetSize();
        break;
    case kTypeRawNormal:
        size = m_rawCard.GetNormalList().GetSize();
        break;
    case kTypeRawEvent:
        size = m_rawCard.GetEventList().GetSize();
        break;
    case kTypeRawLog:
        size = m_rawCard.GetLogList().GetSize();
        break;
    case kTypeFileNormal:
        size = m_fileCard.GetNormalList().GetSize();
        break;
    case kTypeFileEvent:
        size = m_fileCard.GetEventList().GetSize();
        break;
    case kTypeFileLog:
        size = m_fileCard.GetLogList().GetSize();
        break;
    default:
        break;
    }
    // The check comes before the first assignment, so a bad index throws and leaves the earlier
    // selection and frame count as they were.
    if (index >= size) {
        throw CIndexError(index, size);
    }
    // Only the kind is stored: 0x12 and 0x22 both become 2. Which family the entry belongs to has
    // to come from elsewhere, such as m_nFamily.
    m_nListKind = static_cast<BYTE>(type & 0x0F);
    m_nSelIndex = index;
    switch (type) {
    case kTypeRawNormal:
        // A negative total becomes 0 before the cast; as a DWORD, -1 would turn into 4294967295
        // frames.
        m_nFrameCount =
            static_cast<DWORD>(std::max(m_rawCard.GetNormalList().GetAt(index).GetFrameTotal(), 0));
        break;
    case kTypeRawEvent:
        m_nFrameCount =
            static_cast<DWORD>(std::max(m_rawCard.GetEventList().GetAt(index).GetFrameTotal(), 0));
        break;
    case kTypeFileNormal:
        m_nFrameCount = static_cast<DWORD>(std::max(m_fileCard.GetNormalList().GetAt(index).frameCount, 0));
        break;
    case kTypeFileEvent:
        m_nFrameCount = static_cast<DWORD>(std::max(m_fileCard.GetEventList().GetAt(index).frameCount, 0));
        break;
    // A continuous drive keeps a count already set (the logs joined so far).
    case kTypeRawLog:
        // CloseRecording sets the count to 0, so a log selected after it takes its own record
        // count.
        if (m_nFrameCount == 0) {
            m_nFrameCount = static_cast<DWORD>(std::max(m_rawCard.GetLogRecordCount(index), 0));
        }
        break;
    case kTypeFileLog:
        if (m_nFrameCount == 0) {
            m_nFrameCount = static_cast<DWORD>(std::max(m_fileCard.GetLogList().GetAt(index).sampleCount, 0));
        }
        break;
    // Raw extracts and unknown types end up here: the selection changes, but the frame count keeps
    // its earlier value.
    default:
        break;
    }
    return true;
}
