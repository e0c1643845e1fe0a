#!/usr/bin/env python3
"""Checks the archives the plug-in wrote with independent tools: unzip -t,
7z t and zipfile.testzip, each where it knows the method and the encryption;
LEA entries must show to 7z as encrypted with a method it does not support.
File names say what is inside: w_<method>_c<crypt type>.zip; a split set is
w_split_<method>_c<n>.zip with its .z01, .z02 ...

usage: check_written.py <folder>
"""

import os
import re
import subprocess
import sys
import zipfile

PASSWORD = "secret"


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def main():
    folder = sys.argv[1]
    failures = []
    names = sorted(n for n in os.listdir(folder) if re.match(r"w_\w+_c\d\.zip$", n))
    if len(names) < 16:
        failures.append("expected 16 written archives, found %d" % len(names))
    joined = os.path.join(folder, "joined")
    os.makedirs(joined, exist_ok=True)
    for name in names:
        path = os.path.join(folder, name)
        method, crypt = re.match(r"w_(\w+)_c(\d)\.zip$", name).groups()
        crypt = int(crypt)
        if method.startswith("split_"):
            # 7z reads split sets as they stand. Debian's zip -s 0 joins the
            # directory right but mangles entries that span volumes (sets made
            # by zip itself too), so the joined copy is only listed.
            result = run(["7z", "t", "-p" + PASSWORD, path])
            if result.returncode != 0 or "Volumes = " not in result.stdout:
                failures.append("%s: 7z t of the split set failed\n%s" % (name, result.stdout))
            single = os.path.join(joined, name)
            if os.path.exists(single):
                os.remove(single)
            result = run(["zip", "-s", "0", path, "--out", single])
            if result.returncode != 0:
                failures.append("%s: zip -s 0 could not join the set\n%s" % (name, result.stdout))
                continue
            listed = run(["7z", "l", "-slt", path]).stdout.count("\nPath = ") - 1
            with zipfile.ZipFile(single) as archive:
                if len(archive.infolist()) != listed or listed < 2:
                    failures.append("%s: joined directory lists %d entries, 7z %d" % (name, len(archive.infolist()), listed))
            continue
        if crypt >= 5:
            result = run(["7z", "t", "-p" + PASSWORD, path])
            if result.returncode == 0 or "Unsupported Method" not in result.stdout:
                failures.append("%s: 7z should see an unsupported method\n%s" % (name, result.stdout))
            listing = run(["7z", "l", "-slt", path]).stdout
            if "Encrypted = +" not in listing:
                failures.append("%s: 7z should list the entries as encrypted" % name)
            continue
        result = run(["7z", "t", "-p" + PASSWORD, path])
        if result.returncode != 0:
            failures.append("%s: 7z t failed\n%s" % (name, result.stdout))
        if crypt <= 1 and method != "lzma":
            result = run(["unzip", "-t", "-P", PASSWORD, path])
            if result.returncode != 0:
                failures.append("%s: unzip -t failed\n%s" % (name, result.stdout))
        if crypt <= 1:
            try:
                with zipfile.ZipFile(path) as archive:
                    archive.setpassword(PASSWORD.encode())
                    bad = archive.testzip()
                    if bad is not None:
                        failures.append("%s: zipfile found %s damaged" % (name, bad))
            except Exception as error:  # any refusal is a failure of the check
                failures.append("%s: zipfile: %s" % (name, error))
    for failure in failures:
        print(failure)
    print("%d archives checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
