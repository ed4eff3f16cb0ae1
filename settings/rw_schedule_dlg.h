// CRWScheduleDLG: the weekly recording-standby schedule of the FN and MC recorders, one cell per
// hour of the week. A press toggles a cell, and dragging on from it paints every cell passed the
// way the first one went. The schedule is 21 bytes, one bit per hour: bit 24 x day + hour, days
// from Monday, the lowest bit of each byte first.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"
#include "views/image_button.h"

#include <array>
#include <cstddef>

class CRWScheduleDLG : public CDialog {
public:
    enum { IDD = 185 };
    static constexpr int kIdcClearAll = 34400;
    static constexpr std::size_t kScheduleBytes = 21;
    static constexpr int kDays = 7;
    static constexpr int kHours = 24;

    CRWScheduleDLG();
    ~CRWScheduleDLG() override;

    // The control of the cell of a day (0 Monday .. 6 Sunday) and hour.
    static int CellId(int day, int hour);

    // Marks the cells of the hours set in the 21 bytes; the dialog's own bytes stay as they are
    // until OK. Returns 1.
    BOOL SetSchedule(const BYTE* schedule);
    // After OK: the marked hours.
    const std::array<BYTE, kScheduleBytes>& GetSchedule() const { return m_schedule; }
    bool IsMarked(int day, int hour) const { return m_cells[Bit(day, hour)].IsOn() != FALSE; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBnClickedClearAll();
    LRESULT OnScheduleColumn(WPARAM wParam, LPARAM lParam);
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    static std::size_t Bit(int day, int hour) { return static_cast<std::size_t>(kHours * day + hour); }

    std::array<CImageColumn, kDays * kHours> m_cells;
    std::array<BYTE, kScheduleBytes> m_schedule{};
    CBitmap m_unmarked;
    CBitmap m_marked;
    CBitmap m_hover;
    CFont m_dayFont;
};
