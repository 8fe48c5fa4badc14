#!/usr/bin/env python3
"""The File table's Version column, from the files' own version resources.

  file_versions.py stamp PACKAGE.msi FOLDER
  file_versions.py show FILE...

wixl (0.101) leaves the Version column of every file empty, so Windows Installer's
file-versioning rules, patches and inventory tools would have nothing to go by. `stamp` reads
the fixed version of each of the package's files found in FOLDER (the staged files the package
was built from) and writes it, with the resource's language, into the package's File table
(msibuild). Files without a version resource (type libraries, texts) keep an empty version.
`show` prints "FILE VERSION" for each file, "-" for one without a version resource.
Only the standard library and msitools are used.
"""
import os
import struct
import subprocess
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)
KEY = "VS_VERSION_INFO".encode("utf-16-le")
# The language of cmake/version.rc.in's one string block.
LANGUAGE = "1033"


def file_version(path):
    """"A.B.C.D" of a PE file's VS_FIXEDFILEINFO, or None without a version resource."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(KEY)
    while at >= 0:
        # The fixed part follows the key and its padding to a 32-bit boundary.
        fixed = data.find(SIGNATURE, at + len(KEY), at + len(KEY) + 8)
        if fixed >= 0:
            ms, ls = struct.unpack_from("<II", data, fixed + 8)
            return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        at = data.find(KEY, at + 1)
    return None


def file_rows(msi):
    text = subprocess.run(["msiinfo", "export", msi, "File"], check=True, capture_output=True, text=True).stdout
    lines = text.split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def stamp(msi, folder):
    names = {}
    for root, _, files in os.walk(folder):
        for name in files:
            names.setdefault(name.lower(), os.path.join(root, name))
    queries = []
    for row in file_rows(msi):
        # FileName is "SHORT|Long" when wixl made a short name.
        name = row["FileName"].split("|")[-1]
        path = names.get(name.lower())
        version = file_version(path) if path else None
        if version:
            queries.append(f"UPDATE `File` SET `Version` = '{version}', `Language` = '{LANGUAGE}' "
                           f"WHERE `File` = '{row['File']}'")
    if queries:
        subprocess.run(["msibuild", msi] + [a for q in queries for a in ("-q", q)], check=True)
    return len(queries)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "stamp" and len(sys.argv) == 4:
        stamp(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "show":
        for path in sys.argv[2:]:
            print(path, file_version(path) or "-")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
