# Sourced by the build scripts: one compiler cache outside the clone, shared by every tree.
# Paths inside the clone are hashed relative to it, so clones in other folders hit the same entries.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# The build precompiles headers (cmake/corvane.cmake); ccache hits on files that use them only with
# this sloppiness. No file of the tree uses __DATE__, __TIME__ or __TIMESTAMP__.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
