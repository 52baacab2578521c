"""The tarvex command over TLS: pop3s:// and smtp+starttls:// addresses
against the private Dovecot and aiosmtpd with a test authority made here,
--smtp-user with the password from TARVEX_SMTP_PASSWORD, and the refusal to
send credentials over a plaintext address; --oauth2-token-command against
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

from tarvex_fixtures import DOVECOT_SCRIPT, SMTP_SCRIPT, run_tarvex

SMTP_PASSWORD = "s3cret-Smtp"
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
