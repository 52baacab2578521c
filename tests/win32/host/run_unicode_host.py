#!/usr/bin/python3
"""Runs tests/win32/host/unicode_host.c under Wine against a private Dovecot
and aiosmtpd on 127.0.0.1, with the base folder set by SetBaseFolderW to a
folder whose name code page 932 cannot spell ("Jürgen𠮷田"): a sending run
(an attachment and a file read from that folder), then a receiving run
(those two, an attachment named in any script, and a mail whose subject and attachment name hold characters
code page 932 lacks). Checks what the servers got, the W results exactly,
the files where the returned paths say, the UTF-16 and the code page 932
status lines, and the activity log, which stays code page 932 with "〓" for
what it lacks.

  run_unicode_host.py --wine WINE --host unicode_host.exe --dll tarvex.dll
"""

import argparse
import email
import email.policy
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from tarvex_fixtures import MailServers  # noqa: E402

BASE_NAME = "Jürgen𠮷田"
BASE_GETA = "J〓rgen〓田"
ATTACHMENT_NAME = "Übersicht 𠮷.txt"
ATTACHMENT = "添付の中身\r\n".encode("cp932")
FILE_NAME = "report.bin"
FILE = bytes(range(256)) * 8
UNICODE_SUBJECT = "Grüße 😀 𠮷"
UNICODE_FILE_NAME = "Ünïcödé 𠮷.txt"
UNICODE_FILE = b"unicode attachment\r\n"


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def unicode_mail():
    """A mail as today's programs write it: UTF-8 text and an attachment
    named in RFC 2231 form."""
    from email.message import EmailMessage
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = "hanako@example.com"
    message["To"] = "taro@example.com"
    message["Subject"] = UNICODE_SUBJECT
    message.set_content("naïve ☃ 😀\r\n")
    message.add_attachment(UNICODE_FILE, maintype="application", subtype="octet-stream",
                           filename=UNICODE_FILE_NAME)
    return message.as_bytes()


