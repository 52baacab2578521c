"""The tarvex command against a real Dovecot and the aiosmtpd test server on
127.0.0.1: what is sent in UTF-8 comes back the same, files are stored
byte for byte, and failures reach the exit status."""

import os
import tempfile
import unittest

from tarvex_fixtures import MailServers, run_tarvex, run_tarvex_on_terminal

SUBJECT = "日本語の件名 〜テスト〜 ①"
BODY = "こんにちは、世界。\n二行目: ASCII ~ \\ 半角ｶﾀｶﾅ\n\n最後の行\n"


class AgainstServers(unittest.TestCase):
    def setUp(self):
        self.servers = MailServers()
        self.servers.__enter__()
        self.addCleanup(self.servers.__exit__, None, None, None)
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)

    def tarvex(self, *args, password="himitsu"):
        return run_tarvex(list(args), self.home.name, password=password)

    def receive(self, *args, password="himitsu"):
        return self.tarvex("receive", "--pop", self.servers.pop, "--user", self.servers.user, *args,
                           password=password)

    def send(self, *args):
        return self.tarvex("send", "--smtp", self.servers.smtp_address, "--from", "hanako@example.com",
                           "--to", "taro@example.com", *args)

    def test_utf8_subject_and_body_round_trip(self):
        body_file = os.path.join(self.home.name, "body.txt")
        with open(body_file, "w", encoding="utf-8") as out:
            out.write(BODY)
        sent = self.send("--subject", SUBJECT, "--body-file", body_file)
        self.assertEqual(sent.code, 0, sent)
        self.assertIn("SMTP 送信完了", sent.err)

        got = self.receive("--list", "--text", "1")
        self.assertEqual(got.code, 0, got)
        # The wave dash comes back as the full-width tilde, the same JIS
        # character (1-33) that Shift_JIS has for both.
        shown_subject = SUBJECT.replace("〜", "～")
        # Half-width katakana travel in ISO-2022-JP as their full-width forms.
        shown_body = BODY.replace("ｶﾀｶﾅ", "カタカナ")
        self.assertEqual(got.out, "messages: 1\n1: %s\n--- No.1 ---\n%s" % (shown_subject, shown_body))
        self.assertRegex(got.err, r"\d\d:\d\d:\d\d ログイン\[127\.0\.0\.1:\d+\]\.\.\.\n")
        self.assertIn("終了...", got.err)

    def test_file_sent_with_pop_before_smtp_is_saved_byte_identical(self):
        content = bytes(range(256)) * 40 + b"\0\r\n.\r\n\0end"
        path = os.path.join(self.home.name, "report.bin")
        with open(path, "wb") as out:
            out.write(content)
        sent = self.tarvex("send-file", "--smtp", self.servers.smtp_address, "--from", "hanako@example.com",
                           "--to", "taro@example.com", "--subject", "月次報告",
                           "--pop", self.servers.pop, "--user", self.servers.user, path)
        self.assertEqual(sent.code, 0, sent)
        self.assertIn("POP 認証完了", sent.err)

        got = self.receive("--list", "--save", "1")
        self.assertEqual(got.code, 0, got)
        saved = os.path.join(self.home.name, "MAIL_TEMP", "report.bin")
        self.assertEqual(got.out, "messages: 1\n1: 月次報告\nsaved No.1: %s\n" % saved)
        with open(saved, "rb") as stored:
            self.assertEqual(stored.read(), content)
        # The stored message is named by its subject, in the mail's own bytes.
        self.assertTrue(os.path.exists(os.path.join(os.fsencode(self.home.name), b"MAIL",
                                                    "月次報告".encode("cp932") + b".eml")))

    def test_today_s_multipart_mail_is_listed_read_and_saved_whole(self):
        # UTF-8 text beside a file with an RFC 2231 Japanese name, as mail
        # programs send it: decoded for --list and --text, every file stored
        # by --save-all, a second save beside the first, and the printed
        # paths naming the files that exist.
        self.servers.deliver(
            b"Subject: =?UTF-8?B?5pyI5qyh5aCx5ZGK?=\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
            b"--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            b"5pys5paH44Gn44GZ44CCCg==\r\n"
            b"--b1\r\nContent-Type: application/pdf\r\n"
            b"Content-Disposition: attachment; filename*=UTF-8''%E8%A6%8B%E7%A9%8D.pdf\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b1--\r\n")
        got = self.receive("--list", "--text", "1", "--save-all", "1", "--save-all", "1")
        self.assertEqual(got.code, 0, got)
        lines = got.out.split("\n")
        self.assertEqual(lines[:4], ["messages: 1", "1: 月次報告", "--- No.1 ---", "本文です。"])
        saved = [line.split(": ", 1)[1] for line in lines[4:] if line]
        self.assertEqual(len(saved), 4, got.out)
        home = os.fsencode(self.home.name)
        expected = [(b"MAIL", "月次報告.eml"), (b"MAIL_TEMP", "見積.pdf"),
                    (b"MAIL", "月次報告 (2).eml"), (b"MAIL_TEMP", "見積 (2).pdf")]
        for shown, (folder, name) in zip(saved, expected):
            # The exact bytes (Shift_JIS written as \\xNN), then the readable name.
            exact, readable = shown.split(" [")
            path = os.path.join(home, folder, name.encode("cp932"))
            self.assertEqual(exact.encode("latin-1").decode("unicode_escape").encode("latin-1"), path)
            self.assertEqual(readable, "%s]" % os.path.join(self.home.name, folder.decode(), name))
            self.assertTrue(os.path.exists(path), shown)
        with open(os.path.join(home, b"MAIL_TEMP", "見積 (2).pdf".encode("cp932")), "rb") as stored:
            self.assertEqual(stored.read(), b"%PDF")

    def test_verbose_save_prints_the_defects_of_the_stored_message(self):
        # A file mail that is well formed: saved, and no defect line.
        self.servers.deliver(b"Subject: clean\r\nMIME-Version: 1.0\r\n"
                             b"Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                             b"Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n")
        got = self.receive("--verbose", "--save", "1", "--delete", "1")
        self.assertEqual(got.code, 0, got)
        saved = os.path.join(self.home.name, "MAIL_TEMP", "a.bin")
        self.assertEqual(got.out, "messages: 1\nsaved No.1: %s\ndeleted No.1\n" % saved)

        # A multipart mail whose last part runs to the end: it carries no
        # file of its own, so the save fails, but the message file is stored
        # and read again. The missing line is noted where the text ends.
        self.servers.deliver(b"Subject: unclosed\r\nMIME-Version: 1.0\r\n"
                             b"Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                             b"--b1\r\nContent-Type: text/plain\r\n\r\nno closing line follows\r\n")
        got = self.receive("--verbose", "--save", "1")
        self.assertEqual(got.code, 1, got)
        self.assertIn("添付ファイルがありませんでした No.1", got.err)
        stored = os.path.join(self.home.name, "MAIL", "unclosed.eml")
        self.assertEqual(got.out, "messages: 1\nNo.1 defect in the message at byte %d: "
                         "the multipart body ends without its closing boundary line\n" % os.path.getsize(stored))

        # Without --verbose nothing is read again.
        got = self.receive("--save", "1")
        self.assertEqual((got.code, got.out), (1, "messages: 1\n"), got)

    def test_control_characters_from_mail_are_shown_escaped(self):
        # Window title (OSC 0), clearing the screen, writing the clipboard
        # (OSC 52), a bell: none of it reaches the terminal as it came.
        self.servers.deliver(b"Subject: a\x1b]0;owned\x07b\r\n\r\n"
                             b"one\x1b[2J\r\n\x1b]52;c;ZXZpbA==\x07two\r\n\ttab\x9b\r\n")
        got = self.receive("--list", "--text", "1")
        self.assertEqual(got.code, 0, got)
        self.assertNotIn("\x1b", got.out)
        self.assertNotIn("\x07", got.out)
        self.assertNotIn("\x1b", got.err)
        self.assertEqual(got.out, "messages: 1\n1: a\\x1b]0;owned\\x07b\n--- No.1 ---\n"
                         "one\\x1b[2J\n\\x1b]52;c;ZXZpbA==\\x07two\n\ttab\ufffd\n")

    def test_wrong_password_fails_with_the_password_error_line(self):
        got = self.receive("--list", password="wrong")
        self.assertEqual(got.code, 1, got)
        self.assertIn("POPパスワードエラー", got.err)
        self.assertNotIn("messages:", got.out)

    def test_password_asked_on_the_terminal_without_echo(self):
        code, text = run_tarvex_on_terminal(["receive", "--pop", self.servers.pop, "--user", "taro"],
                                            self.home.name, b"himitsu", "終了...".encode())
        self.assertEqual(code, 0, text)
        self.assertIn("POP3 password for taro at %s: " % self.servers.pop, text)
        self.assertIn("messages: 0", text)
        self.assertNotIn("himitsu", text)

    def test_first_failed_action_ends_the_job(self):
        for subject in ("one", "two"):
            self.assertEqual(self.send("--subject", subject, "--body", subject).code, 0)
        # --text 5 fails: message 1 must not be deleted after it.
        got = self.receive("--text", "5", "--delete", "1")
        self.assertEqual(got.code, 1, got)
        self.assertIn("メール取得失敗 No.5", got.err)
        self.assertIn("--text 5 failed", got.err)
        self.assertNotIn("deleted", got.out)

        # A text mail carries no file of its own: --save fails.
        got = self.receive("--save", "1")
        self.assertEqual(got.code, 1, got)
        self.assertIn("添付ファイルがありませんでした No.1", got.err)

        got = self.receive("--delete", "1", "--delete", "2")
        self.assertEqual(got.code, 0, got)
        self.assertEqual(got.out, "messages: 2\ndeleted No.1\ndeleted No.2\n")
        self.assertEqual(self.servers.mailbox_size(), 0)
        got = self.receive("--list")
        self.assertEqual((got.code, got.out), (0, "messages: 0\n"), got)


if __name__ == "__main__":
    unittest.main()
