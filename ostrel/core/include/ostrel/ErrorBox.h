// The memory viewer's error box: caption "<program name> Error", warning
// icon, top-most and modal. Boxes do not nest: a text that arrives while one
// is open is dropped.
#pragma once

#include <string>

void OSTREL_ErrorBox(const std::string& text);
