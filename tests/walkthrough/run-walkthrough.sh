#!/usr/bin/env bash
# Runs the walkthrough of a README exactly as written: the ```sh blocks of its
# "## Walkthrough" section, in order, in one shell with `set -euo pipefail`,
# from a scratch folder that stands for the project's root (its build/bin
# points at the programs under test). Background jobs the walkthrough leaves
# are ended and the scratch folder is removed, whatever happens.
#   run-walkthrough.sh README.md BIN_DIR
set -euo pipefail
readme=$1 bin=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vardelin-walkthrough.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/root/build" "$scratch/tmp"
ln -s "$bin" "$scratch/root/build/bin"
awk '/^## /{on = /^## Walkthrough/} on && /^```/{block = !block; next} on && block' "$readme" \
  >"$scratch/walkthrough.sh"
if [ ! -s "$scratch/walkthrough.sh" ]; then
  echo "run-walkthrough: no walkthrough in $readme" >&2
  exit 1
fi
cd "$scratch/root"
TMPDIR="$scratch/tmp" bash -c 'set -euo pipefail -x
trap "kill \$(jobs -p) 2>/dev/null || true" EXIT
source "$1"' walkthrough "$scratch/walkthrough.sh"
