# Writes a table of messages as today's mail programs make them (Python's
# email package), one line each: name, the message, the subject, the text
# and the attachments, every field hex except the name and the count of
# characters code page 932 lacks. The subject and text are Python's own
# decoding encoded as code page 932, each character it lacks as U+3013, so
# the library's results can be compared byte for byte.
import sys
from email import policy
from email.header import Header
from email.message import EmailMessage
from email.mime.base import MIMEBase
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email import encoders

from mail_table_text import cp932, crlf


def plain(text, charset, cte=None):
    part = MIMEBase('text', 'plain', charset=charset)
    data = text.encode(charset)
    if cte is None:
        part.set_payload(data.decode('ascii'))
        part['Content-Transfer-Encoding'] = '7bit'
    else:
        part.set_payload(data)
        {'quoted-printable': encoders.encode_quopri, 'base64': encoders.encode_base64}[cte](part)
    return part


def attachment(data, maintype, subtype, name_param=None, filename=None, inline=False):
    part = MIMEBase(maintype, subtype)
    part.set_payload(data)
    encoders.encode_base64(part)
    if name_param is not None:
        part.set_param('name', name_param)
    if filename is not None:
        part.add_header('Content-Disposition', 'inline' if inline else 'attachment', filename=filename)
    elif not inline:
        part.add_header('Content-Disposition', 'attachment')
    return part


cases = []


def case(name, message, text, files=(), subject=None):
    raw = message.as_bytes(policy=policy.compat32.clone(linesep='\n'))
    if subject is None:
        from email import message_from_bytes
        subject = str(message_from_bytes(raw, policy=policy.default)['Subject'])
    subject_bytes, _ = cp932(subject)
    text_bytes, lacking = cp932(crlf(text))
    names = ','.join(cp932(n)[0].hex() + ':' + d.hex() for n, d in files)
    cases.append('\t'.join([name, raw.hex(), subject_bytes.hex(), text_bytes.hex(), str(lacking), names]))


def subject(message, text, charset):
    message['Subject'] = Header(text, charset)
    return message


# Single-part text in each charset, with subjects as encoded words.
for name, text, charset, cte in [
    ('Utf8QuotedPrintable', 'caf\u00e9 \u65e5\u672c\u8a9e\nline two \u2460\n', 'utf-8', 'quoted-printable'),
    ('Utf8Base64', '\u3053\u3093\u306b\u3061\u306f\n\U0001F600 and \u00e9\n', 'utf-8', 'base64'),
    ('Iso2022Jp', '\u65e5\u672c\u8a9e\u306e\u672c\u6587\nabc\n', 'iso-2022-jp', None),
    ('ShiftJis', '\u534a\u89d2\uff76\uff85 \u5168\u89d2\n', 'shift_jis', 'base64'),
    ('EucJp', '\u6f22\u5b57\u3068\u304b\u306a\n', 'euc-jp', 'base64'),
    ('Latin1', 'na\u00efve caf\u00e9 \u00bd\n', 'iso-8859-1', 'quoted-printable'),
    ('Latin9', 'prix 5 \u20ac \u0153uvre\n', 'iso-8859-15', 'quoted-printable'),
    ('Windows1252', '\u201cquoted\u201d \u2013 \u20ac\n', 'windows-1252', 'quoted-printable'),
    ('UsAscii', 'plain old text\n', 'us-ascii', None),
]:
    message = plain(text, charset, cte)
    subject_charset = 'iso-2022-jp' if charset in ('iso-2022-jp', 'shift_jis', 'euc-jp') else 'utf-8'
    subject_text = {'iso-2022-jp': '\u65e5\u672c\u8a9e\u306e\u4ef6\u540d'}.get(subject_charset,
                                                                    name + ' \u00e9t\u00e9 \u4ef6\u540d')
    case(name, subject(message, subject_text, subject_charset), text)

# A long subject folded into many words, a character split between two.
long_subject = '\u9577\u3044\u4ef6\u540d' * 12 + ' end'
message = plain('body\n', 'utf-8', 'base64')
message['Subject'] = Header(long_subject, 'utf-8')
case('FoldedSubject', message, 'body\n')

