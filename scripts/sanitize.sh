#!/usr/bin/env bash
# Builds and runs tests under the sanitizers, each in a build tree of its own (the asan tree also
# holds the fuzz targets of scripts/fuzz.sh; scripts/sanitizers/trees.sh):
#   asan  AddressSanitizer and UndefinedBehaviorSanitizer (clang; every undefined-behaviour finding is
#         fatal) over every test program: the platform layer's (core, sound and its Qt sink,
#         render, ui, the page engine), the engine's (records, cardformat, loading, playback), the
#         progress dialog and job runner, the windows and commands above them (views, export,
#         backup, reports, settings and its families, the window's rules in app/commands), both
#         maps on the real page engine and the main window (app), with Qt's offscreen platform.
#         Debug information is line tables only (-g1): enough for the reports' file and line, and a
#         much smaller build.
#   tsan  ThreadSanitizer (clang) over the threaded tests: threads, message queues and routing,
#         waits, the frame timer, the sound ring and its clocked sink, the card reader's read-ahead
#         worker, the wait for a returned card, the 3D renderer's band workers, the frame decoder
#         (its index workers, close while they read, the camera getters while they index, and the
#         data set's steps beside a worker held in the middle of an entry), the job
#         runner, the window layer's
#         dispatcher, and the player: its transport and frame clock, a step held by a stalled read
#         (PlayerRace), the detached camera windows and a picture changed while playing, a
#         conversion and a backup started from a playing window, and every view of the sample card
#         playing while the card fails (DyingCardViews), the data set's fetches of a failing card
#         with one camera and two (DyingCardFetches, DyingTwoCameraFetches) and a few layouts of
#         the two-camera card played and stepped while it fails. Each is repeated so that a rare
#         interleaving gets its chances. A worker reaches a window through Qt's event queue, whose
#         lock a Qt not built with ThreadSanitizer hides; the dispatcher
#         (platform/ui/ui_dispatcher.cpp) tells the sanitizer of the order the queue gives, and its
#         tests show that a hand-over passes while a write after posting is still reported. The
#         test programs of this tree also take the steady-clock timed lock through a call the
#         sanitizer sees (cmake/tsan_clocklock.cpp).
# Without an argument both run. Only the test programs that run are built. Each program runs whole,
# in shards of a dozen tests side by side (scripts/sanitizers/programs.sh), not a process per test:
# under a sanitizer a process start costs about as much as a test. The shards start in the order
# the programs are named, the window's program first: its played and stepped cards take minutes a
# shard, and started last they would run alone on one core while the others stand idle. A finding
# fails the run, and so does a filter that matches no test.
# The two map programs show pages on the real page engine, Qt WebEngine's Chromium, which is not
# built with the sanitizers (our engine library is, and loads under them: the program exports what
# it calls, platform/web/CMakeLists.txt). Chromium pairs a new with a delete of another size inside
# libQt6WebEngineCore when a page goes, which no suppression file can name: those two programs run
# on their own without that one check (new_delete_type_mismatch=0), every other check on; the code
# of ours they run is checked with it in the other programs, the page engine's own tests included.
# Chromium's memory that lives until the process ends is suppressed by its library (lsan.supp).
# Suppressions (scripts/sanitizers/) cover only libraries that are not built with the sanitizers:
# fontconfig's cache, which lives until the process ends, glibc's time zone lock, what Qt Core
# and Qt Gui do inside their own thread pool, and what GLib does under Qt's event dispatcher.
#   CORVANE_ASAN_BUILD_DIR  build tree of asan (default build-asan/)
#   CORVANE_TSAN_BUILD_DIR  build tree of tsan (default build-tsan/)
#   CORVANE_TSAN_REPEAT     runs of every threaded test (default 3)
#   CORVANE_JOBS            parallel compile jobs (default: every core)
#   CORVANE_TEST_JOBS       test shards at once (default: one more than CORVANE_JOBS: a shard that
#                           plays a card waits on its clock part of the time, and the one more
#                           takes up what it leaves)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/sanitizers/trees.sh"
source "$here/scripts/sanitizers/programs.sh"
source "$here/scripts/phase_times.sh"
jobs="${CORVANE_JOBS:-$(nproc)}"
test_jobs="${CORVANE_TEST_JOBS:-$((jobs + 1))}"
supp="$here/scripts/sanitizers"

