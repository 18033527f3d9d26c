#!/bin/sh
# check_readme.sh SOURCE-TREE PROGRAM-DIR [PAGE]
#
# Runs the sample sessions of the README's "Try it" (or, given a manual page, of its EXAMPLES
# as man shows them) as a reader types them and compares what they print with what the text
# shows. A session is a code block whose lines begin with "$ " for a command, followed by the
# lines it prints. The commands run from a scratch directory that holds the clone's examples/,
# with the built programs first on the PATH; the terminal does not show the CR of each line end,
# a line's trailing spaces or whether the last line has an end, so none of them is compared.
set -eu
source=$1
programs=$2
page=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$source/examples" "$scratch/examples"

# The sessions: each command on a line of its own, prefixed "$ ", its output after it.
if [ -z "$page" ]; then
    where="the README's Try it"
    awk '/^## / { inside = ($0 == "## Try it") }
         inside && /^```/ { block = !block; if (block && $0 != "```") skip = 1; else if (!block) skip = 0; next }
         inside && block && !skip { print }' "$source/README.md" >"$scratch/sessions"
else
    # The page's examples are indented 11 columns; a command may go on after a backslash.
    where="the EXAMPLES of $page"
    groff -man -Tascii -P-cbou -rLL=200n "$page" |
        awk '/^[A-Z]/ { inside = ($0 == "EXAMPLES"); next }
             inside && /^           / {
                 piece = substr($0, 12)
                 if (line != "") sub(/^ +/, "", piece)
                 line = line piece
                 if (sub(/ \\$/, " ", line)) next
                 print line; line = ""
             }' >"$scratch/sessions"
fi
grep -q '^\$ ' "$scratch/sessions" || { echo "FAIL: no sample session in $where"; exit 1; }

status=0
commands=0
command=
run() {
    [ -n "$command" ] || return 0
    commands=$((commands + 1))
    (cd "$scratch" && PATH="$programs:$PATH" sh -c "$command" 2>&1) | tr -d '\r' | awk '{ sub(/ +$/, ""); print }' >"$scratch/got" || :
    if ! cmp -s "$scratch/expected" "$scratch/got"; then
        echo "FAIL: \$ $command"
        diff "$scratch/expected" "$scratch/got" || :
        status=1
    fi
}
while IFS= read -r line; do
    case $line in
        '$ '*)
            run
            command=${line#'$ '}
            : >"$scratch/expected" ;;
        *) printf '%s\n' "$line" | sed 's/ *$//' >>"$scratch/expected" ;;
    esac
done <"$scratch/sessions"
run
echo "${page:-README}: $commands commands run"
exit $status
