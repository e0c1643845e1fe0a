#!/usr/bin/env python3
"""Archives for the browse window tests, made with Debian's zip and 7z:

browse.zip   a/b/deep.txt (folders two deep), a/note.md, top.bin (120 bytes
             that zip packs to exactly 30), empty.txt (0 bytes), secret.txt
             (encrypted with the password "secret"), odd.t<TAB>x (a tab after
             the last dot) and a folder entry x/
junk.zip     bytes that no format takes
headers.7z   a 7z archive whose names are encrypted (password "secret")
"""
import os
import random
import shutil
import subprocess
import sys
import zipfile


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def packed_size(archive, name):
    with zipfile.ZipFile(archive) as z:
        return z.getinfo(name).compress_size


def main(out):
    out = os.path.abspath(out)
    shutil.rmtree(out, ignore_errors=True)
    src = os.path.join(out, "src")
    os.makedirs(os.path.join(src, "a", "b"))
    os.makedirs(os.path.join(src, "x"))
    with open(os.path.join(src, "a", "b", "deep.txt"), "w") as f:
        f.write("deep inside two folders\n")
    with open(os.path.join(src, "a", "note.md"), "w") as f:
        f.write("# note\n")
    open(os.path.join(src, "empty.txt"), "w").close()
    with open(os.path.join(src, "secret.txt"), "w") as f:
        f.write("only with the password\n" * 4)
    with open(os.path.join(src, "odd.t\tx"), "w") as f:
        f.write("a name no Windows file can have\n")

    # 120 bytes that Debian's zip packs to exactly 30: tried from a fixed seed.
    probe = os.path.join(out, "probe.zip")
    rng = random.Random(41)
    for attempt in range(5000):
        head = bytes(rng.randrange(256) for _ in range(rng.randrange(18, 30)))
        data = (head + b"A" * 120)[:120]
        with open(os.path.join(src, "top.bin"), "wb") as f:
            f.write(data)
        if os.path.exists(probe):
            os.remove(probe)
        run(["zip", "-q", "-X", probe, "top.bin"], src)
        if packed_size(probe, "top.bin") == 30:
            break
    else:
        sys.exit("no 120-byte text packs to 30 bytes")
    os.remove(probe)

    archive = os.path.join(out, "browse.zip")
    run(["zip", "-q", "-X", "-r", archive, "a", "x", "top.bin", "empty.txt", "odd.t\tx"], src)
    run(["zip", "-q", "-X", "-P", "secret", archive, "secret.txt"], src)
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo("top.bin")
        assert (info.file_size, info.compress_size) == (120, 30), (info.file_size, info.compress_size)
        assert z.getinfo("secret.txt").flag_bits & 1

    with open(os.path.join(out, "junk.zip"), "wb") as f:
        # Binary, so that not even the Base64 handler takes it.
        f.write(bytes([0, 255, 19, 55, 128, 7, 200, 3]) * 40)

    run(["7z", "a", "-bd", "-mhe=on", "-psecret", os.path.join(out, "headers.7z"), "a"], src)


if __name__ == "__main__":
    main(sys.argv[1])
