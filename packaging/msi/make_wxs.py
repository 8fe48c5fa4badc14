#!/usr/bin/env python3
"""The WiX source of the win32 and win64 packages, from the records of what registration
writes (registry_record.py) and the staged files.

  make_wxs.py --version 1.0.0 --win32 REC32.json --win64 REC64.json
              --files32 DIR --files64 DIR --out DIR

Writes DIR/ZRPluginBase-<version>-win32.wxs and -win64.wxs. Every value of a record becomes a
<RegistryValue> of the package's own Registry table, so that installing writes exactly what
`zrpb server register` and `zrpb typelib register` write, and uninstalling removes it, with
neither self-registration nor custom actions.

Components. On 64-bit Windows HKEY_CLASSES_ROOT's CLSID and Interface keys are kept apart
per view, while ProgIDs, AppID and TypeLib are one key seen from both. A value that both
packages write to the same place with the same data (a ProgID, the AppID, a type library's
name and flags, the 32-bit view's interface entries that Wine's 64-bit type-library
registration writes too) goes into a shared component: the same component code, the same
rows and the same (32-bit) attribute in both packages, so that Windows Installer counts both
products as its clients and removes it only with the last of them. Everything else belongs to
one package: a component per key tree (one class, one interface, one type library's paths),
in that package's view.

The folder. The package writes its folder to HKLM\Software\ZRPluginBase, value InstallDir, in
its own view (the 32-bit package's lands under WOW6432Node on 64-bit Windows): the folder of the
installed zrpb.exe and servers of that bitness, which a plugin vendor's installer reads. An
install reads it back (AppSearch) and installs there, or else, when it upgrades an earlier
version, in the folder of the registered server's InprocServer32 entry (an installation of 1.0,
which wrote no such value), so that an upgrade keeps its folder and the catalogue beside it; an
INSTALLDIR on the command line wins.
ARPINSTALLLOCATION, ARPNOMODIFY (there are no dialogs to modify with) and ARPHELPLINK (the
installed README) are set for Add/Remove Programs. A type library's HELPDIR is left out
(registry_record.left_out).

Codes are name-based UUIDs, so that a rebuild gives the same component codes and each
version its own product code; the upgrade code is fixed per bitness.
"""
import argparse
import hashlib
import json
import os
import uuid
from xml.sax.saxutils import quoteattr

from registry_record import left_out

NAMESPACE = uuid.UUID("6f1b5a3e-2d4c-4e8a-9b7f-0c3d5e7a9b21")
UPGRADE_CODES = {
    "win32": "{5A0E3F52-8C71-4B6D-A2E4-93D1C6F07B18}",
    "win64": "{C3B7D1E9-4F26-4A85-9E0B-71F2A8D4C653}",
}
# Kept apart per view on 64-bit Windows (7 and later); the rest of HKEY_CLASSES_ROOT is shared.
REDIRECTED = {"clsid", "interface", "directshow", "media type", "mediafoundation"}
# The package's files, in INSTALLDIR; licences in INSTALLDIR\licenses.
PROGRAM_FILES = ["ZRPluginBase.dll", "ZRCollections.dll", "ZRPluginBase.tlb", "ZRCollections.tlb", "zrpb.exe", "README.md"]
# The package's own key, in its view: the folder it installed to.
INSTALL_KEY = "Software\\ZRPluginBase"
ARCH = {
    "win32": {"folder": "ProgramFilesFolder", "win64": "no", "title": "32-bit"},
    "win64": {"folder": "ProgramFiles64Folder", "win64": "yes", "title": "64-bit"},
}


def guid(text):
    return "{" + str(uuid.uuid5(NAMESPACE, text)).upper() + "}"


def ident(prefix, text):
    return prefix + hashlib.sha1(text.encode("utf-8")).hexdigest()[:16].upper()


def subtree(key):
    """The key tree a value belongs to: CLSID\\{...}, Interface\\{...}, TypeLib\\{...}, a ProgID."""
    parts = key.split("\\")
    return "\\".join(parts[:2] if parts[0].lower() in REDIRECTED | {"appid", "typelib"} and len(parts) > 1 else parts[:1])


def place(view, key):
    """Where a value lands on 64-bit Windows."""
    top = key.split("\\")[0].lower()
    return (view if top in REDIRECTED else "shared", key.lower())


def refers_to_files(data):
    return "[#" in data or "[INSTALLDIR]" in data


