// wirelab-cli: the channel stacks of Test Wirelab without a window.
#include <CLI/CLI.hpp>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "channels/stack/ChnStartUp.h"
#include "cli/Commands.h"
#include "cli/Exit.h"
#include "cli/Loop.h"

namespace {

// An option and its description at least two blanks apart, or on lines of
// their own: the manual pages are made from the help, and help2man runs an
// option into its description when one blank parts them.
class tHelpFormatter final : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        return CLI::Formatter::make_option_opts(option) + " ";
    }
};

// CLI11 answers a first word that is no command with "A subcommand is
// required" only; the word and the commands are named instead.
std::optional<std::string> FirstWordRefusal(int argc, char** argv,
                                            const std::vector<wirelab::cli::tCommand>& commands) {
    std::string names;
    for (const auto& command : commands)
        names += (names.empty() ? "" : ", ") + command.command->get_name();
    const std::string known = " (commands: " + names + "; wirelab-cli --help tells more)";
    if (argc < 2) return "a command is needed" + known;
    const std::string word = argv[1];
    if (word == "-h" || word == "--help" || word == "--version") return std::nullopt;
    for (const auto& command : commands)
        if (command.command->check_name(word)) return std::nullopt;
    return (word.starts_with("-") ? "unknown option '" : "unknown command '") + word + "'" + known;
}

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
    // The terminal's encoding, for what term shows on it.
    std::setlocale(LC_CTYPE, "");
    CLI::App app{
        "Drives the layered serial channels of Test Wirelab from the command line: an "
        "interactive terminal, scripted exchanges, link tests and short messages.",
        "wirelab-cli"};
    app.formatter(std::make_shared<tHelpFormatter>());
    app.set_version_flag("--version", "wirelab-cli " WIRELAB_VERSION);
    app.require_subcommand(1);
    app.footer(std::string("A stack is one parameter string, its first NAM= naming the top layer:\n"
                           "  \"NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=COM DEV='/dev/ttyUSB0' BD=115200 "
                           "PAR=N LRB=1000\"\n"
                           "A serial port that a server (ser2net) offers on another machine:\n"
                           "  \"NAM=NET HOST='lab-pc' PORT=2217 MODE=RFC2217 BD=115200 "
                           "PAR=N LRB=1000\"\n"
                           "The serial layers' parity is odd unless PAR says otherwise; the "
                           "line settings\nin force are shown when a port opens.\n"
                           "Run 'wirelab-cli COMMAND --help' for the options of a command.\n\n") +
               kExitCodesText);

    const std::vector<tCommand> commands{AddPorts(app), AddTerm(app),   AddRun(app),
                                         AddLink(app),  AddSms(app),    AddDecode(app),
                                         AddSpy(app),   AddAnswer(app), AddReplay(app)};
    GiveVersionFlag(app);
    if (const auto refusal = FirstWordRefusal(argc, argv, commands)) {
        Complain(*refusal);
        return kExitUsage;
    }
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
