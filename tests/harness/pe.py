"""A Windows program file (PE) read the way Windows reads it: its resources
(the version information Explorer shows, icons, strings, ...), its layout
(sections, symbols, the DLLs it imports), and the two header fields that
tell one link from another, the link time stamp and the image checksum;
and what the shipped Quellmoor.scr is held to.

Windows checks the checksum of programs it loads in certain places
(drivers, and what it trusts from System32); it is computed here the way
the system's own CheckSumMappedFile computes it: the file read as
little-endian 16-bit words, the checksum field counted as zero, added up
with the carry folded back in, plus the file's length.
"""

import struct

# Resource types.
RT_ICON, RT_BITMAP, RT_STRING, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 2, 6, 10, 14, 16, 24


def read_resources(image):
    """{type: {name: {language: bytes}}} of a PE file; types and names are
    numbers or upper-case strings, as the resource directory keeps them."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise AssertionError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        spans.append((vaddr, max(vsize, raw_size), raw_ptr))

    def offset(rva):
        for vaddr, size, raw in spans:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise AssertionError(f"RVA {rva:#x} is in no section")

    base = offset(resource_rva)

    def name_of(field):
        if field & 0x80000000:
            at = base + (field & 0x7FFFFFFF)
            length = struct.unpack_from("<H", image, at)[0]
            return image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return field

    def directory(at):
        named, ids = struct.unpack_from("<HH", image, at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, at + 16 + 8 * i)
            yield name_of(name), target

    result = {}
    for rtype, t in directory(base):
        for name, n in directory(base + (t & 0x7FFFFFFF)):
            for lang, entry in directory(base + (n & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", image, base + entry)
                start = offset(rva)
                result.setdefault(rtype, {}).setdefault(name, {})[lang] = image[start:start + size]
    return result


def pe_layout(image):
    """(COFF symbol table offset, symbol count, section names, imported DLL
    names) of a PE file."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, symbols_at, symbols, optional_size = struct.unpack_from("<2xH4xIIH", image, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    import_rva = struct.unpack_from("<I", image, directories + 1 * 8)[0]
    table = optional + optional_size
    names, spans = [], []
    for i in range(sections):
        at = table + 40 * i
        names.append(image[at:at + 8].rstrip(b"\0").decode())
        vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", image, at + 8)
        spans.append((vaddr, max(vsize, raw_size), raw_ptr))

    def offset(rva):
        return next(raw + rva - vaddr for vaddr, size, raw in spans if vaddr <= rva < vaddr + size)

    dlls = []
    at = offset(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", image, at + 12)[0]
        if name_rva == 0:
            break
        start = offset(name_rva)
        dlls.append(image[start:image.index(b"\0", start)].decode().lower())
        at += 20
    return symbols_at, symbols, names, dlls


# What the shipped Quellmoor.scr may import: what a bare Windows has (the
# program brings its C and C++ runtimes inside).
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ddraw.dll",
               "winmm.dll", "comctl32.dll", "ole32.dll", "msvcrt.dll", "advapi32.dll"}
# What a Release build may weigh. Most of the file the product's own code
# and resources make, bounded by MAX_OWN_BYTES as the build's objects hold
# them (576,512 bytes of file from 401,208 such bytes, with GCC 12); the
# rest is the static C and C++ runtime, which the compiler's release sets
# (mingw-w64's GCC 16 makes the same objects a 635,392-byte file). So the
# whole file is held to MAX_RELEASE_BYTES with the runtimes of the compilers
# verified here (GCC 12 and 14, Debian 12's and 13's), and the own code
# alone bounds it with any other.
MAX_RELEASE_BYTES = 600 * 1024
MAX_OWN_BYTES = 440 * 1024
VERIFIED_RUNTIME_GCC = 14


def runtime_gcc_major():
    """The major version of the mingw-w64 GCC whose runtime the build links."""
    import re
    import subprocess
    done = subprocess.run(["x86_64-w64-mingw32-g++", "-dumpversion"], capture_output=True,
                          text=True, check=True)
    return int(re.match(r"\d+", done.stdout.strip()).group(0))


def release_bytes_bound():
    """MAX_RELEASE_BYTES where the runtime is one verified here, else None."""
    return MAX_RELEASE_BYTES if runtime_gcc_major() <= VERIFIED_RUNTIME_GCC else None


