#!/usr/bin/env bash
# Stands in for the plays of a game in the test of the scenario's retry: the first play fails,
# the second passes.
if [ "${SCENARIO_PLAY:-}" = 1 ]; then
  echo "FAIL [stub]: the ship did not turn"
  exit 1
fi
echo "[stub] passed"
