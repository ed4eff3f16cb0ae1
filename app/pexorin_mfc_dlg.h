// CPexorin_MFCDlg: the main window. One fixed-size skinned window (dialog 100) from start to close:
// it reads the program settings at start and writes them at the end, draws its skin, keeps the model
// it works for (model number, model code, caption, the panes the model needs) and places its
// controls by the layout of the model's layout group. It opens one data source at a time (a card,
// a card image, a folder of backups or copies, a file-layout card or folder), lists its recordings
// by kind, and closes it again when the user says so or its volume goes away.
#pragma once

#include "app/commands/carry_over.h"
#include "app/commands/menu_rules.h"
#include "app/commands/play_data_model.h"
#include "app/commands/play_modes.h"
#include "app/commands/transport_rules.h"
#include "app/commands/view_change.h"
#include "app/customisation.h"
#include "app/internet_check.h"
#include "app/main_colours.h"
#include "app/main_layouts.h"
#include "app/play_data_view_source.h"
#include "app/program_settings.h"
#include "app/progress/job_owner.h"
#include "app/source_folder_picker.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/frame_timer.h"
#include "platform/core/media_watcher.h"
#include "platform/ui/command_fault.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/tool_tip_ctrl.h"
#include "playback/audio_player.h"
#include "playback/play_data.h"
#include "views/aw_view_owner.h"
#include "views/d3d_view.h"
#include "views/ds_list_ctrl.h"
#include "views/graph_panel.h"
#include "views/image_button.h"
#include "views/lamp_panels.h"
#include "views/map_host.h"
#include "views/num_edit.h"
#include "views/p_slider_ctrl.h"
#include "views/view_geometry.h"
#include "views/volume_slider.h"

#include <QImage>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CAWViewDLG;
class CMenu;

class CPexorin_MFCDlg : public CDialog, public IAWViewOwner {
public:
    enum { IDD = 100 };
    // Posted by the reachability check when it ends after the window has started (wParam 1: reachable).
    static constexpr UINT kMsgReachabilityChecked = WM_USER + 1400;
    // Posted to itself at start when a source was named on the command line.
    static constexpr UINT kMsgOpenStartSource = WM_USER + 1401;
    // How often the volume of the loaded source is looked for in the mount table.
    static constexpr UINT kMediaPollMs = 500;
    // Posted by the frame clock's callbacks, which never touch a window themselves: a frame was
    // stepped (wParam 1: repaint the separate camera windows too), and the clock stopped itself at
    // an end of the recording.
    static constexpr UINT kMsgFrameStepped = WM_USER + 1402;
    static constexpr UINT kMsgPlaybackEnded = WM_USER + 1403;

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
    BYTE GetMapFlags() const { return m_nMapFlags; }
    BYTE GetScreenDisplayMode() const { return m_nScreenDisplayMode; }
    // The view commands choose the screen display mode; the layouts adjust its bit 0x8.
    void SetScreenDisplayMode(BYTE mode) { m_nScreenDisplayMode = mode; }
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
    BYTE GetListState() const { return m_nListType; }
    // Bits 0 to 5: the sort direction of each column of the file list; bits 6 and 7 the play-list order.
    BYTE GetSortState() const { return m_nSortOrders; }
    DWORD GetTriggerMask() const { return m_dwTriggerMask; }

    // --- Playback (pexorin_mfc_dlg_transport.cpp) ---

