#!/usr/bin/env bash
# Runs a program with the run-time option MSGFILE naming a file in a fresh folder, then shows
# what the file received (the program's own output comes first). Option values are taken in upper
# case, so the file is found in its folder whatever its case.
set -u
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
env "ZAR.OPTIONS=MSGFILE($folder/messages.log)" "$program"
status=$?
echo "--- MSGFILE:"
cat "$folder"/* 2>/dev/null | tr -d '\r'
exit $status