def only(languages):
    """The one language version of a resource."""
    if len(languages) != 1:
        raise AssertionError(f"expected one language, found {sorted(languages)}")
    return next(iter(languages.values()))


# --- version information -----------------------------------------------------

def version_node(data, at):
    """One block of version information: (key, wType, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    p = at + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[p:p + size]
    p = (p + size + 3) & ~3
    children = []
    while p < end:
        child = version_node(data, p)
        children.append(child)
        p = (child[4] + 3) & ~3
    return key, kind, value, children, end


def version_text(value):
    """A string value of version information."""
    return value.decode("utf-16-le").rstrip("\0")


# --- link time stamp and checksum ---------------------------------------------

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


# --- the compiler's protections, read from the code ---------------------------

# DllCharacteristics of the optional header.
TERMINAL_SERVER_AWARE = 0x8000
GUARD_CF = 0x4000
# The texts the stack protector's and the fortified calls' failure handlers
# hold (GCC's libssp prints them; the saver's own, app/Entry.cpp, leaves
# them in a register for a debugger).
STACK_SMASHING_TEXT = b"*** stack smashing detected ***"
BUFFER_OVERFLOW_TEXT = b"*** buffer overflow detected ***"
_EXECUTE = 0x20000000


def dll_characteristics(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    return struct.unpack_from("<H", image, pe + 24 + 70)[0]


class Code:
    """The machine code of an x86-64 PE file, stripped or not: its functions
    as the exception table (.pdata) lists them, and the direct calls and
    RIP-relative address loads between them, found by their encodings."""

    def __init__(self, image):
        self.image = image
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        count, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
        optional = pe + 24
        if struct.unpack_from("<H", image, optional)[0] != 0x20B:
            raise AssertionError("not a 64-bit PE file")
        directories = optional + 112
        table = optional + optional_size
        self.sections = []
        for i in range(count):
            at = table + 40 * i
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", image, at + 8)
            flags = struct.unpack_from("<I", image, at + 36)[0]
            self.sections.append((vaddr, min(vsize, raw_size), raw_ptr, flags))
        exception_rva, exception_size = struct.unpack_from("<II", image, directories + 3 * 8)
        start = self.offset(exception_rva)
        self.functions = sorted(struct.unpack_from("<II", image, start + 12 * i)
                                for i in range(exception_size // 12))

    def offset(self, rva):
        for vaddr, size, raw, _ in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise AssertionError(f"RVA {rva:#x} is in no section")

    def text_rva(self, text):
        """The RVA of the first occurrence of bytes `text`, or None."""
        for vaddr, size, raw, _ in self.sections:
            found = self.image.find(text, raw, raw + size)
            if found >= 0:
                return vaddr + found - raw
        return None

    def function_at(self, rva):
        """The start of the function holding `rva`, or None."""
        for begin, end in self.functions:
            if begin <= rva < end:
                return begin
        return None

    def _code(self):
        for vaddr, size, raw, flags in self.sections:
            if flags & _EXECUTE:
                yield vaddr, self.image[raw:raw + size]

    def loads_of(self, target):
        """The functions that load the address `target` (lea reg, [rip+d])."""
        found = set()
        for vaddr, code in self._code():
            for i in range(len(code) - 7):
                if code[i] in (0x48, 0x4C) and code[i + 1] == 0x8D and code[i + 2] & 0xC7 == 0x05:
                    displacement = struct.unpack_from("<i", code, i + 3)[0]
                    if vaddr + i + 7 + displacement == target:
                        found.add(self.function_at(vaddr + i))
        return found - {None}

    def calls_to(self, target):
        """The places that branch to `target` across objects: call rel32,
        and jmp or a conditional jump rel32 (a handler that does not return
        is often jumped to, as a tail call)."""
        found = []
        for vaddr, code in self._code():
            for i in range(len(code) - 6):
                if code[i] in (0xE8, 0xE9):
                    length = 5
                elif code[i] == 0x0F and 0x80 <= code[i + 1] <= 0x8F:
                    length = 6
                else:
                    continue
                displacement = struct.unpack_from("<i", code, i + length - 4)[0]
                if vaddr + i + length + displacement == target:
                    found.append(vaddr + i)
        return found

    def calls_to_text_user(self, text):
        """The calls of the function(s) that print `text`."""
        at = self.text_rva(text)
        if at is None:
            return []
        return [call for f in self.loads_of(at) for call in self.calls_to(f)]


def stack_protector_checks(image):
    """How many places call the stack protector's failure handler
    (__stack_chk_fail): one in every function the protector guards."""
    return len(Code(image).calls_to_text_user(STACK_SMASHING_TEXT))


def stack_guard_rva(image):
    """The RVA of the stack protector's guard (__stack_chk_guard): the
    quadword that the functions calling its failure handler load most often
    (mov r64, [rip+d]), each in its prologue and before its return, or the
    one it points to."""
    code = Code(image)
    guarded = {code.function_at(call) for call in code.calls_to_text_user(STACK_SMASHING_TEXT)} - {None}
    ends = dict(code.functions)
    counts = {}
    for begin in guarded:
        at = code.offset(begin)
        body = image[at:at + ends[begin] - begin]
        for i in range(len(body) - 7):
            if body[i] in (0x48, 0x4C) and body[i + 1] == 0x8B and body[i + 2] & 0xC7 == 0x05:
                target = begin + i + 7 + struct.unpack_from("<i", body, i + 3)[0]
                counts[target] = counts.get(target, 0) + 1
    if not counts:
        raise AssertionError("no function that calls the stack protector's handler loads a quadword")
    loaded = max(counts, key=counts.get)
    # GCC reaches data of another object through a pointer to it, its
    # .refptr: the quadword loaded is then the guard's address.
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    base, = struct.unpack_from("<Q", image, pe + 24 + 24)
    size, = struct.unpack_from("<I", image, pe + 24 + 56)
    pointed, = struct.unpack_from("<Q", image, code.offset(loaded))
    return pointed - base if base <= pointed < base + size else loaded


def fortified_calls(image):
    """How many places call a fortified C library function (__memcpy_chk,
    ...): each calls the failure handler that prints the overflow text."""
    code = Code(image)
    at = code.text_rva(BUFFER_OVERFLOW_TEXT)
    if at is None:
        return 0
    handlers = code.loads_of(at)
    checked = {code.function_at(call) for h in handlers for call in code.calls_to(h)} - {None}
    return sum(len(code.calls_to(f)) for f in checked - handlers)


# --- the product's own code, as the build's object files hold it --------------

_SCN_LNK_REMOVE = 0x800
_SCN_UNINITIALIZED = 0x80


def coff_section_bytes(data):
    """The bytes an x86-64 COFF object brings into an image: the raw sizes
    of its sections, without those the linker drops (debugging, link
    directives) and uninitialised data."""
    count, symbols_at, symbols, optional_size = struct.unpack_from("<2xH4xIIH", data, 0)
    strings = symbols_at + 18 * symbols
    total = 0
    for i in range(count):
        at = 20 + optional_size + 40 * i
        name = data[at:at + 8].rstrip(b"\0")
        if name.startswith(b"/"):  # a long name, in the string table
            start = strings + int(name[1:])
            name = data[start:data.index(b"\0", start)]
        raw_size = struct.unpack_from("<I", data, at + 16)[0]
        flags = struct.unpack_from("<I", data, at + 36)[0]
        if name.startswith(b".debug") or flags & (_SCN_LNK_REMOVE | _SCN_UNINITIALIZED):
            continue
        total += raw_size
    return total


def archive_members(data):
    """The object files of a static library (ar archive)."""
    if not data.startswith(b"!<arch>\n"):
        raise AssertionError("not an ar archive")
    at = 8
    while at + 60 <= len(data):
        name = data[at:at + 16].rstrip()
        size = int(data[at + 48:at + 58])
        if name not in (b"/", b"//"):
            yield data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)


def own_code_bytes(win_build):
    """What the product's own objects bring into Quellmoor.scr, in the
    Windows build folder `win_build`: its libraries (libqm_*.a) and the
    program's own objects with the resources."""
    import glob
    import os
    paths = [p for p in glob.glob(os.path.join(win_build, "**", "libqm_*.a"), recursive=True)
             if os.sep + "tests" + os.sep not in p]
    paths.append(os.path.join(win_build, "app", "CMakeFiles", "Quellmoor.dir", "objects.a"))
    total = 0
    for path in paths:
        with open(path, "rb") as f:
            total += sum(coff_section_bytes(m) for m in archive_members(f.read()))
    return total
