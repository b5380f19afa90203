/*
 * Writes a bash completion function as text by walking the options and operands of a CLI::App.
 * bashCompletion has collect fill one Words for the program and one for each command, then merges
 * what they say about values into a single set. That set becomes the script's value cases and its
 * search for the command, while each command's own options and operands become one arm of a later
 * case. The order inside the script matters: values are completed first, then the command is
 * found, and only then are options or operands offered.
 */
#include "bash_completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace pondus::cli {
namespace {

// "a|b|c" -> "a b c"; "" for a name that holds no alternatives.
std::string alternatives(std::string name) {
    if (name.find('|') == std::string::npos) return "";
    for (char &c : name) {
        if (c == '|') c = ' ';
    }
    return name;
}

std::string joined(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The completion words of one CLI::App, or of several merged. A name in fileOptions or valueWords
// stands in valueOptions too, because the script must step over its value whether or not it can
// complete it.
struct Words {
    std::vector<std::string> options;       // --name of each option for people
    std::vector<std::string> valueOptions;  // those that take a value
    std::vector<std::string> fileOptions;   // those whose value is a file
    std::vector<std::string> operands;      // what an operand may be
    std::vector<std::pair<std::string, std::string>> valueWords;  // option, its values
};

// Appends to words and clears nothing, so the caller passes a fresh Words for each app. The
// operand names and type names shown in the help are what decides the completion here: changing
// one changes what is offered.
void collect(const CLI::App &app, const std::vector<std::string> &commands, Words *words) {
    for (const CLI::Option *option : app.get_options()) {
        if (option->get_positional()) {
            const std::string name = option->get_name(true, false);
            if (name == "COMMAND") {
                words->operands.insert(words->operands.end(), commands.begin(), commands.end());
            } else if (!alternatives(name).empty()) {
                // An operand named "0|1" gives the entry "0 1", which the script later splits at
                // the blank. A name without a bar, such as N, adds nothing.
                words->operands.push_back(alternatives(name));
            }
            continue;
        }
        if (option->get_group().empty()) continue;  // not for people
        for (const std::string &long_name : option->get_lnames()) {
            const std::string name = "--" + long_name;
            words->options.push_back(name);
            // Flags stop here, so the script never takes the word after one for its value.
            if (option->get_items_expected_max() == 0) continue;  // a flag
            words->valueOptions.push_back(name);
            const std::string type = option->get_type_name();
            if (type == "F" || type == "PATH") words->fileOptions.push_back(name);
            if (!alternatives(type).empty())
                words->valueWords.emplace_back(name, alternatives(type));
        }
    }
    // The program itself has no parent, and its first plain word is a command name. A command gets
    // these names only through an operand called COMMAND.
    if (!app.get_parent()) {
        words->operands.insert(words->operands.end(), commands.begin(), commands.end());
    }
}

// "  a|b) ...;;" for each option of words that needs a case of its own.
std::string valueCases(const Words &words) {
    std::string cases;
    for (const auto &[option, values] : words.valueWords) {
        // The blanks in values separate the choices for compgen -W: "zantor telvo" with "te" typed
        // leaves telvo. Each arm returns, so nothing after the case adds to the reply.
        cases += "        " + option + ") COMPREPLY=($(compgen -W \"" + values +
                 "\" -- \"$cur\")); return ;;\n";
    }
    if (!words.fileOptions.empty()) {
        std::string names;
        for (const std::string &name : words.fileOptions)
            names += (names.empty() ? "" : "|") + name;
        // With -o filenames bash treats the replies as paths, for example by putting a slash after
        // a directory. The names share one arm, as in "--file|--from-file)".
        cases += "        " + names +
                 ") compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    }
    return cases;
}

}  // namespace

std::string bashCompletion(const CLI::App &app) {
    std::vector<std::string> commands;
    for (const CLI::App *command : app.get_subcommands({})) commands.push_back(command->get_name());

    Words program;
    collect(app, commands, &program);
    std::vector<std::string> commandCases;
    // The script meets options before it knows which command they belong to, so it needs the value
    // options of all commands at once.
    Words all = program;  // every option that takes a value, for finding the command
    for (const CLI::App *command : app.get_subcommands({})) {
        Words own;
        collect(*command, commands, &own);
        // The program's options already hold --help, and the script adds a command's options to
        // those, so keeping it would list it twice.
        own.options.erase(std::remove(own.options.begin(), own.options.end(), "--help"),
                          own.options.end());
        all.valueOptions.insert(all.valueOptions.end(), own.valueOptions.begin(),
                                own.valueOptions.end());
        all.fileOptions.insert(all.fileOptions.end(), own.fileOptions.begin(),
                               own.fileOptions.end());
        all.valueWords.insert(all.valueWords.end(), own.valueWords.begin(), own.valueWords.end());
        // A command without words of its own needs no arm: the script then offers the program's
        // options and no operands.
        if (own.options.empty() && own.operands.empty()) continue;
        std::string line = "        " + command->get_name() + ")";
        if (!own.options.empty()) line += " options+=\" " + joined(own.options) + "\";";
        commandCases.push_back(line + " operands=\"" + joined(own.operands) + "\" ;;\n");
    }
    // Two commands may declare the same option, as spec-read and spec-write do with --file.
    // Sorting comes first because std::unique drops only neighbouring duplicates.
    std::sort(all.fileOptions.begin(), all.fileOptions.end());
    all.fileOptions.erase(std::unique(all.fileOptions.begin(), all.fileOptions.end()),
                          all.fileOptions.end());
    std::sort(all.valueOptions.begin(), all.valueOptions.end());
    all.valueOptions.erase(std::unique(all.valueOptions.begin(), all.valueOptions.end()),
                           all.valueOptions.end());
    // A bash pattern such as "--family|--file|--timeout", used twice in the script: to offer
    // nothing for a value it can't complete, and to skip values while looking for the command.
    std::string valueOptions;
    for (const std::string &name : all.valueOptions) {
        valueOptions += (valueOptions.empty() ? "" : "|") + name;
    }

    // The arms of valueCases must precede the general valueOptions arm, since bash runs the first
    // that matches and --family is in both. For "--family=te" bash holds the words --family, = and
    // te, so prev is fetched from two words back. In the loop, "--timeout 3000" skips a word,
    // whereas in "--timeout = 3000" the value is passed over because a = stands before it.
    std::string script =
        "# bash completion for pondus-cli, written by pondus-cli --bash-completion from its own\n"
        "# command line.\n"
        "_pondus_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    # --name=value: bash cuts the word at the '='.\n"
        "    if [[ $cur == = ]]; then cur=; fi\n"
        "    if [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi\n"
        "    case $prev in\n" +
        valueCases(all) + "        " + valueOptions +
        ") COMPREPLY=(); return ;;\n"
        "    esac\n"
        "    # The command is the first word that is neither an option nor an option's value.\n"
        "    local i command=\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "            " +
        valueOptions +
        ") if [[ ${COMP_WORDS[i+1]} != = ]]; then ((i++)); fi ;;\n"
        "            -*|=) ;;\n"
        "            *) [[ ${COMP_WORDS[i-1]} == = ]] || { command=${COMP_WORDS[i]}; break; } ;;\n"
        "        esac\n"
        "    done\n"
        "    local options=\"" +
        joined(program.options) + "\" operands=\n" +
        "    case $command in\n"
        "        '') operands=\"" +
        joined(program.operands) + "\" ;;\n";
    // These arms follow the '' arm, which serves the case where no command has been typed yet.
    for (const std::string &line : commandCases) script += line;
    script +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    else\n"
        "        COMPREPLY=($(compgen -W \"$operands\" -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -F _pondus_cli pondus-cli\n";
    return script;
}

}  // namespace pondus::cli
