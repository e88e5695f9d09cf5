#pragma once

#include <QRandomGenerator>
#include <QtGlobal>

#include <cstdio>

// The random moments at which a test kills a process, from a seed it prints: a run that fails is
// run again with the same moments as MOBIRUM_KILL_SEED=<seed>.
class KillMoments
{
public:
    KillMoments()
    {
        bool given = false;
        FSeed = qEnvironmentVariable("MOBIRUM_KILL_SEED").toUInt(&given);
        if (!given)
            FSeed = QRandomGenerator::global()->generate();
        FRandom.seed(FSeed);
        std::printf("kill moments: seed %u (MOBIRUM_KILL_SEED=%u repeats them)\n", FSeed, FSeed);
        std::fflush(stdout);
    }

    // Milliseconds, at least from and less than to.
    int next(int from, int to) { return int(FRandom.bounded(from, to)); }
    quint32 seed() const { return FSeed; }

private:
    quint32 FSeed = 0;
    QRandomGenerator FRandom;
};
