#!/usr/bin/env python3
"""The installation goals of the tool, timed as a user runs it: whole `zrpb install` processes.

  bench_install.py BIN [--wine WINE_RUN] [--repetitions N]

BIN is a build's bin folder (zrpb, the servers, install-test-modules/, e2e-test-modules/). In a
scratch copy of it, with a registry of its own, it times (the median of N runs each):
  - 1,000 lean modules installed into a fresh catalogue, in process and with the worker;
  - the worker's second run over the same, unchanged 1,000;
  - 200 modules among which 3 crash, 2 hang (--timeout 2), 3 fail and 2 end their process,
    beside the in-process installation of the 190 good ones alone;
  - the location check of the 1,000 lean modules by itself (location_probe, built with
    -DZRPB_BENCH=ON), against the installations of the same run.
With --wine, every program runs through scripts/wine-run.sh (the win32 build). Under Wine the
scratch folder's /tmp, which has no sticky bit there, lets Everyone delete its entries, so the
installations pass --allow-untrusted: the check runs all the same, its refusal is only waived.

Then the goals of the installation with several workers (--parallel-repetitions, default 3):
  - posix: 480 modules that wait 100 ms in DllInstall, 2 that crash and 2 that hang (--timeout
    2), --jobs 8 against --jobs 1;
  - 1,000 lean modules, --jobs 8 (under Wine --jobs 4) against --jobs 1, beside the floor: as
    many processes, each loading and freeing its share of the modules (zrpb
    load-modules), against one doing all;
  - the catalogue and records of --jobs 1, 3 and 8 compared byte for byte (records without
    their times);
  - posix: 10,000 lean modules against 1,000 with --jobs 1; under Wine 2,000 lean modules.
"""
import argparse
import json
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
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--parallel-repetitions", type=int, default=3)
    args = parser.parse_args()
    windows = args.wine is not None
    suffix = ".dll" if windows else ".so"
    exe = "zrpb.exe" if windows else "zrpb"

    scratch = tempfile.mkdtemp(prefix="zrpb-bench-install-")
    try:
        work = os.path.join(scratch, "bin")
        os.makedirs(work)
        for name in os.listdir(args.bin):
            path = os.path.join(args.bin, name)
            if os.path.isfile(path) and (name.endswith((".so", ".dll", ".exe")) or name in ("zrpb", "location_probe")):
                shutil.copy2(path, work)
        env = dict(os.environ, WINCOMPAT_REGISTRY=os.path.join(scratch, "registry"))

        def tool(*arguments, check=True, program=exe, extra_env=None):
            # Under Wine the scratch folder is open to Everyone (above): every installation
            # waives the location check's refusal.
            if windows and arguments and arguments[0] == "install" and "--allow-untrusted" not in arguments:
                arguments += ("--allow-untrusted",)
            command = ([args.wine, os.path.join(work, program)] if windows else [os.path.join(work, program)]) + list(arguments)
            # Files, not pipes: a pipe's end is held by whatever Wine starts on the side (its
            # server), and the wait for its end would be timed too.
            with open(os.path.join(scratch, "out.txt"), "w+") as out, open(os.path.join(scratch, "err.txt"), "w+") as err:
                started = time.monotonic()
                returncode = subprocess.run(command, env=dict(env, **(extra_env or {})), stdout=out, stderr=err).returncode
                elapsed = time.monotonic() - started
                out.seek(0)
                err.seek(0)
                output, errors = out.read().strip(), err.read()
            if check and returncode != 0:
                sys.exit("bench_install: %s failed (%d): %s" % (" ".join(arguments), returncode, errors))
            return elapsed, output.splitlines()[-1] if output else ""

        def folder(name, modules):
            path = os.path.join(scratch, name)
            os.makedirs(path)
            for index, (source, count) in enumerate(modules):
                for n in range(count):
                    shutil.copy(source, os.path.join(path, "m%d-%05d%s" % (index, n, suffix)))
            return path

        def fresh():
            for name in ("ZRPluginBase.cfg", "ZRPluginBase.cfg.modules"):
                try:
                    os.remove(os.path.join(work, name))
                except FileNotFoundError:
                    pass

        def shown(path):
            return "Z:" + path if windows else path

        lean = os.path.join(args.bin, "install-test-modules", "install_lean" + suffix)
        bad = os.path.join(args.bin, "e2e-test-modules")
        tool("server", "register")
        lean1000 = folder("lean1000", [(lean, 1000)])
        good190 = folder("good190", [(lean, 190)])
        mixed = folder("mixed200", [(lean, 190)] + [(os.path.join(bad, "e2e_%s%s" % (kind, suffix)), count)
                                                      for kind, count in (("crashing", 3), ("hanging", 2),
                                                                          ("failing", 3), ("exiting", 2))])

        untrusted = ["--allow-untrusted"] if windows else []
        probe = "location_probe.exe" if windows else "location_probe"
        probed = os.path.isfile(os.path.join(work, probe))
        times = {key: [] for key in ("in-process", "worker", "second", "good in-process", "mixed", "check")}
        summaries = {}
        for _ in range(args.repetitions):
            fresh()
            t, summaries["in-process"] = tool("install", shown(lean1000), "--in-process", *untrusted)
            times["in-process"].append(t)
            fresh()
            t, summaries["worker"] = tool("install", shown(lean1000), *untrusted)
            times["worker"].append(t)
            t, summaries["second"] = tool("install", shown(lean1000), *untrusted)
            times["second"].append(t)
            fresh()
            t, summaries["good in-process"] = tool("install", shown(good190), "--in-process", *untrusted)
            times["good in-process"].append(t)
            fresh()
            t, summaries["mixed"] = tool("install", shown(mixed), "--timeout", "2", *untrusted, check=False)
            times["mixed"].append(t)
            if probed:
                _, line = tool(shown(lean1000), suffix, "1", program=probe)
                times["check"].append(json.loads(line)["median"])

        median = {key: statistics.median(values) for key, values in times.items() if values}
        spread = {key: (min(values), max(values)) for key, values in times.items() if values}
        platform = "win32 under Wine" if windows else "posix"
        print("%s, median of %d runs (min to max)\n" % (platform, args.repetitions))
        print("| run | time | summary |\n|---|---|---|")
        for key, label in (("in-process", "1,000 lean, `--in-process`"), ("worker", "1,000 lean, worker (default)"),
                           ("second", "the same again, unchanged"),
                           ("good in-process", "190 good, `--in-process`"),
                           ("mixed", "200 with 10 bad, worker, `--timeout 2`")):
            low, high = spread[key]
            print("| %s | %.2f s (%.2f to %.2f) | %s |" % (label, median[key], low, high, summaries[key]))
        bound = median["good in-process"] + 2 * 2 + 1
        print("\nworker / in-process: %.2f (goal at most 2)" % (median["worker"] / median["in-process"]))
        print("second / first: %.3f (goal at most 0.1)" % (median["second"] / median["worker"]))
        print("mixed: %.2f s against the bound %.2f s (in-process of the good ones + 2 s per hanging + 1 s)"
              % (median["mixed"], bound))
        if probed:
            low, high = spread["check"]
            print("location check of the 1,000: %.4f s (%.4f to %.4f); / worker: %.3f, / in-process: %.3f "
                  "(goal at most 0.05)" % (median["check"], low, high, median["check"] / median["worker"],
                                           median["check"] / median["in-process"]))
        else:
            print("location check: not timed (location_probe is built with -DZRPB_BENCH=ON)")
        parallel_goals(args, windows, tool, folder, fresh, shown, lean, bad, work, suffix)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def records_without_times(path):
    lines = []
    with open(path, encoding="utf-8") as records:
        for line in records.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "module":
                del fields[5]
            if fields[0] == "end":
                fields = ["end"]
            lines.append("\t".join(fields))
    return lines


