#!/bin/sh
# windows-zip.sh TREE: packs the Windows build in TREE into TREE/packet-station-tools-VERSION-windows-x86_64.zip:
# the programs and their manual pages as text with CR LF line ends, in one folder. Stops
# when a program needs a DLL that does not come with Windows.
set -eu
tree=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
name=packet-station-tools-$version-windows-x86_64
stage=$tree/zip
rm -rf "$stage" "$tree/$name.zip"
cmake --install "$tree" --prefix "$stage/install" --strip >/dev/null
mkdir -p "$stage/$name"
for tool in torven lismet qth velorin partjoin partfetch; do
    exe=$stage/install/bin/$tool.exe
    # Static linking leaves only the system's own libraries.
    x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | while read -r dll; do
        case $(echo "$dll" | tr 'A-Z' 'a-z') in
            kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll | api-ms-win-*) ;;
            *) echo "windows-zip.sh: $tool.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
        esac
    done
    cp "$exe" "$stage/$name/"
    groff -man -Tutf8 -P-c "man/$tool.1" | col -bx | sed 's/$/\r/' >"$stage/$name/$tool.txt"
done
(cd "$stage" && zip -q -X -r "../$name.zip" "$name")
echo "windows-zip.sh: $tree/$name.zip"
