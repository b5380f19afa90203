// The help pages of pondus-cli in CLI11's layout, with pondus-cli's usage lines: the list of
// commands shows each command's synopsis ("digital-tare N") and summary on one line, grouped
// by section, and a command's page begins with its synopsis.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace pondus::cli {

class HelpFormatter : public CLI::Formatter {
  public:
    // synopses: the program's under "", each command's under its name.
    explicit HelpFormatter(std::map<std::string, std::string> synopses);

    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App *app, std::string name) const override;
    std::string make_subcommand(const CLI::App *command) const override;

  private:
    std::string synopsis(const CLI::App *app) const;

    std::map<std::string, std::string> synopses_;
};

}  // namespace pondus::cli
