"""Every call's main path over TCP and over a pseudo-terminal, beside kvor-cli where both do
the same."""

import json
import subprocess
import threading
import time

import numpy as np
import pytest

import kvor
from conftest import KVOR_CLI, run_cli

MEASURE_FIELDS = [
    ("time", "M8[ns]"), ("value_px", "i4"), ("value_mm", "f8"), ("edge_left", "i4"),
    ("edge_right", "i4"), ("edges", "i4"), ("max_px", "f8"), ("min_px", "f8"),
    ("max_mm", "f8"), ("min_mm", "f8"), ("temperature_c", "f8"), ("input1", "?"),
    ("input2", "?"), ("in_tolerance", "?"),
]


def test_identify_has_what_the_sensor_said(start_sim):
    sim = start_sim("--serial", "54321", "--pixels", "2048", "--firmware-version", "411")
    with sim.open() as s:
        i = s.identify()
        assert (i.family, i.serial_number, i.pixels, i.firmware_version) == \
            ("K-VOR-MX", 54321, 2048, 411)
        assert i.target == f"127.0.0.1:{sim.port}"
        assert i.hardware_type == 571116 and i.board_code == 630102
        assert i.description and i.firmware_text
        assert i.calibration.xf_size in (1024, 2048)
        # the same as kvor-cli's identify
        cli = run_cli(*sim.cli_target, "identify")
        assert cli.returncode == 0, cli.stderr
        assert f"description:      {i.description}\n" in cli.stdout
        assert f"version:          {i.version_text}\n" in cli.stdout
    assert s.closed
    with pytest.raises(kvor.UsageError, match="is closed"):
        s.params()


def test_a_sensor_text_that_is_not_utf8_reads_as_latin1(start_sim):
    # 0xB5 alone begins no UTF-8 sequence; in Latin-1 it is the micro sign. The module and
    # kvor-cli's JSON (which must be UTF-8) both read it so.
    sim = start_sim("--firmware-text", "K-VOR-MX.V410.R01 16-Jun-2015 \udcb5CCD4096")
    with sim.open() as s:
        assert s.identify().firmware_text == "K-VOR-MX.V410.R01 16-Jun-2015 \u00b5CCD4096"
    out = subprocess.run([KVOR_CLI, *sim.cli_target, "--json", "identify"],
                         capture_output=True, timeout=60).stdout
    assert json.loads(out.decode("utf-8"))["firmware_text"].endswith(" \u00b5CCD4096")


def test_params_round_trip_is_kvor_cli_params_get(sim, tmp_path):
    for source in ("ram", "eeprom"):
        ours, theirs, written = (tmp_path / f"{source}-{n}.ini" for n in ("ours", "cli", "set"))
        with sim.open() as s:  # closed before kvor-cli takes the line
            s.set_params({"Average": 8, "Upper-Tolerance": 321}, to=source)
            s.save_params(str(ours), source=source)
            p = s.params(source)
        kvor.write_params(p, str(written))
        cli = run_cli(*sim.cli_target, "params", "get", "--from", source, "-o", str(theirs))
        assert cli.returncode == 0, cli.stderr
        assert ours.read_bytes() == theirs.read_bytes() == written.read_bytes()
        assert kvor.read_params(str(theirs)) == p
        assert (p["Average"], p["Upper-Tolerance"]) == (8, 321)
        assert list(p) == list(kvor.read_params(str(theirs)))  # the file's order


def test_set_params_keeps_what_it_leaves_out_and_checks_first(sensor):
    before = sensor.params()
    sensor.set_params({"average": 4}, verify=True)  # keys in any case, as in the file
    after = sensor.params()
    assert after["Average"] == 4
    assert {k: v for k, v in after.items() if k != "Average"} == \
        {k: v for k, v in before.items() if k != "Average"}
    for bad, message in [({"Averag": 3}, "'Averag' is not a key .*did you mean 'Average'"),
                         ({"Average": 70000}, "Average = 70000 is not 0...65535"),
                         ({"Average": 2.0}, "is not 0...65535"),
                         ({"Average": True}, "is not 0...65535"),
                         ({}, "no parameter given")]:
        with pytest.raises(kvor.UsageError, match=message) as e:
            sensor.set_params({"Power": 1, **bad} if bad else bad)
        assert e.value.code == 2 and isinstance(e.value, ValueError)
    assert sensor.params() == after  # nothing was sent
    with pytest.raises(kvor.UsageError, match="'ram' or 'eeprom', not 'flash'"):
        sensor.set_params({"Average": 2}, to="flash")


