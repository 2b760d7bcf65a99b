#!/usr/bin/env python3
"""Each module names, in src/CMakeLists.txt, exactly the Apple frameworks its macOS files use: a
framework its macos/ files or .mm files import (Foundation too where AppKit, WebKit or
UserNotifications is imported: their headers are built on it), and the Objective-C runtime
(-lobjc) where it has Objective-C++. A framework missing fails only at the Mac's link, so it is
checked here.

    tests/checks/frameworks.test.py [SOURCE_DIR]
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
src = os.path.join(root, "src")
# The frameworks our files may import, by the folder of the header (<AppKit/AppKit.h>). Dispatch,
# os and objc headers are part of the system library and libobjc, not frameworks.
FRAMEWORKS = {"AppKit", "CoreFoundation", "CoreGraphics", "Foundation", "IOKit", "Network",
              "Security", "SystemConfiguration", "UserNotifications", "WebKit"}
ON_FOUNDATION = {"AppKit", "WebKit", "UserNotifications"}
imported = re.compile(r'^\s*#\s*(?:import|include)\s*<(\w+)/')


def apple_only(rel):
    return rel.endswith(".mm") or re.search(r"(^|/)macos/", rel) is not None


used = {}  # module -> (frameworks, has Objective-C++)
for m in sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))):
    frameworks, objc = set(), False
    for folder, _, files in os.walk(os.path.join(src, m)):
        for f in files:
            rel = os.path.relpath(os.path.join(folder, f), os.path.join(src, m))
            if not re.search(r"\.(cpp|hpp|h|mm)$", f) or not apple_only(rel):
                continue
            objc = objc or f.endswith(".mm")
            with open(os.path.join(folder, f), errors="replace") as text:
                for line in text:
                    hit = imported.match(line)
                    if hit and hit.group(1) in FRAMEWORKS:
                        frameworks.add(hit.group(1))
    if frameworks & ON_FOUNDATION:
        frameworks.add("Foundation")
    if frameworks or objc:
        used[m] = (frameworks, objc)

cmake = open(os.path.join(src, "CMakeLists.txt")).read()
declared = {}  # module -> (frameworks, -lobjc): the union over the per-system variants
for call in re.finditer(r"^\s*korvane_module\((\w+)(.*?)\)\s*$", cmake, re.S | re.M):
    frameworks, objc = declared.get(call.group(1), (set(), False))
    frameworks |= set(re.findall(r'"-framework (\w+)"', call.group(2)))
    objc = objc or re.search(r"(^|\s)-lobjc(\s|$)", call.group(2)) is not None
    declared[call.group(1)] = (frameworks, objc)

failures = []
for m in sorted(set(used) | {m for m, (f, o) in declared.items() if f or o}):
    need, need_objc = used.get(m, (set(), False))
    have, have_objc = declared.get(m, (set(), False))
    for f in sorted(need - have):
        failures.append(f'{m}: its macOS files use {f} but it does not name "-framework {f}"')
    for f in sorted(have - need):
        failures.append(f'{m}: names "-framework {f}", which none of its macOS files uses')
    if need_objc and not have_objc:
        failures.append(f"{m}: has Objective-C++ but does not name the runtime (-lobjc)")
    if have_objc and not need_objc:
        failures.append(f"{m}: names -lobjc but has no Objective-C++")

for f in failures:
    print("framework check: " + f, file=sys.stderr)
if failures:
    sys.exit(1)
print(f"framework check: passed ({len(used)} modules with macOS files, frameworks exact)")
