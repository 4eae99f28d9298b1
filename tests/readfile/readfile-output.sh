#!/usr/bin/env bash
# vardelin-readfile --output replaces its file only after a whole read: a
# missing unit file, or a unit that drops the link mid-read, leaves the file
# that was there unchanged and no partial copy beside it; a good read
# replaces it.
#   readfile-output.sh BIN_DIR
set -Eeuo pipefail
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vardelin-readfile.XXXXXX")
unit=
# A step that fails says which it was, with what the program and the unit said last.
failed() {
  echo "readfile-output.sh: line $1: $2 failed (status $3)" >&2
  local f
  for f in err.txt unit.log; do
    [ -s "$f" ] && { echo "--- $f:" >&2; tail -n 20 "$f" >&2; }
  done
  return 0
}
trap 'failed "$LINENO" "$BASH_COMMAND" "$?"' ERR
cleanup() {
  trap - ERR
  [ -n "$unit" ] && kill "$unit" 2>/dev/null && wait "$unit" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -p image/e-dict
head -c 2000000 /dev/urandom > image/e-dict/big.bin
export VARDELIN_UNIT_DIR="$work/sockets"

# serve [vardelin-unit options]: starts the unit and waits for its "serving" line for as long
# as it runs, as the e2e tests' fixtures do (a loaded machine may take seconds; the test's
# timeout bounds the wait); a unit that ends before serving fails the test.
# The log is emptied first: the child's own redirection may come after the first look, which
# would find the last unit's "serving" and read from a unit not yet there.
serve() {
  : > unit.log
  "$bin/vardelin-unit" --root image --session-lapse-ms 0 "$@" >> unit.log 2>&1 &
  unit=$!
  until grep -q serving unit.log; do
    if ! kill -0 "$unit" 2>/dev/null; then
      unit=
      echo "the unit ended before serving" >&2; cat unit.log >&2; exit 1
    fi
    sleep 0.05
  done
}
stop() { kill "$unit" && wait "$unit" || true; unit=; }
expect_kept() { # expect_kept WHAT: the old output is there, unchanged, alone
  [ "$(cat out.bin)" = old ] || { echo "$1: the old output was changed" >&2; exit 1; }
  [ -z "$(ls | grep '^out\.bin\.part' || true)" ] || { echo "$1: a partial copy was left" >&2; exit 1; }
}

echo old > out.bin
serve
if "$bin/vardelin-readfile" --output out.bin /e-dict/missing.bin 2> err.txt; then
  echo "a missing unit file was reported as read" >&2; exit 1
fi
grep -q "cannot open" err.txt
expect_kept "missing file"
stop

# The link drops after a few exchanges: well inside the 31 reads of the file.
serve --drop-after 12
if "$bin/vardelin-readfile" --output out.bin /e-dict/big.bin 2> err.txt; then
  echo "a read cut short was reported as read" >&2; exit 1
fi
cat err.txt
expect_kept "unit lost mid-read"
stop

serve
"$bin/vardelin-readfile" --output out.bin /e-dict/big.bin
cmp out.bin image/e-dict/big.bin
[ -z "$(ls | grep '^out\.bin\.part' || true)" ]

# Messages that say what happened, against the serving unit: a profile of a missing file,
# a product the unit is not, a full device as the output (the device stays a device).
if "$bin/vardelin-readfile" --profile /e-dict/missing.ini 2> err.txt; then
  echo "a missing profile was reported as read" >&2; exit 1
fi
grep -q "/e-dict/missing.ini: the unit has no such file" err.txt
if "$bin/vardelin-readfile" --product XX27 /e-dict/big.bin > /dev/null 2> err.txt; then
  echo "a unit of another product was read" >&2; exit 1
fi
grep -q "the unit's product differs: it is a QM27 unit, not XX27" err.txt
if "$bin/vardelin-readfile" --output /dev/full /e-dict/big.bin 2> err.txt; then
  echo "a read into a full device was reported as written" >&2; exit 1
fi
grep -q "/dev/full: No space left on device" err.txt
[ -c /dev/full ]
stop
echo "readfile-output: ok"
