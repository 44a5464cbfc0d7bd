#!/usr/bin/env bash
# Builds the Debian package with cpack into a temporary folder and checks
# what apt would install: control fields, the exact file list, the desktop
# entry, the AppStream metadata, the icons and the packaged program itself.
set -u
cpack=$1
config=$2
version=$3
appid=$4

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack did not build the package"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/tavlo_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; cpack made: $(ls "$work/out")"
  exit 1
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavlo ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = misc ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends | sed 's/, /\n/g')
# Computed by dpkg-shlibdeps from the linked libraries, with versions...
for lib in libc6 'libstdc\+\+6' libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0; do
  grep -Eq "^$lib \(>= [^)]+\)$" <<<"$depends" || fail "Depends lacks a versioned $lib: $depends"
done
# ...and the pieces loaded without linking, named by hand.
for pkg in qt6-qpa-plugins fonts-liberation fonts-urw-base35; do
  grep -qx "$pkg" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done

# Exactly these files, owned by root; the program executable.
expected=$(
  {
    echo ./usr/bin/tavlo
    echo ./usr/share/applications/tavlo.desktop
    echo ./usr/share/doc/tavlo/changelog.gz
    echo ./usr/share/doc/tavlo/copyright
    echo ./usr/share/man/man1/tavlo.1.gz
    for s in 16 22 24 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${s}x${s}/apps/tavlo.png"; done
    echo "./usr/share/metainfo/${appid}.metainfo.xml"
  } | sort
)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
if [ "$files" != "$expected" ]; then
  fail "file list differs:"
  diff <(echo "$expected") <(echo "$files")
fi
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }' <<<"$listing" \
  || failures=$((failures + 1))
grep -Eq '^-rwxr-xr-x .* \./usr/bin/tavlo$' <<<"$listing" || fail "/usr/bin/tavlo is not executable"
grep -Eq '^-rw-r--r-- .* \./usr/share/applications/tavlo\.desktop$' <<<"$listing" \
  || fail "the desktop entry is not world-readable"

# The installed tree, as files.
root="$work/root"
dpkg-deb -x "$deb" "$root"

out=$(desktop-file-validate "$root/usr/share/applications/tavlo.desktop" 2>&1) \
  || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate complains: $out"
desktop="$root/usr/share/applications/tavlo.desktop"
grep -qx 'Exec=tavlo' "$desktop" || fail "the desktop entry does not start tavlo"
grep -qx 'Icon=tavlo' "$desktop" || fail "the desktop entry does not name the tavlo icon"
grep -qx 'Categories=Office;' "$desktop" || fail "the desktop entry is not in Office"
grep -q '^Comment=.*entrepôts' "$desktop" || fail "the comment is not the French one"

out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/${appid}.metainfo.xml" 2>&1) \
  || fail "appstreamcli validate: $out"
# The metadata, the desktop entry and the icons it points at, as one tree.
out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/${appid}.metainfo.xml" \
  || fail "the metadata does not carry version $version"
grep -q '<launchable type="desktop-id">tavlo.desktop</launchable>' \
  "$root/usr/share/metainfo/${appid}.metainfo.xml" || fail "the metadata does not launch tavlo.desktop"

# Icons: PNG files of the size their folder says (width and height in the header).
for s in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${s}x${s}/apps/tavlo.png"
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "icon ${s}x${s} is ${w}x${h}"
done

grep -q 'Tous droits réservés' "$root/usr/share/doc/tavlo/copyright" || fail "copyright is not the LICENSE file"

# The packaged program: stripped, no build-tree search path, and it answers.
if readelf -d "$root/usr/bin/tavlo" | grep -Eq 'RPATH|RUNPATH'; then
  fail "the program keeps a library search path: $(readelf -d "$root/usr/bin/tavlo" | grep -E 'RPATH|RUNPATH')"
fi
readelf -S "$root/usr/bin/tavlo" | grep -q '\.debug_info' && fail "the program is not stripped"
out=$(env -i PATH="$PATH" HOME="$work" "$root/usr/bin/tavlo" --version 2>&1); code=$?
[ "$code" -eq 0 ] && [ "$(sed -n 1p <<<"$out")" = "TAVLO $version" ] \
  || fail "the packaged program answered --version with $code: $out"

# Debian's own checker: no error and no warning (notes and hints pass).
if command -v lintian >/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] && as_root=(--allow-root)
  out=$(lintian "${as_root[@]}" --no-tag-display-limit "$deb" 2>&1); code=$?
  if [ "$code" -ne 0 ] || grep -Eq '^[EW]: ' <<<"$out"; then
    fail "lintian answered $code:"
    echo "$out"
  fi
else
  fail "lintian is not installed (scripts/install-deps installs it)"
fi
# The manual page is the program's own help.
zcat "$root/usr/share/man/man1/tavlo.1.gz" | grep -q 'Dossier des données' \
  || fail "the manual page does not carry the program's help"

[ "$failures" -eq 0 ] && echo "debian package: all checks passed ($(basename "$deb"), $(du -h "$deb" | cut -f1))"
exit $((failures > 0))
