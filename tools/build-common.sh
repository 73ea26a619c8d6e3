# Shared by the build and test scripts.
jobs=$(nproc)

# Compiler cache (installed by install-deps.sh), shared by every checkout on
# the machine: a clean clone then recompiles only what changed. Paths below
# the checkout are hashed relative to it, and the build folder is left out
# of the hash (ccache puts it in for builds with debug information), so a
# clone in another folder finds what an earlier one compiled.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build_and_test() {  # build dir, cmake options...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
