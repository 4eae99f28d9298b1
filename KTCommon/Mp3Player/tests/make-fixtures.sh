#!/bin/sh
# Makes the decoder's test fixtures in OUTDIR from Debian tools, once: speech
# (espeak-ng) and tones (sox), encoded with lame, with reference PCM decoded by
# mpg123 (NAME.mp3 and NAME.raw, 16-bit native, no gapless trimming), plus a
# Layer II stream (twolame) and an MPEG 2.5 stream (lame at 11.025 kHz).
# A fixture already present is kept, so repeated runs cost nothing.
# The same tools give the same bytes: espeak-ng speaks with a named voice, sox
# runs without its dither (-D), whose noise is random from run to run, and
# nothing else draws random numbers.
# tools.txt names the versions that shape the streams' bytes; when it or this
# script changes, every fixture is made again.
set -eu
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
out=$1
mkdir -p "$out"
cd "$out"
# Test programs run side by side: one makes the fixtures, the others wait.
exec 9>.lock
flock 9
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

{
    espeak-ng --version | sed 's/ *Data at:.*//'
    sox --version | sed 's/^sox: *//'
    lame --version | head -n 1 | sed 's/ *(.*//'
} >"$tmp/tools.txt"
cksum <"$script" >"$tmp/recipe"
cat "$tmp/tools.txt" >>"$tmp/recipe"
if ! cmp -s "$tmp/recipe" .recipe; then
    rm -f .recipe tools.txt src-*.wav layer2.mp2 mpeg25.mp3
    for name in mono44-cbr128 mono44-vbr joint44-vbr stereo44-crc stereo48-cbr192 \
        joint32-cbr96 mono24-cbr40 joint22-cbr64 mono16-vbr clicks44-cbr128 clicks22-cbr48; do
        rm -f "$name.mp3" "$name.raw"
    done
fi

speech() { # NAME RATE CHANNELS: speech trimmed of its leading and trailing
    # silence, as a pronunciation recording is, peaks at -1 dBFS
    [ -f "src-$1.wav" ] && return 0
    espeak-ng -v en -w "$tmp/e.wav" "The quick brown fox jumps over the lazy dog. Pronunciation sounds play from the unit." 2>/dev/null
    sox -D "$tmp/e.wav" "$tmp/s.wav" silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse
    if [ "$3" = 2 ]; then
        sox -D "$tmp/s.wav" -r "$2" "$tmp/l.wav" gain -n -1
        sox -D -n -r "$2" "$tmp/r.wav" synth "$(soxi -D "$tmp/l.wav")" sine 440:1760 gain -9
        sox -D -M "$tmp/l.wav" "$tmp/r.wav" "$tmp/src.wav" gain -n -1
    else
        sox -D "$tmp/s.wav" -r "$2" "$tmp/src.wav" gain -n -1
    fi
    mv "$tmp/src.wav" "src-$1.wav"
}

clicks() { # NAME RATE: sharp transients over a tone (lame switches to short blocks)
    [ -f "src-$1.wav" ] && return 0
    sox -D -n -r "$2" "$tmp/t.wav" synth 2 sine 300 gain -12
    sox -D -n -r "$2" "$tmp/c.wav" synth 0.01 square 2000 pad 0 0.24 repeat 7 gain -4
    sox -D -m "$tmp/t.wav" "$tmp/c.wav" "$tmp/src.wav" gain -n -3
    mv "$tmp/src.wav" "src-$1.wav"
}

enc() { # NAME SOURCE LAME-OPTIONS...
    name=$1 src=$2
    shift 2
    [ -f "$name.mp3" ] && [ -f "$name.raw" ] && return 0
    lame --quiet -t "$@" "src-$src.wav" "$tmp/$name.mp3"
    mpg123 -q --no-gapless -s "$tmp/$name.mp3" >"$tmp/$name.raw"
    mv "$tmp/$name.raw" "$name.raw"
    mv "$tmp/$name.mp3" "$name.mp3"
}

speech m44 44100 1
speech s44 44100 2
speech s48 48000 2
speech s32 32000 2
speech m24 24000 1
speech s22 22050 2
speech m16 16000 1
clicks c44 44100
clicks c22 22050

enc mono44-cbr128 m44 -b 128 -m m
enc mono44-vbr m44 -V 4 -m m
enc joint44-vbr s44 -V 2 -m j
enc stereo44-crc s44 -b 160 -m s -p
enc stereo48-cbr192 s48 -b 192 -m s
enc joint32-cbr96 s32 -b 96 -m j
enc mono24-cbr40 m24 -b 40 -m m --resample 24
enc joint22-cbr64 s22 -b 64 -m j
enc mono16-vbr m16 -V 2 -m m
enc clicks44-cbr128 c44 -b 128 -m m
enc clicks22-cbr48 c22 -b 48 -m m

[ -f layer2.mp2 ] || { twolame --quiet -b 128 "src-s44.wav" "$tmp/l2.mp2" && mv "$tmp/l2.mp2" layer2.mp2; }
[ -f mpeg25.mp3 ] || {
    sox -D "src-m44.wav" -r 11025 "$tmp/low.wav"
    lame --quiet -t -b 16 "$tmp/low.wav" "$tmp/25.mp3"
    mv "$tmp/25.mp3" mpeg25.mp3
}
mv "$tmp/tools.txt" tools.txt
mv "$tmp/recipe" .recipe
exit 0
