"""The layer test: the tree keeps to the table of layers, and each kind of breach is found."""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

ROOT = os.path.abspath(os.environ.get("TAVREL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))


def copy_sources(to):
    """The program's sources and the two tables, without tests, builds or pictures."""
    def ignore(folder, names):
        rel = os.path.relpath(folder, ROOT).replace(os.sep, "/")
        skipped = {".git", "tests", "bench", "samples", "docs", "packaging"} if rel == "." else set()
        return [n for n in names if n in skipped or n.startswith("build")]
    shutil.copytree(ROOT, to, ignore=ignore, symlinks=True)


class LayersTest(unittest.TestCase):
    def test_the_tree_keeps_to_the_table(self):
        self.assertEqual(check_layers.check(ROOT), [])

    def test_each_breach_is_found(self):
        # (file, line added or file written, what the report says)
        cases = [
            ("platform/text/text.cpp", '#include "mainwindow/tavrelfrm.h"',
             'platform/text may not use mainwindow ("mainwindow/tavrelfrm.h")'),
            # a folder inside another one's include root, which the compiler lets through
            ("player/player.cpp", '#include "player/linux/dbusmessenger.h"', "player may not use player/linux"),
            ("player/dbus/busname.cpp", '#include "player/linux/profilebase/mprisplayers.h"',
             "player/dbus may not use player/linux/profilebase"),
            # the calls every profile is written with, reaching up to the list of profiles
            ("player/linux/profilebase/mprisplayers.cpp", '#include "player/linux/profiles/profiles.h"',
             "player/linux/profilebase may not use player/linux/profiles"),
            ("platform/qtdialogs/dialoghost.cpp", '#include "platform/settings/settingsfile.h"',
             "platform/qtdialogs may not use platform/settings"),
            ("platform/settings/memini.cpp", "#include <QString>", "platform/settings is toolkit-free, but includes <QString>"),
            ("tag/filemp3.cpp", '#include "platform/memini.h"', '"platform/memini.h" does not exist'),
            ("tag/filemp3.cpp", '#include "genre.h"', 'include by the folder, as "tag/genre.h"'),
            ("player/mpris/profile.cpp", '#include "player/player.h"', "player/mpris/profile.cpp: its folder is no row"),
        ]
        for path, line, expected in cases:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as temp:
                tree = os.path.join(temp, "tree")
                copy_sources(tree)
                self.assertEqual(check_layers.check(tree), [], "the copy is clean before the change")
                file = os.path.join(tree, path)
                os.makedirs(os.path.dirname(file), exist_ok=True)
                with open(file, "a", encoding="utf-8") as f:
                    f.write("\n" + line + "\n")
                problems = check_layers.check(tree)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])
                with contextlib.redirect_stdout(io.StringIO()) as printed:
                    self.assertEqual(check_layers.main(["check_layers.py", tree]), 1)
                self.assertIn(expected, printed.getvalue())

    def test_the_readme_says_what_contributing_says(self):
        with tempfile.TemporaryDirectory() as temp:
            tree = os.path.join(temp, "tree")
            copy_sources(tree)
            readme = os.path.join(tree, "README.md")
            with open(readme, encoding="utf-8") as f:
                text = f.read()
            row = "| `filelist` | `tavrel_filelist` | `platform/qtaccess` |"
            self.assertIn(row, text)
            with open(readme, "w", encoding="utf-8") as f:
                f.write(text.replace(row, "| `filelist` | `tavrel_filelist` | `platform/qtaccess`, `tag` |"))
            self.assertEqual(check_layers.check(tree), ["README.md: the row of filelist differs from CONTRIBUTING.md's"])


if __name__ == "__main__":
    unittest.main()
