"""The example hosts in examples/ run against a real Dovecot, so that they
keep working."""

import os
import sys
import tempfile
import unittest

from tarvex_fixtures import SOURCE_DIR, MailServers, run_program

MESSAGES = [
    b"From: hanako@example.com\nTo: taro@example.com\nSubject: First\n\nHello\n",
    b"From: hanako@example.com\nTo: taro@example.com\nSubject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=\n\nJIS\n",
]


class ExampleHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers()
        cls.servers.__enter__()
        for index, message in enumerate(MESSAGES):
            name = os.path.join(cls.servers.maildir, "new", "%d.example" % index)
            with open(name, "wb") as out:
                out.write(message)
            os.chown(name, *(lambda st: (st.st_uid, st.st_gid))(os.stat(cls.servers.maildir)))

    @classmethod
    def tearDownClass(cls):
        cls.servers.__exit__(None, None, None)

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)

    def check_receive(self, argv, password="himitsu", expected_code=0):
        # The Python host finds the library through TARVEX_LIBRARY.
        env = {"TARVEX_LIBRARY": os.environ["TARVEX_SHARED_LIBRARY"]}
        preload = os.environ.get("TARVEX_TEST_PRELOAD")
        if preload and argv[0] == sys.executable:
            # A sanitized library in an uninstrumented interpreter: the
            # runtime must come first, and the interpreter's own memory kept
            # at exit is no leak of ours.
            env["LD_PRELOAD"] = preload
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"  # the last setting wins
        result = run_program(argv + [self.servers.pop, self.servers.user], self.home.name, password=password,
                             extra_env=env)
        self.assertEqual(result.code, expected_code, result)
        return result

    def test_hosts_list_the_subjects(self):
        # Both hosts take the decoded subject and print it in UTF-8.
        hosts = {
            "c": ([os.environ["TARVEX_C_RECEIVE"]], "utf-8"),
            "python": ([sys.executable, os.path.join(SOURCE_DIR, "examples", "python_receive.py")], "utf-8"),
        }
        for name, (argv, encoding) in hosts.items():
            with self.subTest(host=name):
                result = self.check_receive(argv)
                self.assertEqual(result.out_bytes, "messages: 2\n1: First\n2: 日本\n".encode("utf-8"))
                # Status lines arrive through the listener.
                self.assertIn("ログイン[127.0.0.1:".encode(encoding), result.err_bytes)

    def test_hosts_report_a_failed_login(self):
        for argv in ([os.environ["TARVEX_C_RECEIVE"]],
                     [sys.executable, os.path.join(SOURCE_DIR, "examples", "python_receive.py")]):
            with self.subTest(host=argv[-1]):
                result = self.check_receive(argv, password="wrong", expected_code=1)
                self.assertIn(b"login failed", result.err_bytes)


if __name__ == "__main__":
    unittest.main()
