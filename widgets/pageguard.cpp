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
//
// The engine runs this script in each document it loads, but not in a frame that a script makes
// or empties (about:blank, document.write, srcdoc): such a frame gets a fresh window with the
// constructors back. So every way a script reaches a frame's window, or puts a frame into a
// document, first takes them out of every window of the same origin below it, and guards that
// window in turn: the frame elements' contentWindow and contentDocument, the calls and setters
// that insert nodes or markup, document.write, window.open, and (for frames navigated since)
// each load, caught before the page's own handlers. A symbol of this script's own marks a window
// done; a window navigated since is a new one without the mark.
const char kRemovalSource[] = R"((() => {
    const done = Symbol();
    const rtc = /^(webkit)?RTC/;
    const scrub = (win) => {
        let names;
        try {
            if (!win || win[done]) return;
            names = Object.getOwnPropertyNames(win);
        } catch (e) {
            return; // another origin: out of reach of the page as well
        }
        for (const name of names) {
            if (rtc.test(name)) {
                try { delete win[name]; } catch (e) { }
            }
        }
        try { Object.defineProperty(win, done, {value: true}); } catch (e) { }
        guard(win);
    };
    const scrubBelow = (win) => {
        try {
            for (let i = 0; i < win.length; ++i) {
                scrub(win[i]);
                scrubBelow(win[i]);
            }
        } catch (e) { }
    };
    const guard = (win) => {
        const after = (proto, name) => {
            const property = proto && Object.getOwnPropertyDescriptor(proto, name);
            if (!property) return;
            if (typeof property.value === 'function') {
                const original = property.value;
                property.value = function () { try { return original.apply(this, arguments); } finally { scrubBelow(win); } };
            } else if (property.set) {
                const original = property.set;
                property.set = function (value) { try { original.call(this, value); } finally { scrubBelow(win); } };
            } else {
                return;
            }
            Object.defineProperty(proto, name, property);
        };
        const beforeReading = (proto, name) => {
            const property = proto && Object.getOwnPropertyDescriptor(proto, name);
            if (!property || !property.get) return;
            const original = property.get;
            property.get = function () { scrubBelow(win); return original.call(this); };
            Object.defineProperty(proto, name, property);
        };
        for (const element of [win.HTMLIFrameElement, win.HTMLFrameElement, win.HTMLObjectElement]) {
            if (!element) continue;
            beforeReading(element.prototype, 'contentWindow');
            beforeReading(element.prototype, 'contentDocument');
            after(element.prototype, 'getSVGDocument');
        }
        for (const name of ['appendChild', 'insertBefore', 'replaceChild'])
            after(win.Node && win.Node.prototype, name);
        for (const type of [win.Element, win.Document, win.DocumentFragment, win.CharacterData]) {
            for (const name of ['append', 'prepend', 'before', 'after', 'replaceWith', 'replaceChildren',
                                'insertAdjacentElement', 'insertAdjacentHTML', 'innerHTML', 'outerHTML'])
                after(type && type.prototype, name);
        }
        for (const name of ['write', 'writeln', 'open'])
            after(win.Document && win.Document.prototype, name);
        for (const name of ['insertNode', 'surroundContents'])
            after(win.Range && win.Range.prototype, name);
        const open = win.open;
        if (typeof open === 'function') {
            win.open = function () { const opened = open.apply(this, arguments); scrub(opened); return opened; };
        }
        try {
            win.addEventListener('load', () => scrubBelow(win), true);
            new win.MutationObserver(() => scrubBelow(win)).observe(win.document, {childList: true, subtree: true});
        } catch (e) { }
    };
    scrub(globalThis);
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
