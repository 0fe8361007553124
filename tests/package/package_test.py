#!/usr/bin/python3
"""The Debian package, built from this build tree and unpacked into a temporary root
(nothing is installed on the machine): its files, its dependencies, its programs run
from there, its desktop entry and metainfo validated, its manual page listing every
command that zelvan-cli --help prints.

    package_test.py BUILD_DIR CPACK
"""
import glob
import gzip
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

BUILD, CPACK = sys.argv[1], sys.argv[2]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        out = os.path.join(cls.work.name, "out")
        made = run([CPACK, "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake")], cwd=BUILD)
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)
        debs = glob.glob(os.path.join(out, "zelvan_*_amd64.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.work.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.cli = os.path.join(cls.root, "usr/bin/zelvan-cli")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def cli_run(self, *args, env=None):
        home = os.path.join(self.work.name, "home")
        os.makedirs(home, exist_ok=True)
        base = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
        base.update(env or {})
        return run([self.cli, *args], env=base)

    def test_files(self):
        files = set()
        for folder, _, names in os.walk(self.root):
            for name in names:
                files.add(os.path.relpath(os.path.join(folder, name), self.root))
        expected = {
            "usr/bin/zelvan", "usr/bin/zelvan-cli",
            "usr/share/applications/ua.zelvan.Zelvan.desktop",
            "usr/share/metainfo/ua.zelvan.Zelvan.metainfo.xml",
            "usr/share/icons/hicolor/scalable/apps/ua.zelvan.Zelvan.svg",
            "usr/share/icons/hicolor/48x48/apps/ua.zelvan.Zelvan.png",
            "usr/share/icons/hicolor/128x128/apps/ua.zelvan.Zelvan.png",
            "usr/share/icons/hicolor/256x256/apps/ua.zelvan.Zelvan.png",
            "usr/share/man/man1/zelvan.1.gz", "usr/share/man/man1/zelvan-cli.1.gz",
            "usr/share/doc/zelvan/copyright", "usr/share/doc/zelvan/changelog.gz",
            "usr/share/zelvan/templates/SaveInt.frf", "usr/share/zelvan/templates/SaveExtAll.frf",
            "usr/share/zelvan/demo/S_FORM.tsv", "usr/share/zelvan/demo/templates/F1.docx",
            "usr/share/zelvan/screenshots/main-window.png",
            # The print dialog's module, where the program looks for it: ../lib/zelvan from usr/bin.
            "usr/lib/zelvan/libzelvan-print.so",
        }
        self.assertEqual(expected - files, set())
        # Nothing outside /usr, and no configuration or database shipped.
        self.assertEqual([f for f in files if not f.startswith("usr/")], [])
        self.assertEqual([f for f in files if f.endswith((".ini", ".sqlite"))], [])
        with open(os.path.join(self.root, "usr/share/icons/hicolor/48x48/apps/ua.zelvan.Zelvan.png"), "rb") as icon:
            header = icon.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(header[16:20], "big"), 48)

    def test_dependencies(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"]).stdout
        for package in ("libcurl4", "libarchive13", "libssl3", "libqt6sql6-sqlite", "qt6-qpa-plugins", "libqt6svg6", "fonts-dejavu-core",
                        "qt6-translations-l10n", "libqt6widgets6", "libsqlite3-0", "libqt6printsupport6"):
            self.assertRegex(depends, r"(^|, )" + re.escape(package) + r"\b")
        self.assertIn("libreoffice", run(["dpkg-deb", "-f", self.deb, "Suggests"]).stdout)

    def test_programs_run_from_the_unpacked_root(self):
        version = self.cli_run("--version")
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^zelvan-cli \d+\.\d+\.\d+\n$")
        db = os.path.join(self.work.name, "db")
        demo = self.cli_run("demo", db)
        self.assertEqual(demo.returncode, 0, demo.stderr)
        self.assertTrue(os.path.isfile(os.path.join(db, "zelvan.sqlite")))
        self.assertTrue(os.path.isfile(os.path.join(db, "F1.docx")))

    def test_configuration_goes_to_the_users_folder(self):
        db = os.path.join(self.work.name, "config-db")
        self.assertEqual(self.cli_run("init", db).returncode, 0)
        xdg = os.path.join(self.work.name, "xdg")
        cases = [({}, os.path.join(self.work.name, "home/.config/zelvan")), ({"XDG_CONFIG_HOME": xdg}, xdg + "/zelvan")]
        for env, folder in cases:
            with self.subTest(env=env):
                made = self.cli_run("configure", db, env=env)
                self.assertEqual(made.returncode, 0, made.stderr)
                config = os.path.join(folder, "Local_Zelvan.ini")
                self.assertIn(config, made.stdout)
                self.assertEqual(stat.S_IMODE(os.stat(config).st_mode), 0o600)
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        # The program's folder is left as the package made it, even for root.
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, "usr/bin"))), ["zelvan", "zelvan-cli"])

    def test_desktop_entry_and_metainfo_validate(self):
        entry = os.path.join(self.root, "usr/share/applications/ua.zelvan.Zelvan.desktop")
        checked = run(["desktop-file-validate", entry])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout.strip(), "")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        # The window manager ties the windows (class "Zelvan", from the program's name) to the entry.
        for line in ("Name=Зелван", "Exec=zelvan", "Categories=Office;Finance;", "Comment[uk]=", "StartupWMClass=Zelvan",
                     "Icon=ua.zelvan.Zelvan"):
            self.assertIn(line, text)
        info = os.path.join(self.root, "usr/share/metainfo/ua.zelvan.Zelvan.metainfo.xml")
        checked = run(["appstreamcli", "validate", "--no-net", info])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        version = self.cli_run("--version").stdout.split()[1]
        with open(info, encoding="utf-8") as f:
            self.assertIn(f'<release version="{version}"', f.read())

    def test_manual_page_lists_every_command(self):
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/zelvan-cli.1.gz"), "rt", encoding="utf-8") as f:
            roff = f.read()
        shown = run(["man", "-l", "-"], input=roff, env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "MANWIDTH": "200"})
        self.assertEqual(shown.returncode, 0, shown.stderr)
        page = re.sub(r".\x08", "", shown.stdout)
        self.assertIn("EXIT STATUS", page)
        helped = self.cli_run("--help")
        self.assertEqual(helped.returncode, 0)
        commands = set(re.findall(r"zelvan-cli ((?:ftp )?[a-z-]+)", helped.stdout))
        self.assertGreater(len(commands), 15)
        for command in sorted(commands):
            self.assertIn(command, page, command)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
