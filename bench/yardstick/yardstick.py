#!/usr/bin/env python3
"""Kestrin's cost beside a bare /proc reader, on this machine, now.

For each population of extra idle processes, runs the floor (proc_floor: reads
stat, status and io of every process once a second) and then Kestrin on each
tab (and in compact mode) under a private Xvfb, each for the same time, and prints CPU milliseconds
per second, the ratio to the floor, resident memory and the start-up time to
the first rows drawn. Every process it starts is ended before it returns.
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

TABS = ["Processes", "Performance", "Users", "Details", "Services"]
COMPACT = "compact"  # the compact list of windows instead of the tabs
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ms(pid):
    """User plus system time of a process, in ms."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / CLOCK_TICKS


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def start_idlers(count):
    """`count` idle processes, children of one parent so they end together."""
    if count == 0:
        return None
    code = (
        "import os, signal, sys, time\n"
        "kids = []\n"
        f"for _ in range({count}):\n"
        "    pid = os.fork()\n"
        "    if pid == 0:\n"
        "        signal.signal(signal.SIGTERM, signal.SIG_DFL)\n"
        "        while True: time.sleep(3600)\n"
        "    kids.append(pid)\n"
        "def end(*_):\n"
        "    for k in kids: os.kill(k, signal.SIGKILL)\n"
        "    for k in kids: os.waitpid(k, 0)\n"
        "    sys.exit(0)\n"
        "signal.signal(signal.SIGTERM, end)\n"
        "print('ready', flush=True)\n"
        "while True: time.sleep(3600)\n"
    )
    parent = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    parent.stdout.readline()
    return parent


def start_xvfb():
    """A private X server; another one starting at the same moment may take the
    same number from under it, so a server that takes no clients is replaced."""
    for _ in range(5):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = ":" + os.read(read_end, 16).decode().strip()
        os.close(read_end)
        for _ in range(50):
            if subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return xvfb, display
            if xvfb.poll() is not None:
                break
            time.sleep(0.1)
        xvfb.terminate()
        xvfb.wait()
    sys.exit("yardstick: no X server could be started (Xvfb)")


def measure_floor(floor, seconds):
    out = subprocess.run([floor, str(seconds)], capture_output=True, text=True, check=True)
    return float(out.stdout.strip())


def measure_kestrin(kestrin, settings_tool, tab, display, seconds, warmup):
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "Kestrin.cfg")
        subprocess.run([settings_tool, config, tab], check=True)
        env = dict(os.environ, DISPLAY=display, KESTRIN_REPORT_STARTUP="1",
                   XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        started = time.monotonic()
        program = subprocess.Popen([kestrin, "--new-window", "--config", config], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        first_rows = None
        try:
            # A tab may have no rows to draw (the Users tab without sessions).
            deadline = started + 15
            buffered = b""
            while first_rows is None and time.monotonic() < deadline:
                ready, _, _ = select.select([program.stderr], [], [], 0.5)
                if not ready:
                    if program.poll() is not None:
                        break
                    continue
                chunk = os.read(program.stderr.fileno(), 4096)
                if not chunk:
                    break
                buffered += chunk
                if b"kestrin: first rows drawn" in buffered:
                    first_rows = (time.monotonic() - started) * 1000.0
            if program.poll() is not None:
                sys.exit(f"yardstick: Kestrin ended (exit status {program.poll()}):\n"
                         + buffered.decode(errors="replace"))
            time.sleep(warmup)
            before = cpu_ms(program.pid)
            time.sleep(seconds)
            cost = (cpu_ms(program.pid) - before) / seconds
            rss = rss_mb(program.pid)
        finally:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        return cost, rss, first_rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build", "default"))
    parser.add_argument("--counts", default="0,300,2000")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--warmup", type=float, default=5.0)
    parser.add_argument("--tabs", default=",".join(TABS + [COMPACT]))
    args = parser.parse_args()
    # Stopped early, it still ends what it started (the finally blocks run).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    kestrin = os.path.join(args.build, "src", "kestrin")
    floor = os.path.join(args.build, "bench", "proc_floor")
    settings_tool = os.path.join(args.build, "bench", "kestrin_settings")
    for tool in (kestrin, floor, settings_tool):
        if not os.access(tool, os.X_OK):
            sys.exit(f"yardstick: {tool} is missing; build first (make build)")
    tabs = [t for t in args.tabs.split(",") if t]
    for tab in tabs:
        if tab not in TABS + [COMPACT]:
            sys.exit(f"yardstick: unknown tab {tab!r}; one of {', '.join(TABS + [COMPACT])}")

    xvfb, display = start_xvfb()
    print(f"{'extra':>6} {'what':<12} {'CPU ms/s':>9} {'x floor':>8} {'RSS MB':>7} "
          f"{'first rows ms':>14}")
    try:
        for count in [int(c) for c in args.counts.split(",")]:
            idlers = start_idlers(count)
            try:
                time.sleep(1)
                floor_ms = measure_floor(floor, args.seconds)
                print(f"{count:>6} {'floor':<12} {floor_ms:>9.1f}", flush=True)
                for tab in tabs:
                    which = COMPACT if tab == COMPACT else str(TABS.index(tab))
                    cost, rss, first = measure_kestrin(kestrin, settings_tool, which, display,
                                                       args.seconds, args.warmup)
                    ratio = cost / floor_ms if floor_ms > 0 else float("inf")
                    first_text = f"{first:.0f}" if first is not None else "-"
                    print(f"{count:>6} {tab:<12} {cost:>9.1f} {ratio:>8.2f} {rss:>7.1f} "
                          f"{first_text:>14}", flush=True)
            finally:
                if idlers:
                    idlers.terminate()
                    idlers.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
