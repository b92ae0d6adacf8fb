#!/usr/bin/env bash
# Runs scripts/check-includes on two small trees: one whose includes all run down a layer (it
# passes), and one where each source breaks one rule (it fails and names every one of them, and
# none of the sources that keep the rules).
set -euo pipefail
SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-includes"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Lines "FILE INCLUDE": FILE holds one #include of INCLUDE.
ALLOWED="
service_plugin/Operations/Http/Op.h service_plugin/Frame/RequestHandler.h
service_plugin/Utils/Text.cpp service_plugin/Exceptions/ServiceException.h
service_plugin/Exceptions/Error.cpp service_plugin/Utils/JsonReader.h
service_plugin/Core/Service.cpp service_plugin/Managers/LoginManager.h
service_plugin/Managers/Model/Sync.cpp service_plugin/Managers/Model/ModelManager.h
host/Window.cpp VireoYMR/Core/Camera.h
"
REFUSED="
service_plugin/Frame/Handler.cpp service_plugin/Operations/Http/HttpOperation.h
service_plugin/Common/Task/Task.cpp service_plugin/Core/Service.h
service_plugin/Managers/Model/Flow.cpp service_plugin/Widgets/ErrorMessageWidget.h
service_plugin/Exceptions/Code.h service_plugin/Common/ModelInfo.h
service_plugin/Operations/Git/Git.cpp service_plugin/Managers/LoginManager.h
service_plugin/Common/Relative.cpp ../Managers/LoginManager.h
service_plugin/Extras/Extra.cpp service_plugin/Utils/JsonReader.h
VireoYMR/Core/Path.cpp core_api/Logger/Logger.h
VireoYMR/Core/Shot.cpp service_plugin/Common/ModelInfo.h
host/Loader.cpp scenario_plugin/Core/Export.h
host/Service.cpp service_plugin/Core/Service.h
"

# tree NAME LINES: a fresh repository holding the script and the sources of LINES.
tree() {
    local dir="$WORK/$1" file include
    mkdir -p "$dir/scripts"
    cp "$SCRIPT" "$dir/scripts/"
    while read -r file include; do
        [ -n "$file" ] || continue
        mkdir -p "$dir/$(dirname "$file")"
        printf '#include "%s"\n' "$include" >>"$dir/$file"
    done <<<"$2"
    git -C "$dir" init -q
    echo "$dir"
}

failures=0
good=$(tree allowed "$ALLOWED")
if ! output=$("$good/scripts/check-includes" 2>&1); then
    echo "FAIL: includes that run down a layer were refused"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
fi

bad=$(tree refused "$ALLOWED$REFUSED")
status=0
output=$("$bad/scripts/check-includes" 2>&1) || status=$?
if [ "$status" -eq 0 ]; then
    echo "FAIL: a tree with includes that break the rules passed"
    failures=$((failures + 1))
fi
while read -r file include; do
    [ -n "$file" ] || continue
    if ! grep -qF -- "$file" <<<"$output"; then
        echo "FAIL: $file (including $include) was not refused"
        failures=$((failures + 1))
    fi
done <<<"$REFUSED"
while read -r file include; do
    [ -n "$file" ] || continue
    if grep -qF -- "$file:" <<<"$output"; then
        echo "FAIL: $file (including $include) was refused"
        failures=$((failures + 1))
    fi
done <<<"$ALLOWED"

if [ "$failures" -ne 0 ]; then
    echo "check-includes said:"
    echo "$output" | sed 's/^/    /'
    exit 1
fi
echo "check-includes-test: ok"
