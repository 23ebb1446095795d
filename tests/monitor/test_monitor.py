"""kvor-cli monitor: topics, retained status and info, values without gaps, and the faults a
plant sees: the broker restarting, a sensor going away and coming back, the monitor killed."""

import json
import os
import re
import signal
import subprocess
import threading
import time
import tomllib

from conftest import KVOR_CLI, free_port, gapless, retained, wait_for

VALUE_FIELDS = {"seq", "time", "polls", "dropped", "value_mm", "value_px", "edges",
                "temperature_c", "inputs", "in_tolerance"}


def check_readme_readers(values, topic):
    """The README's Telegraf snippet is valid TOML and reads fields a real values message has,
    from the topic it was published on; so does its Node-RED description."""
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md")).read()
    snippet = re.search(r"```toml\n(.*?)```", readme, re.S).group(1)
    mqtt = tomllib.loads(snippet)["inputs"]["mqtt_consumer"][0]
    assert mqtt["qos"] == 1 and mqtt["data_format"] == "json_v2"
    pattern = mqtt["topics"][0]
    assert re.fullmatch(pattern.replace("+", "[^/]+").replace("#", ".*"), topic), pattern
    parsing = mqtt["topic_parsing"][0]["tags"].split("/")
    assert topic.split("/")[parsing.index("serial")].isdigit()
    json_v2 = mqtt["json_v2"][0]
    assert values[json_v2["timestamp_path"]].endswith("Z")

    def resolve(path):
        value = values
        for key in path.split("."):
            value = value[key]
        return value
    for field in json_v2["field"]:
        value = resolve(field["path"])
        assert isinstance(value, {"bool": bool, "int": int}.get(field.get("type"), (int, float))), field
    for path in re.findall(r"`msg\.payload\.([a-z_.]+)`", readme):
        assert isinstance(resolve(path), (int, float)), path


def monitor_args(broker, sims, *extra):
    targets = [a for s in sims for a in s.target]
    return [*targets, "monitor", "--mqtt", broker.url, "--retry", "1", *extra]


def test_streams_and_survives_broker_restart_and_lost_sensor(env):
    broker = env.broker()
    sub = env.subscriber(broker)
    sims = [env.sim(serial) for serial in (4101, 40102, 4103)]
    mon = env.monitor(monitor_args(broker, sims, "--interval", "0.25"))
    for s in sims:
        wait_for(lambda: sub.last(f"kvor/{s.serial}/status") == "online", 15, f"{s.serial} online")
        wait_for(lambda: len(sub.values(s.serial)) >= 2, 10, f"values of {s.serial}")

    # Retained: what a newcomer is told at once.
    assert retained(broker, "kvor/40102/status") == "online"
    info = json.loads(retained(broker, "kvor/40102/info"))
    assert info["serial_number"] == 40102 and info["family"] == "K-VOR-MX"
    assert info["target"] == f"127.0.0.1:{sims[1].port}"
    assert {"firmware_version", "hardware_type", "description", "calibration"} <= info.keys()

    v = sub.values(4101)[-1]
    assert set(v) == VALUE_FIELDS
    assert v["polls"] >= 1 and v["dropped"] == 0
    assert v["value_mm"]["min"] <= v["value_mm"]["mean"] <= v["value_mm"]["max"]
    assert v["value_px"]["min"] <= v["value_px"]["last"] <= v["value_px"]["max"]
    assert v["time"].endswith("Z") and len(v["time"]) == len("2026-01-01T00:00:00.000Z")
    assert set(v["inputs"]) == {"input1", "input2"} and isinstance(v["in_tolerance"], bool)
    check_readme_readers(v, "kvor/4101/values")

    # The broker away for 5 s: the messages wait and arrive afterwards, none missing.
    before = {s.serial: max(sub.seqs(s.serial)) for s in sims}
    broker.stop()
    time.sleep(5)
    broker.start()
    for s in sims:
        wait_for(lambda: max(sub.seqs(s.serial)) >= before[s.serial] + 25, 15,
                 f"{s.serial} after the broker's restart")
        assert gapless(sub.seqs(s.serial)), sub.seqs(s.serial)
    assert retained(broker, "kvor/4103/status") == "online"

    # One sensor goes away: its status turns lost, the others go on; it comes back.
    sims[0].stop()
    wait_for(lambda: sub.last("kvor/4101/status") == "lost", 10, "4101 lost")
    event = json.loads(sub.payloads("kvor/4101/events")[-1])
    assert event["event"] == "link lost" and event["reason"]
    counts = {s.serial: len(sub.values(s.serial)) for s in sims[1:]}
    wait_for(lambda: all(len(sub.values(s.serial)) >= counts[s.serial] + 4 for s in sims[1:]),
             10, "the others going on")
    sims[0].start()
    wait_for(lambda: sub.last("kvor/4101/status") == "online", 10, "4101 online again")
    assert json.loads(sub.payloads("kvor/4101/events")[-1])["event"] == "reconnected"
    n = len(sub.seqs(4101))
    wait_for(lambda: len(sub.seqs(4101)) >= n + 2, 10, "4101 values again")

    # SIGTERM: offline for each, every message delivered, exit 0.
    code, _, err = mon.end(signal.SIGTERM)
    assert code == 0, err
    assert "every message reached the broker" in err
    for s in sims:
        wait_for(lambda: sub.last(f"kvor/{s.serial}/status") == "offline", 5, f"{s.serial} offline")
        assert gapless(sub.seqs(s.serial)), (s.serial, sub.seqs(s.serial))
    assert retained(broker, "kvor/40102/status") == "offline"


