// Writes into a base in a loop until it is killed, and prints the number of every write that
// reported success, so that the test killing it knows what must be there.
// Usage: killwriter BASE category FIRST  files entry FIRST, FIRST + 1, ... into Category/Tel
//        killwriter BASE page FIRST      prepares Articles/Tel/a.html for two working folders in turn
//        killwriter BASE repair 0        repairs the base once (towindows/basecheck.h), prints 0

#include "basefs/errors.h"
#include "format/inifile.h"
#include "filing/pageprep.h"
#include "towindows/basecheck.h"
#include "killwriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[1]);
    const bool category = std::strcmp(argv[2], "category") == 0;
    try {
        if (std::strcmp(argv[2], "repair") == 0) {
            RepairBase(base);
            std::printf("0\n");
            return 0;
        }
        for (int n = std::atoi(argv[3]);; ++n) {
            if (category) {
                IniFile(base + QStringLiteral("/Category/Tel")).writeString(KillWriter::title(n), "path", KillWriter::path(n));
            } else if (PreparePageFile(base + QStringLiteral("/Articles/Tel/a.html"), KillWriter::workDir(n), base)
                       != PagePreparation::Rewritten) {
                std::fprintf(stderr, "page %d not written\n", n);
                return 1;
            }
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    } catch (const StorageError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
