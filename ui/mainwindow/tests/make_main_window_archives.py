"""Archives the main-window controller's tests open, made with Debian's zip,
7z, tar, gzip and bzip2 and Python's zipfile: a ZIP with two folders and a
comment (with and without folder entries), an empty file, a .tgz, a gzip of a
text file, a .tar.bz2, a ZIP cut in its central directory, one cut before it with a
damaged local header, a ZIP of 20,000 entries, a ZIP whose names are stored
in code page 932 without the UTF-8 flag, the classification archives (ZIP
and solid 7z) and an AES-256 ZIP."""
import os
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')


def write(path, text):
    full = os.path.join(work, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


def run(*command, cwd=None, stdin=None):
    subprocess.run(list(command), cwd=cwd or work, check=True, input=stdin, stdout=subprocess.DEVNULL)


os.makedirs(work)
write('docs/a', 'first document\n')
write('docs/sub/b', 'second document\n')
write('docsx/c', 'other folder\n')
write('readme.txt', 'read me\n')
# Two folders at the root and a comment; zip -z reads the comment from stdin.
run('zip', '-q', '-r', '-z', os.path.join(out, 'a.zip'), 'docs', 'docsx', 'readme.txt',
    stdin=b'Comment of the test archive\n')
run('zip', '-q', '-r', '-D', os.path.join(out, 'nodirs.zip'), 'docs', 'docsx', 'readme.txt')
open(os.path.join(out, 'empty.zip'), 'wb').close()
os.makedirs(os.path.join(out, 'folder.zip'))

write('t/one.txt', 'one\n')
write('t/two.txt', 'two\n')
run('tar', 'czf', os.path.join(out, 'a.tgz'), 't')
run('tar', 'cjf', os.path.join(out, 'a.tar.bz2'), 't')
write('notes.txt', 'plain notes\n' * 10)
with open(os.path.join(out, 'notes.txt.gz'), 'wb') as target:
    subprocess.run(['gzip', '-c', 'notes.txt'], cwd=work, check=True, stdout=target)

# A ZIP whose central directory is cut short.
with open(os.path.join(out, 'a.zip'), 'rb') as f:
    whole = f.read()
directory = whole.rfind(b'PK\x01\x02')
with open(os.path.join(out, 'cut.zip'), 'wb') as f:
    f.write(whole[:directory + 20])

# The same ZIP cut where its central directory begins, and its first local
# header damaged too (a version needed that no tool has): nothing is left to
# recover the list from. Neither zipfile nor unzip reads it.
cut_short = bytearray(whole[:whole.find(b'PK\x01\x02')])
cut_short[4:6] = b'\xff\xff'
with open(os.path.join(out, 'damaged.zip'), 'wb') as f:
    f.write(bytes(cut_short))
try:
    zipfile.ZipFile(os.path.join(out, 'damaged.zip'))
    raise SystemExit('zipfile reads damaged.zip')
except zipfile.BadZipFile:
    pass
if subprocess.run(['unzip', '-tq', os.path.join(out, 'damaged.zip')], stdout=subprocess.DEVNULL,
                  stderr=subprocess.DEVNULL).returncode == 0:
    raise SystemExit('unzip reads damaged.zip')

# Names stored as code page 932 bytes without the UTF-8 flag: written under
# ASCII stand-ins of the same length, then the name bytes replaced.
names = ['\u65e5\u672c/\u8cc7\u6599/\u6587\u66f8.txt', '\u65e5\u672c/\u8cc7\u6599/\u8868.txt', 'top.txt']
stand_ins = []
with zipfile.ZipFile(os.path.join(out, 'cp932.zip'), 'w', zipfile.ZIP_STORED) as archive:
    for number, name in enumerate(names):
        encoded = name.encode('cp932')
        stand_in = ('n%d' % number).encode().ljust(len(encoded), b'_') if number < 2 else encoded
        stand_ins.append((stand_in, encoded))
        archive.writestr(stand_in.decode('ascii'), 'text %d\n' % number)
with open(os.path.join(out, 'cp932.zip'), 'rb') as f:
    data = f.read()
for stand_in, encoded in stand_ins:
    data = data.replace(stand_in, encoded)
with open(os.path.join(out, 'cp932.zip'), 'wb') as f:
    f.write(data)

# Classification: images, an encrypted image, an installer and a text, in
# this entry order, without folder entries.
for name in ('a.png', 'B.JPG', 'c.png', 'tools/setup.exe', 'readme.txt'):
    write('kinds/' + name, name * 20)
kinds = os.path.join(work, 'kinds')
run('zip', '-q', '-D', os.path.join(out, 'kinds.zip'), 'a.png', 'B.JPG', cwd=kinds)
run('zip', '-q', '-D', '-P', 'pw', os.path.join(out, 'kinds.zip'), 'c.png', cwd=kinds)
run('zip', '-q', '-D', os.path.join(out, 'kinds.zip'), 'tools/setup.exe', 'readme.txt', cwd=kinds)
run('7z', 'a', '-bd', '-ms=on', os.path.join(out, 'kinds.7z'), 'a.png', 'B.JPG', 'tools', 'readme.txt', cwd=kinds)

write('secret/doc.txt', 'secret document\n' * 5)
run('7z', 'a', '-bd', '-tzip', '-pSecret9', '-mem=AES256', os.path.join(out, 'aes.zip'), 'doc.txt',
    cwd=os.path.join(work, 'secret'))

# A ZIP for edits through extract-and-run.
write('edit/doc.txt', 'original text\n')
write('edit/other.txt', 'other text\n')
run('zip', '-q', '-D', os.path.join(out, 'edit.zip'), 'doc.txt', 'other.txt', cwd=os.path.join(work, 'edit'))
shutil.copy(os.path.join(out, 'edit.zip'), os.path.join(out, 'second.zip'))
run('tar', 'cf', os.path.join(out, 'edit.tar'), 'doc.txt', 'other.txt', cwd=os.path.join(work, 'edit'))

# 20,000 entries, for a scan that is stopped on its way.
with zipfile.ZipFile(os.path.join(out, 'many.zip'), 'w', zipfile.ZIP_STORED) as archive:
    for number in range(20000):
        archive.writestr('f%03d/e%05d.txt' % (number // 100, number), b'')

shutil.rmtree(work)
