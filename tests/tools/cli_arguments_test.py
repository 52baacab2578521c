"""The tarvex command's own errors: bad arguments are refused, with the
argument named and exit status 2, before anything is sent."""

import os
import socket
import tempfile
import unittest

from tarvex_fixtures import run_tarvex

SEND = ["send", "--smtp", "127.0.0.1:9", "--from", "a@example.com", "--to", "b@example.com"]
RECEIVE = ["receive", "--pop", "127.0.0.1:9", "--user", "taro"]
SEND_FILE = ["send-file", "--smtp", "127.0.0.1:9", "--from", "a@example.com", "--to", "b@example.com",
             "--subject", "s"]


class ArgumentErrors(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)

    def test_refused_with_the_argument_named(self):
        cases = [
            (["frobnicate"], "tarvex: unknown command frobnicate"),
            (RECEIVE + ["--bogus"], "unknown option --bogus"),
            (RECEIVE + ["--password", "x"], "never taken from the command line"),
            (["receive", "--pop"], "--pop: missing argument"),
            (["receive", "--pop", "--user", "taro"], "--pop: missing argument"),
            (["receive", "--pop", "h"], "--user USER is required"),
            (RECEIVE + ["--list=yes"], "--list: takes no argument"),
            (RECEIVE + ["--user=jiro"], "--user: given more than once"),
            (RECEIVE + ["--text", "0"], "--text: not a message number (1 or more): 0"),
            (RECEIVE + ["--save", "2x"], "--save: not a message number (1 or more): 2x"),
            (RECEIVE + ["--delete", "99999999999"], "--delete: not a message number"),
            (RECEIVE + ["stray"], "unexpected argument stray"),
            (SEND, "--subject TEXT is required"),
            (SEND + ["--subject", "s", "--body", "x", "--body-file", "f"], "give only one of them"),
            (SEND + ["--subject", "s", "--attach", "/nonexistent/file"],
             "--attach: /nonexistent/file: No such file or directory"),
            (SEND + ["--subject", "s", "--body-file", "/nonexistent/body"], "--body-file: cannot read /nonexistent/body"),
            (SEND + ["--subject", "s", "--attach", "/"], "--attach: /: not a regular file"),
            (SEND_FILE, "FILE, the file to send, is missing"),
            (SEND_FILE + ["--pop", "h", "/etc/hostname"], "--pop needs --user USER"),
            (SEND_FILE + ["--user", "u", "/etc/hostname"], "--user needs --pop HOST[:PORT]"),
            (SEND + ["--subject", "絵文字😀"],
             '--subject: the character U+1F600 "😀" (at character 4) cannot be represented in Shift_JIS'),
            (SEND + ["--subject", "s", "--body", "café"], '--body: the character U+00E9 "é"'),
            (SEND_FILE[:5] + ["--to", "한@example.com", "--subject", "s", "/etc/hostname"],
             '--to: the character U+D55C "한"'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run_tarvex(args, self.home.name)
                self.assertEqual(result.code, 2, result)
                self.assertIn(message, result.err, result)
                self.assertEqual(result.out, "", result)

    def test_help_for_every_command(self):
        for command in ["receive", "send", "send-file"]:
            with self.subTest(command=command):
                result = run_tarvex([command, "--help"], self.home.name)
                self.assertEqual(result.code, 0, result)
                self.assertTrue(result.out.startswith("Usage: tarvex " + command + " "), result)

    def test_unrepresentable_subject_is_refused_before_connecting(self):
        # A listening socket that would see the connection if one were made.
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(4)
            listener.setblocking(False)
            port = listener.getsockname()[1]
            for command in (["send", "--body", "x"], ["send-file", "/etc/hostname"]):
                with self.subTest(command=command[0]):
                    result = run_tarvex(command + ["--smtp", "127.0.0.1:%d" % port, "--from", "a@example.com",
                                                   "--to", "b@example.com", "--subject", "Ünïcödé ☃"],
                                        self.home.name)
                    self.assertEqual(result.code, 2, result)
                    self.assertIn("--subject: the character U+00DC", result.err)
                    with self.assertRaises(BlockingIOError):
                        listener.accept()
            self.assertFalse(os.path.exists(os.path.join(self.home.name, "MAILLOG")))

    def test_no_password_without_a_terminal(self):
        result = run_tarvex(RECEIVE, self.home.name)
        self.assertEqual(result.code, 2, result)
        self.assertIn("TARVEX_POP_PASSWORD is not set and there is no terminal", result.err)

    def test_library_that_cannot_be_loaded(self):
        result = run_tarvex(RECEIVE, self.home.name, password="x",
                            extra_env={"TARVEX_LIBRARY": "/nonexistent/libtarvex.so"})
        self.assertEqual(result.code, 3, result)
        self.assertIn("/nonexistent/libtarvex.so: no such file", result.err)


if __name__ == "__main__":
    unittest.main()
