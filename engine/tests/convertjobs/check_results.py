#!/usr/bin/env python3
"""Checks what the conversion and repair tests wrote: unzip -t and 7z t accept
every result that is not LEA, every result holds its source's tree (the
repaired ones the tree without the damaged entry), 7z reads the tree from the
split set, whose volumes are no larger than asked, and the repaired archives hold no byte of the
dropped entry.

usage: check_results.py <folder>
"""

import os
import shutil
import subprocess
import sys
import zipfile

DAMAGED = "folder/victim.txt"


def tree_of(root):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root).replace(os.sep, "/")] = open(path, "rb").read()
    return found


def contents(path, password=None):
    found = {}
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if not info.is_dir():
                found[info.filename.replace("\\", "/")] = archive.read(info, pwd=password)
    return found


def contents_7z(path, folder):
    out = os.path.join(folder, "extracted-" + os.path.basename(path))
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run(["7z", "x", "-bso0", "-psecret", "-o" + out, path], check=True)
    return tree_of(out)


def host_test(path, password="secret", aes=False):
    # unzip reads no AES entries: 7z alone tests those.
    if not aes:
        unzip = subprocess.run(["unzip", "-tq", "-P", password, path], capture_output=True)
        assert unzip.returncode == 0, (path, unzip.stdout, unzip.stderr)
    seven = subprocess.run(["7z", "t", "-bso0", "-p" + password, path], capture_output=True)
    assert seven.returncode == 0, (path, seven.stdout, seven.stderr)


def main():
    folder = sys.argv[1]
    tree = tree_of(os.path.join(folder, "tree"))
    failures = []

    def check(name, expected, password=None, aes=False):
        path = os.path.join(folder, name)
        try:
            host_test(path, aes=aes)
            got = contents_7z(path, folder) if aes else contents(path, password)
            assert got == expected, (name, sorted(set(got) ^ set(expected)))
        except Exception as error:  # every result is reported, not only the first
            failures.append(f"{name}: {error}")

    check("conv_none_to_aes256.zip", tree, aes=True)
    check("conv_aes256_to_none.zip", tree)
    check("conv_lea128_to_none.zip", tree)
    check("conv_joined.zip", tree)
    external = tree_of(os.path.join(folder, "external-tree"))
    check("conv_external.zip", external)
    check("conv_external_aes256.zip", external, aes=True)
    check("conv_solid.zip", tree_of(os.path.join(folder, "solid-tree")))

    # The split set: 7z tests it and extracts the tree from it, and no volume
    # is larger than the 64 KiB asked for. (Debian's zip -s 0 is no judge
    # here: it joins an entry that spans more than two volumes short, also
    # in a set it split itself.)
    split = os.path.join(folder, "conv_split.zip")
    try:
        seven = subprocess.run(["7z", "t", "-bso0", split], capture_output=True)
        assert seven.returncode == 0, (seven.stdout, seven.stderr)
        got = contents_7z(split, folder)
        assert got == tree, sorted(set(got) ^ set(tree))
        volumes = sorted(name for name in os.listdir(folder) if name.startswith("conv_split.z"))
        assert len(volumes) > 3, volumes
        for name in volumes:
            size = os.path.getsize(os.path.join(folder, name))
            assert size <= 64 * 1024, (name, size)
    except Exception as error:
        failures.append(f"conv_split.zip: {error}")

    kept = {name: data for name, data in tree.items() if name != DAMAGED}
    repaired = ["repaired.zip", "repair_converted.zip", "repaired_crc.zip", "repair_converted_crc.zip",
                "repaired_trad.zip", "repair_converted_trad.zip"]
    for name in repaired:
        check(name, kept, password=b"secret" if name == "repaired_trad.zip" else None)

    without_readme = {name: data for name, data in tree.items() if name != "readme.txt"}
    check("skipped_repaired.zip", without_readme)
    check("skipped_converted.zip", without_readme)

    # Each repaired archive is exactly its entries' records and data plus the
    # directory: nothing of the dropped entry stays.
    for name in repaired + ["skipped_repaired.zip", "skipped_converted.zip"]:
        path = os.path.join(folder, name)
        try:
            with zipfile.ZipFile(path) as archive:
                infos = archive.infolist()
                assert DAMAGED not in [info.filename for info in infos] or name.startswith("skipped")
                data = open(path, "rb").read()
                expected = 0
                for info in infos:
                    offset = info.header_offset
                    assert data[offset:offset + 4] == b"PK\x03\x04", ("no local header at", offset)
                    names = int.from_bytes(data[offset + 26:offset + 28], "little")
                    extra = int.from_bytes(data[offset + 28:offset + 30], "little")
                    expected += 30 + names + extra + info.compress_size
                    if info.flag_bits & 0x8:
                        after = data[offset + 30 + names + extra + info.compress_size:]
                        expected += 16 if after[:4] == b"PK\x07\x08" else 12
                directory = archive.start_dir
                assert expected == directory, ("records and data", expected, "directory at", directory)
        except Exception as error:
            failures.append(f"{name} size: {error}")

    # Whatever a repair of a mutated archive wrote, unzip accepts.
    mutations = os.path.join(folder, "mutations")
    repaired = sorted(name for name in os.listdir(mutations) if name.startswith("r")) if os.path.isdir(mutations) else []
    if not repaired:
        failures.append("no repaired mutation to check")
    for name in repaired:
        path = os.path.join(mutations, name)
        test = subprocess.run(["unzip", "-tq", path], capture_output=True)
        if test.returncode != 0:
            failures.append(f"mutations/{name}: {test.stdout!r}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