    // The transport commands (buttons 4010 to 4016 and the play menu); the detached camera
    // windows give theirs to these too.
    void OnBnClickedPlay() override;
    void OnBnClickedFastForward() override;
    void OnBnClickedNextFrame() override;
    void OnBnClickedReversePlay() override;
    void OnBnClickedPrevFrame() override;
    void OnBnClickedRewind() override;
    void OnBnClickedStop() override;
    // Stops whatever plays before a dialog or another window changes the data or the view: the
    // frame clock stops (and a step that runs ends), the sound output is primed silently at the
    // current frame, a replay that waits for the sound is called off, the speed text goes. Nothing
    // is decoded or repainted. Nothing happens while no recording is loaded. False when a step still
    // runs after the step-wait bound (the user is told): the caller then changes nothing.
    bool PausePlayback() override;
    // Runs a dialog that is handed the data set: its job moves and decodes the data set on a
    // thread of its own, so until the dialog returns the window's paint draws the skin alone and
    // leaves the pictures and values, which the job is rewriting, unread; then the whole window is
    // painted again.
    INT_PTR RunWithDataSetLent(CDialog& dialog);
    // Returns true once no frame step runs (a step ends; it never waits for this thread). A step
    // that has not ended within the step-wait bound (a tick held by a stalled card or share) is
    // given up on: the user is told, and false says that the caller must leave the recording alone.
    bool WaitFrameStepIdle();
    // How long a command waits for a running frame step (tests shorten it).
    void SetStepWaitBound(std::chrono::milliseconds bound) { m_stepWaitBound = bound; }
    // Holds the index workers of the loaded recording's decoder before their next read, or lets
    // them go (tests decide when the graph's samples arrive).
    void HoldIndexWorkers(bool hold) { m_data.HoldIndexWorkers(hold); }
    // Waits until no index worker of the loaded recording runs (tests count a view's reads of the
    // card without what the workers read beside it). Only while no frame step runs.
    void WaitForIndexWorkers() { m_data.WaitForIndexWorkers(); }
    // After a dialog that may have moved the data set over other frames (print, movie conversion,
    // report) ended with anything but an abort: the H.264 decoders of a card recording open anew,
    // the frame the dialog was opened on is shown again by screen mode, and the window and the
    // command's button are repainted. Nothing but the button while no recording is loaded.
    void RestoreAfterDialog(DWORD resumeFrame, int button);
    // The focus goes to the transport button of a detached window's command (570 to 576).
    void FocusTransportButton(UINT command) override;
    // The step lock, under which the pictures of the current frame are read while a frame step
    // may run (a detached window's paint); taken within the bound of the window's own paint.
    bool TryLockPictures() override;
    // The step lock, waited for only briefly (a paint, a gesture): not owned while a step held up
    // by a stalled card has it.
    std::unique_lock<std::recursive_timed_mutex> LockStepBriefly();
    // The same for reading the pictures: never while a dialog has the data set lent.
    std::unique_lock<std::recursive_timed_mutex> LockPicturesBriefly();
    void UnlockPictures() override { m_stepLock.unlock(); }

    // The playback state.
    bool IsRecordingLoaded() const { return m_bPlayListActive != 0; }
    BYTE GetPlayMode() const { return m_playMode.load(); }
    DWORD GetCurrentFrame() const { return m_currentFrame.load(); }
    DWORD GetAudioFrame() const { return m_audioFrame.load(); }
    BYTE GetReplayState() const { return m_nReplayState; }
    bool IsSeekPending() const { return m_seekPending.load() != 0; }
    bool IsFrameTimerRunning() const { return m_frameTimerId.load() != 0; }
    // A tick of the frame clock is under way (tests wait for one held up behind the step lock).
    bool IsFrameTickUnderWay() const { return m_frameTimer.IsInCallback(); }
    // Period (ms) and callback of the frame timer last started.
    UINT GetFrameTimerPeriod() const { return m_nTimerPeriod; }
    FrameTimerProc GetFrameTimerProc() const { return m_timerProc; }
    const CString& GetSpeedText() const { return m_strSpeedRate; }
    BYTE GetScreenMode() const { return m_screenMode; }
    BYTE GetSurroundTypes() const { return m_nCameraTypes; }
    BYTE GetCurrentCameraRow() const { return m_bCurrentCameraRow; }
    BYTE GetPictureSwap() const { return m_bPictureSwap; }
    const RecordingFormat& GetRecordingFormat() const { return m_format; }
    // The play list's record indices, top to bottom.
    const std::vector<WORD>& GetPlayListRecords() const { return m_playListRecords; }

    // --- Screen layouts, tiles, separate screens and windows (pexorin_mfc_dlg_screens.cpp) ---

    // The layout commands: 3000, menu 310, 3001 and menu 311, menu 312 and item 531, menu 313,
    // and the single/multi switch 3025.
    void OnBnClickedSingle();
    void OnViewSingleScreen();
    void OnBnClicked16Split();
    void OnViewMultiCamera();
    void OnViewMultiCameraSeparate();
    void OnBnClickedSingleMultiToggle();
    // The camera tiles 3010 to 3013.
    void OnBnClickedTileTopLeft();
    void OnBnClickedTileTopRight();
    void OnBnClickedTileBottomLeft();
    void OnBnClickedTileBottomRight();
    // NIGHT mode (1185, 1189, item 517, a separate window's command).
    void OnBnClickedNightMode() override;
    bool IsNightModeOffered() const override;
    bool IsNightModeOn() const override { return m_bNightMode != 0; }
    // The data set's night view for a recording just opened (pexorin_mfc_dlg_load.cpp).
    void CarryNightView();
    // The separate camera windows (8016, menu 314, item 516) and the return of a closing one.
    void OnBnClickedSeparateWindow();
    BOOL OnSeparateWindowClosed(BYTE layout, CD3DView& view, BYTE displayTypes, BYTE keptScaleMask,
                                BYTE camera, BYTE mouseMode, int x, int y, const CRect& rect) override;
    // The display button 8001 and the display menu 201 (tab 7001).
    void OnBnClickedDisplayMode();
    void OnBnClickedViewMenu();

