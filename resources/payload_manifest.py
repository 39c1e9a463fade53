#!/usr/bin/env python3
"""Writes the manifest of a build: what the executable is and what it carries.

For the people who ship the program: its version, the carried firmware's
module ID and version (read from the container now, at build time), and each
carried file with its resource type and ID, size and SHA-256, plus the size
and SHA-256 of the executable as linked (unsigned). The executable itself is
not changed. The output holds no path and no time, so two builds of the same
commit and payload write the same bytes.

The program's version is the one in the window caption of app.rc; the
version resource's four file and product versions must name the same one, or
the manifest is not written.

  payload_manifest.py --rc app.rc --entries payload_entries.txt --exe X.exe -o X.manifest.json

payload_entries.txt has one line per carried file: TYPE|ID|name|path, the
name as in the payload folder's layout (README.md).
"""
import argparse
import hashlib
import json
import os
import re
import struct
import sys

# The stand-in container's format (testkit/standins/fls_tool/make_container.py)
# and where the load map's header keeps the identity.
CONTAINER_MAGIC = b"CVFLS01\0"
HEAD_OFFSET = 263188
MODULE_ID_WIDTH = 20
VERSION_WIDTH = 40


def fail(message):
    sys.exit(f"payload_manifest: {message}")


def program_version(rc_path):
    """The caption's version, after checking the version resource against it."""
    with open(rc_path, encoding="utf-8") as f:
        rc = f.read()
    caption = re.search(r'^CAPTION\s+"Q760_FWUpdateTool_v(\d+\.\d+\.\d+\.\d+)"', rc, re.M)
    if not caption:
        fail(f"{rc_path}: no caption with the program's version")
    version = caption.group(1)
    found = {
        "FILEVERSION": re.search(r"^\s*FILEVERSION\s+([\d, ]+)$", rc, re.M),
        "PRODUCTVERSION": re.search(r"^\s*PRODUCTVERSION\s+([\d, ]+)$", rc, re.M),
        '"FileVersion"': re.search(r'VALUE\s+"FileVersion",\s*"([^"]*)"', rc),
        '"ProductVersion"': re.search(r'VALUE\s+"ProductVersion",\s*"([^"]*)"', rc),
    }
    for name, match in found.items():
        if not match:
            fail(f"{rc_path}: the version resource has no {name}")
        value = ".".join(part.strip() for part in match.group(1).split(",")).strip()
        if value != version:
            fail(f"{rc_path}: the version resource's {name} is {value}, the caption says {version}")
    return version


def firmware_identity(container):
    """Module ID and version from the container's load map, or None when the
    container is not in a format this build can read."""
    with open(container, "rb") as f:
        data = f.read()
    if not data.startswith(CONTAINER_MAGIC):
        return None
    (count,) = struct.unpack_from("<I", data, len(CONTAINER_MAGIC))
    at = len(CONTAINER_MAGIC) + 4
    for _ in range(count):
        (name_length,) = struct.unpack_from("<H", data, at)
        name = data[at + 2:at + 2 + name_length].decode("ascii", "replace")
        at += 2 + name_length
        (size,) = struct.unpack_from("<I", data, at)
        body = data[at + 4:at + 4 + size]
        at += 4 + size
        # The program takes the first file whose name holds both, letter case
        # as written; NUL or the field's end ends each text.
        if "Q760" in name and "LoadMap0" in name:
            head = body[HEAD_OFFSET:HEAD_OFFSET + MODULE_ID_WIDTH + VERSION_WIDTH]
            head += b"\0" * (MODULE_ID_WIDTH + VERSION_WIDTH - len(head))
            text = lambda raw: raw.split(b"\0", 1)[0].decode("latin-1")
            return {"module_id": text(head[:MODULE_ID_WIDTH]), "version": text(head[MODULE_ID_WIDTH:])}
    return None


def digest(path):
    sha = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
            size += len(block)
    return size, sha.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rc", required=True)
    parser.add_argument("--entries", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()

    version = program_version(args.rc)
    files = []
    firmware = None
    with open(args.entries, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line:
                continue
            kind, resource_id, name, path = line.split("|", 3)
            size, sha = digest(path)
            files.append({"name": name, "type": kind, "id": int(resource_id), "size": size, "sha256": sha})
            if kind == "FLS":
                firmware = firmware_identity(path)
                if firmware is None:
                    print(f"payload_manifest: warning: {name} is not in a container format this build reads; "
                          "the manifest names no firmware version", file=sys.stderr)
    exe_size, exe_sha = digest(args.exe)

    # One carried file per line, so the manifest reads and compares well.
    lines = [
        "{",
        f'  "program": {json.dumps(os.path.basename(args.exe))},',
        f'  "version": {json.dumps(version)},',
        f'  "unsigned_size": {exe_size},',
        f'  "unsigned_sha256": "{exe_sha}",',
        f'  "firmware": {json.dumps(firmware or {"module_id": None, "version": None})},',
        '  "files": [',
        ",\n".join("    " + json.dumps(entry) for entry in files),
        "  ]",
        "}",
    ]
    text = "\n".join(lines) + "\n"
    json.loads(text)
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
