#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

The frames are the simulated sensor's real answers: kvor-sim is started on a free TCP
port and asked every order the targets decode. Usage: fuzz/make_seeds.py build/bin/kvor-sim
"""
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def crc8_table():
    table = []
    for i in range(256):
        crc = i
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
        table.append(crc)
    return table


TABLE = crc8_table()


def crc8(data, start=0xAA):
    crc = start
    for b in data:
        crc = TABLE[crc ^ b]
    return crc


def frame(order, parameter=0, data=b""):
    head = bytes([0x55, order]) + struct.pack("<HH", parameter, len(data))
    head += bytes([crc8(data) if data else 0xAA])
    return head + bytes([crc8(head)]) + data


def piece(data):
    return struct.pack("<H", len(data)) + data


class Sensor:
    def __init__(self, sim):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        self.proc = subprocess.Popen([sim, "--tcp", f"127.0.0.1:{port}", "--trigger-ms", "20"])
        for _ in range(100):
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=2)
                break
            except OSError:
                time.sleep(0.05)
        else:
            sys.exit("kvor-sim does not answer")

    def read(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                sys.exit("kvor-sim closed the connection")
            out += chunk
        return out

    def ask(self, order, parameter=0, data=b""):
        """The whole answer frame and its header fields."""
        self.sock.sendall(frame(order, parameter, data))
        head = self.read(8)
        length = struct.unpack_from("<H", head, 4)[0]
        return head + self.read(length)

    def stream(self, seconds):
        self.sock.settimeout(0.05)
        out = b""
        end = time.time() + seconds
        while time.time() < end:
            try:
                out += self.sock.recv(4096)
            except socket.timeout:
                pass
        self.sock.settimeout(2)
        return out

    def close(self):
        self.sock.close()
        self.proc.terminate()
        self.proc.wait()


def answer_record(answer, flags=0):
    """One answer as the fuzz rig reads it: flags, parameter word, data piece."""
    parameter = struct.unpack_from("<H", answer, 2)[0]
    if flags & 1:
        return bytes([flags]) + struct.pack("<H", parameter) + piece(answer)
    return bytes([flags]) + struct.pack("<H", parameter) + piece(answer[8:])


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    sensor = Sensor(sys.argv[1] if len(sys.argv) > 1 else "build/bin/kvor-sim")
    echo = sensor.ask(5)
    firmware = sensor.ask(7)
    hardware = sensor.ask(10)
    calibration = sensor.ask(24, 0x1100)
    params = sensor.ask(2)
    measure = sensor.ask(8)
    video = sensor.ask(9)
    error = sensor.ask(77)  # an order the sensor does not know

    # RS-232 mode 1: the sensor sends a triggered frame on every input pulse.
    triggered = bytearray(params[8:])
    struct.pack_into("<H", triggered, 2 * 19, 1)
    sensor.ask(1, 0, bytes(triggered))
    sensor.stream(0.05)
    burst = sensor.stream(0.3)
    struct.pack_into("<H", triggered, 2 * 19, 0)
    sensor.ask(1, 0, bytes(triggered))
    sensor.close()

    write("frame", "measure-tcp", b"\x00\x03" + measure)
    write("frame", "measure-serial-split", b"\x01\x10" + measure)

    connect = b"".join(answer_record(a) for a in (echo, firmware, hardware, calibration, params))
    write("connect", "identify-tcp", b"\x00" + connect)
    write("connect", "identify-serial", b"\x01" + connect)
    dripped = b"".join(answer_record(a, f) for a, f in
                       ((echo, 8), (firmware, 1), (hardware, 0), (calibration, 8), (params, 1)))
    write("connect", "identify-drip-raw", b"\x01" + dripped)
    write("connect", "error-answer", b"\x00" + answer_record(error, 1))

    cycles = b"".join(answer_record(measure) + answer_record(video) for _ in range(3))
    write("video", "video-tcp", b"\x00" + cycles)
    write("video", "video-serial-mm", b"\x03" + cycles)
    write("video", "video-drip", b"\x31" + answer_record(measure) + answer_record(video, 8))

    def exchange(order, pieces, stale=b"", flags=0):
        out = bytes([order - 1, flags]) + piece(stale) + bytes([len(pieces)])
        return out + b"".join(bytes([delay]) + piece(p) for delay, p in pieces)

    tcp = exchange(5, [(0, echo)]) + exchange(8, [(0, measure[:5]), (2, measure[5:])])
    tcp += exchange(9, [(1, video[:700]), (3, video[700:])], stale=burst[:40])
    tcp += exchange(77, [(0, error)])
    write("receive", "exchanges-tcp", b"\x00" + tcp)
    write("receive", "exchanges-serial", b"\x01" + tcp)
    write("receive", "exchanges-drip", b"\x03" + exchange(7, [(0, firmware)]))
    write("receive", "serial-error-bits", b"\x01" + exchange(8, [(0, measure)], flags=0x51))
    write("receive", "tcp-closed", b"\x00" + exchange(8, [(0, measure[:20])], flags=0x32))

    def stream(pieces):
        return b"".join(bytes([delay]) + piece(p) for delay, p in pieces)

    frames = burst[: 20 * 12]
    write("recorder", "triggers-tcp", b"\x00\x05" + stream([(0, burst)]))
    write("recorder", "triggers-serial", b"\x01\x03" + stream([(0, burst)]))
    write("recorder", "triggers-split-tcp",
          b"\x00\x04" + stream([(1, frames[:7]), (2, frames[7:30]), (10, frames[30:])]))
    write("recorder", "garbage-then-triggers-tcp",
          b"\x00\x03" + stream([(0, b"\x55\x12\x00" + measure[:9] + burst)]))
    write("recorder", "answer-then-triggers-serial",
          b"\x03\x02" + stream([(0, measure + burst[:60])]))

    for name, text in (("hex", b"0x1A2B"), ("decimal", b"4660"), ("upper-hex", b"0XFFFF"),
                       ("too-big", b"65536"), ("file", b"[HARDWARE INFO]\r\nACCESS WORD = 0x1234\r\n")):
        write("access", name, text)

    values = struct.unpack("<23H", params[8:])
    keys = ["Power", "Power-Mode", "Background-Mode", "Exposure-Time", "Video-Threshold",
            "Eval-Mode", "Eval-Begin", "Eval-End", "Teach-Value", "Upper-Tolerance",
            "Lower-Tolerance", "Average", "Polarity", "Ext.Trigger-Mode", "Analog-Out-Mode",
            "Analog-Zoom-Mode", "CCD-Operation-Mode", "Hardware-Mode", "Digital-Out-Mode",
            "RS-232-Mode", "RS-232-Baudrate", "Working-Mode", "Video-Smooth"]
    text = "[PARAMETER]\r\n" + "".join(f"{k} = {v}\r\n" for k, v in zip(keys, values)) + "\r\n"
    write("file", "parameter-file", text.encode())
    table = "".join(f"{i}" + ("\r\n" if i % 16 == 15 else " ") for i in range(1024))
    calib = ("[HEADER]\r\nHW-TYPE\t571118\r\nSER-NO\t4711\r\nUM-OFFSET\t70000\r\n"
             "UM-SLOPE\t10.0\r\nUM-RANGE\t40000\r\nXF-DIVISOR\t2\r\nXF-SIZE\t1024\r\n"
             "[XFLASH]\r\n" + table)
    write("file", "calibration-file", calib.encode())


if __name__ == "__main__":
    main()