def parallel_goals(args, windows, tool, folder, fresh, shown, lean, bad, work, suffix):
    repetitions = args.parallel_repetitions
    catalogue = os.path.join(work, "ZRPluginBase.cfg")
    wide = 4 if windows else 8

    def median_of(arguments, extra_env=None, check=True):
        times, summary = [], ""
        for _ in range(repetitions):
            fresh()
            t, summary = tool(*arguments, check=check, extra_env=extra_env)
            times.append(t)
        return statistics.median(times), summary

    print("\nseveral workers, median of %d runs\n" % repetitions)
    print("| run | --jobs 1 | --jobs N | ratio | goal |\n|---|---|---|---|---|")
    if not windows:
        slow = folder("slow484", [(lean, 480)] + [(os.path.join(bad, "e2e_%s%s" % (kind, suffix)), 2)
                                                   for kind in ("crashing", "hanging")])
        delay = {"ZRPB_LEAN_DELAY_MS": "100"}
        one, summary = median_of(["install", shown(slow), "--timeout", "2", "--jobs", "1"], delay, False)
        eight, summary8 = median_of(["install", shown(slow), "--timeout", "2", "--jobs", "8"], delay, False)
        print("| 480 x 100 ms + 2 crashing + 2 hanging, N = 8 | %.2f s | %.2f s | %.3f | at most 0.167 |" % (one, eight, eight / one))
        print("|  summaries | %s | %s | | |" % (summary, summary8))

    lean1000 = os.path.join(os.path.dirname(work), "lean1000")
    one, _ = median_of(["install", shown(lean1000), "--jobs", "1"])
    many, _ = median_of(["install", shown(lean1000), "--jobs", str(wide)])
    floor_one, _ = median_of(["load-modules", shown(lean1000), "--jobs", "1"])
    floor_many, _ = median_of(["load-modules", shown(lean1000), "--jobs", str(wide)])
    print("| 1,000 lean, N = %d | %.2f s | %.2f s | %.3f | %s |" % (wide, one, many, many / one,
                                                                    "floor below" if windows else "at most 1.10"))
    print("| floor: load and free only, N = %d processes | %.2f s | %.2f s | %.3f | |"
          % (wide, floor_one, floor_many, floor_many / floor_one))

    files = {}
    for jobs in ("1", "3", "8"):
        fresh()
        tool("install", shown(lean1000), "--jobs", jobs)
        with open(catalogue, "rb") as cfg:
            files[jobs] = (cfg.read(), records_without_times(catalogue + ".modules"))
    same = all(files[jobs] == files["1"] for jobs in files)
    print("\ncatalogue and records of --jobs 1, 3 and 8: %s (%d bytes of catalogue, %d records lines)"
          % ("byte for byte the same" if same else "DIFFERENT", len(files["1"][0]), len(files["1"][1])))

    if not windows:
        lean10000 = folder("lean10000", [(lean, 10000)])
        ten, summary = median_of(["install", shown(lean10000), "--jobs", "1"])
        print("10,000 lean against 1,000, --jobs 1: %.2f s against %.2f s, %.1f x (goal at most 12 x); %s"
              % (ten, one, ten / one, summary))
    else:
        lean2000 = folder("lean2000", [(lean, 2000)])
        t, summary = median_of(["install", shown(lean2000), "--jobs", "1"], check=False)
        print("2,000 lean, --jobs 1: %.2f s; %s (goal: none quarantined)" % (t, summary))


if __name__ == "__main__":
    main()
