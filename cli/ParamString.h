#pragma once
// A stack from one parameter string, as a user types it on the command line:
// the first NAM or TYP names the top layer, which creates the layers below by
// name while it applies the string. When the layers refuse the string, the
// refused key is found here, since the layers report only a result code.

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "channels/core/ChnVirt.h"

namespace wirelab::cli {

using tStackPtr = std::unique_ptr<TChnVirt, ChnDeleter>;

// The name after the first NAM or TYP key, upper-cased and cut to a layer
// name's length, as the layers themselves read it; empty when there is none.
std::string TopLayerName(const std::string& text);

// A new top layer of the type (or registered instance) that text names, with
// text applied; nullptr when the name is unknown. result: ChResult after
// applying (0 = accepted).
tStackPtr BuildStack(const std::string& text, tChnResult& result);

// What the layers refused: the key, its 1-based column in the string, and the
// layer's code.
struct tRefusal {
    std::string key;
    std::size_t column = 0;
    tChnResult code = 0;
    // What the key takes, where a user is likely to give more ("COM takes 1
    // to 8 ..."); empty for most keys.
    std::string hint;
};

// For a string the layers refuse. Keys are applied in order and the first
// refused one stops the string, so the refused key is the first word of the
// longest word-prefix that throw-away stacks still accept.
tRefusal FindRefusal(const std::string& text);

// The keys of a layer's rendered parameters and their values (DEV and HOST
// unquoted): what the layer is set to now.
std::map<std::string, std::string> RenderedKeys(TChnVirt* layer);

// "Error in COM \"Connect Error\"" (the layer's type name and its text), or
// "Error in SMS $20" for a code without text; top renders the codes of its stack.
std::string ResultText(TChnVirt* top, tChnResult code);

}  // namespace wirelab::cli
