#!/usr/bin/env python3
"""Host side of Kestrix's window tests: the fixtures, made with Debian's zip and
Python's own sqlite3.

make <dir>: a.zip and b.zip (a.txt and sub/b.txt, by Debian's zip), two plain
            .txt files, history/extraction_history.db made from the
            installer's schema, and in e2e/ the three archives of the driven
            job (an AES-256 ZIP by 7z, a .tar.gz by tar, a ZIP holding a
            readme.txt that already exists in its output folder) with the trees
            Debian's 7z and tar extract from them.
check-e2e <dir>: the driven job's output against those trees, and its history
            rows read with Python's own sqlite3.
"""
import os
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "..", "..", "commands", "tests", "history_schema.sql")


def make_history(folder):
    os.makedirs(folder, exist_ok=True)
    database = os.path.join(folder, "extraction_history.db")
    if os.path.exists(database):
        os.remove(database)
    with open(SCHEMA, encoding="utf-8") as schema:
        connection = sqlite3.connect(database)
        connection.executescript(schema.read())
        connection.commit()
        connection.close()


def make(folder):
    shutil.rmtree(folder, ignore_errors=True)
    source = os.path.join(folder, "src")
    os.makedirs(os.path.join(source, "sub"))
    with open(os.path.join(source, "a.txt"), "w") as f:
        f.write("hello\n")
    with open(os.path.join(source, "sub", "b.txt"), "w") as f:
        f.write("world\n")
    subprocess.run(["zip", "-qr", os.path.join(folder, "a.zip"), "a.txt", "sub"], cwd=source, check=True)
    shutil.copyfile(os.path.join(folder, "a.zip"), os.path.join(folder, "b.zip"))
    # The last: a text file that only its name calls a ZIP archive.
    for name in ("one.txt", "two.txt", "text.zip"):
        with open(os.path.join(folder, name), "w") as f:
            f.write("plain text, no archive\n")
    make_history(os.path.join(folder, "history"))
    make_e2e(os.path.join(folder, "e2e"))


PASSWORD = "Secret-123"


def make_e2e(folder):
    source = os.path.join(folder, "src")
    for tree, files in {
        "enc": {"docs/report.txt": "quarterly numbers\n" * 50, "docs/notes/todo.txt": "nothing\n", "top.bin": "x" * 3000},
        "tgz": {"x/alpha.txt": "alpha\n", "x/deep/beta.txt": "beta\n" * 100},
        "plain": {"readme.txt": "the archived readme\n", "other.txt": "other\n"},
    }.items():
        for name, text in files.items():
            path = os.path.join(source, tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    subprocess.run(["7z", "a", "-bd", "-tzip", "-mem=AES256", "-p" + PASSWORD, os.path.join(folder, "enc.zip"),
                    "docs", "top.bin"], cwd=os.path.join(source, "enc"), check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["tar", "czf", os.path.join(folder, "x.tar.gz"), "x"], cwd=os.path.join(source, "tgz"), check=True)
    subprocess.run(["zip", "-q", os.path.join(folder, "plain.zip"), "readme.txt", "other.txt"],
                   cwd=os.path.join(source, "plain"), check=True)
    expect = os.path.join(folder, "expect")
    subprocess.run(["7z", "x", "-bd", "-p" + PASSWORD, "-o" + os.path.join(expect, "enc"), os.path.join(folder, "enc.zip")],
                   check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(expect, "x"))
    subprocess.run(["tar", "xzf", os.path.join(folder, "x.tar.gz"), "-C", os.path.join(expect, "x")], check=True)
    subprocess.run(["7z", "x", "-bd", "-o" + os.path.join(expect, "plain"), os.path.join(folder, "plain.zip")],
                   check=True, stdout=subprocess.DEVNULL)
    # The readme that is already where the third archive goes.
    os.makedirs(os.path.join(folder, "out", "plain"))
    with open(os.path.join(folder, "out", "plain", "readme.txt"), "w") as f:
        f.write("the readme that was there before\n")
    make_history(os.path.join(folder, "history"))


def tree_of(root):
    found = {}
    for base, _, files in os.walk(root):
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def check_e2e(folder):
    failures = []
    out = os.path.join(folder, "out")
    expect = os.path.join(folder, "expect")
    for name in ("enc", "x"):
        if tree_of(os.path.join(out, name)) != tree_of(os.path.join(expect, name)):
            failures.append("%s: %r != %r" % (name, sorted(tree_of(os.path.join(out, name))),
                                              sorted(tree_of(os.path.join(expect, name)))))
    plain = tree_of(os.path.join(out, "plain"))
    want = tree_of(os.path.join(expect, "plain"))
    want["readme (2).txt"] = want.pop("readme.txt")
    want["readme.txt"] = b"the readme that was there before\n"
    if plain != want:
        failures.append("plain: %r != %r" % (plain, want))

    connection = sqlite3.connect(os.path.join(folder, "history-after.db"))
    archives = connection.execute(
        "SELECT a.ArchiveIndex, a.ArchiveName, a.ArchiveSize, e.ExtractedDestination, e.ExtractedSize, "
        "e.ExtractedCount FROM ArchiveInfo a JOIN ExtractionInfo e ON e.ArchiveIndex = a.ArchiveIndex").fetchall()
    by_name = {row[1]: row for row in archives}
    # The .tar.gz's record holds what its intermediate .tar extracted.
    if "x.tar" in by_name:
        failures.append("the intermediate x.tar has a record of its own: %r" % archives)
    for archive, tree in (("enc.zip", "enc"), ("x.tar.gz", "x"), ("plain.zip", "plain")):
        row = by_name.get(archive)
        if not row:
            failures.append("no history record of %s: %r" % (archive, archives))
            continue
        index, _, size, destination, extracted, count = row
        if not destination or not destination.replace("\\", "/").endswith("/out/" + tree):
            failures.append("%s: destination %r" % (archive, destination))
        rows = dict(connection.execute("SELECT ExtractedFilePath, ExtractedResult FROM ExtractFilesInfo "
                                       "WHERE ArchiveIndex = ?", (index,)).fetchall())
        expected_files = sorted(tree_of(os.path.join(expect, tree)))
        if tree == "plain":
            expected_files = ["readme (2).txt" if f == "readme.txt" else f for f in expected_files]
        for relative in expected_files:
            suffix = "\\" + tree + "\\" + relative.replace("/", "\\")
            if not any(path.endswith(suffix) and result == 0 for path, result in rows.items()):
                failures.append("%s: no row for %s in %r" % (archive, suffix, rows))
        if count is None or count < len(expected_files):
            failures.append("%s: count %r" % (archive, count))
        if size != os.path.getsize(os.path.join(folder, archive)):
            failures.append("%s: size %r" % (archive, size))
    connection.close()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "check-e2e":
        sys.exit(check_e2e(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "history":
        make_history(sys.argv[2])
    else:
        sys.exit("usage: kestrix_window_host.py make|history <dir>")
