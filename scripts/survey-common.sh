# Sourced by survey-parallel.sh and survey-slurm.sh: what both do with their
# arguments and their folder. Sets `script` to the caller's name.
script=$(basename "$0")

# The caller's usage (lines 5 and 6 of its header) on standard error; exit 2.
usage() {
    sed -n '5,6p' "$0" | sed 's/^# *//' >&2
    exit 2
}
die() {
    echo "$script: $*" >&2
    exit 1
}
# One line naming a bad argument, then the usage.
bad_argument() {
    echo "$script: $*" >&2
    usage
}

# The checks both make once the options are read: --survey and --dir given,
# --shards a whole number from 1.
check_survey_arguments() {
    [ -n "$range" ] && [ -n "$dir" ] || bad_argument "--survey and --dir are needed"
    [[ $shards =~ ^[1-9][0-9]*$ ]] || bad_argument "--shards takes a whole number from 1, not '$shards'"
}

# Makes $dir absolute and claims it for this survey. A folder holds one
# survey: a second command with other arguments would resume files (and a
# job log) that are not its own.
claim_dir() {
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    local request="survey $range ticks $ticks shards $shards $check"
    if [ -f "$dir/request" ] && [ "$(cat "$dir/request")" != "$request" ]; then
        die "$dir holds another survey ($(cat "$dir/request")); give another --dir"
    fi
    echo "$request" >"$dir/request"
}
