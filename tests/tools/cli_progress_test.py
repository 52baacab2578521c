"""The tarvex command's progress bar: drawn on a terminal for a transfer that
takes longer than a second, never when the output is piped, nor with
--quiet, nor for a quick transfer. The server is a small POP3 server on
127.0.0.1 that sends one file mail in pieces, as slowly as a test asks."""

import base64
import os
import pty
import random
import re
import select
import socket
import tempfile
import threading
import time
import unittest

from tarvex_fixtures import cli_path, run_tarvex

BAR_START = b"\r\x1b[K"


def file_mail(size):
    content = random.Random(18).randbytes(size)
    encoded = base64.encodebytes(content).replace(b"\n", b"\r\n")
    return (b"Subject: blob\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: application/octet-stream; name=\"blob.bin\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + encoded), content


class TricklingPopServer:
    """Answers USER, PASS, STAT, RETR 1 and QUIT for one mailbox of one
    message, sending the RETR reply in 'pieces' parts 'pause' seconds apart."""

    def __init__(self, message, pieces, pause):
        self.message, self.pieces, self.pause = message, pieces, pause
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.1)  # so that close() is noticed soon
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def close(self):
        self.stopping = True
        self.listener.close()
        self.thread.join(timeout=10)

    def _serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            connection.settimeout(None)
            with connection:
                self._dialogue(connection)

    def _dialogue(self, connection):
        reader = connection.makefile("rb")
        connection.sendall(b"+OK ready\r\n")
        for line in reader:
            command = line.strip().lower()
            if command == b"stat":
                connection.sendall(b"+OK 1 %d\r\n" % len(self.message))
            elif command == b"retr 1":
                reply = b"+OK %d octets\r\n" % len(self.message) + self.message + b".\r\n"
                step = len(reply) // self.pieces + 1
                for at in range(0, len(reply), step):
                    connection.sendall(reply[at:at + step])
                    time.sleep(self.pause)
            elif command == b"quit":
                connection.sendall(b"+OK bye\r\n")
                return
            else:
                connection.sendall(b"+OK\r\n")


def run_on_terminal(argv, home):
    """Runs tarvex on a pseudo-terminal of its own; everything it wrote there."""
    pid, terminal = pty.fork()
    if pid == 0:
        env = dict(os.environ, TARVEX_HOME=home, TARVEX_WINDOW="none", TARVEX_POP_PASSWORD="himitsu")
        os.execve(cli_path(), ["tarvex"] + argv, env)
    seen = b""
    while True:
        if select.select([terminal], [], [], 60)[0]:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:  # the child has gone
                break
            if not chunk:
                break
            seen += chunk
        else:
            break
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return os.waitstatus_to_exitcode(status), seen


class ProgressBar(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)
        self.message, self.content = file_mail(600 * 1024)

    def serve(self, pieces, pause):
        server = TricklingPopServer(self.message, pieces, pause)
        self.addCleanup(server.close)
        return ["receive", "--pop", "127.0.0.1:%d" % server.port, "--user", "taro", "--save", "1"]

    def stored(self):
        with open(os.path.join(self.home.name, "MAIL_TEMP", "blob.bin"), "rb") as stored:
            return stored.read()

    def test_bar_on_a_terminal_for_a_slow_transfer(self):
        code, seen = run_on_terminal(self.serve(pieces=20, pause=0.1), self.home.name)
        text = seen.decode("utf-8")
        self.assertEqual(code, 0, text)
        self.assertEqual(self.stored(), self.content)
        self.assertIn(BAR_START, seen)
        size = len(self.message)
        total = "%.1f KiB" % (size / 1024)
        bars = re.findall(r"\r\x1b\[K(\[[=> ]+\]  [^\r\n]*)", text)
        self.assertTrue(bars, text)
        # Counts against the announced size, then the finished bar is left
        # on a line of its own, above the next status lines.
        self.assertRegex(bars[0], r"^\[=*>? *\]  \d+\.\d KiB / %s +\d+%%  [\d.]+ [KM]iB/s  \d+:\d\d left$"
                         % re.escape(total))
        self.assertRegex(bars[-1], r"^\[=+\]  %s / %s  100%%  [\d.]+ [KM]iB/s  \d+:\d\d total$"
                         % (re.escape(total), re.escape(total)))
        self.assertRegex(text, r"100%[^\r\n]*total\r?\n")
        self.assertIn("saved No.1", text)

    def test_no_bar(self):
        cases = [
            ("quick transfer on a terminal", dict(pieces=1, pause=0), [], True),
            ("--quiet on a terminal", dict(pieces=20, pause=0.1), ["--quiet"], True),
            ("piped output", dict(pieces=20, pause=0.1), [], False),
        ]
        for name, server, extra, on_terminal in cases:
            with self.subTest(name):
                argv = self.serve(**server) + extra
                if on_terminal:
                    code, seen = run_on_terminal(argv, self.home.name)
                    output = seen
                else:
                    result = run_tarvex(argv, self.home.name, password="himitsu")
                    code, output = result.code, result.out_bytes + result.err_bytes
                self.assertEqual(code, 0, output)
                self.assertEqual(self.stored(), self.content)
                self.assertNotIn(b"\x1b", output)
                self.assertNotIn(b"KiB", output)


if __name__ == "__main__":
    unittest.main()
