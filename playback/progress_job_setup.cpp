/*
 * Prepares background jobs that read a recording list, read one recording or extract several. Each
 * setup function returns a small description of the job, with its texts and family, and also
 * writes the source or selection into the shared CPlayData, so the data set must be prepared
 * before the job runs on it. A list can be read from a new source descriptor or again from what
 * the data set already holds; the second way also sets the reader's layout mode.
 * PrepareDataSetFromSource fills the data set for card sources and starts from a setup supplied by
 * the caller.
 */
#include "playback/progress_job_setup.h"

#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "playback/play_data.h"

#include <algorithm>

namespace {

// The reader's layout mode while a file-layout source is loaded, and with no source.
constexpr BYTE kLayoutFileSource = 4;
constexpr BYTE kLayoutNone = 0;

CString CardMessage(bool card) {
    return CString::FromUtf8(card ? "SDカード解析中・・・" : "バックアップファイル解析中・・・");
}

// The descriptor names the card itself: a raw-layout card, or a file-layout source with its card
// flag set.
bool IsCardSource(const CSourceInfo& source) {
    return source.kind == CSourceInfo::kRawCard ||
           (source.kind == CSourceInfo::kFileLayout && source.cardFlag != 0);
}

// The file-layout card flag the data set keeps for a descriptor.
BYTE FileCardFlag(const CSourceInfo& source) {
    if (source.kind == CSourceInfo::kRawCard) {
        return 1;
    }
    return source.kind == CSourceInfo::kFileLayout ? source.cardFlag : 0;
}

// The family decides which source call is made; with any other family the data set stays as it
// was.
void SetSourceOf(CPlayData& data, const CSourceInfo& source, CCardReader& reader) {
    if (source.family == kFamilyRaw) {
        data.SetRawSourceInfo(source.path, source.totalCount, source.kind, &reader);
    } else if (source.family == kFamilyFile) {
        data.SetFileSourceInfo(source.path, source.normalCount, source.eventCount, source.logCount,
                               FileCardFlag(source), source.extraChannels);
    }
}

} // namespace

// The message comes from the descriptor, as the data set may still describe the previous source at
// that point. The reader's layout mode is left to the caller.
CProgressJobSetup CProgressJobSetup::SetupListReadFromSource(CPlayData& data, const CSourceInfo& source,
                                                             CCardReader& reader) {
    CProgressJobSetup setup;
    setup.jobType = CPlayData::kJobListRead;
    setup.family = source.family;
    setup.title = CString::FromUtf8("リスト読み込み");
    setup.message = CardMessage(IsCardSource(source));
    SetSourceOf(data, source, reader);
    return setup;
}

// Reads the list again by handing the data set its own stored values. A family that is neither raw
// nor file only resets the reader's layout.
CProgressJobSetup CProgressJobSetup::SetupListReadJob(CPlayData& data, BYTE family, CCardReader& reader) {
    CProgressJobSetup setup;
    setup.jobType = CPlayData::kJobListRead;
    setup.family = family;
    setup.title = CString::FromUtf8("リスト読み込み");
    setup.message = CardMessage(data.IsSourceCard());
    if (family == kFamilyRaw) {
        const BYTE kind = data.GetRawSourceKind();
        // The mode is set before the reader is handed to the data set.
        reader.SetLayoutMode(kind);
        data.SetRawSourceInfo(data.GetSourcePath(), 0, kind, &reader);
    } else if (family == kFamilyFile) {
        reader.SetLayoutMode(kLayoutFileSource);
        data.SetFileSourceInfo(data.GetSourcePath(), data.GetNormalCount(), data.GetEventCount(),
                               data.GetLogCount(), data.IsSourceCard() ? 1 : 0,
                               data.GetFileCard().GetExtraChannels());
    } else {
        reader.SetLayoutMode(kLayoutNone);
    }
    return setup;
}

CProgressJobSetup CProgressJobSetup::SetupDataReadJob(CPlayData& data, BYTE type, WORD index) {
    CProgressJobSetup setup;
    setup.jobType = CPlayData::kJobDataRead;
    // The high four bits of the type are the family: 0x23 gives 0x20. SelectRecording still
    // receives the full type.
    setup.family = static_cast<BYTE>(type & 0xF0);
    data.SelectRecording(type, index);
    setup.title = CString::FromUtf8("データ読み込み");
    setup.message = CardMessage(data.IsSourceCard());
    return setup;
}

CProgressJobSetup CProgressJobSetup::SetupExtractJob(CPlayData& data, std::span<const WORD> records,
                                                     WORD count) {
    CProgressJobSetup setup;
    setup.jobType = CPlayData::kJobExtract;
    setup.family = kFamilyRaw;
    // The limit keeps the count within a WORD: 70000 records give 65535, where a plain cast would
    // give 4464. The selection itself is passed on in full.
    setup.stepCount = static_cast<WORD>(std::min<std::size_t>(records.size(), 0xFFFF));
    data.SetExtractWanted(count);
    data.SetExtractSelection(records);
    setup.title = CString::FromUtf8("データ読み込み");
    setup.message = CardMessage(data.IsSourceCard());
    return setup;
}

bool CProgressJobSetup::PrepareDataSetFromSource(CPlayData& data, const CSourceInfo& source,
                                                 CCardReader& reader, CProgressJobSetup& setup) {
    // Family and step count are filled in even when the source is then refused.
    setup.family = source.family;
    setup.stepCount = source.totalCount;
    // The flag must be exactly 1 here, which is stricter than the nonzero test in IsCardSource.
    if (!(source.kind == CSourceInfo::kRawCard ||
          (source.kind == CSourceInfo::kFileLayout && source.cardFlag == 1))) {
        return false;
    }
    if (source.family == kFamilyRaw) {
        data.SetRawSourceInfo(source.path, source.totalCount, source.kind, &reader);
        data.LoadCardFormat(source.path, FileCardFlag(source) != 0);
    } else if (source.family == kFamilyFile) {
        SetSourceOf(data, source, reader);
        // Runs after SetSourceOf, so that the data set already holds the new source.
        data.DetectFileCard();
    }
    return true;
}
