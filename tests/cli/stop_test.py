#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""quenda-burn stopped by a signal while it writes: a clean stop like the window's "&Stop" (exit
6), and no temporary file left behind, not even by kill -9.

Environment: as cli_test.py.
"""
import codecs
import os
import pty
import signal
import subprocess
import sys
import threading
import unittest

from cli_test import PROGRAM, REGISTRY, CliTest, disc_files, volume_id

BIG = 2 << 30  # sparse: big enough that the write is still running when the signal comes


class Burning:
    """A running quenda-burn whose standard error is read as it comes (prompts end no line)."""

    def __init__(self, recorders, *args, stdin=subprocess.DEVNULL):
        env = dict(os.environ, QUENDA_REGISTRY=REGISTRY, QUENDA_VIRTUAL_RECORDERS=";".join(recorders),
                   LC_ALL="C.UTF-8")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        self.process = subprocess.Popen([PROGRAM, *map(str, args)], stdin=stdin, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env)
        self.text = ""
        self.ended = False
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        # A failed check leaves no burn running behind the test.
        if self.process.poll() is None:
            self.process.kill()
            self.finish()

    def read(self):
        decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        while chunk := os.read(self.process.stderr.fileno(), 4096):
            with self.changed:
                self.text += decoder.decode(chunk)
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def wait_for(self, text):
        with self.changed:
            return self.changed.wait_for(lambda: text in self.text or self.ended, timeout=200) and text in self.text

    def finish(self):
        self.process.wait(timeout=240)
        self.reader.join(timeout=60)
        if not self.process.stderr.closed:
            self.process.stderr.close()
        return self.process.returncode, self.text


def temporary_files(folder):
    return sorted(name for name in os.listdir(folder) if ".quenda-" in name)


class Stopping(CliTest):
    def setUp(self):
        super().setUp()
        # The compilation's second file: large enough to be stopped in the middle.
        self.photo = self.dir / "quelle" / "gross.bin"
        with open(self.photo, "wb") as big:
            big.truncate(BIG)
        self.images = self.dir / "bilder"
        self.images.mkdir()

    def start(self, *args):
        return Burning(self.recorders, *args)

    def test_a_signal_stops_the_write_like_the_stop_button(self):
        disc = self.add_recorder("Virtuell")
        # An earlier backup on the disc, which the stopped burn must leave as it was.
        self.assertRan(self.run_burn(self.write_project(counter=0, multisession=2, folder=False),
                                     "--recorder", "Virtuell"), 0)
        earlier_volume, earlier_files = volume_id(disc), disc_files(disc)
        self.assertEqual(earlier_files, {"/brief.txt": 11})
        image = self.images / "woche.iso"
        cases = [
            # (name, signal, recorder or None for the image, an old image file's content)
            ("Ctrl+C, new image file", signal.SIGINT, None, None),
            ("SIGTERM, image file replacing an old one", signal.SIGTERM, None, b"alte Daten"),
            ("Ctrl+C, virtual recorder", signal.SIGINT, "Virtuell", None),
            ("SIGTERM, virtual recorder", signal.SIGTERM, "Virtuell", None),
        ]
        for name, number, recorder, old in cases:
            with self.subTest(name):
                if image.exists():
                    image.unlink()
                if old is not None:
                    image.write_bytes(old)
                # On the recorder a session continuing the earlier one; --yes answers every question.
                project = self.write_project(counter=3, multisession=1 if recorder else 2)
                before = project.read_bytes()
                target = ["--recorder", recorder] if recorder else ["--image", image]
                with self.start(project, *target, "--yes") as burning:
                    self.assertTrue(burning.wait_for("Fortschritt:"), burning.text)
                    burning.process.send_signal(number)
                    code, stderr = burning.finish()
                self.assertEqual(code, 6, stderr)
                self.assertIn("abgebrochen", stderr)
                self.assertNotIn("erfolgreich abgeschlossen", stderr)
                self.assertEqual(project.read_bytes(), before, "the counter is not advanced")
                self.assertEqual(temporary_files(self.images), [])
                self.assertEqual(temporary_files(self.dir), [])
                if recorder:
                    self.assertEqual(volume_id(disc), earlier_volume)
                    self.assertEqual(disc_files(disc), earlier_files)
                elif old is not None:
                    self.assertEqual(image.read_bytes(), old)
                else:
                    self.assertFalse(image.exists())

    def test_ctrl_c_before_the_write_ends_the_wait_or_question(self):
        """On a terminal: Ctrl+C at a question takes its safe answer, and it ends the wait for a disc."""
        disc = self.add_recorder("Virtuell")
        project = self.write_project(counter=0, multisession=2, folder=False)
        self.assertRan(self.run_burn(project, "--recorder", "Virtuell"), 0)
        written = disc.read_bytes()
        state = disc.parent / (disc.name + ".state")
        cases = [
            # (name, what the program says before it waits, virtual recorder's state)
            ("erase the written disc?", "[j]a/[n]ein? ", None),
            ("waiting for a disc", "Strg+C bricht das Warten ab.", "tray=open\ndisc=none\n"),
        ]
        for name, waiting, recorder_state in cases:
            with self.subTest(name):
                if recorder_state:
                    state.write_text(recorder_state)
                before = project.read_bytes()
                master, slave = pty.openpty()
                try:
                    with Burning(self.recorders, project, "--recorder", "Virtuell", stdin=slave) as burning:
                        self.assertTrue(burning.wait_for(waiting), burning.text)
                        burning.process.send_signal(signal.SIGINT)
                        code, stderr = burning.finish()
                finally:
                    os.close(slave)
                    os.close(master)
                self.assertEqual(code, 6, stderr)
                self.assertIn("durch Strg+C (SIGINT) abgebrochen", stderr)
                self.assertEqual(disc.read_bytes(), written)
                self.assertEqual(project.read_bytes(), before)

    def test_a_killed_write_leaves_no_temporary_file(self):
        image = self.images / "woche.iso"
        project = self.write_project(counter=3)
        cases = [
            # (name, signals sent one after the other, exit statuses that may follow)
            ("kill -9", [signal.SIGKILL], {-signal.SIGKILL}),
            # The second Ctrl+C ends the program at once, unless the first one's stop was quicker.
            ("Ctrl+C twice", [signal.SIGINT, signal.SIGINT], {-signal.SIGINT, 6}),
        ]
        for name, numbers, codes in cases:
            with self.subTest(name):
                with self.start(project, "--image", image) as burning:
                    self.assertTrue(burning.wait_for("Fortschritt:"), burning.text)
                    # Not even while the image is written is there a file beside it.
                    self.assertEqual(temporary_files(self.images), [])
                    for number in numbers:
                        burning.process.send_signal(number)
                        if number == signal.SIGINT:
                            burning.wait_for("Strg+C")
                    code, stderr = burning.finish()
                self.assertIn(code, codes, stderr)
                self.assertEqual(temporary_files(self.images), [])
                self.assertFalse(image.exists())

        # What an earlier version left after kill -9 goes with the next write into the folder.
        leftover = self.images / ".woche.iso.quenda-Ab12Cd"
        leftover.write_bytes(b"x" * 65536)
        self.photo = self.dir / "quelle" / "klein.bin"
        self.photo.write_bytes(b"klein")
        self.assertRan(self.run_burn(self.write_project(counter=3), "--image", image), 0)
        self.assertEqual(temporary_files(self.images), [])
        self.assertEqual(volume_id(image), "SICHERUNG_2024_03_09_004")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