def run_host(args, env, *host_args):
    base, mode, *rest = host_args
    argv = [args.wine, args.host, windows_path(args.dll), base.encode("utf-8").hex(), mode]
    argv += [a.encode("utf-8").hex() for a in rest]
    started = time.monotonic()
    result = subprocess.run(argv, env=env, capture_output=True, timeout=240)
    print("--- %s (%.1f s, exit %d)" % (host_args[1], time.monotonic() - started, result.returncode))
    values = {}
    status, narrow_status = [], []
    for line in result.stdout.decode("ascii", "replace").splitlines():
        name, _, value = line.strip().partition("=")
        if name in ("connect-smtp", "send-attachment", "send-emoji", "disconnect-smtp", "send-file", "set-base",
                    "restore-base", "connect-pop", "count", "disconnect-pop"):
            values[name] = int(value)
        elif name == "status":
            status.append(bytes.fromhex(value).decode("utf-8"))
        elif name == "narrow-status":
            narrow_status.append(bytes.fromhex(value).decode("cp932", "replace"))
        elif name.startswith("RecvPopMailFile-"):
            values[name] = bytes.fromhex(value)
        elif value == "null":
            values[name] = None
        else:
            try:
                values[name] = bytes.fromhex(value).decode("utf-8")
            except ValueError:
                values[name] = line
    for line in status:
        print("  " + line)
    if result.returncode != 0:
        print(result.stdout.decode("ascii", "replace"))
    if result.stderr:
        print(result.stderr.decode("utf-8", "replace"), file=sys.stderr)
    return result.returncode, values, status, narrow_status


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

    with MailServers() as servers, tempfile.TemporaryDirectory(prefix="tarvex-unicode-host-") as work:
        base = os.path.join(work, BASE_NAME)
        files = os.path.join(base, "files")
        env_home = os.path.join(work, "env-home")
        os.makedirs(files)
        os.makedirs(env_home)
        with open(os.path.join(files, ATTACHMENT_NAME), "wb") as out:
            out.write(ATTACHMENT)
        with open(os.path.join(files, FILE_NAME), "wb") as out:
            out.write(FILE)
        # Wine names Unix files by their UTF-8 in a UTF-8 locale; the DLL
        # itself depends on no code page. TARVEX_HOME is set to show that the
        # host's folder takes over from it.
        env = dict(os.environ, TARVEX_HOME=windows_path(env_home), TARVEX_WINDOW="none", LC_ALL="C.UTF-8")
        env.setdefault("WINEDEBUG", "-all")
        base_win = windows_path(base)

        code, values, status, _ = run_host(args, env, base_win, "send", servers.smtp_address, "hanako@example.com",
                                           "taro@example.com", base_win + "\\files\\" + ATTACHMENT_NAME,
                                           base_win + "\\files\\" + FILE_NAME)
        check(code == 0, "send run exit status %d" % code)
        for name, expected in (("set-base", 1), ("connect-smtp", 1), ("send-attachment", 1), ("send-emoji", 0),
                               ("disconnect-smtp", 1), ("send-file", 1), ("restore-base", 1)):
            check(values.get(name) == expected, "%s: %r" % (name, values.get(name)))
        check(any(line.endswith("SMTP 送信完了") for line in status), "the UTF-16 listener heard the sends")
        accepted = servers.accepted_mails()
        check(len(accepted) == 2, "the SMTP server accepted %d mails (the emoji subject is refused)" % len(accepted))
        if len(accepted) == 2:
            mails = []
            for name in accepted:
                with open(os.path.join(servers.spool, name), "rb") as f:
                    mails.append(email.message_from_bytes(f.read(), policy=email.policy.default))
            with_attachment, with_file = mails
            check(str(with_attachment["Subject"]) == "添付あり", "subject: %r" % str(with_attachment["Subject"]))
            parts = list(with_attachment.iter_attachments())
            check(len(parts) == 1 and parts[0].get_filename() == ATTACHMENT_NAME
                  and parts[0].get_payload(decode=True) == ATTACHMENT, "the attachment read from the folder")
            check(with_file.get_payload(decode=True) == FILE, "the file read from the folder")

        servers.deliver(unicode_mail())
        deadline = time.time() + 30
        while servers.mailbox_size() < 3 and time.time() < deadline:
            time.sleep(0.05)
        code, values, status, narrow_status = run_host(args, env, base_win, "receive", servers.pop, servers.user,
                                                       servers.password)
        check(code == 0, "receive run exit status %d" % code)
        for name, expected in (("set-base", 1), ("connect-pop", 1), ("count", 3), ("disconnect-pop", 1),
                               ("restore-base", 1)):
            check(values.get(name) == expected, "%s: %r" % (name, values.get(name)))

        # Every returned path exact, and its file where it says.
        def check_file(windows, content, what):
            check(windows.startswith("Z:"), what + ": a Windows path: %r" % windows)
            local = windows[2:].replace("\\", "/")
            check(os.path.isfile(local) and open(local, "rb").read() == content, what + " at %r" % local)

        eml = base_win + "\\MAIL\\" + UNICODE_SUBJECT + ".eml"
        stored = base_win + "\\MAIL_TEMP\\" + UNICODE_FILE_NAME
        check(values.get("RecvPopSubjectTextW-3") == UNICODE_SUBJECT,
              "the subject in UTF-16: %r" % values.get("RecvPopSubjectTextW-3"))
        check("naïve ☃ 😀" in (values.get("RecvPopMailTextW-3") or ""),
              "the text in UTF-16: %r" % values.get("RecvPopMailTextW-3"))
        check(values.get("RecvPopMailFilesW-3") == eml + "\r\n" + stored,
              "the stored paths: %r" % values.get("RecvPopMailFilesW-3"))
        check_file(stored, UNICODE_FILE, "the attachment named in any script")
        check(os.path.isfile(os.path.join(base, "MAIL", UNICODE_SUBJECT + ".eml")), "the .eml named by the subject")
        check(values.get("RecvPopMailFilesW-1", "").endswith("\r\n" + base_win + "\\MAIL_TEMP\\" + ATTACHMENT_NAME),
              "the sent attachment stored: %r" % values.get("RecvPopMailFilesW-1"))
        file_path = base_win + "\\MAIL_TEMP\\" + FILE_NAME
        check(values.get("RecvPopMailFileW-2") == file_path, "RecvPopMailFileW: %r" % values.get("RecvPopMailFileW-2"))
        check_file(file_path, FILE, "the file mail's file")
        check(values.get("RecvPopSubjectW-2") == "報告書", "RecvPopSubjectW: %r" % values.get("RecvPopSubjectW-2"))
        check(bool(values.get("RecvPopUidlW-1")), "RecvPopUidlW: %r" % values.get("RecvPopUidlW-1"))
        # The code page 932 export beside them marks what its code page lacks.
        geta_win = base_win.replace(BASE_NAME, BASE_GETA)
        narrow = values.get("RecvPopMailFile-2", b"")
        check(narrow == (geta_win + "\\MAIL_TEMP\\" + FILE_NAME).encode("cp932"),
              "RecvPopMailFile's path in code page 932: %r" % narrow)

        stored_line = "No.3 添付ファイル[" + stored + "]"
        check(any(line.endswith(stored_line) for line in status), "the UTF-16 listener heard " + stored_line)
        geta_line = stored_line.replace(BASE_NAME, BASE_GETA).replace(UNICODE_FILE_NAME, "〓n〓c〓d〓 〓.txt")
        check(any(line.endswith(geta_line) for line in narrow_status),
              "the code page 932 listener heard " + geta_line)

        day = time.localtime().tm_mday
        log_path = os.path.join(base, "MAILLOG", "%02d.txt" % day)
        log = open(log_path, "rb").read() if os.path.isfile(log_path) else b""
        check(geta_line.encode("cp932") in log, "the activity log in the base folder holds " + geta_line)
        check("SMTP 送信完了".encode("cp932") in log, "the sending run's lines in the same log")
        check(os.listdir(env_home) == [], "TARVEX_HOME got nothing: %r" % os.listdir(env_home))

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
