#!/usr/bin/env bash
# Cross-builds the Windows programs (statically linked) and packs them in dist/: a portable zip,
# the per-user installer and the administrator's installer with the service.
# Usage: scripts/build-windows.sh [build folder, default build-windows]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows

build=${1:-build-windows}
# -O2 as in every other build (GCC 12 warns falsely about std::string at -O3); the symbols are
# stripped from the packed programs.
version=$(sed -n 's/.*VersionText = "\(.*\)";/\1/p' core/UConst.h)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRINE_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target tavrine tavrine-sync tavrined

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Tavrine" dist
for exe in "$build/app/win32/tavrine.exe" "$build/cli/tavrine-sync.exe"; do
    x86_64-w64-mingw32-strip -o "$stage/Tavrine/$(basename "$exe")" "$exe"
done
cp packaging/windows/README.txt "$stage/Tavrine/"
# The licence goes with every copy, with Windows' line ends for Notepad and the installer's page.
sed 's/$/\r/' LICENSE >"$stage/Tavrine/LICENSE.txt"

zip_file="dist/tavrine-$version-windows-x64.zip"
rm -f "$zip_file"
(cd "$stage" && zip -q -9 -r "$OLDPWD/$zip_file" Tavrine)

cp app/win32/resources/tavrine.ico "$stage/"
setup_file="dist/tavrine-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSOURCE_DIR="$stage/Tavrine" -DICON_FILE="$stage/tavrine.ico" \
    -DOUT_FILE="$PWD/$setup_file" packaging/windows/tavrine.nsi

# The administrator's: the same programs, the service and its first settings file.
cp -r "$stage/Tavrine" "$stage/Service"
x86_64-w64-mingw32-strip -o "$stage/Service/tavrined.exe" "$build/service/tavrined.exe"
cp packaging/windows/tavrine-service.ini "$stage/Service/"
service_setup_file="dist/tavrine-$version-service-setup.exe"
makensis -V2 -DVERSION="$version" -DSOURCE_DIR="$stage/Service" -DICON_FILE="$stage/tavrine.ico" \
    -DOUT_FILE="$PWD/$service_setup_file" -DALL_USERS packaging/windows/tavrine.nsi
echo "Built $zip_file, $setup_file and $service_setup_file"
