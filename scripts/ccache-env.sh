# Sourced by the build scripts: one compiler cache outside the clone, shared by every tree.
# Paths inside the clone are hashed relative to it, so clones in other folders hit the same entries.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-ccache}"
# Sourced by hand (no $here), the clone is the one this file sits in.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
