"""The layer check on small source trees: a tree that keeps the layers passes, and each kind of
climbing include or link fails with the file and the rule named."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(sys.argv.pop(1)) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "tools/check-layers"

# A tree that keeps the layers: each folder includes only what is below it.
CLEAN_TREE = {
    "core/Date.h": "#pragma once\n#include <string>\n",
    "platform/Screens/Screen.h": '#include "core/Date.h"\n#include <QRect>\n',
    "Quillfen/Foundation/Clock.h": '#include "core/Date.h"\n#include "platform/Screens/Screen.h"\n',
    "Quillfen/DJDeck/DJDeckRestartState.h": '#include "Quillfen/Foundation/Clock.h"\n',
    "Quillfen/Dashboard/Views/Panel.h": '#include "Quillfen/AppModel/AppModel.h"\n',
    "Quillfen/AppModel/AppModel.h": '#include "Quillfen/DJDeck/DJDeckRestartState.h"\n'
    '// #include "Quillfen/Shell/Views/ApplicationLifecycle.h" (a comment is no include)\n',
    "Quillfen/Shell/ShellText.h": "#include <QString>\n",
    "Quillfen/Shell/Views/ApplicationLifecycle.h": '#include "Quillfen/AppModel/AppModel.h"\n'
    '#include "Quillfen/Dashboard/Views/Panel.h"\n#include "Quillfen/Shell/ShellText.h"\n',
    "Quillfen/App/main.cpp": '#include "Quillfen/Shell/Views/ApplicationLifecycle.h"\n',
}

CLEAN_LINKS = """\
quillfen_core_base\tcore\tnlohmann_json::nlohmann_json;$<LINK_ONLY:PkgConfig::SYSTEMD>;::@(0x1)
quillfen_core\tcore\tquillfen_core_base
quillfen_platform\tplatform\tquillfen_core;Qt6::Gui
quillfen_foundation\tQuillfen/Foundation\tquillfen_platform;Qt6::Core
quillfen_djdeck\tQuillfen/DJDeck\tquillfen_foundation
quillfen_appmodel\tQuillfen/AppModel\tquillfen_djdeck;quillfen_foundation
quillfen_dashboard_views\tQuillfen/Dashboard\tquillfen_appmodel;Qt6::Widgets
quillfen_shell\tQuillfen/Shell\tquillfen_foundation
quillfen_shell_views\tQuillfen/Shell\tquillfen_shell;quillfen_appmodel;quillfen_dashboard_views
quillfen\tQuillfen/App\tquillfen_shell_views
"""


def run_check(tree, links=None, extra_files=None):
    with tempfile.TemporaryDirectory() as directory:
        root = Path(directory)
        for path, text in {**tree, **(extra_files or {})}.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        arguments = [sys.executable, str(CHECK), "--root", str(root)]
        if links is not None:
            (root / "links.txt").write_text(links)
            arguments += ["--links", str(root / "links.txt")]
        done = subprocess.run(arguments, capture_output=True, text=True, check=False)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        code, output = run_check(CLEAN_TREE, CLEAN_LINKS)
        self.assertEqual(code, 0, output)

    def test_a_climbing_include_fails_naming_the_file_line_and_rule(self):
        cases = [
            ("core/Uuid.h", "#include <QString>\n", "the core includes and links neither Qt"),
            ("core/Uuid.h", '#include "Quillfen/Foundation/Clock.h"\n', "the core includes and links neither Qt"),
            ("platform/Bad.h", '#include "Quillfen/Foundation/Clock.h"\n', "the platform layer"),
            ("Quillfen/Foundation/Bad.h", '#include "Quillfen/DJDeck/DJDeckRestartState.h"\n',
             "the kit (Quillfen/Foundation) includes and links no feature"),
            ("Quillfen/Planner/Reminders.h", '#include "Quillfen/AppModel/AppModel.h"\n',
             "a feature's model target includes and links neither the application model nor the shell"),
            ("Quillfen/Astronomy/Workspace.h", '#include "Quillfen/Shell/ShellText.h"\n',
             "a feature's model target includes and links neither the application model nor the shell"),
            ("Quillfen/Astronomy/Workspace.h", '#include "Quillfen/Dashboard/Views/Panel.h"\n',
             "a feature's model target"),
            ("Quillfen/Dashboard/Views/Bad.h", '#include "Quillfen/Shell/ShellText.h"\n',
             "a feature's views include and link nothing of the shell"),
            ("Quillfen/AppModel/AppModelBad.cpp", '#include "Quillfen/Shell/ShellText.h"\n',
             "the application model includes and links neither the shell nor any views"),
            ("Quillfen/AppModel/AppModelBad.cpp", '  #  include "Quillfen/Dashboard/Views/Panel.h"\n',
             "the application model includes and links neither the shell nor any views"),
            ("Quillfen/Shell/Bad.h", '#include "Quillfen/Shell/Views/ApplicationLifecycle.h"\n',
             "the shell's model target includes and links no views"),
        ]
        for path, text, rule in cases:
            with self.subTest(path=path, text=text):
                code, output = run_check(CLEAN_TREE, extra_files={path: "// one\n" + text})
                self.assertEqual(code, 1, output)
                header = text.split("include", 1)[1].strip().strip('<>"')
                self.assertIn(f"{path}:2: includes {header}: {rule}", output)
                self.assertEqual(len(output.splitlines()), 1, output)

    def test_a_climbing_link_fails_naming_the_target_path_and_rule(self):
        cases = [
            ("quillfen_core_base\tcore\tQt6::Core\n", "core/CMakeLists.txt: quillfen_core_base links Qt6::Core:"),
            ("quillfen_core\tcore\tquillfen_core_base;quillfen_foundation\n",
             "core/CMakeLists.txt: quillfen_core links quillfen_foundation: the core"),
            ("quillfen_foundation\tQuillfen/Foundation\tquillfen_djdeck\n",
             "Quillfen/Foundation/CMakeLists.txt: quillfen_foundation links quillfen_djdeck: the kit"),
            ("quillfen_djdeck\tQuillfen/DJDeck\tquillfen_appmodel\n",
             "Quillfen/DJDeck/CMakeLists.txt: quillfen_djdeck links quillfen_appmodel: a feature's model target"),
            # Through another target: the feature reaches the shell by way of a second feature.
            ("quillfen_djdeck\tQuillfen/DJDeck\tquillfen_podcasts\nquillfen_podcasts\tQuillfen/Podcasts\tquillfen_shell\n",
             "quillfen_djdeck links quillfen_shell (through quillfen_podcasts): a feature's model target"),
            ("quillfen_appmodel\tQuillfen/AppModel\tquillfen_shell\n",
             "Quillfen/AppModel/CMakeLists.txt: quillfen_appmodel links quillfen_shell: the application model"),
            ("quillfen_appmodel\tQuillfen/AppModel\t$<LINK_ONLY:quillfen_dashboard_views>\n",
             "quillfen_appmodel links quillfen_dashboard_views: the application model"),
        ]
        for replaced, message in cases:
            with self.subTest(link=replaced):
                names = {line.split("\t")[0] for line in replaced.splitlines()}
                kept = [line for line in CLEAN_LINKS.splitlines() if line.split("\t")[0] not in names]
                code, output = run_check(CLEAN_TREE, "\n".join(kept) + "\n" + replaced)
                self.assertEqual(code, 1, output)
                self.assertIn(message, output)

    def test_an_unreadable_link_list_is_an_error_not_a_pass(self):
        code, _ = run_check(CLEAN_TREE, "quillfen_core\n")
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
