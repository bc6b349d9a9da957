#!/usr/bin/env python3
"""Puts the browser page together as one file: the template with its style, the
two modules (their WebAssembly inside: without and with SIMD) and the page's
script in place, and a Content-Security-Policy that allows exactly those and no
request at all.

    make_page.py TEMPLATE STYLE PAGE_SCRIPT MODULE_SCRIPT SIMD_MODULE_SCRIPT OUTPUT
"""
import base64
import hashlib
import sys
from pathlib import Path


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def inline_script(text):
    # A script element ends at the first "</script" whatever the JavaScript means.
    return text.replace("</script", "<\\/script")


def main():
    template, style, page, module, simd_module, output = (Path(a) for a in sys.argv[1:7])
    style_text = style.read_text()
    page_text = inline_script(page.read_text())
    module_text = inline_script(module.read_text())
    simd_text = inline_script(simd_module.read_text())
    policy = ("default-src 'none'; "
              f"script-src {digest(module_text)} {digest(simd_text)} {digest(page_text)} "
              "'wasm-unsafe-eval'; "
              f"style-src {digest(style_text)}; "
              "img-src 'none'; connect-src 'none'; form-action 'none'; base-uri 'none'")
    html = template.read_text()
    for mark, text in (("@CSP@", policy), ("@STYLE@", style_text), ("@MODULE@", module_text), ("@SIMD_MODULE@", simd_text),
                       ("@PAGE@", page_text)):
        html = html.replace(mark, text, 1)
    output.write_text(html)
    return 0


if __name__ == "__main__":
    sys.exit(main())
