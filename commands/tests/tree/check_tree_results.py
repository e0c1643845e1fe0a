"""Checks what the tree-adding tests wrote into results/: every archive
passes `unzip -t`, and holds exactly the entries its test expected, listed
in the file of the same name with ".expected" appended (one entry a line,
folders ending in "/", "name=text" for a file whose text counts)."""

import os
import subprocess
import sys
import zipfile

results = os.path.join(sys.argv[1], "results")
failures = []
checked = 0
for name in sorted(os.listdir(results)):
    if not name.endswith(".zip"):
        continue
    path = os.path.join(results, name)
    expected_path = path + ".expected"
    if not os.path.exists(expected_path):
        continue
    checked += 1
    test = subprocess.run(["unzip", "-t", path], capture_output=True)
    if test.returncode != 0:
        failures.append(f"{name}: unzip -t failed: {test.stdout.decode(errors='replace')}")
        continue
    with open(expected_path, encoding="utf-8") as f:
        expected = [line.rstrip("\n") for line in f if line.strip()]
    with zipfile.ZipFile(path) as archive:
        names = sorted(info.filename.replace("\\", "/") for info in archive.infolist())
        wanted_names = sorted(line.split("=", 1)[0] for line in expected)
        if names != wanted_names:
            failures.append(f"{name}: entries {names}, expected {wanted_names}")
            continue
        for line in expected:
            if "=" in line:
                entry, text = line.split("=", 1)
                got = archive.read(entry).decode("utf-8").rstrip("\n")
                if got != text:
                    failures.append(f"{name}: {entry} holds {got!r}, expected {text!r}")

if checked == 0:
    failures.append("no archive with an .expected list was found")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
