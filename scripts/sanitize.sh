#!/usr/bin/env bash
# Builds and runs tests under the sanitizers, each in a build tree of its own (the asan tree also
# holds the fuzz targets of scripts/fuzz.sh; scripts/sanitizers/trees.sh):
#   asan  AddressSanitizer and UndefinedBehaviorSanitizer (clang; every undefined-behaviour finding is
#         fatal) over the engine's tests (platform/core, platform/sound, records, cardformat,
#         loading, playback), the progress dialog and job runner tests, and the tests of the
#         windows and commands above them (views, export, backup, reports, settings and its
#         families) and of the main window (app), with Qt's offscreen platform. Debug information
#         is line tables only (-g1): enough for the reports' file and line, and a much smaller
#         build.
#   tsan  ThreadSanitizer (clang) over the threaded tests: threads, message queues and routing,
#         waits, the frame timer, the sound ring and its clocked sink, the card reader's read-ahead
#         worker, the wait for a returned card, the 3D renderer's band workers, the frame decoder
#         (its index workers, close while they read, the camera getters while they index), the job
#         runner, the window layer's
#         dispatcher, and the player: its transport and frame clock, a step held by a stalled read
#         (PlayerRace), the detached camera windows and a picture changed while playing, and a
#         conversion and a backup started from a playing window. Each is repeated so that a rare
#         interleaving gets its chances. A worker reaches a window through Qt's event queue, whose
#         lock a Qt not built with ThreadSanitizer hides; the dispatcher
#         (platform/ui/ui_dispatcher.cpp) tells the sanitizer of the order the queue gives, and its
#         tests show that a hand-over passes while a write after posting is still reported. The
#         test programs of this tree also take the steady-clock timed lock through a call the
#         sanitizer sees (cmake/tsan_clocklock.cpp).
# Without an argument both run. Only the test programs that run are built. Each program runs whole,
# in shards of a dozen tests side by side (scripts/sanitizers/programs.sh), not a process per test:
# under a sanitizer a process start costs about as much as a test. A finding fails the run, and so
# does a filter that matches no test.
# The map host's tests on the real page engine stay out of asan: they run Qt WebEngine's Chromium,
# whose own allocator pairs a new with a delete of another size (new-delete-type-mismatch inside
# libQt6WebEngineCore, none of our frames), which no suppression file can name; the null page
# engine's tests cover our side of the map host.
# Suppressions (scripts/sanitizers/) cover only libraries that are not built with the sanitizers:
# fontconfig's cache, which lives until the process ends, glibc's time zone lock, and what Qt Core
# and Qt Gui do inside their own thread pool.
#   CORVANE_ASAN_BUILD_DIR  build tree of asan (default build-asan/)
#   CORVANE_TSAN_BUILD_DIR  build tree of tsan (default build-tsan/)
#   CORVANE_TSAN_REPEAT     runs of every threaded test (default 3)
#   CORVANE_JOBS            parallel compile and test jobs (default: every core)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/sanitizers/trees.sh"
source "$here/scripts/sanitizers/programs.sh"
jobs="${CORVANE_JOBS:-$(nproc)}"
supp="$here/scripts/sanitizers"

run_asan() {
  require_clang sanitize
  local build="$asan_tree"
  configure_asan_tree
  cmake --build "$build" --parallel "$jobs" --target corvane_sample \
    test_platform_core test_platform_sound test_records test_cardformat test_loading test_playback \
    test_app_progress test_views test_export test_backup test_reports test_settings \
    test_settings_families test_app
  echo "sanitize: ASan/UBSan"
  ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_test_programs "$build" "$jobs" '-MapHostWebEngine.*' 1 \
      tests/platform/core/test_platform_core tests/platform/sound/test_platform_sound \
      tests/records/test_records tests/cardformat/test_cardformat tests/loading/test_loading \
      tests/playback/test_playback tests/app/progress/test_app_progress tests/views/test_views \
      tests/export/test_export tests/backup/test_backup tests/reports/test_reports \
      tests/settings/test_settings tests/settings/families/test_settings_families tests/app/test_app
}

run_tsan() {
  require_clang sanitize
  local build="$tsan_tree"
  configure_tsan_tree
  cmake --build "$build" --parallel "$jobs" --target \
    test_platform_core test_platform_sound test_platform_render test_loading test_playback test_app_progress test_platform_ui \
    test_app
  echo "sanitize: TSan"
  local threaded='Thread.*:MessageQueue.*:MessageRouting.*:Sync.*:FrameTimer.*:SoundBuffer.*:SoundSinkTest.*'
  threaded+=':CardReaderCacheTest.*:CardReinsertion.*:FrameDecoder*.*:FuzzFrameDecoder.*:JobRunner*.*'
  threaded+=':UiDispatcher*.*:RenderDevice.*:PlayerRace.*:PlayerTransport.*:JobsBesidePlayback.*'
  threaded+=':ViewCommands.TheSeparateWindows*:ViewCommands.TheFirstSeparateWindow*'
  threaded+=':ViewCommands.MirrorFlipAndTurnChangeThePictureWhilePlaybackGoesOn*'
  TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    run_test_programs "$build" "$jobs" "$threaded" "${CORVANE_TSAN_REPEAT:-3}" \
      tests/platform/core/test_platform_core tests/platform/sound/test_platform_sound \
      tests/platform/render/test_platform_render tests/loading/test_loading tests/playback/test_playback \
      tests/app/progress/test_app_progress tests/platform/ui/test_platform_ui tests/app/test_app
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
