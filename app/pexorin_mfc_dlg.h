// CPexorin_MFCDlg: the main window. One fixed-size skinned window (dialog 100) from start to close:
// it reads the program settings at start and writes them at the end, draws its skin, keeps the model
// it works for (model number, model code, caption, the panes the model needs) and places its
// controls by the layout of the model's layout group. It opens one data source at a time (a card,
// a card image, a folder of backups or copies, a file-layout card or folder), lists its recordings
// by kind, and closes it again when the user says so or its volume goes away.
#pragma once

#include "app/customisation.h"
#include "app/internet_check.h"
#include "app/main_colours.h"
#include "app/main_layouts.h"
#include "app/program_settings.h"
#include "app/progress/job_owner.h"
#include "app/source_folder_picker.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/media_watcher.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/tool_tip_ctrl.h"
#include "playback/play_data.h"
#include "views/ds_list_ctrl.h"
#include "views/image_button.h"
#include "views/map_host.h"
#include "views/num_edit.h"
#include "views/p_slider_ctrl.h"
#include "views/volume_slider.h"

#include <QImage>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CMenu;

class CPexorin_MFCDlg : public CDialog {
public:
    enum { IDD = 100 };
    // Posted by the reachability check when it ends after the window has started (wParam 1: reachable).
    static constexpr UINT kMsgReachabilityChecked = WM_USER + 1400;
    // Posted to itself at start when a source was named on the command line.
    static constexpr UINT kMsgOpenStartSource = WM_USER + 1401;
    // How often the volume of the loaded source is looked for in the mount table.
    static constexpr UINT kMediaPollMs = 500;

    explicit CPexorin_MFCDlg(CWnd* pParent = nullptr);
    ~CPexorin_MFCDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Shows and hides the data panes by the model code: with old code 0 every pane group, otherwise
    // only the groups whose bits differ; the tail steps (extraction and batch buttons, speed source,
    // knot flag) always run. Returns true.
    bool ShowPanesForModel(DWORD oldCode, DWORD newCode);

    // The five layout operations; each places the controls of its layout and returns true.
    bool LayoutStandard();
    bool LayoutGroup2000Browse();
    bool LayoutGroup2000Play();
    bool LayoutGroup3000Browse();
    bool LayoutGroup3000Play();

