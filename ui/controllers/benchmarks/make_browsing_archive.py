"""The browsing benchmark's archive: 200,000 empty files in 20,000 folders
(200 top folders of 100 subfolders each), by Python's zipfile. The folder
t000\\s00 holds 20,009 files, every other one 9.

    python3 make_browsing_archive.py <out.zip>
"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as archive:
    for top in range(200):
        for sub in range(100):
            count = 20009 if (top, sub) == (0, 0) else 9
            for index in range(count):
                archive.writestr('t%03d/s%02d/file%05d.txt' % (top, sub, index), b'')
