#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: a handful of real frames per target, laid out as
each target reads its input (see the comment at the top of each target). Run it from anywhere;
it rewrites fuzz/corpus/."""
import pathlib
import shutil

HERE = pathlib.Path(__file__).resolve().parent
STX, ETX, CR, LF = b"\x02", b"\x03", b"\r", b"\n"


def xor(data: bytes) -> int:
    check = 0
    for byte in data:
        check ^= byte
    return check


def zantor_frame(body: bytes) -> bytes:
    """A Zantor or Telvo frame and its block check (every byte after the start byte)."""
    frame = STX + body + ETX
    return frame + bytes([xor(frame[1:])])


def orvel_frame(body: bytes, good: bool = True) -> bytes:
    """An Orvel frame and its block check (every byte, start byte included)."""
    frame = STX + body + ETX
    check = xor(frame)
    return frame + bytes([check if good else check ^ 0x5A])


ZANTOR_SHORT = STX + b"0" + b"0012.50" + CR + b" " + b"0000.00" + CR + b" " + b"100" + ETX
ZANTOR_LONG = (STX + b"0" + b"0012.50" + CR + b" " + b"0000.00" + CR + b"a123456" + CR + b" "
               + b"7654321" + CR + b" " + b"131" + ETX)
ZANTOR_COUNTS = STX + b"a" + b"123456" + CR + b" " + b"654321" + CR + b" " + b"100" + ETX
ZANTOR_NEGATIVE = STX + b"0" + b"-000.125" + CR + b" " + b"-0001.00" + CR + b" " + b"9" + ETX
TELVO = STX + b"0" + b"001.250" + CR + b" " + b"000.000" + CR + b" " + b"0D02" + ETX
ORVEL_WEIGHT = b"x" + b"12.5" + CR + b"4" + b"0.0" + CR + LF + b"0D02"
ORVEL_COUNTS = b"x" + b"0012.50" + CR + b"4" + b"-000" + CR + b"a100" + CR + b"i200" + CR + LF + b"01"


def write(target: str, name: str, data: bytes) -> None:
    directory = HERE / "corpus" / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / name).write_bytes(data)


def main() -> None:
    shutil.rmtree(HERE / "corpus", ignore_errors=True)

    # fuzz_weight_parser: one frame, start byte through end byte.
    for name, frame in [("zantor_short", ZANTOR_SHORT), ("zantor_long", ZANTOR_LONG),
                        ("zantor_counts", ZANTOR_COUNTS), ("zantor_negative", ZANTOR_NEGATIVE),
                        ("telvo", TELVO), ("no_tare_cr", STX + b"0" + b"0012.5" + CR + b" 0.0" + ETX)]:
        write("fuzz_weight_parser", name, frame)

    # fuzz_orvel: largest piece, split seed, then the line.
    weight = orvel_frame(ORVEL_WEIGHT)
    write("fuzz_orvel", "weight_whole", b"\x00\x00" + weight)
    write("fuzz_orvel", "weight_in_pieces", b"\x07\x2a" + b"noise" + weight + weight)
    write("fuzz_orvel", "counts_bad_check", b"\x03\x11" + orvel_frame(ORVEL_COUNTS, good=False)
          + orvel_frame(ORVEL_COUNTS))
    write("fuzz_orvel", "ack_and_reply", b"\x01\x05" + orvel_frame(b"W0") + orvel_frame(b"R0123"))
    write("fuzz_orvel", "overlong", b"\x40\x09" + STX + b"x" * 130 + ETX + b"\x00" + weight)

    # fuzz_receive_dispatch: mode (AD type % 5, 0x10 start short, 0x80 the line has parity marks),
    # largest piece, split seed, then the line.
    config_block = zantor_frame(b"R0" + b"0A" * 20)
    version = zantor_frame(b"R0" + b"123")
    span = zantor_frame(b"R0" + b"00001000" + b"00002000" + b"00003000" + b"05" + b"10")
    carno = zantor_frame(b"R0" + b"ABCDEF12")
    ack = zantor_frame(b"W0")
    short, long = zantor_frame(ZANTOR_SHORT[1:-1]), zantor_frame(ZANTOR_LONG[1:-1])
    write("fuzz_receive_dispatch", "zantor_forms", b"\x00\x00\x00" + short + short + long + long + short)
    write("fuzz_receive_dispatch", "zantor_replies", b"\x00\x05\x33" + config_block + version + span + carno + ack)
    write("fuzz_receive_dispatch", "telvo_session", b"\x01\x09\x01" + zantor_frame(TELVO[1:-1]) + carno + ack)
    write("fuzz_receive_dispatch", "sivra_counts", b"\x13\x02\x07" + zantor_frame(ZANTOR_COUNTS[1:-1]) + long)
    write("fuzz_receive_dispatch", "quavin_damaged", b"\x84\x04\x10" + short[:6] + b"\xff\x00" + short[6:]
          + short.replace(b"100", b"1\xff\xff0") + short)
    write("fuzz_receive_dispatch", "interrupted", b"\x00\x01\x02" + STX + b"Rx" + STX + b"W0" + ETX)
    write("fuzz_receive_dispatch", "orvel_type", b"\x02\x08\x08" + short + ack)

    # fuzz_settings: buffer size, lengths of section, key and value, those texts, then the file.
    def settings(buffer_size: int, section: bytes, key: bytes, value: bytes, file: bytes) -> bytes:
        return bytes([buffer_size, len(section), len(key), len(value)]) + section + key + value + file

    ini = (b"[config]\ncom_port=/dev/ttyUSB0\nBaudRate=38400\nDataBits=8\nParity=E\nStopBits=1\n"
           b"LogWrite=0\n")
    write("fuzz_settings", "replace", settings(255, b"config", b"BaudRate", b"9600", ini))
    write("fuzz_settings", "new_key", settings(16, b"CONFIG", b"CheckSumNum", b"0123456789ABCDEF", ini))
    write("fuzz_settings", "new_section", settings(4, b"other", b"key", b"a value", ini))
    write("fuzz_settings", "crlf_comments",
          settings(255, b"config", b"com_port", b"COM3",
                   b"; settings\r\n[ Config ]\r\n  com_port = COM1 \r\n# old\r\n\r\n[other]\r\nx=1\r\n"))
    write("fuzz_settings", "empty_file", settings(1, b"config", b"LogWrite", b"1", b""))
    write("fuzz_settings", "duplicate_sections",
          settings(255, b"config", b"Parity", b"O", b"[config]\nBaudRate=1\n[x]\nParity=N\n[config]\nParity=E"))


if __name__ == "__main__":
    main()
