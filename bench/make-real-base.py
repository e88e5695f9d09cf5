#!/usr/bin/env python3
"""Turn a folder of real HTML pages (a manual, say) into a knowledge base, run by hand.

    bench/make-real-base.py SOURCE OUT [--names utf8|cp1251] [--limit N]

OUT stands for the program folder and gets the layout that filing gives:
  Category/<name>                  INI file, one [title] section per page,
                                   path=Articles\\<T(name)>\\<page>.html
  Articles/<T(name)>/<page>.html   the page template with the title on line 24 and the
                                   page's own body from line 30 on
  Articles/<T(name)>/<pictures>    every picture a page shows, at the same relative path
  Articles/version.txt, conf.ini
One category per section: a page's category is the title of the page its `rel="up"` link
names (else its first heading's number stem, else «Разное»). Titles come from the page's
<title> (else its first h1..h3), with every sign of code page 1251 kept («—», «…», «№»,
quotes). A character outside 1251 is written in the body as its named entity where HTML
has one (→ as &rarr;), else as a numeric reference; in a title it becomes its nearest
1251 spelling. Links between pages of the source are rewritten to the pages' new paths.
Page and category names on disk are UTF-8 by default; --names cp1251 writes the raw
1251 bytes a Windows copy gives. T and the page name follow filing: the title's "\\" and
":" become "_", the first "?" goes, the characters Windows refuses become "_".
"""
import argparse
import html
import html.entities
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE_FILE = os.path.join(HERE, "..", "resources", "PAGE")
TITLE_LINE, TEXT_LINE = 24, 30

_CYRILLIC = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
_LATIN = "A B V G D E Yo Zh Z I I K L M N O P R S T U F H Ts Ch Sh Chsh '' Y ' E Yu Ya".split()
_MAP = {" ": "_"}
for _cyr, _lat in zip(_CYRILLIC, _LATIN):
    _MAP[_cyr], _MAP[_cyr.lower()] = _lat, _lat.lower()
_FORBIDDEN = set('<>:"/\\|?*')
_DEVICES = {"CON", "PRN", "AUX", "NUL"} | {"COM%d" % i for i in range(1, 10)} | \
           {"LPT%d" % i for i in range(1, 10)}
_ENTITY_OF = {cp: name for name, cp in html.entities.name2codepoint.items()}
_TITLE_FALLBACK = {"→": "->", "←": "<-", "≥": ">=", "≤": "<=", "×": "x", "−": "-",
                   "\u2009": " ", "\u202f": " ", "\u2212": "-", "′": "'", "″": '"'}


def translit(name):
    name = name.replace("\\", "_").replace(":", "_")
    return "".join(_MAP.get(ch, ch) for ch in name[:len(name) % 256])


def windows_safe(name):
    safe = "".join("_" if ch in _FORBIDDEN or ord(ch) < 32 else ch for ch in name)
    safe = safe.rstrip(" .")
    stem = safe.split(".")[0]
    if stem.upper() in _DEVICES:
        safe = stem + "_" + safe[len(stem):]
    return safe


def page_name(title):
    return windows_safe(translit(title).replace("?", "", 1))


def to_cp1251_text(text):
    """A title in 1251: what 1251 lacks gets its nearest spelling."""
    out = []
    for ch in text:
        try:
            ch.encode("cp1251")
            out.append(ch)
        except UnicodeEncodeError:
            out.append(_TITLE_FALLBACK.get(ch, "?"))
    return "".join(out)


def to_cp1251_body(text):
    out = []
    for ch in text:
        try:
            out.append(ch.encode("cp1251"))
        except UnicodeEncodeError:
            name = _ENTITY_OF.get(ord(ch))
            out.append(("&%s;" % name if name else "&#%d;" % ord(ch)).encode("ascii"))
    return b"".join(out)


def template_lines():
    data = open(TEMPLATE_FILE, "rb").read()
    text = data.split(b"\0", 1)[0]
    return text[:-2].split(b"\r\n")


def plain(fragment):
    return " ".join(html.unescape(re.sub(r"<[^>]*>", "", fragment)).split())


def read_page(path):
    raw = open(path, "rb").read()
    charset = re.search(rb'charset=["\']?([-\w]+)', raw[:2000])
    text = raw.decode(charset.group(1).decode() if charset else "utf-8", "replace")
    title = re.search(r"<title[^>]*>(.*?)</title>", text, re.S | re.I)
    title = plain(title.group(1)) if title else ""
    if not title:
        heading = re.search(r"<h[1-3][^>]*>(.*?)</h[1-3]>", text, re.S | re.I)
        title = plain(heading.group(1)) if heading else os.path.basename(path)
    up = re.search(r'<link rel="up"[^>]*title="([^"]*)"', text)
    body = re.search(r"<body[^>]*>(.*)</body>", text, re.S | re.I)
    body = body.group(1) if body else text
    body = re.sub(r'<div class="nav(header|footer)">.*?<hr\s*/?>\s*</div>', "", body,
                  flags=re.S)
    body = re.sub(r"<script.*?</script>", "", body, flags=re.S | re.I)
    return title, (plain(html.unescape(up.group(1))) if up else ""), body


