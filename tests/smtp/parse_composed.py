"""Reads a composed message with Python's email package and prints what a
real parser sees, one fact per line:
  subject <hex of the decoded subject in cp932>
  part <content type> <defect count> <filename or -> <hex of the decoded content>
Text contents are given with line breaks removed, in cp932 for Japanese
parts and in their own charset otherwise; raw header bytes as they came."""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_bytes(f.read(), policy=email.policy.default)

print("subject", str(message["subject"] or "").encode("cp932").hex())
for part in message.walk():
    content_type = part.get_content_type()
    defects = len(part.defects)
    filename = part.get_filename() or "-"
    if part.is_multipart():
        content = b""
    else:
        value = part.get_content()
        if isinstance(value, str):
            charset = part.get_content_charset() or "ascii"
            if charset.lower() == "iso-2022-jp":
                charset = "cp932"
            content = value.replace("\r", "").replace("\n", "").encode(charset)
        else:
            content = value
    print("part", content_type, defects, filename.encode("utf-8", "surrogateescape").hex() if filename != "-" else "-",
          content.hex() or "-")
