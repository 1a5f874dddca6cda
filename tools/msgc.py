#!/usr/bin/env python3
"""Compiles message sources (messages/<NAME>.txt) into the binary message files that the
platform's message service reads (<NAME>.MSG); the format is described in
platform/include/velmar/message.h.

Source format (UTF-8 or ASCII):
  # comment                  lines starting with "#" are skipped, as are empty lines
  FACILITY XXX               the first line: the three-letter facility id
  NNNN S text                one message: four digits, a severity letter from "IWESC", the text,
                             with inserts %1 to %9
  <TAB>more text             a line starting with a tab continues the message above on a new line

Usage: msgc.py --out DIR SOURCE...
"""
import argparse
import os
import re
import struct
import sys

SEVERITIES = "IWESC"
MESSAGE = re.compile(r"^(\d{4}) ([IWESC])(?: (.*))?$")
FACILITY = re.compile(r"^FACILITY ([A-Z]{3})\s*$")


class SourceError(Exception):
    pass


def parse(path):
    facility = None
    messages = {}
    order = []
    last = None
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.rstrip("\r\n")
            where = f"{path}:{number}"
            if line.startswith("\t"):
                if last is None:
                    raise SourceError(f"{where}: continuation line with no message above it")
                messages[last].append(line[1:])
                continue
            if not line.strip() or line.startswith("#"):
                continue
            if facility is None:
                m = FACILITY.match(line)
                if not m:
                    raise SourceError(f"{where}: the first line must be FACILITY and a three-letter id")
                facility = m.group(1)
                continue
            m = MESSAGE.match(line)
            if not m:
                raise SourceError(f"{where}: expected 'NNNN S text' (four digits, a letter of {SEVERITIES})")
            key = int(m.group(1))
            if key in messages:
                raise SourceError(f"{where}: message {m.group(1)} is defined twice")
            text = m.group(3) or ""
            messages[key] = [m.group(2), text]
            order.append(key)
            last = key
    if facility is None:
        raise SourceError(f"{path}: no FACILITY line")
    for key, (severity, *lines) in messages.items():
        for text in lines:
            for insert in re.findall(r"%(\d)", text):
                if insert == "0":
                    raise SourceError(f"{path}: message {key:04d}: inserts are %1 to %9")
    return facility, {k: (v[0], "\r\n".join(v[1:])) for k, v in messages.items()}


def build(facility, messages):
    numbers = sorted(messages)
    header_size, entry_size = 32, 12
    index_at = header_size
    texts_at = index_at + entry_size * len(numbers)
    index = bytearray()
    texts = bytearray()
    for n in numbers:
        severity, text = messages[n]
        data = text.encode("utf-8")
        index += struct.pack("<HBBII", n, ord(severity), 0, texts_at + len(texts), len(data))
        texts += data
    size = texts_at + len(texts)
    header = struct.pack("<4sHH4sIIIII", b"VMSG", 1, entry_size, facility.encode() + b"\0",
                         len(numbers), index_at, texts_at, size, 0)
    return header + index + texts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder of the message files")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for source in args.sources:
        try:
            facility, messages = parse(source)
        except (SourceError, UnicodeDecodeError) as error:
            print(f"msgc: {error}", file=sys.stderr)
            return 1
        name = os.path.splitext(os.path.basename(source))[0].upper() + ".MSG"
        target = os.path.join(args.out, name)
        temporary = target + ".tmp"
        with open(temporary, "wb") as out:
            out.write(build(facility, messages))
        os.replace(temporary, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
