// The list loaders of CPlayData: the body of the list-reading job for either family, and the text
// columns of the loaded lists.
#include "loading/card_reader.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"

#include <algorithm>
#include <array>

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

// The text columns of one entry.
using Row = std::array<CString, CPlayData::kColumnCount>;

// Sizes a list for its entries (the first 65535 of them), numbers its rows and has fill(index,
// entry, row) set the other columns of each. Returns the list's count.
template <class List, class Entries, class Fill>
WORD FillRows(List& list, const Entries& entries, Fill fill) {
    const WORD count = ClampedCount(entries.GetSize());
    list.rows.resize(count);
    list.flags.assign(count, 0);
    for (int i = 0; i < count; ++i) {
        Row& row = list.rows[i];
        row[CPlayData::kColumnNumber] = EntryNumber(i);
        fill(i, entries.GetAt(i), row);
    }
    return count;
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
    m_nNormalCount =
        FillRows(m_normal, m_rawCard.GetNormalList(), [this](int i, const CQLRecList& entry, Row& row) {
            row[kColumnStart] = entry.GetStartFrameTime().Format(kTimePattern);
            if (entry.HasAreas()) {
                row[kColumnLength] = m_rawCard.FormatDuration(i, CRawCardData::kNormalList);
            }
            AreaSettingsTexts(entry, row[kColumnDeviceId], row[kColumnCardId]);
        });
    PostProgress(kProgressNormalListBuilt);

    m_nEventCount = FillRows(m_event, m_rawCard.GetEventList(), [](int, const CQLRecList& entry, Row& row) {
        row[kColumnStart] = entry.GetStartFrameTime().Format(kTimePattern);
        row[kColumnLength] = entry.GetLabel();
        AreaSettingsTexts(entry, row[kColumnDeviceId], row[kColumnCardId]);
    });
    PostProgress(kProgressEventListBuilt);

    m_nLogCount = FillRows(m_log, m_rawCard.GetLogList(), [this](int i, const CQLLogList& entry, Row& row) {
        row[kColumnStart] = entry.GetStartTime().Format(kTimePattern);
        row[kColumnLength] = m_rawCard.FormatDuration(i, CRawCardData::kLogList);
        row[kColumnDeviceId] = entry.GetStartRecord().GetSecondText().GetText();
        row[kColumnCardId] = entry.GetStartRecord().GetFirstText().GetText();
    });
}

void CPlayData::BuildFileLists() {
    m_nNormalCount =
        FillRows(m_normal, m_fileCard.GetNormalList(), [this](int i, const CFileRecItem& entry, Row& row) {
            row[kColumnStart] = entry.startTime.Format(kTimePattern);
            row[kColumnLength] = m_fileCard.FormatDuration(i, CFileCardData::kNormalList);
            row[kColumnDeviceId] = entry.frameRecord.GetTextA().GetUtf8Text();
            row[kColumnCardId] = entry.frameRecord.GetTextB().GetUtf8Text();
        });
    PostProgress(kProgressNormalListBuilt);

    m_nEventCount =
        FillRows(m_event, m_fileCard.GetEventList(), [](int, const CFileRecItem& entry, Row& row) {
            row[kColumnStart] = entry.startTime.Format(kTimePattern);
            row[kColumnLength] = entry.label;
            row[kColumnDeviceId] = entry.frameRecord.GetTextA().GetUtf8Text();
            row[kColumnCardId] = entry.frameRecord.GetTextB().GetUtf8Text();
        });
    PostProgress(kProgressEventListBuilt);

    m_nLogCount =
        FillRows(m_log, m_fileCard.GetLogList(), [this](int i, const CFileLogItem& entry, Row& row) {
            row[kColumnStart] = entry.firstTime.Format(kTimePattern);
            row[kColumnLength] = m_fileCard.FormatDuration(i, CFileCardData::kLogList);
            row[kColumnDeviceId] = entry.text1;
            row[kColumnCardId] = entry.text2;
        });
}

BYTE CPlayData::LoadExtractListRaw() {
    const DWORD limits01 = DWORD{m_nExtractLimit[0]} | DWORD{m_nExtractLimit[1]} << 16;
    const DWORD limits23 = DWORD{m_nExtractLimit[2]} | DWORD{m_nExtractLimit[3]} << 16;
    const BYTE built =
        m_rawCard.BuildAccelExtractList(m_pExtractSel, limits01, limits23, m_nExtractWanted, m_hOwner);
    if (built != kLoaded) {
        return built;
    }
    // A piece whose frames cannot be counted still gets its texts; the first status other than 1
    // is the job's result, and no later piece is counted.
    CUnitArray<CQLRecList>& pieces = m_rawCard.GetExtractList();
    BYTE result = kLoaded;
    CCardReader* reader = m_rawCard.GetReader();
    std::array<BYTE, 512> sector{};
    for (int i = 0; i < pieces.GetSize() && result == kLoaded; ++i) {
        result = reader != nullptr ? static_cast<BYTE>(pieces.GetAt(i).CountFrames(*reader, sector)) : 0;
    }
    m_extract.Clear();
    m_nExtractCount = FillRows(m_extract, pieces, [](int, const CQLRecList& entry, Row& row) {
        row[kColumnStart] = entry.GetStartFrameTime().Format(kTimePattern);
        row[kColumnLength] =
            CStringFormat("%llu", static_cast<unsigned long long>(entry.GetExtractCounts().Total()));
        AreaSettingsTexts(entry, row[kColumnDeviceId], row[kColumnCardId]);
    });
    return result;
}
