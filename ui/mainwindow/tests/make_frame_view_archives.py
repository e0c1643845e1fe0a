"""Archives the frame's view-command tests open, made with Python's zipfile
and Debian's zip:

order.zip: c.txt, a.txt and b.txt stored in that order, of sizes 300, 100
and 200, with an archive comment added by Debian's zip -z.
korean.zip: one entry whose name is "한글.txt" in code page 949, stored
without the UTF-8 flag (the name is written as a placeholder of the same
length and patched afterwards)."""
import os
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

order = os.path.join(out, 'order.zip')
with zipfile.ZipFile(order, 'w', zipfile.ZIP_DEFLATED) as z:
    for name, size in (('c.txt', 300), ('a.txt', 100), ('b.txt', 200)):
        info = zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6))
        z.writestr(info, name.encode() * (size // 5))
subprocess.run(['zip', '-q', '-z', order], input=b'The frame view archive comment.\n', check=True)

korean = os.path.join(out, 'korean.zip')
placeholder = b'QQQQ.txt'
with zipfile.ZipFile(korean, 'w', zipfile.ZIP_STORED) as z:
    z.writestr(zipfile.ZipInfo(placeholder.decode(), (2024, 1, 2, 3, 4, 6)), b'hangul\n')
data = open(korean, 'rb').read()
assert data.count(placeholder) == 2
data = data.replace(placeholder, '한글.txt'.encode('cp949'))
open(korean, 'wb').write(data)

# Cross-check what the tests rely on with the independent tools.
listing = subprocess.run(['unzip', '-Z1', order], capture_output=True, check=True).stdout.decode()
assert listing.split() == ['c.txt', 'a.txt', 'b.txt'], listing
comment = subprocess.run(['unzip', '-z', order], capture_output=True, check=True).stdout.decode()
assert 'The frame view archive comment.' in comment, comment
with zipfile.ZipFile(korean) as z:
    info = z.infolist()[0]
    assert info.flag_bits & 0x800 == 0
    assert info.filename.encode('cp437') == '한글.txt'.encode('cp949')
    assert z.testzip() is None
