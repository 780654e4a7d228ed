# Shared by the installation tests: what an install puts where, and the checks that hosts, the
# desktop and the LV2 tools find Orvex there. Source it with the repository root and the JUCE
# test host (orvex_plugin_host_tests) as $1 and $2; it leaves a scratch folder in $scratch.

root="$1"
host_tests="$2"
here="$root/tests/install"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# ./orvex builds with ccache; a test that gives it another home keeps the real cache.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}"

# The files of each part of an install, one a line.
program_files() { # prefix
  local size
  printf '%s\n' "$1/bin/orvex" "$1/bin/orvex-render" "$1/share/applications/orvex.desktop" \
    "$1/share/man/man1/orvex.1.gz" "$1/share/man/man1/orvex-render.1.gz" \
    "$1/share/icons/hicolor/scalable/apps/orvex.svg"
  for size in 16 24 32 48 64 128 256; do
    echo "$1/share/icons/hicolor/${size}x${size}/apps/orvex.png"
  done
}
plugin_files() { # vst3_folder lv2_folder
  printf '%s\n' "$1/Orvex.vst3/Contents/x86_64-linux/Orvex.so" "$2/Orvex.lv2/libOrvex.so" \
    "$2/Orvex.lv2/manifest.ttl" "$2/Orvex.lv2/dsp.ttl" "$2/Orvex.lv2/ui.ttl" "$2/Orvex.lv2/presets.ttl"
}
# The factory presets' names, as the renderer lists them (name, two spaces or more, purpose).
preset_names() {
  "$root/build/tools/orvex-render" --list-presets | sed 's/  .*//'
}
# The VST3 preset files in a folder (…/presets/Kestrune/Orvex): one per factory preset.
vst3_preset_files() { # folder
  local name
  while IFS= read -r name; do
    echo "$1/$(sed 's/[^A-Za-z0-9-]/-/g' <<<"$name").vstpreset"
  done < <(preset_names)
}
doc_files() { # prefix
  printf '%s\n' "$1/share/doc/orvex/copyright" "$1/share/doc/orvex/changelog.gz"
}

# Fails unless the two lists (one file a line, any order) are the same.
same_files() { # description, expected, actual
  diff <(sort <<<"$2") <(sort <<<"$3") >"$scratch/diff" || { cat "$scratch/diff" >&2; fail "$1 (< expected, > found)"; }
}

# The JUCE test host finds, describes and loads both bundles, with their parameters, state,
# category and program name, and loads every installed VST3 preset file and LV2 preset.
check_hosts_load() { # vst3_bundle lv2_bundle vst3_preset_folder
  ORVEX_TEST_VST3_BUNDLE="$1" ORVEX_TEST_LV2_BUNDLE="$2" ORVEX_TEST_VST3_PRESETS="$3" "$host_tests" \
    --gtest_filter='BuiltFormats/HostedPlugin.*:BuiltFormats/HostedConformance.*:HostedPresets.*' >"$scratch/host.log" 2>&1 \
    || { cat "$scratch/host.log" >&2; fail "the JUCE host does not load the plug-ins in $1 and $2"; }
  ! grep -q "JUCE Assertion failure" "$scratch/host.log" || { cat "$scratch/host.log" >&2; fail "JUCE assertions"; }
}

# The LV2 tools find the plug-in in the bundle on the LV2 path the caller set up, and its
# description names the maker by real addresses: the only file addresses are the bundle's own
# files (its binary and its descriptions).
check_lv2_description() { # bundle
  lv2ls | grep -qx 'urn:kestrune:orvex' || fail "lv2ls does not list urn:kestrune:orvex"
  local info
  info="$(lv2info urn:kestrune:orvex)"
  grep -Eq "Bundle: +file://$1/\$" <<<"$info" || fail "lv2info finds another bundle: $info"
  grep -Eq 'Class: +Delay Plugin$' <<<"$info" || fail "not filed as a delay: $info"
  grep -Eq 'Author Email: +mailto:plugins@kestrune.example$' <<<"$info" || fail "no e-mail address: $info"
  grep -Eq 'Author Homepage: +https://kestrune.com$' <<<"$info" || fail "no web address: $info"
  # lilv lists the factory presets (and the one program, Default) among the plug-in's presets.
  local name
  while IFS= read -r name; do
    grep -Eq "^[[:space:]]+$name\$" <<<"$info" || fail "lv2info lists no preset $name: $info"
  done < <(preset_names; echo Default)

  local ttl triples
  for ttl in manifest dsp ui presets; do
    triples="$(sordi -i turtle -o ntriples "file://$1/$ttl.ttl")" || fail "sordi cannot read $ttl.ttl"
    if grep 'file:' <<<"$triples" | grep -v -e '<http://lv2plug.in/ns/lv2core#binary> <file:' \
      -e '<http://www.w3.org/2000/01/rdf-schema#seeAlso> <file:' >"$scratch/file-addresses"; then
      cat "$scratch/file-addresses" >&2
      fail "$ttl.ttl gives file addresses"
    fi
  done
  grep -q '<http://usefulinc.com/ns/doap#description> "Orvex"' <<<"$triples" && fail "the description is the bare name"
  true
}

# jalv loads the plug-in from the folder and passes audio through it on a JACK dummy server.
check_jalv_runs() { # folder holding Orvex.lv2
  bash "$root/tests/app/jalv_live_test.sh" "$1" >"$scratch/jalv.log" 2>&1 \
    || { cat "$scratch/jalv.log" >&2; fail "jalv does not run Orvex from $1"; }
}

# The menu entry is valid, starts the installed program and shows the installed icon.
check_menu_entry() { # entry, program as the entry names it, program's file, icon folder
  local problems
  problems="$(desktop-file-validate "$1" 2>&1)" || true
  [ -z "$problems" ] || fail "desktop-file-validate: $problems"
  grep -qx "Exec=$2" "$1" || fail "the entry does not start $2: $(cat "$1")"
  [ -x "$3" ] || fail "$3 is not an installed program"
  grep -qx "Icon=orvex" "$1" && [ -f "$4/hicolor/48x48/apps/orvex.png" ] || fail "no icon orvex in $4"
}

# The installed programs find their libraries and run.
check_programs_run() { # bin folder
  ! ldd "$1/orvex" | grep -q 'not found' || fail "orvex misses libraries: $(ldd "$1/orvex")"
  "$1/orvex-render" --list >/dev/null || fail "the installed orvex-render does not run"
}
