"""The tarvex command over TLS: pop3s:// and smtp+starttls:// addresses
against the private Dovecot and aiosmtpd with a test authority made here,
--smtp-user with the password from TARVEX_SMTP_PASSWORD, the refusal to
send credentials over a plaintext address, and no password in the command's
output or the log, however it was given; --oauth2-token-command against
Dovecot's oauth2 passdb (an introspection endpoint run here), and SCRAM-SHA-256
without any option."""

import http.server
import os
import selectors
import shutil
import subprocess
import tempfile
import threading
import unittest

from tarvex_fixtures import DOVECOT_SCRIPT, SMTP_SCRIPT, run_tarvex, run_tarvex_on_terminal

SMTP_PASSWORD = "s3cret-Smtp"
POP_MARKER = "Marker-Cli-9d2f6a41"  # the password of the POP3 user alice
TOKEN = "tok-MARKER-0123456789"


class Introspection(http.server.BaseHTTPRequestHandler):
    """Dovecot's oauth2 passdb POSTs "token=..."; TOKEN is taro's."""

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        active = ("token=" + TOKEN).encode() in body
        reply = b'{"active":true,"username":"taro"}' if active else b'{"active":false}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def openssl(*args):
    subprocess.run(["/usr/bin/openssl", *args], check=True, capture_output=True, timeout=60)


def make_certificates(folder):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/ca.key", "-out",
            folder + "/ca.pem", "-days", "2", "-subj", "/CN=tarvex cli test ca")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/server.key", "-out",
            folder + "/server.csr", "-subj", "/CN=localhost")
    with open(folder + "/ext", "w") as out:
        out.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", folder + "/server.csr", "-CA", folder + "/ca.pem", "-CAkey", folder + "/ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", folder + "/ext", "-out", folder + "/server.pem")
    os.chmod(folder + "/server.key", 0o644)


