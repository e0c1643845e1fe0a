#!/usr/bin/env python3
"""Host side of the driven Kestrix tests (KestrixEndToEndTests).

make <dir>:  big.zip, one file of zeros large enough that the job is still
             writing it when the driver pauses it (Python's zipfile, streamed);
             in request/ an AES-256 ZIP by 7z, a .tar.gz by tar and a ZIP holding
             a readme.txt that already exists in its output folder, the trees
             Debian's 7z and tar extract from them, and a history database made
             from the installer's schema.
             In answers/ the archives of the clearer-answer table: 7z with
             encrypted names or data, an AES ZIP, a damaged KOB and a split ZIP.
             In results/ the archives of the result-row runs (a conflict to
             skip, a name made safe, a .tar.gz and a wrong password), and in
             split/ a 7z and a ZIP split into three volumes by 7z -v, with the
             trees 7z x gives.
check <dir>: what the request job (password cancelled, conflict renamed) left:
             its trees against Debian's, and its history rows read with Python's
             own sqlite3.
check-results <dir>, check-split <dir>: the same for the result-row runs and
             the split sets.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "..", "..", "commands", "tests", "history_schema.sql")
PASSWORD = "Secret-456"

SIZE = 512 * 1024 * 1024


def make(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    chunk = bytes(1024 * 1024)
    with zipfile.ZipFile(os.path.join(folder, "big.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        with archive.open("zeros.bin", "w", force_zip64=False) as member:
            for _ in range(SIZE // len(chunk)):
                member.write(chunk)
    make_request(os.path.join(folder, "request"))
    make_clashes(os.path.join(folder, "clash"))
    make_damaged(os.path.join(folder, "damaged"))
    make_xz(os.path.join(folder, "xz"))
    make_results(os.path.join(folder, "results"))
    make_answers(os.path.join(folder, "answers"))
    make_split(os.path.join(folder, "split"))


# Names that differ only in letter case, or by a trailing dot or blank: each
# pair is one file to Windows. Entries are large enough that several workers
# write them at the same time.
CLASH_PAIRS = ([("Clash%02d.txt" % i, "clash%02d.txt" % i) for i in range(20)] +
               [("dot%d" % i, "dot%d." % i) for i in range(3)] + [("blank%d" % i, "blank%d " % i) for i in range(3)])


def clash_content(name):
    return (("entry %r\n" % name) * 4000).encode()


def make_clashes(folder):
    os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(folder, "clash.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        for pair in CLASH_PAIRS:
            for name in pair:
                archive.writestr(zipfile.ZipInfo(name, (2021, 5, 6, 7, 8, 10)), clash_content(name))
    # What the driven test compares: one line per pair, the two contents'
    # names, so that the Wine side needs no copy of the rule.
    with open(os.path.join(folder, "pairs.txt"), "w", encoding="utf-8") as listing:
        for first, second in CLASH_PAIRS:
            listing.write("%s|%s\n" % (first, second))


def make_damaged(folder):
    """A ZIP cut inside an entry's data, one cut inside its directory, and a
    TAR with four bytes inserted inside an entry's data."""
    os.makedirs(folder)
    source = os.path.join(folder, "whole.zip")
    with zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as archive:
        for index in range(4):
            archive.writestr(zipfile.ZipInfo("part%d.bin" % index, (2021, 5, 6, 7, 8, 10)),
                             os.urandom(20000) if index == 2 else (b"part %d\n" % index) * 500)
    with open(source, "rb") as f:
        data = f.read()
    directory = data.find(b"PK\x01\x02")
    third = data.find(b"PK\x03\x04", data.find(b"part2.bin") + 9)
    with open(os.path.join(folder, "cut-data.zip"), "wb") as f:
        f.write(data[:third - 5000])
    with open(os.path.join(folder, "cut-directory.zip"), "wb") as f:
        f.write(data[:directory + 60])
    os.remove(source)
    tar_source = os.path.join(folder, "tarsrc")
    write(os.path.join(tar_source, "first.txt"), "first\n" * 300)
    write(os.path.join(tar_source, "second.txt"), "second\n" * 300)
    write(os.path.join(tar_source, "third.txt"), "third\n" * 300)
    tar = os.path.join(folder, "whole.tar")
    subprocess.run(["tar", "cf", tar, "first.txt", "second.txt", "third.txt"], cwd=tar_source, check=True)
    with open(tar, "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "inserted.tar"), "wb") as f:
        f.write(data[:1000] + b"\x00\x01\x02\x03" + data[1000:])
    os.remove(tar)
    shutil.rmtree(tar_source)


def make_xz(folder):
    """An .xz of one file by Debian's xz, a .tar.xz and a .txz by tar -J, and
    the trees xz and tar -xJf give (expect/<archive>)."""
    source = os.path.join(folder, "src")
    write(os.path.join(source, "tree", "alpha.txt"), "alpha\n" * 50)
    write(os.path.join(source, "tree", "deep", "beta.txt"), "beta\n" * 700)
    write(os.path.join(source, "single.txt"), "one stream\n" * 30)
    subprocess.run(["tar", "cJf", os.path.join(folder, "tree.tar.xz"), "tree"], cwd=source, check=True)
    shutil.copy(os.path.join(folder, "tree.tar.xz"), os.path.join(folder, "tree.txz"))
    subprocess.run(["xz", "-k", "single.txt"], cwd=source, check=True)
    shutil.move(os.path.join(source, "single.txt.xz"), os.path.join(folder, "single.txt.xz"))
    for name in ("tree.tar.xz", "tree.txz"):
        expect = os.path.join(folder, "expect", name)
        os.makedirs(expect)
        subprocess.run(["tar", "xJf", os.path.join(folder, name), "-C", expect], check=True)
    expect = os.path.join(folder, "expect", "single.txt.xz")
    os.makedirs(expect)
    with open(os.path.join(expect, "single.txt"), "wb") as f:
        f.write(subprocess.run(["xz", "-dc", os.path.join(folder, "single.txt.xz")], check=True,
                               stdout=subprocess.PIPE).stdout)
    shutil.rmtree(source)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_request(folder):
    source = os.path.join(folder, "src")
    write(os.path.join(source, "enc", "secret.txt"), "secret\n" * 40)
    write(os.path.join(source, "enc", "more", "plan.txt"), "plan\n")
    write(os.path.join(source, "tgz", "x", "alpha.txt"), "alpha\n")
    write(os.path.join(source, "tgz", "x", "deep", "beta.txt"), "beta\n" * 100)
    write(os.path.join(source, "plain", "readme.txt"), "the archived readme\n")
    write(os.path.join(source, "plain", "other.txt"), "other\n")
    subprocess.run(["7z", "a", "-bd", "-tzip", "-mem=AES256", "-p" + PASSWORD, os.path.join(folder, "enc.zip"),
                    "secret.txt", "more"], cwd=os.path.join(source, "enc"), check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["tar", "czf", os.path.join(folder, "x.tar.gz"), "x"], cwd=os.path.join(source, "tgz"), check=True)
    subprocess.run(["zip", "-q", os.path.join(folder, "plain.zip"), "readme.txt", "other.txt"],
                   cwd=os.path.join(source, "plain"), check=True)
    expect = os.path.join(folder, "expect")
    os.makedirs(os.path.join(expect, "x"))
    subprocess.run(["tar", "xzf", os.path.join(folder, "x.tar.gz"), "-C", os.path.join(expect, "x")], check=True)
    subprocess.run(["7z", "x", "-bd", "-o" + os.path.join(expect, "plain"), os.path.join(folder, "plain.zip")],
                   check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(folder, "history"))
    connection = sqlite3.connect(os.path.join(folder, "history", "extraction_history.db"))
    with open(SCHEMA, encoding="utf-8") as schema:
        connection.executescript(schema.read())
    connection.commit()
    connection.close()


RESULT_FILES = {
    "conflict.zip": {"readme.txt": b"archived readme\n", "kept.txt": b"kept\n" * 30},
    "hostile.zip": {"notes:v2.txt": b"notes\n" * 7},
}


def make_results(folder):
    os.makedirs(folder)
    for name, files in RESULT_FILES.items():
        with zipfile.ZipFile(os.path.join(folder, name), "w", zipfile.ZIP_DEFLATED) as archive:
            for entry, data in files.items():
                archive.writestr(entry, data)
    source = os.path.join(folder, "src")
    write(os.path.join(source, "x", "alpha.txt"), "alpha\n")
    write(os.path.join(source, "x", "deep", "beta.txt"), "beta\n" * 100)
    subprocess.run(["tar", "czf", os.path.join(folder, "x.tar.gz"), "x"], cwd=source, check=True)
    write(os.path.join(source, "wrong", "locked.txt"), "locked\n" * 20)
    subprocess.run(["7z", "a", "-bd", "-tzip", "-mem=AES256", "-p" + PASSWORD, os.path.join(folder, "wrong.zip"),
                    "locked.txt"], cwd=os.path.join(source, "wrong"), check=True, stdout=subprocess.DEVNULL)
    # The file the conflict question is about, in both runs' output folders.
    for run in ("out-a", "out-b"):
        write(os.path.join(folder, run, "conflict", "readme.txt"), "the readme that was there\n")


def make_answers(folder):
    """A 7z with encrypted names (headers.7z) and one with encrypted data
    (data.7z), both under PASSWORD; an AES ZIP under PASSWORD (aes.zip); a
    KOB that breaks off after its signature and header (damaged.kob); a
    plain text file named like a ZIP (notes.zip); and a ZIP split into
    volumes by 7z -v (parts.zip.001, ...)."""
    source = os.path.join(folder, "src")
    write(os.path.join(source, "inside.txt"), "inside\n" * 100)
    for name, headers in (("headers.7z", "on"), ("data.7z", "off")):
        subprocess.run(["7z", "a", "-bd", "-mhe=" + headers, "-p" + PASSWORD, os.path.join(folder, name),
                        "inside.txt"], cwd=source, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["7z", "a", "-bd", "-tzip", "-mem=AES256", "-p" + PASSWORD, os.path.join(folder, "aes.zip"),
                    "inside.txt"], cwd=source, check=True, stdout=subprocess.DEVNULL)
    # Signature, version 1, an id, no flags, the end of the header's extras,
    # then the start of a file record that the file ends inside.
    with open(os.path.join(folder, "damaged.kob"), "wb") as f:
        f.write(b"KOBA" + (1).to_bytes(2, "little") + (0x4B1D).to_bytes(4, "little") + bytes(4) +
                (0x08E28222).to_bytes(4, "little") + bytes([0x31, 0x7A, 0x02, 0x00, 0x11, 0x00]))
    write(os.path.join(folder, "notes.zip"), "Only some notes, no archive.\n" * 20)
    rng = __import__("random").Random(46)
    with open(os.path.join(source, "noise.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(40000)))
    subprocess.run(["7z", "a", "-bd", "-tzip", "-v16k", os.path.join(folder, "parts.zip"), "noise.bin"],
                   cwd=source, check=True, stdout=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(folder, "parts.zip.003")):
        sys.exit("parts.zip: fewer than three volumes")
    shutil.rmtree(source)


def make_split(folder):
    source = os.path.join(folder, "src")
    rng = __import__("random").Random(47)
    for tree in ("s7", "sz"):
        for index in range(6):
            path = os.path.join(source, tree, "dir%d" % (index % 2), "file%d.bin" % index)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(bytes(rng.getrandbits(8) for _ in range(20000 + 1000 * index)))
    # Random data does not shrink: three volumes of 48 KiB each at most.
    subprocess.run(["7z", "a", "-bd", "-t7z", "-v48k", os.path.join(folder, "s7.7z"), "."],
                   cwd=os.path.join(source, "s7"), check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["7z", "a", "-bd", "-tzip", "-v48k", os.path.join(folder, "sz.zip"), "."],
                   cwd=os.path.join(source, "sz"), check=True, stdout=subprocess.DEVNULL)
    for name in ("s7.7z", "sz.zip"):
        volumes = sorted(f for f in os.listdir(folder) if f.startswith(name + "."))
        if len(volumes) < 3:
            sys.exit("%s: only %r" % (name, volumes))
        subprocess.run(["7z", "x", "-bd", "-o" + os.path.join(folder, "expect", name.split(".")[0]),
                        os.path.join(folder, name + ".001")], check=True, stdout=subprocess.DEVNULL)
    # A set whose middle volume is missing.
    missing = os.path.join(folder, "missing")
    os.makedirs(missing)
    for volume in ("001", "003"):
        shutil.copy(os.path.join(folder, "s7.7z." + volume), os.path.join(missing, "m.7z." + volume))


def recycled_intermediates(since):
    """Files of Kestrix's temporary folder (its inner .tar files and joined
    split sets) that went to the Recycle Bin after the file `since` was made.
    Wine keeps the bin in $XDG_DATA_HOME/Trash; the test runs point it into
    the build folder."""
    info = os.path.join(os.environ.get("XDG_DATA_HOME", ""), "Trash", "info")
    made = os.path.getmtime(since)
    found = []
    for name in os.listdir(info) if os.path.isdir(info) else []:
        record = os.path.join(info, name)
        if os.path.getmtime(record) < made:
            continue
        with open(record, encoding="utf-8", errors="replace") as f:
            for line in f:
                path = urllib.parse.unquote(line.strip()[5:]) if line.startswith("Path=") else ""
                if "/Temp/Kestrix/" in path:
                    found.append(path)
    return found


def check_split(folder):
    failures = []
    out = os.path.join(folder, "out")
    for tree in ("s7", "sz"):
        if contents_of(os.path.join(out, tree)) != contents_of(os.path.join(folder, "expect", tree)):
            failures.append("%s: %r" % (tree, sorted(contents_of(os.path.join(out, tree)))))
    for base, _, files in os.walk(out):
        failures += ["left behind: " + os.path.join(base, f) for f in files
                     if f.endswith((".7z", ".zip", ".partial")) or f.startswith("~kx")]
    # The joined archive is the job's own file: deleted for good.
    failures += ["in the Recycle Bin: " + p for p in recycled_intermediates(os.path.join(folder, "expect"))]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def check_results(folder):
    """Both runs' history: per archive the files written and their bytes, the
    same whichever order the archives came in."""
    failures = []
    connection = sqlite3.connect(os.path.join(folder, "history-after.db"))
    records = connection.execute(
        "SELECT a.ArchiveName, e.ExtractedDestination, e.ExtractedSize, e.ExtractedCount FROM ArchiveInfo a "
        "JOIN ExtractionInfo e ON e.ArchiveIndex = a.ArchiveIndex ORDER BY a.ArchiveIndex").fetchall()
    x_size = len("alpha\n") + len("beta\n" * 100)
    want = {"conflict.zip": ("conflict", len(b"kept\n" * 30), 1), "hostile.zip": ("hostile", len(b"notes\n" * 7), 1),
            "x.tar.gz": ("x", x_size, 2), "wrong.zip": ("wrong", 0, 0)}
    for run in ("out-a", "out-b"):
        for name, (tree, size, count) in want.items():
            got = [r for r in records if r[0] == name and (r[1] or "").endswith("\\results\\%s\\%s" % (run, tree))]
            if [(r[2], r[3]) for r in got] != [(size, count)]:
                failures.append("%s %s: %r, not size %d count %d (all: %r)" % (run, name, got, size, count, records))
    names = [r[0] for r in records]
    if "x.tar" in names:
        failures.append("the intermediate x.tar has a record of its own: %r" % records)
    for r in records:
        if "\\Temp\\" in (r[1] or "") or "\\Kestrix\\" in (r[1] or ""):
            failures.append("a temporary output folder: %r" % (r,))
    # No file row for the skipped readme or the intermediate; the safe name's row.
    paths = [row[0] for row in connection.execute("SELECT ExtractedFilePath FROM ExtractFilesInfo")]
    if any(p.endswith("\\x.tar") for p in paths):
        failures.append("a row of the intermediate: %r" % paths)
    for run in ("out-a", "out-b"):
        if not any(p.endswith("\\%s\\hostile\\notes_v2.txt" % run) for p in paths):
            failures.append("%s: no row of notes_v2.txt in %r" % (run, paths))
    connection.close()
    for run in ("out-a", "out-b"):
        with open(os.path.join(folder, run, "conflict", "readme.txt"), "rb") as f:
            if f.read() != b"the readme that was there\n":
                failures.append("%s: the skipped readme was replaced" % run)
        for base, _, files in os.walk(os.path.join(folder, run)):
            failures += ["left behind: " + os.path.join(base, f) for f in files
                         if f.endswith((".tar", ".partial")) or f.startswith("~kx")]
    # The inner x.tar is the job's own file: deleted for good.
    failures += ["in the Recycle Bin: " + p for p in recycled_intermediates(os.path.join(folder, "x.tar.gz"))]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def items_of(root):
    """Every file and folder below root, relative, with backslashes, and the files' total size."""
    items, size = set(), 0
    for base, folders, files in os.walk(root):
        for name in folders + files:
            items.add(os.path.relpath(os.path.join(base, name), root).replace("/", "\\"))
        size += sum(os.path.getsize(os.path.join(base, name)) for name in files)
    return items, size


def contents_of(root):
    found = {}
    for base, _, files in os.walk(root):
        for name in files:
            with open(os.path.join(base, name), "rb") as f:
                found[os.path.relpath(os.path.join(base, name), root)] = f.read()
    return found


CANCELLED = -2147023673  # HRESULT_FROM_WIN32(ERROR_CANCELLED) as SQLite keeps it


def check(folder):
    failures = []
    out, expect = os.path.join(folder, "out"), os.path.join(folder, "expect")
    # The trees: x as tar made it, plain as 7z made it beside the readme that
    # was there (the archived one under its free name), nothing of enc's files.
    if contents_of(os.path.join(out, "x")) != contents_of(os.path.join(expect, "x")):
        failures.append("x: %r" % sorted(contents_of(os.path.join(out, "x"))))
    want = contents_of(os.path.join(expect, "plain"))
    want["readme (2).txt"] = want.pop("readme.txt")
    want["readme.txt"] = b"the readme that was there before\n"
    if contents_of(os.path.join(out, "plain")) != want:
        failures.append("plain: %r" % sorted(contents_of(os.path.join(out, "plain"))))
    if contents_of(os.path.join(out, "enc")):
        failures.append("enc: files written without the password: %r" % sorted(contents_of(os.path.join(out, "enc"))))
    for base, _, files in os.walk(out):
        failures += ["intermediate left: " + os.path.join(base, f) for f in files if f.endswith(".tar")]

    connection = sqlite3.connect(os.path.join(folder, "history-after.db"))
    archives = connection.execute("SELECT ArchiveIndex, ArchiveName, ArchiveSize FROM ArchiveInfo").fetchall()
    names = [row[1] for row in archives]
    for name in ("enc.zip", "x.tar.gz", "plain.zip"):
        if names.count(name) != 1:
            failures.append("%s: %d archive records in %r" % (name, names.count(name), names))
    # The .tar of the .tar.gz is an intermediate: the .tar.gz's record holds its files.
    if "x.tar" in names:
        failures.append("x.tar: a record of its own in %r" % names)
    index_of = {row[1]: row[0] for row in archives}
    size_of = {row[1]: row[2] for row in archives}
    for name, size in (("enc.zip", os.path.getsize(os.path.join(folder, "enc.zip"))),
                       ("x.tar.gz", os.path.getsize(os.path.join(folder, "x.tar.gz"))),
                       ("plain.zip", os.path.getsize(os.path.join(folder, "plain.zip")))):
        if size_of.get(name) != size:
            failures.append("%s: archive size %r, not %d" % (name, size_of.get(name), size))

    def rows(name):
        found = {}
        for path, result in connection.execute("SELECT ExtractedFilePath, ExtractedResult FROM ExtractFilesInfo "
                                               "WHERE ArchiveIndex = ?", (index_of.get(name),)):
            found.setdefault(path, []).append(result)
        return found

    def completion(name):
        return connection.execute("SELECT ExtractedDestination, ExtractedSize, ExtractedCount FROM ExtractionInfo "
                                  "WHERE ArchiveIndex = ?", (index_of.get(name),)).fetchall()

    # The two archives that ran: their own folder, the files' size, one row per
    # item with S_OK.
    for name, tree in (("x.tar.gz", "x"), ("plain.zip", "plain")):
        items, size = items_of(os.path.join(expect, tree))
        if tree == "plain":
            items = {"readme (2).txt" if item == "readme.txt" else item for item in items}
        got = completion(name)
        if len(got) != 1:
            failures.append("%s: completions %r" % (name, got))
            continue
        destination, extracted, count = got[0]
        if not (destination or "").endswith("\\request\\out\\" + tree):
            failures.append("%s: destination %r" % (name, destination))
        # The count is of the files written; folders are not counted.
        files = sum(len(names) for _, _, names in os.walk(os.path.join(expect, tree)))
        if extracted != size or count != files:
            failures.append("%s: size %r count %r, not %d and %d" % (name, extracted, count, size, files))
        prefix = (destination or "") + "\\"
        found = rows(name)
        relative = {path[len(prefix):]: results for path, results in found.items() if path.startswith(prefix)}
        if set(relative) != items or any(results != [0] for results in relative.values()) or len(found) != len(items):
            failures.append("%s: item rows %r, items %r" % (name, found, sorted(items)))

    # The archive whose password prompt was cancelled: its files failed with
    # the cancel's HRESULT, none of them counted as written.
    enc = rows("enc.zip")
    for item in ("secret.txt", "more\\plan.txt"):
        matching = [results for path, results in enc.items() if path.endswith("\\out\\enc\\" + item)]
        if matching != [[CANCELLED]]:
            failures.append("enc.zip: rows of %s: %r" % (item, enc))
    got = completion("enc.zip")
    if len(got) > 1 or (got and got[0][1] not in (None, 0)):
        failures.append("enc.zip: completion %r" % got)
    connection.close()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def dump(folder):
    connection = sqlite3.connect(os.path.join(folder, "history-after.db"))
    for table in ("ArchiveInfo", "ExtractionInfo", "ExtractFilesInfo"):
        for row in connection.execute("SELECT * FROM " + table):
            print(table, row)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "check-results":
        sys.exit(check_results(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "check-split":
        sys.exit(check_split(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit("usage: make-end-to-end-fixtures.py make|check <dir>")
