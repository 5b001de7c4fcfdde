// The per-user folder of the tool set: "$XDG_CONFIG_HOME/Tavrin/", by default
// "~/.config/Tavrin/". Created (with its parents) when missing.
#pragma once

#include <string>

std::string userTavrinFolder();
