#!@KVOR_PYTHON_EXECUTABLE@
"""The Python module's measure(count=N) against kvor-cli measure --count N, in turns against
the same simulated sensor over loopback TCP: polls per second of each, from the times of the
first and the last row each writes (so that neither start-up nor connecting counts), and their
ratio; beside it the module's CPU time a poll and its rows a second over the whole call (the
rows are made after the last poll). The load of the machine drifts, so each round compares its two runs and the middle ratio
of the rounds counts. Exits with 1 when it is below 0.95.

    python_measure_bench [ROWS, default 4000] [ROUNDS, default 9]
"""

import csv
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, "@KVOR_PYTHON_DIR@")
import kvor  # noqa: E402

KVOR_SIM = "@KVOR_SIM@"
KVOR_CLI = "@KVOR_CLI@"


def cli_rate(port, rows, path):
    done = subprocess.run([KVOR_CLI, "--tcp", f"127.0.0.1:{port}", "measure", "--count",
                           str(rows), "-o", path], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("kvor-cli measure: " + done.stderr.strip())
    with open(path, newline="") as f:
        times = [int(r["time_ms"]) for r in csv.DictReader(f)]
    if len(times) != rows:
        raise RuntimeError(f"kvor-cli measure wrote {len(times)} rows, not {rows}")
    return (rows - 1) / ((times[-1] - times[0]) / 1e3)


def module_rate(sensor, rows):
    started, wall = time.process_time(), time.perf_counter()
    r = sensor.measure(count=rows)
    cpu, wall = time.process_time() - started, time.perf_counter() - wall
    if len(r) != rows:
        raise RuntimeError(f"measure returned {len(r)} rows, not {rows}")
    span = (r["time"][-1] - r["time"][0]).astype("int64") / 1e9
    return (rows - 1) / span, cpu / rows, rows / wall


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    sim = subprocess.Popen([KVOR_SIM, "--tcp", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
    try:
        port = int(re.search(r":(\d+)$", sim.stdout.readline().strip()).group(1))
        cli, ours, cpu, whole, ratios = [], [], [], [], []
        with tempfile.TemporaryDirectory() as folder, kvor.Sensor.tcp("127.0.0.1", port) as s:
            path = os.path.join(folder, "rows.csv")
            s.measure(count=200)  # warm up
            for _ in range(rounds):
                c = cli_rate(port, rows, path)
                m, per_poll, call = module_rate(s, rows)
                cli.append(c)
                ours.append(m)
                cpu.append(per_poll)
                whole.append(call)
                ratios.append(m / c)
    finally:
        sim.terminate()
        sim.wait(10)
    ratio = statistics.median(ratios)
    met = ratio >= 0.95
    print(f"TCP  kvor-cli measure {statistics.median(cli):8.0f} polls/s | kvor measure(count="
          f"{rows}) {statistics.median(ours):8.0f} polls/s {statistics.median(cpu) * 1e6:6.1f} "
          f"us cpu ({statistics.median(whole):.0f} rows/s over the whole call, rows made "
          f"included) | ratio {ratio:.3f} (>= 0.95 {'met' if met else 'MISSED'}; rounds "
          f"{min(ratios):.3f} to {max(ratios):.3f})")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
