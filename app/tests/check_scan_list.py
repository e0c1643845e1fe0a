"""Checks the scan-list file the antivirus hand-over wrote for the scanner:
UTF-16 little-endian with its byte-order mark, each path followed by
carriage return, carriage return, line feed, nothing else. Removes the
folder afterwards."""

import shutil
import sys
from pathlib import Path

folder = Path(sys.argv[1])
data = (folder / "ObScanList (2).txt").read_bytes()
assert data[:2] == b"\xff\xfe", data[:2]
text = data[2:].decode("utf-16-le")
assert text.endswith("\r\r\n"), repr(text[-6:])
lines = text.split("\r\r\n")
assert lines[-1] == "", lines
paths = lines[:-1]
assert len(paths) == 2, paths
assert paths[0].endswith("\\out\\docs"), paths
assert paths[1].endswith("\\out\\c.txt"), paths
assert all("\n" not in p and "\r" not in p for p in paths), paths
shutil.rmtree(folder)
print("scan list ok:", paths)