def test_replacement_sensor_counts_from_one(env):
    """Another serial number at the address is a sensor of its own: seq from 1, and no
    reconnected event for a sensor not seen before; the first one back goes on counting."""
    broker = env.broker()
    sub = env.subscriber(broker)
    first = env.sim(4151)
    mon = env.monitor(monitor_args(broker, [first], "--interval", "0.2"))
    wait_for(lambda: len(sub.values(4151)) >= 3, 15, "values of 4151")
    first.stop()
    second = env.sim(4152, port=first.port)
    wait_for(lambda: sub.values(4152), 15, "values of the replacement")
    wait_for(lambda: sub.last("kvor/4151/status") == "offline", 5, "4151 offline")
    assert sub.seqs(4152)[0] == 1, sub.seqs(4152)
    assert [json.loads(e)["event"] for e in sub.payloads("kvor/4152/events")] == []
    before = max(sub.seqs(4151))
    second.stop()
    first.start()
    wait_for(lambda: max(sub.seqs(4151)) > before, 15, "4151 back")
    assert min(s for s in sub.seqs(4151) if s > before) == before + 1
    assert json.loads(sub.payloads("kvor/4151/events")[-1])["event"] == "reconnected"
    code, _, err = mon.end()
    assert code == 0, err


def test_killed_monitor_is_offline_by_last_will(env):
    broker = env.broker()
    sub = env.subscriber(broker)
    sim = env.sim(4201)
    mon = env.monitor(monitor_args(broker, [sim]))
    wait_for(lambda: sub.last("kvor/4201/status") == "online", 15, "online")
    mon.process.kill()
    mon.process.communicate()
    wait_for(lambda: sub.last("kvor/4201/status") == "offline", 10, "the last will")
    assert retained(broker, "kvor/4201/status") == "offline"


def test_full_buffer_drops_oldest_and_says_how_many(env):
    broker = env.broker()
    sub = env.subscriber(broker)
    sim = env.sim(4301)
    mon = env.monitor(monitor_args(broker, [sim], "--interval", "0.1", "--buffer", "5",
                                   "--topic", "kvor/"))
    wait_for(lambda: len(sub.values(4301)) >= 3, 15, "values")
    broker.stop()
    time.sleep(2.5)  # some 25 messages for a buffer of 5
    broker.start()
    wait_for(lambda: any(v["dropped"] > 0 for v in sub.values(4301)), 10, "a dropped count")
    code, _, err = mon.end(signal.SIGINT)
    assert code == 0, err
    seqs = sorted(set(sub.seqs(4301)))
    missing = sorted(set(range(1, seqs[-1] + 1)) - set(seqs))
    assert missing, "the outage lost nothing"
    # Each gap is told by the first message after it, and only there.
    dropped = {v["seq"]: v["dropped"] for v in sub.values(4301)}
    told = [(seq, dropped[seq], seq - previous - 1)
            for previous, seq in zip([0] + seqs, seqs) if dropped[seq] or seq - previous - 1]
    assert all(d == gap for _, d, gap in told), told
    assert err.splitlines()[-1] == ("kvor-cli: monitor: ended; every message still waiting at the "
                                    f"end reached the broker; {len(missing)} messages in all were "
                                    "dropped while a buffer was full"), err


