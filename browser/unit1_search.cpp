#include "browser/unit1.h"

void TfMain::SearchBase(const QString &Phrase)
{
    Q_UNUSED(Phrase);
}
