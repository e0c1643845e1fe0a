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


def check_names(folder):
    """w_names.zip: an accented name, a read-only file and a file of 1973, as
    zipfile and unzip (which restores attributes and times on extraction) see them."""
    failures = []
    path = os.path.join(folder, "w_names.zip")
    accented = "Cr\u00e8me br\u00fbl\u00e9e.txt"
    if not os.path.exists(path):
        return ["w_names.zip was not written"]
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        if names != [accented, "old.txt", "plain.txt"]:
            failures.append("w_names.zip: zipfile reads the names as %r" % names)
        for info in archive.infolist():
            if info.create_system != 0:
                failures.append("w_names.zip: %s made by host %d, not MS-DOS" % (info.filename, info.create_system))
        if archive.infolist()[0].external_attr & 0x01 == 0:
            failures.append("w_names.zip: the read-only bit is not in the attribute word")
    target = os.path.join(folder, "names-unzipped")
    if os.path.isdir(target):
        # Names as bytes: what unzip of an earlier run wrote need not be UTF-8.
        for name in os.listdir(target.encode()):
            os.chmod(os.path.join(target.encode(), name), 0o644)
            os.remove(os.path.join(target.encode(), name))
    os.makedirs(target, exist_ok=True)
    result = run(["unzip", "-q", "-o", path, "-d", target])
    if result.returncode != 0:
        return failures + ["w_names.zip: unzip failed\n%s" % result.stdout]
    # unzip on Unix takes an MS-DOS entry's name from the OEM code page into
    # ISO 8859-1 (or UTF-8 where the locale asks for it).
    extracted = set(os.listdir(target.encode()))
    written = [encoded for encoded in (accented.encode("latin-1"), accented.encode()) if encoded in extracted]
    if not written or not {b"old.txt", b"plain.txt"} <= extracted:
        return failures + ["w_names.zip: unzip wrote %r" % sorted(extracted)]
    accented = os.fsdecode(written[0])
    if os.stat(os.path.join(target, accented)).st_mode & 0o222:
        failures.append("w_names.zip: unzip made the read-only file writable")
    if not os.stat(os.path.join(target, "plain.txt")).st_mode & 0o200:
        failures.append("w_names.zip: unzip made the plain file read-only")
    old = int(os.stat(os.path.join(target, "old.txt")).st_mtime)
    if old != 100000000:
        failures.append("w_names.zip: unzip stamped old.txt with %d, not 100000000 (1973)" % old)
    listing = run(["7z", "l", "-slt", path]).stdout
    if listing.count("Host OS = FAT") != 3 or "Attributes = RA" not in listing:
        failures.append("w_names.zip: 7z lists\n%s" % listing)
    return failures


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
    failures += check_names(folder)
    for failure in failures:
        print(failure)
    print("%d archives checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
