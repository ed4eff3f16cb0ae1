/*
 * Builds the main window and puts it into its state without a recording: control places, fonts,
 * tooltips, start texts, and the message map that leads buttons, menu commands and posted messages
 * to their handlers. The constructor starts the check of the map host, OnInitDialog works through
 * the start in a fixed order, and OnDestroy stops playback before it saves. Many texts live in
 * members that DoDataExchange copies to the controls. m_settings carries the stored values through
 * the run: ApplySettings spreads them over the members and WriteSettings collects them again.
 */
#include "app/pexorin_mfc_dlg.h"

#include "app/commands/graph_rules.h"
#include "app/commands/paint_rules.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/record_list_columns.h"
#include "app/settings_folder.h"
#include "platform/core/app_messages.h"
#include "platform/core/text_file.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/documents_folder.h"
#include "platform/ui/edit.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/qt_text.h"
#include "platform/web/map_host_address.h"
#include "settings/families/family_cfg_dialogs.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

using namespace mainwnd;

namespace {

// Placeholders for the time, latitude and longitude fields while no recording supplies values.
// SetInitialTexts puts them into members and ShowNoRecordingTexts writes them straight to the
// controls, so both show the same. They are UTF-8 and pass through J before they reach a control.
constexpr const char* kNoTime = "----.--.-- [―] --:--:--";
constexpr const char* kNoLatitude = " --°--'--.--\" ";
constexpr const char* kNoLongitude = "---°--'--.--\" ";

// Tooltips in the order the window adds them.
struct Tip {
    // The control that gets the tip; AddTooltips passes over an id that the dialog does not have.
    int id;
    const char* text;
};
constexpr Tip kTooltips[] = {
    {8000, "データフォルダを指定"},
    {8001, "周囲カメラ表示変更"},
    {8002, "静止画変換"},
    {8003, "印刷"},
    {8004, "動画変換"},
    {8005, "バックアップ"},
    {8006, "ログデータ変換"},
    {8007, "レポート表示"},
    {8008, "記録設定"},
    {8009, "ホームページ"},
    {4010, "早戻し"},
    {4011, "前コマ"},
    {4012, "逆再生"},
    {4013, "停止"},
    {4014, "再生"},
    {4015, "次コマ"},
    {4016, "早送り"},
    {3000, "1画面表示"},
    {3001, "16分割表示"},
    {3010, "カメラ2移動(左上)"},
    {3011, "カメラ2移動(右上)"},
    {3012, "カメラ2移動(左下)"},
    {3013, "カメラ1⇔2表示切替"},
    {3020, "魚眼表示"},
    {3021, "拡大フラット表示"},
    {3022, "パノラマ表示"},
    {3023, "リング型表示"},
    {3024, "ドーム型表示"},
    {3034, "180°VRパノラマ表示"},
    {3025, "1画面表示"},
    {3030, "魚眼表示"},
    {3031, "拡大フラット表示"},
    {3032, "2画面表示"},
    {3033, "180°VRパノラマ表示"},
    {8016, "別ウィンドウで表示"},
    {1185, "NIGHTモード"},
    {1189, "NIGHTモード"},
    {5020, "グラフ拡大"},
    {5021, "グラフ標準"},
    {5022, "グラフ縮小"},
    {6020, "検索"},
    {1002, "最小化"},
    {1003, "終了"},
};

// The fonts of the start-up, by the controls they go to.
struct FontPlan {
    int height;
    int weight;
    BYTE charSet;
    BYTE quality;
    BYTE pitch;
    const char* face;
    // The list does not own its ids but refers to an array. For the rows of kStartFonts that array
    // lives as long as the table; a FontPlan filled inside a function and copied out would refer
    // to an array that is gone.
    std::initializer_list<int> controls;
};

constexpr const char* kUiGothic = "MS UI Gothic";
constexpr const char* kGothic = "MS ゴシック";

// CreateFonts numbers the rows from 0 and keeps each font in m_fonts under its row's number, here
// 0 to 15. Moving a row therefore moves its font to another key. No control stands in two rows, so
// the order does not decide which font a control ends up with.
const FontPlan kStartFonts[] = {
    {10, FW_BOLD, ANSI_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kUiGothic, {5010, 5011, 5012, 5013, 5014}},
    {12, FW_BOLD, ANSI_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kUiGothic, {6120, 6121, 6122, 6123, 6124}},
    {10,
     FW_BOLD,
     ANSI_CHARSET,
     ANTIALIASED_QUALITY,
     FIXED_PITCH,
     kUiGothic,
     {5015, 5016, 5017, 5018, 5019, 6125, 6126, 6127, 6128, 6129}},
    {12,
     FW_BOLD,
     ANSI_CHARSET,
     ANTIALIASED_QUALITY,
     FIXED_PITCH,
     kUiGothic,
     {5030, 5031, 5032, 6110, 6111, 6112}},
    {19, FW_BOLD, ANSI_CHARSET, ANTIALIASED_QUALITY, DEFAULT_PITCH, kUiGothic, {1030}},
    {20, FW_BOLD, ANSI_CHARSET, ANTIALIASED_QUALITY, DEFAULT_PITCH, kUiGothic, {1031}},
    {36, FW_NORMAL, ANSI_CHARSET, ANTIALIASED_QUALITY, DEFAULT_PITCH, kUiGothic, {2010}},
    {26, FW_NORMAL, ANSI_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kUiGothic, {2020, 2021, 2022}},
    {20, FW_NORMAL, ANSI_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kUiGothic, {2030, 2031, 2032, 2034}},
    {18, FW_NORMAL, ANSI_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kUiGothic, {2023, 2024, 2025, 2026}},
    {17, FW_BOLD, SHIFTJIS_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kGothic, {2033, 2035}},
    {18, FW_BOLD, SHIFTJIS_CHARSET, ANTIALIASED_QUALITY, FIXED_PITCH, kGothic, {2040, 2041}},
    {12, FW_BOLD, ANSI_CHARSET, PROOF_QUALITY, DEFAULT_PITCH, kUiGothic, {6200, 6201, 6202, 6203, 6204}},
    {14,
     FW_NORMAL,
     SHIFTJIS_CHARSET,
     PROOF_QUALITY,
     DEFAULT_PITCH,
     kUiGothic,
     {1080, 6500, 6501, 6510, 6511, 6512}},
    {16, FW_BOLD, SHIFTJIS_CHARSET, ANTIALIASED_QUALITY, DEFAULT_PITCH, kUiGothic, {1090, 1100}},
    {13,
     FW_BOLD,
     SHIFTJIS_CHARSET,
     PROOF_QUALITY,
     FIXED_PITCH,
     kGothic,
     {6140, 6141, 6142, 6143, 6144, 6145}},
};

// Lets go of the font the object holds before it makes the new one, so the same CFont can be
// filled again. The face name is UTF-8 and is converted here, so callers pass the plain constant.
// The result of CreateFont is handed back for callers that want to test it.
BOOL MakeFont(CFont& font, int height, int weight, BYTE charSet, BYTE quality, BYTE pitch, const char* face) {
    font.DeleteObject();
    return font.CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, quality, pitch, J(face));
}

} // namespace

