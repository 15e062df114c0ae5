"""The two header fields of a PE file that tell one link from another: the
link time stamp and the image checksum. Windows checks the checksum of
programs it loads in certain places (drivers, and what it trusts from
System32); the checksum is computed here the way the system's own
CheckSumMappedFile computes it: the file read as little-endian 16-bit
words, the checksum field counted as zero, added up with the carry folded
back in, plus the file's length.
"""

import struct


def _fields(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise AssertionError("not a PE file")
    # The COFF header's time stamp; the optional header's checksum, at the
    # same offset in PE32 and PE32+.
    return pe + 8, pe + 24 + 64


def time_stamp(image):
    at, _ = _fields(image)
    return struct.unpack_from("<I", image, at)[0]


def stored_checksum(image):
    _, at = _fields(image)
    return struct.unpack_from("<I", image, at)[0]


def computed_checksum(image):
    _, at = _fields(image)
    data = image[:at] + b"\0\0\0\0" + image[at + 4:]
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"<{len(data) // 2}H", data))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)
