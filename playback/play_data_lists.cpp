// The list loaders of CPlayData: the body of the list-reading job for either family, and the text
// columns of the loaded lists.
#include "loading/card_reader.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"

#include <algorithm>

namespace {

constexpr BYTE kLoaded = 1;
constexpr const char* kTimePattern = "%Y/%m/%d %H:%M:%S";

// List counts are 16-bit: a list of more entries shows its first 65535.
WORD ClampedCount(int size) {
    return static_cast<WORD>(std::clamp(size, 0, 0xFFFF));
}

CString EntryNumber(int index) {
    return CStringFormat("%d", index + 1);
}

// The recording settings texts of the end header of a recording's first area: the 10-byte device
// text and the 24-byte card ID. An entry without areas shows none.
void AreaSettingsTexts(const CQLRecList& entry, CString& text10, CString& text24) {
    if (!entry.HasAreas()) {
        return;
    }
    const CRecSettings& settings = entry.GetAreas().GetAt(0).GetEndHeader().GetRecSettings();
    text10 = settings.GetSecondText();
    text24 = settings.GetFirstText();
}

} // namespace

void CPlayData::PostProgress(WPARAM value) const {
    if (m_hOwner != 0) {
        PostMessage(m_hOwner, kMsgProgress, value, 0);
    }
}

BYTE CPlayData::LoadRawContent() {
    // Every load builds its region table afresh (a re-read after the card was written too).
    if (m_rawCard.GetReader() != nullptr) {
        m_rawCard.GetReader()->ClearRegions();
    }
    return LoadContent(m_rawCard, m_hOwner);
}

void CPlayData::DiscardPartialLoad() {
    m_rawCard.GetNormalList().RemoveAll();
    m_rawCard.GetEventList().RemoveAll();
    m_rawCard.GetLogList().RemoveAll();
    m_rawCard.GetExtractList().RemoveAll();
    m_fileCard.AllocateLists();
    m_bRawLoaded = 0;
    m_bFileLoaded = 0;
    FreeLists();
}

BYTE CPlayData::LoadListsRaw() {
    // A load starts from empty lists, whatever a previous load of this content left.
    DiscardPartialLoad();
    const BYTE result = LoadRawContent();
    if (result != kLoaded) {
        DiscardPartialLoad();
        return result;
    }
    m_nModel = m_rawCard.GetPrimaryBlock().GetModelNumber();
    m_nModelCode = m_rawCard.GetPrimaryBlock().GetModelCode();
    BuildRawLists();
    m_nChannelCount = m_rawCard.GetSubBlockCount();
    m_bRawLoaded = 1;
    return kLoaded;
}

BYTE CPlayData::LoadListsFile() {
    DiscardPartialLoad();
    const BYTE result = m_fileCard.ScanSource(m_hOwner);
    if (result != kLoaded) {
        DiscardPartialLoad();
        return result;
    }
    m_nModel = m_fileCard.GetModelNumber();
    m_nModelCode = static_cast<DWORD>(m_fileCard.GetModelCode());
    BuildFileLists();
    m_bFileLoaded = 1;
    return kLoaded;
}

