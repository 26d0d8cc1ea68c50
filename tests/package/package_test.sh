#!/usr/bin/env bash
# Builds the Debian package, unpacks it in a clean folder and runs the programs from there.
#   package_test.sh BUILD_DIR GENERATOR
set -euo pipefail
build=$1 generate=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pkg/quadrigo_*.deb)
# The runtime packages come from the binaries' libraries (Qt 6, libzip, pugixml, OpenSSL, the C++ library).
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libstdc++6 $(ldd "$build/cli/quadrigo-convert" | grep -o 'lib\(zip\|pugixml\)' | sort -u); do
  [[ "$depends" == *"$lib"* ]] || { echo "Depends senza $lib: $depends"; exit 1; }
done
# OpenSSL's libcrypto (the signed invoices) comes with the libssl package.
if ldd "$build/cli/quadrigo-convert" | grep -q libcrypto; then
  [[ "$depends" == *libssl* ]] || { echo "Depends senza libssl: $depends"; exit 1; }
fi
dpkg -x "$deb" "$scratch/root"

for f in usr/bin/quadrigo-convert usr/share/man/man1/quadrigo-convert.1.gz usr/share/doc/quadrigo/README.md; do
  [ -f "$scratch/root/$f" ] || { echo "manca $f"; exit 1; }
done
if [ -f "$scratch/root/usr/bin/quadrigo" ]; then
  grep -q "^Categories=Office;Finance;" "$scratch/root/usr/share/applications/quadrigo.desktop"
fi

convert="$scratch/root/usr/bin/quadrigo-convert"
version=$("$convert" --version)
[[ "$version" == "quadrigo-convert "[0-9]* ]] || { echo "versione: $version"; exit 1; }

mkdir -p "$scratch/sample" "$scratch/out" "$scratch/work"
args=$("$generate" alyante 5 "$scratch/sample")
# shellcheck disable=SC2086 # the generator prints the options
(cd "$scratch/work" && "$convert" $args --dest "$scratch/out" --workdir "$scratch/work" >"$scratch/run.log")
grep -q "Documenti scritti: 5" "$scratch/run.log" || { cat "$scratch/run.log"; exit 1; }
"$convert" --check "$scratch/out"
# Electronic invoices, some signed: OpenSSL is found where the package says.
rm -rf "$scratch/sample" "$scratch/out" && mkdir -p "$scratch/sample" "$scratch/out"
args=$("$generate" fatturapa 5 "$scratch/sample")
# shellcheck disable=SC2086 # the generator prints the options
(cd "$scratch/work" && "$convert" $args --dest "$scratch/out" --workdir "$scratch/work" >"$scratch/run.log")
grep -q "fatture elettroniche: 6 file letti, 5 documenti convertiti, 1 saltati" "$scratch/run.log" || { cat "$scratch/run.log"; exit 1; }
"$convert" --check "$scratch/out"
echo "pacchetto $(basename "$deb"): installato e provato"
