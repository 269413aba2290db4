#!/usr/bin/env bash
# fuzz.sh [-t SECONDS | -r RUNS] [-b] [TARGET...] [-- LIBFUZZER-ARGS...]
# Builds the libFuzzer programs with clang (AddressSanitizer, libFuzzer) into build/fuzz and runs
# each named target (all of tests/fuzz's targets when none is named) for SECONDS (default 60) or
# RUNS inputs. A run starts from the target's corpus in tests/fuzz/corpus/<target> and grows a
# working copy in build/fuzz/corpus/<target>, so the committed corpus only changes by hand; the
# dictionary tests/fuzz/<target>.dict is used when it exists. Crashes land in
# build/fuzz/crashes/<target>/. -b only builds. CI never runs this: the normal build replays the
# committed corpus under its own sanitizers instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/fuzz
limit=(-max_total_time=60)
build_only=0
targets=()
extra=()
while (($#)); do
  case $1 in
    -t) limit=(-max_total_time="$2"); shift 2 ;;
    -r) limit=(-runs="$2"); shift 2 ;;
    -b) build_only=1; shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if ((${#targets[@]} == 0)); then
  for d in "$top"/tests/fuzz/corpus/*/; do
    targets+=("$(basename "$d")")
  done
fi
for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
done

cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -Wno-unknown-warning-option" \
  -DQUILLMAP_FUZZ=ON -DQUILLMAP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
((build_only)) && exit 0

status=0
for t in "${targets[@]}"; do
  work=$build/corpus/$t
  crashes=$build/crashes/$t
  mkdir -p "$work" "$crashes"
  dict=()
  [[ -f $top/tests/fuzz/$t.dict ]] && dict=(-dict="$top/tests/fuzz/$t.dict")
  echo "== $t"
  # The working corpus first: new inputs are written there, the committed seeds are only read.
  # Run from the build folder: parallel jobs write their fuzz-N.log files where they start.
  if ! (cd "$build" && ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_$t" "${limit[@]}" \
      "${dict[@]}" -artifact_prefix="$crashes/" -print_final_stats=1 -rss_limit_mb=2048 \
      -timeout=5 "${extra[@]}" "$work" "$top/tests/fuzz/corpus/$t"); then
    status=1
  fi
done
exit $status
