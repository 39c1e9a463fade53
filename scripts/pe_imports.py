#!/usr/bin/env python3
"""Prints the DLLs a Windows program names in its import table and in its
delay-load import table, one per line: "import NAME" or "delay NAME", each
followed by the functions imported from it by name: "function NAME FUNCTION"
(by ordinal: "function NAME #ORDINAL").

objdump shows the first table but not the second; both are read here from
the file itself. Exits with 2 on a file that is not a whole PE image.

  pe_imports.py PROGRAM.exe
  pe_imports.py --exports LIBRARY.dll   one line per exported name: "NAME code"
                                        or "NAME forward DLL.FUNCTION"
"""
import struct
import sys


class Malformed(Exception):
    pass


def read_image(data, exports_only=False):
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
        thunk_format, ordinal_flag = "<I", 1 << 31
        (image_base,) = unpack("<I", optional + 28)
        (directories,) = unpack("<I", optional + 92)
        first_directory = optional + 96
    elif magic == 0x20B:
        thunk_format, ordinal_flag = "<Q", 1 << 63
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

    def functions(dll, thunks_rva, base=0):
        step = struct.calcsize(thunk_format)
        at = offset(thunks_rva)
        while True:
            (thunk,) = unpack(thunk_format, at)
            if not thunk:
                return
            if thunk & ordinal_flag:
                names.append(("function", f"{dll} #{thunk & 0xFFFF}"))
            else:
                names.append(("function", f"{dll} {text((thunk & 0x7FFFFFFF) - base + 2)}"))
            at += step

    if exports_only:
        rva, size = directory(0)
        if not (rva and size):
            return []
        _, _, _, _, _, _, count, named, functions_rva, names_rva, ordinals_rva = unpack("<IIHHIIIIIII", offset(rva))
        exports = []
        for index in range(named):
            (name_rva,) = unpack("<I", offset(names_rva) + 4 * index)
            (ordinal,) = unpack("<H", offset(ordinals_rva) + 2 * index)
            if ordinal >= count:
                raise Malformed(f"export ordinal {ordinal} past the table")
            (target,) = unpack("<I", offset(functions_rva) + 4 * ordinal)
            forwarded = rva <= target < rva + size
            exports.append((text(name_rva), f"forward {text(target)}" if forwarded else "code"))
        return exports

    names = []
    rva, size = directory(1)
    if rva and size:
        at = offset(rva)
        while True:
            original_thunk, _, _, name, first_thunk = unpack("<IIIII", at)
            if not (original_thunk or name or first_thunk):
                break
            dll = text(name)
            names.append(("import", dll))
            functions(dll, original_thunk or first_thunk)
            at += 20
    def delay_descriptors(at, many):
        while True:
            attributes, name, module, iat, int_, _, _, _ = unpack("<IIIIIIII", at)
            if not (attributes or name or module or iat or int_):
                return
            # Attribute bit 0 clear: the old form, with addresses, not RVAs.
            base = 0 if attributes & 1 else image_base
            dll = text(name - base)
            names.append(("delay", dll))
            if int_:
                functions(dll, int_ - base, base)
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
    exports_only = sys.argv[1:2] == ["--exports"]
    if len(sys.argv) != 2 + exports_only:
        sys.exit(__doc__)
    with open(sys.argv[-1], "rb") as f:
        data = f.read()
    try:
        names = read_image(data, exports_only)
    except Malformed as error:
        print(f"pe_imports: {sys.argv[-1]}: {error}", file=sys.stderr)
        sys.exit(2)
    for kind, name in names:
        print(kind, name)


if __name__ == "__main__":
    main()
