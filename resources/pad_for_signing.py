#!/usr/bin/env python3
"""Pads a linked PE file to a multiple of 8 bytes and sets its checksum.

Authenticode signing (osslsigncode) pads the file to 8 bytes before it
appends the signature and writes a new checksum; removing the signature
keeps that padding. A file that is padded and checksummed the same way
already is given back byte for byte when its signature is removed, so a
received signed file can be compared with a rebuild. The padding lies after
everything the loader reads.

  pad_for_signing.py FILE
"""
import array
import struct
import sys


def pe_checksum(data, checksum_at):
    """The PE checksum of DATA (even length): the 16-bit one's-complement sum
    of its words, the CheckSum field left out, plus the length."""
    words = array.array("H", bytes(data))
    if sys.byteorder != "little":
        words.byteswap()
    total = sum(words) - words[checksum_at // 2] - words[checksum_at // 2 + 1]
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    (pe_at,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_at:pe_at + 4] != b"PE\0\0":
        sys.exit(f"pad_for_signing: {path} is not a PE file")
    checksum_at = pe_at + 4 + 20 + 64  # signature, file header, optional header up to CheckSum
    data += b"\0" * (-len(data) % 8)
    struct.pack_into("<I", data, checksum_at, pe_checksum(data, checksum_at))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
