#!/usr/bin/python3
"""A server that floods its one client over TLS.

    tls_flood_server.py CERT KEY MAX_BYTES TIME_LIMIT STEP...

Listens on a free port of 127.0.0.1, prints "PORT n", serves one
connection with the steps in order, prints "FLOODED n" (the bytes the flood
handed to TLS) and exits. Steps:

    >TEXT   send TEXT
    <LINE   read one line; it must be LINE (an empty LINE takes any line)
    tls     the TLS handshake, as the server (at the start: implicit TLS;
            after a STLS/STARTTLS reply: the switch)
    *UNIT   send UNIT over and over until MAX_BYTES went out or the client
            closed
    #N:UNIT send UNIT N times (a message too large for an argument); a "%d"
            in UNIT is the number of the repetition, from 0

A mismatched line or a broken dialogue is printed as "ERROR ..." and ends
the script. TIME_LIMIT seconds after the start the process ends whatever it
is doing, so a client that never closes cannot keep it alive.
"""

import os
import signal
import socket
import ssl
import sys

CHUNK_BYTES = 64 * 1024


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self, conn):
        self.conn = conn
        self.pending = b""

    def read_line(self):
        while b"\n" not in self.pending:
            data = self.conn.recv(4096)
            if not data:
                return None
            self.pending += data
        line, self.pending = self.pending.split(b"\n", 1)
        return line.rstrip(b"\r")


def flood(peer, unit, max_bytes):
    chunk = unit * max(1, CHUNK_BYTES // len(unit))
    sent = 0
    try:
        while sent < max_bytes:
            piece = chunk[: max_bytes - sent]
            peer.conn.sendall(piece)
            sent += len(piece)
    except (OSError, ssl.SSLError):
        pass  # the client closed: the end of the flood
    return sent


def repeat(peer, unit, count):
    pending = []
    size = 0
    for i in range(count):
        piece = unit.replace(b"%d", b"%d" % i)
        pending.append(piece)
        size += len(piece)
        if size >= CHUNK_BYTES or i == count - 1:
            peer.conn.sendall(b"".join(pending))
            pending, size = [], 0


def serve(conn, context, steps, max_bytes):
    peer = Peer(conn)
    flooded = 0
    for step in steps:
        if step == b"tls":
            if peer.pending:
                return flooded, "bytes before the handshake"
            peer.conn = context.wrap_socket(peer.conn, server_side=True)
        elif step.startswith(b">"):
            peer.conn.sendall(step[1:])
        elif step.startswith(b"<"):
            line = peer.read_line()
            if line is None:
                return flooded, "closed before " + step[1:].decode(errors="replace")
            if step[1:] and line != step[1:]:
                return flooded, "expected %r, got %r" % (step[1:], line)
        elif step.startswith(b"#"):
            count, unit = step[1:].split(b":", 1)
            repeat(peer, unit, int(count))
        elif step.startswith(b"*"):
            flooded += flood(peer, step[1:], max_bytes - flooded)
        else:
            return flooded, "unknown step %r" % step
    return flooded, None


def main():
    cert, key, max_bytes, time_limit = sys.argv[1:5]
    steps = [os.fsencode(arg) for arg in sys.argv[5:]]
    signal.alarm(int(time_limit))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("PORT %d" % listener.getsockname()[1])
    conn, _ = listener.accept()
    listener.close()
    try:
        flooded, error = serve(conn, context, steps, int(max_bytes))
    except (OSError, ssl.SSLError) as e:
        flooded, error = 0, "connection: %s" % e
    if error:
        say("ERROR " + error)
    say("FLOODED %d" % flooded)
    try:
        conn.close()
    except OSError:
        pass


if __name__ == "__main__":
    main()
