#!/usr/bin/env bash
# `./orvex install --system` into a DESTDIR, as a packager runs it: GNU folders under /usr/local
# (lib/vst3, lib/lv2, bin, share); hosts, the LV2 tools, jalv and the desktop find Orvex there;
# `./orvex uninstall --system` with the same DESTDIR removes every file again.
#   system_install_test.sh REPOSITORY ORVEX_PLUGIN_HOST_TESTS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installed_tree.sh"

dest="$scratch/dest"
prefix=/usr/local
DESTDIR="$dest" "$root/orvex" install --system

kept="$dest$prefix/share/orvex/install_manifest.txt"
presets="$prefix/share/vst3/presets/Kestrune/Orvex"
expected="$(program_files "$prefix"; plugin_files "$prefix/lib/vst3" "$prefix/lib/lv2"; doc_files "$prefix"
  vst3_preset_files "$presets")"
same_files "the files installed" "$(sed "s|^|$dest|" <<<"$expected")"$'\n'"$kept" "$(find "$dest" -type f)"
# The manifest names the files where they belong, as CMake writes it: without the DESTDIR.
same_files "the install manifest kept for uninstall" "$expected" "$(cat "$kept")"

check_hosts_load "$dest$prefix/lib/vst3/Orvex.vst3" "$dest$prefix/lib/lv2/Orvex.lv2" "$dest$presets"
# With the LV2 vocabularies that every host has installed (they name the plug-in classes).
LV2_PATH="$dest$prefix/lib/lv2:/usr/lib/lv2" check_lv2_description "$dest$prefix/lib/lv2/Orvex.lv2"
check_jalv_runs "$dest$prefix/lib/lv2"
check_menu_entry "$dest$prefix/share/applications/orvex.desktop" "$prefix/bin/orvex" "$dest$prefix/bin/orvex" \
  "$dest$prefix/share/icons"
check_programs_run "$dest$prefix/bin"

DESTDIR="$dest" "$root/orvex" uninstall --system
[ -z "$(find "$dest" -type f)" ] || fail "uninstall left $(find "$dest" -type f)"
[ ! -e "$dest$prefix/share/vst3/presets/Kestrune" ] || fail "uninstall left the presets' folder"
echo "PASS"
