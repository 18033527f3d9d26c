#!/bin/sh
# check_install.sh CMAKE BUILD-TREE
#
# Installs the build tree under a scratch prefix with make install's script, and checks
# the files that name installed paths: every unit, example, manual page and the settings file
# name the paths under this prefix, with no placeholder and no other prefix left; every unit
# starts programs and reads a settings file that were installed there; and, where
# systemd-analyze is installed, every unit passes systemd-analyze verify and every service
# rates below 2.0 on its offline security scale. Then a second install keeps the operator's
# settings file, and make uninstall's script removes everything else that was installed and
# every directory the install made, but keeps the directories that were there before and the
# edited settings file; unedited, that goes too.
set -eu
cmake=$1
tree=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/opt/station
tools=$(dirname "$0")/../../tools
# A directory of the system's own that the install uses, as /usr/local/bin on Debian.
mkdir -p "$prefix/bin"
CMAKE=$cmake DESTDIR= sh "$tools/install" "$tree" "$prefix" >/dev/null
docs=$prefix/share/doc/packet-station-tools
unitdir=$prefix/lib/systemd/system
settings=$prefix/etc/default/station-host
status=0
fail() { echo "FAIL: $*"; status=1; }

# The texts as a reader gets them, manual pages uncompressed. Only /usr/bin/env may stay: it is
# the system's, not one of ours.
[ -f "$settings" ] || fail "no settings file $settings"
find "$docs" "$prefix/share/man" "$unitdir" "$settings" -type f | sort >"$scratch/installed"
[ -s "$scratch/installed" ] || fail "nothing installed under $docs, $prefix/share/man or $unitdir"
while IFS= read -r file; do
    case $file in
        *.gz) gzip -dc "$file" ;;
        *) cat "$file" ;;
    esac >"$scratch/text"
    grep -n '@[A-Z_]*@' "$scratch/text" | sed "s|^|FAIL: ${file#"$prefix"/}: placeholder left: |" >"$scratch/left" || :
    grep -n '/usr/' "$scratch/text" | grep -v -e '/usr/bin/env' -e 'PATH=/usr/bin:/bin' | sed "s|^|FAIL: ${file#"$prefix"/}: another prefix: |" >>"$scratch/left" || :
    if [ -s "$scratch/left" ]; then cat "$scratch/left"; status=1; fi
done <"$scratch/installed"

units=$(find "$unitdir" -name '*.service' -o -name '*.socket' | sort)
[ -n "$units" ] || fail "no systemd units in $unitdir"
# The program a unit starts, every argument naming a file under the prefix, and the settings
# file it reads must be installed.
for unit in $units; do
    sed -n 's/^EnvironmentFile=-\{0,1\}//p' "$unit" | while read -r file; do
        [ "$file" = "$settings" ] || echo "FAIL: ${unit##*/} reads $file, not $settings"
    done >"$scratch/left"
    sed -n 's/^ExecStart=[-@:+!]*//p' "$unit" | while read -r program arguments; do
        case $program in
            "$prefix"/*) [ -x "$program" ] || echo "FAIL: ${unit##*/} starts $program, which was not installed" ;;
            *) echo "FAIL: ${unit##*/} starts $program, outside the prefix $prefix" ;;
        esac
        for path in $arguments; do
            case $path in
                "$prefix"/*) [ -e "$path" ] || echo "FAIL: ${unit##*/} names $path, which was not installed" ;;
            esac
        done
    done >>"$scratch/left"
    if [ -s "$scratch/left" ]; then cat "$scratch/left"; status=1; fi
done

# systemd-analyze keeps its state under /run/systemd, which a build chroot lacks and an ordinary
# user there cannot make.
if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: the units are not verified"
elif [ ! -d /run/systemd ] && [ ! -w /run ]; then
    echo "systemd-analyze cannot run here (no /run/systemd): the units are not verified"
else
    # Documentation=man:... is checked against the manual pages just installed.
    man=no
    command -v man >/dev/null && man=yes
    if ! MANPATH=$prefix/share/man systemd-analyze verify --man=$man $units >"$scratch/said" 2>&1 \
       || [ -s "$scratch/said" ]; then
        fail "systemd-analyze verify:"
        cat "$scratch/said"
    fi
    for unit in $units; do
        case $unit in *.service) ;; *) continue ;; esac
        score=$(systemd-analyze security --offline=yes "$unit" 2>&1 |
                sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
        echo "systemd-analyze security: ${unit##*/} rates ${score:-nothing}"
        awk -v s="$score" 'BEGIN { exit !(s != "" && s + 0 < 2.0) }' || fail "${unit##*/} rates ${score:-nothing}, not below 2.0"
    done
fi

# The operator edits the settings: make uninstall keeps them, a new install keeps them too.
echo "# the operator's line" >>"$settings"
DESTDIR= sh "$tools/uninstall" "$tree/install_manifest.txt" >/dev/null
left=$(find "$scratch/opt" | sort)
expected=$(printf '%s\n' "$scratch/opt" "$prefix" "$prefix/bin" "$prefix/etc" "${settings%/*}" "$settings" | sort)
[ "$left" = "$expected" ] || fail "after uninstall with the settings edited, left: $left"
CMAKE=$cmake DESTDIR= sh "$tools/install" "$tree" "$prefix" >/dev/null
grep -qx "# the operator's line" "$settings" || fail "a second install replaced the settings in $settings"
DESTDIR= sh "$tools/uninstall" "$tree/install_manifest.txt" >/dev/null
rm "$settings"
rmdir "${settings%/*}" "$prefix/etc"
# Unedited, they go with the rest.
CMAKE=$cmake DESTDIR= sh "$tools/install" "$tree" "$prefix" >/dev/null
DESTDIR= sh "$tools/uninstall" "$tree/install_manifest.txt" >/dev/null
left=$(find "$scratch/opt" | sort)
expected=$(printf '%s\n' "$scratch/opt" "$prefix" "$prefix/bin" | sort)
[ "$left" = "$expected" ] || fail "after uninstall, left: $left"
exit $status
