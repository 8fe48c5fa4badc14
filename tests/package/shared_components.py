#!/usr/bin/env python3
"""The components that the win32 and win64 packages share, checked for 64-bit Windows.

  shared_components.py WIN32.msi WIN64.msi

Wine keeps no per-product count of a component's clients the way Windows does, so a test
under Wine cannot show that removing one package keeps what the other still needs. What
Windows relies on can be read from the two packages' tables (msiinfo):
- a component code found in both packages names the same component: same name, attributes,
  key path and registry rows;
- every value that lands where 64-bit Windows keeps one key for both views (a ProgID, AppID,
  TypeLib) and names no file belongs to such a shared component, in both packages;
- the files, the classes and the interfaces of the package's own view share nothing.
Prints the shared components and exits 1 on the first rule broken.
"""
import subprocess
import sys

# Kept apart per view on 64-bit Windows; everything else under Software\Classes is one key.
REDIRECTED = ("clsid\\", "interface\\")


def table(msi, name):
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True, text=True).stdout
    lines = text.split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def package(msi):
    components = {c["Component"]: c for c in table(msi, "Component")}
    rows = {}
    for r in table(msi, "Registry"):
        rows.setdefault(r["Component_"], []).append(r)
    return components, rows


def rows_of(rows, component):
    return sorted((r["Root"], r["Key"].lower(), r["Name"].lower(), r["Value"]) for r in rows.get(component, []))


def shared_place(key):
    relative = key.lower()[len("software\\classes\\"):]
    return not relative.startswith(REDIRECTED) and not relative.startswith("wow6432node\\")


def main():
    (c32, r32), (c64, r64) = package(sys.argv[1]), package(sys.argv[2])
    codes32 = {c["ComponentId"]: c for c in c32.values()}
    failures = []
    shared = []
    for c in c64.values():
        other = codes32.get(c["ComponentId"])
        if other is None:
            continue
        shared.append(c["Component"])
        if (other["Component"], other["Attributes"]) != (c["Component"], c["Attributes"]):
            failures.append(f"component {c['ComponentId']} differs: {other} / {c}")
        elif rows_of(r32, other["Component"]) != rows_of(r64, c["Component"]):
            failures.append(f"component {c['Component']} writes other values in the two packages")
        elif not rows_of(r64, c["Component"]):
            failures.append(f"component {c['Component']} (a file) is in both packages")
        else:
            keypath = lambda rows, comp: next(r for r in rows[comp["Component"]] if r["Registry"] == comp["KeyPath"])
            a, b = keypath(r32, other), keypath(r64, c)
            if (a["Key"], a["Name"]) != (b["Key"], b["Name"]):
                failures.append(f"component {c['Component']} has another key path in each package")
    shared_codes = {c64[name]["ComponentId"] for name in shared}
    for label, components, rows in (("win32", c32, r32), ("win64", c64, r64)):
        for component, members in rows.items():
            for r in members:
                if shared_place(r["Key"]) and "[#" not in r["Value"] and "[INSTALLDIR]" not in r["Value"]:
                    if components[component]["ComponentId"] not in shared_codes:
                        failures.append(f"{label}: {r['Key']} [{r['Name']}] is shared on 64-bit Windows but its component is not")
    for name in sorted(shared):
        print(f"shared: {name} {c64[name]['ComponentId']}  " + "; ".join(f"{k} [{n}]" for _, k, n, _ in rows_of(r64, name)[:1]))
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if not shared:
        print("FAIL: the packages share no component", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
