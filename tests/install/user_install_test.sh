#!/usr/bin/env bash
# `./orvex install` for a user with a home of its own: the plug-ins land in ~/.vst3 and ~/.lv2,
# the programs in ~/.local/bin, the menu entry and icons in ~/.local/share; hosts, the LV2 tools,
# jalv and the desktop find them there; a second install has nothing to do and says nothing;
# `./orvex uninstall` removes exactly what was installed and nothing of the user's own.
#   user_install_test.sh REPOSITORY ORVEX_PLUGIN_HOST_TESTS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/installed_tree.sh"

home="$scratch/home"
mkdir -p "$home/.vst3/Other.vst3" "$home/.lv2/other.lv2" "$home/.local/bin" "$home/.local/share/applications"
for own in .vst3/Other.vst3/other.so .lv2/other.lv2/manifest.ttl .local/bin/other .local/share/applications/other.desktop; do
  echo "the user's own" >"$home/$own"
done
users_own="$(find "$home" -type f)"

HOME="$home" "$root/orvex" install >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "install failed"; }
cat "$scratch/install.log"
HOME="$home" "$root/orvex" install >"$scratch/again.log"
[ ! -s "$scratch/again.log" ] || fail "installing the same build again printed: $(cat "$scratch/again.log")"

kept="$home/.local/share/orvex/install_manifest.txt"
presets="$home/.vst3/presets/Kestrune/Orvex"
expected="$(program_files "$home/.local"; plugin_files "$home/.vst3" "$home/.lv2"; vst3_preset_files "$presets")"
same_files "the files installed" "$expected"$'\n'"$kept"$'\n'"$users_own" "$(find "$home" -type f)"
same_files "the install manifest kept for uninstall" "$expected" "$(cat "$kept")"

check_hosts_load "$home/.vst3/Orvex.vst3" "$home/.lv2/Orvex.lv2" "$presets"
# The LV2 path a host searches by default for this home.
HOME="$home" LV2_PATH="$home/.lv2:/usr/local/lib/lv2:/usr/lib/lv2" check_lv2_description "$home/.lv2/Orvex.lv2"
check_jalv_runs "$home/.lv2"
check_menu_entry "$home/.local/share/applications/orvex.desktop" "$home/.local/bin/orvex" "$home/.local/bin/orvex" \
  "$home/.local/share/icons"
check_programs_run "$home/.local/bin"

HOME="$home" "$root/orvex" uninstall
same_files "what uninstall leaves" "$users_own" "$(find "$home" -type f)"
[ ! -e "$home/.vst3/Orvex.vst3" ] && [ ! -e "$home/.lv2/Orvex.lv2" ] || fail "uninstall left the bundles' folders"
[ ! -e "$home/.vst3/presets/Kestrune" ] || fail "uninstall left the presets' folder"
echo "PASS"
