#!/usr/bin/env bash
# Runs one libFuzzer target for a while on a scratch copy of its seed corpus,
# then removes the copy: fuzz-smoke.sh TARGET CORPUS_DIR SECONDS
set -euo pipefail
target=$1 corpus=$2 seconds=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vardelin-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
if [ -d "$corpus" ]; then cp -R "$corpus"/. "$work/corpus/"; fi
cd "$work"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus"
