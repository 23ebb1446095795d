"""Errors: the exception of kvor-cli's exit code with its message, in time; and Ctrl-C."""

import signal
import socket
import time

import pytest

import kvor
from conftest import run_cli, run_python


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_the_hierarchy_mirrors_the_exit_codes():
    for cls, code in [(kvor.Error, 1), (kvor.UsageError, 2), (kvor.LinkError, 3),
                      (kvor.SensorError, 4), (kvor.FileError, 5), (kvor.VerifyError, 6)]:
        assert cls.code == code and issubclass(cls, kvor.Error)
    assert issubclass(kvor.UsageError, ValueError)


@pytest.mark.parametrize("options, error", [
    (["--fault", "no-answer"], kvor.LinkError),  # a silent sensor
    (["--firmware-version", "420"], kvor.SensorError),
    (["--firmware-text", "K-VOR-XY 4.10"], kvor.SensorError),
])
def test_opening_fails_as_kvor_cli_identify(start_sim, options, error):
    sim = start_sim(*options)
    started = time.monotonic()
    with pytest.raises(error) as e:
        sim.open(timeout=2.0)
    assert time.monotonic() - started < 2.0 + 2.5  # the connect time-out, then one answer's
    cli = run_cli(*sim.cli_target, "identify")
    assert cli.returncode == e.value.code
    assert cli.stderr == f"kvor-cli: {e.value}\n"


def test_nothing_listening_and_bad_arguments():
    port = free_port()
    with pytest.raises(kvor.LinkError, match=f"cannot connect to 127.0.0.1:{port}") as e:
        kvor.Sensor.tcp("127.0.0.1", port)
    assert run_cli("--tcp", f"127.0.0.1:{port}", "identify").stderr == f"kvor-cli: {e.value}\n"
    for call, message in [(lambda: kvor.Sensor.tcp("127.0.0.1", 0), "1 to 65535"),
                          (lambda: kvor.Sensor.tcp("a b"), "not a host name"),
                          (lambda: kvor.Sensor.tcp("127.0.0.1", timeout=0), "timeout"),
                          (lambda: kvor.Sensor.serial("COM0"), "COM1 to COM255"),
                          (lambda: kvor.Sensor.serial("/dev/null", baud=1200), "not one of")]:
        with pytest.raises(kvor.UsageError, match=message):
            call()
    with pytest.raises(kvor.LinkError, match="cannot open /dev/kvor-none"):
        kvor.Sensor.serial("/dev/kvor-none")


def test_a_sensor_that_goes_silent_during_measure(start_sim):
    sim = start_sim("--fault", "no-answer", "--fault-order", "8", "--fault-count", "1000")
    with sim.open() as s:
        started = time.monotonic()
        with pytest.raises(kvor.LinkError, match="measurement after 0 rows") as e:
            s.measure(count=3)
        assert time.monotonic() - started < 4
        assert len(e.value.rows) == 0 and e.value.rows.dtype.names[0] == "time"


# Opens the sensor, says so, then runs the call named by argv[2] until Ctrl-C; afterwards
# the sensor must still answer.
INTERRUPTED = r"""
import sys, time, kvor
s = kvor.Sensor.tcp("127.0.0.1", int(sys.argv[1]))
print("open", flush=True)
started = time.monotonic()
try:
    if sys.argv[2] == "stream":
        for frame in s.stream():
            pass
    elif sys.argv[2] == "measure":
        rows = s.measure()
        print("rows", len(rows), flush=True)
    else:
        s.measure(count=1)
except KeyboardInterrupt:
    print("interrupted after %.2f s" % (time.monotonic() - started), flush=True)
s.close()
s = kvor.Sensor.tcp("127.0.0.1", int(sys.argv[1]))
print("serial", s.identify().serial_number, len(s.measure(count=3)), flush=True)
"""


@pytest.mark.parametrize("call, options, expected", [
    ("stream", [], "interrupted"),
    ("measure", [], "rows"),  # Ctrl-C ends a measurement without count or duration
    # Ctrl-C in a wait for a sensor that does not answer, long before the time-out
    ("silent", ["--fault", "no-answer", "--fault-order", "8", "--fault-count", "1"],
     "interrupted"),
])
def test_ctrl_c_ends_a_wait_and_the_sensor_stays_usable(start_sim, call, options, expected):
    sim = start_sim(*options)
    p = run_python(INTERRUPTED, str(sim.port), call)
    assert p.stdout.readline() == "open\n"
    time.sleep(0.5)  # into the wait
    sent = time.monotonic()
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=30)
    assert p.returncode == 0, err
    first = out.splitlines()[0]
    assert first.startswith(expected), out
    if call == "measure":
        assert int(first.split()[1]) > 0
    assert out.splitlines()[1] == "serial 1234 3"
    if call == "silent":
        assert float(first.split()[2]) < 0.5 + 1.0  # long before the 2 s time-out


# A listening socket whose queue is full: a connection to it neither opens nor fails.
HANGING_CONNECT = r"""
import socket, sys, time, kvor
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(0)
waiting = []
for _ in range(3):
    c = socket.socket()
    c.setblocking(False)
    c.connect_ex(server.getsockname())
    waiting.append(c)
print("connecting", flush=True)
started = time.monotonic()
try:
    kvor.Sensor.tcp("127.0.0.1", server.getsockname()[1], timeout=20)
except KeyboardInterrupt:
    print("interrupted after %.2f s" % (time.monotonic() - started), flush=True)
"""


def test_ctrl_c_ends_opening_a_connection():
    p = run_python(HANGING_CONNECT)
    assert p.stdout.readline() == "connecting\n"
    time.sleep(0.5)
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=30)
    assert p.returncode == 0, err
    assert out.startswith("interrupted after"), out
    assert float(out.split()[2]) < 0.5 + 1.0
