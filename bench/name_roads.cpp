// name_roads WORDS_FILE: how many Russian words, written in each code page and letter case, read
// back as other words (TextOfFileName). WORDS_FILE holds one word a line in UTF-8, such as
// `scripts/make-letter-pairs.py --words` prints.

#include "basefs/codepage.h"

#include <QFile>
#include <QStringEncoder>
#include <QStringList>

#include <cstdio>

namespace {

// The three ways each word is written before it is encoded; main pairs each with the name it
// prints for it.
enum class Case { Small, Capitals, CapitalFirst };

// The word's own case in the list does not matter, as every branch sets the case of all its
// letters: "МОСКВА" with CapitalFirst becomes "Москва".
QString InCase(const QString &word, Case letterCase)
{
    switch (letterCase) {
    case Case::Small: return word.toLower();
    case Case::Capitals: return word.toUpper();
    case Case::CapitalFirst: return word.left(1).toUpper() + word.mid(1).toLower();
    }
    return word;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: name_roads WORDS_FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // Empty lines are dropped, so the newline that ends the list does not add an empty word to the
    // total.
    const QStringList words = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char *codePage : {"windows-1251", "IBM866", "KOI8-R"}) {
        for (const auto &[letterCase, caseName] : {std::pair{Case::Small, "small"}, std::pair{Case::Capitals, "capitals"},
                                                   std::pair{Case::CapitalFirst, "capital first"}}) {
            int misread = 0;
            QStringList examples;
            for (const QString &plain : words) {
                const QString word = InCase(plain, letterCase);
                // A new encoder for each word, so that no conversion state passes from one word to
                // the next.
                QStringEncoder encoder(codePage);
                const QString read = TextOfFileName(encoder.encode(word));
                // Compared with the word as it was encoded, not with the list's spelling, so a
                // reading that differs only in letter case counts as misread too.
                if (read == word)
                    continue;
                ++misread;
                // Only the examples stop at eight; the count goes on.
                if (examples.size() < 8)
                    examples.append(word + QStringLiteral(" -> ") + read);
            }
            std::printf("%-12s %-13s %5d of %d misread  %s\n", codePage, caseName, misread, int(words.size()),
                        qPrintable(examples.join(QStringLiteral(", "))));
        }
    }
    return 0;
}
