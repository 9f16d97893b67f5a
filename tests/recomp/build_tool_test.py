"""tools/build: the image check (copier header, sizes, the game's header title and the
tested digest), what it reads and how it stores the image, and a refused file's exit code."""
import hashlib
import importlib.machinery
import importlib.util
import os
import random
import resource
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
BUILD = os.path.join(ROOT, "tools", "build")
loader = importlib.machinery.SourceFileLoader("vtr2_build", BUILD)
loader_spec = importlib.util.spec_from_loader("vtr2_build", loader)
tool = importlib.util.module_from_spec(loader_spec)
loader.exec_module(tool)


def titled(image, title=b"VANTREL2"):
    """image with title in the cartridge header's 21-byte title field ($00:FFC0), padded
    with spaces as cartridges pad it."""
    image = bytearray(image)
    image[0x7FC0:0x7FC0 + 21] = title.ljust(21)
    return bytes(image)


def run_tool(d, rom):
    """The whole tool on rom with the build folder d/b and a cmake that does nothing."""
    fake = os.path.join(d, "bin")
    os.makedirs(fake, exist_ok=True)
    cmake = os.path.join(fake, "cmake")
    with open(cmake, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(cmake, 0o755)
    env = dict(os.environ, PATH=fake + os.pathsep + os.environ.get("PATH", ""))
    # A tool that opens a FIFO waits for ever: the timeout fails the case.
    return subprocess.run([sys.executable, BUILD, rom, "--build-dir", os.path.join(d, "b")],
                          capture_output=True, text=True, timeout=60, env=env)


def lay_out(d, data):
    """d/game.rom holding data, and the empty build folder d/b: the ROM's and the stored
    image's paths."""
    rom = os.path.join(d, "game.rom")
    with open(rom, "wb") as f:
        f.write(data)
    kvd = os.path.join(d, "b", "vtr2.kvd")
    os.makedirs(os.path.dirname(kvd))
    return rom, kvd


class CheckImage(unittest.TestCase):
    def test_copier_header_is_dropped(self):
        body = bytes(range(256)) * (0x20000 // 256)
        self.assertEqual(tool.check_image(b"\xEE" * 512 + body), body)
        self.assertEqual(tool.check_image(body), body)

    def test_the_programs_size_rule(self):
        # The same bounds as the runner and the ROM picker: an image built is one that starts.
        for size in (0x8000, 0x10000, 0x20000 + 100, 0x200000, 0x200000 + 512):
            self.assertEqual(len(tool.check_image(b"\0" * size)), size & ~0x200, hex(size))
        for size in (0, 0x7FFF, 0x7E00, 0x200001, 0x300000, 0x800000, 0x1000000):
            with self.assertRaises(ValueError, msg=hex(size)):
                tool.check_image(b"\0" * size)

    def test_refused_file_ends_with_an_error_and_no_image(self):
        with tempfile.TemporaryDirectory() as d:
            bad = os.path.join(d, "bad.rom")
            with open(bad, "wb") as f:
                f.write(b"\0" * 1000)
            r = subprocess.run([sys.executable, BUILD, bad, "--build-dir", os.path.join(d, "b")],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn("too small", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(d, "b", "vtr2.kvd")))


class ReadsRomFilesOnly(unittest.TestCase):
    def test_only_a_regular_file_is_read_and_no_more_than_an_image(self):
        # A device or a FIFO is refused unread, a file over the largest image with a copier
        # header after that many bytes. The tool runs under a memory limit far below the
        # sizes involved, so one that reads everything fails here instead of the machine.
        def small_memory():
            resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))

        with tempfile.TemporaryDirectory() as d:
            fifo = os.path.join(d, "rom.fifo")
            os.mkfifo(fifo)
            huge = os.path.join(d, "huge.rom")
            with open(huge, "wb") as f:
                f.truncate(4 << 30)  # sparse: takes no room
            cases = [
                ("/dev/zero", "not a regular file (a character device)"),
                (fifo, "not a regular file (a FIFO)"),
                (d, "not a regular file (a directory)"),
                (huge, "too large to be a cartridge image (more than 2097664 bytes"),
            ]
            for path, why in cases:
                with self.subTest(path=path):
                    bdir = os.path.join(d, "b")
                    r = subprocess.run([sys.executable, BUILD, path, "--build-dir", bdir],
                                       capture_output=True, text=True, timeout=120,
                                       preexec_fn=small_memory)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(why, r.stderr)
                    self.assertFalse(os.path.exists(bdir))

    def test_the_largest_file_is_read_whole(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "rom")
            for size, ok in ((0x200000 + 512, True), (0x200000 + 513, False)):
                with open(path, "wb") as f:
                    f.write(b"\xA5" * size)
                if ok:
                    self.assertEqual(len(tool.read_rom_file(path)), size)
                else:
                    with self.assertRaises(ValueError):
                        tool.read_rom_file(path)