def components(rows, other_rows, arch):
    """[(component id, guid, win64 yes/no, rows)] of one package."""
    others = {(place(v, k), n.lower()): (t, d) for v, k, n, t, d in other_rows}
    groups = {}
    for view, key, name, kind, data in rows:
        shared = others.get((place(view, key), name.lower())) == (kind, data) and not refers_to_files(data)
        owner = "shared" if shared else f"{arch}|{view}"
        groups.setdefault((owner, subtree(key).lower()), []).append((view, key, name, kind, data))
    result = []
    for (owner, tree), members in sorted(groups.items()):
        shared = owner == "shared"
        win64 = "no" if shared or members[0][0] == 32 else "yes"
        name = f"{owner}|{tree}"
        result.append((ident("Reg" if shared else "Reg" + arch, name), guid(name), win64, members))
    return result


def registry_value(view, key, name, kind, data, keypath):
    # A leading # would make Windows Installer read a string as a number.
    value = "#" + data if kind == "string" and data.startswith("#") else data
    attributes = [
        # Named by where it lands, so that a shared component's rows are the same in both.
        ("Id", ident("r", f"{place(view, key)}|{name.lower()}")),
        ("Root", "HKLM"),
        ("Key", "Software\\Classes\\" + key),
    ]
    if name:
        attributes.append(("Name", name))
    attributes += [("Type", kind), ("Value", value)]
    if keypath:
        attributes.append(("KeyPath", "yes"))
    return "<RegistryValue " + " ".join(f"{k}={quoteattr(v)}" for k, v in attributes) + " />"


def server_class(rows, arch):
    """The CLSID of the registration service, whose InprocServer32 entry names the server."""
    for _, key, name, _, data in rows:
        if key.lower() == "zrpluginbase.registration\\clsid" and name == "":
            return data
    raise SystemExit(f"make_wxs: the {arch} record registers no ZRPluginBase.Registration")


def folder_keeping(arch, rows):
    """The searches and actions that install where the previous version was, and the ARP texts."""
    win64 = ARCH[arch]["win64"]
    server = f"Software\\Classes\\CLSID\\{server_class(rows, arch)}\\InprocServer32"
    # A file search without a file signature gives the folder the value's file is in.
    searches = [("RECORDEDINSTALLDIR", "InstallDirValue", INSTALL_KEY, "InstallDir", "directory"),
                ("SERVERINSTALLDIR", "ServerFolder", server, None, "file")]
    lines = []
    for prop, sid, key, name, kind in searches:
        # wixl (0.101) wants a Name, and an empty one is the key's default value.
        named = f" Name={quoteattr(name or '')}"
        lines += [f'    <Property Id="{prop}">',
                  f'      <RegistrySearch Id="{sid}" Root="HKLM" Key={quoteattr(key)}{named} Type="{kind}" Win64="{win64}" />',
                  "    </Property>"]
    lines += ['    <Property Id="ARPNOMODIFY" Value="1" />',
              '    <CustomAction Id="InstallDirFromValue" Property="INSTALLDIR" Value="[RECORDEDINSTALLDIR]" />',
              '    <CustomAction Id="InstallDirFromServer" Property="INSTALLDIR" Value="[SERVERINSTALLDIR]" />',
              '    <CustomAction Id="SetInstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]" />',
              '    <CustomAction Id="SetHelpLink" Property="ARPHELPLINK" Value="[INSTALLDIR]README.md" />']
    # Right after AppSearch, before costing resolves the folders: INSTALLDIR is set then only
    # when the command line gave it, which wins. The registered server's folder counts only
    # when an earlier version of the package is installed (FindRelatedProducts, before
    # AppSearch): a server registered by hand from a build folder is no place to install to.
    folder_actions = ['      <Custom Action="InstallDirFromValue" Sequence="51">RECORDEDINSTALLDIR AND NOT INSTALLDIR</Custom>',
                      '      <Custom Action="InstallDirFromServer" Sequence="52">SERVERINSTALLDIR AND NOT INSTALLDIR AND WIX_UPGRADE_DETECTED</Custom>']
    lines += ["    <InstallUISequence>"] + folder_actions + ["    </InstallUISequence>",
              "    <InstallExecuteSequence>"] + folder_actions + [
              '      <Custom Action="SetInstallLocation" Sequence="1001">1</Custom>',
              '      <Custom Action="SetHelpLink" Sequence="1002">1</Custom>',
              "    </InstallExecuteSequence>"]
    return lines