def unique(name, taken):
    candidate, n = name, 1
    while candidate.casefold() in taken:
        n += 1
        candidate = "%s (%d)" % (name, n)
    taken.add(candidate.casefold())
    return candidate


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("source")
    ap.add_argument("out")
    ap.add_argument("--names", choices=("utf8", "cp1251"), default="utf8")
    ap.add_argument("--limit", type=int, default=0, help="at most N pages")
    args = ap.parse_args()
    fs = "utf-8" if args.names == "utf8" else "cp1251"

    sources = sorted(f for f in os.listdir(args.source) if f.endswith((".html", ".htm")))
    if args.limit:
        sources = sources[:args.limit]
    pages = {}
    for f in sources:
        title, up, body = read_page(os.path.join(args.source, f))
        pages[f] = {"title": to_cp1251_text(title), "category": to_cp1251_text(up or "Разное"),
                    "body": body}
    # a page that others name as their "up" is filed in its own category's parent
    categories, titles, folders = {}, set(), {}
    for f, page in pages.items():
        cat = page["category"]
        if cat not in folders:
            folders[cat] = windows_safe(translit(cat))
        page["title"] = unique(page["title"], titles)
        page["folder"] = folders[cat]
        categories.setdefault(cat, []).append(f)
    used = set()
    for f, page in pages.items():
        name = page_name(page["title"])
        page["file"] = unique(name, used) if (page["folder"] + "/" + name).casefold() in used \
            else name
        used.add((page["folder"] + "/" + page["file"]).casefold())

    out = os.fsencode(args.out)
    if os.path.exists(out):
        shutil.rmtree(out)
    template = template_lines()
    pictures = 0
    for f, page in pages.items():
        body = page["body"]

        def relink(m):
            target, anchor = m.group(2), m.group(3) or ""
            other = pages.get(target)
            if not other:
                return m.group(0)
            rel = other["file"] + ".html" if other["folder"] == page["folder"] else \
                "../%s/%s.html" % (other["folder"], other["file"])
            return '%s="%s%s"' % (m.group(1), rel, anchor)
        body = re.sub(r'(href)="([^"#:/]+\.html)(#[^"]*)?"', relink, body)
        folder = os.path.join(out, b"Articles", page["folder"].encode(fs))
        os.makedirs(folder, exist_ok=True)
        for src in set(re.findall(r'src="([^":]+\.(?:png|jpe?g|gif))"', body, re.I)):
            source = os.path.join(args.source, src)
            if os.path.isfile(source) and ".." not in src:
                target = os.path.join(folder, src.encode())
                if not os.path.exists(target):
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(source, target)
                    pictures += 1
        lines = [line.rstrip() for line in body.replace("\r\n", "\n").split("\n")]
        while lines and not lines[0].strip():
            lines.pop(0)
        while lines and not lines[-1].strip():
            lines.pop()
        text = [to_cp1251_body(line) for line in lines] or [b""]
        data = template[:TITLE_LINE] + [page["title"].encode("cp1251")] + \
            template[TITLE_LINE + 1:TEXT_LINE] + text + template[TEXT_LINE + 1:]
        with open(os.path.join(folder, (page["file"] + ".html").encode(fs)), "wb") as fh:
            fh.write(b"".join(line + b"\r\n" for line in data))
    os.makedirs(os.path.join(out, b"Category"), exist_ok=True)
    for cat, files in categories.items():
        entries = []
        for f in files:
            p = pages[f]
            entries += ["[%s]" % p["title"], "path=Articles\\%s\\%s.html" % (p["folder"], p["file"])]
        with open(os.path.join(out, b"Category", windows_safe(cat).encode(fs)), "wb") as fh:
            fh.write("".join(e + "\r\n" for e in entries).encode("cp1251"))
    with open(os.path.join(out, b"Articles", b"version.txt"), "wb") as fh:
        fh.write(b"1.0\r\n")
    first = windows_safe(next(iter(categories)))
    with open(os.path.join(out, b"conf.ini"), "wb") as fh:
        fh.write(("[DB]\r\nlast=%s\r\n" % first).encode("cp1251"))
    print("%d pages, %d categories, %d pictures -> %s" % (len(pages), len(categories), pictures,
                                                           args.out))


if __name__ == "__main__":
    sys.exit(main())
