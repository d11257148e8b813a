#pragma once
// What the command-line program adds to the stack service's reading of a
// parameter string: hints for keys a user often gets wrong, and the keys a
// layer renders as a table.

#include <map>
#include <string>

#include "channels/core/ChnVirt.h"

namespace wirelab::cli {

// What key takes, where a user is likely to give more ("COM takes 1 to 8
// ..."), for the key a layer of code's class refused; empty for most keys.
std::string KeyHint(tChnResult code, const std::string& key);

// The keys of a layer's rendered parameters and their values (DEV and HOST
// unquoted): what the layer is set to now.
std::map<std::string, std::string> RenderedKeys(TChnVirt* layer);

}  // namespace wirelab::cli
