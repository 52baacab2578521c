# Reads each message file named after the first argument as two
# independent readers do, and prints what each finds, one line per reader
# and field: "<n> <reader> <field> <hex>", n counting the files from 1.
# Readers: "python" (the email package, policy.default) and "postal"
# (postal-mime, through postal_mime_read.mjs, when the first argument names
# its node_modules folder and Node is there). Fields:
#   subject  the Subject as the reader decodes it;
#   text     the first text/plain body that is no attachment (left out when
#            the reader finds none or cannot decode it), lines ended CR LF;
#   files    every attachment as "<name hex>:<bytes hex>", joined by ",".
# Texts are code page 932 with every character it lacks as U+3013, as the
# library writes them.
import base64
import json
import os
import subprocess
import sys
from email import message_from_bytes, policy

from mail_table_text import cp932, crlf


def emit(number, reader, field, data):
    print(number, reader, field, data.hex() if data else '-')


def python_files(message):
    files = []
    for part in message.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if not part.is_attachment() and name is None:
            continue
        payload = part.get_payload(decode=True)
        if part.get_content_type() == 'message/rfc822':
            payload = part.get_payload(0).as_bytes()
        files.append((name or '', payload or b''))
    return files


def files_field(files):
    return ','.join(cp932(name)[0].hex() + ':' + data.hex() for name, data in files).encode('ascii')


def read_python(number, raw):
    message = message_from_bytes(raw, policy=policy.default)
    emit(number, 'python', 'subject', cp932(str(message['Subject'] or ''))[0])
    try:
        body = message.get_body(preferencelist=('plain',))
        if body is not None:
            emit(number, 'python', 'text', cp932(crlf(body.get_content()))[0])
    except (LookupError, UnicodeError, KeyError):
        pass
    emit(number, 'python', 'files', files_field(python_files(message)))


def read_postal(modules, files):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'postal_mime_read.mjs')
    run = subprocess.run(['/usr/bin/node', script, modules] + files, capture_output=True, check=True)
    for number, line in enumerate(run.stdout.decode('utf-8').splitlines(), 1):
        mail = json.loads(line)
        emit(number, 'postal', 'subject', cp932(mail['subject'] or '')[0])
        if mail['text'] is not None:
            emit(number, 'postal', 'text', cp932(crlf(mail['text']))[0])
        found = [(a['filename'] or '', base64.b64decode(a['content'])) for a in mail['attachments']]
        emit(number, 'postal', 'files', files_field(found))


modules = sys.argv[1]
paths = sys.argv[2:]
for number, path in enumerate(paths, 1):
    with open(path, 'rb') as f:
        read_python(number, f.read())
if modules and os.path.isdir(os.path.join(modules, 'postal-mime')) and os.access('/usr/bin/node', os.X_OK):
    read_postal(modules, paths)
