#!/bin/sh
# Last step: the part files the demo's torven runs wrote, which the host terminal would now send.
set -eu
echo "== the 7PLUS part files torven wrote under $SCRATCH, which the host terminal now sends (bytes, name):"
find "$SCRATCH" -type f \( -name '*.7pl' -o -name '*.p[0-9a-f][0-9a-f]' \) | sort | {
    listed=0
    while IFS= read -r file; do
        printf '%8d  %s\n' "$(wc -c <"$file")" "${file#"$SCRATCH"/}"
        listed=$((listed + 1))
    done
    [ "$listed" -gt 0 ] || echo "   (none)"
}
