"""The Doxygen input filter on small headers: which comments become documentation."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from doxygen_filter import filter_header  # noqa: E402

CASES = [
    ("a comment above a declaration documents it",
     "// Doc.\nint f();", "/// Doc.\nint f();"),
    ("a blank line keeps a heading from what follows",
     "// Heading.\n\nint f();", None),
    ("after a member on its line",
     "struct S {\n  int x;  // why\n};", "struct S {\n  int x;  ///< why\n};"),
    ("the brace closing a namespace names it, no more",
     "namespace a {\nint x;\n}  // namespace a", None),
    ("inside a function body, comments stay plain",
     "inline int f() {\n  // step\n  int y = 1;  // one\n  return y;\n}", None),
    ("in a class, above a member",
     "class A {\n public:\n  // Doc.\n  int x() const;\n};", "class A {\n public:\n  /// Doc.\n  int x() const;\n};"),
    ("a // inside a string is no comment",
     'const char* s = "a//b";  // c', 'const char* s = "a//b";  ///< c'),
    ("the file's opening comment describes the file",
     "#pragma once\n// File.\n// More.\n\n#include <x>", "#pragma once\n/// \\file\n/// File.\n/// More.\n\n#include <x>"),
    ("a C block comment above a declaration",
     "/* Doc,\n * more. */\nint f(void);", "/** Doc,\n * more. */\nint f(void);"),
    ("enumerators, the last without its comma",
     "enum E {\n  A = 1, /* a */\n  B = 2 /* b */\n};", "enum E {\n  A = 1, /**< a */\n  B = 2 /**< b */\n};"),
    ("a macro between a function's comment and the function goes above the comment",
     "// Doc.\n#define L (-1)\nint f(int level);", "#define L (-1)\n/// Doc.\nint f(int level);"),
    ("a macro's own comment stays its own",
     "// Doc.\n#define L (-1)\n\nint f(int level);", "/// Doc.\n#define L (-1)\n\nint f(int level);"),
    ("a comment already Doxygen's is left as it is",
     "/// Doc.\nint f();", None),
    ("a comment inside a lambda or initialiser body at scope level stays plain",
     "inline const int t[] = {\n  // one\n  1,\n};", None),
]


class FilterTest(unittest.TestCase):
    def test_cases(self):
        for what, source, expected in CASES:
            with self.subTest(what):
                # The file's own comment is taken first: each case starts with a declaration.
                head = "#pragma once\nint first;\n"
                want = source if expected is None else expected
                if source.startswith("#pragma once"):
                    self.assertEqual(filter_header(source), want)
                else:
                    self.assertEqual(filter_header(head + source), head + want)


if __name__ == "__main__":
    unittest.main()
