#pragma once

#include <QWebEngineScript>

// What a page of the base could reach the network with without asking for an address, so that
// the view's request filter never sees it: the engine's peer connections, which send STUN and
// TURN packets and open TURN connections to any server a script names, from any frame, with
// anything the page has read in them. They are taken away twice over.

// Engine switches, for every frame of every page: peer connections get no UDP, and no name or
// address resolves for the engine, so it connects to nothing. The engine reads them when it
// starts: called before the application object exists.
void AddPageEngineSwitches();
// Gives the environment back as it was before AddPageEngineSwitches(), once the engine has read
// it: the programs the reader's links start (a browser on the same web engine reads the same
// variable) keep their own settings. Call it after the first profile exists; later calls do
// nothing.
void RestoreEnvironmentAfterEngineStart();

// Removes the peer-connection interfaces from a frame's window before the frame's own scripts
// run: a page that asks for them finds none. It cannot reach the first empty document of a frame
// a script makes, whose window the script can use at once; the switches hold there.
QWebEngineScript PeerConnectionRemoval();
