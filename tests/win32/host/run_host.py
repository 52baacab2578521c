#!/usr/bin/python3
"""Runs tests/win32/host/win32_host.c under Wine against a private Dovecot
and aiosmtpd on 127.0.0.1, in two runs as a host would make them: sending
(a Japanese mail with an attachment whose name is Japanese, and a file with
POP before SMTP), then receiving both. The host checks results, status
lines and the activity log; this script checks what the servers got and what
landed in the base folder, as seen from the Linux side.

  run_host.py --wine WINE --host win32_host.exe --dll tarvex.dll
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

ATTACHMENT_NAME = "資料 表.txt"  # "表" ends in the byte 0x5C in code page 932
ATTACHMENT = "添付の中身\r\nline 2\r\n".encode("cp932")
FILE_NAME = "report.bin"
FILE = bytes(range(256)) * 40 + b"\r\n.\r\n..\r\n"


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_host(args, home, *host_args):
    env = dict(os.environ, TARVEX_HOME=windows_path(home), TARVEX_WINDOW="none")
    env.setdefault("WINEDEBUG", "-all")
    # Wine hands the arguments over as Unicode; the host makes them CP932.
    argv = [args.wine, args.host, windows_path(args.dll)] + list(host_args)
    started = time.monotonic()
    result = subprocess.run(argv, env=env, capture_output=True, timeout=240)
    output = result.stdout.decode("cp932", "replace")
    print("--- %s (%.1f s, exit %d)" % (host_args[0], time.monotonic() - started, result.returncode))
    print(output)
    if result.stderr:
        print(result.stderr.decode("utf-8", "replace"), file=sys.stderr)
    return result.returncode, output


def wait_for_mailbox(servers, count):
    deadline = time.time() + 30
    while servers.mailbox_size() < count:
        if time.time() > deadline:
            raise AssertionError("the mailbox never held %d mails" % count)
        time.sleep(0.05)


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

    with MailServers() as servers, tempfile.TemporaryDirectory(prefix="tarvex-win32-host-") as work:
        home = os.path.join(work, "base")
        files = os.path.join(work, "files")
        os.makedirs(files)
        os.makedirs(home)
        attachment = os.path.join(files, ATTACHMENT_NAME)
        with open(attachment, "wb") as out:
            out.write(ATTACHMENT)
        sent_file = os.path.join(files, FILE_NAME)
        with open(sent_file, "wb") as out:
            out.write(FILE)

        status, _ = run_host(args, home, "send", servers.smtp_address, servers.pop, servers.user,
                             servers.password, windows_path(attachment), windows_path(sent_file))
        check(status == 0, "send run exit status %d" % status)

        accepted = servers.accepted_mails()
        check(len(accepted) == 3, "the SMTP server accepted %d mails" % len(accepted))
        if len(accepted) == 3:
            mails = []  # N.eml in the order accepted
            for name in accepted:
                with open(os.path.join(servers.spool, name), "rb") as f:
                    mails.append(email.message_from_bytes(f.read(), policy=email.policy.default))
            plain, with_attachment, with_file = mails
            check(str(plain["Subject"]) == "テスト送信 表示と能力", "subject as sent: %r" % str(plain["Subject"]))
            check("二行目：表示" in plain.get_content(), "the body as sent")
            parts = list(with_attachment.iter_attachments())
            check(len(parts) == 1 and parts[0].get_filename() == ATTACHMENT_NAME,
                  "the attachment's name: %r" % [p.get_filename() for p in parts])
            check(len(parts) == 1 and parts[0].get_payload(decode=True) == ATTACHMENT, "the attachment's bytes")
            check(with_file.get_payload(decode=True) == FILE, "the file sent as the body")

        wait_for_mailbox(servers, 3)
        status, _ = run_host(args, home, "receive", servers.pop, servers.user, servers.password,
                             windows_path(attachment), windows_path(sent_file))
        check(status == 0, "receive run exit status %d" % status)
        check(servers.mailbox_size() == 2, "the deleted mail is gone (%d left)" % servers.mailbox_size())
        for folder in ("MAILLOG", "MAIL", "MAIL_TEMP"):
            check(os.path.isdir(os.path.join(home, folder)), folder + " made in the base folder")
        stored = os.path.join(home, "MAIL_TEMP", FILE_NAME)
        check(os.path.isfile(stored) and open(stored, "rb").read() == FILE, "MAIL_TEMP/" + FILE_NAME)
        check(os.path.isfile(os.path.join(home, "MAIL", "報告書.eml")), "MAIL/報告書.eml")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
