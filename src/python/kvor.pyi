"""K-VOR-MX laser line sensors from Python: the operations of kvor-cli and the window."""

from types import TracebackType
from typing import Iterator, Literal, Mapping, Optional

import numpy as np
import numpy.typing as npt

__version__: str

Memory = Literal["ram", "eeprom"]

class Error(Exception):
    """Base of every error of the module; `code` is kvor-cli's exit code for it."""
    code: int

class UsageError(Error, ValueError):
    """An argument that is not valid (exit code 2)."""

class LinkError(Error):
    """No connection, no answer in time, or the connection went away (exit code 3)."""

class SensorError(Error):
    """A wrong or error answer, another family or firmware, a failed step (exit code 4)."""

class FileError(Error):
    """A file unreadable, not valid, or not writable (exit code 5)."""

class VerifyError(Error):
    """The sensor keeps other values than were sent (exit code 6)."""
    differences: list[tuple[str, int, int]]

class CalibrationHeader:
    hw_type: int
    serial_number: int
    xf_divisor: int
    xf_size: int
    um_slope: int
    um_offset: int
    um_range: int
    slope_um_per_pixel: float
    text: str

class Identity:
    target: str
    family: str
    firmware_text: str
    version_text: str
    firmware_version: int
    hardware_type: int
    board_code: int
    description: str
    serial_number: int
    pixels: int
    calibration: CalibrationHeader

class Frame:
    time_ns: int
    value_px: int
    value_mm: float
    edge_left: int
    edge_right: int
    edges: int
    max_px: float
    min_px: float
    max_mm: float
    min_mm: float
    temperature_c: float
    input1: bool
    input2: bool
    in_tolerance: bool

class FrameStream(Iterator[Frame]):
    polls: int
    def __iter__(self) -> FrameStream: ...
    def __next__(self) -> Frame: ...
    def close(self) -> None: ...
    def __enter__(self) -> FrameStream: ...
    def __exit__(self, *args: object) -> None: ...

def read_params(path: str) -> dict[str, int]: ...
def write_params(params: Mapping[str, int], path: str) -> None: ...

class Sensor:
    @staticmethod
    def tcp(host: str, port: int = 10001, timeout: float = 2.0) -> Sensor: ...
    @staticmethod
    def serial(device: str, baud: int = 115200) -> Sensor: ...
    @staticmethod
    def from_settings(path: str) -> Sensor: ...
    @property
    def closed(self) -> bool: ...
    @property
    def target(self) -> str: ...
    def close(self) -> None: ...
    def __enter__(self) -> Sensor: ...
    def __exit__(
        self,
        exc_type: Optional[type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    def identify(self) -> Identity: ...
    def params(self, source: Memory = "ram") -> dict[str, int]: ...
    def set_params(
        self,
        params: Mapping[str, int],
        to: Memory = "ram",
        verify: bool = True,
        strict: bool = False,
    ) -> list[tuple[str, int, int]]: ...
    def load_params(
        self, path: str, to: Memory = "ram", verify: bool = True, strict: bool = False
    ) -> list[tuple[str, int, int]]: ...
    def save_params(self, path: str, source: Memory = "ram") -> None: ...
    def teach(self, value: Optional[int] = None) -> int: ...
    def reset(self) -> None: ...
    def baud(self, baud: int) -> None: ...
    def hardware_info_file(self, path: str) -> None: ...
    def read_calibration(self, path: Optional[str] = None) -> CalibrationHeader: ...
    def write_calibration(
        self, path: str, header: bool = True, table: bool = True
    ) -> CalibrationHeader: ...
    def measure(
        self, count: Optional[int] = None, duration: Optional[float] = None
    ) -> npt.NDArray[np.void]: ...
    def stream(
        self, count: Optional[int] = None, duration: Optional[float] = None
    ) -> FrameStream: ...
    def video(self) -> npt.NDArray[np.void]: ...
