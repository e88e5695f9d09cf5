#!/usr/bin/env python3
"""Writes the page template PAGE and the stylesheet CSS beside this script.

PAGE is the skeleton of every article page: 55 lines in code page 1251, each
ended by CR LF, then one NUL byte (1250 bytes in all).  The program relies on
the line numbers: 4, 11, 13 and count-14 hold the addresses that are pointed at
the working folder before display, 24 the title, 30 the article text.
CSS is the stylesheet every page links to (940 bytes).

Run it again after changing either table; it refuses to write files of the
wrong size, because pages already in the base depend on the line layout.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

CREDIT = ('    <td width="100%" align=center>Проект '
          '<a href="http://www.mobirum.example/" target="_blank" title="Сайт проекта">Мобирум</a>'
          ' 2005<br>Авторы: '
          '<a href="mailto:andrey.volkov@mobirum.example" title="Замечания и пожелания">'
          'Андрей Волков</a>, '
          '<a href="mailto:s.belov@mobirum.example" title="Замечания и пожелания">'
          'Сергей Белов</a>')

PAGE_LINES = [
    "<html>",                                                               # 0
    "",
    "<title>Мобирум</title>",
    '<link rel="stylesheet" href="',
    "../css.css",                                                           # 4: stylesheet
    '" type="text/css">',
    "<body leftmargin=0 topmargin=0 rightmargin=0 bottommargin=0>",
    " ",
    '<table class=whitetable width="100%" cellspacing="0" cellpadding="0">',
    "  <tr height=135>",
    '    <td width="100%" background="',                                    # 10
    "../images/bg_title.jpg",                                               # 11: title strip
    '"><img border="0" alt="Mobirum" src="',
    "../images/title.jpg",                                                  # 13: title picture
    '" width="354" height="136"></td>',
    "  </tr>",
    "  <tr height=50>",
    '    <td width="100%">',                                                # 17: search starts
    '      <table width="90%" cellspacing="10" cellpadding="0" class="article">',
    "        <tr>",
    '          <td width="90%">',                                           # 20
    "",
    "<!-- begin -->",
    "<b>",
    "Заголовок статьи",                                                     # 24: title
    "</b>",
    "",
    "<hr><br>",
    "",
    "<p>",
    "Проверка текста",                                                      # 30: article text
    "</p>",
    "",                                                                     # 32: search ends
    "<!-- end -->",
    "          </td>",
    "        </tr>",
    "      </table>",
    "    </td>",
    "  </tr>",
    "<tr height=11>",
    '    <td width="100%" background="',                                    # 40
    "../images/bottom_line.jpg",                                            # 41: bottom strip
    '"></td>',
    "  </tr>",
    "  <tr>    ",
    CREDIT,                                                                 # 45
    "<br><br>",
    "",
    "</td>",
    "  </tr>",
    "</table>",                                                             # 50
    "<br> ",
    " ",
    "</body>",
    "</html>",
]

# (selector, declarations) in the order the pages expect them.
CSS_RULES = [
    ("BODY", "FONT-SIZE: 8pt; FONT-FAMILY: Verdana, Arial, Tahoma, sans-serif; TEXT-ALIGN: justify"),
    ("TABLE", "FONT-SIZE: 8pt; WIDTH: 100%; TEXT-ALIGN: justify"),
    (".WhiteTable", "FONT-SIZE: 8pt; WIDTH: 100%; TEXT-ALIGN: justify"),
    (".anekdot", "FONT-SIZE: 8pt; WIDTH: 100%; TEXT-ALIGN: justify"),
    (".half", "FONT-SIZE: 8pt; WIDTH: 50%; TEXT-ALIGN: justify"),
    (".indextable", "FONT-SIZE: 8pt; WIDTH: 40%; TEXT-ALIGN: justify"),
    (".HalfWhite", "FONT-SIZE: 8pt; WIDTH: 50%; TEXT-ALIGN: justify"),
    (".article", "FONT-SIZE: 8pt; WIDTH: 100%; TEXT-ALIGN: justify"),
    ("PRE", "BACKGROUND: #f5f5f5; COLOR: #000000"),
    ("HR", "WIDTH: 50%; COLOR: #5077B5; HEIGHT: 1px; TEXT-ALIGN: left"),
    ("LI", "FONT-SIZE: 8pt"),
    ("A:link", "COLOR: #5077B5; TEXT-DECORATION: underline"),
    ("A:visited", "COLOR: #5077B5; TEXT-DECORATION: underline"),
    ("A:active", "COLOR: #689CF0; TEXT-DECORATION: underline"),
    ("A:hover", "COLOR: #689CF0; TEXT-DECORATION: underline"),
]

PAGE_SIZE, PAGE_LINE_COUNT, CSS_SIZE = 1250, 55, 940


def page_bytes():
    return ("".join(line + "\r\n" for line in PAGE_LINES)).encode("cp1251") + b"\0"


def css_bytes():
    return "".join("%s {\r\n\t%s\r\n}\r\n" % rule for rule in CSS_RULES).encode("cp1251")


def write(name, data, size):
    if len(data) != size:
        sys.exit("error: %s would be %d bytes, not %d" % (name, len(data), size))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    print("%s: %d bytes" % (name, len(data)))


def main():
    if len(PAGE_LINES) != PAGE_LINE_COUNT:
        sys.exit("error: the template has %d lines, not %d" % (len(PAGE_LINES), PAGE_LINE_COUNT))
    write("PAGE", page_bytes(), PAGE_SIZE)
    write("CSS", css_bytes(), CSS_SIZE)


if __name__ == "__main__":
    main()
