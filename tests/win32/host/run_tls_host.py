#!/usr/bin/python3
"""Runs tests/win32/host/tls_host.c under Wine against TLS servers on the
Linux side, with a test authority made here: every job over each secure
scheme (Dovecot with ssl = required, aiosmtpd with AUTH only over TLS,
delivering into Dovecot's mailbox), then the failures: an authority that
signed nothing, a certificate for another host, an expired one (each from a
real Dovecot and aiosmtpd), an unreadable CA file, and scripted servers for
what real ones never do (a handshake cut short, a reply injected before the
handshake, plaintext on a TLS port). Each failure is 0 with its status line.

  run_tls_host.py --wine WINE --host tls_host.exe --dll tarvex.dll
"""

import argparse
import email
import email.policy
import os
import shutil
import random
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from tarvex_fixtures import DOVECOT_SCRIPT, SMTP_SCRIPT  # noqa: E402

USER, POP_PASSWORD, SMTP_PASSWORD = "taro", "himitsu", "s3cret-Smtp"
# Large enough for many records each way.
FILE = bytes(range(256)) * 1600 + b"\r\n.\r\n"
ATTACHMENT = "添付の中身\r\n".encode("cp932")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def openssl(*args):
    subprocess.run(["/usr/bin/openssl", *args], check=True, capture_output=True, timeout=60)


