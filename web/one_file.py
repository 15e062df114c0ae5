#!/usr/bin/env python3
"""Writes quellmoor.html, the page as one file: index.html with its style
sheet page.css, the two pictures (base64, as window.quellmoorFiles), the
scene's script (built with its wasm inside) in the script element
#quellmoor-scene, which page.js runs, and page.js itself, all inline.

    one_file.py INDEX_HTML PAGE_CSS PAGE_JS SCENE_JS TEX1 TEX2 OUT
"""

import base64
import json
import re
import sys


def inline(text, what):
    # Inside a script element the HTML parser stops at "</script" and
    # changes state at "<!--": neither may appear.
    if re.search(r"</script|<!--", text, re.IGNORECASE):
        raise SystemExit(f"one_file.py: {what} cannot be put inline in a script element")
    return text


def main():
    index, css, page, scene, tex1, tex2, out = sys.argv[1:]
    with open(index, encoding="utf-8") as f:
        html = f.read()
    with open(css, encoding="utf-8") as f:
        style = f.read()
    if re.search(r"</style", style, re.IGNORECASE):
        raise SystemExit(f"one_file.py: {css} cannot be put inline in a style element")
    link = '<link rel="stylesheet" href="page.css">'
    if html.count(link) != 1:
        raise SystemExit(f"one_file.py: {index} does not load page.css once as {link}")
    html = html.replace(link, f"<style>\n{style}</style>")
    with open(page, encoding="utf-8") as f:
        page_js = f.read()
    with open(scene, encoding="utf-8") as f:
        scene_js = f.read()
    pictures = {}
    for name, path in (("tex1.bmp", tex1), ("tex2.bmp", tex2)):
        with open(path, "rb") as f:
            pictures[name] = base64.b64encode(f.read()).decode("ascii")
    tag = '<script src="page.js"></script>'
    if html.count(tag) != 1:
        raise SystemExit(f"one_file.py: {index} does not load page.js once as {tag}")
    scripts = (f"<script>window.quellmoorFiles = {json.dumps(pictures, sort_keys=True)};</script>\n"
               f'<script id="quellmoor-scene" type="text/plain">{inline(scene_js, scene)}</script>\n'
               f"<script>\n{inline(page_js, page)}</script>")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(html.replace(tag, scripts))


if __name__ == "__main__":
    main()
