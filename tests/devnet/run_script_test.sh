#!/usr/bin/env bash
# scripts/run as a new developer runs it: a development build starts against the network
# stand-in, `--deployment` against the configured hosts, and the launcher's own arguments pass
# through either way. Usage: run_script_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export KORVA_BUILD_DIR=$2 HOME=$d XDG_DATA_HOME=$d/share XDG_CONFIG_HOME=$d/config QT_QPA_PLATFORM=offscreen
unset KORVA_DEVNET_FILE

"$root/scripts/run" --smoke-test >"$d/devnet.out" 2>"$d/devnet.err" || { cat "$d/devnet.err"; exit 1; }
grep -q 'development network from' "$d/devnet.err" || { echo "not pointed at the stand-in"; cat "$d/devnet.err"; exit 1; }
grep -q 'KORVA devnet is up' "$d/devnet.out" || { echo "the stand-in did not start"; exit 1; }

"$root/scripts/run" --deployment --smoke-test >"$d/deployment.out" 2>"$d/deployment.err" ||
  { cat "$d/deployment.err"; exit 1; }
if grep -q 'development network from\|KORVA devnet is up' "$d/deployment.out" "$d/deployment.err"; then
  echo "--deployment started the stand-in"
  exit 1
fi
echo "scripts/run starts the stand-in by default and the deployment on request"