    // What the control-colour handler gives a control: sets the text colour and background mode on
    // the context and answers the brush (null: the default brush).
    CBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, mainwnd::CtlColorType nCtlColor);

    // The state the other parts of the window read.
    int GetModelNumber() const { return m_nModelNumber; }
    DWORD GetModelCode() const { return m_dwModelCode; }
    const CString& GetCaptionText() const { return m_strCaption; }
    const CString& GetOutputFolder() const { return m_strOutputFolder; }
    int GetVolume() const { return m_nVolume; }
    bool IsMuted() const { return m_bMute != 0; }
    BYTE GetSpeedSource() const { return m_bSpeedSource; }
    bool IsKnots() const { return m_bKnots != 0; }
    BYTE GetMapFlags() const { return m_bMapFlags; }
    BYTE GetScreenDisplayMode() const { return m_bScreenDisplayMode; }
    // The view commands choose the screen display mode; the layouts adjust its bit 0x8.
    void SetScreenDisplayMode(BYTE mode) { m_bScreenDisplayMode = mode; }
    bool HasInternet() const { return m_bInternet != 0; }
    bool HasWebView() const { return m_bWebView != 0; }
    const CMapHost& GetMapHost() const { return m_mapHost; }
    DWORD GetModelSeriesMask() const { return m_customisation.modelSeriesMask; }
    // The model menu command the window would check now, 0 for none.
    UINT GetCheckedModelCommand() const;
    // The backup menu item is offered for a card, and for a folder of a model whose backups are
    // read again (models 1 to 7, 9 to 11, 13 to 18, 23 to 26) without capability bit 0x100.
    bool IsBackupOffered() const;

    // The data source. The place the folder picker asks for comes from picker (null: the
    // program's own folder picker); removable disks, mounts and devices are looked up under roots
    // (fixture trees in tests). A start source is opened as soon as the window shows, as if the
    // user had chosen it.
    void SetFolderPicker(IFolderPicker* picker) { m_pFolderPicker = picker; }
    void SetSystemRoots(const SystemRoots& roots);
    void SetStartSource(const CString& path) { m_strStartSource = path; }
    const CPlayData& GetPlayData() const { return m_data; }
    const CCardReader& GetCardReader() const { return m_cardReader; }
    bool IsSourceLoaded() const { return m_bSourceLoaded != 0; }
    // High nibble the family of the loaded source, low nibble the list kind shown.
    BYTE GetListState() const { return m_bListState; }
    // Bits 0 to 5: the sort direction of each column of the file list; bits 6 and 7 the play-list order.
    BYTE GetSortState() const { return m_bSortState; }
    DWORD GetTriggerMask() const { return m_dwTriggerMask; }

    // Returns the window to its state without a source, from any mode. Non-zero.
    BOOL CloseDataFolder();
    // Takes the model of the source just loaded (family 0x10 or 0x20), shows its first list and lays
    // the window out for it. True.
    bool ApplyDetectedModel(BYTE family);
    // Fills the list view with the events that pass the trigger filter, or with the notice that none
    // does. True.
    bool FillFileList(CListCtrl& listView);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    LRESULT OnReachabilityChecked(WPARAM wParam, LPARAM lParam);
    LRESULT OnVolumeChanged(WPARAM wParam, LPARAM lParam);
    void OnBnClickedMinimize();
    void OnBnClickedExit();
    void OnBnClickedMute();
    void OnBnClickedToolMenu();
    void OnTimer(UINT_PTR nIDEvent);

    // The data source.
    void OnBnClickedOpenDataFolder();
    void OnCloseDataFolder();
    // The backup command (8005, 375): the backup dialog on the loaded source (pexorin_mfc_dlg_backup.cpp).
    void OnBnClickedBackup();
    LRESULT OnOpenStartSource(WPARAM wParam, LPARAM lParam);
    LRESULT OnMediaRemoved(WPARAM wParam, LPARAM lParam);
    LRESULT OnNetworkDriveLost(WPARAM wParam, LPARAM lParam);
    LRESULT OnSuppressCardRemovedNotice(WPARAM wParam, LPARAM lParam);
    // The SD-card format command of the tool menu (pexorin_mfc_dlg_format.cpp).
    void OnSdCardFormat();
    // The log conversion (8006, 374) and the information menu with its commands
    // (pexorin_mfc_dlg_tools.cpp).
    void OnBnClickedLogConvert();
    void OnBnClickedInfoMenu();
    void OnVersionInfo();
    void OnBnClickedHomePage();
    void OnMapTermsOfUse();
    void OnMapPrivacyPolicy();

    // The recording lists.
    void OnBnClickedContinuousList();
    void OnBnClickedEventList();
    void OnBnClickedHistoryList();
    void OnBnClickedSelectAll();
    void OnBnClickedClearSelection();
    void OnLvnColumnclickFileList(NMHDR* pNMHDR, LRESULT* pResult);

    // The model menu: one command per model.
    void OnModelZMQ15();
    void OnModelZMQ16();
    void OnModelVT17();
    void OnModelVT18();
    void OnModelVT19();
    void OnModelVT20();
    void OnModelVT21();
    void OnModelVT23();
    void OnModelVT24();
    void OnModelVT25();
    void OnModelVT26();
    void OnModelVT05();
    void OnModelVT06();
    void OnModelVT07();
    void OnModelVT08();
    void OnModelVT13();
    void OnModelVT14();
    void OnModelPX22();
    void OnModelVT27();
    void OnModelVT28();
    void OnModelVT29();
    void OnModelVT30();
    void OnModelWLM31();
    void OnModelPX32();
    void OnModelPX33();
    void OnModelWLM34();
    void OnModelVT38();
    void OnModelJX35();
    void OnModelJX45();
    void OnModelRK43();
    void OnModelVT51();
    void OnModelHW48();
    void OnModelJX49();
    void OnModelWLM52();
    void OnModelWLM53();
    void OnModelVT54();
    void OnModelVT55();
    void OnModelVT56();
    void OnModelVT58();
    void OnModelVT59();
    void OnModelGNT60();
    void OnModelWLM62();
    void OnModelWLM63();
    void OnModelJX64();

    // The owner of the list-reading job: the data set (tests hold the job to cancel it midway).
    virtual IProgressJob& ListReadJob() { return m_dataJob; }

    DECLARE_MESSAGE_MAP()

