#pragma once

class QUrl;
class QWidget;

// Hands a web or mail address to the system's browser or mail program. When the system has
// no program for it, says so in a short message owned by owner, instead of doing nothing.
void OpenWebAddress(QWidget *owner, const QUrl &address);
