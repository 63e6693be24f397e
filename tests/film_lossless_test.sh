#!/usr/bin/env bash
# Films as ffmpeg reads them back: an .mkv film decodes to the RGB of the PNG
# frames of the same run, byte for byte, at one pixel a square and enlarged by
# --scale; a video's metadata names where it comes from as a PNG's text chunks
# do (ffprobe); --scale without --fit repeats each pixel N x N.
#   film_lossless_test.sh <path to fennowort-sim> <scratch folder> <tests/png_chunks.py>
set -uo pipefail
SIM=$1
WORK=$2
CHUNKS=$3
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
chunks() { /usr/bin/python3 "$CHUNKS" "$@"; }
for program in ffmpeg ffprobe; do
    command -v "$program" >/dev/null || { echo "SKIP: no $program (Debian: ffmpeg)"; exit 0; }
done

# The frames of seed 1129 every 10th of 60 ticks, as PNGs and as .mkv films.
#   options          the frames' size
films=(
    "                | 1800x1000"
    "--scale 2       | 3600x2000"
    "--fit --size 321x123 | 321x123"
)
for row in "${films[@]}"; do
    IFS='|' read -r options size <<<"$row"
    size=${size// /}
    rm -rf frames && mkdir frames
    # shellcheck disable=SC2086 # the row's options are words
    "$SIM" --seed 1129 --ticks 60 --every 10 $options --png frames/f-%03d.png >/dev/null 2>&1 ||
        fail "the PNG frames of '$options' were not written"
    # shellcheck disable=SC2086
    "$SIM" --seed 1129 --ticks 60 --every 10 $options --film film.mkv >/dev/null 2>err ||
        fail "the .mkv film of '$options' was not written: $(cat err)"
    ffmpeg -v error -i film.mkv -f rawvideo -pix_fmt rgb24 -y film.rgb 2>err || fail "ffmpeg could not decode film.mkv: $(cat err)"
    want=$(chunks pixels frames/f-*.png)
    got=$(chunks raw "$size" film.rgb)
    [ "$(wc -l <<<"$want")" -eq 7 ] || fail "'$options' should give 7 PNG frames: $(ls frames)"
    [ "$got" = "$want" ] || fail "the .mkv frames of '$options' should decode to the PNG frames' RGB"
done

# --scale 2 without --fit: the window's picture with each pixel a 2 x 2 block.
"$SIM" --seed 1129 --ticks 60 --png one.png >/dev/null 2>&1
"$SIM" --seed 1129 --ticks 60 --scale 2 --png two.png >/dev/null 2>&1
enlarged=$(ffmpeg -v error -i one.png -vf scale=iw*2:ih*2:flags=neighbor -f rawvideo -pix_fmt rgb24 - | sha256sum | cut -c1-64)
[ "$enlarged" = "$(chunks pixels two.png)" ] || fail "--scale 2 should repeat each pixel of the window's picture 2 x 2"

# A video's metadata: the PNG's keys; the state hash of the last frame is
# known before the first when the run was run ahead for the framing (--fit),
# else it is added once the video is made. The default view's picture and the
# fitted one end in the same state.
tags() { ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 "$1" | sed 's/^TAG://'; }
version=$("$SIM" --version)
"$SIM" --seed 1129 --ticks 60 --every 10 --film plain.mp4 >/dev/null 2>&1
"$SIM" --seed 1129 --ticks 60 --every 10 --fit --size 322x124 --film "fit it.mkv" >/dev/null 2>&1
"$SIM" --seed 1129 --ticks 60 --fit --size 322x124 --png last.png >/dev/null 2>&1
hash=$(chunks texts last.png | sed -n 's/^State hash=//p')
#   file         key=value, one per line as ffprobe names them
want_plain="Software=$version
Seed=1129
Ticks=60
View=default 1800x1000
Command=fennowort-sim --seed 1129 --ticks 60 --every 10 --film plain.mp4
State hash=$hash"
want_fit="SOFTWARE=$version
SEED=1129
TICKS=60
VIEW=fit 322x124
STATE_HASH=$hash
COMMAND=fennowort-sim --seed 1129 --ticks 60 --every 10 --film 'fit it.mkv' --fit --size 322x124"
got=$(tags plain.mp4 | grep -v '^major_brand=\|^minor_version=\|^compatible_brands=\|^encoder=' | sort)
[ "$got" = "$(sort <<<"$want_plain")" ] || fail "plain.mp4's metadata:
$got
not:
$want_plain"
got=$(tags "fit it.mkv" | grep -v '^ENCODER=' | sort)
[ "$got" = "$(sort <<<"$want_fit")" ] || fail "'fit it.mkv''s metadata:
$got
not:
$want_fit"
[ -n "$hash" ] || fail "last.png names no state hash"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "film checks passed"
