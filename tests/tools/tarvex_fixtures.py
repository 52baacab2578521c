"""Shared pieces of the tarvex command's tests: running the program, and a
private Dovecot POP3 server with the test SMTP server delivering into its
mailbox, both on 127.0.0.1, started and stopped (by PID) by the tests.

CTest passes the paths in the environment: TARVEX_CLI (the tarvex program),
TARVEX_SOURCE_DIR, and for the examples TARVEX_C_RECEIVE and
TARVEX_SHARED_LIBRARY.
"""

import os
import pty
import select
import selectors
import shutil
import smtplib
import subprocess
import tempfile
import time

SOURCE_DIR = os.environ.get("TARVEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DOVECOT_SCRIPT = os.path.join(SOURCE_DIR, "scripts", "dovecot-test-server")
SMTP_SCRIPT = os.path.join(SOURCE_DIR, "scripts", "smtp-test-server")


def cli_path():
    return os.environ["TARVEX_CLI"]


class Result:
    """Exit status and output; .out and .err are strict UTF-8 (tarvex
    writes nothing else), .out_bytes and .err_bytes the raw bytes."""

    def __init__(self, completed):
        self.code = completed.returncode
        self.out_bytes = completed.stdout
        self.err_bytes = completed.stderr

    @property
    def out(self):
        return self.out_bytes.decode("utf-8")

    @property
    def err(self):
        return self.err_bytes.decode("utf-8")

    def __repr__(self):
        return "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (
            self.code, self.out_bytes.decode("utf-8", "replace"), self.err_bytes.decode("utf-8", "replace"))


def run_program(argv, home, password=None, extra_env=None, timeout=120):
    """Runs a host program without a terminal (so it can never prompt),
    headless, with its files under 'home'."""
    env = dict(os.environ)
    env["TARVEX_HOME"] = home
    env["TARVEX_WINDOW"] = "none"
    env.pop("TARVEX_POP_PASSWORD", None)
    if password is not None:
        env["TARVEX_POP_PASSWORD"] = password
    env.update(extra_env or {})
    completed = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout, start_new_session=True)
    return Result(completed)


def run_tarvex(args, home, password=None, extra_env=None):
    return run_program([cli_path()] + list(args), home, password, extra_env)


def run_tarvex_on_terminal(args, home, answer, until, extra_env=None):
    """Runs tarvex on a terminal of its own, without a password in its
    environment: once it has written b"password for", 'answer' is typed;
    the terminal is read until 'until' shows (or 60 s). Returns the exit
    status and everything the terminal showed, as UTF-8."""
    pid, terminal = pty.fork()
    if pid == 0:
        env = {k: v for k, v in os.environ.items() if k != "TARVEX_POP_PASSWORD"}
        env.update(TARVEX_HOME=home, TARVEX_WINDOW="none")
        env.update(extra_env or {})
        os.execve(cli_path(), ["tarvex"] + list(args), env)
    seen = b""

    def read_until(marker, seconds):
        nonlocal seen
        deadline = time.time() + seconds
        while marker not in seen and time.time() < deadline:
            if select.select([terminal], [], [], 0.1)[0]:
                try:
                    seen += os.read(terminal, 4096)
                except OSError:  # the child has gone
                    return

    read_until(b"password for", 30)
    os.write(terminal, answer + b"\n")
    read_until(until, 60)
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return os.waitstatus_to_exitcode(status), seen.decode("utf-8")


class MailServers:
    """Dovecot with one user, and the SMTP server delivering every mail it
    accepts into that user's Maildir."""

    def __init__(self, user="taro", password="himitsu"):
        self.user = user
        self.password = password
        self.folder = None
        self.smtp = None
        self.dovecot_pid = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="tarvex-cli-")
        os.chmod(self.folder, 0o755)  # the mail user must reach the mailboxes
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        dovecot = os.path.join(self.folder, "dovecot")
        started = subprocess.run([DOVECOT_SCRIPT, "start", dovecot], capture_output=True, text=True, timeout=60)
        if started.returncode != 0:
            raise RuntimeError("Dovecot did not start:\n" + started.stderr)
        port, pid = started.stdout.split()
        self.pop_port, self.dovecot_pid = int(port), int(pid)
        subprocess.run([DOVECOT_SCRIPT, "adduser", dovecot, self.user, self.password], check=True, timeout=30)
        self.maildir = os.path.join(dovecot, "mail", self.user, "Maildir")

        self.spool = os.path.join(self.folder, "spool")
        self.smtp = subprocess.Popen(["/usr/bin/python3", SMTP_SCRIPT, "--spool", self.spool,
                                      "--maildir", self.maildir],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        # It prints "PORT n" and "PID n" once it listens. Read the pipe
        # unbuffered: a buffered reader could hold both lines while select waits.
        fields = {}
        pending = b""
        fd = self.smtp.stdout.fileno()
        selector = selectors.DefaultSelector()
        selector.register(fd, selectors.EVENT_READ)
        while "PID" not in fields:
            if not selector.select(timeout=30):
                raise RuntimeError("the SMTP test server did not start in time")
            chunk = os.read(fd, 4096)
            if not chunk:
                raise RuntimeError("the SMTP test server ended:\n" + self.smtp.stderr.read().decode())
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                key, _, value = line.decode().strip().partition(" ")
                fields[key] = int(value)
        selector.close()
        self.smtp_port = fields["PORT"]

    def __exit__(self, *exc):
        if self.smtp is not None:
            self.smtp.terminate()  # by its PID
            try:
                self.smtp.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.smtp.kill()
                self.smtp.wait()
            self.smtp.stdout.close()
            self.smtp.stderr.close()
        if self.dovecot_pid is not None:
            subprocess.run([DOVECOT_SCRIPT, "stop", os.path.join(self.folder, "dovecot")], timeout=60)
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False

    @property
    def pop(self):
        return "127.0.0.1:%d" % self.pop_port

    @property
    def smtp_address(self):
        return "127.0.0.1:%d" % self.smtp_port

    def deliver(self, message, sender="hanako@example.com"):
        """Hands a raw message (bytes, CR LF line ends) to the SMTP server
        as it is, for mails the tarvex command would never compose, and
        waits until the mailbox holds it."""
        before = self.mailbox_size()
        with smtplib.SMTP("127.0.0.1", self.smtp_port, timeout=30) as client:
            client.sendmail(sender, ["%s@example.com" % self.user], message)
        deadline = time.time() + 30
        while self.mailbox_size() <= before:
            if time.time() > deadline:
                raise RuntimeError("the delivered mail did not reach the mailbox")
            time.sleep(0.05)

    def accepted_mails(self):
        if not os.path.isdir(self.spool):
            return []
        return sorted(name for name in os.listdir(self.spool) if name.endswith(".eml"))

    def mailbox_size(self):
        return sum(len(os.listdir(os.path.join(self.maildir, sub))) for sub in ("new", "cur"))
