/*
 * Presents a week as 168 toggle cells and converts them to and from a packed array of bits. Cell i
 * stands for bit i in both directions: SetSchedule spreads the caller's bytes over the cells, and
 * OnOK packs the cells into m_schedule. Clearing, clicking and dragging change only the cells, so
 * a cancelled dialog leaves m_schedule as it was.
 */
#include "settings/rw_schedule_dlg.h"

#include "app/progress/end_dialog_on_abort.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/png_resource.h"
#include "platform/ui/sys_colors.h"

namespace {

// Day labels from Monday to Sunday.
constexpr int kDayLabels[CRWScheduleDLG::kDays] = {34452, 34453, 34454, 34455, 34456, 34457, 34451};
constexpr UINT kUnmarkedPicture = 40880;
constexpr UINT kHoverPicture = 40881;
constexpr UINT kMarkedPicture = 40882;

} // namespace

BEGIN_MESSAGE_MAP(CRWScheduleDLG, CDialog)
ON_BN_CLICKED(CRWScheduleDLG::kIdcClearAll, &CRWScheduleDLG::OnBnClickedClearAll)
ON_MESSAGE(kMsgScheduleColumn, &CRWScheduleDLG::OnScheduleColumn)
ON_MESSAGE(kMsgCloseDialogs, &CRWScheduleDLG::OnCloseRequest)
END_MESSAGE_MAP()

CRWScheduleDLG::CRWScheduleDLG() : CDialog(IDD, nullptr) {}

CRWScheduleDLG::~CRWScheduleDLG() = default;

// Sunday's controls come first in the numbering although Sunday is the last day here: day 6, hour
// 5 gives 34505, while day 0, hour 0 gives 34524 and day 5, hour 23 gives 34667.
int CRWScheduleDLG::CellId(int day, int hour) {
    return day == kDays - 1 ? 34500 + hour : 34524 + kHours * day + hour;
}

BOOL CRWScheduleDLG::SetSchedule(const BYTE* schedule) {
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        // Cell 30, Tuesday 06:00, is read from byte 3, bit 6. The caller has to supply all 21
        // bytes, as nothing here tests the pointer or a length.
        m_cells[i].SetOn(((schedule[i / 8] >> (i % 8)) & 1) != 0 ? TRUE : FALSE);
    }
    return TRUE;
}

void CRWScheduleDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int day = 0; day < kDays; ++day) {
        for (int hour = 0; hour < kHours; ++hour) {
            DDX_Control(pDX, CellId(day, hour), m_cells[Bit(day, hour)]);
        }
    }
}

BOOL CRWScheduleDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    LoadPngBitmap(kUnmarkedPicture, face, &m_unmarked);
    LoadPngBitmap(kMarkedPicture, face, &m_marked);
    LoadPngBitmap(kHoverPicture, face, &m_hover);
    for (CImageColumn& cell : m_cells) {
        cell.SetImages(&m_unmarked, &m_marked, &m_hover, &m_unmarked, &m_marked);
    }
    m_dayFont.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH, "MS UI Gothic");
    for (int id : kDayLabels) {
        if (CWnd* label = GetDlgItem(id)) {
            label->SetFont(&m_dayFont);
        }
    }
    return TRUE;
}

LRESULT CRWScheduleDLG::OnScheduleColumn(WPARAM, LPARAM lParam) {
    // A drag that starts on a cell paints the state that cell took into every cell it passes.
    for (CImageColumn& cell : m_cells) {
        cell.SetDragValue(lParam != 0 ? 1 : 0);
    }
    return 0;
}

void CRWScheduleDLG::OnBnClickedClearAll() {
    for (CImageColumn& cell : m_cells) {
        cell.SetOn(FALSE);
        cell.Invalidate();
    }
    Invalidate();
}

void CRWScheduleDLG::OnOK() {
    // Bits are only ever added below, so without this clearing the hours of an earlier OK would
    // stay set.
    m_schedule.fill(0);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].IsOn()) {
            m_schedule[i / 8] = static_cast<BYTE>(m_schedule[i / 8] | (1u << (i % 8)));
        }
    }
    CDialog::OnOK();
}

LRESULT CRWScheduleDLG::OnCloseRequest(WPARAM, LPARAM) {
    return EndDialogOnAbort(*this);
}
