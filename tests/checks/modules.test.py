#!/usr/bin/env python3
"""Each module's dependencies in src/CMakeLists.txt are exact: PUBLIC names the modules its headers
include, PRIVATE those only its sources include, nothing declared goes unused, and README's module
map lists every module folder.

    tests/checks/modules.test.py [SOURCE_DIR]
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
src = os.path.join(root, "src")
modules = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
include = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/')
# The embedded assets are a generated library of their own.
ASSETS = "korvane_assets"
assets_include = re.compile(r'^\s*#\s*include\s*"assets\.hpp"')

used = {}  # module -> (header includes, source includes)
for m in modules:
    header, source = set(), set()
    for folder, _, files in os.walk(os.path.join(src, m)):
        for f in files:
            if not re.search(r"\.(cpp|hpp|h|mm)$", f):
                continue
            with open(os.path.join(folder, f), errors="replace") as text:
                for line in text:
                    hit = include.match(line)
                    name = hit.group(1) if hit else (ASSETS if assets_include.match(line) else None)
                    if name and (name in modules or name == ASSETS) and name != m:
                        (header if f.endswith((".hpp", ".h")) else source).add(name)
    used[m] = (header, source - header)

cmake = open(os.path.join(src, "CMakeLists.txt")).read()
declared = {}  # module -> (public, private): the union over the per-system variants
for call in re.finditer(r"^\s*korvane_module\((\w+)(.*?)\)\s*$", cmake, re.S | re.M):
    name, args = call.group(1), call.group(2).split()
    pub, priv = declared.setdefault(name, (set(), set()))
    into = None
    for a in args:
        if a in ("PUBLIC", "PRIVATE", "GLOBS", "DIR"):
            into = {"PUBLIC": pub, "PRIVATE": priv}.get(a)
        elif into is not None and (a in modules or a == ASSETS):
            into.add(a)

failures = []
for m in modules:
    if m not in declared:
        failures.append(f"{m}: no korvane_module() in src/CMakeLists.txt")
        continue
    header, source = used[m]
    pub, priv = declared[m]
    for d in sorted(header - pub):
        failures.append(f"{m}: its headers include {d}/ but PUBLIC does not name it")
    for d in sorted(source - pub - priv):
        failures.append(f"{m}: its sources include {d}/ but it does not depend on it")
    for d in sorted(pub - header):
        failures.append(f"{m}: PUBLIC names {d}, which no header of it includes (PRIVATE or unused)")
    for d in sorted(priv - source - header):
        failures.append(f"{m}: PRIVATE names {d}, which nothing of it includes")

readme = open(os.path.join(root, "README.md")).read()
for m in modules:
    if f"`src/{m}/`" not in readme:
        failures.append(f"README.md: the module map does not list `src/{m}/`")

for f in failures:
    print("module check: " + f, file=sys.stderr)
if failures:
    sys.exit(1)
print(f"module check: passed ({len(modules)} modules, dependencies exact)")