// A button and a menu command that do the same share one handler: 4014 and 350 both reach
// OnBnClickedPlay. Where the two differ, each has its own, as 3000 and 310 do. Each model command
// from 400 to 455 listed here has a handler of its own, and the numbers have gaps, so a new model
// needs its own line. The kMsg entries bring back work that was posted to the window, such as the
// result of the map host check.
BEGIN_MESSAGE_MAP(CPexorin_MFCDlg, CDialog)
ON_WM_DESTROY()
ON_WM_PAINT()
ON_MESSAGE(CPexorin_MFCDlg::kMsgReachabilityChecked, &CPexorin_MFCDlg::OnReachabilityChecked)
ON_MESSAGE(kMsgVolumeSlider, &CPexorin_MFCDlg::OnVolumeChanged)
ON_BN_CLICKED(1002, &CPexorin_MFCDlg::OnBnClickedMinimize)
ON_COMMAND(306, &CPexorin_MFCDlg::OnBnClickedExit)
ON_BN_CLICKED(1070, &CPexorin_MFCDlg::OnBnClickedLoad)
ON_BN_CLICKED(1071, &CPexorin_MFCDlg::OnBnClickedClose)
ON_COMMAND(304, &CPexorin_MFCDlg::OnBnClickedClose)
ON_COMMAND(301, &CPexorin_MFCDlg::OnMenuEventList)
ON_COMMAND(302, &CPexorin_MFCDlg::OnMenuContinuousList)
ON_COMMAND(303, &CPexorin_MFCDlg::OnMenuHistoryList)
ON_BN_CLICKED(7000, &CPexorin_MFCDlg::OnBnClickedFileMenu)
ON_BN_CLICKED(7002, &CPexorin_MFCDlg::OnBnClickedPlayMenu)
ON_BN_CLICKED(4014, &CPexorin_MFCDlg::OnBnClickedPlay)
ON_COMMAND(350, &CPexorin_MFCDlg::OnBnClickedPlay)
ON_BN_CLICKED(4016, &CPexorin_MFCDlg::OnBnClickedFastForward)
ON_COMMAND(351, &CPexorin_MFCDlg::OnBnClickedFastForward)
ON_BN_CLICKED(4015, &CPexorin_MFCDlg::OnBnClickedNextFrame)
ON_COMMAND(352, &CPexorin_MFCDlg::OnBnClickedNextFrame)
ON_BN_CLICKED(4012, &CPexorin_MFCDlg::OnBnClickedReversePlay)
ON_COMMAND(353, &CPexorin_MFCDlg::OnBnClickedReversePlay)
ON_BN_CLICKED(4011, &CPexorin_MFCDlg::OnBnClickedPrevFrame)
ON_COMMAND(354, &CPexorin_MFCDlg::OnBnClickedPrevFrame)
ON_BN_CLICKED(4010, &CPexorin_MFCDlg::OnBnClickedRewind)
ON_COMMAND(355, &CPexorin_MFCDlg::OnBnClickedRewind)
ON_BN_CLICKED(4013, &CPexorin_MFCDlg::OnBnClickedStop)
ON_COMMAND(356, &CPexorin_MFCDlg::OnBnClickedStop)
ON_COMMAND(360, &CPexorin_MFCDlg::OnVolumeDown)
ON_COMMAND(361, &CPexorin_MFCDlg::OnVolumeUp)
ON_COMMAND(362, &CPexorin_MFCDlg::OnBnClickedMute)
ON_BN_CLICKED(1024, &CPexorin_MFCDlg::OnBnClickedTriggerDisplay)
ON_BN_CLICKED(1072, &CPexorin_MFCDlg::OnBnClickedSort)
ON_LBN_SELCHANGE(1090, &CPexorin_MFCDlg::OnLbnSelchangePlayList)
ON_LBN_SELCHANGE(1100, &CPexorin_MFCDlg::OnLbnSelchangeTriggerList)
ON_NOTIFY(LVN_ITEMCHANGED, 6010, &CPexorin_MFCDlg::OnLvnItemchangedSearchList)
ON_WM_VSCROLL()
ON_MESSAGE(kMsgSliderButton, &CPexorin_MFCDlg::OnSliderSeek)
ON_MESSAGE(kMsgSliderAtEnd, &CPexorin_MFCDlg::OnSliderAtEnd)
ON_MESSAGE(kMsgGraphSamplesLoaded, &CPexorin_MFCDlg::OnGraphSamplesLoaded)
ON_MESSAGE(kMsgGraphSamplesComplete, &CPexorin_MFCDlg::OnGraphSamplesComplete)
ON_MESSAGE(kMsgAudioReady, &CPexorin_MFCDlg::OnAudioStreamEnd)
ON_MESSAGE(CPexorin_MFCDlg::kMsgFrameStepped, &CPexorin_MFCDlg::OnFrameStepped)
ON_MESSAGE(CPexorin_MFCDlg::kMsgPlaybackEnded, &CPexorin_MFCDlg::OnPlaybackEnded)
ON_BN_CLICKED(1003, &CPexorin_MFCDlg::OnBnClickedExit)
ON_BN_CLICKED(4000, &CPexorin_MFCDlg::OnBnClickedMute)
ON_BN_CLICKED(7003, &CPexorin_MFCDlg::OnBnClickedToolMenu)
ON_WM_TIMER()
ON_BN_CLICKED(8000, &CPexorin_MFCDlg::OnBnClickedOpenDataFolder)
ON_COMMAND(300, &CPexorin_MFCDlg::OnBnClickedOpenDataFolder)
ON_COMMAND(307, &CPexorin_MFCDlg::OnCloseDataFolder)
ON_BN_CLICKED(8005, &CPexorin_MFCDlg::OnBnClickedBackup)
ON_COMMAND(375, &CPexorin_MFCDlg::OnBnClickedBackup)
ON_MESSAGE(CPexorin_MFCDlg::kMsgOpenStartSource, &CPexorin_MFCDlg::OnOpenStartSource)
ON_MESSAGE(kMsgMediaRemoved, &CPexorin_MFCDlg::OnMediaRemoved)
ON_MESSAGE(kMsgSourceLost, &CPexorin_MFCDlg::OnNetworkDriveLost)
ON_MESSAGE(kMsgSuppressRemovedNotice, &CPexorin_MFCDlg::OnSuppressCardRemovedNotice)
ON_COMMAND(370, &CPexorin_MFCDlg::OnSdCardFormat)
ON_BN_CLICKED(8008, &CPexorin_MFCDlg::OnBnClickedRecordingSettings)
ON_COMMAND(371, &CPexorin_MFCDlg::OnBnClickedRecordingSettings)
ON_BN_CLICKED(8006, &CPexorin_MFCDlg::OnBnClickedLogConvert)
ON_COMMAND(374, &CPexorin_MFCDlg::OnBnClickedLogConvert)
ON_BN_CLICKED(8002, &CPexorin_MFCDlg::OnBnClickedStillConvert)
ON_COMMAND(373, &CPexorin_MFCDlg::OnBnClickedStillConvert)
ON_BN_CLICKED(1074, &CPexorin_MFCDlg::OnBnClickedExtract)
ON_BN_CLICKED(1075, &CPexorin_MFCDlg::OnBnClickedBatchConvert)
ON_BN_CLICKED(8003, &CPexorin_MFCDlg::OnBnClickedPrint)
ON_COMMAND(305, &CPexorin_MFCDlg::OnBnClickedPrint)
ON_BN_CLICKED(8004, &CPexorin_MFCDlg::OnBnClickedMovieConvert)
ON_COMMAND(372, &CPexorin_MFCDlg::OnBnClickedMovieConvert)
ON_BN_CLICKED(8007, &CPexorin_MFCDlg::OnBnClickedReport)
ON_COMMAND(377, &CPexorin_MFCDlg::OnBnClickedReport)
ON_BN_CLICKED(7004, &CPexorin_MFCDlg::OnBnClickedInfoMenu)
ON_COMMAND(390, &CPexorin_MFCDlg::OnVersionInfo)
ON_BN_CLICKED(8009, &CPexorin_MFCDlg::OnBnClickedHomePage)
ON_COMMAND(391, &CPexorin_MFCDlg::OnBnClickedHomePage)
ON_COMMAND(392, &CPexorin_MFCDlg::OnMapTermsOfUse)
ON_COMMAND(393, &CPexorin_MFCDlg::OnMapPrivacyPolicy)
ON_BN_CLICKED(1020, &CPexorin_MFCDlg::OnBnClickedContinuousList)
ON_BN_CLICKED(1021, &CPexorin_MFCDlg::OnBnClickedEventList)
ON_BN_CLICKED(1022, &CPexorin_MFCDlg::OnBnClickedHistoryList)
ON_BN_CLICKED(1110, &CPexorin_MFCDlg::OnBnClickedSelectAll)
ON_BN_CLICKED(1111, &CPexorin_MFCDlg::OnBnClickedClearSelection)
ON_NOTIFY(LVN_COLUMNCLICK, 1080, &CPexorin_MFCDlg::OnLvnColumnclickFileList)
ON_COMMAND(400, &CPexorin_MFCDlg::OnModelZMQ15)
ON_COMMAND(401, &CPexorin_MFCDlg::OnModelZMQ16)
ON_COMMAND(402, &CPexorin_MFCDlg::OnModelVT17)
ON_COMMAND(403, &CPexorin_MFCDlg::OnModelVT18)
ON_COMMAND(404, &CPexorin_MFCDlg::OnModelVT19)
ON_COMMAND(405, &CPexorin_MFCDlg::OnModelVT20)
ON_COMMAND(406, &CPexorin_MFCDlg::OnModelVT21)
ON_COMMAND(407, &CPexorin_MFCDlg::OnModelVT23)
ON_COMMAND(408, &CPexorin_MFCDlg::OnModelVT24)
ON_COMMAND(409, &CPexorin_MFCDlg::OnModelVT25)
ON_COMMAND(410, &CPexorin_MFCDlg::OnModelVT26)
ON_COMMAND(411, &CPexorin_MFCDlg::OnModelVT05)
ON_COMMAND(412, &CPexorin_MFCDlg::OnModelVT06)
ON_COMMAND(413, &CPexorin_MFCDlg::OnModelVT07)
ON_COMMAND(414, &CPexorin_MFCDlg::OnModelVT08)
ON_COMMAND(415, &CPexorin_MFCDlg::OnModelVT13)
ON_COMMAND(416, &CPexorin_MFCDlg::OnModelVT14)
ON_COMMAND(417, &CPexorin_MFCDlg::OnModelPX22)
ON_COMMAND(418, &CPexorin_MFCDlg::OnModelVT27)
ON_COMMAND(419, &CPexorin_MFCDlg::OnModelVT28)
ON_COMMAND(420, &CPexorin_MFCDlg::OnModelVT29)
ON_COMMAND(421, &CPexorin_MFCDlg::OnModelVT30)
ON_COMMAND(422, &CPexorin_MFCDlg::OnModelWLM31)
ON_COMMAND(423, &CPexorin_MFCDlg::OnModelPX32)
ON_COMMAND(424, &CPexorin_MFCDlg::OnModelPX33)
ON_COMMAND(425, &CPexorin_MFCDlg::OnModelWLM34)
ON_COMMAND(426, &CPexorin_MFCDlg::OnModelVT38)
ON_COMMAND(428, &CPexorin_MFCDlg::OnModelJX35)
ON_COMMAND(429, &CPexorin_MFCDlg::OnModelJX45)
ON_COMMAND(435, &CPexorin_MFCDlg::OnModelRK43)
ON_COMMAND(438, &CPexorin_MFCDlg::OnModelVT51)
ON_COMMAND(441, &CPexorin_MFCDlg::OnModelHW48)
ON_COMMAND(442, &CPexorin_MFCDlg::OnModelJX49)
ON_COMMAND(443, &CPexorin_MFCDlg::OnModelWLM52)
ON_COMMAND(444, &CPexorin_MFCDlg::OnModelWLM53)
ON_COMMAND(445, &CPexorin_MFCDlg::OnModelVT54)
ON_COMMAND(446, &CPexorin_MFCDlg::OnModelVT55)
ON_COMMAND(447, &CPexorin_MFCDlg::OnModelVT56)
ON_COMMAND(449, &CPexorin_MFCDlg::OnModelVT58)
ON_COMMAND(450, &CPexorin_MFCDlg::OnModelVT59)
ON_COMMAND(451, &CPexorin_MFCDlg::OnModelGNT60)
ON_COMMAND(453, &CPexorin_MFCDlg::OnModelWLM62)
ON_COMMAND(454, &CPexorin_MFCDlg::OnModelWLM63)
ON_COMMAND(455, &CPexorin_MFCDlg::OnModelJX64)
// Screen layouts, tiles, NIGHT mode, separate windows, the display button and menu.
ON_BN_CLICKED(3000, &CPexorin_MFCDlg::OnBnClickedSingle)
ON_COMMAND(310, &CPexorin_MFCDlg::OnViewSingleScreen)
ON_BN_CLICKED(3001, &CPexorin_MFCDlg::OnBnClicked16Split)
ON_COMMAND(311, &CPexorin_MFCDlg::OnBnClicked16Split)
ON_COMMAND(312, &CPexorin_MFCDlg::OnViewMultiCamera)
ON_COMMAND(531, &CPexorin_MFCDlg::OnViewMultiCamera)
ON_COMMAND(313, &CPexorin_MFCDlg::OnViewMultiCameraSeparate)
ON_BN_CLICKED(3025, &CPexorin_MFCDlg::OnBnClickedSingleMultiToggle)
ON_BN_CLICKED(3010, &CPexorin_MFCDlg::OnBnClickedTileTopLeft)
ON_BN_CLICKED(3011, &CPexorin_MFCDlg::OnBnClickedTileTopRight)
ON_BN_CLICKED(3012, &CPexorin_MFCDlg::OnBnClickedTileBottomLeft)
ON_BN_CLICKED(3013, &CPexorin_MFCDlg::OnBnClickedTileBottomRight)
ON_BN_CLICKED(1185, &CPexorin_MFCDlg::OnBnClickedNightMode)
ON_BN_CLICKED(1189, &CPexorin_MFCDlg::OnBnClickedNightMode)
ON_COMMAND(517, &CPexorin_MFCDlg::OnBnClickedNightMode)
ON_BN_CLICKED(8016, &CPexorin_MFCDlg::OnBnClickedSeparateWindow)
ON_COMMAND(314, &CPexorin_MFCDlg::OnBnClickedSeparateWindow)
ON_COMMAND(516, &CPexorin_MFCDlg::OnBnClickedSeparateWindow)
ON_BN_CLICKED(8001, &CPexorin_MFCDlg::OnBnClickedDisplayMode)
ON_BN_CLICKED(7001, &CPexorin_MFCDlg::OnBnClickedViewMenu)
// Projections.
ON_COMMAND(340, &CPexorin_MFCDlg::OnBnClickedFisheye)
ON_BN_CLICKED(3020, &CPexorin_MFCDlg::OnBnClickedFisheye)
ON_BN_CLICKED(3030, &CPexorin_MFCDlg::OnBnClickedFisheye)
ON_COMMAND(341, &CPexorin_MFCDlg::OnBnClickedFlat)
ON_BN_CLICKED(3021, &CPexorin_MFCDlg::OnBnClickedFlat)
ON_BN_CLICKED(3031, &CPexorin_MFCDlg::OnBnClickedFlat)
ON_COMMAND(342, &CPexorin_MFCDlg::OnBnClickedPanorama)
ON_BN_CLICKED(3022, &CPexorin_MFCDlg::OnBnClickedPanorama)
ON_BN_CLICKED(3032, &CPexorin_MFCDlg::OnBnClickedPanorama)
ON_COMMAND(343, &CPexorin_MFCDlg::OnBnClickedRing)
ON_BN_CLICKED(3023, &CPexorin_MFCDlg::OnBnClickedRing)
ON_COMMAND(344, &CPexorin_MFCDlg::OnBnClickedDome)
ON_BN_CLICKED(3024, &CPexorin_MFCDlg::OnBnClickedDome)
ON_BN_CLICKED(3033, &CPexorin_MFCDlg::OnBnClickedDome)
ON_COMMAND(345, &CPexorin_MFCDlg::OnBnClickedVRPanorama)
ON_BN_CLICKED(3034, &CPexorin_MFCDlg::OnBnClickedVRPanorama)
ON_COMMAND(555, &CPexorin_MFCDlg::OnCameraFisheye)
ON_COMMAND(556, &CPexorin_MFCDlg::OnCameraFlat)
ON_COMMAND(557, &CPexorin_MFCDlg::OnCameraPanorama)
ON_COMMAND(558, &CPexorin_MFCDlg::OnCameraRing)
ON_COMMAND(559, &CPexorin_MFCDlg::OnCameraDome)
ON_COMMAND(560, &CPexorin_MFCDlg::OnCameraVRPanorama)
// Picture commands.
ON_COMMAND(501, &CPexorin_MFCDlg::OnImageReset)
ON_COMMAND(502, &CPexorin_MFCDlg::OnImageZoomRangeMode)
ON_COMMAND(522, &CPexorin_MFCDlg::OnImageZoomRangeMode)
ON_COMMAND(503, &CPexorin_MFCDlg::OnImageMoveMode)
ON_COMMAND(523, &CPexorin_MFCDlg::OnImageMoveMode)
ON_COMMAND(504, &CPexorin_MFCDlg::OnImageRotateMode)
ON_COMMAND(505, &CPexorin_MFCDlg::OnImageMirror)
ON_COMMAND(506, &CPexorin_MFCDlg::OnImageFlip)
ON_COMMAND(507, &CPexorin_MFCDlg::OnImageFrontBackFlip)
ON_COMMAND(508, &CPexorin_MFCDlg::OnImageEnlarge)
ON_COMMAND(509, &CPexorin_MFCDlg::OnImageShrink)
ON_COMMAND(510, &CPexorin_MFCDlg::OnImageRotateClockwise)
ON_COMMAND(511, &CPexorin_MFCDlg::OnImageRotateCounterclockwise)
ON_COMMAND(512, &CPexorin_MFCDlg::OnSurroundMoveMode)
ON_COMMAND(513, &CPexorin_MFCDlg::OnSurroundSizeMode)
ON_COMMAND(514, &CPexorin_MFCDlg::OnSurroundReset)
ON_COMMAND(521, &CPexorin_MFCDlg::OnImage2Reset)
ON_COMMAND(524, &CPexorin_MFCDlg::OnImage2RotateMode)
ON_COMMAND(525, &CPexorin_MFCDlg::OnImage2Mirror)
ON_COMMAND(526, &CPexorin_MFCDlg::OnImage2Flip)
ON_COMMAND(527, &CPexorin_MFCDlg::OnImage2Enlarge)
ON_COMMAND(528, &CPexorin_MFCDlg::OnImage2Shrink)
ON_COMMAND(529, &CPexorin_MFCDlg::OnImage2RotateClockwise)
ON_COMMAND(530, &CPexorin_MFCDlg::OnImage2RotateCounterclockwise)
// The mouse and the direction buttons.
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_BN_CLICKED(1180, &CPexorin_MFCDlg::OnBnClickedUp)
ON_BN_CLICKED(1181, &CPexorin_MFCDlg::OnBnClickedDown)
ON_BN_CLICKED(1182, &CPexorin_MFCDlg::OnBnClickedLeft)
ON_BN_CLICKED(1183, &CPexorin_MFCDlg::OnBnClickedRight)
// Graphs, the speed search, the speed source and the map.
ON_BN_CLICKED(5020, &CPexorin_MFCDlg::OnBnClickedGScaleUp)
ON_BN_CLICKED(5021, &CPexorin_MFCDlg::OnBnClickedGScaleStandard)
ON_COMMAND(331, &CPexorin_MFCDlg::OnBnClickedGScaleStandard)
ON_BN_CLICKED(5022, &CPexorin_MFCDlg::OnBnClickedGScaleDown)
ON_COMMAND(330, &CPexorin_MFCDlg::OnGScaleEnlarge)
ON_COMMAND(332, &CPexorin_MFCDlg::OnGScaleReduce1)
ON_COMMAND(333, &CPexorin_MFCDlg::OnGScaleReduce2)
ON_STN_CLICKED(5000, &CPexorin_MFCDlg::OnStnClickedGraphPane)
ON_STN_CLICKED(6100, &CPexorin_MFCDlg::OnStnClickedLogGraphPane)
ON_BN_CLICKED(6020, &CPexorin_MFCDlg::OnBnClickedSearch)
ON_NOTIFY(LVN_COLUMNCLICK, 6010, &CPexorin_MFCDlg::OnLvnColumnclickSearchList)
ON_COMMAND(380, &CPexorin_MFCDlg::OnSpeedSourceGps)
ON_COMMAND(381, &CPexorin_MFCDlg::OnSpeedSourcePulse)
ON_COMMAND(384, &CPexorin_MFCDlg::OnSpeedUnitKnot)
ON_COMMAND(382, &CPexorin_MFCDlg::OnMapShow)
ON_COMMAND(383, &CPexorin_MFCDlg::OnMapHide)
END_MESSAGE_MAP()