def test_load_params_as_kvor_cli_params_set(start_sim, tmp_path):
    sim = start_sim()
    sensor = sim.open()
    good = tmp_path / "good.ini"
    good.write_bytes(b"[PARAMETER]\r\nVideo-Threshold = 951\r\nPower = 600\r\n")  # at most 950
    # refused with strict, as kvor-cli params set --strict refuses it: nothing sent
    with pytest.raises(kvor.FileError, match="1 value needs a correction"):
        sensor.load_params(str(good), to="eeprom", strict=True)
    assert sensor.params("eeprom")["Power"] != 600
    # corrected as kvor-cli params set corrects: into its range
    assert sensor.load_params(str(good), to="eeprom") == [("Video-Threshold", 951, 950)]
    eeprom = sensor.params("eeprom")
    assert (eeprom["Video-Threshold"], eeprom["Power"]) == (950, 600)
    assert sensor.set_params({"Average": 5}) == []  # sent as the window sends it
    sensor.close()
    # a file kvor-cli refuses is refused with the same line
    for name, content in [("bad.ini", b"[PARAMETER]\r\nAverage = 99999\r\n"),
                          ("typo.ini", b"[PARAMETER]\r\nAverage = 4\r\nPowr = 600\r\n")]:
        bad = tmp_path / name
        bad.write_bytes(content)
        cli = run_cli(*sim.cli_target, "params", "set", str(bad))
        with sim.open() as s, pytest.raises(kvor.FileError) as e:
            s.load_params(str(bad))
        assert (e.value.code, cli.returncode) == (5, 5)
        assert cli.stderr == f"kvor-cli: {e.value}\n"
    assert "did you mean 'Power'" in str(e.value)
    sensor = sim.open()
    with pytest.raises(kvor.FileError, match="cannot be read"):
        kvor.read_params(str(tmp_path / "missing.ini"))
    with pytest.raises(kvor.FileError, match="cannot write the parameter file"):
        sensor.save_params(str(tmp_path / "no" / "such" / "dir.ini"))
    with pytest.raises(kvor.UsageError, match="the set has no Power"):
        kvor.write_params({"Average": 1}, str(tmp_path / "part.ini"))


def test_verify_names_every_field_the_sensor_did_not_keep(start_sim, tmp_path):
    sim = start_sim("--alter-param", "11")  # keeps Average one above what it is sent
    with sim.open() as s:
        with pytest.raises(kvor.VerifyError) as e:
            s.set_params({"Average": 4})
        assert e.value.code == 6
        assert e.value.differences == [("Average", 4, 5)]
        s.set_params({"Average": 4}, verify=False)
    f = tmp_path / "p.ini"
    f.write_bytes(b"[PARAMETER]\r\nAverage = 4\r\n")
    cli = run_cli(*sim.cli_target, "params", "set", str(f), "--verify")
    assert cli.returncode == 6
    assert cli.stderr == f"kvor-cli: {e.value}\n"


def test_measure_rows_shapes_and_types(sensor):
    rows = sensor.measure(count=25)
    assert rows.shape == (25,)
    assert [(n, rows.dtype[n].str.lstrip("<|")) for n in rows.dtype.names] == \
        [(n, np.dtype(t).str.lstrip("<|")) for n, t in MEASURE_FIELDS]
    assert rows.dtype.itemsize == sum(np.dtype(t).itemsize for _, t in MEASURE_FIELDS)
    assert np.all(np.diff(rows["time"].astype(np.int64)) >= 0)
    now = np.datetime64(time.time_ns(), "ns")
    assert now - np.timedelta64(60, "s") < rows["time"][0] <= now
    assert np.all((rows["value_px"] > 0) & (rows["value_px"] < sensor.identify().pixels))
    assert np.all(rows["edges"] >= 1)
    # millimetres from pixels with the calibration's slope and offset
    cal = sensor.identify().calibration
    mm = (cal.um_offset + rows["value_px"] * cal.slope_um_per_pixel) / 1000
    assert np.allclose(rows["value_mm"], mm, atol=0.01)
    timed = sensor.measure(duration=0.3)
    assert len(timed) > 0
    span = (timed["time"][-1] - timed["time"][0]) / np.timedelta64(1, "s")
    assert span <= 0.4
    for count, duration, message in [(5, 1.0, "not both"), (0, None, "from 1 up"),
                                     (None, -1.0, "above 0"), (None, float("nan"), "above 0")]:
        with pytest.raises(kvor.UsageError, match=message):
            sensor.measure(count=count, duration=duration)


def test_stream_and_video(sensor):
    frames = list(sensor.stream(count=4))
    assert len(frames) == 4 and all(isinstance(f, kvor.Frame) for f in frames)
    assert frames[0].time_ns <= frames[-1].time_ns
    with sensor.stream() as stream:  # for ever, until the loop is left
        for n, f in enumerate(stream):
            if n == 9:
                break
        assert stream.polls == 10
    assert len(list(stream)) == 0  # closed
    video = sensor.video()
    assert video.shape == (256,)
    assert video.dtype.names == ("sample", "pixel", "value", "threshold")
    assert list(video["sample"]) == list(range(256))
    assert np.all(np.diff(video["pixel"]) > 0)
    assert video["value"].max() > video["threshold"].max() > 0


