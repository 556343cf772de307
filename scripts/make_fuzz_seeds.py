#!/usr/bin/env python3
"""Makes a seed corpus of ZIP archives with real tools (Info-ZIP zip, 7-Zip, Python's zipfile):
comments, extra fields, data descriptors, Zip64 records, folders, empty files, encrypted entries,
split sets and a stub in front. Usage: make_fuzz_seeds.py OUTDIR"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile


def run(args, cwd, stdin=None):
    subprocess.run(args, cwd=cwd, check=True, input=stdin, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zip-seeds-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "Sub"))
        with open(os.path.join(src, "TermList.cfg"), "wb") as f:
            f.write(b"terms\r\n" * 20)
        with open(os.path.join(src, "data.dat"), "wb") as f:
            f.write(bytes(range(256)) * 40)
        open(os.path.join(src, "empty.dat"), "wb").close()
        with open(os.path.join(src, "Sub", "r\u00e9sum\u00e9.txt"), "wb") as f:
            f.write(b"accented name")

        run(["zip", "-q", "-r", "-z", os.path.join(out, "infozip.zip"), "."], src, b"an archive comment\n.\n")
        run(["zip", "-q", "-r", "-0", os.path.join(out, "infozip-stored.zip"), "."], src)
        run(["zip", "-q", "-r", "-P", "secret", os.path.join(out, "infozip-encrypted.zip"), "."], src)
        run(["zip", "-q", "-r", "-fz", os.path.join(out, "infozip-zip64.zip"), "."], src)
        with open(os.path.join(out, "infozip-stream.zip"), "wb") as f:
            subprocess.run(["zip", "-q", "-", "TermList.cfg", "data.dat"], cwd=src, check=True, stdout=f)
        big = os.path.join(work, "big")
        os.makedirs(big)
        with open(os.path.join(big, "random.bin"), "wb") as f:
            f.write(os.urandom(150000))
        run(["zip", "-q", "-s", "64k", os.path.join(work, "split.zip"), "random.bin"], big)
        shutil.copy(os.path.join(work, "split.zip"), os.path.join(out, "infozip-split-last.zip"))
        run(["7zz", "a", "-tzip", os.path.join(out, "7zip.zip"), "."], src)
        run(["7zz", "a", "-tzip", "-mm=Copy", os.path.join(out, "7zip-stored.zip"), "."], src)

        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            z.comment = b"python"
            z.writestr("a.txt", b"alpha" * 100)
            z.writestr("dir/", b"")
            z.writestr(zipfile.ZipInfo("b.txt"), b"")
        with open(os.path.join(out, "python.zip"), "wb") as f:
            f.write(buffer.getvalue())
        with open(os.path.join(out, "python-stub.zip"), "wb") as f:
            f.write(b"MZ" + b"\0" * 510 + buffer.getvalue())
        with open(os.path.join(out, "python-truncated.zip"), "wb") as f:
            f.write(buffer.getvalue()[:-30])
        force64 = io.BytesIO()
        with zipfile.ZipFile(force64, "w") as z:
            with z.open("forced.txt", "w", force_zip64=True) as entry:
                entry.write(b"zip64 sizes")
        with open(os.path.join(out, "python-zip64.zip"), "wb") as f:
            f.write(force64.getvalue())
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