void CPlayData::BuildRawLists() {
    const CUnitArray<CQLRecList>& normal = m_rawCard.GetNormalList();
    m_nNormalCount = ClampedCount(normal.GetSize());
    m_normal.rows.resize(m_nNormalCount);
    m_normal.flags.assign(m_nNormalCount, 0);
    for (int i = 0; i < m_nNormalCount; ++i) {
        const CQLRecList& entry = normal.GetAt(i);
        auto& row = m_normal.rows[i];
        row[kColumnNumber] = EntryNumber(i);
        row[kColumnStart] = entry.GetStartFrameTime().Format(kTimePattern);
        if (entry.HasAreas()) {
            row[kColumnLength] = m_rawCard.FormatDuration(i, CRawCardData::kNormalList);
        }
        AreaSettingsTexts(entry, row[kColumnDeviceId], row[kColumnCardId]);
    }
    PostProgress(kProgressNormalListBuilt);

    const CUnitArray<CQLRecList>& events = m_rawCard.GetEventList();
    m_nEventCount = ClampedCount(events.GetSize());
    m_event.rows.resize(m_nEventCount);
    m_event.flags.assign(m_nEventCount, 0);
    for (int i = 0; i < m_nEventCount; ++i) {
        const CQLRecList& entry = events.GetAt(i);
        auto& row = m_event.rows[i];
        row[kColumnNumber] = EntryNumber(i);
        row[kColumnStart] = entry.GetStartFrameTime().Format(kTimePattern);
        row[kColumnLength] = entry.GetLabel();
        AreaSettingsTexts(entry, row[kColumnDeviceId], row[kColumnCardId]);
    }
    PostProgress(kProgressEventListBuilt);

    const CUnitArray<CQLLogList>& logs = m_rawCard.GetLogList();
    m_nLogCount = ClampedCount(logs.GetSize());
    m_log.rows.resize(m_nLogCount);
    m_log.flags.assign(m_nLogCount, 0);
    for (int i = 0; i < m_nLogCount; ++i) {
        const CQLLogList& entry = logs.GetAt(i);
        auto& row = m_log.rows[i];
        row[kColumnNumber] = EntryNumber(i);
        row[kColumnStart] = entry.GetStartTime().Format(kTimePattern);
        row[kColumnLength] = m_rawCard.FormatDuration(i, CRawCardData::kLogList);
        row[kColumnDeviceId] = entry.GetStartRecord().GetSecondText().GetText();
        row[kColumnCardId] = entry.GetStartRecord().GetFirstText().GetText();
    }
}

void CPlayData::BuildFileLists() {
    const CArray<CFileRecItem>& normal = m_fileCard.GetNormalList();
    m_nNormalCount = ClampedCount(normal.GetSize());
    m_normal.rows.resize(m_nNormalCount);
    m_normal.flags.assign(m_nNormalCount, 0);
    for (int i = 0; i < m_nNormalCount; ++i) {
        const CFileRecItem& entry = normal.GetAt(i);
        auto& row = m_normal.rows[i];
        row[kColumnNumber] = EntryNumber(i);
        row[kColumnStart] = entry.startTime.Format(kTimePattern);
        row[kColumnLength] = m_fileCard.FormatDuration(i, CFileCardData::kNormalList);
        row[kColumnDeviceId] = entry.frameRecord.GetTextA().GetUtf8Text();
        row[kColumnCardId] = entry.frameRecord.GetTextB().GetUtf8Text();
    }
    PostProgress(kProgressNormalListBuilt);

    const CArray<CFileRecItem>& events = m_fileCard.GetEventList();
    m_nEventCount = ClampedCount(events.GetSize());
    m_event.rows.resize(m_nEventCount);
    m_event.flags.assign(m_nEventCount, 0);
    for (int i = 0; i < m_nEventCount; ++i) {
        const CFileRecItem& entry = events.GetAt(i);
        auto& row = m_event.rows[i];
        row[kColumnNumber] = EntryNumber(i);
        row[kColumnStart] = entry.startTime.Format(kTimePattern);
        row[kColumnLength] = entry.label;
        row[kColumnDeviceId] = entry.frameRecord.GetTextA().GetUtf8Text();
        row[kColumnCardId] = entry.frameRecord.GetTextB().GetUtf8Text();
    }
    PostProgress(kProgressEventListBuilt);

    const CArray<CFileLogItem>& logs = m_fileCard.GetLogList();
    m_nLogCount = ClampedCount(logs.GetSize());
    m_log.rows.resize(m_nLogCount);
    m_log.flags.assign(m_nLogCount, 0);
    for (int i = 0; i < m_nLogCount; ++i) {
        const CFileLogItem& entry = logs.GetAt(i);
        auto& row = m_log.rows[i];
        row[kColumnNumber] = EntryNumber(i);
        row[kColumnStart] = entry.firstTime.Format(kTimePattern);
        row[kColumnLength] = m_fileCard.FormatDuration(i, CFileCardData::kLogList);
        row[kColumnDeviceId] = entry.text1;
        row[kColumnCardId] = entry.text2;
    }
}
