#!/usr/bin/env python3
"""A short receive with libtarvex from Python (ctypes): log in to a POP3
mailbox, print the number of messages and each subject, log out.

    TARVEX_POP_PASSWORD=secret python3 python_receive.py 127.0.0.1:1100 taro

The library is found through TARVEX_LIBRARY (a path), else as libtarvex.so.1
on the loader's search path. Texts cross the interface as Shift_JIS (code
page 932); RecvPopSubjectText gives each subject decoded, printed here in
UTF-8. Text results are host strings: read them with HostStringByteLen
and release them with FreeHostString.
"""

import ctypes
import os
import sys

LISTENER = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)


def load_library():
    lib = ctypes.CDLL(os.environ.get("TARVEX_LIBRARY") or "libtarvex.so.1")
    lib.ConnectPopServer.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.ConnectPopServer.restype = ctypes.c_int32
    lib.RecvPopCount.argtypes = []
    lib.RecvPopCount.restype = ctypes.c_int32
    # A host string is returned as a plain pointer so that it can be freed.
    # The subject decoded (RecvPopSubject gives it as the server sent it).
    lib.RecvPopSubjectText.argtypes = [ctypes.c_int32]
    lib.RecvPopSubjectText.restype = ctypes.c_void_p
    lib.DisConnectPopServer.argtypes = []
    lib.DisConnectPopServer.restype = ctypes.c_int32
    lib.HostStringByteLen.argtypes = [ctypes.c_void_p]
    lib.HostStringByteLen.restype = ctypes.c_uint32
    lib.FreeHostString.argtypes = [ctypes.c_void_p]
    lib.FreeHostString.restype = None
    lib.SetStatusListener.argtypes = [LISTENER, ctypes.c_void_p]
    lib.SetStatusListener.restype = None
    return lib


def take_host_string(lib, pointer):
    """The bytes of a host string (NUL bytes included); frees it."""
    data = ctypes.string_at(pointer, lib.HostStringByteLen(pointer))
    lib.FreeHostString(pointer)
    return data


def main(argv):
    if len(argv) != 3:
        print("usage: python_receive.py HOST[:PORT] USER  (password in TARVEX_POP_PASSWORD)", file=sys.stderr)
        return 2
    host, user = (arg.encode("cp932") for arg in argv[1:])
    password = os.environ.get("TARVEX_POP_PASSWORD", "").encode("cp932")
    lib = load_library()

    @LISTENER
    def print_status(line, context):
        print(line.decode("cp932", "replace"), file=sys.stderr, flush=True)

    lib.SetStatusListener(print_status, None)
    ok = lib.ConnectPopServer(0, host, user, password) == 1
    if ok:
        count = lib.RecvPopCount()
        print("messages: %d" % count)
        for number in range(1, count + 1):
            subject = take_host_string(lib, lib.RecvPopSubjectText(number))
            print("%d: %s" % (number, subject.decode("cp932", "replace")))
    else:
        print("login failed", file=sys.stderr)
    # Always called after ConnectPopServer: it logs out and closes the window.
    lib.DisConnectPopServer()
    lib.SetStatusListener(LISTENER(), None)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
