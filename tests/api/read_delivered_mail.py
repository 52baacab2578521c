"""What a standard reader (Python's email, policy.default) makes of a mail.

Usage: /usr/bin/python3 read_delivered_mail.py MESSAGE.eml

Prints lines of a name and a hex value:
  subjectword  the bytes of one encoded word of the Subject (still ISO-2022-JP)
  body      the first text part's bytes, line ends as LF
  format    "fixed", "flowed" or "flowed-delsp" (RFC 3676), as the part declares
  filename  the attachment's file name as the reader shows it (UTF-8)
  file      the attachment's bytes
and "parts N" (the number of leaf parts) and "defects N" (what the parser
found wrong).
"""

import email
import email.header
import email.policy
import re
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    msg = email.message_from_bytes(data, policy=email.policy.default)
    # Each word as it came, for a WHATWG decoder to read on its own (as
    # RFC 2047 readers do: joined, "ESC ( B ESC $ B" would read as damage).
    raw_subject = str(email.message_from_bytes(data, policy=email.policy.compat32).get("Subject", ""))
    for charset, encoding, text in re.findall(r"=\?([^?]+)\?([BbQq])\?([^?]*)\?=", raw_subject):
        word = email.header.decode_header("=?%s?%s?%s?=" % (charset, encoding, text))[0][0]
        print("subjectword " + word.hex())
    leaves = [p for p in msg.walk() if not p.is_multipart()]
    print("parts %d" % len(leaves))
    defects = len(msg.defects) + sum(len(p.defects) for p in msg.walk())
    print("defects %d" % defects)
    for part in leaves:
        if part.get_filename() is not None:
            print("filename " + part.get_filename().encode("utf-8").hex())
            print("file " + part.get_payload(decode=True).hex())
        elif part.get_content_maintype() == "text":
            data = part.get_payload(decode=True).replace(b"\r\n", b"\n")
            print("body " + data.hex())
            flowed = (part.get_param("format") or "").lower() == "flowed"
            delsp = (part.get_param("delsp") or "").lower() == "yes"
            print("format " + ("flowed-delsp" if flowed and delsp else "flowed" if flowed else "fixed"))


if __name__ == "__main__":
    main()