def test_teach_reset_baud(sensor):
    assert sensor.teach(1000) == 1000
    assert sensor.params()["Teach-Value"] == 1000
    taught = sensor.teach()
    assert 0 < taught < sensor.identify().pixels and sensor.params()["Teach-Value"] == taught
    sensor.reset()
    for bad in (-1, 65536):
        with pytest.raises(kvor.UsageError, match="from 0 to 65535"):
            sensor.teach(bad)
    with pytest.raises(kvor.UsageError, match="not one of 9600"):
        sensor.baud(12345)
    sensor.baud(38400)  # on a serial line the port follows
    assert sensor.params()["Average"] >= 0
    sensor.baud(115200)
    assert sensor.identify().serial_number == 1234


def test_calibration_read_write_and_hardware_info(start_sim, tmp_path):
    sim = start_sim()
    sensor = sim.open()
    header_file, cli_file = tmp_path / "header.dat", tmp_path / "cli.dat"
    read = sensor.read_calibration(str(header_file))
    cli = run_cli(*sim.cli_target, "calib", "read", "-o", str(cli_file))
    assert cli.returncode == 0
    assert header_file.read_bytes() == cli_file.read_bytes() == read.text.encode()
    edited = read.text.replace(f"SER-NO\t{read.serial_number}", "SER-NO\t777")
    assert edited != read.text
    header_file.write_bytes(edited.encode())
    back = sensor.write_calibration(str(header_file))
    assert back.serial_number == 777 and sensor.read_calibration().serial_number == 777
    with pytest.raises(kvor.FileError, match=r"no \[XFLASH\] part"):
        sensor.write_calibration(str(header_file), header=False)
    broken = tmp_path / "broken.dat"
    broken.write_bytes(edited.replace("2048", "77").encode() + b"1 2 3\r\n")
    with pytest.raises(kvor.FileError, match="not a valid calibration file"):
        sensor.write_calibration(str(broken))
    with pytest.raises(kvor.UsageError):
        sensor.write_calibration(str(header_file), header=False, table=False)
    assert sensor.read_calibration().serial_number == 777  # nothing written by the refusals
    # a header and a table, then a table alone of a size the sensor's header does not keep
    def calibration_file(name, entries):
        table = "".join(f"{i % 4000}" + ("\r\n" if i % 8 == 7 else "\t") for i in range(entries))
        path = tmp_path / name
        path.write_bytes((edited.replace("XF-SIZE\t2048", f"XF-SIZE\t{entries}") +
                          "[XFLASH]\r\n" + table).encode())
        return str(path)
    assert sensor.write_calibration(calibration_file("short.dat", 1024)).xf_size == 1024
    with pytest.warns(UserWarning, match="2048 table entries are written, but the sensor's "
                                         "calibration header keeps XF-SIZE 1024"):
        assert sensor.write_calibration(calibration_file("long.dat", 2048),
                                        header=False).xf_size == 1024
    info = tmp_path / "hwinfo.ini"
    sensor.hardware_info_file(str(info))
    assert info.stat().st_size > 0
    with pytest.raises(kvor.FileError, match="cannot write the hardware info file"):
        sensor.hardware_info_file(str(tmp_path / "no" / "hwinfo.ini"))


def test_from_settings_and_calls_from_other_threads(start_sim, tmp_path):
    sim = start_sim()
    settings = tmp_path / "MX-Scope.ini"
    settings.write_bytes(
        f"[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = 127.0.0.1\r\n"
        f"PORT NUMBER = {sim.port}\r\n".encode())
    with kvor.Sensor.from_settings(str(settings)) as s:
        assert s.target == f"127.0.0.1:{sim.port}"
        # the sensor lives on a thread of its own: any thread may call, one call at a time
        results = []
        threads = [threading.Thread(target=lambda: results.append(len(s.measure(count=200))))
                   for _ in range(4)]
        for t in threads:
            t.start()
        assert s.params()["Power"] >= 0
        for t in threads:
            t.join()
        assert results == [200] * 4
    with pytest.raises(kvor.FileError, match="cannot read the settings file"):
        kvor.Sensor.from_settings(str(tmp_path / "none.ini"))


def test_waits_release_the_gil(start_sim):
    sim = start_sim()
    done = threading.Event()
    rows = []

    def measure():
        try:
            with sim.open() as s:
                rows.append(s.measure(duration=0.5))
        finally:
            done.set()  # also when it failed: the check below says so

    t = threading.Thread(target=measure)
    t.start()
    spins = 0
    while not done.is_set():
        spins += 1
    t.join()
    assert len(rows[0]) > 10
    assert spins > 10000  # this thread ran while the other one waited on the sensor
