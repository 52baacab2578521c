# Has a mail program installed here compose messages as its users send
# them, and writes them as a table in make_received_mails.py's form: name,
# the message, the subject, the text and the attachments, every field hex
# except the name and the count of characters code page 932 lacks. The
# program hands each message to a "sendmail" that only writes it to a file;
# the subject, text and files are what Python's email package reads from
# that file with its lines ended in CR LF as POP3 hands it over, encoded as
# code page 932 with U+3013 for what it lacks.
#   make_client_mails.py s-nail|mutt FOLDER
import os
import shutil
import subprocess
import sys
from email import message_from_bytes, policy

from mail_table_text import cp932, crlf
SENDER = 'Sender <sender@example.com>'
RECIPIENT = 'alice@example.com'

# A body with a character code page 932 lacks (the accented e) and one it
# has only from the NEC rows (the circled one).
UTF8_BODY = '\u672c\u6587\u3067\u3059\u3002\n\u4e8c\u884c\u76ee caf\u00e9 \u2460\n'
# What ISO-2022-JP can carry, so that a client set for it keeps it.
JIS_BODY = '\u65e5\u672c\u8a9e\u306e\u672c\u6587\u3067\u3059\u3002\n\u4e8c\u884c\u76ee\n'
SUBJECT = '\u65e5\u672c\u8a9e\u306e\u4ef6\u540d \u30c6\u30b9\u30c8'
QUOTE_NAME = '\u898b\u7a4d\u66f8.pdf'
QUOTE_DATA = b'%PDF-1.4\n' + bytes(range(256)) * 2
INVOICE_NAME = '\u8acb\u6c42\u66f8.pdf'
INVOICE_DATA = b'%PDF-1.4\ninvoice\x00\xff'

# Long enough that its RFC 2231 form is cut into numbered sections.
LONG_NAME = '\u4f1a\u8b70\u8cc7\u6599\u306e\u8a73\u3057\u3044\u8aac\u660e' * 3 + '.txt'
LONG_DATA = 'meeting notes\n'.encode()


def row(name, raw):
    message = message_from_bytes(raw.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n'), policy=policy.default)
    body = message.get_body(preferencelist=('plain',))
    text = body.get_content() if body is not None else ''
    files = []
    for part in message.iter_attachments() if message.is_multipart() else []:
        files.append((part.get_filename(), part.get_payload(decode=True)))
    subject_bytes, _ = cp932(str(message['Subject']))
    text_bytes, lacking = cp932(crlf(text))
    names = ','.join(cp932(n)[0].hex() + ':' + d.hex() for n, d in files)
    return '\t'.join([name, raw.hex(), subject_bytes.hex(), text_bytes.hex(), str(lacking), names])


class Composer:
    def __init__(self, folder):
        self.folder = folder
        self.capture = os.path.join(folder, 'capture.sh')
        with open(self.capture, 'w') as script:
            script.write('#!/bin/sh\ncat > "$CAPTURE_FILE"\n')
        os.chmod(self.capture, 0o755)
        self.count = 0

    def file(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def run(self, argv, body):
        self.count += 1
        captured = os.path.join(self.folder, 'message%d.eml' % self.count)
        env = dict(os.environ, LC_ALL='C.UTF-8', HOME=self.folder, CAPTURE_FILE=captured)
        env.pop('MAIL', None)
        done = subprocess.run(argv, input=body.encode(), env=env, cwd=self.folder, capture_output=True,
                              timeout=60)
        if done.returncode != 0 or not os.path.exists(captured):
            sys.exit('%s failed (%d): %s' % (argv[0], done.returncode, done.stderr.decode(errors='replace')))
        with open(captured, 'rb') as f:
            return f.read()


def snail_mails(composer):
    program = shutil.which('s-nail')

    def send(body, settings=(), attachments=()):
        argv = [program, '-:/', '-Sexpandaddr', '-Smta=' + composer.capture, '-Sttycharset=utf-8',
                '-r', SENDER, '-s', SUBJECT]
        for setting in settings:
            argv.append('-S' + setting)
        for path in attachments:
            argv += ['-a', path]
        return composer.run(argv + [RECIPIENT], body)

    quote = composer.file(QUOTE_NAME, QUOTE_DATA)
    notes = composer.file(LONG_NAME, LONG_DATA)
    return [
        ('SnailUtf8WithAttachment', send(UTF8_BODY, attachments=[quote])),
        # Left at its default charset-7bit, s-nail labels the ISO-2022-JP
        # words of the subject "us-ascii"; set, they say what they are.
        ('SnailIso2022JpText', send(JIS_BODY, settings=['sendcharsets=iso-2022-jp', 'charset-7bit=iso-2022-jp'])),
        ('SnailLongAttachmentName', send(UTF8_BODY, attachments=[notes])),
    ]


def mutt_mails(composer):
    program = shutil.which('mutt')

    def send(body, settings=(), attachments=()):
        argv = [program, '-n', '-F', os.devnull, '-e', 'set sendmail="%s"' % composer.capture,
                '-e', 'set from="%s"' % SENDER, '-e', 'set copy=no', '-e', 'set charset=utf-8']
        for setting in settings:
            argv += ['-e', 'set ' + setting]
        argv += ['-s', SUBJECT]
        if attachments:
            argv += ['-a'] + list(attachments)
        return composer.run(argv + ['--', RECIPIENT], body)

    quote = composer.file(QUOTE_NAME, QUOTE_DATA)
    invoice = composer.file(INVOICE_NAME, INVOICE_DATA)
    return [
        ('MuttUtf8WithAttachment', send(UTF8_BODY, attachments=[quote])),
        # Set for ISO-2022-JP as Japanese users often are: the subject, the
        # text and the RFC 2231 file name all in that charset.
        ('MuttIso2022JpWithAttachment', send(JIS_BODY, settings=['send_charset="iso-2022-jp:utf-8"'],
                                             attachments=[invoice])),
        ('MuttUtf8Text', send(UTF8_BODY)),
    ]


def main():
    program, folder = sys.argv[1], sys.argv[2]
    composer = Composer(folder)
    mails = {'s-nail': snail_mails, 'mutt': mutt_mails}[program](composer)
    sys.stdout.write(''.join(row(name, raw) + '\n' for name, raw in mails))


main()
