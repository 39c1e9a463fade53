#!/usr/bin/env python3
"""Makes a firmware container in the stand-in container tool's own format.

The stand-in container tool (FlsTool.exe, fls_tool.cpp beside this script)
unpacks it into "<container name without extension>\\". Among the files is
the load map, whose header holds the module ID (20 bytes at 263188) and the
firmware version (40 bytes at 263208), each padded with NUL bytes.

Format (all numbers little-endian):
  8 bytes   magic "CVFLS01\\0"
  4 bytes   number of files
  per file: 2 bytes name length, the name (ASCII), 4 bytes data length, data

  make_container.py --module-id Q760 --version 81.20.0104.00 -o DownLoadsw.fls
"""
import argparse
import struct
import sys

MAGIC = b"CVFLS01\0"
HEAD_OFFSET = 263188
MODULE_ID_WIDTH = 20
VERSION_WIDTH = 40


def field(text, width):
    data = text.encode("ascii")
    if len(data) > width:
        sys.exit(f"'{text}' is longer than {width} bytes")
    return data + b"\0" * (width - len(data))


def load_map(module_id, version):
    # Filler before the header and a tail after it that is not NUL, so a
    # reader that strays outside the header's 60 bytes shows it.
    before = bytes((i * 7 + 3) & 0xFF for i in range(HEAD_OFFSET))
    tail = b"LOADMAP-TAIL" * 16
    return before + field(module_id, MODULE_ID_WIDTH) + field(version, VERSION_WIDTH) + tail


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--module-id", default="Q760")
    parser.add_argument("--version", default="81.20.0104.00")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()

    files = [
        ("psi_ram.bin", b"PSI" * 700),
        ("Q760_LoadMap0_system.bin", load_map(args.module_id, args.version)),
        ("slb.bin", bytes(range(256)) * 8),
        ("system_image.bin", b"\x5a\xa5" * 4096),
        ("readme.txt", f"Stand-in firmware {args.module_id} {args.version}\r\n".encode("ascii")),
    ]
    out = bytearray(MAGIC + struct.pack("<I", len(files)))
    for name, data in files:
        raw = name.encode("ascii")
        out += struct.pack("<H", len(raw)) + raw + struct.pack("<I", len(data)) + data
    with open(args.output, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
