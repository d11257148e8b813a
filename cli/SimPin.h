#pragma once
// The SIM's PIN for the SMS layer. The layer enters its PIN whenever the
// phone asks for one, its built-in default too, and a SIM locks after a few
// wrong entries. So before the layer starts, the program asks the phone
// itself what it waits for (AT+CPIN? over the serial layer alone), and takes
// a PIN from the environment or a prompt without echo only when one is
// needed; a PIN is never read from the command line nor shown.

#include <optional>
#include <string>

#include "cli/Drive.h"

namespace wirelab::cli {

// Environment variables of the secrets.
inline constexpr const char* kPinVariable = "WIRELAB_SMS_PIN";
inline constexpr const char* kPukVariable = "WIRELAB_SMS_PUK";

// What the SIM waits for ("READY", "SIM PIN", "SIM PUK", ...), asked over a
// stack of the serial layer built from its parameters. kExitOk with state
// set, or the exit code after the message is shown.
int AskPinState(const std::string& serialParams, tLoop& loop, const tTimeouts& timeouts,
                std::string& state);

// The keys for the SMS layer that answer state ("" when none is needed): the
// PIN, or the PUK and a new PIN, from the environment or the terminal.
// kExitOk with keys set, or the exit code after the message is shown.
int SecretKeys(const std::string& state, tLoop& loop, std::string& keys);

}  // namespace wirelab::cli
