#!/usr/bin/env bash
# Stands in for the plays of a game in the test of the scenario's retry: the first play fails
# (with STUB_HANG, it hangs in a child process instead, until it is cut off), the second passes.
if [ "${SCENARIO_PLAY:-}" = 1 ]; then
  if [ -n "${STUB_HANG:-}" ]; then
    sleep 617
    exit 0
  fi
  echo "FAIL [stub]: the ship did not turn"
  exit 1
fi
echo "[stub] passed"
