#!/usr/bin/env python3
"""Bot load against the real room server: downlink per player and server CPU per delivered message.

Starts tumbletown-server on 127.0.0.1 (a free port), runs tumbletown-bot against it, stops the
server with SIGTERM and prints one JSON line per run and one for the median of the runs:

    bench/net/call_load.py [--build build] [--server PATH] [--bot PATH] [--runs 3]
                           [--rooms 10] [--players-per-room 10] [--seconds 10] [--rate 10] [--calls 2]

downlink_bytes_per_player_per_s is the bot's own figure (every UDP payload byte its players took
in, ENet's headers and acknowledgements included). server_cpu_us_per_delivered is the server's
user + system CPU from just before the bot starts to just after it ends, divided by the messages
the server queued to its peers over its lifetime (its "N out" at shutdown); connecting and
joining are in both, and are small beside the streaming.
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time

LOAD_FLAGS = ["--connects-per-second", "10000", "--connects-burst", "10000", "--handshakes-per-address", "10000",
              "--half-open-per-address", "4000", "--half-open", "4000"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def one_run(args):
    server = subprocess.Popen([args.server, "--bind", "127.0.0.1", "--port", "0"] + LOAD_FLAGS,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        m = re.search(r":(\d+)\s*$", line)
        if not m:
            raise RuntimeError(f"server did not say where it listens: {line!r}")
        port = m.group(1)
        cpu0 = cpu_seconds(server.pid)
        bot = subprocess.run([args.bot, "--server", f"127.0.0.1:{port}", "--rooms", str(args.rooms),
                              "--players-per-room", str(args.players_per_room), "--seconds", str(args.seconds),
                              "--rate", str(args.rate), "--calls", str(args.calls)],
                             capture_output=True, text=True, timeout=args.seconds + 120)
        cpu1 = cpu_seconds(server.pid)
    finally:
        if server.poll() is None:
            server.send_signal(signal.SIGTERM)
        try:
            _, err = server.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            _, err = server.communicate()
    if bot.returncode != 0:
        sys.stderr.write(bot.stderr)
        raise RuntimeError(f"bot failed with {bot.returncode}")
    result = json.loads(bot.stdout.strip().splitlines()[-1])
    m = re.search(r"(\d+) messages in, (\d+) out", err)
    if not m:
        raise RuntimeError("server did not report its message counts")
    out = int(m.group(2))
    return {
        "players": result["players"],
        "downlink_bytes_per_player_per_s": round(result["downlink_bytes_per_player_per_s"], 1),
        "server_cpu_s": round(cpu1 - cpu0, 3),
        "server_messages_out": out,
        "server_cpu_us_per_delivered": round((cpu1 - cpu0) / out * 1e6, 3) if out else 0,
        "states_received": result["received"],
        "calls_received": result["calls_received"],
        "errors": result["errors"],
    }


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build")
    p.add_argument("--server")
    p.add_argument("--bot")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--rooms", type=int, default=10)
    p.add_argument("--players-per-room", type=int, default=10)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--rate", type=float, default=10)
    p.add_argument("--calls", type=float, default=2)
    args = p.parse_args()
    args.server = args.server or os.path.join(args.build, "apps/tumbletown-server/tumbletown-server")
    args.bot = args.bot or os.path.join(args.build, "apps/tumbletown-bot/tumbletown-bot")
    runs = []
    for i in range(args.runs):
        r = one_run(args)
        print(json.dumps({"run": i + 1, **r}), flush=True)
        runs.append(r)
        time.sleep(0.5)
    median = {k: statistics.median(r[k] for r in runs)
              for k in ("downlink_bytes_per_player_per_s", "server_cpu_us_per_delivered")}
    print(json.dumps({"median_of": len(runs), **median, "errors": sum(r["errors"] for r in runs)}))
    return 0 if all(r["errors"] == 0 for r in runs) else 1


if __name__ == "__main__":
    sys.exit(main())
