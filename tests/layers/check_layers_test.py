# scripts/check-layers on small trees: the tree in good/ passes, and each
# case below (good/ with a few includes added) fails with the file, the line
# and the include named.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("TARVEX_SOURCE_DIR", os.path.join(HERE, "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "scripts", "check-layers")
GOOD = os.path.join(HERE, "good")

# name, {file: lines appended to it (a new file if good/ has none)},
# [(file, the include, what the report says about it)]; a file of None
# means the report names no single include (a cycle).
CASES = [
    ("upward include", {"src/mime/MimePart.cpp": ['#include "pop3/PopClient.h"']},
     [("src/mime/MimePart.cpp", '#include "pop3/PopClient.h"', "mime may not include pop3, a layer above it")]),
    ("the public header below the exports", {"src/pop3/PopClient.h": ['#include "tarvex.h"']},
     [("src/pop3/PopClient.h", '#include "tarvex.h"', "pop3 may not include api, a layer above it")]),
    ("peers of one row", {"src/net/Channel.h": ['#include "ui/DlgMsg.h"']},
     [("src/net/Channel.h", '#include "ui/DlgMsg.h"', "net may not include its peer ui")]),
    ("the platform's base part includes its io part",
     {"src/platform/posix/FileSystem.cpp": ['#include "platform/MessageLoop.h"']},
     [("src/platform/posix/FileSystem.cpp", '#include "platform/MessageLoop.h"',
       "platform may not include platform-io, a layer above it")]),
    ("mime on the message loop", {"src/mime/MimePart.h": ['#include "platform/MessageLoop.h"']},
     [("src/mime/MimePart.h", '#include "platform/MessageLoop.h"', "mime may not include platform-io")]),
    ("the window module linked in", {"src/ui/gtk/Window.h": ["// The window's entry.", "#pragma once"],
                                     "src/api/Exports.cpp": ['#include "ui/gtk/Window.h"']},
     [("src/api/Exports.cpp", '#include "ui/gtk/Window.h"', "nothing outside ui/gtk includes it")]),
    ("windows.h in mime", {"src/mime/MimePart.h": ["#include <windows.h>"]},
     [("src/mime/MimePart.h", "#include <windows.h>", "an operating-system or library header")]),
    ("GLib in the window model", {"src/ui/DlgMsg.h": ["#include <glib.h>"]},
     [("src/ui/DlgMsg.h", "#include <glib.h>", "an operating-system or library header")]),
    ("OpenSSL in a portable platform header", {"src/platform/FileSystem.h": ["#include <openssl/ssl.h>"]},
     [("src/platform/FileSystem.h", "#include <openssl/ssl.h>", "an operating-system or library header")]),
    ("an include of no file", {"src/codec/Base64.h": ['#include "codec/Missing.h"']},
     [("src/codec/Base64.h", '#include "codec/Missing.h"', "no such file")]),
    ("a cycle of two headers", {"src/net/Socket.h": ["// The socket under the channel.", "#pragma once",
                                                     '#include "net/Channel.h"'],
                                "src/net/Channel.h": ['#include "net/Socket.h"']},
     [(None, None, "include cycle among src/net/Channel.h, src/net/Socket.h")]),
    ("a cycle of three headers", {
        "src/common/Text.h": ['#include "common/Words.h"'],
        "src/common/Words.h": ["// Words of the text.", "#pragma once", '#include "common/Letters.h"'],
        "src/common/Letters.h": ["// Letters of the words.", "#pragma once", '#include "common/Text.h"']},
     [(None, None, "include cycle among src/common/Letters.h, src/common/Text.h, src/common/Words.h")]),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def test_good_tree_passes(self):
        result = run_check(GOOD)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count("\n"), 1, result.stdout)

    def test_each_offence_is_reported_where_it_is(self):
        for name, additions, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                root = os.path.join(work, "tree")
                shutil.copytree(GOOD, root)
                for relative, lines in additions.items():
                    with open(os.path.join(root, relative), "a", encoding="utf-8") as f:
                        f.write("\n".join(lines) + "\n")
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                reported = result.stdout.splitlines()
                self.assertEqual(len(reported), len(expected), result.stdout)
                for relative, include, why in expected:
                    if relative is None:
                        self.assertTrue(any(why in line for line in reported), result.stdout)
                        continue
                    with open(os.path.join(root, relative), encoding="utf-8") as f:
                        number = f.read().splitlines().index(include) + 1
                    prefix = f"{relative}:{number}: {include}: "
                    self.assertTrue(any(line.startswith(prefix) and why in line for line in reported),
                                    f"{prefix}{why} not in\n{result.stdout}")


if __name__ == "__main__":
    unittest.main()
