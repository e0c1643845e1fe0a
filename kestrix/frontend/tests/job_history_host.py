#!/usr/bin/env python3
"""Host side of Kestrix's item-row check.

make <dir>:  creates the history database from the installer's schema and one
             archive for the Wine test to record.
check <dir>: reads the item rows back with Python's own sqlite3.
"""
import os
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "..", "..", "commands", "tests", "history_schema.sql")

# What the Wine test writes (left) and what the database must hold (right).
EXPECTED = [
    ("C:\\out\\\\doubled\\a.txt", "C:\\out\\doubled\\a.txt", 0),
    ("\\\\server\\share\\\\dir\\\\\\b.txt", "\\\\server\\share\\dir\\b.txt", 0),
    ("C:\\out\\\u03a9mega \u65e5\u672c \U0001F600.txt", "C:\\out\\\u03a9mega \u65e5\u672c \U0001F600.txt", 0),
    ("C:\\out\\it's 'quoted'); DROP TABLE ExtractFilesInfo; --.txt",
     "C:\\out\\it's 'quoted'); DROP TABLE ExtractFilesInfo; --.txt", -2141650802),
]


def make(folder):
    os.makedirs(folder, exist_ok=True)
    database = os.path.join(folder, "extraction_history.db")
    if os.path.exists(database):
        os.remove(database)
    with open(SCHEMA, encoding="utf-8") as schema:
        connection = sqlite3.connect(database)
        connection.executescript(schema.read())
        connection.commit()
        connection.close()
    with open(os.path.join(folder, "items.zip"), "wb") as archive:
        archive.write(b"PK\x05\x06" + b"\x00" * 18)


def check(folder):
    connection = sqlite3.connect(os.path.join(folder, "extraction_history.db"))
    rows = connection.execute(
        "SELECT ArchiveIndex, ExtractedFilePath, ExtractedResult FROM ExtractFilesInfo ORDER BY rowid").fetchall()
    archives = connection.execute("SELECT ArchiveIndex FROM ArchiveInfo").fetchall()
    connection.close()
    failures = []
    if len(archives) != 1:
        failures.append("archives: %r" % (archives,))
    got = [(path, result) for _, path, result in rows]
    want = [(stored, result) for _, stored, result in EXPECTED]
    if got != want:
        failures.append("rows:\n  got  %r\n  want %r" % (got, want))
    if archives and any(index != archives[0][0] for index, _, _ in rows):
        failures.append("rows on another archive: %r" % (rows,))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2]))
