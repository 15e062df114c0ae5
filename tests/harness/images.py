"""Pictures as the tests read them: `Image`, an RGB screenshot or any file
ImageMagick reads, and the images of a Windows icon file."""

import re
import struct

from harness.process import run_command


class Image:
    """An RGB picture read through ImageMagick (binary PPM)."""

    def __init__(self, path):
        self.path = path
        data = run_command(["convert", path, "-depth", "8", "ppm:-"]).stdout
        # P6 <w> <h> <max>, one white-space byte, then the pixels: the first
        # pixel's bytes may themselves read as white space, so the header is
        # taken field by field and exactly one byte is skipped after it.
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise AssertionError(f"unexpected picture format from convert for {path}")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():m.end() + self.width * self.height * 3]

    @classmethod
    def from_pixels(cls, path, width, height, pixels):
        """A picture of the given RGB bytes, row by row from the top; `path`
        names it in messages."""
        image = cls.__new__(cls)
        image.path, image.width, image.height, image.pixels = path, width, height, pixels
        return image

    def crop(self, rect):
        """The part (left, top, right, bottom) of the picture, as a picture."""
        left, top, right, bottom = rect
        rows = [self.pixels[(y * self.width + left) * 3:(y * self.width + right) * 3]
                for y in range(top, bottom)]
        return Image.from_pixels(self.path, right - left, bottom - top, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region_mean(self, left, top, right, bottom, step=4):
        """Mean colour of the rectangle [left, right) x [top, bottom)."""
        total = [0, 0, 0]
        count = 0
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                p = self.pixel(x, y)
                total[0] += p[0]
                total[1] += p[1]
                total[2] += p[2]
                count += 1
        return tuple(t / max(count, 1) for t in total)

    def distinct_colours(self, step=8):
        return {self.pixel(x, y) for y in range(0, self.height, step)
                for x in range(0, self.width, step)}


def icon_file_images(data):
    """(width, bit count, DIB bytes) of each image of an .ico file's bytes."""
    count = struct.unpack_from("<H", data, 4)[0]
    images = []
    for i in range(count):
        width, _, _, _, _, bits, size, at = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width, bits, data[at:at + size]))
    return images


def icon_file_argb(path, size):
    """The 32-bit image of `size` pixels of an .ico file, as ARGB numbers row
    by row from the top (the way X holds a window's icon), or None."""
    with open(path, "rb") as f:
        data = f.read()
    for width, bits, dib in icon_file_images(data):
        if width == size and bits == 32:
            header = struct.unpack_from("<I", dib, 0)[0]
            pixels = dib[header:header + size * size * 4]
            argb = []
            for row in reversed(range(size)):  # stored bottom-up
                for b, g, r, a in struct.iter_unpack("4B", pixels[row * size * 4:(row + 1) * size * 4]):
                    argb.append(a << 24 | r << 16 | g << 8 | b)
            return argb
    return None
