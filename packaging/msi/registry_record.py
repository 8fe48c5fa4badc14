#!/usr/bin/env python3
"""What a registration wrote into a Wine prefix's HKEY_CLASSES_ROOT, as a record.

  registry_record.py record BEFORE.reg AFTER.reg --arch win32|win64 --folder 'C:\\...' [-o OUT]
  registry_record.py compare EXPECTED.json ACTUAL.json
  registry_record.py leftovers BEFORE.reg AFTER.reg

BEFORE.reg and AFTER.reg are copies of the prefix's system.reg (HKEY_LOCAL_MACHINE, which
Wine saves when its server exits). `record` lists every value under Software\\Classes that
AFTER has and BEFORE has not, or has with other data, as JSON rows
    [view, key, name, type, data]
view is 32 or 64 (a 64-bit prefix keeps the 32-bit view under Wow6432Node; a 32-bit prefix
has the 32-bit view alone), key is relative to Software\\Classes, name is "" for the default
value. Paths into FOLDER become "[#FILE]" for a file in it and "[INSTALLDIR]" for the folder
itself: the package's own formatted texts, so that the record is what the package writes.
Windows Installer's bookkeeping (Installer\\...) is left out.

`compare` exits 1 and prints the differences when two records differ, but for the values the
packages leave out on purpose (left_out: HELPDIR) missing from ACTUAL; `leftovers` exits 1
and prints the values and keys under Software\\Classes that AFTER has and BEFORE had not,
for the uninstall check.
Only the standard library is used.
"""
import argparse
import json
import re
import sys

CLASSES = "software\\classes\\"
WOW64_NODE = "wow6432node\\"
# Kept by Windows Installer for itself under HKEY_CLASSES_ROOT, not written by the package.
BOOKKEEPING = ("installer\\",)
LONG_PATH_PREFIX = "\\\\?\\"


def unescape(text):
    """The text of a quoted value of a Wine registry file (between the quotes)."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
            continue
        out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(n, n))
        i += 2
    return "".join(out)


def split_value_line(line):
    """(name, type, data) of one value line: @=..., "name"=..."""
    if line.startswith("@="):
        name, rest = "", line[2:]
    else:
        m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
        name, rest = unescape(m.group(1)), m.group(2)
    if rest.startswith('"'):
        return name, "string", unescape(rest[1:-1])
    if rest.startswith('str(2):"'):
        return name, "expandable", unescape(rest[8:-1])
    if rest.startswith("dword:"):
        return name, "integer", str(int(rest[6:], 16))
    return name, "raw", rest


def read_classes(path, keys=None):
    """{(lowercased key, lowercased name): (key, name, type, data)} under Software\\Classes;
    keys, when given, collects every key's name (lowercased), empty ones included."""
    values, key, pending = {}, None, ""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for raw in f:
            line = pending + raw.rstrip("\n")
            pending = ""
            if line.endswith("\\") and key is not None and not line.startswith("["):
                pending = line[:-1]  # a hex value continued on the next line
                continue
            if line.startswith("["):
                name = unescape(line[1:line.rindex("]")])
                key = name[len(CLASSES):] if name.lower().startswith(CLASSES) else None
                if key is not None and keys is not None:
                    keys.add(key.lower())
            elif key is not None and (line.startswith("@=") or line.startswith('"')):
                name, kind, data = split_value_line(line)
                values[(key.lower(), name.lower())] = (key, name, kind, data)
    return values


def added(before, after):
    """Values of after that before lacks or holds with other data, bookkeeping left out."""
    rows = []
    for ident, (key, name, kind, data) in sorted(after.items()):
        if key.lower().startswith(BOOKKEEPING):
            continue
        old = before.get(ident)
        if old is None or old[2:] != (kind, data):
            rows.append((key, name, kind, data))
    return rows


def view_of(key, arch):
    """(view, key without Wow6432Node) for a key of a prefix of the given bitness."""
    if arch == "win32":
        return 32, key
    if key.lower().startswith(WOW64_NODE):
        return 32, key[len(WOW64_NODE):]
    return 64, key