    // --- Projections of surround pictures (pexorin_mfc_dlg_projections.cpp) ---

    void OnBnClickedFisheye();
    void OnBnClickedFlat();
    void OnBnClickedPanorama();
    void OnBnClickedRing();
    void OnBnClickedDome();
    void OnBnClickedVRPanorama();
    // The second picture's (items 555 to 560).
    void OnCameraFisheye();
    void OnCameraFlat();
    void OnCameraPanorama();
    void OnCameraRing();
    void OnCameraDome();
    void OnCameraVRPanorama();

    // --- Picture commands of the context menus (pexorin_mfc_dlg_picture.cpp) ---

    void OnImageReset();
    void OnImageZoomRangeMode();
    void OnImageMoveMode();
    void OnImageRotateMode() override;
    void OnImageMirror();
    void OnImageFlip();
    void OnImageFrontBackFlip();
    void OnImageEnlarge();
    void OnImageShrink();
    void OnImageRotateClockwise();
    void OnImageRotateCounterclockwise();
    void OnSurroundMoveMode();
    void OnSurroundSizeMode();
    void OnSurroundReset();
    void OnImage2Reset();
    void OnImage2RotateMode();
    void OnImage2Mirror();
    void OnImage2Flip();
    void OnImage2Enlarge();
    void OnImage2Shrink();
    void OnImage2RotateClockwise();
    void OnImage2RotateCounterclockwise();
    void SetRangeZoomRequest() override;

    // --- Graphs, speed search, speed source and map (pexorin_mfc_dlg_graph.cpp) ---

    void OnBnClickedGScaleUp();
    void OnBnClickedGScaleStandard();
    void OnBnClickedGScaleDown();
    void OnGScaleEnlarge();
    void OnGScaleReduce1();
    void OnGScaleReduce2();
    void OnStnClickedGraphPane();
    void OnStnClickedLogGraphPane();
    void OnBnClickedSearch();
    void OnSpeedSourceGps();
    void OnSpeedSourcePulse();
    void OnSpeedUnitKnot();
    void OnMapShow();
    void OnMapHide();

    // The view state the commands work on.
    BYTE GetSubPictureCorner() const { return m_nSubPictureCorner; }
    BYTE GetPaneState() const { return m_nPaneState; }
    BYTE GetMouseMode() const { return m_nMouseMode; }
    bool IsMapConnected() const { return m_bInternet != 0; }
    const CViewGeometry& GetGeometry() const { return m_geometry; }
    const CD3DView& GetMainView() const { return m_mainView; }
    const CD3DView& GetSecondView() const { return m_secondView; }
    const CGraphPanel& GetGraph() const { return m_graph; }
    CAWViewDLG* GetMainCameraWindow() const { return m_pMainCameraWnd; }
    CAWViewDLG* GetSubCameraWindow() const { return m_pSubCameraWnd; }
    // The times of the speed search's hits in list order.
    const std::vector<CTime>& GetSearchHitTimes() const { return m_searchTimes; }
    // Where a picture gesture started (client pixels).
    CPoint GetPressPoint() const { return m_ptPress; }

