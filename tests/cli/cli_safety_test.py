#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""quenda-burn with nobody to answer (no terminal, --yes): what it must refuse rather than do.

Environment: QUENDA_BURN (the program), QUENDA_REGISTRY (the build tree's registry file).
"""
import os
import pwd
import re
import selectors
import subprocess
import sys
import time
import unittest

from cli_test import LETTER, PROGRAM, REGISTRY, CliTest, disc_files, volume_id


class SafetyTest(CliTest):
    def burn(self, *args, timeout=120, preexec_fn=None, until=None, then=None):
        """Runs quenda-burn without a terminal; when until appears on standard error, then() runs."""
        env = dict(os.environ, QUENDA_REGISTRY=REGISTRY, QUENDA_VIRTUAL_RECORDERS=";".join(self.recorders),
                   LC_ALL="C.UTF-8")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        process = subprocess.Popen([PROGRAM, *map(str, args)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, preexec_fn=preexec_fn)
        streams = {process.stdout: bytearray(), process.stderr: bytearray()}
        deadline = time.monotonic() + timeout
        with selectors.DefaultSelector() as selector:
            for stream in streams:
                selector.register(stream, selectors.EVENT_READ)
            while selector.get_map():
                if time.monotonic() > deadline:
                    process.kill()
                    process.communicate()
                    self.fail(f"quenda-burn did not end within {timeout} s:\n{streams[process.stderr].decode()}")
                for key, _ in selector.select(timeout=1):
                    chunk = os.read(key.fileobj.fileno(), 65536)
                    if not chunk:
                        selector.unregister(key.fileobj)
                        continue
                    streams[key.fileobj] += chunk
                    if until and until.encode() in streams[process.stderr]:
                        until = None
                        then()
        process.wait()
        process.stdout.close()
        process.stderr.close()
        return subprocess.CompletedProcess(process.args, process.returncode, streams[process.stdout].decode(),
                                           streams[process.stderr].decode())


class NothingToBurn(SafetyTest):
    """A backup whose sources are gone, or a disc holding data, is never wiped by --yes."""

    def test_refusals_keep_the_written_disc(self):
        disc = self.add_recorder("Virtuell")
        self.assertRan(self.run_burn(self.write_project(counter=0, multisession=2), "--recorder", "Virtuell"), 0)
        written = disc.read_bytes()

        def remove_files():
            self.letter.unlink()
            self.photo.unlink()

        def only_folders(project):
            text = re.sub(r"<file [^>]*/>", "", project.read_text(encoding="utf-8"))
            project.write_text(text.replace("</dir>", '<dir name="leer"/></dir>'), encoding="utf-8")

        cases = [
            # (name, preparation of the sources, of the project, extra options, exit code, texts on stderr)
            ("every file gone, its folder remains", remove_files, None, [], 65,
             ["Alle Dateien in Ihrer Zusammenstellung wurden gelöscht", "Es wurde nichts gebrannt"]),
            ("every file gone, erasing allowed", remove_files, None, ["--erase-written-disc"], 65,
             ["Alle Dateien in Ihrer Zusammenstellung wurden gelöscht"]),
            ("folders without files", None, only_folders, [], 65, ["keine Dateien, nur leere Ordner"]),
            ("written disc, --yes alone", None, None, [], 6,
             ["Soll Quenda die Disk löschen?", "Antwort: Nein", "--erase-written-disc"]),
            ("one file gone, written disc, --yes alone", lambda: self.photo.unlink(), None, [], 6,
             ["Datei, die gelöscht wurde", "Antwort (--yes): Ja", "Antwort: Nein", "--erase-written-disc"]),
        ]
        for name, prepare_sources, prepare_project, extra, code, texts in cases:
            with self.subTest(name):
                self.letter.write_bytes(LETTER)
                self.photo.write_bytes(b"Foto")
                project = self.write_project(counter=7, multisession=2)
                if prepare_project:
                    prepare_project(project)
                if prepare_sources:
                    prepare_sources()
                before = project.read_bytes()
                result = self.run_burn(project, "--recorder", "Virtuell", "--yes", *extra)
                self.assertRan(result, code)
                for text in texts:
                    self.assertIn(text, result.stderr)
                self.assertNotIn("erfolgreich abgeschlossen", result.stderr)
                self.assertEqual(disc.read_bytes(), written)
                self.assertEqual(project.read_bytes(), before)

    def test_yes_burns_what_is_left_when_some_files_are_gone(self):
        disc = self.add_recorder("Leer")
        project = self.write_project(counter=0, multisession=2)
        self.photo.unlink()
        result = self.run_burn(project, "--recorder", "Leer", "--yes")
        self.assertRan(result, 0)
        self.assertIn("Datei, die gelöscht wurde", result.stderr)
        self.assertEqual(disc_files(disc), {"/brief.txt": len(LETTER)})

    def test_erase_written_disc_lets_the_library_erase_and_the_burn_go_on(self):
        disc = self.add_recorder("Virtuell")
        project = self.write_project(counter=0, multisession=2)
        self.assertRan(self.run_burn(project, "--recorder", "Virtuell"), 0)
        result = self.run_burn(project, "--recorder", str(disc), "--yes", "--erase-written-disc")
        self.assertRan(result, 0)
        self.assertIn("Soll Quenda die Disk löschen?", result.stderr)
        self.assertIn("Antwort (--erase-written-disc): Ja", result.stderr)
        self.assertEqual(volume_id(disc), "SICHERUNG_2024_03_09_002")
        self.assertEqual(self.project_state(project)[0], 2)


def as_nobody():
    """Root writes any file: the read-only disc file is tried as an ordinary user."""
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.setgid(nobody.pw_gid)
        os.setgroups([])
        os.setuid(nobody.pw_uid)


class DiscWait(SafetyTest):
    """A wait for a disc that nobody can insert ends after its bound; a disc file that cannot be
    written is named, not waited for."""

    def test_waits_end(self):
        disc = self.add_recorder("Virtuell")
        state = disc.with_name(disc.name + ".state")
        cases = [
            # (name, drive state, multisession, options, exit code, texts on stderr)
            ("tray open", "tray=open\n", 2, ["--wait-for-disc", "1"], 69,
             ["Es wird höchstens 1 Sekunden gewartet.", "die Schublade ist offen", "--wait-for-disc"]),
            ("no disc", "tray=closed\ndisc=none\n", 2, ["--wait-for-disc", "1"], 69,
             ["es liegt keine Disk darin"]),
            ("disc still read, nothing waited", "disc=reading\n", 2, ["--wait-for-disc", "0"], 69,
             ["die Disk wird noch gelesen"]),
            ("session to continue, tray open", "tray=open\n", 1, ["--wait-for-disc", "1"], 69,
             ["Bitte legen Sie eine Disk ein.", "die Schublade ist offen"]),
        ]
        for name, drive, multisession, options, code, texts in cases:
            with self.subTest(name):
                state.write_text(drive)
                project = self.write_project(counter=3, multisession=multisession)
                before = project.read_bytes()
                result = self.burn(project, "--recorder", "Virtuell", "--yes", *options)
                self.assertRan(result, code)
                for text in texts:
                    self.assertIn(text, result.stderr)
                # A bound that ran out is no user's abort.
                self.assertNotIn("Benutzerabbruch", result.stderr)
                self.assertEqual(disc.read_bytes(), b"")
                self.assertEqual(project.read_bytes(), before)

    def test_bad_values_and_misplaced_options_exit_64(self):
        project = self.write_project()
        for args in ([project, "--recorder", "A", "--wait-for-disc", "bald"],
                     [project, "--recorder", "A", "--wait-for-disc", "-1"],
                     [project, "--recorder", "A", "--wait-for-disc", "86401"],
                     ["--list-recorders", "--erase-written-disc"],
                     ["--erase", "quick", "--recorder", "A", "--wait-for-disc", "5"]):
            with self.subTest(args=[str(a) for a in args]):
                result = self.run_burn(*args)
                self.assertRan(result, 64)
                self.assertIn("Aufruf: quenda-burn", result.stderr)

    def test_the_default_bound_applies_without_a_person(self):
        disc = self.add_recorder("Virtuell")
        state = disc.with_name(disc.name + ".state")
        state.write_text("tray=open\n")
        # Once the bound has been said, the tray closes and the burn goes on.
        result = self.burn(self.write_project(counter=3), "--recorder", "Virtuell", "--yes",
                           until="Es wird höchstens 120 Sekunden gewartet.", then=state.unlink)
        self.assertRan(result, 0)
        self.assertEqual(volume_id(disc), "SICHERUNG_2024_03_09_004")

    def test_a_read_only_disc_file_is_named(self):
        disc = self.add_recorder("Schreibgeschützt")
        disc.chmod(0o444)
        self.dir.chmod(0o755)
        cases = [
            # (name, multisession, options, exit code, texts on stderr)
            ("a new disc: the library names it and does not wait", 2, [], 2,
             [f"Die Disk-Datei \"{disc}\" des virtuellen Rekorders", "kann nicht beschrieben werden"]),
            ("a session to continue: the wait ends naming it", 1, ["--wait-for-disc", "1"], 69,
             [f"die Disk-Datei „{disc}“ kann nicht gelesen oder beschrieben werden"]),
        ]
        for name, multisession, options, code, texts in cases:
            with self.subTest(name):
                project = self.write_project(counter=3, multisession=multisession)
                project.chmod(0o644)
                result = self.burn(project, "--recorder", "Schreibgeschützt", "--yes", *options,
                                   preexec_fn=as_nobody)
                self.assertRan(result, code)
                for text in texts:
                    self.assertIn(text, result.stderr)
                if not options:
                    self.assertNotIn("Es wird höchstens", result.stderr)
                self.assertEqual(disc.read_bytes(), b"")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