def wxs(arch, version, rows, other_rows, licenses):
    a = ARCH[arch]
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!-- Generated by packaging/msi/make_wxs.py from what registration writes; do not edit. -->",
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
        f'  <Product Id="{guid(arch + "|product|" + version)}" Name="ZRPluginBase ({a["title"]})" Language="1033"',
        f'           Version="{version}" Manufacturer="ZR" UpgradeCode="{UPGRADE_CODES[arch]}">',
        f'    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"',
        f'             Description="ZRPluginBase {version}, the plugin catalogue\'s COM servers and tool ({a["title"]})" />',
        '    <Media Id="1" Cabinet="product.cab" EmbedCab="yes" />',
        "    <MajorUpgrade DowngradeErrorMessage="
        + quoteattr(f"A later version of ZRPluginBase ({a['title']}) is already installed. "
                    f"Uninstall it first to install version {version}.")
        + " />",
    ] + folder_keeping(arch, rows) + [
        '    <Directory Id="TARGETDIR" Name="SourceDir">',
        f'      <Directory Id="{a["folder"]}">',
        '        <Directory Id="INSTALLDIR" Name="ZRPluginBase">',
    ]
    refs = []
    for name in PROGRAM_FILES:
        cid = ident("File" + arch, name)
        refs.append(cid)
        lines += [
            f'          <Component Id="{cid}" Guid="{guid(arch + "|file|" + name)}" Win64="{a["win64"]}">',
            f'            <File Id="{name}" Name="{name}" Source={quoteattr(name)} KeyPath="yes" />',
            "          </Component>",
        ]
    cid = "InstallDirRecord" + arch
    refs.append(cid)
    lines += [
        f'          <Component Id="{cid}" Guid="{guid(arch + "|installdir")}" Win64="{a["win64"]}">',
        f'            <RegistryValue Id="InstallDirValue{arch}" Root="HKLM" Key={quoteattr(INSTALL_KEY)} Name="InstallDir"'
        ' Type="string" Value="[INSTALLDIR]" KeyPath="yes" />',
        "          </Component>",
    ]
    lines.append('          <Directory Id="LICENSEDIR" Name="licenses">')
    for name in licenses:
        cid = ident("File" + arch, "licenses\\" + name)
        refs.append(cid)
        lines += [
            f'            <Component Id="{cid}" Guid="{guid(arch + "|file|licenses|" + name)}" Win64="{a["win64"]}">',
            f'              <File Id="{ident("lic", name)}" Name={quoteattr(name)} Source={quoteattr("licenses/" + name)} KeyPath="yes" />',
            "            </Component>",
        ]
    lines.append("          </Directory>")
    for cid, code, win64, members in components(rows, other_rows, arch):
        refs.append(cid)
        lines.append(f'          <Component Id="{cid}" Guid="{code}" Win64="{win64}">')
        # The key path is the deepest value (a server's path, a type library's file): the one
        # least likely to be a place the other bitness's package writes as well.
        root = min(members, key=lambda m: (-m[1].count("\\"), m[2] != "", m[1].lower(), m[2].lower()))
        for m in sorted(members, key=lambda m: (m[1].lower(), m[2].lower())):
            lines.append("            " + registry_value(*m, keypath=m is root))
        lines.append("          </Component>")
    lines += [
        "        </Directory>",
        "      </Directory>",
        "    </Directory>",
        '    <Feature Id="Complete" Level="1">',
    ]
    lines += [f'      <ComponentRef Id="{cid}" />' for cid in refs]
    lines += ["    </Feature>", "  </Product>", "</Wix>", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--win32", required=True)
    parser.add_argument("--win64", required=True)
    parser.add_argument("--files32", required=True)
    parser.add_argument("--files64", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    records = {}
    for arch in ("win32", "win64"):
        with open(getattr(args, arch), encoding="utf-8") as f:
            records[arch] = [tuple(r) for r in json.load(f) if not left_out(r[1])]
    for arch, rows in records.items():
        # Each server and type library registers something that names it; a record without
        # that is a registration that did not happen, not a package without entries.
        named = {d[2:-1] for _, _, _, _, d in rows if d.startswith("[#")}
        missing = {n for n in PROGRAM_FILES if n.endswith((".dll", ".tlb"))} - named
        if missing:
            raise SystemExit(f"make_wxs: the {arch} record registers no " + ", ".join(sorted(missing)))
    for arch, other in (("win32", "win64"), ("win64", "win32")):
        files = getattr(args, "files" + arch[3:])
        licenses = sorted(os.listdir(os.path.join(files, "licenses")))
        path = os.path.join(args.out, f"ZRPluginBase-{args.version}-{arch}.wxs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(wxs(arch, args.version, records[arch], records[other], licenses))


if __name__ == "__main__":
    main()
