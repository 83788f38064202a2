#!/usr/bin/env bash
# snowimport over every model file of the reader library's own test suite
# (Debian's assimp-testmodels: broken and hostile files among them), as many
# at a time as there are processors. Each file must give either exit status
# 0 and a well-formed model file (a count, then 18 numbers a triangle, every
# one finite, nothing more), or exit status 2 with exactly one line and
# nothing left where the output was to go; never a signal, never longer than
# the reader's time limit. Where the library's own `assimp info` reads
# triangles, the importer must make a model file of them, unless every one is
# degenerate or holds a number that is not finite.
# Prints how many files were read, refused and broke the rule; names each
# one that broke it.
# Usage: assimp_models_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: assimp_models_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"

models=/usr/share/assimp/models
[ -d "$models" ] || fail "no $models (scripts/deps.sh test installs assimp-testmodels)"
require_tools assimp xargs timeout awk
start_run models

# The importer's default time limit; a run may take a few seconds more to
# end and reap its reader.
limit=30
slack=5

# The model files: those whose ending the library itself claims.
assimp listext | tr ';' '\n' | sed -n 's/^\*\.//p' | tr 'A-Z' 'a-z' >"$work/endings"
find "$models" -type f | sort | while IFS= read -r file; do
    ending=$(printf '%s' "${file##*.}" | tr 'A-Z' 'a-z')
    if grep -qxF "$ending" "$work/endings"; then printf '%s\0' "$file"; fi
done >"$work/files"
count=$(tr -cd '\0' <"$work/files" | wc -c)
[ "$count" -gt 300 ] || fail "only $count model files under $models"

# Exit status 0 when the model file is well formed.
well_formed() {
    awk '{
        for (i = 1; i <= NF; ++i) {
            if (++n == 1) {
                if ($i !~ /^[0-9]+$/ || $i == 0) { bad = 1; exit }
                triangles = $i
            } else if ($i !~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)(e[-+]?[0-9]+)?$/) {
                bad = 1; exit
            }
        }
    } END { exit bad || n != 1 + 18 * triangles }' "$1"
}

# One line for the file: "read FILE", "refused FILE" or "BROKE FILE: why".
check_one() {
    local file=$1 dir status start seconds lines reason
    dir=$(mktemp -d "$work/run.XXXXXX")
    mkdir "$dir/out"
    start=$(date +%s%N)
    status=0
    timeout -s KILL $((limit + slack + 10)) "$build/snowimport" "$file" "$dir/out/model.mod" \
        >/dev/null 2>"$dir/err" || status=$?
    seconds=$((($(date +%s%N) - start) / 1000000000))
    lines=$(wc -l <"$dir/err")
    reason=""
    if [ "$seconds" -gt $((limit + slack)) ]; then
        reason="took $seconds s"
    elif [ "$status" = 0 ]; then
        if [ "$(ls -A "$dir/out")" != model.mod ]; then
            reason="exit 0 left $(ls -A "$dir/out" | tr '\n' ' ')"
        elif ! well_formed "$dir/out/model.mod"; then
            reason="exit 0 with a model file that is not well formed"
        fi
    elif [ "$status" = 2 ]; then
        if [ "$lines" != 1 ] || [ "$(wc -c <"$dir/err")" -le 1 ]; then
            reason="refused in $lines lines: $(tr '\n' '|' <"$dir/err")"
        elif [ -n "$(ls -A "$dir/out")" ]; then
            reason="refused, but left $(ls -A "$dir/out" | tr '\n' ' ')"
        elif (ulimit -v 4194304; timeout 60 assimp info "$file" 2>/dev/null) |
            grep -q '^Primitive Types:.*triangles' &&
            ! grep -Eq 'degenerate|not a finite number' "$dir/err"; then
            reason="assimp info reads triangles, refused: $(cat "$dir/err")"
        fi
    else
        reason="exit status $status: $(tr '\n' '|' <"$dir/err")"
    fi
    rm -rf "$dir"
    if [ -n "$reason" ]; then
        printf 'BROKE %s: %s\n' "${file#"$models"/}" "$reason"
    elif [ "$status" = 0 ]; then
        printf 'read %s\n' "${file#"$models"/}"
    else
        printf 'refused %s\n' "${file#"$models"/}"
    fi
}
export -f check_one well_formed
export build work models limit slack

xargs -0 -n 1 -P "$(nproc)" bash -c 'check_one "$0"' <"$work/files" >"$work/results"

read=$(grep -c '^read ' "$work/results" || true)
refused=$(grep -c '^refused ' "$work/results" || true)
broke=$(grep -c '^BROKE ' "$work/results" || true)
echo "assimp test models: $count files: $read read, $refused refused in one line, $broke broke the rule"
[ $((read + refused + broke)) = "$count" ] || fail "$count files, but $((read + refused + broke)) results"
grep '^BROKE ' "$work/results" >&2 && fail "$broke files broke the rule"
echo "PASS"
