#!/usr/bin/env python3
"""Fails naming every test of a build that has no TIMEOUT: such a test could hang the whole run.
   time_limits.py CTEST BUILD_DIR"""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]
if not tests:
    sys.exit("the build lists no tests")
without = [t["name"] for t in tests
           if not any(p["name"] == "TIMEOUT" and p["value"] > 0 for p in t.get("properties", []))]
if without:
    sys.exit(f"{len(without)} of {len(tests)} tests have no TIMEOUT:\n  " + "\n  ".join(without))
print(f"all {len(tests)} tests have a TIMEOUT")