class StoresTheImage(unittest.TestCase):
    """What the tool finds at build/vtr2.kvd: only a regular file is read or replaced, and
    the copy goes through a new temporary file of its own, never through a planted link.
    The whole tool runs, with a cmake that does nothing."""

    def test_only_a_regular_file_is_read_or_replaced(self):
        image = titled(bytes(range(256)) * (0x8000 // 256))
        old = b"\x5A" * 0x8000

        def fifo(kvd):
            os.mkfifo(kvd)

        def folder(kvd):
            os.mkdir(kvd)

        def older(kvd):
            with open(kvd, "wb") as f:
                f.write(old)

        def planted(kvd):
            # A link at the name a plain copy would be written through.
            with open(kvd + ".victim", "wb") as f:
                f.write(old)
            os.symlink(kvd + ".victim", kvd + ".tmp")

        cases = [
            ("a FIFO", fifo, "vtr2.kvd: not a regular file (a FIFO)"),
            ("a folder", folder, "vtr2.kvd: not a regular file (a directory)"),
            ("an older image", older, None),
            ("a link at the temporary name", planted, None),
            ("nothing yet", lambda kvd: None, None),
        ]
        for name, plant, says in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                rom, kvd = lay_out(d, image)
                plant(kvd)
                before = sorted(os.listdir(os.path.dirname(kvd)))
                r = run_tool(d, rom)
                if says:
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(says, r.stderr)
                    self.assertEqual(sorted(os.listdir(os.path.dirname(kvd))), before)
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(kvd, "rb") as f:
                    self.assertEqual(f.read(), image)
                self.assertFalse(os.path.islink(kvd))
                after = sorted(os.listdir(os.path.dirname(kvd)))
                self.assertEqual(after, sorted(set(before) | {"vtr2.kvd"}), "a temporary file left")
                if plant is planted:
                    with open(kvd + ".victim", "rb") as f:
                        self.assertEqual(f.read(), old, "written through the planted link")

    def test_an_unchanged_image_is_left_as_it_is(self):
        with tempfile.TemporaryDirectory() as d:
            rom = os.path.join(d, "game.rom")
            with open(rom, "wb") as f:
                f.write(titled(b"\x11" * 0x8000))
            self.assertEqual(run_tool(d, rom).returncode, 0)
            kvd = os.path.join(d, "b", "vtr2.kvd")
            first = os.stat(kvd)
            self.assertEqual(run_tool(d, rom).returncode, 0)
            self.assertEqual(os.stat(kvd).st_ino, first.st_ino)
            self.assertEqual(os.stat(kvd).st_mtime_ns, first.st_mtime_ns)


class TakesOnlyTheGame(unittest.TestCase):
    """As the ROM picker: a file whose header title is not the game's is refused before
    build/vtr2.kvd is touched, saying what it holds; the game with a digest other than the
    tested release's (the build's VTR2_ROM_SHA1) is built, with a warning."""

    def test_the_header_title_and_the_digest(self):
        def sha1(data):
            return hashlib.sha1(data).hexdigest()

        rng = random.Random(59)
        tested = titled(rng.randbytes(0x10000))
        other = titled(rng.randbytes(0x20000))
        # The game's battery RAM: zero but for its save block (sum, mark $349B, contents).
        battery = bytearray(0x10000)
        battery[0x3912:0x3916] = b"\x2c\x01\x9b\x34"
        battery[0x3916:0x39AD] = rng.randbytes(0x39AD - 0x3916)
        old = titled(b"\x5A" * 0x8000)
        cases = [
            # name, file, the build's tested digest, exit code, what stderr says
            ("128 KiB of random bytes", rng.randbytes(0x20000), None, 1,
             "not a Vantrel 2 ROM image: it has no readable header title (at 0x7FC0: "),
            ("a 64 KiB battery file", bytes(battery), None, 1,
             "not a Vantrel 2 ROM image: it has no readable header title (at 0x7FC0: "
             '00 00 00 00 00 00 00 00; the game\'s starts "VANTREL2")'),
            ("another cartridge", titled(b"\0" * 0x8000, b"VTR2 TEST CARTRIDGE"), None, 1,
             'not a Vantrel 2 ROM image: its header title is "VTR2 TEST CARTRIDGE" '
             '(the game\'s starts "VANTREL2")'),
            ("one letter off", titled(tested, b"VANTREL3"), None, 1,
             'its header title is "VANTREL3"'),
            # Bit 9 of the length says a copier header comes first: the title is read after it.
            ("bit 9 set without a copier header", titled(rng.randbytes(0x8200)), None, 1,
             "no readable header title"),
            ("another digest", other, sha1(tested), 0,
             "Warning: {rom} is not the tested release (SHA-1 %s, the tested one's %s)"
             % (sha1(other), sha1(tested))),
            ("no tested digest in the build", other, "", 0,
             "Warning: {rom} is untested: this build names no tested release"),
            ("no build yet", other, None, 0,
             "Warning: {rom} is untested: this build names no tested release"),
            ("the tested release", tested, sha1(tested), 0, None),
            ("the tested release with a copier header", b"H" * 512 + tested, sha1(tested), 0,
             None),
        ]
        for name, data, digest, code, says in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                rom, kvd = lay_out(d, data)
                with open(kvd, "wb") as f:
                    f.write(old)
                if digest is not None:
                    with open(os.path.join(d, "b", "CMakeCache.txt"), "w") as f:
                        f.write("VTR2_ROM:FILEPATH=%s\nVTR2_ROM_SHA1:STRING=%s\n" % (kvd, digest))
                before = sorted(os.listdir(os.path.dirname(kvd)))
                first = os.stat(kvd)
                r = run_tool(d, rom)
                self.assertEqual(r.returncode, code, r.stderr)
                if says:
                    self.assertIn(says.format(rom=rom), r.stderr)
                else:
                    self.assertNotIn("Warning", r.stderr + r.stdout)
                with open(kvd, "rb") as f:
                    stored = f.read()
                if code:
                    self.assertEqual(stored, old, "the stored image was replaced")
                    self.assertEqual(os.stat(kvd).st_ino, first.st_ino)
                    self.assertEqual(sorted(os.listdir(os.path.dirname(kvd))), before)
                    self.assertNotIn("Built.", r.stdout)
                    continue
                self.assertEqual(stored, data[len(data) & 512:])
                self.assertIn("Built.", r.stdout)
                if says:
                    # Said again at the end, where the build's own output does not bury it.
                    tail = r.stderr.rstrip().splitlines()[-1]
                    self.assertIn(says.format(rom=rom), tail)


class ReportLine(unittest.TestCase):
    def test_summary_line_of_the_report(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "recomp_report.txt")
            self.assertIn("no report", tool.report_line(path))
            with open(path, "w") as f:
                f.write("Manifests checked against x\nSummary: 2 manifest files, 5 lines checked: "
                        "4 confirmed, 1 mismatched\n\n")
            self.assertEqual(tool.report_line(path), "Manifests: 2 manifest files, 5 lines checked: "
                             "4 confirmed, 1 mismatched (report: %s)" % path)


if __name__ == "__main__":
    unittest.main()
