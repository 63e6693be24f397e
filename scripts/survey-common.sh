# shellcheck shell=bash
# Sourced by survey-parallel.sh and survey-slurm.sh: what both do with their
# arguments, their shards and their folder.
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Prints the whole number TEXT without leading zeros when it lies in 0..MAX
# (MAX given in decimal, up to 20 digits); fails otherwise. Compared as
# strings, since bash's arithmetic stops at 2^63 - 1.
whole_number() { # TEXT MAX
    local text=$1 max=$2
    [[ $text =~ ^[0-9]+$ ]] || return 1
    text=${text#"${text%%[!0]*}"}
    text=${text:-0}
    [ ${#text} -lt ${#max} ] || { [ ${#text} -eq ${#max} ] && [[ ! $text > $max ]]; } || return 1
    echo "$text"
}

# The same from 1.
positive_number() { # TEXT MAX
    local value
    value=$(whole_number "$1" "$2") && [ "$value" -ge 1 ] && echo "$value"
}

# The checks both make once the options are read, before anything is written
# or started: every value the survey takes, in the ranges fennowort-sim takes
# them. Sets first and last, and writes range (FIRST-LAST; one seed N is
# N-N), ticks and shards without leading zeros.
check_survey_arguments() {
    if [ -z "$range" ] || [ -z "$dir" ]; then bad_argument "--survey and --dir are needed"; fi
    local a=${range%%-*} b=${range#*-}
    if ! first=$(whole_number "$a" 4294967295) || ! last=$(whole_number "$b" 4294967295) || [ "$first" -gt "$last" ]; then
        bad_argument "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST (or one seed), not '$range'"
    fi
    range=$first-$last
    local value
    value=$(whole_number "$ticks" 18446744073709551615) ||
        bad_argument "--ticks takes a whole number from 0 to 18446744073709551615, not '$ticks'"
    ticks=$value
    value=$(positive_number "$shards" 4294967295) ||
        bad_argument "--shards takes a whole number from 1 to 4294967295, not '$shards'"
    shards=$value
    if [ -n "$threads" ]; then
        value=$(positive_number "$threads" 4096) ||
            bad_argument "--threads takes a whole number from 1 to 4096, not '$threads'"
        threads=$value
    fi
}

# Prints the first seed and the number of seeds of shard K: the K-th of
# $shards contiguous blocks of first..last whose sizes differ by at most one,
# as fennowort-sim --shard K/N cuts them.
shard_block() { # K
    local count=$((last - first + 1))
    local base=$((count / shards)) extra=$((count % shards))
    echo "$((first + base * $1 + ($1 < extra ? $1 : extra))) $((base + ($1 < extra ? 1 : 0)))"
}

# Whether DIR/shard-K.csv holds its whole block: a header and a line for each
# seed, the last one the block's last seed, ending in a line end. A missing,
# torn or short file is not complete, whatever a job log says of its shard.
shard_complete() { # K
    local file="$dir/shard-$1.csv" start size
    read -r start size < <(shard_block "$1")
    [ -f "$file" ] && [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] || return 1
    [ "$(wc -l <"$file")" -eq $((size + 1)) ] || return 1
    [ "$size" -eq 0 ] || [ "$(tail -n 1 "$file" | cut -d, -f1)" = $((start + size - 1)) ]
}

# The shard files, in order.
shard_files() {
    local k
    for ((k = 0; k < shards; k++)); do echo "$dir/shard-$k.csv"; done
}

# Makes $dir absolute and claims it for this survey. A folder holds one
# survey: a second command with other arguments would resume files (and a
# job log) that are not its own.
claim_dir() {
    mkdir -p "$dir" || die "cannot create $dir"
    dir=$(cd "$dir" && pwd)
    local request="survey $range ticks $ticks shards $shards${check:+ $check}"
    if [ -f "$dir/request" ]; then
        local held
        held=$(cat "$dir/request")
        # Folders claimed before the request lost its trailing space.
        held=${held%" "}
        [ "$held" = "$request" ] || die "$dir holds another survey ($held); give another --dir"
    fi
    echo "$request" >"$dir/request"
}
