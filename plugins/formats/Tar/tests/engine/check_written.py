#!/usr/bin/env python3
"""Checks what the engine tests wrote through the work space: tree.tar with
`tar -t` and extracted by `tar -x` to the tree's bytes, tree.tar.gz and
tree.tar.bz2 extracted by `tar -z` and `tar -j` to the same, text.txt.gz with
`gzip -t` and text.txt.bz2 with `bzip2 -t`, each decoding to text.txt.

usage: check_written.py <tar-engine-written folder>
"""

import filecmp
import os
import subprocess
import sys
import tempfile


def main():
    folder = sys.argv[1]
    tree = os.path.join(folder, "tree")
    listed = subprocess.run(["tar", "-tf", os.path.join(folder, "tree.tar")], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.split()
    names = sorted(name.rstrip("/") for name in listed)
    assert names == ["sub", "sub/empty.txt", "sub/random.bin", "text.txt"], names
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["tar", "-xf", os.path.join(folder, "tree.tar"), "-C", out], check=True)
        for name in ("sub/empty.txt", "sub/random.bin", "text.txt"):
            assert filecmp.cmp(os.path.join(out, name), os.path.join(tree, name), shallow=False), name
    for name, flag in (("tree.tar.gz", "-z"), ("tree.tar.bz2", "-j")):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["tar", flag, "-xf", os.path.join(folder, name), "-C", out], check=True)
            for member in ("sub/empty.txt", "sub/random.bin", "text.txt"):
                assert filecmp.cmp(os.path.join(out, member), os.path.join(tree, member), shallow=False), \
                    (name, member)
    original = open(os.path.join(tree, "text.txt"), "rb").read()
    for tool, name in (("gzip", "text.txt.gz"), ("bzip2", "text.txt.bz2")):
        path = os.path.join(folder, name)
        subprocess.run([tool, "-t", path], check=True)
        decoded = subprocess.run([tool, "-dc", path], check=True, stdout=subprocess.PIPE).stdout
        assert decoded == original, name
    # The TAR with symbolic links, rewritten with one more file, keeps every
    # link as a link to the same target.
    listing = subprocess.run(["tar", "-tvf", os.path.join(folder, "symlinks-rewritten.tar")], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    links = {}
    for line in listing.splitlines():
        if line.startswith("l") and " -> " in line:
            name, target = line.split(" -> ", 1)
            links[name.split()[-1]] = target
    expected = {"dir/rel": "target.txt", "dir/missing": "nothing-here.txt", "dir/out": "../../outside",
                "dir/abs": "/etc/hostname"}
    assert links == expected, listing
    assert "added.txt" in listing, listing
    print("written archives accepted by tar, gzip and bzip2")


if __name__ == "__main__":
    main()
