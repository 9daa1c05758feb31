#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""quenda-burn run as a user runs it, with discs read back by xorriso.

Environment: QUENDA_BURN (the program), QUENDA_REGISTRY (the build tree's registry file).
"""
import os
import pty
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path
from xml.sax.saxutils import quoteattr

PROGRAM = os.environ.get("QUENDA_BURN", "")
REGISTRY = os.environ.get("QUENDA_REGISTRY", "")

PROJECT = """<?xml version="1.0" encoding="UTF-8"?>
<QuendaProject name="woche.qpr" type="0">
  <NeroCreateIsoTrackExFlags>
    <BNCITEF_RELAX_JOLIET value="false"/><BNCITEF_USE_JOLIET value="true"/><BNCITEF_USE_MODE2 value="false"/>
  </NeroCreateIsoTrackExFlags>
  <GeneralProjectSettings>
    <MultiSessionType value="{multisession}"/><MediumType value="{medium}"/><NumberOfCopies value="1"/>
    <Device name="" speed="0"/><ImportedSessionStamp value={stamp}/>
    <CreationDate year="2024" month="1" day="2"/><ProjectBurnCounter value="{counter}"/>
  </GeneralProjectSettings>
  <NeroBurningFlags>
    <BNBF_SIMULATE value="false"/><BNBF_WRITE value="true"/><BNBF_DISABLE_EJECT value="false"/>
    <BNBF_CLOSE_SESSION value="true"/><BNBF_VERIFY value="false"/><BNBF_DAO value="false"/>
    <BNBF_BUF_UNDERRUN_PROT value="true"/>
  </NeroBurningFlags>
  <ProjectTree>
    <file path={letter} name="brief.txt"/>{folder}
  </ProjectTree>
  <TitleSettings>
    <DiskName value="SICHERUNG"/><IsTitleCounterAdded value="true"/><TitleCounterStart value="1"/>
    <TitleCounterValue value="0"/><TitleCounterIncrement value="1"/><TitleCounterMinLength value="3"/>
    <IsTitleDateAdded value="true"/><TitleDateFormat value="2"/><TitleDateType value="1"/>
    <TitleDateYear value="2024"/><TitleDateMonth value="3"/><TitleDateDay value="9"/>
  </TitleSettings>
</QuendaProject>
"""

LETTER = b"Hallo Welt\n"
PHOTO = bytes(range(256)) * 400

USAGE = "Aufruf: quenda-burn"


def xorriso(*args):
    return subprocess.run(["xorriso", *args], capture_output=True, text=True, timeout=120)


def volume_id(disc):
    match = re.search(r"Volume Id\s*:\s*(.*)", xorriso("-indev", str(disc), "-pvd_info").stdout)
    return match.group(1).strip() if match else ""


def disc_files(disc):
    """{path: size} of every file on the disc."""
    out = xorriso("-indev", str(disc), "-find", "/", "-type", "f", "-exec", "lsdl").stdout
    files = {}
    for line in out.splitlines():
        match = re.match(r"^\S+\s+\d+\s+\S+\s+\S+\s+(\d+)\s.*'(.*)'$", line.strip())
        if match:
            files[match.group(2)] = int(match.group(1))
    return files


def disc_content(disc, path, scratch):
    target = Path(scratch) / "ausgelesen"
    if target.exists():
        target.unlink()
    xorriso("-osirrox", "on", "-indev", str(disc), "-extract", path, str(target))
    return target.read_bytes() if target.exists() else None


def is_blank(disc):
    return "is blank" in xorriso("-indev", str(disc), "-toc").stdout


def flock_holders(path):
    """The processes holding an flock on the file, read from /proc/locks without touching the lock."""
    try:
        inode = str(os.stat(path).st_ino)
    except FileNotFoundError:
        return set()
    holders = set()
    with open("/proc/locks", encoding="ascii") as locks:
        for line in locks:
            # "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; waiters are marked "->" and left out.
            fields = line.split()
            if len(fields) >= 6 and fields[1] == "FLOCK" and fields[5].rsplit(":", 1)[-1] == inode:
                holders.add(int(fields[4]))
    return holders


def stopped(pid):
    """True once every thread of the process has stopped."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
        states = [Path(f"/proc/{pid}/task/{task}/stat").read_text().rsplit(")", 1)[1].split()[0] for task in tasks]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return all(state in "tT" for state in states)


class CliTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(PROGRAM and os.access(PROGRAM, os.X_OK), "QUENDA_BURN names no program")
        self.assertTrue(REGISTRY and os.path.isfile(REGISTRY), "QUENDA_REGISTRY names no file")
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        self.recorders = []
        (self.dir / "quelle").mkdir()
        self.letter = self.dir / "quelle" / "brief.txt"
        self.photo = self.dir / "quelle" / "bild.bin"
        self.letter.write_bytes(LETTER)
        self.photo.write_bytes(PHOTO)

    def tearDown(self):
        self.tmp.cleanup()

    def add_recorder(self, name, kind="dvd"):
        disc = self.dir / (name.replace(" ", "_") + ".disc")
        disc.write_bytes(b"")
        self.recorders.append(f"{name}={disc},{kind}")
        return disc

    def write_project(self, counter=4, multisession=0, medium=1, folder=True, stamp=""):
        path = self.dir / "woche.qpr"
        photo = f'<dir name="Fotos Ä"><file path={quoteattr(str(self.photo))} name="bild.bin"/></dir>'
        path.write_text(PROJECT.format(counter=counter, multisession=multisession, medium=medium,
                                       letter=quoteattr(str(self.letter)), folder=photo if folder else "",
                                       stamp=quoteattr(stamp)),
                        encoding="utf-8")
        return path

    def burn_env(self):
        env = dict(os.environ, QUENDA_REGISTRY=REGISTRY, QUENDA_VIRTUAL_RECORDERS=";".join(self.recorders),
                   LC_ALL="C.UTF-8")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def run_burn(self, *args, stdin=subprocess.DEVNULL):
        return subprocess.run([PROGRAM, *map(str, args)], stdin=stdin, capture_output=True, text=True,
                              env=self.burn_env(), timeout=240)

    def assertRan(self, result, code):
        self.assertEqual(result.returncode, code, f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}")

    def project_state(self, path):
        root = ET.parse(path).getroot()
        counter = int(root.find("GeneralProjectSettings/ProjectBurnCounter").get("value"))
        multisession = int(root.find("GeneralProjectSettings/MultiSessionType").get("value"))
        files = sorted(element.get("path") for element in root.iter("file"))
        return counter, multisession, files


class BurnCounter(CliTest):
    def test_two_burns_carry_the_counter_in_sequence_and_keep_the_compilation(self):
        first, second = self.add_recorder("Virtuell Eins"), self.add_recorder("Virtuell Zwei")
        project = self.write_project(counter=4, multisession=0)
        self.assertRan(self.run_burn(project, "--recorder", "Virtuell Eins"), 0)
        # By its caption, as the window shows it.
        self.assertRan(self.run_burn(project, "--recorder", f"Virtuell Zwei ({second})"), 0)

        self.assertEqual(volume_id(first), "SICHERUNG_2024_03_09_005")
        self.assertEqual(volume_id(second), "SICHERUNG_2024_03_09_006")
        for disc in (first, second):
            self.assertEqual(disc_files(disc), {"/brief.txt": len(LETTER), "/Fotos Ä/bild.bin": len(PHOTO)})
            self.assertEqual(disc_content(disc, "/Fotos Ä/bild.bin", self.dir), PHOTO)
        # The multisession disc was re-read after writing; the project still holds the user's files.
        self.assertEqual(self.project_state(project), (6, 0, sorted([str(self.letter), str(self.photo)])))


    def test_a_hand_written_project_changes_in_its_counter_alone(self):
        """Comments, CRLF, a byte order mark, references and elements Quenda does not know stay."""
        text = self.write_project(counter=4).read_text(encoding="utf-8")
        text = text.replace("<QuendaProject ", "<!-- Sicherung &amp; mehr, von Hand -->\n<QuendaProject z:v=\"9\" "
                            "xmlns:z=\"urn:zukunft\" ")
        text = text.replace('<ProjectBurnCounter value="4"/>',
                            "<!-- Zähler -->\n    <ProjectBurnCounter  value = '4' z:alt=\"&#51;\"/>")
        text = text.replace("</QuendaProject>", "  <Zukunft><Tief a=\"&lt;&gt;\">Text</Tief></Zukunft>\n</QuendaProject>")
        before = b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")
        project = self.dir / "woche.qpr"
        for counter, after in ((4, 5), (5, 6)):
            expected = before.replace(b"value = '4'", f"value = '{after}'".encode())
            project.write_bytes(before.replace(b"value = '4'", f"value = '{counter}'".encode()))
            image = self.dir / f"woche{counter}.iso"
            self.assertRan(self.run_burn(project, "--image", image), 0)
            self.assertEqual(project.read_bytes(), expected)
            self.assertEqual(volume_id(image), f"SICHERUNG_2024_03_09_{after:03d}")

        # Two counters: which one counts is not clear, so the file stays as it is.
        doubled = before.replace(b"<!-- Z\xc3\xa4hler -->", b'<ProjectBurnCounter value="8"/>')
        project.write_bytes(doubled)
        result = self.run_burn(project, "--image", self.dir / "doppelt.iso")
        self.assertRan(result, 73)
        self.assertIn("mehr als ein", result.stderr)
        self.assertEqual(project.read_bytes(), doubled)


class Image(CliTest):
    def test_image_file_reads_back_and_counts(self):
        project = self.write_project(counter=0)
        image = self.dir / "ausgabe" / "woche.iso"
        image.parent.mkdir()
        result = self.run_burn(project, "--image", image)
        self.assertRan(result, 0)
        self.assertEqual(volume_id(image), "SICHERUNG_2024_03_09_001")
        self.assertEqual(disc_files(image), {"/brief.txt": len(LETTER), "/Fotos Ä/bild.bin": len(PHOTO)})
        self.assertEqual(disc_content(image, "/brief.txt", self.dir), LETTER)
        self.assertEqual(disc_content(image, "/Fotos Ä/bild.bin", self.dir), PHOTO)
        self.assertEqual(self.project_state(project)[0], 1)
        self.assertIn("Fortschritt: 100 %", result.stderr)

    def test_an_existing_image_file_is_kept_without_a_yes(self):
        project = self.write_project(counter=0)
        image = self.dir / "alt.iso"
        image.write_bytes(b"alte Daten")
        before = project.read_bytes()
        result = self.run_burn(project, "--image", image)
        self.assertRan(result, 6)
        self.assertIn("besteht bereits", result.stderr)
        self.assertEqual(image.read_bytes(), b"alte Daten")
        self.assertEqual(project.read_bytes(), before)


class Failures(CliTest):
    """Every failure exits non-zero, says why, and leaves the project file and the disc alone."""

    def test_failures(self):
        disc = self.add_recorder("Virtuell")
        cd = self.add_recorder("Virtuelle CD", "cd")
        written = self.add_recorder("Beschrieben")
        written_project = self.write_project(counter=0, multisession=2)
        self.assertRan(self.run_burn(written_project, "--recorder", "Beschrieben"), 0)

        def remove_photo():
            self.photo.unlink()

        def remove_letter():
            self.letter.unlink()

        cases = [
            # (name, preparation, recorder, folder in the project, exit code, texts on stderr)
            ("removed file, safe answer", remove_photo, "Virtuell", True, 6,
             ["Datei, die gelöscht wurde", "die sichere Antwort „Nein“ gilt", "abgebrochen"]),
            ("every file removed", remove_letter, "Virtuell", False, 65, ["Alle Dateien in Ihrer Zusammenstellung"]),
            ("written disc not erased", None, "Beschrieben", True, 6,
             ["Protokoll der Brennbibliothek:", "nicht leer", "Ursache:  Benutzerabbruch."]),
            ("DVD project on a CD recorder", None, "Virtuelle CD", True, 69, ["kann das Medium des Projekts (DVD)"]),
            ("unknown recorder", None, "Nirgendwo", True, 69, ["„Nirgendwo“ wurde nicht gefunden", "Image Recorder"]),
        ]
        for name, prepare, recorder, folder, code, texts in cases:
            with self.subTest(name):
                self.letter.write_bytes(LETTER)
                self.photo.write_bytes(PHOTO)
                project = self.write_project(counter=7, multisession=2, folder=folder)
                if prepare:
                    prepare()
                before = project.read_bytes()
                discs = {path: path.read_bytes() for path in (disc, cd, written)}
                result = self.run_burn(project, "--recorder", recorder)
                self.assertRan(result, code)
                for text in texts:
                    self.assertIn(text, result.stderr)
                self.assertEqual(project.read_bytes(), before)
                for path, content in discs.items():
                    self.assertEqual(path.read_bytes(), content, path.name)

    def test_yes_does_not_loop_on_a_disc_that_is_never_the_right_one(self):
        # The project continues a session no disc holds: "insert another disc?" keeps coming back.
        disc = self.add_recorder("Virtuell")
        self.assertRan(self.run_burn(self.write_project(multisession=2), "--recorder", "Virtuell"), 0)
        project = self.write_project(counter=3, multisession=1, stamp="/fremd123")
        before, written = project.read_bytes(), disc.read_bytes()
        # Yes ejects the disc; nobody closes the tray again, and the wait for it is not waited out.
        result = self.run_burn(project, "--recorder", "Virtuell", "--yes", "--wait-for-disc", "0")
        self.assertRan(result, 69)
        self.assertIn("Die eingelegte Disk ist nicht dieselbe", result.stderr)
        # Either the repeated question gets the safe answer or the wait for a disc nobody can
        # change ends: never a loop.
        self.assertTrue("die sichere Antwort" in result.stderr or "das Warten wird abgebrochen" in result.stderr,
                        result.stderr)
        self.assertEqual(project.read_bytes(), before)
        self.assertEqual(disc.read_bytes(), written)

    def test_unreadable_projects_exit_66(self):
        broken = self.dir / "kaputt.qpr"
        broken.write_text("<QuendaProject><GeneralProjectSettings>", encoding="utf-8")
        for name, path in (("missing", self.dir / "fehlt.qpr"), ("broken", broken)):
            with self.subTest(name):
                result = self.run_burn(path, "--image", self.dir / "x.iso")
                self.assertRan(result, 66)
                self.assertIn(path.name, result.stderr)
                self.assertFalse((self.dir / "x.iso").exists())


class RecordersAndErase(CliTest):
    def test_list_shows_image_and_virtual_recorders(self):
        dvd, cd = self.add_recorder("Virtuell DVD"), self.add_recorder("Virtuelle CD", "cd")
        result = self.run_burn("--list-recorders")
        self.assertRan(result, 0)
        lines = set(result.stdout.splitlines())
        self.assertIn(f"Virtuell DVD\tDVD\t{dvd}", lines)
        self.assertIn(f"Virtuelle CD\tCD\t{cd}", lines)
        self.assertIn("Image Recorder\tCD, DVD (Image-Datei)\t-", lines)

    def test_erase_quick_blanks_a_written_disc(self):
        disc = self.add_recorder("Virtuell")
        self.assertRan(self.run_burn(self.write_project(multisession=2), "--recorder", "Virtuell"), 0)
        self.assertFalse(is_blank(disc))
        result = self.run_burn("--erase", "quick", "--recorder", disc)
        self.assertRan(result, 0)
        self.assertIn("Die Disk wurde gelöscht.", result.stderr)
        self.assertTrue(is_blank(disc))

    def test_erase_refusals(self):
        self.add_recorder("Virtuell")
        for name, recorder, code in (("image recorder", "Image Recorder", 64), ("unknown", "Nirgendwo", 69)):
            with self.subTest(name):
                self.assertRan(self.run_burn("--erase", "quick", "--recorder", recorder), code)


class Usage(CliTest):
    def test_bad_arguments_exit_64_with_the_usage_line(self):
        project = self.write_project()
        cases = [
            [],
            ["--unbekannt"],
            [project],
            [project, "--recorder", "A", "--image", "b.iso"],
            [project, project, "--image", "b.iso"],
            ["--erase", "gruendlich", "--recorder", "A"],
            ["--erase", "quick"],
            ["--list-recorders", "--recorder", "A"],
            [project, "--recorder"],
        ]
        for args in cases:
            with self.subTest(args=[str(a) for a in args]):
                result = self.run_burn(*args)
                self.assertRan(result, 64)
                self.assertIn(USAGE, result.stderr)
                self.assertTrue(result.stderr.startswith("quenda-burn: "), result.stderr)

    def test_help_and_version(self):
        help_text = self.run_burn("--help")
        self.assertRan(help_text, 0)
        self.assertIn("--list-recorders", help_text.stdout)
        self.assertIn("Rückgabewerte", help_text.stdout)
        version = self.run_burn("--version")
        self.assertRan(version, 0)
        self.assertRegex(version.stdout, r"^quenda-burn \d+\.\d+\.\d+\n$")


class Terminal(CliTest):
    """On a terminal the question is asked and the typed key answers it."""

    def burn_on_terminal(self, typed, *args):
        master, slave = pty.openpty()
        try:
            os.write(master, typed)
            return self.run_burn(*args, stdin=slave)
        finally:
            os.close(slave)
            os.close(master)

    def test_typed_answers(self):
        disc = self.add_recorder("Virtuell")
        project = self.write_project(counter=0, multisession=2)
        self.assertRan(self.run_burn(project, "--recorder", "Virtuell"), 0)
        # "x" is no answer and is asked again; "n" keeps the written disc.
        declined = self.burn_on_terminal(b"x\nn\n", project, "--recorder", "Virtuell")
        self.assertRan(declined, 6)
        self.assertIn("[j]a/[n]ein? ", declined.stderr)
        self.assertIn("Bitte antworten Sie", declined.stderr)
        self.assertEqual(volume_id(disc), "SICHERUNG_2024_03_09_001")
        agreed = self.burn_on_terminal(b"j\n", project, "--recorder", "Virtuell")
        self.assertRan(agreed, 0)
        self.assertEqual(volume_id(disc), "SICHERUNG_2024_03_09_002")
        self.assertEqual(self.project_state(project)[0], 2)


class Concurrency(CliTest):
    """Two writers at once: the second is refused while the first holds the recorder, and burns of
    one project one after the other each take their own counter."""

    def start_burn(self, *args):
        return subprocess.Popen([PROGRAM, *map(str, args)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=self.burn_env())

    def freeze_while_locked(self, process, lock):
        """Stops the process while it holds the lock on the file; False when it ended before."""
        while process.poll() is None:
            if process.pid in flock_holders(lock):
                os.kill(process.pid, signal.SIGSTOP)
                while not stopped(process.pid) and process.poll() is None:
                    time.sleep(0.001)
                if process.pid in flock_holders(lock):
                    return True
                os.kill(process.pid, signal.SIGCONT)
            time.sleep(0.001)
        return False

    def project(self, name, source, counter, kind=0, medium=1, multisession=2, folder=True):
        """A project file of its own: source is burnt as /<source's name>, the photo as /Fotos Ä/bild.bin."""
        path = self.write_project(counter=counter, multisession=multisession, medium=medium, folder=folder)
        text = path.read_text(encoding="utf-8").replace('type="0"', f'type="{kind}"')
        text = text.replace(quoteattr(str(self.letter)) + ' name="brief.txt"',
                            quoteattr(str(source)) + f" name={quoteattr(source.name)}")
        target = self.dir / name
        target.write_text(text, encoding="utf-8")
        path.unlink()
        return target

    def test_a_second_writer_on_a_busy_recorder_is_refused_and_the_disc_keeps_the_first(self):
        big = self.dir / "quelle" / "gross.bin"
        other = self.dir / "quelle" / "anders.txt"
        other.write_bytes(b"zweiter Schreiber\n")
        base = self.dir / "quelle" / "alt.txt"
        base.write_bytes(b"alte Session\n")
        busy = ["wird gerade von einem anderen Programm verwendet", "Der Datenträger bleibt unverändert."]
        first_files = {"/gross.bin": None, "/Fotos Ä/bild.bin": len(PHOTO)}
        cases = [
            # (name, kind of disc, project type, medium, multisession, continued, second command, exit, texts)
            ("ISO", "dvd", 0, 1, 2, False, "burn", 69, busy + ["Der Rekorder „Virtuell (", "ist belegt"]),
            ("UDF/ISO", "dvd", 2, 1, 2, False, "burn", 69, busy + ["ist belegt"]),
            ("appended session", "dvd", 0, 1, 1, True, "burn", 69, busy + ["ist belegt"]),
            ("CD-R", "cd-r", 0, 0, 0, False, "burn", 69, busy + ["ist belegt"]),
            ("burn and erase", "dvd", 0, 1, 2, False, "erase", 74, busy + ["konnte nicht gelöscht werden"]),
        ]
        for name, kind, ptype, medium, multisession, continued, second, code, texts in cases:
            with self.subTest(name):
                self.recorders = []
                disc = self.add_recorder("Virtuell", kind)
                lock = Path(f"{disc}.lock")
                yes = ["--yes"] if continued else []
                first = self.project("erster.qpr", big, 4, ptype, medium, multisession)
                later = self.project("zweiter.qpr", other, 10, ptype, medium, multisession, folder=False)
                # The first writer is caught holding the recorder; a larger source when it was too quick.
                for size in (32, 64, 128, 256, 512):
                    disc.write_bytes(b"")
                    for leftover in (Path(f"{disc}.state"),):
                        leftover.unlink(missing_ok=True)
                    if continued:
                        self.assertRan(self.run_burn(self.project("alt.qpr", base, 0, ptype, medium, 0, False),
                                                     "--recorder", "Virtuell"), 0)
                    with open(big, "wb") as source:
                        source.truncate(size << 20)
                    writer = self.start_burn(first, "--recorder", "Virtuell", *yes)
                    if self.freeze_while_locked(writer, lock):
                        break
                    writer.communicate(timeout=240)
                else:
                    self.fail("the first writer was never caught holding the recorder")
                try:
                    if second == "erase":
                        refused = self.run_burn("--erase", "quick", "--recorder", "Virtuell")
                    else:
                        refused = self.run_burn(later, "--recorder", "Virtuell", *yes)
                finally:
                    os.kill(writer.pid, signal.SIGCONT)
                out, err = writer.communicate(timeout=240)
                self.assertEqual(writer.returncode, 0, err)
                self.assertRan(refused, code)
                self.assertNotIn("wurde erfolgreich", refused.stderr)
                self.assertIn('Der Rekorder "Virtuell"', refused.stderr)
                for text in texts:
                    self.assertIn(text, refused.stderr)
                # Exactly the first writer's data, readable by xorriso; the refused project did not count.
                expected = dict(first_files, **{"/gross.bin": size << 20})
                if continued:
                    expected["/alt.txt"] = len(b"alte Session\n")
                self.assertEqual(disc_files(disc), expected)
                self.assertEqual(volume_id(disc), "SICHERUNG_2024_03_09_005")
                self.assertEqual(disc_content(disc, "/Fotos Ä/bild.bin", self.dir), PHOTO)
                self.assertEqual(self.project_state(first)[0], 5)
                self.assertEqual(self.project_state(later)[0], 10)
                if ptype == 2:
                    udf = subprocess.run(["udfinfo", str(disc)], capture_output=True, text=True, timeout=60)
                    self.assertIn("label=SICHERUNG_2024_03_09_005", udf.stdout)

    def test_one_project_burnt_on_two_recorders_at_once_takes_two_counters(self):
        one, two = self.add_recorder("Virtuell Eins"), self.add_recorder("Virtuell Zwei")
        project = self.write_project(counter=4, multisession=2)
        first = self.start_burn(project, "--recorder", "Virtuell Eins")
        self.assertTrue(self.freeze_while_locked(first, project), "the first burn never held the project")
        second = self.start_burn(project, "--recorder", "Virtuell Zwei")
        try:
            waiting = ""
            while "quenda-burn wartet" not in waiting:
                line = second.stderr.readline()
                self.assertTrue(line, "the second burn ended without waiting for the project")
                waiting += line
        finally:
            os.kill(first.pid, signal.SIGCONT)
        first_err = first.communicate(timeout=240)[1]
        second_err = waiting + second.communicate(timeout=240)[1]
        self.assertEqual(first.returncode, 0, first_err)
        self.assertEqual(second.returncode, 0, second_err)
        self.assertEqual(volume_id(one), "SICHERUNG_2024_03_09_005")
        self.assertEqual(volume_id(two), "SICHERUNG_2024_03_09_006")
        self.assertEqual(self.project_state(project)[0], 6)


class DeepFolders(CliTest):
    def test_folders_as_deep_as_a_project_holds_are_burnt_and_verified(self):
        # The project files' limit: the photo is the 250,000th level, below 249,999 folders.
        depth = 250000
        folder = '<dir name="d">' * (depth - 1) + f'<file path={quoteattr(str(self.photo))} name="bild.bin"/>' + \
            "</dir>" * (depth - 1)
        # Joliet cannot hold such paths; the plain ISO 9660 tree with Rock Ridge can.
        text = PROJECT.format(counter=0, multisession=0, medium=1, letter=quoteattr(str(self.letter)), folder=folder,
                              stamp=quoteattr(""))
        text = text.replace('<BNCITEF_USE_JOLIET value="true"/>', '<BNCITEF_USE_JOLIET value="false"/>')
        text = text.replace('<BNBF_VERIFY value="false"/>', '<BNBF_VERIFY value="true"/>')
        project = self.dir / "tief.qpr"
        project.write_text(text, encoding="utf-8")
        image = self.dir / "tief.iso"
        result = self.run_burn(project, "--image", image)
        self.assertRan(result, 0)
        self.assertIn("Die Überprüfung war erfolgreich", result.stdout + result.stderr)
        self.assertEqual(self.project_state(project)[0], 1)
        # xorriso reads every folder first (hours at this depth); isoinfo takes the one file.
        extracted = subprocess.run(["isoinfo", "-i", str(image), "-x", "/BRIEF.TXT;1"], capture_output=True,
                                   timeout=60)
        self.assertEqual(extracted.stdout, LETTER)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
