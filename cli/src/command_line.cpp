#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "bash_completion.h"
#include "help_format.h"
#include "nearest_name.h"

namespace pondus::cli {
namespace {

constexpr const char *kSeeHelp = " (see pondus-cli --help)";

// The values of the options that belong to the program rather than to a command.
struct ProgramOptions {
    std::optional<std::string> family;
    std::optional<std::string> timeout;
    std::optional<std::string> helpTopic;  // help COMMAND
    bool completion = false;               // --bash-completion
};

// The command line as CLI11 sees it, its values bound to invocation and options.
std::unique_ptr<CLI::App> commandLine(const ProgramSpec &program, Invocation &invocation,
                                      ProgramOptions &options) {
    auto app = std::make_unique<CLI::App>(program.description, "pondus-cli");
    std::map<std::string, std::string> synopses{{"", program.synopsis}, {"help", "help [COMMAND]"}};
    for (const CommandSpec &command : program.commands) synopses[command.name] = command.synopsis;
    app->formatter(std::make_shared<HelpFormatter>(std::move(synopses)));
    // Set before the commands are added, which take them over: the words nobody takes are
    // named here, with the nearest right one; the global options may follow the command.
    app->allow_extras();
    app->fallthrough();
    app->require_subcommand(0, 1);
    app->set_help_flag("-h,--help", "the list of commands, or with a command its details");
    app->footer(program.footer);
    app->set_version_flag("--version", program.version, "the version of pondus-cli and its driver");
    app->add_option("--family", options.family,
                    "the board family, or the AD type digit 0 to 4; auto asks the\n"
                    "board first (see detect); without it PONDUS_FAMILY, else zantor")
        ->type_name("zantor|telvo|orvel|sivra|quavin|auto");
    app->add_option("--timeout", options.timeout,
                    "how long to wait for the board's answer (default 5000)")
        ->type_name("MS");
    // For the build, which installs the script; not for people, so not in the help.
    app->add_flag("--bash-completion", options.completion)->group("");

    for (const CommandSpec &spec : program.commands) {
        CLI::App *command = app->add_subcommand(spec.name, spec.summary);
        command->group(spec.section);
        command->footer(spec.details);
        if (!spec.json.empty()) declareJson(*command, invocation.arguments, spec.json);
        if (spec.declare) spec.declare(*command, invocation.arguments);
    }
    CLI::App *help = app->add_subcommand("help", "this list, or the details of one command");
    help->group("Help");
    help->add_option("COMMAND", options.helpTopic, "the command to tell more about")->type_name("");
    return app;
}

// The command the words chose, or null. Also one that follows "--", which CLI11 runs
// without listing it among the chosen.
const CLI::App *chosenCommand(const CLI::App &app) {
    const std::vector<const CLI::App *> chosen =
        app.get_subcommands([](const CLI::App *command) { return command->parsed(); });
    return chosen.empty() ? nullptr : chosen.front();
}

const CommandSpec *findSpec(const ProgramSpec &program, const std::string &name) {
    for (const CommandSpec &spec : program.commands) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

std::vector<std::string> commandNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

// The long option names that stand on the command line here: the command's and the
// program's.
std::vector<std::string> optionNames(const CLI::App &app, const CLI::App *command) {
    std::vector<std::string> names;
    for (const CLI::App *owner : {command, &app}) {
        if (!owner) continue;
        for (const CLI::Option *option : owner->get_options()) {
            if (option->get_group().empty()) continue;  // not for people
            for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
        }
    }
    return names;
}

// ": did you mean X?" when a right word is close to word, else "".
std::string suggestion(std::string_view word, const std::vector<std::string> &rightWords) {
    const std::string nearest = nearestName(word, rightWords);
    return nearest.empty() ? "" : ": did you mean " + nearest + "?";
}

ParsedCommandLine refused(std::string line) {
    ParsedCommandLine parsed;
    parsed.text = std::move(line);
    return parsed;
}

ParsedCommandLine printed(std::string text) {
    ParsedCommandLine parsed;
    parsed.outcome = ParsedCommandLine::Outcome::Print;
    parsed.text = std::move(text);
    return parsed;
}

// A problem with the words of command: "tare: ... (usage: pondus-cli tare)".
ParsedCommandLine refusedFor(const ProgramSpec &program, const CLI::App &command,
                             const std::string &problem) {
    const CommandSpec *spec = findSpec(program, command.get_name());
    const std::string synopsis = spec ? spec->synopsis : "help [COMMAND]";
    return refused(command.get_name() + ": " + problem + " (usage: pondus-cli " + synopsis + ")");
}

// The first word that nobody took, named with the nearest right one; for a command whose
// words may hold a secret, without repeating it.
ParsedCommandLine leftOver(const ProgramSpec &program, const CLI::App &app, const CLI::App *command,
                           const std::string &word) {
    const bool option = word.size() > 1 && word[0] == '-';
    const CommandSpec *spec = command ? findSpec(program, command->get_name()) : nullptr;
    if (spec && spec->secretWords) {
        if (option) {
            return refusedFor(program, *command,
                              "unknown option (not repeated here: it might hold the checksum "
                              "number)");
        }
        return refused(spec->name +
                       " reads the checksum number from standard input or --from-file: an "
                       "argument would be visible to every user in the process list and stay in "
                       "the shell history");
    }
    if (!command) {
        if (option) {
            const std::string name = word.substr(0, word.find('='));
            return refused("unknown option '" + word + "'" +
                           suggestion(name, optionNames(app, nullptr)) + kSeeHelp);
        }
        return refused("unknown command '" + word + "'" + suggestion(word, commandNames(app)) +
                       kSeeHelp);
    }
    if (option) {
        const std::string name = word.substr(0, word.find('='));
        return refusedFor(
            program, *command,
            "unknown option '" + word + "'" + suggestion(name, optionNames(app, command)));
    }
    return refusedFor(program, *command, "unexpected argument '" + word + "'");
}

// What CLI11 found wrong, in the words of the other messages. CLI11 names the option first:
// "--family: 1 required NAME missing", "--file: At Most 1 required but received 2",
// "--json was given a disallowed flag override".
std::string parseProblem(const CLI::ParseError &error, bool secretWords) {
    const std::string what = error.what();
    const size_t colon = what.find(':');
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error)) {
        const std::string option = what.substr(0, std::min(colon, what.find(' ')));
        if (what.ends_with(" missing")) return option + " needs a value";
        if (what.find("At Most") != std::string::npos) return option + " given more than once";
        // Here CLI11 leaves the dashes off.
        if (what.ends_with("flag override")) return "--" + option + " takes no value";
    }
    // CLI11 may quote the value it could not take.
    return secretWords ? "a word it does not take (not repeated here: it might hold the checksum "
                         "number)"
                       : what;
}

std::string overview(const CLI::App &app) {
    return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
}

}  // namespace