def tokenised(data, folder):
    """data with paths into folder written as the package's formatted texts."""
    text = data[len(LONG_PATH_PREFIX):] if data.startswith(LONG_PATH_PREFIX) else data
    base = folder.rstrip("\\")
    # Windows Installer's folder texts end in a backslash, the type library's HELPDIR does not.
    if text.rstrip("\\").lower() == base.lower():
        return "[INSTALLDIR]"
    if text.lower().startswith(base.lower() + "\\") and "\\" not in text[len(base) + 1:]:
        return "[#" + text[len(base) + 1:] + "]"
    if base.lower() in text.lower():
        raise SystemExit(f"registry_record: a path into the folder that is no file of it: {data}")
    return data


def left_out(key):
    """Whether the packages leave out a value that registration writes: a type library's
    HELPDIR. No help files ship, and the value names each bitness's own folder in the TypeLib
    key that both views share, so that removing one package would take the other's with it."""
    parts = key.lower().split("\\")
    return len(parts) == 4 and parts[0] == "typelib" and parts[3] == "helpdir"


def record(before_path, after_path, arch, folder):
    rows = []
    for key, name, kind, data in added(read_classes(before_path), read_classes(after_path)):
        if kind == "raw":
            raise SystemExit(f"registry_record: a value of a type the package cannot write: {key} {name}")
        view, key = view_of(key, arch)
        rows.append([view, key, name, kind, tokenised(data, folder)])
    return sorted(rows, key=lambda r: (r[0], r[1].lower(), r[2].lower()))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("record")
    r.add_argument("before")
    r.add_argument("after")
    r.add_argument("--arch", choices=("win32", "win64"), required=True)
    r.add_argument("--folder", required=True)
    r.add_argument("-o", "--output")
    c = sub.add_parser("compare")
    c.add_argument("expected")
    c.add_argument("actual")
    lo = sub.add_parser("leftovers")
    lo.add_argument("before")
    lo.add_argument("after")
    args = parser.parse_args()

    if args.command == "record":
        rows = record(args.before, args.after, args.arch, args.folder)
        text = json.dumps(rows, indent=1, ensure_ascii=False) + "\n"
        if args.output:
            with open(args.output, "w", encoding="utf-8") as f:
                f.write(text)
        else:
            sys.stdout.write(text)
        return 0
    if args.command == "compare":
        def load(path):
            with open(path, encoding="utf-8") as f:
                return {(r[0], r[1].lower(), r[2].lower()): r for r in json.load(f)}
        expected, actual = load(args.expected), load(args.actual)
        # What registration writes and the packages leave out on purpose.
        expected = {k: r for k, r in expected.items() if not left_out(r[1])}
        missing = [expected[k] for k in sorted(expected) if k not in actual]
        extra = [actual[k] for k in sorted(actual) if k not in expected]
        changed = [(expected[k], actual[k]) for k in sorted(expected) if k in actual and expected[k][3:] != actual[k][3:]]
        for row in missing:
            print("missing:", json.dumps(row, ensure_ascii=False))
        for row in extra:
            print("extra:  ", json.dumps(row, ensure_ascii=False))
        for want, got in changed:
            print("changed:", json.dumps(want, ensure_ascii=False), "->", json.dumps(got[3:], ensure_ascii=False))
        return 1 if missing or extra or changed else 0
    keys_before, keys_after = set(), set()
    left = added(read_classes(args.before, keys_before), read_classes(args.after, keys_after))
    for key, name, _, data in left:
        print(f"{key} [{name or '@'}] = {data}")
    # Windows Installer removes a key it emptied; one left behind is a leftover too.
    empty = sorted(k for k in keys_after - keys_before if not k.startswith(BOOKKEEPING))
    for key in empty:
        print(f"{key} (key)")
    return 1 if left or empty else 0


if __name__ == "__main__":
    sys.exit(main())
