#!/usr/bin/env python3
"""Tests scripts/gen_data.py as the demo and the benchmark run it: deterministic output, the
kinds of files the utility packs, the requested size, and a realistic compression ratio.

Usage: gen_data_test.py [PATH/TO/gen_data.py] [unittest options]"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "gen_data.py")
MB = 1000000


def generate(folder, *args):
    subprocess.run([sys.executable, SCRIPT, folder] + [str(a) for a in args], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def contents(folder):
    """{file name: bytes} of a folder."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def deflated_size(files):
    """What the files take compressed one by one at level 9, as the utility stores them."""
    return sum(len(zlib.compress(data, 9)) for data in files.values())


class GenDataTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="gen-data-test-")
        cls.files = contents(generate(os.path.join(cls.temp.name, "a"), "--total-mb", 8))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_the_same_seed_and_size_give_the_same_bytes(self):
        again = contents(generate(os.path.join(self.temp.name, "again"),
                                  "--total-mb", 8, "--seed", 1))
        self.assertEqual(sorted(again), sorted(self.files))
        for name in self.files:
            self.assertEqual(again[name], self.files[name], name)

    def test_another_seed_gives_other_bytes(self):
        other = contents(generate(os.path.join(self.temp.name, "other"),
                                  "--total-mb", 8, "--seed", 2))
        self.assertNotEqual(other, self.files)
        same = [n for n in other
                if n.endswith(".dat") and other[n] and other[n] == self.files.get(n)]
        self.assertEqual(same, [])

    def test_the_folder_holds_what_the_utility_packs(self):
        names = list(self.files)
        tables = [n for n in names if n.endswith(".dat")]
        logs = [n for n in names if n.endswith(".bad")]
        self.assertEqual(len(tables), 40)
        self.assertEqual([n for n in tables if not self.files[n]], ["ARCHIVE.dat"])
        self.assertGreaterEqual(len(logs), 1)
        self.assertTrue(self.files["TermList.cfg"])
        self.assertTrue(self.files["FileList.cfg"])
        self.assertEqual(sorted(names), sorted(tables + logs + ["TermList.cfg", "FileList.cfg"]))
        for name in logs:
            self.assertIn(b" rejected: ", self.files[name], name)
            self.assertTrue(self.files[name].endswith(b"\r\n"), name)

    def test_every_table_is_a_header_then_whole_records(self):
        listing = self.files["FileList.cfg"].decode("latin-1")
        for name, data in self.files.items():
            if not name.endswith(".dat") or not data:
                continue
            magic, _version, header, count, length = struct.unpack_from("<4sHHIH", data)
            self.assertEqual(magic, b"TPDF", name)
            self.assertEqual(len(data), header + count * length, name)
            self.assertIn(name, listing)
            records = [data[i:i + length] for i in range(header, len(data), length)]
            self.assertTrue(all(r[:1] in (b"A", b"X", b"\0") for r in records), name)

    def test_the_sizes_add_up_to_about_the_total(self):
        total = sum(len(data) for data in self.files.values())
        self.assertGreater(total, 7.8 * MB)
        self.assertLess(total, 8.2 * MB)
        self.assertGreater(max(len(data) for data in self.files.values()), 0.1 * total)

    def test_the_folder_compresses_about_five_to_one(self):
        ratio = sum(len(data) for data in self.files.values()) / deflated_size(self.files)
        self.assertGreater(ratio, 4.0)
        self.assertLess(ratio, 7.0)

    def test_the_demo_data_fills_three_volumes(self):
        # scripts/demo makes 30 MB; the utility writes volumes of 2,097,152 bytes.
        files = contents(generate(os.path.join(self.temp.name, "demo"), "--total-mb", 30))
        self.assertGreater(deflated_size(files), 2.1 * 2097152)
        self.assertLess(deflated_size(files), 2.9 * 2097152)

    def test_help_names_the_options(self):
        result = subprocess.run([sys.executable, SCRIPT, "--help"], check=True,
                                stdout=subprocess.PIPE, universal_newlines=True)
        for option in ("--total-mb", "--seed", "OUTDIR"):
            self.assertIn(option, result.stdout)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1].endswith(".py"):
        SCRIPT = sys.argv.pop(1)
    unittest.main()
