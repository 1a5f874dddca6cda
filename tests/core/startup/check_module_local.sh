#!/usr/bin/env bash
# Module-local symbols never bind across modules: no module's dynamic symbol table holds the
# start-up routine, the hidden block names, the final routine or the start-up body, neither
# defined (exported) nor undefined (imported from another module).
#   check_module_local.sh nm core-library module...
# The first module after nm must be the core: as a check that the tables are read at all, it
# must export ZARINT, and every other module must have a dynamic symbol table that is not empty.
set -euo pipefail
nm=$1
shift
core=$1
local_names='^(_ZARSTART|zar_module_lcb|zar_module_mib|zar_module_mib_capacity|zar_module_final|zar2_module_start|zar2_call_main|zar2_fill_module_info|zar_module_catchall_trailer)$'
status=0
for module in "$@"; do
  table=$("$nm" -D "$module" | awk '{ print $NF }')
  found=$(grep -E "$local_names" <<<"$table" || true)
  if [ -n "$found" ]; then
    echo "$(basename "$module"): module-local symbols in the dynamic symbol table:" $found
    status=1
  fi
  if [ "$module" = "$core" ]; then
    # Read whole before the search: grep -q stops at the first match, and the writer cut off
    # there would fail the pipeline.
    exported=$("$nm" -D --defined-only "$module")
    grep -qw ZARINT <<<"$exported" || { echo "$(basename "$module"): ZARINT not exported"; status=1; }
  else
    [ -n "$table" ] || { echo "$(basename "$module"): no dynamic symbols read"; status=1; }
  fi
done
[ $status -eq 0 ] && echo "$# modules: no module-local symbol in a dynamic symbol table"
exit $status