private:
    // Start-up.
    void ApplySettings();
    void ApplyDefaultOutputFolder();
    bool CheckDisplay();
    void SetUpLists();
    void AddTooltips();
    void LoadSkinImages();
    // The program icon of the skin as the window's icon (task bar and window list).
    void SetWindowIcon();
    void SetUpSliders();
    void SetUpSpinControls();
    void SetInitialControlStates();
    void SetAxisLabelsForScale(int step);
    void CreateFonts();
    void SetInitialTexts();
    void UpdateThresholdTexts();
    // The value texts while no recording is open, in the fields that the model's panel shows.
    void ShowNoRecordingTexts();
    void PlaceControlsAtStart();
    void ApplyControlColours();
    // Draws both sliders anew from the window's state (the volume, whether a recording is open).
    void RedrawSliders();
    // Shows the skin's optional parts by the state: the pulse badge with the vehicle-pulse speed,
    // the surround pane in the surround screen layouts.
    void UpdateSkinControls();
    void ApplyControlColour(int id, mainwnd::CtlColorType type);
    void WriteSettings();

    // Pops a tab button's menu up under it, after applyRules greyed or checked its items
    // (pexorin_mfc_dlg_tools.cpp); the command chosen comes as WM_COMMAND.
    void PopUpTabMenu(UINT resource, int tab, const std::function<void(CMenu& popup)>& applyRules);
    void ApplyToolMenuRules(CMenu& popup);

    // Model menu and layouts.
    void SelectModel(UINT command);
    // Puts the value fields of a lamp model on the rows of its value panel.
    void PlaceLampValueFields(DWORD code);
    // Whether the window's message map carries out the command.
    bool HasCommandHandler(UINT id) const;
    void ApplyLayout(MainLayout layout);
    void ApplyBrowseFonts(int axisHeight, bool rateLabels, int speedHeight, int accelHeight,
                          int positionHeight);
    void ResetValuePlaceholders();
    void SetUpPositionSlider(UINT barImage, int trackWidth);
    void ClearSeparateWindowRects();
    // The history layouts show neither the display buttons nor the position slider.
    void HideForHistory();

    // The data source: the open command with the place the picker gives.
    void OpenDataFolder(IFolderPicker& picker);
    // Asks for the card's password where one applies; false when the open must stop (after telling
    // the user and closing the window's source where the card check failed).
    bool CheckCardPassword(const CSourceInfo& source);
    // Lets go of everything of the loaded source before another is read.
    void ReleaseSource();
    // Puts the browse panes back while the list of another source is read.
    void RestoreBrowsePanes(BYTE shownKind, DWORD shownCode);
    void LayoutForModelCode(DWORD code);
    void HideHistoryPanel(bool keepRateCheck);
    // Watches the volume of the loaded source so that pulling the card closes it.
    void WatchSource();
    // Closes the source after its volume went away (or its network share), telling the user once.
    void CloseLostSource(bool network);
    void ShowErrorBox(const CString& text, UINT extraStyle = 0);
    void RecheckInternet();

    // The recording lists.
    void ShowInitialList();
    void ShowRecordingList(BYTE kind);
    // Extended style and columns for a list kind.
    static void SetFileListColumns(CListCtrl& listView, BYTE kind);
    void InsertRecordRows(BYTE kind, bool withTicks);
    void SetKindTabs(BYTE chosen);
    // Copies the check boxes of the rows shown into the selection state of the data set's list.
    void StoreListChecks();
    // The record a row of the file list stands for; nothing for a row without one.
    std::optional<WORD> RecordIndexOfRow(int row) const;
    WORD CountOfListShown() const;
    void SetAllChecks(bool ticked);
    static int CompareFileListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

    // Controls.
    void ShowItem(int id, bool show);
    // The controls first..last.
    void ShowItems(int first, int last, bool show);
    // Hides the rate axis labels, the sensor value texts, the input labels and the lamps, which a
    // model's value panels show again.
    void HideValuePanels();
    void EnableItem(int id, bool enable);
    void SetItemFont(int id, CFont& font);
    // The skin image of a resource over the button-face colour, kept for the window's life; null
    // when the resource is missing.
    const CBitmap* SkinBitmap(UINT id);
    // The skin picture flattened over the colour, decoded on first use and kept.
    CBitmap* SkinBitmapOver(UINT id, COLORREF background);
    const QImage* SkinImage(UINT id);
    void DrawSkinImage(CDC* pDC, int controlId, UINT imageId, int cx, int cy, int x = 0, int y = 0);

    // Controls bound by data exchange.
    std::array<CImageButton, 5> m_btnTabMenu;
    std::array<CImageButton, 10> m_btnTool;
    CImageButton m_btnSeparateWindow;
    CImageButton m_btnLoad;
    CImageButton m_btnClose;
    CImageButton m_btnSort;
    CImageButton m_btnPlayList;
    CImageButton m_btnExtract;
    CImageButton m_btnBatchConvert;
    CImageButton m_btnSelectAll;
    CImageButton m_btnDeselectAll;
    std::array<CImageButton, 3> m_btnTransport;
    std::array<CImageButton, 3> m_btnGraphScale;
    CImageButton m_btnSearch;
    CImageButton m_btnMinimize;
    CImageButton m_btnExit;
    std::array<CImageTab, 3> m_tabListKind;
    CImageTab m_tabSingle;
    CImageTab m_tabSplit16;
    std::array<CImageTab, 4> m_tabQuadrant;
    std::array<CImageTab, 5> m_tabSurround;
    CImageTab m_tabSurroundSwitch;
    CImageTab m_tabSurroundVrPano;
    std::array<CImageTab, 4> m_tabWide;
    std::array<CImageTab, 2> m_tabNight;
    CImageCheckButton m_chkTriggerDisplay;
    CImageCheckButton m_chkMute;
    std::array<CImagePlayButton, 4> m_btnPlayTransport;
    CPSliderCtrl m_sliderPosition;
    CVolumeSlider m_sliderVolume;
    CListCtrl m_listFiles;
    CDSListCtrl m_listPlay;
    CDSListCtrl m_listTrigger;
    CListCtrl m_listSearch;
    std::array<CSpinButtonCtrl, 5> m_spin;
    std::array<CNumEdit, 4> m_editThreshold;
    CToolTipCtrl m_tooltip;

    // Texts bound by data exchange.
    CString m_strTime;
    CString m_strSpeedRate;
    CString m_strSpeed;
    std::array<CString, 3> m_strAccel;
    CString m_strLatitude;
    CString m_strLongitude;
    std::array<CString, 4> m_strAxisLabel;
    std::array<CString, 6> m_strRecord;
    int m_nSpeedThreshold = 0;
    std::array<CString, 3> m_strAccelThreshold;
    CString m_strRateThreshold;
    // Texts set as window texts.
    CString m_strCaption;
    std::array<CString, 4> m_strRateLabel;
    std::array<CString, 3> m_strGraphTime;
    std::array<CString, 3> m_strLogTime;
    // Check boxes and list selections bound by data exchange.
    int m_nCheckSpeed = 0;
    std::array<int, 4> m_nCheckAccel{};
    int m_nCheckRate = 0;
    int m_nPlaySel = 0;
    int m_nTriggerSel = 0;

    // Brushes and fonts.
    CBrush m_brushPanel;
    CBrush m_brushTitle;
    CBrush m_brushList;
    CBrush m_brushFrame;
    CBrush m_brushHollow;
    CFont m_fontTitle;
    // Start-up fonts by control group, kept for the window's life.
    std::map<int, CFont> m_fonts;
    // The fonts of the last layout applied, made anew by each layout.
    std::array<CFont, 6> m_layoutFonts;

    // Skin images, loaded once and kept while the controls draw them.
    // Decoded skin pictures by resource number and the colour their transparent pixels take.
    std::map<std::pair<UINT, COLORREF>, CBitmap> m_skinBitmaps;
    // The user's own side-pane picture and the file it was read from.
    std::string m_strCustomImageFile;
    QImage m_customImage;
    std::map<UINT, QImage> m_skinImages;

    // Program settings and customisation as read at start; the values of parts the window does
    // not hold itself are kept here and written back unchanged.
    CProgramSettings m_settings;
    CCustomisation m_customisation;
    CReachabilityCheck m_reachability;
    // A check run again after an open while the map host had not answered.
    std::unique_ptr<CReachabilityCheck> m_pRecheck;
    // The map over the map pane, made once both checks said yes.
    CMapHost m_mapHost;
    void CreateMapIfOffered();

    // The loaded data set, its card reader, and the job owner through which the progress dialog
    // runs the data set's jobs.
    CPlayData m_data;
    CCardReader m_cardReader;
    CProgressJobOwner<CPlayData> m_dataJob{m_data};
    SystemRoots m_roots;
    CMediaWatcher m_mediaWatcher;
    CSourceFolderPicker m_sourcePicker{this};
    IFolderPicker* m_pFolderPicker = nullptr;
    CString m_strStartSource;

    // State.
    int m_nModelNumber = -1;
    DWORD m_dwModelCode = 0;
    BYTE m_bSourceLoaded = 0;
    BYTE m_bPlayListActive = 0;
    BYTE m_bListState = 0;
    BYTE m_bScreenLayout = 1;
    BYTE m_bScreenDisplayMode = 0;
    BYTE m_bCameraArrangement = 0;
    BYTE m_bMouseMode = 0x81;
    BYTE m_bSpeedSource = 0;
    BYTE m_bPreferredSpeedSource = 0;
    BYTE m_bKnots = 0;
    BYTE m_bMapFlags = 1;
    BYTE m_bInternet = 0;
    BYTE m_bWebView = 0;
    BYTE m_bSurroundTypes = 0;
    int m_nVolume = 33;
    BYTE m_bMute = 0;
    BYTE m_bPaneMode = 0;
    DWORD m_dwTriggerMask = 0xFFFFFFFF;
    BYTE m_bSortState = 0;
    int m_nFileSortColumn = 0;
    BYTE m_bTriggerDisplay = 0;
    BYTE m_bCardRemovedNoticeShown = 0;
    // A source lost while other dialogs were open is closed once they have gone.
    enum class LostSource : BYTE { None, Removed, NetworkLost };
    LostSource m_lostSource = LostSource::None;
    CString m_strOutputFolder;
    CString m_strUpload;
    short m_nCamH = 200;
    std::array<CRect, 2> m_rcSeparateWindow{};
};
