#include "widgets/pageguard.h"

#include <QString>

#include <optional>

namespace {

const char kEngineFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// A peer connection's UDP only goes through a proxy, and there is none; TURN over TCP, and any
// other connection the engine would make, fails at the name or address. Put last, so that a
// switch of the same name given before them does not win.
const char kPageEngineSwitches[] = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"
                                   " --host-resolver-rules=\"MAP * ~NOTFOUND\"";

// The environment's value before the switches were added; empty optional: nothing to give back.
std::optional<QByteArray> gFlagsBefore;
bool gFlagsWereSet = false;

// Every interface object of the peer connections, under its name and its old prefixed one; the
// rest of them (data channels, transports, senders) only come from a peer connection.
const char kRemovalSource[] = R"((() => {
    for (const name of Object.getOwnPropertyNames(globalThis)) {
        if (/^(webkit)?RTC/.test(name))
            delete globalThis[name];
    }
})();)";

} // namespace

void AddPageEngineSwitches()
{
    if (gFlagsBefore)
        return;
    gFlagsWereSet = qEnvironmentVariableIsSet(kEngineFlags);
    gFlagsBefore = qgetenv(kEngineFlags);
    QByteArray flags = *gFlagsBefore;
    if (!flags.isEmpty())
        flags += ' ';
    qputenv(kEngineFlags, flags + kPageEngineSwitches);
}

void RestoreEnvironmentAfterEngineStart()
{
    if (!gFlagsBefore)
        return;
    if (gFlagsWereSet)
        qputenv(kEngineFlags, *gFlagsBefore);
    else
        qunsetenv(kEngineFlags);
    gFlagsBefore.reset();
}

QWebEngineScript PeerConnectionRemoval()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("mobirum-no-peer-connections"));
    script.setSourceCode(QString::fromLatin1(kRemovalSource));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}
