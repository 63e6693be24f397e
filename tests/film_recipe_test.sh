#!/usr/bin/env bash
# The README's recipe for a video from a PNG sequence, run exactly as written
# (fennowort-sim found on PATH), and the man page's copy of it word for word.
#   film_recipe_test.sh <README.md> <fennowort-sim.1> <path to fennowort-sim> <scratch folder>
set -uo pipefail
README=$1
MANPAGE=$2
SIM=$3
WORK=$4

# The README's sh block that holds the ffmpeg line.
readme_recipe=$(awk '/^```sh$/ { block = ""; inside = 1; next }
    /^```$/ { if (inside && block ~ /ffmpeg /) printf "%s", block; inside = 0; next }
    inside { block = block $0 "\n" }' "$README")
# The man page's literal block that holds the ffmpeg line: its "$ " commands,
# continuation lines joined, mdoc's escapes undone.
man_recipe=$(awk '/^\.Bd -literal/ { block = ""; inside = 1; next }
    /^\.Ed/ { if (inside && block ~ /ffmpeg /) printf "%s", block; inside = 0; next }
    inside { block = block $0 "\n" }' "$MANPAGE" |
    sed -e 's/\\-/-/g' -e 's/\\e$/\\/' | sed -e ':a' -e '/\\$/N; s/\\\n *//; ta' | sed -e 's/^\$ //')

if [ -z "$readme_recipe" ]; then echo "FAIL: no recipe with ffmpeg in $README" >&2; exit 1; fi
if [ "$readme_recipe" != "$man_recipe" ]; then
    printf 'FAIL: the man page'"'"'s recipe differs from the README'"'"'s\n--- README:\n%s\n--- man page:\n%s\n' \
        "$readme_recipe" "$man_recipe" >&2
    exit 1
fi

rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
if ! PATH="$(dirname "$SIM"):$PATH" sh -e -c "$readme_recipe" >recipe.out 2>&1; then
    echo "FAIL: the recipe failed:" >&2
    cat recipe.out >&2
    exit 1
fi
video=$(sed -n 's/^ffmpeg .* \([^ ]*\)$/\1/p' <<<"$readme_recipe")
frames=$(sed -n 's/^fennowort-sim .*--png \([^ ]*\)\/.*$/\1/p' <<<"$readme_recipe")
ticks=$(sed -n 's/^.*--ticks \([0-9]*\).*$/\1/p' <<<"$readme_recipe")
every=$(sed -n 's/^.*--every \([0-9]*\).*$/\1/p' <<<"$readme_recipe")
pictures=$(find "$frames" -name '*.png' | wc -l)
counted=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$video")
# Frames at tick 0, every K-th tick and, when K does not divide the ticks, the last.
expected=$((ticks / every + 1 + (ticks % every != 0)))
if [ "$pictures" -ne "$expected" ] || [ "$counted" != "$expected" ]; then
    echo "FAIL: $ticks ticks at every $every should give $expected frames: $pictures pictures, $counted in $video" >&2
    exit 1
fi
echo "the recipe made $video of $counted frames"
rm -rf "$WORK"
