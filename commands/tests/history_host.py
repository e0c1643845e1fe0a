#!/usr/bin/env python3
"""Host side of the history writer's cross-check.

make <dir>:  creates the database from the installer's schema and a few
             archives with fixed sizes and times for the Wine test to record.
check <dir>: reads what the Wine test wrote with Python's own sqlite3 and
             checks every column against values computed here from the files.
"""
import os
import sqlite3
import sys
import time
import unicodedata
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# Hangul "한글" in form D (conjoining jamo), a name as macOS archives carry it.
NAMES = ["plain.zip", unicodedata.normalize("NFD", "\ud55c\uae00.zip"), "it's 100%_ [1].zip"]
MTIME = 1700000000  # 2023-11-14 22:13:20 UTC
EPOCH_AS_FILETIME = 116444736000000000


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def make(folder):
    archives = os.path.join(folder, "archives")
    os.makedirs(archives, exist_ok=True)
    database = os.path.join(folder, "extraction_history.db")
    if os.path.exists(database):
        os.remove(database)
    with open(os.path.join(HERE, "history_schema.sql"), encoding="utf-8") as schema:
        connection = sqlite3.connect(database)
        connection.executescript(schema.read())
        connection.close()
    for index, name in enumerate(NAMES):
        path = os.path.join(archives, name)
        with open(path, "wb") as file:
            file.write(b"x" * (100 + index))
        os.utime(path, (MTIME, MTIME + index))


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def check(folder):
    archives = os.path.join(folder, "archives")
    connection = sqlite3.connect(os.path.join(folder, "extraction_history.db"))
    rows = connection.execute(
        "SELECT ArchiveIndex, ArchiveDirectory, ArchiveName, ArchiveSize, CreatedDate, ModifiedDate, ArchiveCRC "
        "FROM ArchiveInfo ORDER BY ArchiveIndex").fetchall()
    if len(rows) != len(NAMES):
        fail(f"{len(rows)} archive rows, expected {len(NAMES)}")
    seen = set()
    for key, directory, name, size, created, modified, crc in rows:
        if name not in NAMES:
            fail(f"unexpected archive name {name!r}")
        seen.add(name)
        path = os.path.join(archives, name)
        stat = os.stat(path)
        if directory != windows_path(archives):
            fail(f"{name!r}: directory {directory!r}")
        if size != stat.st_size:
            fail(f"{name!r}: size {size}, file has {stat.st_size}")
        expected_modified = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(int(stat.st_mtime)))
        if modified != expected_modified:
            fail(f"{name!r}: modified {modified!r}, expected {expected_modified!r}")
        if len(created) != 19 or created[4] != "-" or created[10] != " ":
            fail(f"{name!r}: created {created!r}")
        filetime = int(stat.st_mtime) * 10000000 + EPOCH_AS_FILETIME
        key_text = f"{windows_path(path)}?{stat.st_size}{filetime >> 32:08X}{filetime & 0xFFFFFFFF:08X}"
        if crc != zlib.crc32(key_text.encode("utf-8")):
            fail(f"{name!r}: checksum {crc:#x}, expected {zlib.crc32(key_text.encode('utf-8')):#x} of {key_text!r}")
        names = connection.execute("SELECT NFCName, NFDName FROM ArchiveNameInfo WHERE ArchiveIndex = ?",
                                   (key,)).fetchall()
        if names != [(unicodedata.normalize("NFC", name), unicodedata.normalize("NFD", name))]:
            fail(f"{name!r}: name forms {names!r}")
        summary = connection.execute(
            "SELECT ExtractedDestination, ExtractedSize, ElapsedTime, ExtractedCount FROM ExtractionInfo "
            "WHERE ArchiveIndex = ?", (key,)).fetchall()
        if summary != [("C:\\out\\" + name, 1000 + key, 10 * key, 2)]:
            fail(f"{name!r}: summary {summary!r}")
        files = connection.execute(
            "SELECT ExtractedFilePath, ExtractedResult FROM ExtractFilesInfo WHERE ArchiveIndex = ? ORDER BY rowid",
            (key,)).fetchall()
        expected_files = [("C:\\out\\" + name + "\\a.txt", 0), ("C:\\out\\" + name + "\\b.txt", -2147467259)]
        if files != expected_files:
            fail(f"{name!r}: files {files!r}")
    if seen != set(NAMES):
        fail(f"archives {sorted(seen)!r}")
    print("history database checked:", len(rows), "archives")


if __name__ == "__main__":
    {"make": make, "check": check}[sys.argv[1]](sys.argv[2])
