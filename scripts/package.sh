#!/usr/bin/env bash
# Builds the Debian packages from the build in ./build (configured and built
# when needed) into build/packages/, and checks each with lintian: no error,
# no warning, and no override that no longer matches anything.
#   scripts/package.sh            build, package, check
#   scripts/package.sh --no-build package what build/ holds, check
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--no-build" ]; then
  scripts/build.sh
fi
out=build/packages
rm -rf "$out"
mkdir -p "$out"
(cd build && cpack -G DEB -B "$PWD/packages" >packages.log 2>&1) ||
  { cat build/packages.log; exit 1; }
rm -rf "$out/_CPack_Packages"
debs=("$out"/*.deb)
for pkg in kv4870 kv4870-setting kv4870-logger; do
  ls "$out/${pkg}"_*.deb >/dev/null 2>&1 || { echo "package.sh: no $pkg package" >&2; exit 1; }
done
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Version), depends on: $(dpkg-deb -f "$deb" Depends)"
done
# lintian warns when run as root (a CI container); the packages are only read.
report=build/packages/lintian.txt
status=0
lintian --pedantic --display-info --fail-on error,warning "${debs[@]}" >"$report.raw" 2>&1 ||
  status=$?
grep -v "running with root privileges" "$report.raw" >"$report" || true
rm -f "$report.raw"
cat "$report"
if grep -Eq '^[EW]: ' "$report" || [ "$status" -ne 0 ]; then
  echo "package.sh: lintian reports errors or warnings (above)" >&2
  exit 1
fi
if grep -Eq 'unused-override|mismatched-override' "$report"; then
  echo "package.sh: a lintian override no longer matches (above); remove it" >&2
  exit 1
fi
echo "package.sh: ${#debs[@]} packages in $out, lintian clean (errors and warnings)"
