#!/usr/bin/env bash
# Runs every benchmark and prints its figures (bench/run.sh does the work, beside the
# benchmarks it knows).
exec "$(dirname "${BASH_SOURCE[0]}")/../bench/run.sh" "$@"
