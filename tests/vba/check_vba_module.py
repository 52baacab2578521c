#!/usr/bin/python3
"""Checks the VBA/VB6 module against the public header: every export of
the header is declared in both branches of the module (#If VBA7 with
PtrSafe and LongPtr, #Else for VB6 and Office before 2010) with arguments
and a result that pass the way the DLL takes them, nothing else is declared
from tarvex.dll, and every listener type of the header has a procedure of
its shape (a 64-bit count as Currency).

  check_vba_module.py include/tarvex.h examples/vba/Tarvex.bas

Prints one line per fault and exits 1 when there is any.
"""

import re
import sys

EXPORT = re.compile(r"TARVEX_API\s+(?P<result>[\w\s\*]+?)\s*TARVEX_CALL\s+(?P<name>\w+)\s*\((?P<args>[^)]*)\)\s*;")
LISTENER = re.compile(r"typedef\s+(?P<result>[\w\s\*]+?)\s*\(\s*TARVEX_CALLBACK\s*\*\s*(?P<name>\w+)\s*\)"
                      r"\s*\((?P<args>[^)]*)\)\s*;")
DECLARE = re.compile(r"^(?:Public\s+|Private\s+)?Declare\s+(?P<ptrsafe>PtrSafe\s+)?(?P<kind>Sub|Function)\s+"
                     r"(?P<name>\w+)\s+Lib\s+\"(?P<lib>[^\"]+)\"(?:\s+Alias\s+\"(?P<alias>[^\"]+)\")?\s*"
                     r"\((?P<args>[^)]*)\)(?:\s+As\s+(?P<result>\w+))?\s*$", re.IGNORECASE)
PROCEDURE = re.compile(r"^Public\s+(?P<kind>Sub|Function)\s+(?P<name>\w+)\s*\((?P<args>[^)]*)\)"
                       r"(?:\s+As\s+(?P<result>\w+))?\s*$", re.IGNORECASE)
ARGUMENT = re.compile(r"^(?P<by>ByVal|ByRef)?\s*\w+\s+As\s+(?P<type>\w+)$", re.IGNORECASE)


def c_arguments(text):
    """The types of a C argument list, without the names."""
    text = " ".join(text.split())
    if text in ("", "void"):
        return []
    types = []
    for argument in text.split(","):
        argument = argument.strip()
        # The name is the last word; a pointer's star stays with the type.
        match = re.match(r"^(.*?[\s\*])(\w+)$", argument)
        types.append(" ".join(match.group(1).replace("*", " * ").split()) if match else argument)
    return types


def normal(c_type):
    return " ".join(c_type.replace("*", " * ").split())


