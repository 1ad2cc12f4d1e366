#!/usr/bin/env bash
# A build directory configured before its compiler was installed configures
# once the compiler is there, with nothing removed by hand, into the cache
# that a fresh directory gets. The compilers of this build stand in, under
# names that nothing else on PATH has.
# Usage: configure_cache_test.sh CMAKE GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER SOURCE_DIR
set -euo pipefail
cmake=$1 generator=$2 make_program=$3 cc=$4 cxx=$5 source=$6
dir=$PWD/configure_cache
rm -rf "$dir"
mkdir -p "$dir/bin"

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

# configure NAME: configures the build directory NAME.
configure() {
  PATH=$dir/bin:$PATH "$cmake" -S "$source" -B "$dir/$1" -G "$generator" \
    "-DCMAKE_MAKE_PROGRAM=$make_program" -DBUILD_TESTING=OFF -DQUILL_RIG_STATIC=ON \
    -DCMAKE_C_COMPILER=quill-rig-test-cc -DCMAKE_CXX_COMPILER=quill-rig-test-c++ >"$dir/$1.log" 2>&1
}

# The entries of the cache of build directory NAME, its own path left out.
entries() {
  grep -v '^#\|^//\|^$' "$dir/$1/CMakeCache.txt" | sed "s|$dir/$1|BUILD|g" | sort
}

if configure early; then
  fail "configured without a compiler: $(cat "$dir/early.log")"
fi
ln -s "$cc" "$dir/bin/quill-rig-test-cc"
ln -s "$cxx" "$dir/bin/quill-rig-test-c++"
configure early || fail "configure once the compiler is there: $(cat "$dir/early.log")"
configure fresh || fail "configure a fresh directory: $(cat "$dir/fresh.log")"
diff <(entries fresh) <(entries early) >"$dir/cache.diff" ||
  fail "the cache differs from a fresh directory's: $(cat "$dir/cache.diff")"
echo "configure cache: the compiler installed afterwards is taken"