CPexorin_MFCDlg::CPexorin_MFCDlg(CWnd* pParent) : CDialog(IDD, pParent) {
    // A card read that fails inside a dialog a command opened ends that dialog's command with the
    // message for a card that cannot be used; the dialog and this window stay.
    m_previousFaultHandler = SetCommandFaultHandler(
        [this](CWnd&, const std::exception&) { ShowErrorBox(J("有効なSDカードではありません。")); });
    // Start values in the order of the controls: upper half, top, lower half, bottom. They hold
    // until SetAxisLabelsForScale puts in the labels of the stored graph scale.
    m_strAxisLabel = {"1.0", "2.0", "-1.0", "-2.0"};
    m_strRateLabel = {" 360", " 720", "-360", "-720"};
    m_strCaption = "Corvane";
    m_brushPanel.CreateSolidBrush(kPanelColour);
    m_brushTitle.CreateSolidBrush(kTitleColour);
    m_brushList.CreateSolidBrush(kListColour);
    m_brushFrame.CreateSolidBrush(kFrameColour);
    m_brushHollow.CreateSolidBrush(kFrameColour);
    m_brushHollow.hollow = true;
    SetSystemRoots(SystemRoots{});
    // The settings command opens the format-block families' dialogs through the factory.
    RegisterFamilyCfgDialogs();
    // The map is offered only when the tile host answers; the check runs on a worker so that a
    // slow network never holds up the window. pcvc.ini may name another tile host than the public one.
    SetMapHostSetting(QString::fromStdString(ReadMapTileHost(ProgramSettingsFolder())));
    // The answer is collected in OnInitDialog: at once if the check has finished by then,
    // otherwise through kMsgReachabilityChecked. The host setting is made before the start so that
    // it is in place when the worker begins.
    m_reachability.Start();
}