run_asan() {
  require_clang sanitize
  local build="$asan_tree"
  phase_begin "sanitize: the ASan tree's build"
  configure_asan_tree
  cmake --build "$build" --parallel "$jobs" --target corvane_sample \
    test_platform_core test_platform_sound test_records test_cardformat test_loading test_playback \
    test_app_progress test_views test_export test_backup test_reports test_settings \
    test_settings_families test_app test_platform_render test_platform_ui test_platform_sound_qt \
    test_app_commands test_platform_web test_reports_map test_views_map
  phase_end
  echo "sanitize: ASan/UBSan"
  phase_begin "sanitize: the tests under ASan/UBSan"
  local options="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  ASAN_OPTIONS="$options" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_test_programs "$build" "$test_jobs" '*' 1 tests/app/test_app \
      tests/platform/core/test_platform_core tests/platform/sound/test_platform_sound \
      tests/platform/render/test_platform_render tests/platform/ui/test_platform_ui \
      tests/platform/sound/qt/test_platform_sound_qt tests/platform/web/test_platform_web \
      tests/records/test_records tests/cardformat/test_cardformat tests/loading/test_loading \
      tests/playback/test_playback tests/app/progress/test_app_progress tests/views/test_views \
      tests/export/test_export tests/backup/test_backup tests/reports/test_reports \
      tests/settings/test_settings tests/settings/families/test_settings_families \
      tests/app/commands/test_app_commands
  phase_end
  echo "sanitize: ASan/UBSan, the maps on the real page engine"
  phase_begin "sanitize: the maps under ASan/UBSan"
  ASAN_OPTIONS="$options:new_delete_type_mismatch=0" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_test_programs "$build" "$test_jobs" '*' 1 \
      tests/reports/map/test_reports_map tests/views/map/test_views_map
  phase_end
}

run_tsan() {
  require_clang sanitize
  local build="$tsan_tree"
  phase_begin "sanitize: the TSan tree's build"
  configure_tsan_tree
  cmake --build "$build" --parallel "$jobs" --target corvane_sample \
    test_platform_core test_platform_sound test_platform_render test_loading test_playback test_app_progress test_platform_ui \
    test_app
  phase_end
  echo "sanitize: TSan"
  phase_begin "sanitize: the threaded tests under TSan"
  local threaded='Thread.*:MessageQueue.*:MessageRouting.*:Sync.*:FrameTimer.*:SoundBuffer.*:SoundSinkTest.*'
  threaded+=':CardReaderCacheTest.*:CardReinsertion.*:FrameDecoder*.*:FuzzFrameDecoder.*:JobRunner*.*'
  threaded+=':PlayDataWorkers.*:PlayDataHalfStoredEntry.*'
  threaded+=':UiDispatcher*.*:RenderDevice.*:PlayerRace.*:PlayerTransport.*:JobsBesidePlayback.*'
  threaded+=':ViewCommands.TheSeparateWindows*:ViewCommands.TheFirstSeparateWindow*'
  threaded+=':ViewCommands.MirrorFlipAndTurnChangeThePictureWhilePlaybackGoesOn*'
  threaded+=':DyingCardViews.*:DyingCardFetches.*:DyingTwoCameraFetches.*'
  # A few of the two-camera card's layouts failing under play and steps: both cameras, the 16-split
  # and one camera alone (every layout runs in the plain test run; under the sanitizer each costs
  # minutes).
  threaded+=':EveryLayout/DyingTwoCameraLayout.PlayStopsWhereACameraShownCannotBeRead/BothCameras'
  threaded+=':EveryLayout/DyingTwoCameraLayout.PlayStopsWhereACameraShownCannotBeRead/MainCameraSplit16'
  threaded+=':EveryLayout/DyingTwoCameraLayout.AFrameStepTheCardCannotGiveLeavesTheCounter/SubCamera'
  TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    run_test_programs "$build" "$test_jobs" "$threaded" "${CORVANE_TSAN_REPEAT:-3}" tests/app/test_app \
      tests/platform/core/test_platform_core tests/platform/sound/test_platform_sound \
      tests/platform/render/test_platform_render tests/loading/test_loading tests/playback/test_playback \
      tests/app/progress/test_app_progress tests/platform/ui/test_platform_ui
  phase_end
}

case "${1:-all}" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  # Called one after the other, not joined by &&, so that errexit stays on inside each: a failed
  # build must end the run before its tests, not leave older test programs to pass.
  all)
    run_asan
    run_tsan
    ;;
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
