# shellcheck shell=bash
# Sourced first by every script: standard descriptors, the script's name, and
# its help, which is the comment block at the top of the script.

# A descriptor 0, 1 or 2 that the caller closed is opened on /dev/null, so
# that no file opened later (a shard, a log) takes its number and receives
# what was meant for the terminal.
{ true 9<&0; } 2>/dev/null || exec 0</dev/null
{ true 9>&1; } 2>/dev/null || exec 1>/dev/null
# A closed standard error has nowhere to report this test's failure.
true 9>&2 || exec 2>/dev/null

script=$(basename "$0")

# The comment block after the first line of the script, without its "# ".
help_text() {
    sed -n '2,/^[^#]/{/^#!/d;/^#SBATCH/d;/^#/!d;s/^# \{0,1\}//;p}' "$0"
}
# The usage lines of the help: from the first line that names the script to
# the first empty line after it.
usage_text() {
    help_text | awk -v name="$script" 'index($0, name) { on = 1 } on && /^$/ { exit } on'
}
# With --help or -h as the first argument: the help on standard output, exit 0.
answer_help() {
    case ${1:-} in
    --help | -h) help_text && exit 0 ;;
    esac
}
# The usage on standard error; exit 2.
usage() {
    usage_text >&2
    exit 2
}
# One line naming a bad argument, then the usage.
bad_argument() {
    echo "$script: $*" >&2
    usage
}
die() {
    echo "$script: $*" >&2
    exit 1
}
