# Sourced by scripts/sanitize.sh and scripts/fuzz.sh (with $here set): the sanitizer build trees.
#
# One clang tree serves the AddressSanitizer/UndefinedBehaviorSanitizer tests and the fuzz targets:
# the libraries the fuzz targets link are compiled once, with the fuzzer's coverage hooks
# (-fsanitize=fuzzer-no-link, fuzz/CMakeLists.txt), and the test programs link the same objects.
# Outside a fuzz target the hooks are the sanitizer runtime's empty defaults. Both trees keep line
# tables only (-g1), all a report needs for function, file and line, at -O1.
source "$here/scripts/ccache-env.sh"

# A tree given relative to where the script was started from is made absolute: the tests run from
# their own folders inside the tree.
asan_tree="$(realpath -m "${CORVANE_ASAN_BUILD_DIR:-$here/build-asan}")"
tsan_tree="$(realpath -m "${CORVANE_TSAN_BUILD_DIR:-$here/build-tsan}")"

require_clang() { # what-needs-it
  if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "$1: clang is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  fi
}

# A tree configured otherwise (another compiler, flags or options, as the ASan tree was before it
# served the fuzz targets) is configured afresh; its objects are then rebuilt.
configure_tree() { # build-dir sanitizer-flags [cmake options...]
  local build="$1" flags="$2"
  shift 2
  if [ -f "$build/build.ninja" ] && [ "$(cat "$build/sanitizer-tree" 2>/dev/null)" = "$flags $*" ]; then
    return
  fi
  CC=clang CXX=clang++ cmake --fresh -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCORVANE_BENCH=OFF "$@"
  echo "$flags $*" >"$build/sanitizer-tree"
}

configure_asan_tree() {
  configure_tree "$asan_tree" \
    "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCORVANE_FUZZ=ON
}

# The ThreadSanitizer tree takes the sample cards the AddressSanitizer tree wrote when that tree has
# them all (tests/fixtures/CMakeLists.txt, CORVANE_SAMPLE_FROM): written by a generator built with
# ThreadSanitizer they cost minutes of a core, and the bytes are the same.
configure_tsan_tree() {
  local samples="$asan_tree/sample" name
  for name in sample-raw.img sample-card.img sample-file/config/set.ini sample-wlm.img sample-px.img \
              sample-vt26.img; do
    if [ ! -f "$samples/$name" ]; then
      samples=""
      break
    fi
  done
  configure_tree "$tsan_tree" "-fsanitize=thread" -DCORVANE_SAMPLE_FROM="$samples"
}
