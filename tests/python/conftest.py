"""The Python module against the simulated sensor, started as a process on a free port or a
pseudo-terminal for each test, as the kvor-cli tests do."""

import os
import re
import subprocess
import sys

import pytest

KVOR_SIM = os.environ.get("KVOR_SIM", "build/bin/kvor-sim")
KVOR_CLI = os.environ.get("KVOR_CLI", "build/bin/kvor-cli")

import kvor  # noqa: E402  (PYTHONPATH names the build's module)


class Sim:
    """kvor-sim serving TCP on a free loopback port (tcp) or a pseudo-terminal (pty_path)."""

    def __init__(self, args, pty_path=None):
        command = [KVOR_SIM] + (["--no-tcp", "--pty", pty_path] if pty_path else
                                ["--tcp", "127.0.0.1:0"]) + list(args)
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if pty_path:
            assert "serial line" in line, line
            self.port = None
        else:
            found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
            assert found, line
            self.port = int(found.group(1))
        self.pty_path = pty_path

    @property
    def cli_target(self):
        return ["--serial", self.pty_path] if self.pty_path else ["--tcp", f"127.0.0.1:{self.port}"]

    def open(self, **kwargs):
        if self.pty_path:
            return kvor.Sensor.serial(self.pty_path, **kwargs)
        return kvor.Sensor.tcp("127.0.0.1", self.port, **kwargs)

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=10)


@pytest.fixture
def start_sim(tmp_path):
    """start_sim(*options, pty=False): a simulated sensor for this test."""
    started = []

    def start(*args, pty=False):
        sim = Sim(args, str(tmp_path / f"COM{len(started) + 3}") if pty else None)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture(params=["tcp", "pty"])
def sim(request, start_sim):
    """The default simulated sensor over TCP and over a pseudo-terminal."""
    return start_sim(pty=request.param == "pty")


@pytest.fixture
def sensor(sim):
    with sim.open() as s:
        yield s


def run_cli(*args, timeout=60):
    """kvor-cli as a script runs it: its exit code, standard output and standard error."""
    return subprocess.run([KVOR_CLI, *args], capture_output=True, text=True, timeout=timeout)


def run_python(script, *args):
    """A Python process with the module, for what needs a process of its own (signals)."""
    return subprocess.Popen([sys.executable, "-c", script, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