def start_smtp(folder, cert, key):
    server = subprocess.Popen(["/usr/bin/python3", SMTP_SCRIPT, "--spool", folder + "/spool", "--user", "taro",
                               "--password", SMTP_PASSWORD, "--require-auth", "--tls-cert", cert,
                               "--tls-key", key],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    fields, pending = {}, b""
    selector = selectors.DefaultSelector()
    selector.register(server.stdout.fileno(), selectors.EVENT_READ)
    while "PID" not in fields:
        if not selector.select(timeout=30):
            raise RuntimeError("the SMTP test server did not start in time")
        chunk = os.read(server.stdout.fileno(), 4096)
        if not chunk:
            raise RuntimeError("the SMTP test server ended")
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            name, _, value = line.decode().strip().partition(" ")
            fields[name] = int(value)
    selector.close()
    return server, fields["PORT"]


class OverTls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarvex-cli-tls-")
        os.chmod(cls.folder, 0o755)
        make_certificates(cls.folder)
        cls.introspection = http.server.HTTPServer(("127.0.0.1", 0), Introspection)
        threading.Thread(target=cls.introspection.serve_forever, daemon=True).start()
        env = dict(os.environ, DOVECOT_TLS_CERT=cls.folder + "/server.pem",
                   DOVECOT_TLS_KEY=cls.folder + "/server.key", DOVECOT_TLS_REQUIRED="1",
                   DOVECOT_OAUTH2_URL="http://127.0.0.1:%d/" % cls.introspection.server_port)
        dovecot = cls.folder + "/dovecot"
        started = subprocess.run([DOVECOT_SCRIPT, "start", dovecot], env=env, capture_output=True, text=True,
                                 timeout=60, check=True)
        cls.pop_port, cls.dovecot_pid, cls.pops_port = (int(v) for v in started.stdout.split())
        subprocess.run([DOVECOT_SCRIPT, "adduser", dovecot, "taro", "himitsu"], check=True, timeout=30)
        subprocess.run([DOVECOT_SCRIPT, "adduser", dovecot, "alice", POP_MARKER], check=True, timeout=30)
        cls.smtp, cls.smtp_port = start_smtp(cls.folder, cls.folder + "/server.pem", cls.folder + "/server.key")

    @classmethod
    def tearDownClass(cls):
        cls.smtp.terminate()
        cls.smtp.wait(timeout=10)
        cls.smtp.stdout.close()
        subprocess.run([DOVECOT_SCRIPT, "stop", cls.folder + "/dovecot"], timeout=60)
        cls.introspection.shutdown()
        cls.introspection.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)

    def tarvex(self, *args, **env):
        extra = {"TARVEX_CA_FILE": self.folder + "/ca.pem"}
        extra.update(env)
        return run_tarvex(list(args), self.home.name, password="himitsu", extra_env=extra)

    def send(self, smtp, *args, **env):
        return self.tarvex("send", "--smtp", smtp, "--from", "hanako@example.com", "--to", "taro@example.com",
                           "--subject", "tls", "--body", "over tls", *args, **env)

    def test_send_with_login_then_receive_over_tls(self):
        sent = self.send("smtp+starttls://localhost:%d" % self.smtp_port, "--smtp-user", "taro",
                         TARVEX_SMTP_PASSWORD=SMTP_PASSWORD)
        self.assertEqual(sent.code, 0, sent)
        self.assertNotIn(SMTP_PASSWORD, sent.out + sent.err)
        with open(os.path.join(self.folder, "spool", "1.envelope")) as envelope:
            self.assertIn("login\ttaro\n", envelope.read())

        got = self.tarvex("receive", "--pop", "pop3s://localhost:%d" % self.pops_port, "--user", "taro", "--list")
        self.assertEqual(got.code, 0, got)
        self.assertIn("messages: 0", got.out)
        self.assertRegex(got.err, r"ログイン\[pop3s://localhost:\d+\]\.\.\.")

    def test_untrusted_certificate_fails_with_its_reason(self):
        got = self.tarvex("receive", "--pop", "pop3+starttls://localhost:%d" % self.pop_port, "--user", "taro",
                          "--list", TARVEX_CA_FILE="")
        self.assertEqual(got.code, 1, got)
        self.assertIn("TLS接続失敗[証明書を確認できません]", got.err)

    def test_smtp_user_over_a_plaintext_address_is_refused(self):
        sent = self.send("127.0.0.1:%d" % self.smtp_port, "--smtp-user", "taro", TARVEX_SMTP_PASSWORD=SMTP_PASSWORD)
        self.assertEqual(sent.code, 1, sent)
        self.assertIn("SMTP認証は暗号化された接続でのみ行います", sent.err)
        self.assertNotIn(SMTP_PASSWORD, sent.out + sent.err)

    def test_no_password_in_the_output_or_the_log(self):
        pops = "localhost:%d" % self.pops_port
        smtp = "localhost:%d" % self.smtp_port
        pop_user_info = "pop3s://alice:%s@%s" % (POP_MARKER, pops)
        smtp_user_info = "smtp+starttls://taro:%s@%s" % (SMTP_PASSWORD, smtp)
        mail = ["--from", "hanako@example.com", "--to", "taro@example.com", "--subject", "s"]
        receive = ["receive", "--user", "alice", "--list"]
        send = ["send", *mail, "--body", "b"]
        send_file = ["send-file", *mail, "--pop", "pop3s://" + pops, "--user", "alice"]
        smtp_login = ["--smtp", "smtp+starttls://" + smtp, "--smtp-user", "taro"]
        pop_env = {"TARVEX_POP_PASSWORD": POP_MARKER}
        smtp_env = {"TARVEX_SMTP_PASSWORD": SMTP_PASSWORD}
        # (what, arguments, environment, exit status, secrets, what stderr shows all the same)
        rows = [
            ("POP3 password", receive + ["--pop", "pop3s://" + pops], pop_env, 0, [POP_MARKER], "ログイン["),
            ("POP3 password refused", receive + ["--pop", "pop3s://" + pops],
             {"TARVEX_POP_PASSWORD": POP_MARKER + "x"}, 1, [POP_MARKER], "POPパスワードエラー"),
            ("POP3 address user-info", receive + ["--pop", pop_user_info], {"TARVEX_POP_PASSWORD": "other"}, 1,
             [POP_MARKER], "login to pop3s://alice:***@%s failed" % pops),
            ("SMTP password", send + smtp_login, smtp_env, 0, [SMTP_PASSWORD], "SMTP 送信完了"),
            ("SMTP password refused", send + smtp_login, {"TARVEX_SMTP_PASSWORD": SMTP_PASSWORD + "x"}, 1,
             [SMTP_PASSWORD], "SMTP認証失敗"),
            ("SMTP address user-info", send + ["--smtp", smtp_user_info], {}, 1, [SMTP_PASSWORD],
             "cannot connect to smtp+starttls://taro:***@%s" % smtp),
            ("send-file passwords", send_file + smtp_login + ["@FILE@"], dict(pop_env, **smtp_env), 0,
             [POP_MARKER, SMTP_PASSWORD], "POP 認証完了"),
            ("send-file POP3 address user-info",
             ["send-file", *mail, "--smtp", "smtp+starttls://" + smtp, "--pop", pop_user_info, "--user", "alice",
              "@FILE@"], {"TARVEX_POP_PASSWORD": "other"}, 1, [POP_MARKER],
             "POP ログイン中...[pop3s://alice:***@%s]" % pops),
            ("password not Shift_JIS", receive + ["--pop", "pop3s://" + pops],
             {"TARVEX_POP_PASSWORD": "ä" + POP_MARKER}, 2, ["ä", POP_MARKER], "cannot be represented"),
            ("address password not Shift_JIS", receive + ["--pop", "pop3s://alice:ä%s@%s" % (POP_MARKER, pops)],
             pop_env, 2, ["ä", POP_MARKER], "cannot be represented"),
            ("password as a short option", receive + ["--pop", "pop3s://" + pops, "-p" + POP_MARKER], pop_env, 2,
             [POP_MARKER], "unknown option -p"),
        ]
        for what, argv, env, code, secrets, shown in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as home:
                report = os.path.join(home, "report.txt")
                with open(report, "w") as out:
                    out.write("the report\n")
                argv = [report if arg == "@FILE@" else arg for arg in argv]
                extra = {"TARVEX_CA_FILE": self.folder + "/ca.pem", "TARVEX_DEBUG": "1"}
                extra.update(env)
                result = run_tarvex(argv, home, extra_env=extra)
                log = b""
                for folder, _, files in os.walk(os.path.join(home, "MAILLOG")):
                    for name in files:
                        with open(os.path.join(folder, name), "rb") as records:
                            log += records.read()
                if code != 2:
                    self.assertTrue(log, "no log records")
                for sink, text in (("stdout", result.out_bytes), ("stderr", result.err_bytes), ("MAILLOG", log)):
                    for secret in secrets:
                        self.assertNotIn(secret.encode("utf-8"), text, "%s holds %s:\n%r" % (sink, secret, result))
                self.assertEqual(result.code, code, result)
                self.assertIn(shown, result.err)

    def test_prompt_shows_an_address_without_its_password(self):
        address = "pop3s://alice:%s@localhost:%d" % (POP_MARKER, self.pops_port)
        code, text = run_tarvex_on_terminal(["receive", "--pop", address, "--user", "alice"], self.home.name,
                                            b"other", "終了...".encode(),
                                            {"TARVEX_CA_FILE": self.folder + "/ca.pem"})
        self.assertEqual(code, 1, text)
        self.assertIn("POP3 password for alice at pop3s://alice:***@localhost:%d: " % self.pops_port, text)
        self.assertNotIn(POP_MARKER, text)

    def test_token_from_a_command_and_scram_without_an_option(self):
        got = self.tarvex("receive", "--pop", "pop3s://localhost:%d" % self.pops_port, "--user", "taro", "--list",
                          "--oauth2-token-command", "printf %s" % TOKEN)
        self.assertEqual(got.code, 0, got)
        self.assertNotIn(TOKEN, got.out + got.err)
        refused = self.tarvex("receive", "--pop", "pop3s://localhost:%d" % self.pops_port, "--user", "taro",
                              "--oauth2-token-command", "printf expired-MARKER")
        self.assertEqual(refused.code, 1, refused)
        self.assertIn("OAuth2認証失敗[", refused.err)
        self.assertNotIn("expired-MARKER", refused.out + refused.err)
        failing = self.tarvex("receive", "--pop", "pop3s://localhost:%d" % self.pops_port, "--user", "taro",
                              "--oauth2-token-command", "sh -c 'printf leaked-MARKER; exit 1'")
        self.assertEqual(failing.code, 2, failing)
        self.assertNotIn("leaked-MARKER", failing.out + failing.err)

        scram = self.tarvex("receive", "--pop", "pop3+starttls://localhost:%d" % self.pop_port, "--user", "taro")
        self.assertEqual(scram.code, 0, scram)
        with open(os.path.join(self.folder, "dovecot", "dovecot.log"), errors="replace") as log:
            text = log.read()
        self.assertIn("user=<taro>, method=OAUTHBEARER", text)
        self.assertIn("user=<taro>, method=SCRAM-SHA-256", text)


if __name__ == "__main__":
    unittest.main()
