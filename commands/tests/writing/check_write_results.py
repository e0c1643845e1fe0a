#!/usr/bin/env python3
"""Checks the ZIP archives the writing commands wrote into results/ with
independent tools: Debian's unzip -t (ZipCrypto and plain entries; it skips
AES), 7z t with the password, Python's zipfile for names, bytes and
comments, and 7z x for the whole tree.

usage: check_write_results.py <folder>
"""

import os
import re
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "engine", "tests", "writejobs"))
from check_archives import contents, name_of, run, tree_of  # noqa: E402,F401

PASSWORD = "secret"
failures = []


def fail(message):
    failures.append(message)


def differences(expected, got):
    return "missing %s, extra %s, changed %s" % (
        sorted(set(expected) - set(got)), sorted(set(got) - set(expected)),
        sorted(k for k in expected if k in got and expected[k] != got[k]))


def test_with_tools(name, path, unzip=True):
    result = run(["7z", "t", "-p" + PASSWORD, path])
    if result.returncode != 0:
        fail("%s: 7z t failed\n%s" % (name, result.stdout[-1500:]))
    if unzip:
        result = run(["unzip", "-t", "-P", PASSWORD, path])
        if result.returncode != 0:
            fail("%s: unzip -t failed\n%s" % (name, result.stdout[-1500:]))


def extracted_tree(name, path):
    target = tempfile.mkdtemp()
    try:
        result = run(["7z", "x", "-y", "-p" + PASSWORD, "-o" + target, path])
        if result.returncode != 0:
            fail("%s: 7z x failed\n%s" % (name, result.stdout[-1500:]))
            return None
        return tree_of(target)
    finally:
        shutil.rmtree(target)


def check_compressed(folder, name):
    path = os.path.join(folder, "results", name)
    crypt = int(re.match(r"compress_p\w+_c(\d)\.zip$", name).group(1))
    with zipfile.ZipFile(path) as archive:
        lzma = any(info.compress_type == zipfile.ZIP_LZMA for info in archive.infolist())
    test_with_tools(name, path, unzip=crypt <= 1 and not lzma)
    if crypt <= 1:
        try:
            with zipfile.ZipFile(path) as archive:
                archive.setpassword(PASSWORD.encode())
                if archive.testzip() is not None:
                    fail("%s: zipfile found a damaged entry" % name)
        except Exception as error:
            fail("%s: zipfile: %s" % (name, error))
    tree = tree_of(os.path.join(folder, "tree"))
    got = extracted_tree(name, path)
    if got is not None and got != tree:
        fail("%s: extracted tree differs: %s" % (name, differences(tree, got)))


def check_modified(folder):
    results = os.path.join(folder, "results")
    base = contents(os.path.join(folder, "base.zip"))
    with open(os.path.join(folder, "added.txt"), "rb") as data:
        added = data.read()
    with open(os.path.join(folder, "changed.txt"), "rb") as data:
        changed = data.read()

    def expect(name, entries, unzip=True, encrypted=(), entry_comments=None):
        path = os.path.join(results, name)
        if not os.path.exists(path):
            fail("%s: not written" % name)
            return
        test_with_tools(name, path, unzip)
        got = extracted_tree(name, path)
        if got is not None and got != entries:
            fail("%s: entries differ: %s" % (name, differences(entries, got)))
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if name_of(info) in encrypted and not info.flag_bits & 1:
                    fail("%s: %s is not encrypted" % (name, name_of(info)))
            for entry, text in (entry_comments or {}).items():
                if archive.getinfo(entry).comment != text:
                    fail("%s: comment of %s is %r" % (name, entry, archive.getinfo(entry).comment))

    expect("mod_add.zip", dict(base, **{"added.txt": added}))
    expect("mod_delete.zip", {k: v for k, v in base.items() if k != "docs/b.bin"})
    renamed = {k: v for k, v in base.items() if k != "readme.txt"}
    renamed["docs/renamed.txt"] = base["readme.txt"]
    expect("mod_rename.zip", renamed)
    expect("mod_password.zip", base, encrypted=[k for k, v in base.items() if v is not None])
    expect("mod_update.zip", dict(base, **{"docs/a.txt": changed}))
    expect("mod_entries.zip", base, unzip=False, encrypted=["docs/b.bin"],
           entry_comments={"readme.txt": b"read me first"})


def tested_result(results, name):
    """The path of a written result after the tools' test, or None when the
    job did not write it."""
    path = os.path.join(results, name)
    if not os.path.exists(path):
        fail("%s: not written" % name)
        return None
    test_with_tools(name, path)
    return path


def check_converted(folder):
    results = os.path.join(folder, "results")
    base_path = os.path.join(folder, "base.zip")
    base = contents(base_path)
    with zipfile.ZipFile(base_path) as archive:
        comment = archive.comment
    for name, expected_comment in (("conv_back.zip", comment), ("conv_nocomment.zip", b"")):
        path = tested_result(results, name)
        if not path:
            continue
        with zipfile.ZipFile(path) as archive:
            if archive.comment != expected_comment:
                fail("%s: comment %r, expected %r" % (name, archive.comment, expected_comment))
        got = contents(path)
        if got != base:
            fail("%s: entries differ: %s" % (name, differences(base, got)))


def check_kept_password(folder):
    """Archives written from encrypted.zip without a new password: every
    entry with data is encrypted under the source's password, which 7z must
    need; a conversion not asked to keep it writes them in the clear."""
    results = os.path.join(folder, "results")
    base = contents(os.path.join(folder, "base.zip"))
    for name, encrypted in (("keep_sfx.zip", True), ("keep_conv.zip", True), ("plain_conv.zip", False)):
        path = tested_result(results, name)
        if not path:
            continue
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if info.file_size and bool(info.flag_bits & 1) != encrypted:
                    fail("%s: %s is %s" % (name, name_of(info), "plain" if encrypted else "encrypted"))
        got = contents(path, PASSWORD)
        if got != base:
            fail("%s: entries differ: %s" % (name, differences(base, got)))
        wrong = run(["7z", "t", "-pnot-the-password", path])
        if encrypted and wrong.returncode == 0:
            fail("%s: 7z t passed with a wrong password" % name)


def check_repaired(folder):
    path = os.path.join(folder, "results", "repair_same.zip")
    if not os.path.exists(path):
        fail("repair_same.zip: not written")
        return
    test_with_tools("repair_same.zip", path)
    got = contents(path)
    for name in ("a.txt", "c.txt"):
        with open(os.path.join(folder, "damagedsrc", name), "rb") as data:
            if got.get(name) != data.read():
                fail("repair_same.zip: %s was not kept" % name)


def main():
    folder = sys.argv[1]
    names = sorted(os.listdir(os.path.join(folder, "results")))
    compressed = [name for name in names if name.startswith("compress_")]
    if len(compressed) < 10:
        fail("only %d compressed archives: %s" % (len(compressed), compressed))
    for name in compressed:
        check_compressed(folder, name)
    check_modified(folder)
    check_converted(folder)
    check_kept_password(folder)
    check_repaired(folder)
    for message in failures:
        print(message)
    print("%d archives checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
