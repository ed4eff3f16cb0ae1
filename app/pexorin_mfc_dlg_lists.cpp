// The main window's recording lists: the list shown first after an open, the kind buttons, the
// rows and their check boxes, select all and clear, the trigger filter and the sorting of the file
// list by its columns.
#include "app/evt_list_sel_dlg.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/record_list_columns.h"
#include "cardformat/recorder_models.h"

using namespace mainwnd;

namespace {

// The styles SetFileListColumns puts on the list at each set-up. FillFileList takes the check
// boxes off for its notice, so the next column set-up is also what brings them back.
constexpr DWORD kListStyle = LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT;

// Reduces a key difference to -1, 0 or 1. A 64-bit difference such as 5,000,000,000 would lose its
// value, and perhaps its sign, if it were cast straight to the int a sort callback returns.
int Sign(long long value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

// The bound follows m_nListType, so row numbers must be read while the type still names the list
// whose rows are on screen.
WORD CPexorin_MFCDlg::CountOfListShown() const {
    return m_data.GetListCount(m_nListType);
}

// Goes by the number text in the row and not by the row's position, since sorting and the trigger
// filter both break the match between the two. A row without an acceptable number gives an empty
// result, and callers skip it.
std::optional<WORD> CPexorin_MFCDlg::RecordIndexOfRow(int row) const {
    return filelist::RecordIndexOfNumber(m_listFiles.GetItemText(row, filelist::kNumberColumn),
                                         CountOfListShown());
}

// Enables the button of each list that has records and marks the chosen one only if it has some
// too. A source with no records leaves all three buttons disabled and unmarked.
void CPexorin_MFCDlg::SetKindTabs(BYTE chosen) {
    const BYTE kinds[3] = {CPlayData::kKindNormal, CPlayData::kKindEvent, CPlayData::kKindLog};
    for (int i = 0; i < 3; ++i) {
        const WORD count = m_data.GetListCount(kinds[i]);
        // The button ids are consecutive, so the order of kinds must stay the order of the
        // buttons: i = 1 is both the event kind and the second button.
        EnableItem(kContinuousTab + i, count > 0);
        m_tabListKind[i].SetSelected(kinds[i] == chosen && count > 0 ? TRUE : FALSE);
        m_tabListKind[i].Invalidate(FALSE);
    }
}

// Also used to change from one list to another, so it clears the old columns before it inserts
// those of the new kind.
void CPexorin_MFCDlg::SetFileListColumns(CListCtrl& listView, BYTE kind) {
    listView.SetExtendedStyle(kListStyle);
    for (int i = 0; i < filelist::kColumnCount; ++i) {
        // Removing column 0 moves the others one place left, so repeating it at the same index
        // empties the header. On a control without columns the calls fail and change nothing.
        listView.DeleteColumn(0);
    }
    int column = 0;
    for (const FileListColumn& c : filelist::Columns(kind)) {
        listView.InsertColumn(column, J(c.heading), LVCFMT_LEFT, c.width, column);
        ++column;
    }
}

// Fills one row for each record in record order and ticks rows from the stored flags if asked. It
// does not change m_nListType: the callers set that themselves.
void CPexorin_MFCDlg::InsertRecordRows(BYTE kind, bool withTicks) {
    // The high half of the type is the source family and the low half the kind: 0x21 with kind 2
    // gives 0x22. Counts are asked for by kind, texts by the whole type.
    const BYTE type = static_cast<BYTE>((m_nListType & 0xF0) | kind);
    m_listFiles.DeleteAllItems();
    const WORD count = m_data.GetListCount(kind);
    for (WORD i = 0; i < count; ++i) {
        const int row = m_listFiles.InsertItem(i, " ");
        for (int column = 0; column < CPlayData::kColumnCount; ++column) {
            // Column 0 holds the check box and a blank text, so entry text 0 goes into list column
            // 1.
            m_listFiles.SetItemText(row, column + 1, m_data.GetEntryText(type, i, column));
        }
        if (withTicks) {
            // Any kind other than continuous and extraction is read as the log list here. Events
            // are filled by FillFileList, which reads their flags itself.
            const BYTE flags = kind == CPlayData::kKindNormal    ? m_data.GetNormalEntryFlags(i)
                               : kind == CPlayData::kKindExtract ? m_data.GetExtractEntryFlags(i)
                                                                 : m_data.GetLogEntryFlags(i);
            if (flags != 0) {
                m_listFiles.SetCheck(row, TRUE);
            }
        }
    }
}

// Chooses the first list with records in the order continuous, event, log, and falls back to the
// continuous list when all are empty.
void CPexorin_MFCDlg::ShowInitialList() {
    const WORD normal = m_data.GetNormalCount();
    const WORD events = m_data.GetEventCount();
    const WORD logs = m_data.GetLogCount();
    m_listFiles.DeleteAllItems();
    BYTE kind = CPlayData::kKindNormal;
    // With 0 continuous, 4 event and 9 log records the event list is shown; with 2, 4 and 9 the
    // continuous list is.
    if (normal == 0 && events > 0) {
        kind = CPlayData::kKindEvent;
    } else if (normal == 0 && logs > 0) {
        kind = CPlayData::kKindLog;
    }
    // Set before the rows are filled, because FillFileList and InsertRecordRows take the family
    // from it.
    m_nListType = static_cast<BYTE>((m_nListType & 0xF0) | kind);
    SetKindTabs(kind);
    // The WLM series shows the extraction button beside its continuous recordings.
    ShowItem(kExtract, normal > 0 && IsWlmSeriesCode(m_data.GetModelCode()));
    if (events > 0) {
        // The filter marks are made even when another list is shown first: the event button later
        // calls FillFileList without marking again.
        m_data.MarkEventsByType(static_cast<BYTE>(m_nListType & 0xF0), m_dwTriggerMask);
    }
    if (kind == CPlayData::kKindEvent) {
        FillFileList(m_listFiles);
    } else {
        SetFileListColumns(m_listFiles, kind);
        ApplyControlColour(kFileList, CtlColorType::ReportList);
        // Rows start unticked here; the stored flags are not carried into the boxes.
        InsertRecordRows(kind, false);
    }
    const bool empty = normal == 0 && events == 0 && logs == 0;
    if (empty && (m_nListType & 0xF0) == kFamilyRaw && m_data.IsSourceCard()) {
        m_cardReader.SetLayoutMode(kLayoutCard);
    }
}

// Shows the events that carry the filter mark, so MarkEventsByType must have run with the current
// mask. Rows and records then differ: if events 0, 3 and 5 match, row 1 is record 3. The result is
// true in every case.
bool CPexorin_MFCDlg::FillFileList(CListCtrl& listView) {
    const BYTE family = static_cast<BYTE>(m_nListType & 0xF0);
    const BYTE type = static_cast<BYTE>(family | CPlayData::kKindEvent);
    // The list state names the event list before the rows are read back by their numbers.
    m_nListType = type;
    SetFileListColumns(listView, CPlayData::kKindEvent);
    ApplyControlColour(listView.GetDlgCtrlID(), CtlColorType::ReportList);
    listView.DeleteAllItems();
    const WORD count = m_data.GetEventCount();
    for (WORD i = 0; i < count; ++i) {
        if ((m_data.GetEventEntryFlags(i) & CPlayData::kEntryFilterMatch) == 0) {
            continue;
        }
        // Appending at the item count keeps the rows without gaps although i skips events.
        const int row = listView.InsertItem(listView.GetItemCount(), " ");
        for (int c = 0; c < CPlayData::kColumnCount; ++c) {
            listView.SetItemText(row, c + 1, m_data.GetEntryText(type, i, c));
        }
        // The tick is looked up through the number the row now shows, the same way StoreListChecks
        // later writes it back.
        const std::optional<WORD> record =
            filelist::RecordIndexOfNumber(listView.GetItemText(row, filelist::kNumberColumn), count);
        if (record && (m_data.GetEventEntryFlags(*record) & CPlayData::kEntryMarked) != 0) {
            listView.SetCheck(row, TRUE);
        }
    }
    if (listView.GetItemCount() == 0) {
        // No event passes the filter: a notice in place of the rows, without check boxes. Its rows
        // carry no record number, so nothing takes them for records.
        listView.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        ApplyControlColour(listView.GetDlgCtrlID(), CtlColorType::ReportList);
        // The blank rows come first because SetItemText can only write into a row that exists.
        for (int row = 0; row < filelist::kNoticeRows; ++row) {
            listView.InsertItem(row, " ");
        }
        int row = filelist::kNoticeFirstRow;
        for (const char* line : filelist::NoMatchingEventNotice()) {
            listView.SetItemText(row++, filelist::kTimeColumn, J(line));
        }
        // The time column is narrower than the notice's lines in the fonts that stand in for the
        // system's: it widens to show them whole, until the columns are set up again.
        const int timeWidth = listView.GetColumnWidth(filelist::kTimeColumn);
        listView.SetColumnWidth(filelist::kTimeColumn, LVSCW_AUTOSIZE);
        // Autosizing fits the widest text and may also narrow the column, so the earlier width is
        // the lower limit: 150 before and 120 fitted goes back to 150.
        if (listView.GetColumnWidth(filelist::kTimeColumn) < timeWidth) {
            listView.SetColumnWidth(filelist::kTimeColumn, timeWidth);
        }
    }
    return true;
}

// Changes to the continuous or log list. Pressing the button of the list already shown does
// nothing, so its unsaved ticks stay as they are.
void CPexorin_MFCDlg::ShowRecordingList(BYTE kind) {
    if ((m_nListType & 0x0F) == kind || !m_bSourceLoaded) {
        return;
    }
    SetKindTabs(kind);
    // Must run before the type changes and the rows go: it reads the boxes on screen and files
    // them under the kind in m_nListType.
    StoreListChecks();
    SetFileListColumns(m_listFiles, kind);
    ApplyControlColour(kFileList, CtlColorType::ReportList);
    m_nListType = static_cast<BYTE>((m_nListType & 0xF0) | kind);
    InsertRecordRows(kind, true);
    if (kind == CPlayData::kKindNormal) {
        bool allTicked = true;
        // One unticked row settles the question, so the loop ends there and select all is offered.
        for (int row = 0; row < m_listFiles.GetItemCount() && allTicked; ++row) {
            allTicked = m_listFiles.GetCheck(row) != FALSE;
        }
        ShowItem(kSelectAll, !allTicked);
        ShowItem(kDeselectAll, allTicked);
        ShowItem(kExtract, IsWlmSeriesCode(m_dwModelCode));
    } else {
        ShowItem(kSelectAll, true);
        ShowItem(kDeselectAll, false);
        ShowItem(kExtract, false);
    }
    // Batch conversion belongs to the extraction list, and ShowExtractList shows its button again.
    ShowItem(kBatchConvert, false);
}

// The extraction list is reached from the continuous list and has no kind button of its own, so
// the continuous button loses its mark.
void CPexorin_MFCDlg::ShowExtractList() {
    m_tabListKind[0].SetSelected(FALSE);
    m_tabListKind[0].Invalidate(FALSE);
    // The continuous list's ticks stay with its records.
    StoreListChecks();
    SetFileListColumns(m_listFiles, CPlayData::kKindExtract);
    ApplyControlColour(kFileList, CtlColorType::ReportList);
    // Clearing the low half makes the extraction list the current one. StoreListChecks above still
    // needed the old kind.
    m_nListType = static_cast<BYTE>(m_nListType & 0xF0);
    InsertRecordRows(CPlayData::kKindExtract, true);
    // An empty list does not count as fully ticked, so select all is the button that shows.
    bool allTicked = m_listFiles.GetItemCount() > 0;
    for (int row = 0; row < m_listFiles.GetItemCount() && allTicked; ++row) {
        allTicked = m_listFiles.GetCheck(row) != FALSE;
    }
    ShowItem(kExtract, false);
    ShowItem(kSelectAll, !allTicked);
    ShowItem(kDeselectAll, allTicked);
    ShowItem(kBatchConvert, true);
}

void CPexorin_MFCDlg::OnBnClickedContinuousList() {
    ShowRecordingList(CPlayData::kKindNormal);
}

void CPexorin_MFCDlg::OnBnClickedHistoryList() {
    ShowRecordingList(CPlayData::kKindLog);
}

// Refills from the filter marks made last; it does not mark the events again.
void CPexorin_MFCDlg::OnBnClickedEventList() {
    if ((m_nListType & 0x0F) == CPlayData::kKindEvent || !m_bSourceLoaded) {
        return;
    }
    SetKindTabs(CPlayData::kKindEvent);
    // Has to come before FillFileList, which changes m_nListType and deletes the rows.
    StoreListChecks();
    FillFileList(m_listFiles);
    ShowItem(kSelectAll, true);
    for (int id : {kDeselectAll, kExtract, kBatchConvert}) {
        ShowItem(id, false);
    }
}

// Copies the boxes on screen into the records' flags for the current kind. Events the filter keeps
// out have no row here and keep the tick they had.
void CPexorin_MFCDlg::StoreListChecks() {
    const BYTE kind = static_cast<BYTE>(m_nListType & 0x0F);
    for (int row = 0; row < m_listFiles.GetItemCount(); ++row) {
        const std::optional<WORD> record = RecordIndexOfRow(row);
        if (!record) {
            continue;
        }
        // A row shows a tick unless its check box reads unticked.
        const bool ticked = (m_listFiles.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) != filelist::kUnticked;
        switch (kind) {
        case CPlayData::kKindNormal:
            m_data.SetNormalEntryFlags(*record, ticked ? 1 : 0);
            break;
        case CPlayData::kKindLog:
            m_data.SetLogEntryFlags(*record, ticked ? 1 : 0);
            break;
        case CPlayData::kKindExtract:
            m_data.SetExtractEntryFlags(*record, ticked ? 1 : 0);
            break;
        case CPlayData::kKindEvent:
            // An event's flags hold the filter match beside the tick, so the tick has a setter of
            // its own.
            m_data.SetEventEntryChecked(*record, ticked ? 1 : 0);
            break;
        default:
            break;
        }
    }
}

// Writes the records and the boxes together, so that the stored flags and the screen agree without
// a call to StoreListChecks.
void CPexorin_MFCDlg::SetAllChecks(bool ticked) {
    const BYTE kind = static_cast<BYTE>(m_nListType & 0x0F);
    const WORD count = CountOfListShown();
    // Events are left to the row loop below: those outside the filter have no row, and select all
    // leaves them alone.
    if (kind != CPlayData::kKindEvent) {
        for (WORD i = 0; i < count; ++i) {
            const BYTE value = ticked ? 1 : 0;
            if (kind == CPlayData::kKindNormal) {
                m_data.SetNormalEntryFlags(i, value);
            } else if (kind == CPlayData::kKindLog) {
                m_data.SetLogEntryFlags(i, value);
            } else if (kind == CPlayData::kKindExtract) {
                m_data.SetExtractEntryFlags(i, value);
            }
        }
    }
    for (int row = 0; row < m_listFiles.GetItemCount(); ++row) {
        const std::optional<WORD> record = RecordIndexOfRow(row);
        if (!record) {
            continue;
        }
        if (kind == CPlayData::kKindEvent) {
            m_data.SetEventEntryChecked(*record, ticked ? 1 : 0);
        }
        // The state image index sits in bits 12 and up: index 2 becomes 0x2000, and the shift by
        // 12 in StoreListChecks turns it back into 2.
        m_listFiles.SetItemState(row, INDEXTOSTATEIMAGEMASK(ticked ? filelist::kTicked : filelist::kUnticked),
                                 LVIS_STATEIMAGEMASK);
    }
    // Item -1 addresses all rows at once; this takes away the highlight and leaves the ticks.
    m_listFiles.SetItemState(-1, 0, LVIS_SELECTED);
}

void CPexorin_MFCDlg::OnBnClickedSelectAll() {
    if (!m_bSourceLoaded || m_bPlayListActive) {
        return;
    }
    SetAllChecks(true);
    ShowItem(kSelectAll, false);
    ShowItem(kDeselectAll, true);
    // The button just pressed is hidden now, so the focus goes to the one that took its place and
    // the keyboard keeps working.
    GetDlgItem(kDeselectAll)->SetFocus();
}

void CPexorin_MFCDlg::OnBnClickedClearSelection() {
    if (!m_bSourceLoaded) {
        return;
    }
    SetAllChecks(false);
    ShowItem(kSelectAll, true);
    GetDlgItem(kSelectAll)->SetFocus();
    ShowItem(kDeselectAll, false);
}

// Sorts by the clicked column, except that the length column of the event list first opens the
// trigger filter, from which the user can filter, sort or leave.
void CPexorin_MFCDlg::OnLvnColumnclickFileList(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    if (!m_bSourceLoaded) {
        return;
    }
    const auto* notice = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    const int column = notice->iSubItem;
    if (column < 0 || column >= filelist::kColumnCount) {
        return;
    }
    const BYTE family = static_cast<BYTE>(m_nListType & 0xF0);
    const bool eventList = (m_nListType & 0x0F) == CPlayData::kKindEvent;
    const bool triggerColumn = eventList && column == filelist::kLengthColumn;
    // Without a matching event the rows are a notice that must not be sorted. The trigger column
    // still answers, so that the user can change the filter that emptied the list.
    if (eventList && !triggerColumn) {
        bool anyMatching = false;
        for (WORD i = 0; i < m_data.GetEventCount() && !anyMatching; ++i) {
            anyMatching = (m_data.GetEventEntryFlags(i) & CPlayData::kEntryFilterMatch) != 0;
        }
        if (!anyMatching) {
            return;
        }
    } else if (m_listFiles.GetItemCount() == 0) {
        return;
    }
    m_nFileSortColumn = column;
    // SortItems hands the callback item data and not rows, so each row gets its present position
    // first. It is numbered anew each time because the last sort moved the rows.
    for (int row = 0; row < m_listFiles.GetItemCount(); ++row) {
        m_listFiles.SetItemData(row, static_cast<DWORD_PTR>(row));
    }
    if (triggerColumn) {
        if (m_data.GetEventCount() == 0) {
            return;
        }
        CEvtListSelDLG filter(this);
        filter.m_nModel = m_nModelNumber;
        filter.m_dwTriggerBits = m_data.GetEventWordUnion(family);
        filter.m_dwTriggerMask = m_dwTriggerMask;
        const INT_PTR result = filter.DoModal();
        if (result == IDOK) {
            m_dwTriggerMask = filter.m_dwTriggerMask;
            // The new mask must be turned into marks before the refill, which looks at nothing
            // else.
            m_data.MarkEventsByType(family, m_dwTriggerMask);
            FillFileList(m_listFiles);
            m_listFiles.Invalidate();
            return;
        }
        // Any result other than OK or the sort request leaves the list and the filter as they
        // were.
        if (result != CEvtListSelDLG::kResultSort) {
            return;
        }
    }
    m_listFiles.SortItems(&CPexorin_MFCDlg::CompareFileListItems, reinterpret_cast<DWORD_PTR>(this));
    // One direction bit per column, turned after the sort so that the next click reverses it: for
    // column 2, 0x00 becomes 0x04 and then 0x00 again.
    m_nSortOrders ^= static_cast<BYTE>(1u << column);
}

// Callback of SortItems: lParamSort carries the window, the other two the row positions stored by
// OnLvnColumnclickFileList.
int CPexorin_MFCDlg::CompareFileListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const auto& self = *reinterpret_cast<const CPexorin_MFCDlg*>(lParamSort);
    const CListCtrl& list = self.m_listFiles;
    const int row1 = static_cast<int>(lParam1);
    const int row2 = static_cast<int>(lParam2);
    const int column = self.m_nFileSortColumn;
    // With sort orders 0x04 and column 2 the bit is set, so this click sorts the other way round.
    const bool reversed = ((self.m_nSortOrders >> column) & 1) != 0;
    const BYTE type = self.m_nListType;
    const BYTE kind = static_cast<BYTE>(type & 0x0F);

    // Keys that grow with the rows' order on the first click (bit clear).
    auto ascending = [reversed](long long a, long long b) { return reversed ? Sign(b - a) : Sign(a - b); };
    // Texts sort the other way round on the first click.
    auto texts = [&]() {
        const int order =
            filelist::CompareTextBytes(list.GetItemText(row1, column), list.GetItemText(row2, column));
        return reversed ? order : -order;
    };
    // The key of a row's record; 0 for a row without one.
    auto recordKey = [&](int row, auto key) -> long long {
        const std::optional<WORD> record = self.RecordIndexOfRow(row);
        return record ? key(*record) : 0;
    };

    switch (column) {
    case filelist::kCheckColumn: {
        const bool checked1 = list.GetCheck(row1) != FALSE;
        const bool checked2 = list.GetCheck(row2) != FALSE;
        if (checked1 == checked2) {
            return 0;
        }
        // Checked rows first on the first click.
        return (checked1 ? -1 : 1) * (reversed ? -1 : 1);
    }
    case filelist::kNumberColumn:
        return ascending(filelist::NumberOfText(list.GetItemText(row1, column)),
                         filelist::NumberOfText(list.GetItemText(row2, column)));
    // Compares the start times themselves, so the order does not depend on how the column writes
    // them.
    case filelist::kTimeColumn: {
        auto start = [&](WORD record) { return self.m_data.GetEntryStartTime(record, type).GetTime(); };
        return ascending(recordKey(row1, start), recordKey(row2, start));
    }
    case filelist::kLengthColumn: {
        // In the event list this column shows the trigger, which has no numeric order.
        if (kind == CPlayData::kKindEvent) {
            return texts();
        }
        if (kind == CPlayData::kKindExtract) {
            return ascending(filelist::NumberOfText(list.GetItemText(row1, column)),
                             filelist::NumberOfText(list.GetItemText(row2, column)));
        }
        // The length column sorts by the recordings' lengths.
        auto length = [&](WORD record) { return self.m_data.GetEntryLength(record, type); };
        return ascending(recordKey(row1, length), recordKey(row2, length));
    }
    default:
        return texts();
    }
}
