#!/usr/bin/python3
"""kvor-cli monitor with many simulated sensors in one process, publishing once a second to a
local mosquitto, beside one kvor-cli measure alone against one simulated sensor, in the same
run. Every sensor polls back to back, so the machine is full; what counts is how the cores are
shared:

- polls: each sensor's polls per second against its share of the machine: measure alone made
  R polls a second with C cores (its own and its simulator's CPU); in the monitor's run the
  monitor and the simulators together got M cores, so each of the N sensors has M / N cores
  and should reach R * (M / N) / C. Target: the slowest sensor at 0.9 of that or more.
  Measure alone runs right before and right after the monitor and R / C is the mean of the
  two runs: the speed of a shared machine drifts by tens of percent within minutes.
- messages: the broker receives every values message of every sensor (seq 1, 2, ... without
  a gap, up to the last one published before the end).
- memory: the monitor's peak resident memory under 200 MB.
- CPU per poll of the monitor (MQTT included) beside measure's, and beside as many kvor-cli
  measure processes at once as there are sensors (what --targets with --jobs does): the cost
  of sharing two cores among many busy sensors, whichever way they are run.

Exits with 1 when a target is missed.

    monitor_bench [SENSORS, default 50] [SECONDS, default 15]
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

KVOR_SIM = "@KVOR_SIM@"
KVOR_CLI = "@KVOR_CLI@"
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    """CPU time of every thread of a process so far (the scheduler's nanosecond count)."""
    total = 0.0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0]) * 1e-9
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def start_sim(serial):
    sim = subprocess.Popen([KVOR_SIM, "--tcp", "127.0.0.1:0", "--serial", str(serial)],
                           stdout=subprocess.PIPE, text=True)
    port = int(re.search(r":(\d+)", sim.stdout.readline()).group(1))
    return sim, port


