"""kvor-cli monitor against a real mosquitto broker on a free local port and kvor-sim sensors,
each started as a process for the test; a mosquitto_sub subscriber records what arrives."""

import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import threading
import time

import pytest

KVOR_SIM = os.environ.get("KVOR_SIM", "build/bin/kvor-sim")
KVOR_CLI = os.environ.get("KVOR_CLI", "build/bin/kvor-cli")
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout=10.0, what="the condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


class Broker:
    """mosquitto on a free port. Its store persists over a restart, as a plant's broker's
    does, so that the subscriber's session (and what was queued for it) survives."""

    def __init__(self, folder, extra=""):
        self.port = free_port()
        self.folder = folder
        self.conf = folder / "mosquitto.conf"
        self.conf.write_text(
            f"listener {self.port} 127.0.0.1\n"
            # Started as root, it stays the user who runs the test: the folder is theirs.
            f"user {pwd.getpwuid(os.getuid()).pw_name}\n"
            f"persistence true\npersistence_location {folder}/\n" + (extra or "allow_anonymous true\n"))
        self.log = open(folder / "mosquitto.log", "ab")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen([MOSQUITTO, "-c", str(self.conf)], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        wait_for(self._listening, 10, "the broker to listen")

    def _listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    @property
    def url(self):
        return f"mqtt://127.0.0.1:{self.port}"


class Sim:
    """kvor-sim with its own serial number; restarted on the same port after a stop."""

    def __init__(self, serial, port=None):
        self.serial = serial
        self.port = port or free_port()
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(
            [KVOR_SIM, "--tcp", f"127.0.0.1:{self.port}", "--serial", str(self.serial)],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        assert "listening" in line, line

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.communicate(timeout=10)

    @property
    def target(self):
        return ["--tcp", f"127.0.0.1:{self.port}"]


class Subscriber:
    """mosquitto_sub on PREFIX/#: every message with its topic, in the order it came. With a
    persistent session at QoS 1, what the broker queued while it was away arrives too."""

    def __init__(self, broker, topic="kvor/#", extra=()):
        self.messages = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            ["mosquitto_sub", "-p", str(broker.port), "-h", "127.0.0.1", "-t", topic, "-q", "1",
             "-c", "-i", f"kvor-test-{os.getpid()}-{id(self)}", "-F", "%t %p", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        # Subscribed once a retained message of an earlier run would have come: a message
        # of our own.
        probe = f"kvor-probe/{id(self)}"
        wait_for(lambda: subprocess.run(
            ["mosquitto_pub", "-p", str(broker.port), "-h", "127.0.0.1", "-t",
             topic.replace("#", "") + "probe", "-m", probe, "-q", "1", *extra]).returncode == 0 and
            any(p == probe for _, p in self.all()), 10, "the subscriber")

    def _read(self):
        for line in self.process.stdout:
            topic, _, payload = line.rstrip("\n").partition(" ")
            with self.lock:
                self.messages.append((topic, payload))

    def all(self):
        with self.lock:
            return list(self.messages)

    def payloads(self, topic):
        return [p for t, p in self.all() if t == topic]

    def last(self, topic):
        found = self.payloads(topic)
        return found[-1] if found else None

    def values(self, serial):
        return [json.loads(p) for p in self.payloads(f"kvor/{serial}/values")]

    def seqs(self, serial):
        return [v["seq"] for v in self.values(serial)]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def retained(broker, topic):
    """What a new subscriber is given at once on topic: the retained message, or None."""
    r = subprocess.run(["mosquitto_sub", "-p", str(broker.port), "-h", "127.0.0.1", "-t", topic,
                        "-C", "1", "-W", "2", "--retained-only"],
                       capture_output=True, text=True)
    return r.stdout.rstrip("\n") if r.returncode == 0 else None


class Monitor:
    def __init__(self, args, env=None):
        e = dict(os.environ)
        e.update(env or {})
        self.process = subprocess.Popen([KVOR_CLI, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=e)

    def end(self, sig=signal.SIGTERM, timeout=20):
        self.process.send_signal(sig)
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err


def gapless(seqs):
    """The seq numbers without duplicates (QoS 1 may deliver one twice) are 1, 2, ... n."""
    unique = sorted(set(seqs))
    return unique == list(range(1, len(unique) + 1))


@pytest.fixture
def env(tmp_path):
    """Brokers, sensors, subscribers and monitors of one test, all ended afterwards."""
    class Env:
        def __init__(self):
            self.started = []

        def broker(self, extra=""):
            b = Broker(tmp_path, extra)
            self.started.append(b)
            return b

        def sim(self, serial, port=None):
            s = Sim(serial, port)
            self.started.append(s)
            return s

        def subscriber(self, broker, **kw):
            s = Subscriber(broker, **kw)
            self.started.append(s)
            return s

        def monitor(self, args, env=None):
            m = Monitor(args, env)
            self.started.append(m)
            return m

    e = Env()
    yield e
    for thing in reversed(e.started):
        if isinstance(thing, Monitor):
            if thing.process.poll() is None:
                thing.process.kill()
                thing.process.communicate()
        else:
            thing.stop()