CPexorin_MFCDlg::~CPexorin_MFCDlg() {
    // The clock's callback uses the whole window: it stops before anything of it goes.
    m_frameTimer.Kill();
    // The detached windows point into this window's views and pictures: they go first.
    DropSeparateWindows();
    m_closedCameraWnds.clear();
    // The handler installed by the constructor captures this, so the earlier one has to be back
    // before the object is gone. Otherwise a later command fault would call into a destroyed
    // window.
    SetCommandFaultHandler(std::move(m_previousFaultHandler));
}

// Ties the control members to their controls and moves values between members and controls. The
// loops address a control as a first id plus an index, so the ids of each such run must stay
// consecutive and in the order of the array. Renumbering one control in a run would tie a member
// to the wrong one.
void CPexorin_MFCDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 5; ++i) {
        DDX_Control(pDX, kFileMenu + i, m_btnTabMenu[i]);
    }
    for (int i = 0; i < 10; ++i) {
        DDX_Control(pDX, kOpenFolder + i, m_btnTool[i]);
    }
    DDX_Control(pDX, kSeparateWindow, m_btnSeparateWindow);
    DDX_Control(pDX, kLoad, m_btnLoad);
    DDX_Control(pDX, kClose, m_btnClose);
    DDX_Control(pDX, kSort, m_btnSort);
    DDX_Control(pDX, kPlayListButton, m_btnPlayList);
    DDX_Control(pDX, kExtract, m_btnExtract);
    DDX_Control(pDX, kBatchConvert, m_btnBatchConvert);
    DDX_Control(pDX, kSelectAll, m_btnSelectAll);
    DDX_Control(pDX, kDeselectAll, m_btnDeselectAll);
    // The transport buttons are split over two arrays: the two frame steps and the stop are here,
    // and the four running directions are in m_btnPlayTransport below. Their ids are named one by
    // one because neither array is filled from a run of ids.
    DDX_Control(pDX, kPreviousFrame, m_btnTransport[0]);
    DDX_Control(pDX, kPause, m_btnTransport[1]);
    DDX_Control(pDX, kNextFrame, m_btnTransport[2]);
    for (int i = 0; i < 3; ++i) {
        DDX_Control(pDX, kGraphEnlarge + i, m_btnGraphScale[i]);
        DDX_Control(pDX, kContinuousTab + i, m_tabListKind[i]);
    }
    DDX_Control(pDX, kSearch, m_btnSearch);
    DDX_Control(pDX, kMinimize, m_btnMinimize);
    DDX_Control(pDX, kExit, m_btnExit);
    DDX_Control(pDX, kSingle, m_tabSingle);
    DDX_Control(pDX, kSplit16, m_tabSplit16);
    for (int i = 0; i < 4; ++i) {
        DDX_Control(pDX, kQuadrantUpperLeft + i, m_tabQuadrant[i]);
        DDX_Control(pDX, kWideFisheye + i, m_tabWide[i]);
    }
    for (int i = 0; i < 5; ++i) {
        DDX_Control(pDX, kSurroundGlobal + i, m_tabSurround[i]);
    }
    DDX_Control(pDX, kSurroundSwitch, m_tabSurroundSwitch);
    DDX_Control(pDX, kSurroundVrPano, m_tabSurroundVrPano);
    DDX_Control(pDX, kNightMode, m_tabNight[0]);
    DDX_Control(pDX, kNightModeSecond, m_tabNight[1]);
    DDX_Control(pDX, kTriggerDisplay, m_chkTriggerDisplay);
    DDX_Control(pDX, kMute, m_chkMute);
    DDX_Control(pDX, kFastReverse, m_btnPlayTransport[0]);
    DDX_Control(pDX, kReverse, m_btnPlayTransport[1]);
    DDX_Control(pDX, kPlay, m_btnPlayTransport[2]);
    DDX_Control(pDX, kFastForward, m_btnPlayTransport[3]);
    DDX_Control(pDX, kPositionSlider, m_sliderPosition);
    DDX_Control(pDX, kLampsIwb, m_lampsIwb);
    DDX_Control(pDX, kLampsNwb, m_lampsNwb);
    DDX_Control(pDX, kLampsGin, m_lampsGin);
    DDX_Control(pDX, kLampsRbb, m_lampsRbb);
    DDX_Control(pDX, kVolumeSlider, m_sliderVolume);
    DDX_Control(pDX, kFileList, m_listFiles);
    DDX_Control(pDX, kPlayList, m_listPlay);
    DDX_Control(pDX, kTriggerList, m_listTrigger);
    DDX_Control(pDX, kSearchResults, m_listSearch);
    // This order fixes what the indexes of m_spin mean elsewhere: 0 is the speed, 1 to 3 are the
    // accelerations X, Y and Z, and 4 is the rate. SetUpSpinControls gives the ranges and
    // UpdateThresholdTexts reads the positions by these numbers.
    constexpr int kSpins[] = {kSpeedSpin, kAccelXSpin, kAccelYSpin, kAccelZSpin, kRateSpin};
    for (int i = 0; i < 5; ++i) {
        DDX_Control(pDX, kSpins[i], m_spin[i]);
    }
    // The speed edit has no entry here, so an index is one lower than in m_spin:
    // m_editThreshold[0] is acceleration X, whose spin control is m_spin[1].
    constexpr int kThresholdEdits[] = {kAccelXEdit, kAccelYEdit, kAccelZEdit, kRateEdit};
    for (int i = 0; i < 4; ++i) {
        DDX_Control(pDX, kThresholdEdits[i], m_editThreshold[i]);
    }

    // From here on values are exchanged instead of controls being attached. UpdateData(FALSE)
    // writes the members to the controls, and UpdateData(TRUE) reads the controls into the
    // members. A text changed in a control alone is overwritten by the next UpdateData(FALSE), so
    // code that changes such a control should keep its member in step.
    DDX_Text(pDX, kTimeText, m_strTime);
    DDX_Text(pDX, kSpeedRateText, m_strSpeedRate);
    DDX_Text(pDX, kSpeed, m_strSpeed);
    for (int i = 0; i < 3; ++i) {
        DDX_Text(pDX, kAccelX + i, m_strAccel[i]);
        DDX_Text(pDX, kAccelXEdit + i, m_strAccelThreshold[i]);
    }
    DDX_Text(pDX, kLatitude, m_strLatitude);
    DDX_Text(pDX, kLongitude, m_strLongitude);
    for (int i = 0; i < 4; ++i) {
        DDX_Text(pDX, kGraphUpper + i, m_strAxisLabel[i]);
    }
    for (int i = 0; i < 6; ++i) {
        DDX_Text(pDX, kRecordStart + i, m_strRecord[i]);
    }
    DDX_Text(pDX, kSpeedEdit, m_nSpeedThreshold);
    DDX_Text(pDX, kRateEdit, m_strRateThreshold);
    DDX_Check(pDX, kSpeedThresholdCheck, m_nCheckSpeed);
    for (int i = 0; i < 4; ++i) {
        DDX_Check(pDX, kAccelThresholdCheck + i, m_nCheckAccel[i]);
    }
    DDX_Check(pDX, kRateThresholdCheck, m_nCheckRate);
    DDX_LBIndex(pDX, kPlayList, m_nPlaySel);
    DDX_LBIndex(pDX, kTriggerList, m_nTriggerSel);
}

