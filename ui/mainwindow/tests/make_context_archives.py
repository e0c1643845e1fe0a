"""Archives the shell-command mode's tests extract, made with Debian's zip, 7z
and tar and Python's zipfile and gzip, with the trees Debian's 7z and tar
extract from them under ref/ to compare with.

a.zip, b.7z and c.tar.gz are the plain sources; smart-*.* the cases of smart
extraction; victim.gz holds a tar under the stored name "..\\..\\victim.tar";
plain.gz a text under the name "x.tar" that no tar reader takes; excl1.zip and
excl2.zip entries on an exclusion list; double.zip an entry with a double
extension; split.zip a split set; empty.zip no entries at all."""
import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')


def fresh():
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)


def write(path, text):
    full = os.path.join(work, path)
    os.makedirs(os.path.dirname(full) or work, exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


def run(*command, cwd=None):
    subprocess.run(list(command), cwd=cwd or work, check=True, stdout=subprocess.DEVNULL)


def tree(*paths):
    fresh()
    for path in paths:
        if path.endswith('/'):
            os.makedirs(os.path.join(work, path), exist_ok=True)
        else:
            write(path, 'text of %s\n' % path)


# The plain sources and what Debian's tools extract from them.
tree('top/a.txt', 'top/sub/b.txt', 'root.txt')
run('zip', '-qr', os.path.join(out, 'a.zip'), 'top', 'root.txt')
tree('docs/c.txt', 'docs/deep/d.txt', 'e.txt')
run('7z', 'a', '-bd', os.path.join(out, 'b.7z'), 'docs', 'e.txt')
tree('c/one.txt', 'c/two/three.txt')
run('tar', 'czf', os.path.join(out, 'c.tar.gz'), 'c')
for name, command in (('a', ['7z', 'x', '-bd', '-y']), ('b', ['7z', 'x', '-bd', '-y'])):
    target = os.path.join(out, 'ref', name)
    os.makedirs(target)
    run(*command, '-o' + target, os.path.join(out, name + ('.zip' if name == 'a' else '.7z')), cwd=out)
target = os.path.join(out, 'ref', 'c.tar')
os.makedirs(target)
run('tar', 'xzf', os.path.join(out, 'c.tar.gz'), '-C', target, cwd=out)

# Smart extraction.
tree('top/a.txt', 'top/sub/b.txt')
run('zip', '-qr', os.path.join(out, 'smart-r.zip'), 'top')
run('zip', '-qrD', os.path.join(out, 'smart-D.zip'), 'top')
tree('a/b/c/d.txt')
run('7z', 'a', '-bd', os.path.join(out, 'smart-deep.7z'), 'a')
with zipfile.ZipFile(os.path.join(out, 'smart-backslash.zip'), 'w') as z:
    z.writestr('top\\a.txt', 'a\n')
    z.writestr('top\\sub\\b.txt', 'b\n')


def flat(name, entries):
    with zipfile.ZipFile(os.path.join(out, name), 'w') as z:
        for entry in entries:
            z.writestr(entry, '' if entry.endswith('/') else 'text of %s\n' % entry)


flat('smart-two.zip', ['top/x.txt', 'other/y.txt'])
flat('smart-toproot.zip', ['top/x.txt', 'root.txt'])
flat('smart-oneroot.zip', ['root.txt'])
flat('smart-case.zip', ['Docs/a.txt', 'docs/b.txt'])
flat('smart-prefix.zip', ['top/a.txt', 'top2/b.txt'])
flat('smart-empty.zip', ['empty/'])
flat('smart-keep.zip', ['top/new.txt'])
tree('proj/main.c', 'proj/lib/util.c')
run('tar', 'czf', os.path.join(out, 'proj.tar.gz'), 'proj')
tree('data/x.txt', 'more/y.txt')
run('tar', 'czf', os.path.join(out, 'data.tar.gz'), 'data', 'more')

# A gzip whose stored name climbs out of the folder it is unpacked into.
inner = io.BytesIO()
with tarfile.open(fileobj=inner, mode='w') as t:
    data = b'inside the tar\n'
    info = tarfile.TarInfo('inside.txt')
    info.size = len(data)
    t.addfile(info, io.BytesIO(data))
with open(os.path.join(out, 'victim.gz'), 'wb') as raw:
    with gzip.GzipFile(filename='..\\..\\victim.tar', mode='wb', fileobj=raw) as g:
        g.write(inner.getvalue())
with open(os.path.join(out, 'plain.gz'), 'wb') as raw:
    with gzip.GzipFile(filename='x.tar', mode='wb', fileobj=raw) as g:
        g.write(b'no tar at all\n' * 10)

flat('excl1.zip', ['a.txt', 'b.exe', 'c.scr', 'd.ex'])
flat('excl2.zip', ['e.txt', 'f.EXE'])
flat('double.zip', ['a.txt.exe', 'b.txt'])
flat('empty.zip', [])

tree('big.txt')
with open(os.path.join(work, 'big.txt'), 'wb') as f:
    f.write(os.urandom(200 * 1024))
run('zip', '-q', '-s', '64k', os.path.join(out, 'split.zip'), 'big.txt')

shutil.rmtree(work)
