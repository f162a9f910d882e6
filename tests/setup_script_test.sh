#!/usr/bin/env bash
# scripts/setup on a PATH of stand-ins: without Debian's package tools it
# checks pkg-config modules, commands and Python modules, says nothing when
# all are there, and otherwise names what is missing and each distribution's
# command to install it; with them it asks dpkg as before.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A folder of stand-ins to be the whole PATH: a pkg-config that knows the
# modules listed in its folder's `modules`, a python3 that imports those in
# `python-modules`, and a do-nothing program for each command named.
standins() {
  local dir=$work/$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  : >"$dir/modules"
  : >"$dir/python-modules"
  cat >"$dir/pkg-config" <<'STANDIN'
#!/bin/bash
[ "$1" = --exists ] || exit 2
shift
mapfile -t known <"${0%/*}/modules"
for wanted; do
  found=false
  for module in "${known[@]}"; do [ "$module" != "$wanted" ] || found=true; done
  $found || exit 1
done
STANDIN
  cat >"$dir/python3" <<'STANDIN'
#!/bin/bash
[ "$1" = -c ] && [[ $2 == "import "* ]] || exit 2
mapfile -t known <"${0%/*}/python-modules"
for module in "${known[@]}"; do [ "$module" != "${2#import }" ] || exit 0; done
exit 1
STANDIN
  cat >"$dir/dpkg-query" <<'STANDIN'
#!/bin/bash
printf installed
STANDIN
  cat >"$dir/apt-get" <<'STANDIN'
#!/bin/bash
echo "$*" >>"${0%/*}/apt-get.calls"
exit 1
STANDIN
  local command
  for command in "$@"; do
    [ -e "$dir/$command" ] || printf '#!/bin/bash\n' >"$dir/$command"
  done
  chmod +x "$dir"/*
  # Only those asked for stay of the ones with a part to play.
  for command in pkg-config python3 dpkg-query apt-get; do
    [[ " $* " == *" $command "* ]] || rm "$dir/$command"
  done
  echo "$dir"
}

run_setup() {
  status=0
  output=$(PATH=$1 /bin/bash "$setup" 2>&1) || status=$?
}

fail() {
  echo "FAIL ($case): $*" >&2
  echo "$output" >&2
  failures=$((failures + 1))
}

# What the script asks for, read from its own report on a PATH that holds
# nothing but an empty pkg-config.
case="nothing there"
run_setup "$(standins none pkg-config)"
[ "$status" -eq 1 ] || fail "status $status, not 1"
list() { sed -n "s/^setup: missing $1: //p" <<<"$output"; }
read -ra all_modules <<<"$(list "pkg-config modules")"
read -ra all_commands <<<"$(list commands)"
read -ra all_python <<<"$(list "Python modules")"
for need in gtk+-3.0 webkit2gtk-4.1 cpp-httplib gtest; do
  [[ " ${all_modules[*]} " == *" $need "* ]] || fail "module $need not asked for"
done
for need in cmake c++ xvfb-run dbus-run-session fc-cache python3; do
  [[ " ${all_commands[*]} " == *" $need "* ]] || fail "command $need not asked for"
done
[ "${all_python[*]}" = pyatspi ] || fail "Python modules asked for: ${all_python[*]}"
all_commands+=(pkg-config)

# A folder where everything is there but the names given, with WebKitGTK's
# modules named apart: `webkit` lists the ones there.
everything_but() {
  local name=$1 webkit=$2
  shift 2
  local dir commands=() module
  for command in "${all_commands[@]}"; do
    [[ " $* " == *" $command "* ]] || commands+=("$command")
  done
  dir=$(standins "$name" "${commands[@]}")
  for module in "${all_modules[@]}"; do
    [[ $module == webkit2gtk-* || " $* " == *" $module "* ]] || echo "$module" >>"$dir/modules"
  done
  for module in $webkit; do echo "$module" >>"$dir/modules"; done
  for module in "${all_python[@]}"; do
    [[ " $* " == *" $module "* ]] || echo "$module" >>"$dir/python-modules"
  done
  echo "$dir"
}

for case in "everything there" "WebKitGTK 4.0 alone"; do
  case $case in
    "everything there") run_setup "$(everything_but all webkit2gtk-4.1)" ;;
    "WebKitGTK 4.0 alone") run_setup "$(everything_but old webkit2gtk-4.0)" ;;
  esac
  [ "$status" -eq 0 ] || fail "status $status, not 0"
  [ -z "$output" ] || fail "it said something"
done

# A dpkg-query of another system's is not Debian's tools: the modules decide,
# though this one would call every package installed.
case="dpkg without apt-get"
dir=$(everything_but dpkg webkit2gtk-4.1 gtk+-3.0)
printf '#!/bin/bash\nprintf installed\n' >"$dir/dpkg-query"
chmod +x "$dir/dpkg-query"
run_setup "$dir"
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ "$(list "pkg-config modules")" = gtk+-3.0 ] || fail "gtk+-3.0 not named"

case="some missing"
run_setup "$(everything_but some "" gtk+-3.0 Xvfb xvfb-run pyatspi)"
expected="setup: missing pkg-config modules: gtk+-3.0 webkit2gtk-4.1
setup: missing commands: Xvfb xvfb-run
setup: missing Python modules: pyatspi
setup: install them and try again; on
  Fedora:   sudo dnf install 'pkgconfig(gtk+-3.0)' 'pkgconfig(webkit2gtk-4.1)' xorg-x11-server-Xvfb python3-pyatspi
  Arch:     sudo pacman -S --needed gtk3 webkit2gtk-4.1 xorg-server-xvfb python-atspi
  openSUSE: sudo zypper install 'pkgconfig(gtk+-3.0)' 'pkgconfig(webkit2gtk-4.1)' xorg-x11-server-Xvfb xvfb-run python3-pyatspi
  Ubuntu:   sudo apt-get install libgtk-3-dev libwebkit2gtk-4.1-dev xvfb python3-pyatspi"
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ "$output" = "$expected" ] || fail "not the report expected"

# Without pkg-config no module can be found, and pkg-config itself is named.
case="no pkg-config"
run_setup "$(everything_but nopc webkit2gtk-4.1 pkg-config)"
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ "$(list commands)" = pkg-config ] || fail "pkg-config not named alone among the commands"
[ "$(list "pkg-config modules")" = "${all_modules[*]}" ] || fail "not every module named"
grep -q "^  Fedora:   sudo dnf install .*pkgconf-pkg-config" <<<"$output" || fail "pkgconf not offered"

# With dpkg-query and apt-get there, dpkg decides: here it has every package,
# so nothing is installed, though pkg-config finds no module at all.
case="Debian's tools"
dir=$(standins debian pkg-config dpkg-query apt-get)
run_setup "$dir"
[ "$status" -eq 0 ] || fail "status $status, not 0"
[ -z "$output" ] || fail "it said something"
[ ! -e "$dir/apt-get.calls" ] || fail "apt-get was run: $(cat "$dir/apt-get.calls")"

[ "$failures" -eq 0 ]
