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

// A code in words for the program's messages: ErrorText, but a code that has
// no text is written whole with its layer ("Error in SMS, code $0820") and,
// where it is known, its cause.
std::string CodeText(TChnVirt* top, tChnResult code);

// The keys of a layer's rendered parameters and their values (DEV and HOST
// unquoted): what the layer is set to now.
std::map<std::string, std::string> RenderedKeys(TChnVirt* layer);

}  // namespace wirelab::cli
