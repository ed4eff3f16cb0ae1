# Sourced by the build scripts: one compiler cache outside the clone, shared by every tree.
# Paths inside the clone are hashed relative to it, so clones in other folders hit the same entries.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