BOOL CPexorin_MFCDlg::OnInitDialog() {
    // The base class runs the first data exchange, which attaches the control members. Nothing
    // that uses a member such as m_listFiles or m_spin may come before it.
    CDialog::OnInitDialog();
    // Has to come before ApplySettings: it sets the window's size and centres it, and a stored
    // position must then win over the centring.
    PlaceControlsAtStart();

    ApplySettings();
    ApplyDefaultOutputFolder();

    SetWindowIcon();
    SetWindowText(m_strCaption);
    if (!CheckDisplay()) {
        // DoModal then answers IDCANCEL and not -1, so InitInstance treats this as a normal end
        // and the exit code stays 0. The rest of the set-up is skipped.
        EndDialog(IDCANCEL);
        return FALSE;
    }

    m_bSourceLoaded = 0;
    SetUpLists();
    m_nListType = 1;
    m_bPlayListActive = 0;
    m_screenMode = kScreenJpeg;

    AddTooltips();
    LoadSkinImages();
    for (CLampPanel* lamps :
         std::initializer_list<CLampPanel*>{&m_lampsIwb, &m_lampsNwb, &m_lampsGin, &m_lampsRbb}) {
        lamps->SetOwnerWnd(this);
        lamps->LoadImages();
    }
    // The graph holds the current scale from now on; WriteSettings asks it for the value instead
    // of keeping a member of its own.
    m_graph.SetScale(m_settings.graphScale);
    // The view the user left turned or flipped comes back with the next recording.
    m_geometry.SetSavedModes(m_settings.savedViewModes);
    m_geometry.SetSavedAngle(m_settings.savedAngle);
    m_geometry.SetSavedCameraAngle(m_settings.savedCameraAngle, 0);
    SetUpSliders();
    SetUpSpinControls();
    SetInitialControlStates();
    // Passing true sets the labels of the history graph as well as those of the normal graph, so
    // both start with the stored scale.
    SetAxisLabelsForScale(m_settings.graphScale, true);
    CreateFonts();
    SetInitialTexts();

    for (int id : {kLogGraph, kLogGraphOverlay1, kLogGraphOverlay2}) {
        ShowItem(id, false);
    }
    // Writes the members to the controls. The axis labels and start texts must be in their members
    // by now, or the exchange would show their earlier contents. The threshold texts follow
    // separately, since UpdateThresholdTexts updates member and control together.
    UpdateData(FALSE);
    MakeFont(m_fontTitle, 15, FW_BOLD, ANSI_CHARSET, PROOF_QUALITY, DEFAULT_PITCH, kUiGothic);
    m_listSearch.SetExtendedStyle(m_listSearch.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    for (int id : {kSearchResults, kSpeedEdit, kRateEdit, kAccelXEdit, kAccelYEdit, kAccelZEdit}) {
        ShowItem(id, false);
    }
    ShowItems(kRecordStart, kRecordSpeed, false);
    ShowItems(kLogTimeLeft, kLogTimeRight, false);
    ShowItems(6120, 6129, false);
    ShowItems(6200, 6204, false);
    UpdateThresholdTexts();

    ShowItem(kSecondPicture, false);
    ShowItem(kSidePane, true);
    m_nPaneState = 0;
    ShowItem(kValuePanel, false);

    m_bWebView = IsWebView2RuntimeInstalled() ? 1 : 0;
    // Result() is empty while the check still runs. In that case the window asks for a message,
    // and OnReachabilityChecked makes the map later; otherwise the CreateMapIfOffered call below
    // already knows the answer. m_bWebView is set first because that call needs both flags.
    if (const std::optional<bool> reachable = m_reachability.Result()) {
        m_bInternet = *reachable ? 1 : 0;
    } else {
        m_reachability.NotifyWhenDone(m_hWnd, kMsgReachabilityChecked);
    }
    // The pane that holds the map stays hidden until a layout shows it.
    ShowItem(kMapHostPane, false);
    CreateMapIfOffered();

    ApplyControlColours();
    UpdateSkinControls();
    ShowNoRecordingTexts();
    m_listFiles.SetFocus();
    if (!m_strStartSource.IsEmpty()) {
        // Posted and not called directly, so that opening the source starts from the message loop,
        // after this method has finished the set-up that opening relies on.
        PostMessage(kMsgOpenStartSource, 0, 0);
    }
    return TRUE;
}

void CPexorin_MFCDlg::PlaceControlsAtStart() {
    // The skin is drawn for one client size; the template's dialog units only approximate it with
    // the fonts that stand in for the system's, so the window and its controls are put at their
    // pixels here.
    if (QWidget* widget = GetWidget()) {
        widget->setFixedSize(kMainClientWidth, kMainClientHeight);
    }
    // The fixed table goes first and the standard layout second, so a control listed in both would
    // end at its layout place. An id without a control is passed over.
    for (std::span<const ControlRect> table : {FixedControlRects(), LayoutRects(MainLayout::Standard)}) {
        for (const ControlRect& r : table) {
            if (CWnd* item = GetDlgItem(r.id)) {
                // The last argument suppresses a repaint for each move, which would be wasted
                // while the window is still being built.
                item->MoveWindow(r.x, r.y, r.cx, r.cy, FALSE);
            }
        }
    }
    // Centring needs the final size, so it comes after setFixedSize.
    CenterWindow();
}

// Spreads the stored values over the members that the rest of the window works with. WriteSettings
// is its counterpart: a setting held in a member needs a line in both, or a change made during the
// run is not stored.
void CPexorin_MFCDlg::ApplySettings() {
    // A start after a kill in the middle of a write finds that write's temporary file.
    RemoveAtomicWriteLeftovers(ProgramSettingsFile("pcsw.ini"));
    m_settings.Read(ProgramSettingsFile("pcsw.ini"));
    const CProgramSettings& s = m_settings;
    // Stays an empty rectangle when Qt reports no primary screen, so the test below then gets a
    // width and height of 0. With several monitors the virtual geometry spans them all, which
    // allows for a window left on the second one.
    QRect virtualScreen;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        virtualScreen = screen->virtualGeometry();
    }
    if (const auto position = s.WindowPositionToApply(virtualScreen.width(), virtualScreen.height())) {
        // Only the position is restored. MoveWindow wants a size too, so the present one is read
        // and passed back unchanged.
        CRect window;
        GetWindowRect(&window);
        MoveWindow(position->x, position->y, window.Width(), window.Height());
    }
    m_nSubPictureCorner = s.cameraArrangement;
    m_strOutputFolder = s.outputFolder;
    m_nVolume = s.volume;
    m_bMute = s.muted ? 1 : 0;
    m_chkMute.SetSelected(m_bMute);
    // Any stored value other than 0 becomes 1: a 2 in the file is applied as 1. A 0 leaves the
    // member at the value it already has.
    if (s.preferredSpeedSource != 0) {
        m_bPreferredSpeedSource = 1;
    }
    m_nMouseMode = s.mouseMode;
    m_nMapFlags = s.mapFlags;
    m_nCameraTypes = s.surroundTypes;
    m_dwTriggerMask = s.triggerMask;
    // The length of m_windowPos sets the number of passes, so separateWindows must have at least
    // as many entries. WriteSettings relies on the same when it copies the places back.
    for (std::size_t k = 0; k < m_windowPos.size(); ++k) {
        m_windowPos[k] = {s.separateWindows[k].x, s.separateWindows[k].y};
    }
    m_strUpload = s.uploadText;
    m_nCamH = s.camH;

    m_customisation.Read(ProgramSettingsFolder());
}

