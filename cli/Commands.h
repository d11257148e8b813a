#pragma once
// The commands of wirelab-cli. Each adds its subcommand (options, help) to the
// program and returns what runs it once the command line is parsed.

#include <functional>

namespace CLI {
class App;
}

namespace wirelab::cli {

struct tCommand {
    CLI::App* command;
    std::function<int()> run;  // the exit code
};

tCommand AddTerm(CLI::App& app);
tCommand AddRun(CLI::App& app);
tCommand AddLink(CLI::App& app);
tCommand AddSms(CLI::App& app);
tCommand AddPorts(CLI::App& app);
tCommand AddDecode(CLI::App& app);
tCommand AddSpy(CLI::App& app);
tCommand AddAnswer(CLI::App& app);
tCommand AddReplay(CLI::App& app);

}  // namespace wirelab::cli
