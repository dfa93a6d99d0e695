#!/usr/bin/env bash
# Runs every test: installs what is missing, builds everything, then
#   1. the unit tests of the portable core (ctest, ASan + UBSan)
#   2. each fuzz target for a few seconds (scripts/fuzz.sh)
#   3. the in-process Win32 tests (win32_tests.exe) under Wine on a virtual X display
#   4. the end-to-end tests against the real Sendara.exe, in parallel workers
# prints a summary and exits non-zero on any failure. Logs, test reports and screenshots of
# failures are kept in build/test-artifacts/.
# Environment: SENDARA_E2E_WORKERS (default 2), SENDARA_FUZZ_SECONDS (default 5),
# SENDARA_WIN32_TIMEOUT (seconds for the in-process tests, default 900).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
artifacts=$root/build/test-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"
jobs=$(nproc 2>/dev/null || echo 2)
win32_limit=${SENDARA_WIN32_TIMEOUT:-900}
started=$SECONDS

summary=()
failed=0
# stage NAME COMMAND...: runs one stage, its output both shown and kept in the artefacts.
stage() {
  local name=$1
  shift
  local t0=$SECONDS
  echo
  echo "==== $name"
  "$@" 2>&1 | tee "$artifacts/$name.log"
  local rc=${PIPESTATUS[0]}
  local took=$((SECONDS - t0))
  if [ "$rc" -eq 0 ]; then
    summary+=("$(printf '  %-8s %-10s %4d s' PASS "$name" "$took")")
  elif [ "$rc" -eq 77 ]; then
    summary+=("$(printf '  %-8s %-10s %4d s' SKIPPED "$name" "$took")")
  else
    summary+=("$(printf '  %-8s %-10s %4d s  (see build/test-artifacts/%s.log)' FAIL "$name" "$took" "$name")")
    failed=1
  fi
  return "$rc"
}

finish() {
  echo
  echo "==== summary ($((SECONDS - started)) s)"
  printf '%s\n' "${summary[@]}"
  if [ "$failed" -ne 0 ]; then
    echo "FAILED"
    exit 1
  fi
  echo "all tests passed"
  exit 0
}

run_unit() {
  ctest --test-dir build/native -j "$jobs" --output-on-failure --no-tests=error \
    --output-junit "$artifacts/unit-junit.xml"
}

run_fuzz() {
  if [ ! -f scripts/fuzz.sh ]; then
    echo "fuzz: scripts/fuzz.sh is absent"
    return 77
  fi
  bash scripts/fuzz.sh "${SENDARA_FUZZ_SECONDS:-5}"
}

run_win32() {
  local exe=build/win32/out/win32_tests.exe
  if [ ! -f "$exe" ]; then
    echo "win32: no in-process tests are built (tests/win32/*.cpp)"
    return 77
  fi
  # A worker of the end-to-end runner: its own Xvfb, a copy of the prefix template and a warm
  # wineserver started away from our pipes (tee would wait for it forever). The time limit guards
  # against a hang, so that a stuck test cannot hold the whole run.
  local rc=0
  # The report path goes to a Windows program: Z: maps the Unix root, so write it as Z:\...
  local report="Z:${artifacts//\//\\}\\win32-report.xml"
  # Failed rendering tests leave their pictures there.
  mkdir -p "$artifacts/win32"
  SENDARA_ARTIFACTS_DIR="Z:${artifacts//\//\\}\\win32" \
  SENDARA_OUT_DIR=$root/build/win32/out timeout -k 20 "$win32_limit" \
    python3 tests/e2e/run.py --exec wine "$exe" --gtest_output="xml:$report" || rc=$?
  [ "$rc" -ne 124 ] || echo "win32: stopped after $win32_limit s (SENDARA_WIN32_TIMEOUT)"
  return "$rc"
}

run_e2e() {
  if ! ls tests/e2e/test_*.py >/dev/null 2>&1; then
    echo "e2e: no tests"
    return 77
  fi
  SENDARA_OUT_DIR=$root/build/win32/out python3 tests/e2e/run.py -j "${SENDARA_E2E_WORKERS:-2}"
}

stage setup scripts/setup.sh || finish
stage build scripts/build.sh || finish
stage unit run_unit
stage fuzz run_fuzz
stage win32 run_win32
stage e2e run_e2e
finish