def header_declarations(header):
    # Declarations span lines; comments are dropped first.
    text = re.sub(r"/\*.*?\*/", " ", header, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = " ".join(text.split())
    exports = {m["name"]: (normal(m["result"]), c_arguments(m["args"])) for m in EXPORT.finditer(text)}
    listeners = {m["name"]: (normal(m["result"]), c_arguments(m["args"])) for m in LISTENER.finditer(text)}
    return exports, listeners


def module_branches(module):
    """The module's logical lines (continuations joined) in its two
    branches: {"VBA7": [...], "VB6": [...]}; lines outside #If go to both."""
    lines = []
    pending = ""
    for raw in module.splitlines():
        line = raw.rstrip()
        if line.endswith(" _"):
            pending += line[:-2] + " "
            continue
        lines.append((pending + line).strip())
        pending = ""
    branches = {"VBA7": [], "VB6": []}
    current = None
    for line in lines:
        if re.match(r"^#If\s+VBA7\s+Then$", line, re.IGNORECASE):
            current = "VBA7"
        elif re.match(r"^#Else$", line, re.IGNORECASE) and current == "VBA7":
            current = "VB6"
        elif re.match(r"^#End\s+If$", line, re.IGNORECASE):
            current = None
        elif line and not line.startswith("'"):
            for branch in ([current] if current else branches):
                branches[branch].append(line)
    return branches


def vb_type(c_type, branch, role):
    """The VB types that pass a C type as the DLL takes it. role: "argument",
    "result" or "listener" (a procedure the DLL calls)."""
    pointer = "LongPtr" if branch == "VBA7" else "Long"
    if c_type in ("int32_t", "uint32_t"):
        return {"Long"}
    if c_type == "int64_t":
        return {"Currency"}
    if c_type == "const char *" and role == "argument":
        return {"String", pointer}  # the host's ANSI text converted by VB, or a pointer the host holds
    if c_type == "char *" and role == "result":
        return {"String"}  # the DLL's BSTR
    if c_type.endswith("*") or c_type.startswith("Tarvex"):
        return {pointer}
    return set()


def vb_arguments(text):
    text = text.strip()
    if not text:
        return []
    found = []
    for argument in text.split(","):
        match = ARGUMENT.match(argument.strip())
        found.append((match["by"] or "ByRef", match["type"]) if match else ("?", argument.strip()))
    return found


def check(header, module):
    faults = []
    exports, listeners = header_declarations(header)
    if not exports:
        faults.append("the header declares no exports")
    for branch, lines in module_branches(module).items():
        declared = {}
        procedures = {}
        for line in lines:
            match = DECLARE.match(line)
            if match and match["lib"].lower() == "tarvex.dll":
                name = match["alias"] or match["name"]
                if name in declared:
                    faults.append("%s: %s declared twice" % (branch, name))
                declared[name] = match
            elif match and branch == "VBA7" and not match["ptrsafe"]:
                faults.append("%s: %s is not PtrSafe" % (branch, match["name"]))
            elif line.lower().startswith(("declare", "public declare", "private declare")) and not match:
                faults.append("%s: a declaration that cannot be read: %s" % (branch, line))
            match = PROCEDURE.match(line)
            if match:
                procedures[match["name"]] = match
        for name in sorted(set(declared) - set(exports)):
            faults.append("%s: %s is declared but tarvex.h has no such export" % (branch, name))
        for name, (result, arguments) in sorted(exports.items()):
            where = "%s: %s" % (branch, name)
            declaration = declared.get(name)
            if declaration is None:
                faults.append("%s is not declared" % where)
                continue
            if branch == "VBA7" and not declaration["ptrsafe"]:
                faults.append("%s is not PtrSafe" % where)
            if branch == "VB6" and declaration["ptrsafe"]:
                faults.append("%s is PtrSafe, which VB6 cannot compile" % where)
            if result == "void":
                if declaration["kind"].lower() != "sub":
                    faults.append("%s returns nothing: a Sub" % where)
            elif declaration["kind"].lower() != "function" or declaration["result"] not in vb_type(result, branch, "result"):
                faults.append("%s returns %s, declared As %s" % (where, result, declaration["result"]))
            faults += argument_faults(where, arguments, vb_arguments(declaration["args"]), branch, "argument")
        for name, (result, arguments) in sorted(listeners.items()):
            where = "%s: listener %s" % (branch, name)
            procedure = procedures.get(name)
            if procedure is None:
                faults.append("%s has no procedure of its shape" % where)
                continue
            if result == "void":
                if procedure["kind"].lower() != "sub":
                    faults.append("%s returns nothing: a Sub" % where)
            elif procedure["kind"].lower() != "function" or procedure["result"] not in vb_type(result, branch, "listener"):
                faults.append("%s returns %s, declared As %s" % (where, result, procedure["result"]))
            faults += argument_faults(where, arguments, vb_arguments(procedure["args"]), branch, "listener")
    return faults


def argument_faults(where, c_types, vb_types, branch, role):
    if len(c_types) != len(vb_types):
        return ["%s takes %d arguments, declared with %d" % (where, len(c_types), len(vb_types))]
    faults = []
    for number, (c_type, (by, vb)) in enumerate(zip(c_types, vb_types), 1):
        if by.lower() != "byval":
            faults.append("%s argument %d (%s) is not ByVal" % (where, number, c_type))
        allowed = vb_type(c_type, branch, role)
        if vb not in allowed:
            faults.append("%s argument %d is %s: As %s, not As %s" % (where, number, c_type,
                                                                  " or ".join(sorted(allowed)) or "?", vb))
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        header = f.read()
    with open(argv[2], encoding="utf-8") as f:
        module = f.read()
    faults = check(header, module)
    for fault in faults:
        print(fault)
    if not faults:
        print("the module declares all %d exports in both branches" % len(header_declarations(header)[0]))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
