#pragma once

class QProcess;
class QUrl;
class QWidget;

// Hands a web or mail address to the system's browser or mail program. When the system has
// no program for it, says so in a short message owned by owner, instead of doing nothing.
//
// The system's opener (xdg-open) tells of no program only by its exit status, and fills the
// terminal meanwhile: it runs with its output thrown away, and the message comes once it has
// ended. Returns that opener while it runs (it deletes itself when it has ended); nullptr when
// there is none and the address went to Qt's own choice of a browser.
QProcess *OpenWebAddress(QWidget *owner, const QUrl &address);
