#!/usr/bin/python3
"""The VBA module check finds the faults a hand-kept module gets: run on the
project's header and module, and on copies with one fault each."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
sys.path.insert(0, HERE)

from check_vba_module import check  # noqa: E402

with open(os.path.join(TOP, "include", "tarvex.h"), encoding="utf-8") as f:
    HEADER = f.read()
with open(os.path.join(TOP, "examples", "vba", "Tarvex.bas"), encoding="utf-8") as f:
    MODULE = f.read()

VB6_COUNT = 'Public Declare Function RecvPopCount Lib "tarvex.dll" () As Long'
VBA7_COUNT = 'Public Declare PtrSafe Function RecvPopCount Lib "tarvex.dll" () As Long'

# (what is wrong, header edit, module edit, a fault line must contain this)
CASES = [
    ("an export added to the header only",
     ("TARVEX_API int32_t TARVEX_CALL RecvPopCount(void);",
      "TARVEX_API int32_t TARVEX_CALL RecvPopCount(void);\n"
      "TARVEX_API int32_t TARVEX_CALL SetSampleFolderW(const wchar_t* path);"),
     None, "SetSampleFolderW is not declared"),
    ("a declaration missing from the VB6 branch", None, (VB6_COUNT + "\n", ""), "VB6: RecvPopCount is not declared"),
    ("PtrSafe missing under VBA7", None, (VBA7_COUNT, VBA7_COUNT.replace("PtrSafe ", "")),
     "VBA7: RecvPopCount is not PtrSafe"),
    ("PtrSafe in the VB6 branch", None, (VB6_COUNT, VB6_COUNT.replace("Declare ", "Declare PtrSafe ")),
     "which VB6 cannot compile"),
    ("a pointer as Long under VBA7", None,
     ("Sub SetStatusListener Lib \"tarvex.dll\" (ByVal listener As LongPtr",
      "Sub SetStatusListener Lib \"tarvex.dll\" (ByVal listener As Long"),
     "VBA7: SetStatusListener argument 1"),
    ("an argument passed ByRef", None,
     ("RecvPopMail Lib \"tarvex.dll\" (ByVal number As Long)", "RecvPopMail Lib \"tarvex.dll\" (number As Long)"),
     "RecvPopMail argument 1 (int32_t) is not ByVal"),
    ("an argument left out", None,
     ("(ByVal dialUp As Long, ByVal host As String) As Long", "(ByVal host As String) As Long"),
     "ConnectSmtpServer takes 2 arguments, declared with 1"),
    ("a 32-bit int as Integer", None, ("DelPopMail Lib \"tarvex.dll\" (ByVal number As Long)",
                                        "DelPopMail Lib \"tarvex.dll\" (ByVal number As Integer)"),
     "DelPopMail argument 1 is int32_t"),
    ("a text result as Long", None, ("RecvPopUidl Lib \"tarvex.dll\" (ByVal number As Long) As String",
                                      "RecvPopUidl Lib \"tarvex.dll\" (ByVal number As Long) As Long"),
     "RecvPopUidl returns char *"),
    ("a Sub declared as a Function", None,
     ("Declare PtrSafe Sub FreeHostString Lib \"tarvex.dll\" (ByVal text As LongPtr)",
      "Declare PtrSafe Function FreeHostString Lib \"tarvex.dll\" (ByVal text As LongPtr) As Long"),
     "FreeHostString returns nothing"),
    ("the progress counts as Long", None,
     ("TarvexProgressListener(ByVal done As Currency", "TarvexProgressListener(ByVal done As Long"),
     "listener TarvexProgressListener argument 1 is int64_t"),
    ("a listener without its procedure", None,
     ("Public Sub TarvexStatusListener(ByVal line As Long,", "Public Sub OnStatus(ByVal line As Long,"),
     "VB6: listener TarvexStatusListener has no procedure"),
    ("a listener type added to the header only",
     ("TARVEX_API void TARVEX_CALL SetStatusListener(",
      "typedef const char* (TARVEX_CALLBACK* TarvexTokenProvider)(void* context);\n"
      "TARVEX_API void TARVEX_CALL SetStatusListener("),
     None, "listener TarvexTokenProvider has no procedure"),
    ("a declaration of a name the DLL lacks", None,
     (VB6_COUNT, VB6_COUNT + '\nPublic Declare Function RecvPopCounts Lib "tarvex.dll" () As Long'),
     "RecvPopCounts is declared but tarvex.h has no such export"),
]


def edited(text, edit):
    if edit is None:
        return text
    old, new = edit
    assert old in text, "the case's text is not in the file: %r" % old
    return text.replace(old, new, 1)


class CheckVbaModuleTest(unittest.TestCase):
    def test_project_module_matches_header(self):
        self.assertEqual(check(HEADER, MODULE), [])

    def test_each_fault_is_reported(self):
        for what, header_edit, module_edit, expected in CASES:
            with self.subTest(what):
                faults = check(edited(HEADER, header_edit), edited(MODULE, module_edit))
                self.assertTrue(any(expected in fault for fault in faults), "%s: got %r" % (expected, faults))


if __name__ == "__main__":
    unittest.main()
