#!/usr/bin/env bash
# Fails when an #include crosses the layer order of the tree (ARCHITECTURE.md, "Layers"): a folder may use its own
# layer and the layers below it, nothing above. It checks dependencies only, by the quoted includes of every source
# and header; a "*_internal.h" header may be included only from its own folder, and only platform/qt includes Qt.
# Prints one "file: includes header" line per break and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer table as data. A line: the folder (a path prefix; "=" at its end means the files directly in it, not its
# subfolders; "@" at its end, the file's own subfolder there), then the prefixes its files may include. The first line whose folder matches a file decides, so more
# specific folders stand before the folders that hold them. A name in capitals stands for the prefixes listed
# after it on its own line, which must come earlier.
read -r -d '' TABLE <<'EOF' || true
PLATFORM        platform/ native/
BASE            PLATFORM base/
STATE           BASE runs/run_globals config/settings
CONTROLS        STATE params/ controls/ barcode/
LINE            CONTROLS link/= link/counter/
RIG             LINE rig/=
DEVICE          RIG link/device/
WINDOWS         DEVICE link/windows/ rig/windows/
CONFIG          WINDOWS config/
RUNS            CONFIG runs/ documents/

# Tests, benchmarks and the program's entry (its start, and the registration that tests and benchmarks share) see
# every layer; the simulated rig sees only the platform beside it.
tests/          *
bench/          *
app/main.cpp    *
app/program.cpp *
sim/            sim/ platform/ native/

platform/       platform/
native/         native/
base/           BASE
runs/run_globals  STATE
config/settings STATE
params/         STATE params/
controls/       STATE controls/
barcode/        STATE controls/ barcode/
link/counter/   LINE
link/device/    DEVICE
link/windows/   WINDOWS
link/=          LINE
rig/windows/    WINDOWS
rig/drive/      CONFIG rig/drive/
rig/=           RIG
drivers/=       WINDOWS drivers/
drivers/        WINDOWS drivers/common/ drivers/@
config/dialog/  RUNS app/
config/         CONFIG
runs/           RUNS
documents/      RUNS
app/            RUNS drivers/ app/
EOF

# The files, with each quoted include resolved to a path from the top of the tree ("x.h" beside the file when it
# names no folder, as the test fixtures do).
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.inc' | grep -v '^build/' |
                     while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
[ ${#files[@]} -gt 0 ] || { echo "check_layers: no sources found" >&2; exit 2; }

grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+[">]' "${files[@]}" 2>/dev/null |
awk -v table="$TABLE" '
function matches(path, prefix,    rest) {
  if (prefix == "*") return 1
  if (substr(prefix, length(prefix)) == "@") {
    prefix = substr(prefix, 1, length(prefix) - 1)
    if (index(file, prefix) != 1) return 0
    rest = substr(file, length(prefix) + 1)
    if (index(rest, "/") == 0) return 0
    prefix = prefix substr(rest, 1, index(rest, "/"))
  }
  if (substr(prefix, length(prefix)) == "=") {
    prefix = substr(prefix, 1, length(prefix) - 1)
    return index(path, prefix) == 1 && index(substr(path, length(prefix) + 1), "/") == 0
  }
  return index(path, prefix) == 1
}
function expand(list,    n, i, parts, out) {
  n = split(list, parts, " ")
  out = ""
  for (i = 1; i <= n; i++) out = out " " ((parts[i] in named) ? named[parts[i]] : parts[i])
  return out
}
BEGIN {
  nrules = 0
  n = split(table, lines, "\n")
  for (i = 1; i <= n; i++) {
    line = lines[i]
    if (line ~ /^[[:space:]]*(#|$)/) continue
    split(line, f, " ")
    key = f[1]
    rest = substr(line, index(line, key) + length(key))
    if (key ~ /^[A-Z]+$/) { named[key] = expand(rest); continue }
    rule_dir[++nrules] = key
    rule_ok[nrules] = expand(rest)
  }
  bad = 0
}
{
  colon = index($0, ":")
  file = substr($0, 1, colon - 1)
  inc = substr($0, colon + 1)
  sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", inc)
  kind = substr(inc, 1, 1)
  header = substr(inc, 2, length(inc) - 2)
  folder = file; sub(/[^\/]*$/, "", folder)

  if (kind == "<") {
    if (header ~ /^Q[A-Za-z]*(\/|$)/ && file !~ /^(platform\/qt|tests|bench)\//) { print file ": includes " header; bad = 1 }
    next
  }
  if (index(header, "/") == 0) header = folder header

  if (header ~ /_internal\.h$/) {
    hfolder = header; sub(/[^\/]*$/, "", hfolder)
    if (hfolder != folder) { print file ": includes " header; bad = 1 }
    next
  }
  for (r = 1; r <= nrules; r++) if (matches(file, rule_dir[r])) break
  if (r > nrules) { print file ": is in no layer of the table (scripts/check_layers.sh)"; bad = 1; next }
  n = split(rule_ok[r], ok, " ")
  allowed = 0
  for (i = 1; i <= n && !allowed; i++) if (matches(header, ok[i])) allowed = 1
  if (!allowed) { print file ": includes " header; bad = 1 }
}
END { exit bad }
' && { echo "check_layers: every include keeps the layer order"; exit 0; }
echo "check_layers: the includes above break the layer order (ARCHITECTURE.md, Layers)" >&2
exit 1