    // Returns the window to its state without a source, from any mode. Non-zero; FALSE (nothing
    // changed) when a frame step that did not end within the step-wait bound still reads the source.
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
    // The recording-settings command (8008, 371): the settings dialog of the card's model family
    // (pexorin_mfc_dlg_settings.cpp).
    void OnBnClickedRecordingSettings();
    // The log conversion (8006, 374) (pexorin_mfc_dlg_export.cpp).
    void OnBnClickedLogConvert();
    // The still-picture conversion (8002, 373), the acceleration extraction over the ticked
    // continuous recordings (1074) and the file output of the extraction list's ticked recordings
    // (1075) (pexorin_mfc_dlg_export.cpp).
    void OnBnClickedStillConvert();
    void OnBnClickedExtract();
    void OnBnClickedBatchConvert();
    // The extraction list in the file list view after job 26, ticked by its selection flags.
    void ShowExtractList();
    // The print command (8003, 305): the print dialog on the window's frame and cameras.
    void OnBnClickedPrint();
    // The movie command (8004, 372): the movie conversion of the open recording with the
    // window's layout, cameras and views.
    void OnBnClickedMovieConvert();
    // The drive report of the loaded recording or history (button 8007, menu 377).
    void OnBnClickedReport();
    // The information menu and its commands (pexorin_mfc_dlg_menus.cpp).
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
    // The open recording as the transport, the frame clock and the jumps drive it (tests script it).
    virtual IPlaybackModel& PlaybackModel() { return m_playModel; }

    // Loading and closing (pexorin_mfc_dlg_load.cpp).
    void OnBnClickedLoad();
    void OnBnClickedClose();
    void OnMenuEventList();
    void OnMenuContinuousList();
    void OnMenuHistoryList();
    // Another entry of the play list (pexorin_mfc_dlg_open.cpp).
    void OnLbnSelchangePlayList();

