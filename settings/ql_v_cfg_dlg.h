// CQLVCfgDLG: the model chooser (template 150), opened for a card whose settings name no model of
// any settings dialog. It lists the models the allowed-model mask offers and an entry "未設定", and
// "機種変更を実行" opens the chosen model's settings dialog; it writes nothing itself.
#pragma once

#include "cardformat/format_block.h"
#include "platform/ui/combo_box.h"
#include "settings/cfg_dlg_frame.h"

#include <vector>

class CQLVCfgDLG : public CCfgDlgFrame {
public:
    enum { IDD = 150 };
    static constexpr int kIdcModel = 20817;
    static constexpr int kIdcModelChange = 20005;

    explicit CQLVCfgDLG(SystemRoots roots = {});
    ~CQLVCfgDLG() override;

    // Fills the model combo: the offered models in the model table's row order, then "未設定";
    // selects the card's model (or the launch model), else a fallback row.
    void LoadModelList();

    // The entries of the combo's rows, in row order (37 for "未設定").
    const std::vector<int>& GetRowEntries() const { return m_rowEntries; }
    int GetCurrentEntry() const { return m_nCurrentEntry; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedOk();
    void OnBnClickedModelChange();
    void OnCbnDropdownModel();
    void OnCbnSelchangeModel();

    DECLARE_MESSAGE_MAP()

private:
    int EntryOfRow(int row) const;
    void RestoreRow(int row);

    CFormatBlock m_image;
    CComboBox m_ctrlModel;
    int m_nModelRow = 0;
    std::vector<int> m_rowEntries;
    int m_nCurrentEntry = 37;
};