void CPexorin_MFCDlg::ApplyDefaultOutputFolder() {
    const std::string documents = DocumentsFolder();
    if (documents.empty()) {
        return;
    }
    // The rule works on m_settings, so the member is copied in first and the result copied out
    // afterwards. Without the first copy, a folder held in the member but not yet in the settings
    // would be replaced by the older one. With no documents folder, neither is touched.
    m_settings.outputFolder = m_strOutputFolder;
    m_settings.ApplyDefaultOutputFolder(documents);
    m_strOutputFolder = m_settings.outputFolder;
}

bool CPexorin_MFCDlg::CheckDisplay() {
    const char* ignore = std::getenv("CORVANE_IGNORE_DPI");
    // Only the exact text 1 turns the check off; an empty value, 0 or yes leaves it on. The null
    // test has to come first, because a std::string cannot be built from a null pointer.
    if (ignore != nullptr && std::string(ignore) == "1") {
        return true;
    }
    // Qt scales the whole window by the desktop's scale factor, so wherever it scales the window
    // sees 96 dots per inch. Another density means that Qt was told not to scale
    // (QT_ENABLE_HIGHDPI_SCALING=0) on a desktop of another density: the fonts would follow it and
    // no longer fit the skin, which is drawn in pixels.
    const QWidget* widget = GetWidget();
    // Both axes must report 96. Without a widget there is nothing to measure, and the check
    // passes. A density of 120 on either axis leads to the message and to the answer false.
    if (widget == nullptr || (widget->logicalDpiX() == 96 && widget->logicalDpiY() == 96)) {
        return true;
    }
    MessageBox(J("現在のディスプレイ設定ではCorvaneは正常に表示されない場合があります。\n"
                 "コントロールパネルのディスプレイ設定(DPI)を確認してください。"),
               "Corvane", MB_OK);
    // OnInitDialog closes the window on this answer. Setting CORVANE_IGNORE_DPI to 1 is the way to
    // start all the same.
    return false;
}

