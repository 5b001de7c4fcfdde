// The server's keys in its settings file VentrixGDBServer.ini.
#pragma once

#include "gdbserver/ServerState.h"

// Reads the keys in their fixed order; a missing key keeps the default.
void GDBSETTINGS_Load(ServerConfig& config);
// Writes all keys back in the same order.
void GDBSETTINGS_Save(const ServerConfig& config);
