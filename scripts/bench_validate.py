#!/usr/bin/env python3
"""The validation goals of the tool, timed as a user runs it: whole `zrpb` processes.

  bench_validate.py BIN [--wine WINE_RUN] [--repetitions N]

BIN is a build's bin folder (zrpb, the servers, plugins/, e2e-broken-modules/). In a scratch copy of
it, with a registry of its own, it times (the median of N runs each):
  - `zrpb validate --installed --level 5` of the three example modules and the twelve broken ones;
  - `zrpb validate --level 5` of 100 copies of the WAV decoder, beside `zrpb install` of the same
    100 into a fresh catalogue, in the same run; the ratio of the medians is the goal's figure.
With --wine, every program runs through scripts/wine-run.sh (the win32 build).
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--wine")
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    windows = args.wine is not None
    suffix = ".dll" if windows else ".so"
    exe = "zrpb.exe" if windows else "zrpb"

    scratch = tempfile.mkdtemp(prefix="zrpb-bench-validate-")
    try:
        work = os.path.join(scratch, "bin")
        os.makedirs(work)
        for name in os.listdir(args.bin):
            path = os.path.join(args.bin, name)
            if os.path.isfile(path) and (name.endswith((".so", ".dll", ".exe")) or name == "zrpb"):
                shutil.copy2(path, work)
        env = dict(os.environ, WINCOMPAT_REGISTRY=os.path.join(scratch, "registry"))

        def shown(path):
            return "Z:" + path if windows else path

        def tool(*arguments, expect=(0,)):
            command = ([args.wine, os.path.join(work, exe)] if windows else [os.path.join(work, exe)]) + list(arguments)
            with open(os.path.join(scratch, "out.txt"), "w+") as out, open(os.path.join(scratch, "err.txt"), "w+") as err:
                started = time.monotonic()
                returncode = subprocess.run(command, env=env, stdout=out, stderr=err).returncode
                elapsed = time.monotonic() - started
                out.seek(0)
                err.seek(0)
                output, errors = out.read().strip(), err.read()
            if returncode not in expect:
                sys.exit("bench_validate: %s failed (%d): %s %s" % (" ".join(arguments), returncode, output[-400:], errors))
            return elapsed, output.splitlines()[-1] if output else ""

        def fresh():
            for name in ("ZRPluginBase.cfg", "ZRPluginBase.cfg.modules", "ZRPluginBase.cfg.verdicts"):
                try:
                    os.remove(os.path.join(work, name))
                except FileNotFoundError:
                    pass

        tool("server", "register")
        mixed = os.path.join(scratch, "mixed")
        os.makedirs(mixed)
        for path in glob.glob(os.path.join(args.bin, "plugins", "*" + suffix)) + \
                glob.glob(os.path.join(args.bin, "e2e-broken-modules", "*" + suffix)):
            shutil.copy(path, mixed)
        copies = os.path.join(scratch, "copies")
        os.makedirs(copies)
        wav = os.path.join(args.bin, "plugins", "wav_decoder" + suffix)
        paths = []
        for n in range(100):
            paths.append(os.path.join(copies, "wav-%03d%s" % (n, suffix)))
            shutil.copy(wav, paths[-1])

        fresh()
        tool("install", shown(mixed), "--ext", suffix)
        installed, validated_copies, installed_copies = [], [], []
        for _ in range(args.repetitions):
            seconds, summary = tool("validate", "--installed", "--level", "5", expect=(1,))
            installed.append(seconds)
        for _ in range(args.repetitions):
            fresh()
            seconds, _ = tool("install", shown(copies), "--ext", suffix)
            installed_copies.append(seconds)
            fresh()
            seconds, copies_summary = tool("validate", "--level", "5", *[shown(p) for p in paths])
            validated_copies.append(seconds)

        platform = "win32 under Wine" if windows else "posix"
        print("%s: validate --installed --level 5 of %d modules (%s): median %.2f s (goal %s s)" % (
            platform, 15, summary, statistics.median(installed), "10" if windows else "2"))
        ratio = statistics.median(validated_copies) / statistics.median(installed_copies)
        print("%s: validate --level 5 of 100 copies: median %.2f s; install of the same 100: median %.2f s; "
              "ratio %.2f (goal 3)" % (platform, statistics.median(validated_copies), statistics.median(installed_copies), ratio))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
