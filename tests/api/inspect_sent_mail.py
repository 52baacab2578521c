"""What Python's email package makes of a mail the test SMTP server received.

Usage: /usr/bin/python3 inspect_sent_mail.py MESSAGE.eml OUTDIR

Prints tab-separated lines:
  headers     the top-level header names, in order, joined by "|"
  subject     the decoded Subject, as hex of its CP932 bytes
  type        the top-level content type
  preamble    the multipart preamble (stripped), if any
  part        index, content type, charset, transfer encoding, file name
and writes each leaf part's decoded content to OUTDIR/part<index>.bin: for
text parts the text converted from its charset to CP932, for others the
bytes themselves.
"""

import email
import email.header
import email.policy
import os
import sys


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    print("headers\t" + "|".join(msg.keys()))
    subject = ""
    for chunk, charset in email.header.decode_header(msg.get("Subject", "")):
        if isinstance(chunk, bytes):
            # Bytes outside an encoded word are the sender's own (Shift_JIS).
            if charset in (None, "unknown-8bit"):
                charset = "cp932"
            chunk = chunk.decode(charset)
        subject += chunk
    print("subject\t" + subject.encode("cp932").hex())
    print("type\t" + msg.get_content_type())
    if msg.preamble is not None:
        print("preamble\t" + msg.preamble.strip())
    index = 0
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        charset = part.get_content_charset() or ""
        if part.get_content_maintype() == "text" and charset:
            payload = payload.decode(charset).encode("cp932")
        with open(os.path.join(outdir, "part%d.bin" % index), "wb") as out:
            out.write(payload)
        print("part\t%d\t%s\t%s\t%s\t%s" % (index, part.get_content_type(), charset,
                                            part.get("Content-Transfer-Encoding", ""),
                                            part.get_filename() or ""))
        index += 1


if __name__ == "__main__":
    main()
