# Writes a single-part message made by Python's email package to stdout:
# an ISO-2022-JP encoded subject, and a base64 body whose file name is an
# encoded word. On stderr, hex lines: the subject's and the file name's
# bytes as Python's own header decoder reads them, then the body's bytes.
import sys
from email import encoders
from email.header import Header, decode_header
from email.mime.base import MIMEBase

data = bytes(range(256)) * 4
message = MIMEBase('application', 'octet-stream')
message.set_param('name', Header('テスト.txt', 'iso-2022-jp').encode())
message['Subject'] = Header('日本語の件名', 'iso-2022-jp')
message.set_payload(data)
encoders.encode_base64(message)
sys.stdout.buffer.write(message.as_bytes())

def raw_bytes(value):
    return b''.join(part if isinstance(part, bytes) else part.encode('ascii') for part, _ in decode_header(value))

print(raw_bytes(message['Subject']).hex(), file=sys.stderr)
print(raw_bytes(message.get_param('name')).hex(), file=sys.stderr)
print(data.hex(), file=sys.stderr)
