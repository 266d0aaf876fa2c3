#!/bin/sh
# Runs the DEV9 units' Windows test program under Wine, the same way as the common units' program.
exec "$(dirname "$0")/../../../common/windows/run_wine_test.sh" "$@"
