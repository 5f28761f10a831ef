"""The README's Python examples: each block after a "<!-- doctest -->" line
runs as a doctest in the source folder, where examples/demo.zip is."""

import doctest
import os
import re
import unittest

import archives

MARKER = "<!-- doctest -->"


def readme_examples():
    with open(os.path.join(archives.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples = []
    for number, line in enumerate(lines):
        if line != MARKER:
            continue
        if number + 1 >= len(lines) or not re.fullmatch(r"```python", lines[number + 1]):
            raise AssertionError("README.md line %d: %s must stand before a ```python block" % (number + 1, MARKER))
        end = lines.index("```", number + 2)
        examples.append((number + 1, "\n".join(lines[number + 2:end]) + "\n"))
    return examples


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


if __name__ == "__main__":
    unittest.main()
