"""The README's Python examples, run in the source folder, where
examples/demo.zip is: each ```python block after a "<!-- doctest -->" line
as a doctest, and each block after a "<!-- doctest command -->" line as
commands: a line "$ python3 ..." runs this Python with those words, and the
lines up to the next command are its output."""

import doctest
import os
import re
import shlex
import subprocess
import sys
import unittest

import archives

MARKER = "<!-- doctest -->"


COMMAND_MARKER = "<!-- doctest command -->"


def readme_examples(marker=MARKER, fence="```python"):
    with open(os.path.join(archives.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples = []
    for number, line in enumerate(lines):
        if line != marker:
            continue
        if number + 1 >= len(lines) or lines[number + 1] != fence:
            raise AssertionError("README.md line %d: %s must stand before a %s block" % (number + 1, marker, fence))
        end = lines.index("```", number + 2)
        examples.append((number + 1, "\n".join(lines[number + 2:end]) + "\n"))
    return examples


def commands(text):
    """(words, expected output) of each command of a block."""
    found = []
    for line in text.splitlines(True):
        if line.startswith("$ "):
            words = shlex.split(line[2:])
            if words[0] != "python3":
                raise AssertionError("README.md: a checked command runs python3: " + line)
            found.append(([sys.executable] + words[1:], []))
        elif found:
            found[-1][1].append(line)
    return [(words, "".join(out)) for words, out in found]


class ReadmeTest(unittest.TestCase):
    def test_python_examples(self):
        examples = readme_examples()
        self.assertTrue(examples, "the README shows no checked Python example")
        here = os.getcwd()
        os.chdir(archives.SOURCE_DIR)
        try:
            for line, text in examples:
                with self.subTest(line=line):
                    test = doctest.DocTestParser().get_doctest(text, {}, "README.md", "README.md", line)
                    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
                    output = []
                    runner.run(test, out=output.append)
                    self.assertEqual(runner.failures, 0, "".join(output))
        finally:
            os.chdir(here)

    def test_commands(self):
        examples = readme_examples(COMMAND_MARKER, "```")
        self.assertTrue(examples, "the README shows no checked command")
        for line, text in examples:
            for words, expected in commands(text):
                with self.subTest(line=line, command=" ".join(words[1:])):
                    done = subprocess.run(words, cwd=archives.SOURCE_DIR, stdout=subprocess.PIPE,
                                          universal_newlines=True, check=False)
                    self.assertEqual(done.stdout, expected)


if __name__ == "__main__":
    unittest.main()