def test_start_errors(env, tmp_path):
    broker_port = free_port()  # nothing listens there
    sim = env.sim(4401)
    r = subprocess.run([KVOR_CLI, *sim.target, "--timeout", "2", "monitor", "--mqtt",
                        f"mqtt://127.0.0.1:{broker_port}"],
                       capture_output=True, text=True, timeout=30)
    assert r.returncode == 3, r.stderr
    assert f"cannot reach the broker mqtt://127.0.0.1:{broker_port}" in r.stderr

    cases = [
        (["--mqtt", "mqtt://plant:s3cret@127.0.0.1"], 2, "--password-file"),
        (["--mqtt", "http://127.0.0.1"], 2, "not mqtt://"),
        (["--mqtt", "mqtt://127.0.0.1", "--qos", "2"], 2, "--qos"),
        (["--mqtt", "mqtt://127.0.0.1", "--topic", "a/+/b"], 2, "--topic"),
        (["--mqtt", "mqtt://127.0.0.1", "--ca", "x.pem"], 2, "TLS"),
        (["--mqtt", "mqtt://u@127.0.0.1", "--password-file", str(tmp_path / "none")], 5,
         "cannot read the password file"),
        ([], 2, "needs the broker"),
    ]
    for args, code, text in cases:
        r = subprocess.run([KVOR_CLI, *sim.target, "monitor", *args], capture_output=True,
                           text=True, timeout=30)
        assert (r.returncode, text in r.stderr) == (code, True), (args, r.stderr)
        assert "s3cret" not in r.stderr + r.stdout

    # A sensor that cannot be reached is tried again; the line says why in one sentence.
    broker = env.broker()
    mon = env.monitor(["--tcp", f"127.0.0.1:{free_port()}", "monitor", "--mqtt", broker.url,
                       "--retry", "1"])
    lines = []

    def read():
        for line in mon.process.stderr:
            lines.append(line)
    threading.Thread(target=read, daemon=True).start()
    retry = wait_for(lambda: [x for x in lines if "trying again" in x], 10, "the retry line")[0]
    mon.process.terminate()
    mon.process.wait(timeout=20)
    assert retry.endswith(" is switched on; trying again every 1 s\n"), retry


def test_password_from_file_or_environment(env, tmp_path):
    passwords = tmp_path / "passwords"
    subprocess.run(["mosquitto_passwd", "-c", "-b", str(passwords), "plant", "pw-4501"],
                   check=True, capture_output=True)
    os.chmod(passwords, 0o644)
    broker = env.broker(f"allow_anonymous false\npassword_file {passwords}\n")
    sub_args = ("-u", "plant", "-P", "pw-4501")
    sub = env.subscriber(broker, extra=sub_args)
    sim = env.sim(4501)
    url = f"mqtt://plant@127.0.0.1:{broker.port}"
    # A wrong password or none: refused at the start, said so, and a password never shown.
    for password in ({"KVOR_MQTT_PASSWORD": "wrong-4501"}, {}):
        environment = {k: v for k, v in os.environ.items() if k != "KVOR_MQTT_PASSWORD"}
        r = subprocess.run([KVOR_CLI, *sim.target, "monitor", "--mqtt", url],
                           env={**environment, **password}, capture_output=True, text=True,
                           timeout=30)
        assert r.returncode == 3, r.stderr
        assert r.stderr == (f"kvor-cli: monitor: cannot reach the broker {url}: the broker "
                            "refused the connection: not authorised\n"), r.stderr
    # The right one from a file.
    pwfile = tmp_path / "pw"
    pwfile.write_text("pw-4501\n")
    mon = env.monitor([*sim.target, "monitor", "--mqtt", url, "--password-file", str(pwfile)])
    wait_for(lambda: sub.last("kvor/4501/status") == "online", 15, "online with the password")
    code, _, err = mon.end()
    assert code == 0 and "pw-4501" not in err, err


