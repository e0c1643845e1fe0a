#!/usr/bin/env python3
"""Tests the ZIP archives the library-writing program made: unzip and 7z
test each one, zipfile compares plain and PKWARE entries with the source
tree (and their times), and every archive asked to be encrypted holds no
file entry without encryption, with the AES strength asked.

usage: check_library_zips.py <write-jobs folder>
"""

import os
import subprocess
import sys
import zipfile

PASSWORD = "secret"

# archive, source tree, expected 7z method text of entries with data (None: no check), unzip can test it
ARCHIVES = [
    ("lib-deflate-mt4.zip", "small", None, True),
    ("lib-aes256-mt4.zip", "small", "AES-256", False),
    ("lib-aes128-mt4.zip", "small", "AES-128", False),
    ("lib-zipcrypto-mt4.zip", "small", "ZipCrypto", True),
    ("fallback-deflate-mt4.zip", "small", None, True),
    ("plugin-aes192-mt4.zip", "small", "AES-192", False),
]
# Read by no tool here: only the encryption flag is checked.
LEA_ARCHIVES = ["plugin-lea128-mt4.zip", "plugin-lea256-mt4.zip"]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, errors="replace")
    return done.returncode, done.stdout + done.stderr


def unzip_test(path):
    """unzip -t; the library stores UTF-8 names under the MS-DOS host
    system, for which unzip converts the local name from the OEM code page
    and then warns that it differs from the central one (exit code 1). Such
    a warning passes when every entry tested OK."""
    code, out = run(["unzip", "-t", "-P", PASSWORD, path])
    if code == 0:
        return True, out
    if code != 1:
        return False, out
    for line in out.splitlines():
        line = line.strip()
        if not line or line.startswith("Archive:") or line.startswith("At least one warning-error"):
            continue
        if "mismatching \"local\" filename" in line or line.startswith("continuing with"):
            continue
        if line.startswith("testing:") and line.endswith("OK"):
            continue
        return False, out
    return True, out


def methods_7z(path):
    code, out = run(["7z", "l", "-slt", "-p" + PASSWORD, path])
    if code != 0:
        return None
    methods = {}
    name = None
    for line in out.splitlines():
        if line.startswith("Path = "):
            name = line[7:]
        elif line.startswith("Method = ") and name is not None:
            methods[name] = line[9:]
    return methods


def main():
    root = sys.argv[1]
    folder = os.path.join(root, "library")
    failures = []
    for name, tree, method, unzip_ok in ARCHIVES:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            failures.append(f"{name}: missing")
            continue
        code, out = run(["7z", "t", "-p" + PASSWORD, path])
        if code != 0:
            failures.append(f"{name}: 7z t failed\n{out}")
        if unzip_ok:
            passed, out = unzip_test(path)
            if not passed:
                failures.append(f"{name}: unzip -t failed\n{out}")
        with zipfile.ZipFile(path) as archive:
            source = os.path.join(root, tree)
            for info in archive.infolist():
                if info.is_dir():
                    continue
                encrypted = bool(info.flag_bits & 1)
                if method is not None and info.file_size > 0 and not encrypted:
                    failures.append(f"{name}: {info.filename} is not encrypted")
                if method is None and encrypted:
                    failures.append(f"{name}: {info.filename} is encrypted")
                if method in (None, "ZipCrypto"):
                    data = archive.read(info, pwd=PASSWORD.encode())
                    with open(os.path.join(source, info.filename), "rb") as original:
                        if data != original.read():
                            failures.append(f"{name}: {info.filename} differs")
                    mtime = os.stat(os.path.join(source, info.filename)).st_mtime
                    import time
                    stamp = time.mktime(info.date_time + (0, 0, -1))
                    if abs(stamp - mtime) > 2 and abs(stamp - mtime) % 3600 > 2:
                        failures.append(f"{name}: {info.filename} time {info.date_time} against {mtime}")
        if method is not None:
            methods = methods_7z(path) or {}
            with_data = [m for n, m in methods.items() if m and "Copy" != m and not n.endswith("/")]
            if not with_data:
                failures.append(f"{name}: 7z lists no methods")
            for entry, text in methods.items():
                if text and method not in text and "Store" not in text and text != "":
                    failures.append(f"{name}: {entry} method {text}, expected {method}")
    for name in LEA_ARCHIVES:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            failures.append(f"{name}: missing")
            continue
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir() and info.file_size > 0 and not info.flag_bits & 1:
                    failures.append(f"{name}: {info.filename} is not encrypted")
    for failure in failures:
        print(failure)
    print(f"{len(ARCHIVES) + len(LEA_ARCHIVES) - len([f for f in failures if 'missing' in f])} archives checked,"
          f" {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
