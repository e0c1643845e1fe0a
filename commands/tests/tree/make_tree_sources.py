"""Makes the disk trees the tree-adding tests add into archives: a tree with
nested folders, an empty folder and non-ASCII names; a tree holding a link
back to its parent; and an archive with names that clash with files on disk,
its entries dated on either side of the disk files' time."""

import os
import shutil
import sys
import time
import zipfile

root = sys.argv[1]
shutil.rmtree(root, ignore_errors=True)
os.makedirs(os.path.join(root, "results"))


def write(path, text, when=None):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    if when is not None:
        os.utime(path, (when, when))


write("tree/top.txt", "top\n")
write("tree/nested/mid.txt", "mid\n")
write("tree/nested/inner/deep.txt", "deep\n" * 50)
write("tree/한글/파일.txt", "korean\n")
write("tree/café.txt", "cafe\n")
os.makedirs(os.path.join(root, "tree/empty"))

write("loop/a.txt", "a\n")
write("loop/sub/b.txt", "b\n")
os.symlink("..", os.path.join(root, "loop/sub/back"))

disk_time = time.mktime((2010, 6, 1, 12, 0, 0, 0, 0, -1))
for name in ["skip.txt", "older.txt", "newer.txt", "keep.txt", "one.txt"]:
    write("clash/" + name, "disk " + name + "\n", disk_time)

entries = [("skip.txt", 2010), ("older.txt", 2000), ("newer.txt", 2030), ("keep.txt", 2010),
           ("keep (2).txt", 2010), ("one.txt", 2010)]
with zipfile.ZipFile(os.path.join(root, "clash.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    for name, year in entries:
        info = zipfile.ZipInfo(name, (year, 6, 1, 12, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, "archived " + name + "\n")