def make_certificates(folder):
    """A test CA, a broker certificate for 127.0.0.1 and a client certificate, by openssl."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    for name in ("ca", "other-ca"):
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            f"/CN=kvor test {name}", "-keyout", f"{name}.key", "-out", f"{name}.crt")
    (folder / "san.ext").write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    for name, ext in (("server", ["-extfile", "san.ext"]), ("client", [])):
        run("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}", "-keyout",
            f"{name}.key", "-out", f"{name}.csr")
        run("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-out", f"{name}.crt", *ext)


def test_tls_with_client_certificate(env, tmp_path):
    make_certificates(tmp_path)
    t = tmp_path
    broker = env.broker(f"cafile {t}/ca.crt\ncertfile {t}/server.crt\nkeyfile {t}/server.key\n"
                        "require_certificate true\nallow_anonymous true\n")
    client = ["--cafile", f"{t}/ca.crt", "--cert", f"{t}/client.crt", "--key", f"{t}/client.key"]
    sub = env.subscriber(broker, extra=client)
    sim = env.sim(4601)
    url = f"mqtts://127.0.0.1:{broker.port}"
    tls = ["--ca", f"{t}/ca.crt", "--cert", f"{t}/client.crt", "--key", f"{t}/client.key"]
    # A broker whose certificate the CA given did not sign is not talked to.
    r = subprocess.run([KVOR_CLI, *sim.target, "--timeout", "3", "monitor", "--mqtt", url,
                        "--ca", f"{t}/other-ca.crt", *tls[2:]],
                       capture_output=True, text=True, timeout=30)
    assert r.returncode == 3 and "cannot reach the broker" in r.stderr, r.stderr
    mon = env.monitor([*sim.target, "monitor", "--mqtt", url, *tls, "--interval", "0.2"])
    wait_for(lambda: sub.last("kvor/4601/status") == "online", 15, "online over TLS")
    wait_for(lambda: len(sub.values(4601)) >= 3, 10, "values over TLS")
    code, _, err = mon.end(signal.SIGINT)
    assert code == 0, err
    assert gapless(sub.seqs(4601))


def systemd_words(command, variables):
    """ExecStart= as systemd expands it: ${VAR} is one word, $VAR splits at white space."""
    words = []
    for word in command.split():
        if m := re.fullmatch(r"\$\{(\w+)\}", word):
            words.append(variables.get(m.group(1), ""))
        elif m := re.fullmatch(r"\$(\w+)", word):
            words.extend(variables.get(m.group(1), "").split())
        else:
            words.append(word)
    return words


def test_service_unit_runs_the_example_settings(env, tmp_path):
    """The packaged unit's command line with the example settings file, filled in for a local
    broker that wants a password, as systemd would run it (no systemd here to start it)."""
    packaging = os.path.join(os.path.dirname(__file__), "..", "..", "packaging")
    unit = open(os.path.join(packaging, "systemd", "kvor-monitor@.service")).read()
    service = dict(re.findall(r"^(\w+)=(.*)$", unit.split("[Service]")[1].split("[Install]")[0],
                              re.M))
    assert service["EnvironmentFile"] == "/etc/kvor/monitor-%i.conf"
    assert service["KillSignal"] == "SIGTERM"

    passwords = tmp_path / "passwords"
    subprocess.run(["mosquitto_passwd", "-c", "-b", str(passwords), "kvor", "pw-4601"],
                   check=True, capture_output=True)
    os.chmod(passwords, 0o644)
    broker = env.broker(f"allow_anonymous false\npassword_file {passwords}\n")
    sub = env.subscriber(broker, topic="plant/#", extra=("-u", "kvor", "-P", "pw-4601"))
    sims = [env.sim(4601), env.sim(4602)]
    targets = tmp_path / "hall2.targets"
    targets.write_text("".join(f"tcp 127.0.0.1:{s.port}\n" for s in sims))
    # The example, with this machine's broker (no TLS here: its --ca goes) and the password.
    filled = {"KVOR_TARGETS": str(targets), "KVOR_MQTT": f"mqtt://kvor@127.0.0.1:{broker.port}",
              "KVOR_MQTT_PASSWORD": "pw-4601"}
    conf = []
    for line in open(os.path.join(packaging, "examples", "monitor.conf")).read().splitlines():
        key = re.match(r"#?(\w+)=", line)
        if key and key.group(1) in filled:
            line = f"{key.group(1)}={filled[key.group(1)]}"
        elif key and key.group(1) == "KVOR_MONITOR_OPTIONS":
            line = re.sub(r" --ca \S+", "", line)
        conf.append(line)
    variables = dict(re.findall(r"^(\w+)=(.*)$", "\n".join(conf), re.M))
    assert variables["KVOR_MONITOR_OPTIONS"] == "--topic plant/hall2 --interval 1"

    words = systemd_words(service["ExecStart"], variables)
    assert words[0] == "/usr/bin/kvor-cli"
    mon = env.monitor(words[1:], env=variables)
    for s in sims:
        wait_for(lambda: sub.last(f"plant/hall2/{s.serial}/status") == "online", 15,
                 f"{s.serial} online")
        wait_for(lambda: sub.payloads(f"plant/hall2/{s.serial}/values"), 10, f"values of {s.serial}")
    code, _, err = mon.end(signal.SIGTERM, timeout=int(service["TimeoutStopSec"]))
    assert code == 0 and "pw-4601" not in err, err
