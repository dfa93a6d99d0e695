#!/usr/bin/env bash
# Runs every test: installs what is missing, checks that the product folders include each other
# only down HACKING.md's layer table and that the portable core stands apart
# (scripts/include-graph.py), builds everything, checks that the folders of Sendara.exe call each
# other only down that table and that the portable core holds no writable data
# (scripts/call-graph.py), then
#   1. the unit tests of the portable core (ctest, ASan + UBSan)
#   2. each fuzz target for a few seconds (scripts/fuzz.sh)
#   3. the in-process Win32 tests (win32_tests.exe) under Wine on a virtual X display
#   4. the end-to-end tests against the real Sendara.exe, in parallel workers
# prints a summary and exits non-zero on any failure. Logs, test reports and screenshots of
# failures are kept in build/test-artifacts/.
# Environment: SENDARA_E2E_WORKERS (default 2), SENDARA_FUZZ_SECONDS (default 5),
# SENDARA_WIN32_TIMEOUT (seconds for the in-process tests, default 900), SENDARA_UNIT_TIMEOUT
# (seconds for each unit test, default 300).
# With CI=true nothing may be skipped: a stage that cannot run, or a test that skips, fails. The
# one exception is the corpus tests when ../shared is absent altogether (a checkout elsewhere);
# with ../shared present its corpus must be there and every corpus test must run.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
artifacts=$root/build/test-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"
jobs=$(nproc 2>/dev/null || echo 2)
win32_limit=${SENDARA_WIN32_TIMEOUT:-900}
unit_limit=${SENDARA_UNIT_TIMEOUT:-300}
started=$SECONDS
ci=false
[ "${CI:-}" = true ] && ci=true
shared=$(cd "$root/.." && pwd)/shared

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
  elif [ "$rc" -eq 77 ] && ! $ci; then
    summary+=("$(printf '  %-8s %-10s %4d s' SKIPPED "$name" "$took")")
  elif [ "$rc" -eq 77 ]; then
    summary+=("$(printf '  %-8s %-10s %4d s  (skipped, and CI=true runs everything)' FAIL "$name" "$took")")
    failed=1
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

# skipped_tests REPORT...: "name: message" for each test that a JUnit or GoogleTest XML report
# marks as skipped (both write a <skipped> element into the test case).
skipped_tests() {
  python3 - "$@" <<'PY'
import sys
import xml.etree.ElementTree as ET
for path in sys.argv[1:]:
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        print("%s: unreadable report (%s)" % (path, e))
        continue
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None:
            continue
        name = case.get("name", "?")
        if case.get("classname") and "." not in name:
            name = case.get("classname") + "." + name
        # GoogleTest's own report holds the reason; ctest's holds the test's output, where
        # the reason stands between "file:line: Skipped" and "[  SKIPPED ]".
        text = skipped.text or skipped.get("message") or ""
        out = case.findtext("system-out") or ""
        if ": Skipped" in out:
            text = out.split(": Skipped", 1)[1].split("[  SKIPPED ]", 1)[0]
        print("%s: %s" % (name, " ".join(text.split())[:300]))
PY
}

# check_skips STAGE: reads the stage's skipped tests ("name: message" lines) and decides. Outside
# CI they are listed only. Under CI they fail the stage, except corpus skips without ../shared.
check_skips() {
  local stage=$1 list
  list=$(cat)
  [ -n "$list" ] || return 0
  echo "$stage: skipped tests:"
  printf '%s\n' "$list" | sed 's/^/  /'
  $ci || return 0
  if [ ! -d "$shared" ] && ! printf '%s\n' "$list" | grep -qvi 'corpus'; then
    echo "$stage: only corpus tests skipped, and $shared is absent: accepted"
    return 0
  fi
  echo "$stage: CI=true: tests must not be skipped here" >&2
  return 1
}

# Under CI, a ../shared without its corpus is a broken checkout of the shared data, not a
# checkout elsewhere: the corpus tests would skip silently.
check_corpus() {
  if $ci && [ -d "$shared" ] && [ ! -d "$shared/corpus" ]; then
    echo "$1: $shared exists but has no corpus/: the corpus tests cannot run (CI=true)" >&2
    return 1
  fi
}

run_unit() {
  check_corpus unit || return 1
  local rc=0
  ctest --test-dir build/native -j "$jobs" --timeout "$unit_limit" --output-on-failure \
    --no-tests=error --output-junit "$artifacts/unit-junit.xml" || rc=$?
  [ "$rc" -eq 0 ] || return "$rc"
  skipped_tests "$artifacts/unit-junit.xml" | check_skips unit
}

run_fuzz() {
  if [ ! -f scripts/fuzz.sh ]; then
    echo "fuzz: scripts/fuzz.sh is absent"
    return 77
  fi
  bash scripts/fuzz.sh "${SENDARA_FUZZ_SECONDS:-5}"
}

run_win32() {
  check_corpus win32 || return 1
  local exe=build/win32/out/win32_tests.exe
  if [ ! -f "$exe" ]; then
    if [ ! -d /usr/src/googletest ]; then
      echo "win32: no GoogleTest source in /usr/src/googletest, so win32_tests.exe is not built"
    else
      echo "win32: no in-process tests are built (tests/win32/*.cpp)"
    fi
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
  [ "$rc" -eq 0 ] || return "$rc"
  if [ ! -f "$artifacts/win32-report.xml" ]; then
    echo "win32: the tests wrote no report ($artifacts/win32-report.xml)" >&2
    return 1
  fi
  skipped_tests "$artifacts/win32-report.xml" | check_skips win32
}

run_e2e() {
  check_corpus e2e || return 1
  if ! ls tests/e2e/test_*.py >/dev/null 2>&1; then
    echo "e2e: no tests"
    return 77
  fi
  local rc log=$artifacts/e2e-run.log
  SENDARA_OUT_DIR=$root/build/win32/out python3 tests/e2e/run.py -j "${SENDARA_E2E_WORKERS:-2}" \
    2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || return "$rc"
  # The runner names each reason once ("skipped: REASON") and counts the skipped tests.
  local count
  count=$(sed -n 's/^e2e: .* \([0-9][0-9]*\) skipped in .*/\1/p' "$log" | tail -1)
  if [ -z "$count" ]; then
    echo "e2e: the runner printed no summary line" >&2
    return 1
  fi
  [ "$count" -eq 0 ] && return 0
  sed -n "s/^skipped: /e2e ($count skipped): /p" "$log" | check_skips e2e
}

stage setup scripts/setup.sh || finish
stage layers python3 scripts/include-graph.py
stage build scripts/build.sh || finish
stage calls python3 scripts/call-graph.py
stage unit run_unit
stage fuzz run_fuzz
stage win32 run_win32
stage e2e run_e2e
finish