ParsedCommandLine parseCommandLine(const ProgramSpec &program,
                                   const std::vector<std::string> &words,
                                   const char *familyFromEnvironment) {
    Invocation invocation;
    ProgramOptions options;
    const std::unique_ptr<CLI::App> app = commandLine(program, invocation, options);
    std::vector<std::string> reversed(words.rbegin(), words.rend());  // as CLI11 takes them
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp &) {
        return printed(app->help());
    } catch (const CLI::CallForVersion &version) {
        return printed(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError &error) {
        const CLI::App *command = chosenCommand(*app);
        const CommandSpec *spec = command ? findSpec(program, command->get_name()) : nullptr;
        const std::string problem = parseProblem(error, spec && spec->secretWords);
        return command ? refusedFor(program, *command, problem) : refused(problem + kSeeHelp);
    }

    const CLI::App *command = chosenCommand(*app);
    std::vector<std::string> leftovers = app->remaining();
    if (command) {
        const std::vector<std::string> more = command->remaining();
        leftovers.insert(leftovers.end(), more.begin(), more.end());
    }
    // "--" itself is kept among them: it ends the options, and is no word of its own.
    std::erase(leftovers, "--");
    if (!leftovers.empty()) return leftOver(program, *app, command, leftovers.front());
    if (options.completion) return printed(bashCompletion(*app));

    if (!command) return refused(std::string("no command given") + kSeeHelp);
    if (command->get_name() == "help") {
        if (!options.helpTopic) return printed(overview(*app));
        const std::vector<std::string> names = commandNames(*app);
        if (std::find(names.begin(), names.end(), *options.helpTopic) == names.end()) {
            return refusedFor(
                program, *command,
                "no command '" + *options.helpTopic + "'" + suggestion(*options.helpTopic, names));
        }
        return printed(app->get_subcommand(*options.helpTopic)->help(app->get_name()));
    }

    const std::string problem =
        takeGlobalOptions(options.family, options.timeout, familyFromEnvironment, &invocation);
    if (!problem.empty()) return refused(problem + kSeeHelp);
    invocation.command = command->get_name();
    ParsedCommandLine parsed;
    parsed.outcome = ParsedCommandLine::Outcome::Run;
    parsed.invocation = std::move(invocation);
    return parsed;
}

std::string bashCompletion(const ProgramSpec &program) {
    Invocation invocation;
    ProgramOptions options;
    return bashCompletion(*commandLine(program, invocation, options));
}

}  // namespace pondus::cli
