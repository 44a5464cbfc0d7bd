#!/usr/bin/env bash
# tavlo --version, --help and bad options, started as processes with no
# display, no Qt platform and an empty home folder that must stay empty.
set -u
tavlo=$1
version=$2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

run() { env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 "$@"; }

# --version and -v: three lines, nothing on standard error.
for opt in --version -v; do
  out=$(run "$tavlo" "$opt" 2>"$home.err"); code=$?
  [ "$code" -eq 0 ] || fail "$opt: exit code $code"
  [ -s "$home.err" ] && fail "$opt: wrote to standard error: $(cat "$home.err")"
  [ "$(sed -n 1p <<<"$out")" = "TAVLO $version" ] || fail "$opt: first line is '$(sed -n 1p <<<"$out")'"
  grep -Eq '^SQLite 3\.[0-9]+\.[0-9]+' <<<"$out" || fail "$opt: no SQLite version in: $out"
  grep -Eq '^Qt 6\.[0-9]+\.[0-9]+' <<<"$out" || fail "$opt: no Qt version in: $out"
done
rm -f "$home.err"

# --help: the data folder, the manual backup and every environment variable read.
out=$(run "$tavlo" --help 2>&1); code=$?
[ "$code" -eq 0 ] || fail "--help: exit code $code"
grep -qF "$home/.local/share/TAVLO/tavlo" <<<"$out" || fail "--help: data folder missing in: $out"
for name in XDG_DATA_HOME QT_QPA_PLATFORM TAVLO_OAUTH_AUTH_URL TAVLO_OAUTH_TOKEN_URL TAVLO_DRIVE_API_URL; do
  grep -q "$name" <<<"$out" || fail "--help: $name not listed"
done
grep -q "copiez ce dossier" <<<"$out" || fail "--help: no word on backing the folder up"
out=$(run XDG_DATA_HOME=/srv/donnees "$tavlo" -h); code=$?
[ "$code" -eq 0 ] || fail "-h: exit code $code"
grep -qF "/srv/donnees/TAVLO/tavlo" <<<"$out" || fail "-h: XDG_DATA_HOME not followed: $out"

# Bad options: one French line on standard error, nothing on standard output, exit code 2.
bad_cases=(
  "--bogus|option inconnue « --bogus »"
  "-x|option inconnue « -x »"
  "--version=2|option inconnue « --version=2 »"
  "commandes.csv|argument inattendu « commandes.csv »"
  "-platform|l'option « -platform » attend une valeur"
)
for case in "${bad_cases[@]}"; do
  arg=${case%%|*}
  expected=${case#*|}
  out=$(run "$tavlo" "$arg" 2>"$home.err"); code=$?
  err=$(cat "$home.err")
  [ "$code" -eq 2 ] || fail "$arg: exit code $code"
  [ -z "$out" ] || fail "$arg: wrote to standard output: $out"
  [ "$(wc -l <"$home.err")" -eq 1 ] || fail "$arg: not one line: $err"
  [[ "$err" == "tavlo : $expected"* ]] || fail "$arg: message is '$err'"
done
rm -f "$home.err"

# A bad option after --help still refuses.
run "$tavlo" --help --bogus >/dev/null 2>&1; code=$?
[ "$code" -eq 2 ] || fail "--help --bogus: exit code $code"

# None of this created anything in the user's folders.
if [ -n "$(find "$home" -mindepth 1 -print -quit)" ]; then
  fail "files were created: $(find "$home" -mindepth 1)"
fi

[ "$failures" -eq 0 ] && echo "command line: all checks passed"
exit $((failures > 0))
