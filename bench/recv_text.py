#!/usr/bin/env python3
"""RecvPopMailText against RecvPopMail on the same message, fetched from a
private Dovecot on 127.0.0.1: a 20 MB multipart/alternative UTF-8 mail
(base64 text and quoted-printable HTML, as mail programs send it). Both
calls fetch and parse the whole message; RecvPopMailText also finds the
text part and converts it from UTF-8 to Shift_JIS. The calls alternate on
one connection; each figure is the best of the runs, and ratio = text time
/ mail time (the target is at most 1.5).

    bench/recv_text.py BUILD_DIR [--mb 20] [--runs 7]
"""
import argparse
import base64
import ctypes
import os
import quopri
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from transfers import Dovecot  # noqa: E402


def multipart_utf8_mail(megabytes):
    rng = random.Random(11)
    kana = [chr(c) for c in range(0x3042, 0x3093)] + [chr(c) for c in range(0x30A2, 0x30F3)]
    kanji = "日本語電子郵便送受信試験東京大阪名古屋札幌福岡時間曜日年月"
    lines = []
    size = 0
    # The text part carries about two thirds of the bytes on the wire.
    while size < megabytes * 1000 * 1000 * 0.45:
        n = rng.randrange(10, 34)
        line = "".join(rng.choice(kana) if rng.random() < 0.7 else rng.choice(kanji) for _ in range(n))
        if rng.random() < 0.3:
            line += " ASCII text 123 café"
        lines.append(line)
        size += len(line.encode("utf-8")) + 2
    text = "\r\n".join(lines).encode("utf-8") + b"\r\n"
    html = ("<html><body>" + "".join("<p>%s</p>\r\n" % line for line in lines[: len(lines) // 3]) +
            "</body></html>").encode("utf-8")
    encoded_text = base64.encodebytes(text).replace(b"\n", b"\r\n")
    encoded_html = quopri.encodestring(html).replace(b"\n", b"\r\n")
    return (b"From: bench@example.com\r\nTo: alice@example.com\r\nSubject: =?UTF-8?B?5pys5paH?=\r\n"
            b"MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
            b"--alt\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            encoded_text +
            b"--alt\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
            encoded_html + b"\r\n--alt--\r\n"), text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--mb", type=int, default=20)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tarvex-recv-text-")
    os.chmod(work, 0o755)
    os.environ["TARVEX_WINDOW"] = "none"
    os.environ["TARVEX_HOME"] = os.path.join(work, "home")
    os.makedirs(os.environ["TARVEX_HOME"])
    lib = ctypes.CDLL(os.path.join(args.build, "src", "libtarvex.so"))
    for name in ("RecvPopMail", "RecvPopMailText"):
        getattr(lib, name).argtypes = [ctypes.c_int32]
        getattr(lib, name).restype = ctypes.c_void_p
    lib.ConnectPopServer.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.HostStringByteLen.argtypes = [ctypes.c_void_p]
    lib.HostStringByteLen.restype = ctypes.c_uint32
    lib.FreeHostString.argtypes = [ctypes.c_void_p]

    message, text = multipart_utf8_mail(args.mb)
    dovecot = Dovecot(os.path.join(work, "dovecot"))
    try:
        dovecot.add_mailbox("alice", "secret", message)
        address = ("127.0.0.1:%d" % dovecot.port).encode()
        if lib.ConnectPopServer(0, address, b"alice", b"secret") != 1:
            sys.exit("login failed")
        best = {"RecvPopMail": float("inf"), "RecvPopMailText": float("inf")}
        for _ in range(args.runs):
            for name in best:
                start = time.perf_counter()
                result = getattr(lib, name)(1)
                elapsed = time.perf_counter() - start
                data = ctypes.string_at(result, lib.HostStringByteLen(result))
                lib.FreeHostString(result)
                if name == "RecvPopMailText" and data != text.decode("utf-8").encode("cp932", "replace").replace(b"?", b"\x81\xac"):
                    sys.exit("RecvPopMailText gave other text (%d bytes)" % len(data))
                best[name] = min(best[name], elapsed)
        lib.DisConnectPopServer()
    finally:
        dovecot.stop()
    print("message: %.1f MB (text part %.1f MB of UTF-8)" % (len(message) / 1e6, len(text) / 1e6))
    for name, seconds in best.items():
        print("%-16s %.3f s" % (name, seconds))
    print("ratio RecvPopMailText / RecvPopMail: %.2f" % (best["RecvPopMailText"] / best["RecvPopMail"]))


if __name__ == "__main__":
    main()