    // Jumps, sound, menus and keys (pexorin_mfc_dlg_jumps.cpp).
    void OnLbnSelchangeTriggerList();
    void OnLvnItemchangedSearchList(NMHDR* pNMHDR, LRESULT* pResult);
    LRESULT OnSliderSeek(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderAtEnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnGraphSamplesLoaded(WPARAM wParam, LPARAM lParam);
    LRESULT OnGraphSamplesComplete(WPARAM wParam, LPARAM lParam);
    LRESULT OnAudioStreamEnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnFrameStepped(WPARAM wParam, LPARAM lParam);
    LRESULT OnPlaybackEnded(WPARAM wParam, LPARAM lParam);
    void OnVolumeDown();
    void OnVolumeUp();
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnBnClickedTriggerDisplay();
    void OnBnClickedSort();
    void OnBnClickedFileMenu();
    void OnBnClickedPlayMenu();

    // The mouse on the window's face and its pictures (pexorin_mfc_dlg_mouse.cpp).
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    // The wheel zooms the picture under the pointer (pt on the screen).
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    // The hidden direction buttons 1180 to 1183.
    void OnBnClickedUp();
    void OnBnClickedDown();
    void OnBnClickedLeft();
    void OnBnClickedRight();
    // The sort of the search-result list by a column.
    void OnLvnColumnclickSearchList(NMHDR* pNMHDR, LRESULT* pResult);
    // A picture menu's state as the window would show it at a client point (menu 210 to 213);
    // false where no menu opens. Also what OnRButtonUp shows.
    bool BuildPictureMenu(CPoint point, CMenu& menu);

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
    // The axis labels of a scale step beside the small graph, and with logLabels beside the log's.
    void SetAxisLabelsForScale(int step, bool logLabels);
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
    // (pexorin_mfc_dlg_menus.cpp); the command chosen comes as WM_COMMAND.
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
    // The graph panel's widths and the overview's origin as the layout places panes 5000 and
    // 6100, and the map fitted to its pane 1061 as the layout sized it.
    void FitGraphsAndMap(int accelWidth, int logWidth, int logLeft, int logTop);
    // The history layouts show neither the display buttons nor the position slider.
    void HideForHistory();

    // The data source: the open command with the place the picker gives.
    void OpenDataFolder(IFolderPicker& picker);
    // Lets the user pick a card for its settings or a format; false (after telling the user why,
    // unless the picker was cancelled) when none was picked.
    bool PickSettingsCard(CSourceInfo& source);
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
    // Names the files of a folder of backup images that the list read could not read, whether
    // the folder loaded or not.
    void ShowUnreadableImages();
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
    // The window's background picture with its white parts left out, made once and kept.
    const QImage* KeyedBackground(UINT id);
    const QImage* SkinImage(UINT id);
    void DrawSkinImage(CDC* pDC, int controlId, UINT imageId, int cx, int cy, int x = 0, int y = 0);

    // Playback (pexorin_mfc_dlg_transport.cpp, pexorin_mfc_dlg_timer.cpp).
    // One transport command carried out as its decision says.
    void RunTransport(TransportCommand command);
    TransportInput TransportSnapshot();
    // The frame timer with the callback of the play mode set; false (nothing runs) when it could not
    // start.
    bool StartFrameTimer(FrameTimerProc proc);
    // Stops the frame timer, also one whose callback stopped it at an end: it returns once that
    // callback has ended, or false (the user told) when it has not within the step-wait bound.
    // Never called with the step lock held.
    bool KillFrameTimer();
    // A frame step has outlasted the step-wait bound: playback shows as stopped and the user learns
    // why the command did nothing.
    void ReportStalledStep();
    // A mouse button is down, or the button with the focus is held: the focus must stay.
    bool IsButtonHeld() const;
    // Only the message of a frame step that outlasted the bound (playback is left as it is).
    void ShowStalledStepMessage();
    // A read of the source failed where playback or a step had to read: the program's message for
    // a failed read.
    void ShowReadFailedMessage();
    // The step lock for a command that lets playback go on, taken within the step-wait bound;
    // not owned (the user told) when a step still holds it then.
    std::unique_lock<std::recursive_timed_mutex> LockStepWhilePlaying();
    // The stop step of the view commands: the clock stops, the sound output is primed silently at
    // the current frame, the play mode and the speed text are cleared and a running step ends. With
    // focus the pause button gets the focus when something played; withSoundFrame sets the sound
    // frame to the current frame. False when a step still runs after the step-wait bound.
    bool StopStep(bool focus, bool withSoundFrame);
    void SetSpeedText(const char* text);
    void ShowFullQuality();
    // The frame steps of the next- and previous-frame commands by screen mode; false when the card
    // could not give the frame (nothing shown changed).
    bool StepToNextFrame(DWORD& index);
    bool StepToPreviousFrame(DWORD& index);
    // The seek of a jump (a trigger, the slider, a click on the graph): the frame at index by screen
    // mode. A trigger jump updates the 16-split's values as its tiles do; the slider seeks every
    // camera of a continuous log and enables the tile of the small picture first; a graph click
    // seeks the continuous log's one camera.
    // False when the card could not give the frame: the frame shown before stays, with the counter
    // (and the sound frame) on it, and the user is told.
    enum class SeekSource : BYTE { Trigger, Slider, Graph };
    bool SeekToFrame(DWORD index, SeekSource source, bool restoreOnFailure = true);
    // The 16-split's grid filled again around the frame shown after a seek the card could not give.
    void RefillAfterFailedSeek(DWORD shown);
    // A play or step in direction (1 forward, -1 back) from the frame a play or step stopped at
    // because the card could not give the frames after it that way: it goes on from the first
    // frame that way the card gives (for decoded video a frame whose key frame reads too), without
    // telling that loss again. False when no frame that way can be shown: the frame shown stays.
    bool PassToldUnreadable(int direction);
    // Remembers that a play or step going direction stopped at frame, the card having failed to
    // give the next one, and that the user was told.
    void NoteToldUnreadable(DWORD frame, int direction);
    // A separate camera window is open; the screen mode it was prepared with (the main camera's
    // window first), 0 when none is.
    bool IsSeparateWindowOpen() const;
    BYTE SeparateWindowFormat() const;
    void InvalidateSeparateWindows();
    // The frame clock's callbacks, on the timer's thread under the step lock.
    void FrameTimerForwardProc();
    void FrameTimerReverseProc();
    void FrameTimerPlayWithSoundProc();
    // One frame of the forward and reverse clocks; false once the tick must not step further
    // (the recording ended, or the frame is tried again on the next tick).
    bool ForwardOneFrame();
    bool ReverseOneFrame();
    // The frame periods that have passed on the clock since the last tick asked (at most a
    // quarter of a second's worth): a tick that came late, because a paint or a long decode held
    // the step lock, steps the frames of the ticks it missed.
    UINT FramePeriodsDue();
    // The decoder step of the screen mode at index (forward or backward, seek while pending): Retry
    // when a one-camera or all-camera operation found index beyond the last frame, ReadFailed when
    // the card could not give the frame (the 16-split's tiles then stay as they were).
    enum class StepResult : BYTE { Moved, Retry, ReadFailed };
    StepResult TimerDecodeStep(DWORD& index, bool forward);
    // The clock stops at the frame it shows, the card having failed to give the next: told once.
    void EndPlaybackAtReadFailure(bool silence, int direction);
    // The end of the recording reached by a callback, or the last frame read before a read of the
    // source failed: its own timer stops and the window is told (of the failed read too).
    void EndPlaybackFromTimer(DWORD index, bool silence, bool readFailed = false);
    void PostFrameStepped(bool separateWindows);
    UINT RepaintDivisorNow() const;

    // Loading and opening (pexorin_mfc_dlg_load.cpp, pexorin_mfc_dlg_open.cpp).
    // Runs the data-reading job (2, or 3 for continuous logs) on the entry of the list named by the
    // list type; the dialog's result.
    int RunDataReadJob(WORD entry, BYTE jobType);
    // Reads of the loaded card that have failed so far: a job that failed while the count rose
    // failed because the card could not be read.
    std::uint64_t SourceReadErrors() const;
    // After the raw-layout history was read: names the records the card could not give (a box
    // with caption), nothing when it gave them all.
    void TellUnreadHistory(const char* caption);
    // After a recording was opened to play: says that it plays without its sound when no header
    // the card gave names the sound's format (a box with caption), nothing otherwise.
    void TellSoundFormatLost(const char* caption);
    // Sets the window up as the player of the recording loaded and shows its first frame; false
    // when the card could not give the first frame's picture.
    bool PlaySetUp();
    // The camera tiles of the history screen for the recording's extra cameras and camera mask.
    void ShowHistoryTiles(BYTE channels, BYTE mask);
    void ConfigureViewsForLayout();
    void SetUpGraphAndSlider();
    // Per record of the loaded history, whether the card failed to give it; empty when every
    // read of the history succeeded (or another kind is loaded).
    std::vector<bool> UnreadRecords(DWORD count) const;
    void SetUpMapPosition(bool openedFromList);
    void OpenAudioOutput();
    void ApplyCarryOver(const CarryOverDecision& d);
    void DecodeFirstFrame(BYTE previousMode);
    void CreateView(CD3DView& view, int staticId, int width, int height);
    void Reapply360(CD3DView& view, BYTE type, BYTE mode);
    void SetTiles(BYTE enableOn, BYTE enableOff, BYTE selectOn, BYTE selectOff);
    void SelectProjectionTabs(bool globalOnly);
    void ResetSpeedSearch();
    void ReleaseViews();
    void RefillTriggerList();
    bool ShowSurroundModeButtons(bool show);
    bool SetCameraMoveTooltips();
    bool SetCameraShowTooltips();
    bool SetCameraShowTooltipsCrossed();
    void SetTileTooltips(const char* const texts[4]);
    void SetTooltip(int id, const char* text);
    // The continuous-log segment of a play-list row: the number of ticked logs before its entry.
    WORD SegmentOfPlayListRow(int row) const;

    // Painting (pexorin_mfc_dlg_paint.cpp).
    // Asks for a paint of what a frame step changes: every control the paint draws into from the
    // frame (pictures, graphs, lamps, sliders) and the value texts, not the skin around them.
    void InvalidateStepAreas();
    void ComposeVideoArea();
    void PaintValueTexts();
    void PaintLampsAndSliders();
    void DrawCounter(CDC& dc, const CString& text, int y);
    void DrawTileNumber(CDC& dc, DWORD number, int tileX, int tileY);
    bool DrawCameraPicture(CDC& surface, bool secondCamera, int boxX, int boxY, int boxW, int boxH,
                           bool jpegScreen = false);
    // The other camera of the two-camera screens into the side pane's surface (349 x 263); false
    // when the camera has no picture. twoCameraScreen: screen 9 rather than 11.
    bool DrawSidePanePicture(CDC& surface, bool secondCamera, bool twoCameraScreen);
    void DrawBlank(CDC& dc, UINT id, int x, int y, int cx, int cy, int fromRow = 0);
    // A 16-split tile at (x, y): a bitmap tile (one camera's 16-split) or a stored JPEG picture.
    void DrawTile(CDC& dc, const QImage& tile, bool bitmapTile, int x, int y);

    // View commands (pexorin_mfc_dlg_screens.cpp): the window's state for the rules, and one plan
    // carried out: stop (or the step lock while playback goes on), state, geometry, 3D views,
    // scale mask, decode, controls, tooltips, repaint.
    viewcmd::ViewInput ViewInputNow() const;
    void ApplyViewChange(const viewcmd::ViewChange& change);
    // The stop a view change asks for; false when a step that does not end kept it (said already).
    bool StopForViewChange(viewcmd::Stop stop);
    void ApplyGeometryOp(const viewcmd::GeometryOp& op);
    void ApplyViewOp(const viewcmd::ViewOp& op);
    void ApplyDecode(const viewcmd::DecodeStep& step);
    void ApplyScaleMask(const viewcmd::ScaleMask& mask);
    void ApplyControl(const viewcmd::ControlChange& change);
    CImageTab* TabOf(int id);
    void SetMapShown(bool shown);
    bool HasMapView() const;
    void RunLayout(BYTE command);
    void RunTile(int tile);
    void RunProjection(BYTE command);
    void RunSecondProjection(BYTE command);
    // Greys, checks, renames and removes the items of a menu's first popup as a plan says.
    static void ApplyMenuPlan(CMenu& popup, const menucmd::MenuPlan& plan);
    // Opens the separate window of a camera (0 main, 1 sub).
    CAWViewDLG* OpenSeparateWindow(BYTE camera);
    // Closes the open detached windows as their own close does: each hands back its view and its
    // place, and the layout they replaced comes back.
    void CloseSeparateWindows();
    // Takes the open detached windows down without a hand-back (this window's object is going);
    // their objects wait in m_closedCameraWnds.
    void DropSeparateWindows();

    // Picture commands (pexorin_mfc_dlg_picture.cpp): the change drawn again by screen mode.
    void RedrawPicture(const viewcmd::ScaleMask& mask);
    // The angle dialog until an angle of 1 to 359 or a cancel; nothing after a cancel.
    std::optional<int> AskTurnAngle();
    void TurnFrontPicture(bool clockwise);
    void TurnSecondPicture(bool clockwise);
    void ZoomFrontPicture(bool enlarge);
    void ZoomSecondPicture(bool enlarge);
    void SecondPictureDone(const viewcmd::ScaleMask& mask);
    int PictureWidth(BYTE camera) const;
    int PictureHeight(BYTE camera) const;

    // The mouse (pexorin_mfc_dlg_mouse.cpp).
    bool StopForWheel(bool clearReplay);
    void NudgePicture(int dx, int dy);
    // Draws the held gesture's band or circle guide over the pictures the paint has just composed:
    // drawn by the paint, they stay whatever else repaints the window during the drag.
    void PaintGestureMarks();
    void DragWindow(CPoint point);
    void EndPictureGesture(CPoint point);
    BYTE GestureTarget() const;
    // The press of a picture gesture, under the step lock; false when the gesture changed and the
    // press is to be handled again.
    bool PressPictureGesture(CPoint point);
    // The press or drag ends without a gesture (the mouse let go).
    void DropPictureGesture();

    // Graphs and search (pexorin_mfc_dlg_graph.cpp).
    void ApplyGraphScale(BYTE step);
    bool StopForSeek(bool withSound);
    // After a seek in a continuous log: the main view made anew when the history's picture size
    // changed.
    void FollowSequenceFrameSize();
    static int CompareSearchListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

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
    std::map<UINT, QImage> m_keyedBackgrounds;
    // The user's own side-pane picture and the file it was read from.
    std::string m_strCustomImageFile;
    QImage m_customImage;
    // The camera picture's rows in the window's 32-bit format, kept from paint to paint, and the
    // inset picture's.
    QImage m_pictureRows;
    QImage m_insetRows;
    // The video area's surface, filled black and drawn afresh at every paint.
    CBitmap m_videoSurface;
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
    // The data set reads through the card reader to its last moment (its recording closes when it
    // goes), so the reader is made first and goes last.
    CCardReader m_cardReader;
    CPlayData m_data;
    CProgressJobOwner<CPlayData> m_dataJob{m_data};
    // The sound output of the open recording and the recording as the transport drives it; the
    // player reads the data set, so it goes first.
    CAudioPlayer m_audio;
    CPlayDataModel m_playModel{m_data, m_audio};
    // The 3D views of static 1011 and 1063, the camera geometry, the graphs and the lamp panels.
    CD3DView m_mainView;
    CD3DView m_secondView;
    CViewGeometry m_geometry;
    CGraphPanel m_graph;
    CExtVIWBCtrl m_lampsIwb;
    CExtVNWBCtrl m_lampsNwb;
    CExtVGinCtrl m_lampsGin;
    CExtVRBBCtrl m_lampsRbb;
    // The detached camera windows of the main and the second camera, null while closed.
    CAWViewDLG* m_pMainCameraWnd = nullptr;
    CAWViewDLG* m_pSubCameraWnd = nullptr;
    // Detached windows whose window has gone. This window made them and frees them where none of
    // their handlers can be running: when the next one opens, and when this window goes.
    std::vector<std::unique_ptr<CAWViewDLG>> m_closedCameraWnds;
    // The handler of failed card reads in commands that this window replaced while it lives.
    CommandFaultHandler m_previousFaultHandler;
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
    BYTE m_nListType = 0;
    // The video area's screen mode (views/screen_modes.h).
    BYTE m_screenMode = 1;
    BYTE m_nScreenDisplayMode = 0;
    BYTE m_nSubPictureCorner = 0;
    BYTE m_nMouseMode = 0x81;
    BYTE m_bSpeedSource = 0;
    BYTE m_bPreferredSpeedSource = 0;
    BYTE m_bKnots = 0;
    BYTE m_nMapFlags = 1;
    BYTE m_bInternet = 0;
    BYTE m_bWebView = 0;
    BYTE m_nCameraTypes = 0;
    int m_nVolume = 33;
    BYTE m_bMute = 0;
    BYTE m_nPaneState = 0;
    DWORD m_dwTriggerMask = 0xFFFFFFFF;
    BYTE m_nSortOrders = 0;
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

    // View state of the commands: NIGHT mode, the separate windows' start frame, the gestures of
    // the mouse (press point, base angle, rubber band, circle guide), the speed search's hits and
    // the search list's sort column.
    BYTE m_bNightMode = 0;
    long long m_llWindowFrame = 0;
    std::array<std::array<int, 2>, 2> m_windowPos{};
    CPoint m_ptPress;
    int m_nBaseAngle = 0;
    CRect m_rcBand;
    CPoint m_ptGuide;
    CPoint m_ptGuideLast;
    // Where the circle guide stands: the cursor of its last redraw, none before the first.
    std::optional<CPoint> m_guideShown;
    int m_nGuideMoves = 0;
    std::vector<CTime> m_searchTimes;
    int m_nSearchSortColumn = 0;
    std::unique_ptr<CPlayDataViewSource> m_pViewSource;

    // Playback state. The frame clock's thread reads and writes the atomics; everything else it
    // reads (screen layout, camera row, list type, format) changes only while no step runs or
    // under the step lock.
    RecordingFormat m_format;
    BYTE m_nVideoKind = 0;
    BYTE m_nReplayState = 0;
    BYTE m_bCurrentCameraRow = 0;
    BYTE m_bPictureSwap = 0;
    // Tiles of the 16-split before the current frame's.
    BYTE m_nTilePosition = 8;
    std::vector<WORD> m_playListRecords;
    // The count last chosen in the extraction dialog.
    WORD m_nExtractCount = 30;
    std::atomic<BYTE> m_playMode{0};
    std::atomic<DWORD> m_currentFrame{0};
    std::atomic<DWORD> m_audioFrame{0};
    std::atomic<BYTE> m_seekPending{0};
    // Where the last play or step stopped at frames the card could not give, and the way it went
    // (0: none): a new press the same way from that frame passes them (PassToldUnreadable).
    std::atomic<DWORD> m_toldUnreadableFrame{0};
    std::atomic<int> m_toldUnreadableDirection{0};
    std::atomic<BYTE> m_needsRedecode{0};
    // The frame whose picture the running clock shows: fast and reverse play move the counter past
    // frames they do not decode, and a frame the card cannot give stops the clock here. Set before
    // the clock starts; the clock's thread alone changes it then.
    DWORD m_pictureFrame = 0;
    std::atomic<BYTE> m_frameStepBusy{0};
    // Set on the window's thread while a job dialog has the data set (RunWithDataSetLent).
    bool m_bDataSetLent = false;
    // The decoder's notice that it indexed every sample came while the data set was lent.
    bool m_bGraphCompleteDeferred = false;
    // Non-zero while the frame timer runs: the serial of its start.
    std::atomic<UINT> m_frameTimerId{0};
    std::atomic<bool> m_repaintPosted{false};
    UINT m_nTimerSerial = 0;
    UINT m_nTimerPeriod = 0;
    // The frame clock's start and the periods since then that its ticks have stepped; the timer's
    // thread alone uses them while the clock runs.
    std::chrono::steady_clock::time_point m_frameClockStart;
    std::uint64_t m_framePeriodsStepped = 0;
    FrameTimerProc m_timerProc = FrameTimerProc::None;
    // Held by a frame step for its whole tick, by the paint while it reads the pictures and values,
    // and by the commands that change what a step reads while playback runs.
    std::recursive_timed_mutex m_stepLock;
    std::chrono::milliseconds m_stepWaitBound{30000};
    // Last, so that it goes first: its callback uses everything above.
    CFrameTimer m_frameTimer;
};
