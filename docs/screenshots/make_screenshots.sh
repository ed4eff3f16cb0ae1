#!/bin/bash
# Renders the dialog pictures of this folder from the dialog tests: each test that shows a dialog
# worth a picture saves it when CORVANE_SCREENSHOT_DIR is set. Run it under a virtual display with
# a window manager, so that the pictures show the window frame and caption:
#   xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" docs/screenshots/make_screenshots.sh <build folder>
# (any window manager does; openbox is what made the committed pictures). Without a display the
# tests still save the dialogs' client areas with QT_QPA_PLATFORM=offscreen.
set -euo pipefail

build="${1:?usage: make_screenshots.sh <build folder>}"
out="$(cd "$(dirname "$0")" && pwd)"
platform="offscreen"
if [ -n "${DISPLAY:-}" ]; then
    platform="xcb"
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        wm=$!
        trap 'kill "$wm"' EXIT
        sleep 1
    fi
fi

export QT_QPA_PLATFORM="$platform" CORVANE_SCREENSHOT_DIR="$out"
export CORVANE_CONFIG_DIR="$(mktemp -d)"
"$build/tests/app/progress/test_app_progress" --gtest_filter='ProgressDialog.StepsThroughTheJobAndEndsWithDone'
"$build/tests/app/test_app" --gtest_filter='TriggerFilterDialog.SurroundModelOffersTheKindsItRecorded'
# The main window: after start, with WLM-52 chosen, and in the layouts of groups 2000 and 3000.
"$build/tests/app/test_app" \
    --gtest_filter='MainWindow.StartsEmptyInTheStandardLayout:MainWindow.LayoutFollowsTheLayoutGroupOfTheChosenModel'
# The bundled sample card as the build writes it: its event list, its continuous recordings by
# length, and the password prompt.
CORVANE_SAMPLE_CARD="$build/sample/sample-raw.img" "$build/tests/app/test_app" --gtest_filter='OpenSample.*'
# The player on the bundled samples: the card's first continuous recording after loading and while
# it plays, the file-layout sample's first recording and its GPS log in the history screen.
CORVANE_SAMPLE_CARD="$build/sample/sample-raw.img" "$build/tests/app/test_app" --gtest_filter='PlayerSample.*'
# The screen layouts: every screen mode (the surround card's, a card of JPEG frames, the bundled
# samples), each projection of the projected screens of both model groups, a picture menu, and the
# 16-split of the sample card.
CORVANE_SAMPLE_CARD="$build/sample/sample-raw.img" "$build/tests/app/test_app" --gtest_filter='ViewScreens.*'
# The picture commands through the view geometry, the graph panels of a synthetic drive, the lamp
# panels, the turn-angle dialog and the display-mode chooser of both model groups.
"$build/tests/views/test_views" \
    --gtest_filter='ViewPaint.*:GraphPanel.TheWindowScrolls*:GraphOverview.AWalked*:GraphReport.*:LampPanels.ZeroDraws*:RotationDialog.OpensAt180*:DisplayModeChooser.ModelGroup3000*'
# The SD-card format dialog (complete format only; keeping the card's settings), the progress
# dialog waiting for the card to come back after a complete format, and the recorded-data deletion
# dialog.
"$build/tests/settings/test_settings" \
    --gtest_filter='SdFmtDlg.StartStateFollowsCardAndModel:SdFmtDlg.ACardNeverPutInAgainIsWaitedForUntilCancel:SdDataDelDlg.RawDeleteAdvancesTheGenerationAndChangesOnlyManagementSectors'
# The recording-settings dialog for ZMQ-15, VT-26, PX-32 and read-only, and the model chooser.
"$build/tests/settings/test_settings" \
    --gtest_filter='QLCfgDlg.EachModelShowsItsOwnSettings:QLVCfgDlg.ThePlaceholderLeavesWhenTheListFirstOpens'
# A detached camera window in each display type over a lens grid, and one on the sample card.
"$build/tests/views/test_views" \
    --gtest_filter='DetachedWindowScreens.*:DetachedWindowOnCards.SampleCardShowsFrameZeroThenTheFrameTheOwnerSeeksTo'
# The backup dialog with entries of the bundled sample card ticked, and a frame of a model-22
# card's AVI backup with its date and event captions.
"$build/tests/backup/test_backup" \
    --gtest_filter='BackupDialog.TheSampleCardOffersItsImagesAndListsTheTickedEntries:AviBackup.CaptionsDrawTheDateAndTheEventOnTheFrame'
# The person-detection settings with a reference picture of a card's recording and its figures and
# without one, the reference chooser, the standby schedule, and the wireless-ID dialogs.
"$build/tests/settings/test_settings" \
    --gtest_filter='PersonDetectionCard.TheOwnersRecording*:DctPicture.WithoutAReference*:DctChooser.NormalThen*:ScheduleDialog.ClickingAndDragging*:WirelessIdDialog.EachMode*:WirelessIdDialog.TheNoteDialog*'
# The MC family's recording settings for VT-19, WLM-34, VT-56, VT-59 and read-only, and the FN
# family's for WLM-52, WLM-62 with Telvo-1 on the second route, WLM-63, with a red (restricted)
# frame rate, and read-only.
"$build/tests/settings/families/test_settings_families" \
    --gtest_filter='McWindow.EachModelShowsItsOwnSettings:FNCfgLoad.EachModelShowsItsOwnSettings'
# The JX family's recording settings for JX-35, JX-45, GNT-60, JX-64 with its lamp display, and
# read-only.
"$build/tests/settings/families/test_settings_families" --gtest_filter='JxWindow.EachModelShowsItsOwnSettings'
# The older group's recording settings for VT-05, VT-08 and VT-13 and for a folder of copies.
"$build/tests/settings/test_settings" --gtest_filter='DrCfgDlg.LoadingLaysTheControlsOutForEachModel'
# Printing stills of the bundled sample card: the print dialog, and the preview with one and with
# four frames a page.
CORVANE_SAMPLE_CARD="$build/sample/sample-raw.img" "$build/tests/app/test_app" --gtest_filter='PrintSample.*'
# The movie conversion dialog on the bundled sample card's first continuous recording.
"$build/tests/export/test_export" --gtest_filter='MovieSample.TheFirstContinuousRecordingConvertsWithEachCodec'
# The still conversion and the file output dialogs.
"$build/tests/export/test_export" \
    --gtest_filter='StillConversion.DialogOffersRatesAndSecondsOfTheRecording:FileOutput.TheDialogListsTheTickedRecordings'
# Drive reports of the bundled sample card: the hard brake's event report and the history report,
# their previews and their printed pages (pdftoppm).
CORVANE_SAMPLE_CARD="$build/sample/sample-raw.img" "$build/tests/app/test_app" --gtest_filter='ReportSample.*'
