"""Text helpers shared by the scripts that make the receiving tables."""

# What the library writes for a character code page 932 lacks.
GETA = '\u3013'


def cp932(text):
    """The code page 932 bytes of 'text', and how many characters became GETA."""
    out = bytearray()
    lacking = 0
    for ch in text:
        try:
            out += ch.encode('cp932')
        except UnicodeEncodeError:
            out += GETA.encode('cp932')
            lacking += 1
    return bytes(out), lacking


def crlf(text):
    """Lines ended CR LF, as POP3 delivers them."""
    return text.replace('\r\n', '\n').replace('\n', '\r\n')