void CPexorin_MFCDlg::SetUpLists() {
    // The new style bits are joined to the present ones, because SetExtendedStyle receives the
    // whole set and bits left out would be lost.
    m_listFiles.SetExtendedStyle(m_listFiles.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES |
                                 LVS_EX_FULLROWSELECT);
    int column = 0;
    for (const FileListColumn& c : filelist::Columns(CPlayData::kKindNormal)) {
        // A column that cannot be inserted ends the loop. The index rises only after a success, so
        // the columns that exist are numbered from 0 without a gap, and no later heading moves
        // into the place of the one that failed.
        if (m_listFiles.InsertColumn(column, J(c.heading), LVCFMT_LEFT, c.width) < 0) {
            break;
        }
        ++column;
    }
    m_listSearch.InsertColumn(0, "No.", LVCFMT_LEFT, 40);
    m_listSearch.InsertColumn(1, J("日付　時刻"), LVCFMT_LEFT, 160);
    // Of the three lists the file list is the one shown at start; the play list and the trigger
    // list wait hidden.
    ShowItem(kFileList, true);
    ShowItem(kPlayList, false);
    ShowItem(kTriggerList, false);
    m_listPlay.SetItemBrush(kListColour);
    m_listTrigger.SetItemBrush(kListColour);
}

void CPexorin_MFCDlg::AddTooltips() {
    m_tooltip.Create(this);
    for (const Tip& tip : kTooltips) {
        if (CWnd* item = GetDlgItem(tip.id)) {
            m_tooltip.AddTool(item, J(tip.text));
        }
    }
    m_tooltip.Activate(TRUE);
}

void CPexorin_MFCDlg::SetUpSpinControls() {
    // The positions are whole numbers in the smallest step shown. The speed runs from 0 to 255.
    // The accelerations count hundredths, so 999 stands for 9.99, and the rate counts tenths, so
    // 99999 stands for 9999.9. UpdateThresholdTexts does the conversion and must change with these
    // ranges.
    m_spin[0].SetRange32(0, 255);
    for (int i = 1; i <= 3; ++i) {
        m_spin[i].SetRange32(0, 999);
    }
    m_spin[4].SetRange32(0, 99999);
    for (CSpinButtonCtrl& spin : m_spin) {
        spin.SetPos(0);
    }
}

// Some controls are both disabled here and hidden below, among them kTriggerDisplay,
// kSeparateWindow and the two NIGHT buttons. Showing one of these is not enough to make it usable;
// it has to be enabled as well.
void CPexorin_MFCDlg::SetInitialControlStates() {
    for (int id :
         {kLoad, kContinuousTab, kEventTab, kHistoryTab, kSelectAll, kTriggerDisplay, kSeparateWindow,
          kNightMode, kNightModeSecond, kWideFisheye, kWideFlat, kWideDual, kWideVr}) {
        EnableItem(id, false);
    }
    // Takes in every id between the two names, so a tool button numbered inside this run starts
    // disabled as well.
    for (int id = kDisplayMode; id <= kReport; ++id) {
        EnableItem(id, false);
    }
    for (int id : {kClose, kDeselectAll, kSort, kTriggerDisplay, kPlayListButton, kSeparateWindow,
                   kSurroundVrPano, kNightMode, kNightModeSecond, kExtract, kBatchConvert, kSearch,
                   kSpeedThresholdCheck, kRateThresholdCheck, kSpeed, kLatitude, kLongitude}) {
        ShowItem(id, false);
    }
    ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
    ShowItems(kSurroundGlobal, kSurroundSwitch, false);
    ShowItems(kWideFisheye, kWideVr, false);
    // Four boxes, the same run that DoDataExchange ties to m_nCheckAccel; the last id is reached
    // by adding 3.
    ShowItems(kAccelThresholdCheck, kAccelThresholdCheck + 3, false);
    for (int id : {kSpeedSpin, kAccelXSpin, kAccelYSpin, kAccelZSpin, kRateSpin}) {
        ShowItem(id, false);
    }
    HideValuePanels();
}

void CPexorin_MFCDlg::SetAxisLabelsForScale(int step, bool logLabels) {
    // The step is cut to a byte before the lookup, so a value such as 256 would be taken as 0.
    const graphcmd::AxisLabels& labels = graphcmd::AxisLabelsOf(static_cast<BYTE>(step));
    // Members and controls in the order upper half, top, lower half, bottom (5011 to 5014).
    constexpr int kOrder[4] = {1, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
        // The label table lists top, upper half, lower half, bottom, while the members start with
        // the upper half. The order therefore swaps the first two: a table row 2.0, 1.0, -1.0,
        // -2.0 becomes 1.0, 2.0, -1.0, -2.0 in the members. The rate labels follow the same order.
        m_strAxisLabel[i] = labels.accel[kOrder[i]];
        m_strRateLabel[i] = labels.rate[kOrder[i]];
        SetDlgItemText(kGraphUpper + i, m_strAxisLabel[i]);
        SetDlgItemText(kRateUpper + i, m_strRateLabel[i]);
        // The history graph has labels of its own. They change only on request, so the scale of
        // the normal graph can be changed without relabelling the history.
        if (logLabels) {
            SetDlgItemText(6121 + i, m_strAxisLabel[i]);
            SetDlgItemText(6126 + i, m_strRateLabel[i]);
        }
    }
}

void CPexorin_MFCDlg::CreateFonts() {
    int key = 0;
    for (const FontPlan& plan : kStartFonts) {
        // The font has to live in a member, because the control is given the address of this CFont
        // and goes on using it. A local font would be destroyed at the end of the pass.
        CFont& font = m_fonts[key++];
        MakeFont(font, plan.height, plan.weight, plan.charSet, plan.quality, plan.pitch, plan.face);
        for (int id : plan.controls) {
            SetItemFont(id, font);
        }
    }
}

void CPexorin_MFCDlg::SetInitialTexts() {
    // Texts that have an exchange member are only stored here; the UpdateData(FALSE) in
    // OnInitDialog brings them to the controls. The fields set with SetDlgItemText below are not
    // part of the exchange and are therefore written directly.
    m_strTime = J(kNoTime);
    m_strSpeed = "--";
    for (CString& accel : m_strAccel) {
        accel = "-.--";
    }
    for (int id : {kPAccelX, kPAccelY, kPAccelZ, kTAccelX, kTAccelY, kTAccelZ}) {
        SetDlgItemText(id, "-.--");
    }
    SetDlgItemText(kGAccelX, "");
    SetDlgItemText(kTGyroZ, "");
    SetDlgItemText(kInputLabel1, "1  2  3  4");
    SetDlgItemText(kInputLabel2, "1 2 3 4");
    m_strLatitude = J(kNoLatitude);
    m_strLongitude = J(kNoLongitude);
    const CString noDate = "----.--.-- --:--:--";
    // The index is the offset from kRecordStart used by the exchange: 0 is the start time and 5
    // the speed. A line put in between would shift the texts behind it to other controls.
    m_strRecord[0] = J("記録開始時刻　:　") + noDate;
    m_strRecord[1] = J("本体時刻　　　:　") + noDate;
    m_strRecord[2] = J("ＧＰＳ時刻　　:　") + noDate;
    m_strRecord[3] = J("緯度　　　　　:　-- -- -- -- N");
    m_strRecord[4] = J("経度　　　　　:　--- -- -- -- E");
    m_strRecord[5] = J("速度　　　　　:　- km/h[-]");
    // The graph and history time labels are outside the data exchange, so both member and control
    // are cleared here.
    for (int i = 0; i < 3; ++i) {
        m_strGraphTime[i].Empty();
        m_strLogTime[i].Empty();
        SetDlgItemText(kGraphTimeLeft + i, m_strGraphTime[i]);
        SetDlgItemText(kLogTimeLeft + i, m_strLogTime[i]);
    }
}