def make_certificates(d):
    for name in ("ca", "otherca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/%s.key" % name, "-out",
                d + "/%s.pem" % name, "-days", "2", "-subj", "/CN=tarvex windows test " + name)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out", d + "/server.csr",
            "-subj", "/CN=localhost")
    with open(d + "/good.ext", "w") as out:
        out.write("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    with open(d + "/wrong.ext", "w") as out:
        out.write("subjectAltName=DNS:other.example\n")
    for name, ext, days in (("good", "good.ext", "2"), ("wrong", "wrong.ext", "2"), ("expired", "good.ext", "-1")):
        openssl("x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                "-CAcreateserial", "-days", days, "-extfile", d + "/" + ext, "-out", d + "/%s.pem" % name)
    for f in os.listdir(d):
        os.chmod(os.path.join(d, f), 0o644)


class Servers:
    """The Dovecots and aiosmtpd processes started, stopped by PID."""

    def __init__(self, folder):
        self.folder = folder
        self.dovecots = []
        self.smtps = []

    def dovecot(self, name, cert, key):
        d = os.path.join(self.folder, "dovecot-" + name)
        env = dict(os.environ, DOVECOT_TLS_CERT=cert, DOVECOT_TLS_KEY=key, DOVECOT_TLS_REQUIRED="1")
        started = subprocess.run([DOVECOT_SCRIPT, "start", d], env=env, capture_output=True, text=True, timeout=60,
                                 check=True)
        self.dovecots.append(d)
        port, _, tls_port = started.stdout.split()
        subprocess.run([DOVECOT_SCRIPT, "adduser", d, USER, POP_PASSWORD], check=True, timeout=30)
        return int(port), int(tls_port), os.path.join(d, "mail", USER, "Maildir")

    def smtp(self, name, cert, key, implicit, login_only=False, maildir=None):
        spool = os.path.join(self.folder, "spool-" + name)
        argv = ["/usr/bin/python3", SMTP_SCRIPT, "--spool", spool, "--user", USER, "--password", SMTP_PASSWORD,
                "--require-auth", "--tls-cert", cert, "--tls-key", key]
        if implicit:
            argv.append("--implicit-tls")
        if login_only:
            argv += ["--login-only", "--usual-prompts"]
        if maildir:
            argv += ["--maildir", maildir]
        server = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.smtps.append(server)
        fields = {}
        while "PID" not in fields:
            line = server.stdout.readline()
            if not line:
                raise RuntimeError("the SMTP test server ended")
            key_, _, value = line.decode().strip().partition(" ")
            fields[key_] = int(value)
        return fields["PORT"], spool

    def stop(self):
        for server in self.smtps:
            server.terminate()
            server.wait(timeout=10)
            server.stdout.close()
        for d in self.dovecots:
            subprocess.run([DOVECOT_SCRIPT, "stop", d], timeout=60)


class Scripted(threading.Thread):
    """A one-connection server on 127.0.0.1 that plays its steps: b">bytes"
    sends, "<" reads a line, b"*" reads what the client sends (its TLS
    greeting), "." closes; after the last step it waits for the client to
    close."""

    def __init__(self, steps):
        super().__init__(daemon=True)
        self.steps = steps
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]
        self.received = b""
        self.start()

    def run(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.settimeout(30)
        try:
            for step in self.steps:
                if step == ".":
                    conn.close()
                    return
                if step == "<":
                    lines = self.received.count(b"\n")
                    while self.received.count(b"\n") == lines:
                        chunk = conn.recv(1)
                        if not chunk:
                            return
                        self.received += chunk
                elif step == b"*":
                    self.received += conn.recv(4096)
                else:
                    conn.sendall(step[1:])
            while conn.recv(4096):
                pass
        except OSError:
            pass
        finally:
            conn.close()
            self.listener.close()


class DrippingPop3s(threading.Thread):
    """A pop3s server with one mail that hands its bytes to TCP in pieces:
    the greeting's records 1 to 7 bytes at a time, the mail in pieces of
    1 to 3000 bytes, one record per line (so a read holds records cut
    anywhere, and several at once), and a close_notify after QUIT."""

    def __init__(self, cert, key, mail):
        super().__init__(daemon=True)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.mail = mail
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]
        self.commands = []
        self.start()

    def send(self, conn, largest, pause):
        data = self.outgoing.read()
        while data:
            n = random.randint(1, largest)
            conn.sendall(data[:n])
            data = data[n:]
            if pause:
                time.sleep(0.001)

    def run(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.settimeout(30)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = self.context.wrap_bio(incoming, self.outgoing, server_side=True)
        try:
            while True:
                try:
                    tls.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    self.send(conn, 7, True)
                    data = conn.recv(65536)
                    if not data:
                        return
                    incoming.write(data)
            tls.write(b"+OK ready\r\n")
            self.send(conn, 7, True)
            pending = b""
            while True:
                while b"\r\n" not in pending:
                    try:
                        pending += tls.read(65536)
                    except ssl.SSLWantReadError:
                        data = conn.recv(65536)
                        if not data:
                            return
                        incoming.write(data)
                line, pending = pending.split(b"\r\n", 1)
                command = line.split(b" ")[0].upper()
                self.commands.append(command)
                if command == b"STAT":
                    tls.write(b"+OK 1 %d\r\n" % len(self.mail))
                elif command == b"RETR":
                    tls.write(b"+OK %d octets\r\n" % len(self.mail))
                    for mail_line in self.mail.split(b"\r\n")[:-1]:
                        tls.write(mail_line + b"\r\n")
                    tls.write(b".\r\n")
                    self.send(conn, 3000, False)
                    continue
                elif command == b"CAPA":
                    # No capabilities: the client logs in with USER and PASS.
                    tls.write(b"-ERR no capabilities\r\n")
                elif command == b"QUIT":
                    tls.write(b"+OK bye\r\n")
                    try:
                        tls.unwrap()
                    except ssl.SSLError:
                        pass
                    self.send(conn, 7, False)
                    return
                else:
                    tls.write(b"+OK\r\n")
                self.send(conn, 7, True)
        except OSError:
            pass
        finally:
            conn.close()
            self.listener.close()


class RenegotiatingPop3s(threading.Thread):
    """openssl s_server as a pop3s server (TLS 1.2) that answers USER with
    a request for a new handshake followed by "+OK": a client that went on
    would send PASS next."""

    def __init__(self, cert, key):
        super().__init__(daemon=True)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.server = subprocess.Popen(
            ["/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:%d" % self.port, "-cert", cert, "-key", key,
             "-no_tls1_3", "-naccept", "1", "-crlf"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.seen = b""
        self.listening = threading.Event()
        self.start()
        self.listening.wait(30)

    def say(self, text):
        self.server.stdin.write(text)
        self.server.stdin.flush()

    def run(self):
        for line in self.server.stdout:
            self.seen += line
            if line.startswith(b"ACCEPT"):
                self.listening.set()
            elif line.startswith(b"CIPHER is"):
                self.say(b"+OK ready\n")
            elif line.lower().startswith(b"capa"):
                self.say(b"-ERR no capabilities\n")
            elif line.lower().startswith(b"user "):
                # "r" at the start of a line asks for the new handshake.
                self.say(b"r\n+OK fine\n")

    def stop(self):
        self.server.kill()
        self.server.wait()
        self.join(10)
        self.server.stdin.close()
        self.server.stdout.close()


def run_host(args, home, env, *calls):
    """The calls' results: a list of (call name, status lines without
    their time, result: an int or bytes)."""
    environment = dict(os.environ, TARVEX_HOME=windows_path(home), TARVEX_WINDOW="none", **env)
    environment.setdefault("WINEDEBUG", "-all")
    argv = [args.wine, args.host, windows_path(args.dll)] + [str(c) for c in calls]
    result = subprocess.run(argv, env=environment, capture_output=True, timeout=600)
    output = result.stdout.decode("cp932", "replace")
    print(output)
    if result.returncode != 0:
        raise AssertionError("tls_host ended with %d" % result.returncode)
    calls_seen = []
    for line in output.splitlines():
        if line.startswith("call "):
            calls_seen.append([line[5:], [], None])
        elif line.startswith("| "):
            calls_seen[-1][1].append(line[2:].split(" ", 1)[1] if " " in line[2:] else "")
        elif line.startswith("= x"):
            calls_seen[-1][2] = bytes.fromhex(line[3:])
        elif line.startswith("= "):
            calls_seen[-1][2] = int(line[2:])
    return calls_seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--dll", required=True)
    args = parser.parse_args()
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAILED:", what)

    work = tempfile.mkdtemp(prefix="tarvex-win32-tls-")
    os.chmod(work, 0o755)
    certs = os.path.join(work, "certs")
    os.makedirs(certs)
    home = os.path.join(work, "base")
    os.makedirs(home)
    servers = Servers(work)
    try:
        make_certificates(certs)
        key = certs + "/server.key"
        good, wrong, expired = (certs + "/%s.pem" % n for n in ("good", "wrong", "expired"))
        pop_port, pops_port, maildir = servers.dovecot("good", good, key)
        smtps_port, smtps_spool = servers.smtp("smtps", good, key, True, maildir=maildir)
        starttls_port, starttls_spool = servers.smtp("starttls", good, key, False, login_only=True, maildir=maildir)
        sent_file = os.path.join(work, "report.bin")
        with open(sent_file, "wb") as out:
            out.write(FILE)
        attachment = os.path.join(work, "資料.txt")
        with open(attachment, "wb") as out:
            out.write(ATTACHMENT)
        ca = {"TARVEX_CA_FILE": windows_path(certs + "/ca.pem")}
        sender, recipient = "hanako@example.com", USER + "@example.com"
        smtps = "smtps://localhost:%d" % smtps_port
        starttls = "smtp+starttls://127.0.0.1:%d" % starttls_port
        pops = "pop3s://localhost:%d" % pops_port
        pop_starttls = "pop3+starttls://127.0.0.1:%d" % pop_port

        # Every job over each scheme: sending with a login (PLAIN over
        # smtps, LOGIN over STARTTLS), files with POP before SMTP over the
        # other POP3 scheme, then receiving over both.
        calls = run_host(
            args, home, ca,
            "cred", USER, SMTP_PASSWORD,
            "smtp", smtps, "send", sender, recipient, "件名 smtps", "本文 smtps", windows_path(attachment), "smtpend",
            "smtp", starttls, "send", sender, recipient, "件名 starttls", "本文 starttls", "", "smtpend",
            "sendfile", starttls, sender, recipient, pops, USER, POP_PASSWORD, "報告 pop3s", windows_path(sent_file),
            "sendfile", smtps, sender, recipient, pop_starttls, USER, POP_PASSWORD, "報告 stls",
            windows_path(sent_file),
            "pop", pop_starttls, USER, POP_PASSWORD, "count", "subject", 1, "mail", 1, "mail", 2, "popend",
            "pop", pops, USER, POP_PASSWORD, "count", "file", 3, "file", 4, "del", 1, "del", 2, "del", 3, "del", 4,
            "popend")
        results = {}
        for name, lines, result in calls:
            results.setdefault(name, []).append(result)
            for line in lines:
                check("失敗" not in line and "TLS" not in line, "no failure line: %s: %s" % (name, line))
        check(results["smtp"] == [1, 1] and results["smtpend"] == [1, 1], "SMTP connections %r" % results["smtp"])
        check(results["send"] == [1, 1], "SendSmtpMail %r" % results["send"])
        check(results["sendfile"] == [1, 1], "SendSMTPMailFile %r" % results["sendfile"])
        check(results["pop"] == [1, 1] and results["popend"] == [1, 1], "POP3 logins %r" % results["pop"])
        check(results["count"] == [4, 4], "RecvPopCount %r" % results["count"])
        check(results["subject"][0].startswith(b"=?ISO-2022-JP?"), "RecvPopSubject %r" % results["subject"])
        # The first mail carries the attachment: its text is what precedes
        # the first part; the attachment reached the server whole.
        check(results["mail"][0].startswith(b"This is a multipart message"), "RecvPopMail 1")
        with open(os.path.join(smtps_spool, "1.eml"), "rb") as f:
            parts = list(email.message_from_bytes(f.read(), policy=email.policy.default).iter_attachments())
        check([p.get_payload(decode=True) for p in parts] == [ATTACHMENT], "the attachment as sent")
        check("本文 starttls".encode("cp932") in results["mail"][1], "RecvPopMail 2")
        for path in results["file"]:
            local = path.decode("cp932").replace("Z:", "", 1).replace("\\", "/")
            check(os.path.isfile(local) and open(local, "rb").read() == FILE, "stored file %r" % path)
        check(results["del"] == [1, 1, 1, 1], "DelPopMail %r" % results["del"])
        check(sum(len(os.listdir(os.path.join(maildir, sub))) for sub in ("new", "cur")) == 0, "the mailbox emptied")
        for spool, mechanism, count in ((smtps_spool, "PLAIN", 2), (starttls_spool, "LOGIN", 2)):
            envelopes = sorted(n for n in os.listdir(spool) if n.endswith(".envelope"))
            check(len(envelopes) == count, "%s mails in %s" % (len(envelopes), spool))
            for name in envelopes:
                text = open(os.path.join(spool, name)).read()
                check("login\t%s\n" % USER in text and "mechanism\t%s\n" % mechanism in text,
                      "logged in with %s: %r" % (mechanism, text))
        check(SMTP_PASSWORD not in open(os.path.join(home, "MAILLOG", sorted(os.listdir(os.path.join(home, "MAILLOG")))[0]),
                                        encoding="cp932", errors="replace").read(), "no password in MAILLOG")

        # Records cut anywhere and several in one read, both ways.
        mail = b"Subject: drip\r\n\r\n" + b"".join(b"line %04d of the dripped mail\r\n" % i for i in range(2000))
        drip = DrippingPop3s(good, key, mail)
        calls = run_host(args, home, ca, "pop", "pop3s://localhost:%d" % drip.port, USER, POP_PASSWORD, "count",
                         "mail", 1, "popend")
        drip.join(30)
        check([c[2] for c in calls] == [1, 1, calls[2][2], 1], "the dripping server's job %r" % calls)
        text = calls[2][2] if isinstance(calls[2][2], bytes) else b""
        check(text.count(b" of the dripped mail\r\n") == 2000 and b"line 1999 of" in text,
              "the dripped mail whole (%d bytes)" % len(text))
        check(drip.commands == [b"CAPA", b"USER", b"PASS", b"STAT", b"RETR", b"QUIT"], "commands %r" % drip.commands)

        # A new handshake asked for in the middle of the session ends the
        # login at once, with nothing more sent. (Wine's GnuTLS would also
        # fail a session that went on without the new handshake; what this
        # holds under Wine is that the request neither hangs the call nor
        # lets the login go on.)
        renegotiating = RenegotiatingPop3s(good, key)
        try:
            calls = run_host(args, home, ca, "pop", "pop3s://localhost:%d" % renegotiating.port, USER, POP_PASSWORD,
                             "popend")
        finally:
            renegotiating.stop()
        check(calls[0][2] == 0 and calls[0][1][-1:] == ["失敗"], "the renegotiating server's login %r" % calls)
        check(b"\nuser " in renegotiating.seen.lower() and b"pass " not in renegotiating.seen.lower(),
              "the client went on after the request: %r" % renegotiating.seen)

        # Certificates that must be refused, from real servers.
        wrong_pop, wrong_pops, _ = servers.dovecot("wrong", wrong, key)
        wrong_smtps, _ = servers.smtp("wrong", wrong, key, True)
        expired_pop, expired_pops, _ = servers.dovecot("expired", expired, key)
        expired_smtp, _ = servers.smtp("expired", expired, key, False)
        untrusted, other_host, out_of_date = "証明書を確認できません", "証明書のホスト名が違います", "証明書の有効期限外です"
        ca_file = windows_path(certs + "/ca.pem")
        cases = [
            # (CA file, address, reason)
            (windows_path(certs + "/otherca.pem"), pops, untrusted),
            (windows_path(certs + "/otherca.pem"), pop_starttls, untrusted),
            (windows_path(certs + "/otherca.pem"), smtps, untrusted),
            (windows_path(certs + "/otherca.pem"), starttls, untrusted),
            ("", pops, untrusted),
            (windows_path(certs + "/missing.pem"), pops, "CAファイルを読めません"),
            (windows_path(certs + "/server.key"), smtps, "CAファイルを読めません"),
            (ca_file, "pop3s://localhost:%d" % wrong_pops, other_host),
            (ca_file, "pop3+starttls://127.0.0.1:%d" % wrong_pop, other_host),
            (ca_file, "smtps://localhost:%d" % wrong_smtps, other_host),
            (ca_file, "pop3s://127.0.0.1:%d" % expired_pops, out_of_date),
            (ca_file, "pop3+starttls://localhost:%d" % expired_pop, out_of_date),
            (ca_file, "smtp+starttls://localhost:%d" % expired_smtp, out_of_date),
        ]
        # Servers that break the switch; none of them may see a login.
        partial_record = b"\x16\x03\x03\x00\x40\x02\x00\x00"
        scripted = [
            ("pop3s", [b"*", b">" + partial_record, "."], "接続が切れました"),
            ("smtps", [b"*", b">" + partial_record, "."], "接続が切れました"),
            ("pop3+starttls", [b">+OK ready\r\n", "<", b">+OK begin\r\n", b"*", b">" + partial_record, "."],
             "接続が切れました"),
            ("smtp+starttls", [b">220 hi\r\n", "<", b">250-test\r\n250 STARTTLS\r\n", "<", b">220 go\r\n", b"*",
                               b">" + partial_record, "."], "接続が切れました"),
            ("pop3+starttls", [b">+OK ready\r\n", "<", b">+OK begin\r\n+OK user accepted\r\n"],
             "暗号化の前に不正な応答を受信しました"),
            ("smtp+starttls", [b">220 hi\r\n", "<", b">250-test\r\n250 STARTTLS\r\n", "<", b">220 go\r\n250 forged\r\n"],
             "暗号化の前に不正な応答を受信しました"),
            ("pop3s", [b">+OK ready\r\n"], "ハンドシェイク失敗"),
        ]
        fakes = []
        for scheme, steps, reason in scripted:
            fake = Scripted(steps)
            fakes.append(fake)
            cases.append((ca_file, "%s://127.0.0.1:%d" % (scheme, fake.port), reason))
        calls = ["cred", USER, SMTP_PASSWORD]
        for ca_setting, address, _ in cases:
            calls += ["env", "TARVEX_CA_FILE", ca_setting]
            calls += ["pop", address, USER, POP_PASSWORD, "popend"] if address.startswith("pop") else \
                ["smtp", address, "smtpend"]
        seen = [c for c in run_host(args, home, {}, *calls) if c[0] in ("pop", "smtp")]
        check(len(seen) == len(cases), "every failure case ran")
        for (ca_setting, address, reason), (name, lines, result) in zip(cases, seen):
            expected = ["ログイン[%s]..." % address, "TLS接続失敗[%s]" % reason] + (["失敗"] if name == "pop" else [])
            check(result == 0 and lines == expected, "%s with CA %r: %r %r" % (address, ca_setting, result, lines))
        for fake in fakes:
            fake.join(30)
            check(USER.encode() not in fake.received and b"AUTH" not in fake.received,
                  "a scripted server saw a login: %r" % fake.received)
    finally:
        servers.stop()
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