def measure_alone(seconds, folder):
    sim, port = start_sim(9999)
    try:
        path = os.path.join(folder, "rows.csv")
        cli = subprocess.Popen([KVOR_CLI, "--tcp", f"127.0.0.1:{port}", "measure", "-o", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # connected and polling
        c0, s0, t0 = cpu_seconds(cli.pid), cpu_seconds(sim.pid), time.monotonic()
        n0 = sum(1 for _ in open(path))
        time.sleep(seconds)
        c1, s1, t1 = cpu_seconds(cli.pid), cpu_seconds(sim.pid), time.monotonic()
        n1 = sum(1 for _ in open(path))
        cli.send_signal(2)
        cli.wait(timeout=10)
        polls, wall = n1 - n0, t1 - t0
        return polls / wall, (c1 - c0 + s1 - s0) / wall, (c1 - c0) / polls
    finally:
        sim.terminate()
        sim.wait()


def measure_many(sensors, seconds, folder):
    """As many kvor-cli measure processes as sensors, at once: polls per core-second of them
    and their simulators, and the tools' CPU a poll."""
    sims = [start_sim(8000 + i) for i in range(sensors)]
    paths = [os.path.join(folder, f"rows{i}.csv") for i in range(sensors)]
    clis = [subprocess.Popen([KVOR_CLI, "--tcp", f"127.0.0.1:{port}", "measure", "-o", path],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for (_, port), path in zip(sims, paths)]
    try:
        time.sleep(2.0)

        def count():
            return (sum(sum(1 for _ in open(p)) for p in paths),
                    sum(cpu_seconds(c.pid) for c in clis),
                    sum(cpu_seconds(s.pid) for s, _ in sims))
        n0, c0, s0 = count()
        time.sleep(seconds)
        n1, c1, s1 = count()
    finally:
        for c in clis:
            c.send_signal(2)
        for c in clis:
            c.wait()
        for s, _ in sims:
            s.terminate()
            s.wait()
    polls = n1 - n0
    return polls / (c1 - c0 + s1 - s0), (c1 - c0) / polls


class Values:
    """Every values message the broker delivers, by serial number."""

    def __init__(self, port):
        self.lock = threading.Lock()
        self.by_serial = {}
        self.process = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t", "kvor/+/values",
             "-F", "%t %p"], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            topic, _, payload = line.partition(" ")
            v = json.loads(payload)
            with self.lock:
                self.by_serial.setdefault(int(topic.split("/")[1]), {})[v["seq"]] = v["polls"]

    def snapshot(self):
        with self.lock:
            return {s: dict(m) for s, m in self.by_serial.items()}


def main():
    sensors = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 15.0
    with tempfile.TemporaryDirectory() as folder:
        many_per_core, many_cpu_poll = measure_many(sensors, min(seconds, 8.0), folder)
        print(f"{sensors} kvor-cli measure at once: {many_per_core:,.0f} polls a core-second "
              f"(tools and simulators), {many_cpu_poll * 1e6:.1f} us CPU a poll")
        rate1, cores1, cpu_poll1 = measure_alone(min(seconds, 5.0), folder)
        print(f"kvor-cli measure alone, just before the monitor: {rate1:,.0f} polls/s with "
              f"{cores1:.2f} cores (tool and simulator), {cpu_poll1 * 1e6:.1f} us CPU a poll")

        broker_port = free_port()
        conf = os.path.join(folder, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\n"
                    f"max_queued_messages 100000\n")
        broker = subprocess.Popen([MOSQUITTO, "-c", conf], stderr=subprocess.DEVNULL)
        sims = [start_sim(7000 + i) for i in range(sensors)]
        targets = os.path.join(folder, "targets")
        with open(targets, "w") as f:
            f.writelines(f"tcp 127.0.0.1:{port}\n" for _, port in sims)
        time.sleep(0.3)
        values = Values(broker_port)
        time.sleep(0.3)
        monitor = subprocess.Popen([KVOR_CLI, "--targets", targets, "monitor", "--mqtt",
                                    f"mqtt://127.0.0.1:{broker_port}", "--interval", "1"],
                                   stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 60
            while len([s for s in values.snapshot().values() if len(s) >= 2]) < sensors:
                if time.monotonic() > deadline or monitor.poll() is not None:
                    raise RuntimeError("not every sensor published")
                time.sleep(0.2)
            pids = [monitor.pid] + [s.pid for s, _ in sims]
            before = values.snapshot()
            m0, all0, t0 = cpu_seconds(monitor.pid), sum(map(cpu_seconds, pids)), time.monotonic()
            time.sleep(seconds)
            after = values.snapshot()
            m1, all1, t1 = cpu_seconds(monitor.pid), sum(map(cpu_seconds, pids)), time.monotonic()
            rss = peak_rss_mb(monitor.pid)
            monitor.send_signal(15)
            _, err = monitor.communicate(timeout=60)
            code = monitor.returncode
        finally:
            if monitor.poll() is None:
                monitor.kill()
            for s, _ in sims:
                s.terminate()
            for s, _ in sims:
                s.wait()
        time.sleep(1.0)  # the last messages reach the subscriber
        final = values.snapshot()
        values.process.terminate()
        broker.terminate()
        broker.wait()

        rate2, cores2, cpu_poll2 = measure_alone(min(seconds, 5.0), folder)
        print(f"kvor-cli measure alone, just after it: {rate2:,.0f} polls/s with {cores2:.2f} cores, "
              f"{cpu_poll2 * 1e6:.1f} us CPU a poll")

    alone_per_core = (rate1 / cores1 + rate2 / cores2) / 2
    cpu_poll1 = (cpu_poll1 + cpu_poll2) / 2
    wall = t1 - t0
    cores = (all1 - all0) / wall
    share = alone_per_core * cores / sensors
    rates, polls = {}, 0
    for serial, seqs in after.items():
        new = [n for seq, n in seqs.items() if seq > max(before.get(serial, {0: 0}))]
        rates[serial] = sum(new) / max(len(new), 1)  # one message a second
        polls += sum(new)
    slowest = min(rates.values())
    mean = sum(rates.values()) / len(rates)
    cpu_poll = (m1 - m0) / max(polls, 1)
    gaps = {s: max(q) - len(q) for s, q in final.items() if sorted(q) != list(range(1, max(q) + 1))}
    missing = sensors - len(final)
    print(f"kvor-cli monitor, {sensors} sensors: {cores:.2f} cores (monitor and simulators), "
          f"share {share:,.0f} polls/s a sensor; mean {mean:,.0f}/s, slowest {slowest:,.0f}/s "
          f"= {slowest / share:.2f} of its share (target 0.90)")
    ranked = sorted(rates.values())
    print("  sensors' rates against the share: " + ", ".join(
        f"{name} {ranked[int(q * (len(ranked) - 1))] / share:.2f}"
        for name, q in (("slowest", 0), ("10 %", 0.1), ("median", 0.5), ("90 %", 0.9),
                        ("fastest", 1))))
    print(f"  {polls / wall / cores:,.0f} polls a core-second (monitor and simulators; measure "
          f"alone {alone_per_core:,.0f}, {sensors} measure at once {many_per_core:,.0f})")
    print(f"  monitor CPU {(m1 - m0) / wall:.2f} cores, {cpu_poll * 1e6:.1f} us a poll "
          f"({cpu_poll / cpu_poll1:.2f} of measure alone's, {cpu_poll / many_cpu_poll:.2f} of "
          f"{sensors} measure at once)")
    print(f"  peak resident memory {rss:.1f} MB (target below 200 MB)")
    print(f"  messages: {sum(len(q) for q in final.values())} received, "
          f"{len(gaps)} sensors with gaps, {missing} sensors without any; exit code {code}")
    ok = slowest / share >= 0.9 and rss < 200 and not gaps and not missing and code == 0
    if code != 0:
        print(err, file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
