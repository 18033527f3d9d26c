#!/bin/sh
# windows-zip.sh TREE: packs the Windows build in TREE into TREE/packet-station-tools-VERSION-windows-x86_64.zip,
# one folder holding the programs, every manual page as text, README.txt (packaging/windows/README.txt with the
# list of programs), the licence and the sample files. Every text is plain ASCII with CR LF line ends, as a
# console in any code page and Notepad show it, and the pages name the paths of the Linux package where they
# speak of Linux. Stops when a program needs a DLL that does not come with Windows, or when a text breaks
# those rules.
set -eu
tree=$1
# The programs of the zip, each with its manual page man/PROGRAM.1.
programs="torven lismet qth velorin partjoin partfetch"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
name=packet-station-tools-$version-windows-x86_64
stage=$tree/zip
folder=$stage/$name
rm -rf "$stage" "$tree/$name.zip"
# Installed for the prefix /usr, the pages name the Linux package's paths.
DESTDIR=$stage/install cmake --install "$tree" --prefix /usr --strip >/dev/null
installed=$stage/install/usr
mkdir -p "$folder/examples/ems"

# crlf FILE: FILE as a Windows text, on standard output.
crlf() { sed 's/$/\r/' "$1"; }

list=$stage/programs
: >"$list"
for tool in $programs; do
    exe=$installed/bin/$tool.exe
    # Static linking leaves only the system's own libraries.
    x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | while read -r dll; do
        case $(echo "$dll" | tr 'A-Z' 'a-z') in
            kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll | api-ms-win-*) ;;
            *) echo "windows-zip.sh: $tool.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
        esac
    done
    cp "$exe" "$folder/"
    # The line of the manual page's NAME section: "tool \- what it does".
    what=$(sed -n '/^\.SH NAME/{n;s/^[^ ]* \\- //;p;q}' "man/$tool.1")
    echo "$what" | fold -s -w 60 | sed 's/ *$//' | awk -v exe="$tool.exe" '{ printf "  %-16s %s\n", NR == 1 ? exe : "", $0 }' >>"$list"
done
# Every page, also of the programs that are Linux's alone: the others refer to them.
for page in "$installed"/share/man/man1/*.1.gz; do
    gzip -dc "$page" | groff -man -Tascii -P-cbou >"$stage/page"
    crlf "$stage/page" >"$folder/$(basename "$page" .1.gz).txt"
done
sed -e "s/@VERSION@/$version/" -e "/^@PROGRAMS@$/{r $list" -e 'd;}' packaging/windows/README.txt >"$stage/README.txt"
crlf "$stage/README.txt" >"$folder/README.txt"
crlf LICENSE >"$folder/LICENSE.txt"
cp -r examples/offer "$folder/examples/offer"
crlf examples/ems/manager.ems >"$folder/examples/ems/manager.ems"

# What a reader of the zip relies on: ASCII only, every line ending in CR LF, no placeholder left,
# and a pattern never quoted in single quotes, which cmd passes on as part of it.
cr=$(printf '\r')
for text in "$folder"/*.txt "$folder/examples/ems/manager.ems"; do
    if LC_ALL=C grep -n -e "[^ -~$cr]" -e "[^$cr]\$" -e '^$' -e '@[A-Z_]*@' -e "'\\*" "$text" >"$stage/bad"; then
        echo "windows-zip.sh: ${text#"$folder"/} breaks the rules for a Windows text:" >&2
        head -n 5 "$stage/bad" | cat -A >&2
        exit 1
    fi
done
(cd "$stage" && zip -q -X -r "../$name.zip" "$name")
echo "windows-zip.sh: $tree/$name.zip"