void CPexorin_MFCDlg::ShowNoRecordingTexts() {
    // The value fields that the model's panel shows get their placeholders: three or four values,
    // in the fields of the lamp models or of the others.
    const ValueFieldIds fields = ValueFieldsOf(m_dwModelCode);
    // The field ids come from the model code, so the fields filled are those of the model's own
    // panel. This method writes to the controls and leaves the members alone.
    for (int id : {fields.x, fields.y, fields.z}) {
        SetDlgItemText(id, "-.--");
    }
    // An id of 0 means that the model's panel has no fourth value, and there is no control to
    // fill.
    if (fields.fourth != 0) {
        SetDlgItemText(fields.fourth, "---.-");
    }
    SetDlgItemText(kTimeText, J(kNoTime));
    SetDlgItemText(kSpeed, "--");
    SetDlgItemText(kLatitude, J(kNoLatitude));
    SetDlgItemText(kLongitude, J(kNoLongitude));
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(kGraphTimeLeft + i, "");
    }
}

void CPexorin_MFCDlg::UpdateThresholdTexts() {
    for (int i = 0; i < 3; ++i) {
        // Builds the decimal text from whole numbers, which avoids rounding. Position 254 gives
        // 254 / 100 = 2, 254 % 100 / 10 = 5 and 254 % 10 = 4, so the text is 2.54. The digits come
        // out right because the range starts at 0; a negative position would put minus signs
        // between them. The edit at offset i belongs to spin control i + 1.
        const int position = m_spin[1 + i].GetPos();
        m_strAccelThreshold[i].Format("%d.%d%d", position / 100, position % 100 / 10, position % 10);
        SetDlgItemText(kAccelXEdit + i, m_strAccelThreshold[i]);
    }
    // Tenths this time: position 1234 gives 123 and 4, so the text is 123.4.
    const int rate = m_spin[4].GetPos();
    m_strRateThreshold.Format("%d.%d", rate / 10, rate % 10);
    SetDlgItemText(kRateEdit, m_strRateThreshold);
}

// Receives the result of the check that was still running during OnInitDialog; any wParam other
// than 0 means that the host answered. Coming as a window message, it is handled by the window's
// own message loop and not by the worker, so the map can be created from here.
LRESULT CPexorin_MFCDlg::OnReachabilityChecked(WPARAM wParam, LPARAM) {
    m_bInternet = wParam != 0 ? 1 : 0;
    CreateMapIfOffered();
    return 0;
}

// May be called more than once, and is: from OnInitDialog and again when a late check reports. The
// map is made only if the host answered, a web view is installed and the pane exists. A host
// window already in place ends the call, so there is no second map.
void CPexorin_MFCDlg::CreateMapIfOffered() {
    CWnd* pane = GetDlgItem(kMapHostPane);
    if (m_bInternet == 0 || m_bWebView == 0 || pane == nullptr || m_mapHost.m_hHostWnd != 0) {
        return;
    }
    m_mapHost.Create(pane->m_hWnd);
}

void CPexorin_MFCDlg::OnBnClickedMinimize() {
    // The history screen's overview is drawn whole before the window goes down, so that it is
    // complete when the window comes back rather than pieced together from cursor strips.
    if (m_bPlayListActive && m_screenMode == kScreenContinuousLog) {
        if (CWnd* pane = GetDlgItem(kLogGraph)) {
            // The two low bits of the model code choose the drawing. Code 0x505 gives 1 and gets
            // DrawLargeTraces; low bits 3 get DrawLargeTraces4. With 0 or 2, bit 0x1 is clear and
            // the model has no acceleration graph, so the grid alone is drawn.
            switch (m_dwModelCode & 0x3) {
            case 1:
                m_graph.DrawLargeTraces(pane, m_currentFrame);
                break;
            case 3:
                m_graph.DrawLargeTraces4(pane, m_currentFrame);
                break;
            default:
                m_graph.DrawLargeGrid(pane);
                break;
            }
        }
    }
    ShowWindow(SW_MINIMIZE);
}

// The exit button 1003 and the menu command 306 both end here and leave by the dialog's cancel
// path. Saving is not done here but in OnDestroy, so it does not depend on how the window was
// closed.
void CPexorin_MFCDlg::OnBnClickedExit() {
    OnCancel();
}

void CPexorin_MFCDlg::OnDestroy() {
    // Nothing plays once the window goes: the clock stops and the sound output closes. The step
    // reads this window, so a step that runs is waited for however long it takes.
    m_frameTimer.Kill();
    m_frameTimerId = 0;
    { std::lock_guard lock(m_stepLock); }
    // Comes after the clock is stopped and a running step has been waited for, so no step of that
    // clock is under way when the sound output closes.
    PlaybackModel().AudioFinish();
    // The camera windows close as the user closes them, so that the places they were left at are
    // the ones written.
    CloseSeparateWindows();
    // Needs the window to exist, because it measures the window's rectangle, so it runs before the
    // base class finishes the destruction.
    WriteSettings();
    CDialog::OnDestroy();
}

// Collects the present state into m_settings and writes the file that ApplySettings read. The
// structure is not cleared first, so a field without a line here goes back to the file with the
// value it already had.
void CPexorin_MFCDlg::WriteSettings() {
    CRect window;
    GetWindowRect(&window);
    CProgramSettings& s = m_settings;
    // Stored as left, top, width and height, not as the four edges that GetWindowRect gives. The
    // next start uses the position and keeps its own size.
    s.windowPlacement = {window.left, window.top, window.Width(), window.Height()};
    s.cameraArrangement = m_nSubPictureCorner;
    s.outputFolder = m_strOutputFolder;
    s.volume = m_nVolume;
    s.muted = m_bMute != 0;
    s.preferredSpeedSource = m_bPreferredSpeedSource;
    s.graphScale = m_graph.GetScale();
    // With a recording open the view as it is now is what is kept.
    if (m_bPlayListActive) {
        m_geometry.SaveAndReset();
    }
    // If no recording is open, SaveAndReset is skipped and these calls answer what m_geometry
    // already holds as saved, which OnInitDialog filled from the same settings. The view kept from
    // an earlier run is thus not lost by a start without a recording.
    s.savedViewModes = m_geometry.GetSavedModes();
    s.savedAngle = m_geometry.GetSavedAngle();
    s.savedCameraAngle = m_geometry.GetSavedCameraAngle();
    s.mouseMode = m_nMouseMode;
    s.mapFlags = m_nMapFlags;
    s.surroundTypes = m_nCameraTypes;
    s.triggerMask = m_dwTriggerMask;
    for (std::size_t k = 0; k < m_windowPos.size(); ++k) {
        s.separateWindows[k] = {m_windowPos[k][0], m_windowPos[k][1]};
    }
    s.uploadText = m_strUpload;
    s.camH = m_nCamH;
    s.Write(ProgramSettingsFile("pcsw.ini"));
}

// Shows or hides a control by its id. An id without a control is ignored, which lets callers pass
// whole runs of numbers without checking each one.
void CPexorin_MFCDlg::ShowItem(int id, bool show) {
    if (CWnd* item = GetDlgItem(id)) {
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

// Both ends are included: 6200 to 6204 covers five ids. Gaps in the run do no harm, and a last id
// below the first does nothing.
void CPexorin_MFCDlg::ShowItems(int first, int last, bool show) {
    for (int id = first; id <= last; ++id) {
        ShowItem(id, show);
    }
}

// Clears the value area by runs of ids, from the first to the last name of each pair. This relies
// on how the controls are numbered: one given a number inside a run is hidden too, and one moved
// outside it stays visible.
void CPexorin_MFCDlg::HideValuePanels() {
    ShowItems(kRateZero, kRateBottom, false);
    ShowItems(kAccelX, kTGyroZ, false);
    ShowItems(kPAccelX, kInputLabel2, false);
    ShowItems(kLampsIwb, kLampsRbb, false);
}

// Like ShowItem, passes over an id without a control.
void CPexorin_MFCDlg::EnableItem(int id, bool enable) {
    if (CWnd* item = GetDlgItem(id)) {
        item->EnableWindow(enable ? TRUE : FALSE);
    }
}

// Hands the control the address of the font and makes no copy here, so the caller's CFont must
// last as long as the control uses it.
void CPexorin_MFCDlg::SetItemFont(int id, CFont& font) {
    if (CWnd* item = GetDlgItem(id)) {
        item->SetFont(&font);
    }
}
