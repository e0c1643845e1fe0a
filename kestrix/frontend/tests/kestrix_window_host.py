#!/usr/bin/env python3
"""Host side of Kestrix's window tests: the fixtures, made with Debian's zip and
Python's own sqlite3.

make <dir>: a.zip and b.zip (a.txt and sub/b.txt, by Debian's zip), two plain
            .txt files, and history/extraction_history.db made from the
            installer's schema.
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
    for name in ("one.txt", "two.txt"):
        with open(os.path.join(folder, name), "w") as f:
            f.write("plain text, no archive\n")
    make_history(os.path.join(folder, "history"))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "history":
        make_history(sys.argv[2])
    else:
        sys.exit("usage: kestrix_window_host.py make|history <dir>")
