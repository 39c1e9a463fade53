#!/usr/bin/env python3
"""Prints the DLLs a Windows program names in its import table and in its
delay-load import table, one per line: "import NAME" or "delay NAME".

objdump shows the first table but not the second; both are read here from
the file itself. Exits with 2 on a file that is not a whole PE image.

  pe_imports.py PROGRAM.exe
"""
import struct
import sys


class Malformed(Exception):
    pass


def read_image(data):
    def unpack(fmt, at):
        if at < 0 or at + struct.calcsize(fmt) > len(data):
            raise Malformed(f"read past the end at {at:#x}")
        return struct.unpack_from(fmt, data, at)

    if data[:2] != b"MZ":
        raise Malformed("no MZ header")
    (pe,) = unpack("<I", 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Malformed("no PE signature")
    _, sections, _, _, _, optional_size, _ = unpack("<HHIIIHH", pe + 4)
    optional = pe + 24
    (magic,) = unpack("<H", optional)
    if magic == 0x10B:
        (image_base,) = unpack("<I", optional + 28)
        (directories,) = unpack("<I", optional + 92)
        first_directory = optional + 96
    elif magic == 0x20B:
        (image_base,) = unpack("<Q", optional + 24)
        (directories,) = unpack("<I", optional + 108)
        first_directory = optional + 112
    else:
        raise Malformed(f"unknown optional header magic {magic:#x}")

    table = []
    for index in range(sections):
        at = optional + optional_size + 40 * index
        virtual_size, virtual_address, raw_size, raw_pointer = unpack("<IIII", at + 8)
        table.append((virtual_address, max(virtual_size, raw_size), raw_pointer, raw_size))

    def offset(rva):
        for virtual_address, size, raw_pointer, raw_size in table:
            if virtual_address <= rva < virtual_address + size:
                if rva - virtual_address >= raw_size:
                    raise Malformed(f"RVA {rva:#x} lies in no file data")
                return raw_pointer + rva - virtual_address
        raise Malformed(f"RVA {rva:#x} lies in no section")

    def text(rva):
        at = offset(rva)
        end = data.find(b"\0", at)
        if end < 0:
            raise Malformed(f"unterminated name at RVA {rva:#x}")
        return data[at:end].decode("ascii", "replace")

    def directory(index):
        if index >= directories:
            return 0, 0
        return unpack("<II", first_directory + 8 * index)

    names = []
    rva, size = directory(1)
    if rva and size:
        at = offset(rva)
        while True:
            original_thunk, _, _, name, first_thunk = unpack("<IIIII", at)
            if not (original_thunk or name or first_thunk):
                break
            names.append(("import", text(name)))
            at += 20
    def delay_descriptors(at, many):
        while True:
            attributes, name, module, iat, int_, _, _, _ = unpack("<IIIIIIII", at)
            if not (attributes or name or module or iat or int_):
                return
            # Attribute bit 0 clear: the old form, with addresses, not RVAs.
            names.append(("delay", text(name if attributes & 1 else name - image_base)))
            if not many:
                return
            at += 32

    delay_rvas = set()
    rva, size = directory(13)
    if rva and size:
        delay_rvas.add(rva)
        delay_descriptors(offset(rva), True)
    # GNU ld links a delay-load library's descriptors without entering them in
    # the directory above (the program's own helper resolves them on first
    # call): they are found by their symbols, one descriptor each.
    symbols_at, symbol_count = unpack("<II", pe + 12)
    if symbols_at and symbol_count:
        strings_at = symbols_at + 18 * symbol_count
        index = 0
        while index < symbol_count:
            raw, value, section, _, _, auxiliary = unpack("<8sIhHBB", symbols_at + 18 * index)
            if raw[:4] == b"\0\0\0\0":
                (start,) = struct.unpack_from("<I", raw, 4)
                end = data.find(b"\0", strings_at + start)
                symbol = data[strings_at + start:end]
            else:
                symbol = raw.rstrip(b"\0")
            if b"DELAY_IMPORT_DESCRIPTOR_" in symbol and 0 < section <= len(table):
                descriptor = table[section - 1][0] + value
                if descriptor not in delay_rvas:
                    delay_rvas.add(descriptor)
                    delay_descriptors(offset(descriptor), False)
            index += 1 + auxiliary
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        names = read_image(data)
    except Malformed as error:
        print(f"pe_imports: {sys.argv[1]}: {error}", file=sys.stderr)
        sys.exit(2)
    for kind, name in names:
        print(kind, name)


if __name__ == "__main__":
    main()
