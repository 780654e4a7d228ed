#!/usr/bin/env bash
# `./orvex package`: a Debian package holding exactly the plug-ins, the programs, their manual
# pages, the menu entry, the icons and the documentation under /usr, owned by root with the
# usual permissions, binaries stripped, dependencies from the binaries; lintian finds no error
# and no warning (the informational tags left are named in the README); its unpacked tree
# loads in hosts, the LV2 tools, jalv and the desktop like an install.
#   package_test.sh REPOSITORY ORVEX_PLUGIN_HOST_TESTS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installed_tree.sh"

"$root/orvex" package >"$scratch/package.log"
deb="$(sed -n 's/^orvex: wrote //p' "$scratch/package.log")"
[ -f "$deb" ] || fail "no package: $(cat "$scratch/package.log")"
[[ "$(basename "$deb")" =~ ^orvex_[0-9.]+_amd64\.deb$ ]] || fail "the package is named $(basename "$deb")"

# Every entry with its permissions and owner: folders and files as Debian wants them.
prefix=/usr
presets="$prefix/share/vst3/presets/Kestrune/Orvex"
files="$(program_files "$prefix"; plugin_files "$prefix/lib/vst3" "$prefix/lib/lv2"; doc_files "$prefix"
  vst3_preset_files "$presets")"
expected="$(
  while read -r file; do
    case "$file" in
      */bin/*) echo "-rwxr-xr-x root/root .$file" ;;
      *) echo "-rw-r--r-- root/root .$file" ;;
    esac
    dir="$(dirname "$file")"
    while [ "$dir" != / ]; do
      echo "drwxr-xr-x root/root .$dir/"
      dir="$(dirname "$dir")"
    done
  done <<<"$files" | sort -u
)"
same_files "the package's contents" "$expected" "$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }')"

# (Its own scratch files, which it leaves behind, go with the test's.)
TMPDIR="$scratch" lintian --pedantic --display-info "$deb" 2>&1 | grep -v 'running with root privileges' >"$scratch/lintian.log" || true
cat "$scratch/lintian.log"
! grep -Eq '^(E|W):' "$scratch/lintian.log" || fail "lintian reports errors or warnings"

depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libasound2 libfreetype6; do
  grep -q "$library (>=" <<<"$depends" || fail "the package does not depend on $library: $depends"
done

tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
for binary in $(grep -E '/bin/|\.so$' <<<"$files"); do
  file "$tree$binary" | grep -q ', stripped$' || fail "$binary is not stripped: $(file "$tree$binary")"
done
check_hosts_load "$tree$prefix/lib/vst3/Orvex.vst3" "$tree$prefix/lib/lv2/Orvex.lv2" "$tree$presets"
# With the LV2 vocabularies that every host has installed (they name the plug-in classes).
LV2_PATH="$tree$prefix/lib/lv2:/usr/lib/lv2" check_lv2_description "$tree$prefix/lib/lv2/Orvex.lv2"
check_jalv_runs "$tree$prefix/lib/lv2"
check_menu_entry "$tree$prefix/share/applications/orvex.desktop" "$prefix/bin/orvex" "$tree$prefix/bin/orvex" \
  "$tree$prefix/share/icons"
check_programs_run "$tree$prefix/bin"
echo "PASS"
