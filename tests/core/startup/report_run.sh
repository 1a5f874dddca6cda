#!/usr/bin/env bash
# Runs a program with run-time options and MSGFILE naming a file in a fresh folder, then shows
# on standard error what the file received (without the carriage returns).
#   report_run.sh options program [args...]
set -u
options=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
env "ZAR.OPTIONS=MSGFILE($folder/messages.log),$options" "$@"
status=$?
cat "$folder"/* 2>/dev/null | tr -d '\r' >&2
exit $status
