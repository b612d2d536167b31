#!/usr/bin/env bash
# Runs a validator and fails when it fails or says anything at all: a warning
# or a hint is a fault to mend, not noise. Usage: quiet.sh COMMAND ARG...
out=$("$@" 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
    printf '%s\n' "$out"
    echo "FAILED ($rc): $*"
    exit 1
fi
