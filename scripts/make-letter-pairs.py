#!/usr/bin/env python3
"""Prints the table of Russian letter pairs that basefs/codepage.cpp uses to tell Russian words
from the jumble a name read in the wrong code page gives.

The pairs are counted over the Russian translations of the programs installed here (the message
catalogues under /usr/share/locale/ru), a few hundred thousand words of ordinary Russian.
Each entry is log2 of how often the second letter follows the first, shifted into 0..9.
With --words it prints the distinct words instead, one a line, for bench/name_roads."""
import collections
import gettext
import glob
import math
import re
import sys

LETTERS = 'абвгдежзийклмнопрстуфхцчшщъыьэюяё'
START, END = '^', '$'

texts = []
for path in glob.glob('/usr/share/locale/ru/LC_MESSAGES/*.mo'):
    try:
        with open(path, 'rb') as catalogue:
            texts += [v for v in gettext.GNUTranslations(catalogue)._catalog.values() if isinstance(v, str)]
    except (OSError, UnicodeDecodeError):
        pass

words = re.findall('[а-яё]+', '\n'.join(texts).lower())
if '--words' in sys.argv[1:]:
    print('\n'.join(sorted({w for w in words if len(w) >= 2})))
    sys.exit(0)

pairs = collections.Counter()
for word in words:
    word = START + word + END
    pairs.update(zip(word, word[1:]))
after = collections.Counter()
for (first, _), count in pairs.items():
    after[first] += count

print('// %d pairs counted' % sum(pairs.values()))
for first in START + LETTERS:
    row = ''
    for second in LETTERS + END:
        p = (pairs[first, second] + 0.5) / (after[first] + 17)
        row += str(max(0, min(9, round(math.log2(p) + 13))))
    print('    "%s", // %s' % (row, first))
