#!/usr/bin/env python3
"""Checks the archives the engine wrote with independent tools.

New archives new_<method>_c<crypt type>.zip: 7z t, unzip -t where unzip has
the method and cipher, zipfile where it has them, and the contents extracted
by 7z (or listed by zipfile) equal the source tree. LEA archives (types 5-7)
must show to 7z as encrypted with a method it does not support.
Modified copies mod_*.zip of source.zip (and of commented.zip, the same
entries with comments): unzip -t, exactly the expected entries, bytes and
comments, and every entry carried over has the same packed bytes as in
source.zip (copied, not coded again).

usage: check_archives.py <folder>
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

PASSWORD = "secret"
failures = []


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def tree_of(root):
    found = {}
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        for name in folders:
            found[os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/") + "/"] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as data:
                found[os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")] = data.read()
    return found


def fail(message):
    failures.append(message)


def raw_entries(path):
    """Name -> (method, flags, packed bytes) read from the local headers."""
    result = {}
    with open(path, "rb") as whole, zipfile.ZipFile(path) as archive:
        data = whole.read()
        for info in archive.infolist():
            offset = info.header_offset
            name_length, extra_length = struct.unpack("<HH", data[offset + 26:offset + 30])
            start = offset + 30 + name_length + extra_length
            result[info.filename] = (info.compress_type, info.flag_bits & 1,
                                     data[start:start + info.compress_size])
    return result


def name_of(info):
    """The entry's name as a reader with automatic code page sees it: a name
    without the UTF-8 flag whose bytes are valid UTF-8 (as Info-ZIP writes on
    Unix) is UTF-8, which zipfile alone reads in code page 437."""
    if info.flag_bits & 0x800:
        return info.filename
    try:
        return info.filename.encode("cp437").decode("utf-8")
    except UnicodeError:
        return info.filename


def contents(path, password=None):
    """Name -> bytes through zipfile (None for folders)."""
    found = {}
    with zipfile.ZipFile(path) as archive:
        if password:
            archive.setpassword(password.encode())
        for info in archive.infolist():
            found[name_of(info)] = None if info.is_dir() else archive.read(info)
    return found


def check_new(folder, name):
    path = os.path.join(folder, name)
    method, crypt = re.match(r"new_(\w+)_c(\d)\.zip$", name).groups()
    crypt = int(crypt)
    tree = tree_of(os.path.join(folder, "big" if method in ("store", "deflate") and crypt == 0 else "small"))
    if crypt >= 5:
        result = run(["7z", "t", "-p" + PASSWORD, path])
        if result.returncode == 0 or "Unsupported Method" not in result.stdout:
            fail("%s: 7z should see an unsupported method\n%s" % (name, result.stdout[-2000:]))
        if "Encrypted = +" not in run(["7z", "l", "-slt", path]).stdout:
            fail("%s: 7z should list the entries as encrypted" % name)
        return
    result = run(["7z", "t", "-p" + PASSWORD, path])
    if result.returncode != 0:
        fail("%s: 7z t failed\n%s" % (name, result.stdout[-2000:]))
    if crypt <= 1 and method != "lzma":
        result = run(["unzip", "-t", "-P", PASSWORD, path])
        if result.returncode != 0:
            fail("%s: unzip -t failed\n%s" % (name, result.stdout[-2000:]))
    if crypt <= 1:
        try:
            with zipfile.ZipFile(path) as archive:
                archive.setpassword(PASSWORD.encode())
                bad = archive.testzip()
                if bad is not None:
                    fail("%s: zipfile found %s damaged" % (name, bad))
                if archive.comment != b"Written by the engine":
                    fail("%s: archive comment %r" % (name, archive.comment))
        except Exception as error:
            fail("%s: zipfile: %s" % (name, error))
    # Extracted by 7z, the tree comes back as it was.
    target = tempfile.mkdtemp()
    try:
        result = run(["7z", "x", "-y", "-p" + PASSWORD, "-o" + target, path])
        if result.returncode != 0:
            fail("%s: 7z x failed\n%s" % (name, result.stdout[-2000:]))
        elif tree_of(target) != tree:
            got = tree_of(target)
            fail("%s: extracted tree differs: missing %s, extra %s, changed %s" % (
                name, sorted(set(tree) - set(got)), sorted(set(got) - set(tree)),
                sorted(k for k in tree if k in got and tree[k] != got[k])))
    finally:
        shutil.rmtree(target)


def check_modified(folder):
    source_path = os.path.join(folder, "source.zip")
    source = contents(source_path)
    source_raw = raw_entries(source_path)
    with open(os.path.join(folder, "added.txt"), "rb") as data:
        added = data.read()

    def expect(name, entries, renamed=None, encrypted=(), comment=None, entry_comments=None):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            fail("%s: not written" % name)
            return
        result = run(["unzip", "-t", "-P", PASSWORD, path])
        if result.returncode != 0 and not any(kind == 4 for kind in dict(encrypted).values()):
            fail("%s: unzip -t failed\n%s" % (name, result.stdout[-2000:]))
        result = run(["7z", "t", "-p" + PASSWORD, path])
        if result.returncode != 0:
            fail("%s: 7z t failed\n%s" % (name, result.stdout[-2000:]))
        aes = any(kind >= 2 for kind in dict(encrypted).values())
        got = None if aes else contents(path, PASSWORD)
        if got is not None and got != entries:
            fail("%s: entries differ: missing %s, extra %s, changed %s" % (
                name, sorted(set(entries) - set(got)), sorted(set(got) - set(entries)),
                sorted(k for k in entries if k in got and entries[k] != got[k])))
        with zipfile.ZipFile(path) as archive:
            names = [name_of(info) for info in archive.infolist()]
            if sorted(names) != sorted(entries):
                fail("%s: names %s" % (name, sorted(names)))
            if comment is not None and archive.comment != comment:
                fail("%s: archive comment %r" % (name, archive.comment))
            for entry, text in (entry_comments or {}).items():
                if archive.getinfo(entry).comment != text:
                    fail("%s: comment of %s is %r" % (name, entry, archive.getinfo(entry).comment))
        raw = raw_entries(path)
        renamed = renamed or {}
        for entry, (method, flag, packed) in raw.items():
            original = renamed.get(entry, entry)
            if original not in source_raw or entry in dict(encrypted):
                continue
            if source_raw[original] != (method, flag, packed):
                fail("%s: %s was not copied as stored" % (name, entry))
        for entry, kind in encrypted:
            method, flag, packed = raw[entry]
            if not flag:
                fail("%s: %s is not encrypted" % (name, entry))

    without = dict(source)
    del without["readme.txt"]
    del without["folder/zeros.bin"]
    expect("mod_delete.zip", without)

    renamed = dict(source)
    renamed["renamed/READ ME.txt"] = renamed.pop("readme.txt")
    expect("mod_rename.zip", renamed, renamed={"renamed/READ ME.txt": "readme.txt"})

    expect("mod_comment.zip", source, comment=b"Archive comment",
           entry_comments={"one.bin": "One byte \u2713".encode()})

    # Comments commented.zip had: replaced, emptied, or kept when untouched.
    # unzip -z prints the archive's comment under the archive's name.
    for name, comment, notes in (
            ("mod_comment_replaced.zip", b"A new comment",
             {"one.bin": "New note \u2713".encode(), "readme.txt": b""}),
            ("mod_comment_removed.zip", b"",
             {"one.bin": b"Old note of one", "readme.txt": b"Old note of readme"})):
        expect(name, source, comment=comment, entry_comments=notes)
        printed = run(["unzip", "-z", os.path.join(folder, name)]).stdout.splitlines()[1:]
        if printed != ([comment.decode()] if comment else []):
            fail("%s: unzip -z prints %r" % (name, printed))

    with_added = dict(source)
    with_added["new folder/added.txt"] = added
    expect("mod_add.zip", with_added)

    expect("mod_encrypt_c1.zip", source, encrypted=[("readme.txt", 1), ("folder/deeper/text.log", 1)])
    expect("mod_encrypt_c4.zip", source, encrypted=[("folder/random.bin", 4)])
    # Entries 7z wrote under AES-256, encrypted anew with AES-192.
    path = os.path.join(folder, "mod_reencrypt_aes.zip")
    target = tempfile.mkdtemp()
    try:
        result = run(["7z", "x", "-y", "-p" + PASSWORD, "-o" + target, path])
        listing = run(["7z", "l", "-slt", path]).stdout
        got = tree_of(target)
        if result.returncode != 0 or got.get("readme.txt") != source["readme.txt"] or \
                got.get("folder/deeper/text.log") != source["folder/deeper/text.log"]:
            fail("mod_reencrypt_aes.zip: 7z x failed or gave other bytes\n%s" % result.stdout[-2000:])
        if listing.count("AES-192") != 2:
            fail("mod_reencrypt_aes.zip: entries are not AES-192\n%s" % listing)
    finally:
        shutil.rmtree(target)
    # 7z extracts the AES entry to the source's bytes.
    target = tempfile.mkdtemp()
    try:
        result = run(["7z", "x", "-y", "-p" + PASSWORD, "-o" + target, os.path.join(folder, "mod_encrypt_c4.zip")])
        got = tree_of(target)
        if result.returncode != 0 or got.get("folder/random.bin") != source["folder/random.bin"]:
            fail("mod_encrypt_c4.zip: the re-encrypted entry does not extract to its bytes\n" + result.stdout[-2000:])
    finally:
        shutil.rmtree(target)


def main():
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if re.match(r"new_\w+_c\d\.zip$", n))
    if len(names) < 16:
        fail("expected 16 new archives, found %d" % len(names))
    for name in names:
        check_new(folder, name)
    check_modified(folder)
    # The set split into 64 KiB volumes, opened by its last volume.
    split = os.path.join(folder, "split.zip")
    result = run(["7z", "t", split])
    if result.returncode != 0 or "Volumes = " not in result.stdout:
        fail("split.zip: 7z t does not accept the set\n%s" % result.stdout[-2000:])
    for failure in failures:
        print(failure)
    print("%d new archives, 9 modified copies and a split set checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
