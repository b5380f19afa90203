#include "help_format.h"

#include <sstream>

#include "output_format.h"

namespace pondus::cli {
HelpFormatter::HelpFormatter(std::map<std::string, std::string> synopses)
    : synopses_(std::move(synopses)) {
    // The synopses are wider than option names: "span-write FULL CALIBRATE SECOND E2 E1".
    column_width(42);
}

std::string HelpFormatter::synopsis(const CLI::App *app) const {
    const auto found = synopses_.find(app->get_parent() ? app->get_name() : "");
    return found == synopses_.end() ? app->get_name() : found->second;
}

std::string HelpFormatter::make_usage(const CLI::App *app, std::string) const {
    return "usage: pondus-cli " + synopsis(app) + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App *command) const {
    std::stringstream line;
    CLI::detail::format_help(line, synopsis(command), command->get_description(),
                             get_column_width());
    return line.str();
}

std::string HelpFormatter::make_help(const CLI::App *app, std::string name,
                                     CLI::AppFormatMode mode) const {
    // A command's summary opens its page as a sentence.
    const std::string description =
        app->get_parent() ? sentence(app->get_description()) : app->get_description();
    std::string page = make_usage(app, name) + "\n" + description + "\n";
    page += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
    const std::string footer = app->get_footer();
    if (!footer.empty()) page += "\n" + footer + "\n";
    // One blank line between the parts, however each part ends.
    for (size_t blank; (blank = page.find("\n\n\n")) != std::string::npos;) page.erase(blank, 1);
    return page;
}

}  // namespace pondus::cli
