#!/usr/bin/env bash
# Runs one libFuzzer target for a while on a scratch copy of its seed corpus,
# then removes the copy: fuzz-smoke.sh TARGET CORPUS_DIR SECONDS
# TMPDIR points into the scratch folder, so whatever the target makes there
# goes with it. When the target fails, its crash inputs are kept in the
# folder the test ran from (fuzz-artifacts/NAME-*) and named in the output.
set -euo pipefail
target=$(realpath "$1") corpus=$(realpath "$2") seconds=$3
keep="$PWD/fuzz-artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/vardelin-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/tmp" "$work/artifacts"
if [ -d "$corpus" ]; then cp -R "$corpus"/. "$work/corpus/"; fi
cd "$work"
status=0
TMPDIR="$work/tmp" "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" || status=$?
if [ "$status" -ne 0 ] && [ -n "$(ls -A "$work/artifacts")" ]; then
  mkdir -p "$keep"
  for f in "$work/artifacts"/*; do
    cp "$f" "$keep/$(basename "$target")-$(basename "$f")"
    echo "fuzz-smoke: kept $keep/$(basename "$target")-$(basename "$f")"
  done
fi
exit "$status"