# A latin-1 subject in Q words.
message = plain('x\n', 'us-ascii')
message['Subject'] = Header('R\u00e9sum\u00e9 f\u00fcr Sie', 'iso-8859-1')
case('QWordSubject', message, 'x\n')

# A Thunderbird-style message: alternative text and HTML, a PDF with an
# RFC 2231 Japanese name, and a second file of the same name.
pdf = b'%PDF-1.4\n' + bytes(range(256)) * 3
alt = MIMEMultipart('alternative')
alt.attach(plain('\u30c6\u30ad\u30b9\u30c8\u672c\u6587\n', 'utf-8', 'quoted-printable'))
alt.attach(MIMEText('<p>HTML \u672c\u6587</p>', 'html', 'utf-8'))
mixed = MIMEMultipart('mixed')
mixed.attach(alt)
mixed.attach(attachment(pdf, 'application', 'pdf', filename=('utf-8', '', '\u898b\u7a4d\u66f8.pdf')))
mixed.attach(attachment(b'second', 'application', 'pdf', filename=('utf-8', '', '\u898b\u7a4d\u66f8.pdf')))
mixed['Subject'] = Header('\u6dfb\u4ed8\u3042\u308a', 'utf-8')
case('AlternativeWithAttachments', mixed, '\u30c6\u30ad\u30b9\u30c8\u672c\u6587\n',
     [('\u898b\u7a4d\u66f8.pdf', pdf), ('\u898b\u7a4d\u66f8 (2).pdf', b'second')])

# Names in every form: RFC 2231 continuations, an encoded word in name=,
# raw ASCII, and an inline image of related HTML with a file name.
long_name = '\u3068\u3066\u3082\u9577\u3044\u540d\u524d\u306e\u30d5\u30a1\u30a4\u30eb' * 3 + '.txt'
png = b'\x89PNG\r\n\x1a\n' + bytes(range(200))
related = MIMEMultipart('related')
related.attach(MIMEText('<html><body><h1>Title</h1>Hi<br>there &amp; &#x65E5;</body></html>', 'html', 'utf-8'))
related.attach(attachment(png, 'image', 'png', filename='logo.png', inline=True))
mixed = MIMEMultipart('mixed')
mixed.attach(related)
mixed.attach(attachment(b'continued', 'text', 'plain', filename=('utf-8', '', long_name)))
mixed.attach(attachment(b'encoded word', 'application', 'octet-stream',
                        name_param=Header('\u30c6\u30b9\u30c8.bin', 'iso-2022-jp').encode()))
mixed.attach(attachment(b'plain', 'application', 'octet-stream', filename='report.csv'))
mixed['Subject'] = 'names'
case('EveryNameForm', mixed, 'Title\r\nHi\r\nthere & \u65e5\n',
     [('logo.png', png), (long_name, b'continued'), ('\u30c6\u30b9\u30c8.bin', b'encoded word'),
      ('report.csv', b'plain')])

# A message that is another message: its text is the inner one's; a
# message attached to a mixed one is stored, not read.
inner = plain('inner text\n', 'utf-8', 'base64')
inner['Subject'] = 'inner'
outer = MIMEMessage(inner)
outer['Subject'] = 'forwarded'
case('ForwardedMessage', outer, 'inner text\n')

mixed = MIMEMultipart('mixed')
mixed.attach(plain('outer text\n', 'utf-8'))
attached = MIMEMessage(inner)
attached.add_header('Content-Disposition', 'attachment', filename='inner.eml')
mixed.attach(attached)
mixed['Subject'] = 'with message'
case('AttachedMessage', mixed, 'outer text\n', [('inner.eml', inner.as_bytes(policy=policy.compat32.clone(linesep='\r\n')))])

# A single-part file mail: no text, the body is the file.
message = attachment(b'\x00\x01binary\x00', 'application', 'octet-stream', name_param='data.bin')
del message['Content-Disposition']
message['Subject'] = 'file only'
case('SinglePartFile', message, '', [('data.bin', b'\x00\x01binary\x00')])

sys.stdout.write('\n'.join(cases) + '\n')
