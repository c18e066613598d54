#!/usr/bin/env python3
"""check_json_output.py BENCH: runs one quick benchmark that logs (the engine's
callback, whose set-up echoes the debug log and the chain's lines) with
--benchmark_format=json and fails unless standard output is exactly one JSON
document naming that benchmark."""
import json
import subprocess
import sys

bench = sys.argv[1]
result = subprocess.run([bench, "--benchmark_filter=BM_EngineCallbackOwnCost", "--benchmark_min_time=0.001", "--benchmark_format=json"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
if result.returncode != 0:
    sys.exit(f"the benchmark failed ({result.returncode}):\n{result.stderr.decode(errors='replace')}")

try:
    report = json.loads(result.stdout)
except json.JSONDecodeError as e:
    sys.exit(f"standard output is not one JSON document ({e}):\n{result.stdout.decode(errors='replace')[:2000]}")

names = [b.get("name", "") for b in report.get("benchmarks", [])]
if not any("Engine" in n for n in names):
    sys.exit(f"the report names no engine benchmark: {names}")
if not result.stderr:
    sys.exit("nothing reached standard error: the system's own lines were expected there")
print(f"{len(names)} benchmark(s) reported as JSON; the system's lines went to standard error")
