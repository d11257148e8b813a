// wirelab-cli: the channel stacks of Test Wirelab without a window.
#include <CLI/CLI.hpp>

#include <vector>

#include "channels/stack/ChnStartUp.h"
#include "cli/Commands.h"
#include "cli/Exit.h"
#include "cli/Loop.h"

namespace {

// "wirelab-cli term --version" answers as "wirelab-cli --version" does.
void GiveVersionFlag(CLI::App& app) {
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->set_version_flag("--version", "wirelab-cli " WIRELAB_VERSION);
        GiveVersionFlag(*command);
    }
}

}  // namespace

// What escapes here is a fault of the program: it ends with its message.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    using namespace wirelab::cli;
    CLI::App app{
        "Drives the layered serial channels of Test Wirelab from the command line: an "
        "interactive terminal, scripted exchanges, link tests and short messages.",
        "wirelab-cli"};
    app.set_version_flag("--version", "wirelab-cli " WIRELAB_VERSION);
    app.require_subcommand(1);
    app.footer(std::string("A stack is one parameter string, its first NAM= naming the top layer:\n"
                           "  \"NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=COM DEV='/dev/ttyUSB0' BD=115200 "
                           "LRB=1000\"\n"
                           "A serial port that a server (ser2net) offers on another machine:\n"
                           "  \"NAM=NET HOST='lab-pc' PORT=2217 MODE=RFC2217 BD=115200 "
                           "LRB=1000\"\n"
                           "Run 'wirelab-cli COMMAND --help' for the options of a command.\n\n") +
               kExitCodesText);

    const std::vector<tCommand> commands{AddPorts(app), AddTerm(app), AddRun(app), AddLink(app),
                                         AddSms(app)};
    GiveVersionFlag(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kExitOk : kExitUsage;
    }

    InstallStopSignals();
    wirelab::ChnStartUp();
    int code = kExitUsage;
    for (const tCommand& command : commands)
        if (command.command->parsed()) code = command.run();
    wirelab::ChnShutDown();
    return code;
}
