#!/usr/bin/env bash
# scripts/install --uninstall against a manifest that names more than the
# install put there: only files and links under the recorded prefix go, with
# the directories they leave empty, and the manifest itself.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/scripts" "$work/tree/build-install" "$work/prefix/share/doc/glyphmark" \
  "$work/prefix/share/man/man1" "$work/prefix-old" "$work/outside"
cp "$script" "$work/tree/scripts/install"
prefix=$work/prefix
echo "CMAKE_INSTALL_PREFIX:PATH=$prefix" >"$work/tree/build-install/CMakeCache.txt"
echo ours >"$prefix/share/doc/readme"
echo ours >"$prefix/share/doc/glyphmark/copyright"
echo ours >"$prefix/share/man/man1/glyphmark.1"
echo theirs >"$prefix/share/man/man1/other.1"
echo theirs >"$work/prefix-old/file"
echo theirs >"$work/outside/file"
echo theirs >"$work/outside/linked"
ln -s "$work/outside/linked" "$prefix/share/link"
ln -s "$work/outside" "$prefix/share/escape"
mkdir "$prefix/share/dir"
cat >"$work/tree/build-install/install_manifest.txt" <<MANIFEST
$prefix/share/doc/readme
$prefix/share/doc/glyphmark/copyright
$prefix/share/man/man1/glyphmark.1
$prefix/share/link
$work/prefix-old/file
$work/outside/file
$prefix/share/../../outside/file
$prefix/share/escape/linked
$prefix/share/dir
$prefix/share/gone
MANIFEST

errors=$("$work/tree/scripts/install" --uninstall 2>&1 >/dev/null)

fail() {
  echo "FAIL: $*" >&2
  echo "$errors" >&2
  exit 1
}
[ ! -e "$prefix/share/doc/readme" ] || fail "a file of the install stayed"
[ ! -L "$prefix/share/link" ] || fail "a link of the install stayed"
[ ! -e "$prefix/share/doc" ] || fail "a directory the install left empty stayed"
[ -f "$prefix/share/man/man1/other.1" ] || fail "a file the install did not put there went"
[ ! -e "$work/tree/build-install/install_manifest.txt" ] || fail "the manifest stayed"
[ "$(cat "$work/prefix-old/file")" = theirs ] || fail "a file beside the prefix went"
[ "$(cat "$work/outside/file")" = theirs ] || fail "a file outside the prefix went"
[ "$(cat "$work/outside/linked")" = theirs ] || fail "a link's target went"
[ -d "$prefix/share/dir" ] || fail "a directory went"
expected="install: skipped $work/prefix-old/file: not under $prefix
install: skipped $work/outside/file: not under $prefix
install: skipped $prefix/share/../../outside/file: not under $prefix
install: skipped $prefix/share/escape/linked: not under $prefix
install: skipped $prefix/share/dir: not a file or a link"
[ "$errors" = "$expected" ] || fail "the skipped files are not named as expected"
