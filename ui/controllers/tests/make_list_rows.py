"""Archives the list-row tests read through the engine: Python's zipfile with
DOS attributes, a two-line comment and blank-padded names, an encrypted entry
by Debian's zip, a split set by Debian's zip (split.z01, split.zip), and a
solid 7z archive."""
import os
import shutil
import subprocess
import sys
import zipfile

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

DOS_READ_ONLY, DOS_HIDDEN, DOS_DIRECTORY, DOS_ARCHIVE = 0x01, 0x02, 0x10, 0x20


def dos_entry(name, attributes, comment=b''):
    info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))
    info.create_system = 0
    info.external_attr = attributes
    info.comment = comment
    return info


with zipfile.ZipFile(os.path.join(out, 'rows.zip'), 'w', zipfile.ZIP_DEFLATED) as archive:
    for blank in ('\u0020', '\u3000'):
        for count in (6, 4):
            archive.writestr('pad%d%s%stxt.exe' % (count, 'w' if blank != ' ' else '', blank * count), 'x')
    archive.writestr(dos_entry('hidden.txt', DOS_READ_ONLY | DOS_HIDDEN), 'hidden')
    archive.writestr(dos_entry('folder/', DOS_DIRECTORY | DOS_ARCHIVE), '')
    archive.writestr(dos_entry('commented.txt', DOS_ARCHIVE, b'x\r\ny'), 'comment')

work = os.path.join(out, 'work')
os.makedirs(work)
for name, text in (('secret.txt', 'secret ' * 20), ('plain.txt', 'plain ' * 20), ('other.txt', 'other ' * 30)):
    with open(os.path.join(work, name), 'w') as f:
        f.write(text)
subprocess.run(['zip', '-q', '-P', 'pass', os.path.join(out, 'crypt.zip'), 'secret.txt'], cwd=work, check=True)
subprocess.run(['zip', '-q', os.path.join(out, 'crypt.zip'), 'plain.txt'], cwd=work, check=True)
subprocess.run(['7z', 'a', '-bd', '-ms=on', os.path.join(out, 'solid.7z'), 'plain.txt', 'other.txt'], cwd=work,
               check=True, stdout=subprocess.DEVNULL)
# A split set of two volumes: big.bin starts on split.z01, a.txt on split.zip.
with open(os.path.join(work, 'big.bin'), 'wb') as f:
    f.write(bytes((index * 7919) % 251 for index in range(100000)))
with open(os.path.join(work, 'a.txt'), 'w') as f:
    f.write('after the split')
subprocess.run(['zip', '-q', '-0', '-s', '64k', os.path.join(out, 'split.zip'), 'big.bin', 'a.txt'], cwd=work,
               check=True)
assert os.path.exists(os.path.join(out, 'split.z01')) and not os.path.exists(os.path.join(out, 'split.z02'))
shutil.rmtree(work)

# The view handler's archive: a\b\c.txt, a\x.txt, b\y.txt, d.txt and the empty e\.
view = os.path.join(out, 'view')
for folder in ('a/b', 'b', 'e'):
    os.makedirs(os.path.join(view, folder))
for name in ('a/b/c.txt', 'a/x.txt', 'b/y.txt', 'd.txt'):
    with open(os.path.join(view, name), 'w') as f:
        f.write(name)
subprocess.run(['zip', '-q', '-r', os.path.join(out, 'view.zip'), 'a', 'b', 'd.txt', 'e'], cwd=view, check=True)
shutil.rmtree(view)
