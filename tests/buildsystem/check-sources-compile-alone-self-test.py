#!/usr/bin/env python3
"""The unity check (check-sources-compile-alone.py) on a small repository and build folder of its own.

One unity batch holds a.cpp, b.cpp, c.cpp and d.cpp, in that order; a.cpp includes <string>, so a
source after it that uses std::string without the include compiles in the batch and not alone. The
check must fail on such a source, naming it and the compiler's first error, when it is on main and the
last commit brought it, when the rotating slice reaches it on main although no recent commit touched
it, and on a branch that touches it (committed or not); and it must say what it parsed.

Usage: check-sources-compile-alone-self-test.py <the check's script>
"""
import json
import os
import subprocess
import sys
import tempfile

check_script = os.path.abspath(sys.argv[1])
compiler = os.environ.get("CXX") or "c++"

SELF_CONTAINED = '#include <string>\nstd::string {name}() {{ return "{name}"; }}\n'
NEEDS_A = 'std::string {name}() {{ return "{name}"; }}\n'  # compiles only after a.cpp
SOURCES = ["a.cpp", "b.cpp", "c.cpp", "d.cpp"]

failures = []


def expect(condition, what, output):
    if not condition:
        failures.append(f"{what}\n--- the check said:\n{output}")


with tempfile.TemporaryDirectory(prefix="quillfen-unity-check-") as scratch:
    source_dir = os.path.join(scratch, "source")
    build_dir = os.path.join(scratch, "build")
    os.makedirs(source_dir)
    os.makedirs(os.path.join(build_dir, "Unity"))
    git_env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull, HOME=scratch,
                   GIT_AUTHOR_NAME="Test", GIT_AUTHOR_EMAIL="test@example.invalid",
                   GIT_COMMITTER_NAME="Test", GIT_COMMITTER_EMAIL="test@example.invalid")

    def git(*arguments):
        subprocess.run(["git", "-C", source_dir, *arguments], env=git_env, check=True, capture_output=True)

    def write(name, template):
        with open(os.path.join(source_dir, name), "w", encoding="utf-8") as f:
            f.write(template.format(name=name.split(".")[0]))

    def commit(message, **files):
        for name, template in files.items():
            write(name.replace("_", "."), template)
        git("add", "-A")
        git("commit", "-q", "--allow-empty", "-m", message)

    unity = os.path.join(build_dir, "Unity", "unity_0_cxx.cxx")
    with open(unity, "w", encoding="utf-8") as f:
        f.write("".join(f'#include "{os.path.join(source_dir, name)}"\n' for name in SOURCES))
    with open(os.path.join(build_dir, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump([{"directory": build_dir, "file": unity,
                    "arguments": [compiler, "-std=c++20", "-o", "unity_0.o", "-c", unity]}], f)

    def run_check():
        environment = {key: value for key, value in os.environ.items() if not key.startswith("QUILLFEN_UNITY_CHECK")}
        environment.update(git_env, QUILLFEN_UNITY_CHECK_SLICE="1", QUILLFEN_UNITY_CHECK_RECENT_LIMIT="1")
        result = subprocess.run([sys.executable, check_script, source_dir, build_dir, "2"], env=environment,
                                capture_output=True, text=True)
        print(f"$ the check, exit status {result.returncode}:\n{result.stdout}{result.stderr}")
        return result.returncode, result.stdout + result.stderr

    def checked(output):
        """The sources the check says it parsed."""
        return {line.strip() for line in output.splitlines() if line.startswith("    ")} & set(SOURCES)

    def fails_on(output, name):
        lines = output.splitlines()
        said = f"FAIL: {name} does not compile on its own"
        if not any(line.startswith(said) for line in lines):
            return False
        first = lines[[line.startswith(said) for line in lines].index(True) + 1]
        return first.startswith("  First error: ") and name in first and "error:" in first

    # On main, the last commit brings b.cpp, which compiles only after a.cpp.
    git("init", "-q", "-b", "main")
    commit("The first sources", a_cpp=SELF_CONTAINED, c_cpp=SELF_CONTAINED, d_cpp=SELF_CONTAINED)
    commit("A source that needs its neighbour", b_cpp=NEEDS_A)
    status, output = run_check()
    expect(status == 1 and fails_on(output, "b.cpp"), "main: the last commit's source that needs its "
           "neighbour fails, named with its first error", output)
    expect("the last commit" in output and "slice" in output, "main: the check says what it chose", output)

    # Commits that touch no source: each takes the next slice of one source, four commits go through
    # all four, and the one that reaches b.cpp fails although no recent commit touched it.
    seen = []
    for step in range(len(SOURCES)):
        commit(f"Notes {step}", notes_txt=str(step))
        status, output = run_check()
        now = checked(output)
        expect(len(now) == 1, f"main, notes {step}: one source of the slice is parsed", output)
        seen += sorted(now)
        expect((status == 1) == ("b.cpp" in now) and (status == 0 or fails_on(output, "b.cpp")),
               f"main, notes {step}: the check fails exactly when its slice holds b.cpp", output)
    expect(sorted(seen) == SOURCES, f"main: four successive commits' slices cover every source (saw {seen})",
           "")

    # The include given, the check passes and names what it parsed.
    commit("b.cpp includes what it uses", b_cpp=SELF_CONTAINED)
    status, output = run_check()
    expect(status == 0 and "b.cpp" in checked(output), "main: the mended source passes", output)

    # On a branch: its commit makes c.cpp need a.cpp, and an uncommitted change d.cpp; only the change's
    # sources are parsed, and both fail.
    git("checkout", "-q", "-b", "topic")
    commit("c.cpp leans on a.cpp", c_cpp=NEEDS_A)
    write("d.cpp", NEEDS_A)
    status, output = run_check()
    expect(status == 1 and fails_on(output, "c.cpp") and fails_on(output, "d.cpp"),
           "branch: the committed and the uncommitted sources that need a neighbour fail", output)
    expect(checked(output) == {"c.cpp", "d.cpp"}, "branch: only the change's sources are parsed", output)

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("The unity check failed on each source that compiles only beside its neighbours, and passed otherwise.")
