#!/usr/bin/env python3
"""Expected conversions between ISO-2022-JP and code page 932, from Python's
own codecs, one line per code (all values in hex):

  K <jis row/cell bytes> <cp932 bytes>   every JIS X 0208 character
  A <byte>  <iso-2022-jp> <cp932>        every ASCII byte
  H <cp932 byte> <iso-2022-jp with ESC ( I>  every half-width katakana

A JIS X 0208 code is taken as the character that the iso2022_jp codec reads
for it, and that character is written with the cp932 codec. A few codes are
read as different Unicode characters by the two codecs (the wave dash, for
one); the cp932 decoding of the result is then checked against the known
variants so that the line still pairs the same row and cell.
"""
import sys

# Characters that iso2022_jp and cp932 read differently for the same code.
VARIANTS = {
    "\u301c": "\uff5e", "\u2016": "\u2225", "\u2212": "\uff0d",
    "\u00a2": "\uffe0", "\u00a3": "\uffe1", "\u00ac": "\uffe2",
}


def main():
    out = []
    for j1 in range(0x21, 0x7F):
        for j2 in range(0x21, 0x7F):
            try:
                ch = (b"\x1b$B" + bytes([j1, j2]) + b"\x1b(B").decode("iso2022_jp")
            except UnicodeDecodeError:
                continue
            sjis = ch.encode("cp932")
            back = sjis.decode("cp932")
            if len(sjis) != 2 or (back != ch and VARIANTS.get(ch) != back):
                sys.exit("cp932 does not pair %02X%02X with %r" % (j1, j2, ch))
            out.append("K %02X%02X %s" % (j1, j2, sjis.hex().upper()))
    for b in range(0x01, 0x80):
        ch = chr(b)
        out.append("A %02X %s %s" % (b, ch.encode("iso2022_jp").hex().upper(),
                                     ch.encode("cp932").hex().upper()))
    for b in range(0xA1, 0xE0):
        ch = bytes([b]).decode("cp932")
        out.append("H %02X %s" % (b, ch.encode("iso2022_jp_ext").hex().upper()))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
