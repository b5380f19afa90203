// pondus-serve: the scale for web point-of-sale software, over HTTP on the local machine.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bearer_token.h"
#include "driver_session.h"
#include "http_service.h"
#include "platform/descriptor_limit.h"
#include "platform/stop_requests.h"
#include "scale_hub.h"
#include "service_config.h"
#include "service_log.h"

namespace {

using namespace pondus::serve;

// For a command line that cannot be parsed; every failure after that returns kExitFailed.
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
// Descriptors the service holds besides its connections, with room to spare.
constexpr size_t kOwnDescriptors = 64;

constexpr const char *kUsage =
    "usage: pondus-serve [-C DIR] [--address ADDR] [--port N] [--family NAME]\n"
    "Serves the scale over HTTP. Reads DIR/pondus.ini (default: the current directory):\n"
    "section [config] is the driver's port and line settings, section [serve] the service's\n"
    "(address, port, token_file, allowed_origins, ...). The options override [serve].\n";

// An empty optional means the option was not given, so the value from pondus.ini stands.
struct Arguments {
    std::string directory = ".";
    std::optional<std::string> address;
    std::optional<int> port;
    std::optional<int> family;
};

// Returns nullopt with *error set on a bad command line; --help and --version print and exit the
// process from here. Options are read as pairs of name and value, and a repeated option keeps its
// last value.
std::optional<Arguments> parseArguments(int argc, char **argv, std::string *error) {
    Arguments arguments;
    std::vector<std::string> words(argv + 1, argv + argc);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--help" || word == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (word == "--version") {
            std::cout << "pondus-serve " << PONDUS_SERVE_VERSION << "\n";
            std::exit(0);
        }
        // The options from here on take a value, so a last word with nothing after it fails before
        // its name is looked at: "--port" alone gives "--port needs a value".
        if (i + 1 >= words.size()) {
            *error = word.rfind("-", 0) == 0 ? word + " needs a value" : "unknown argument " + word;
            return std::nullopt;
        }
        // Steps over the value, so the loop's own ++i lands on the next option. A value may begin
        // with a dash: "-C --port" takes "--port" as the directory.
        const std::string &value = words[++i];
        if (word == "-C" || word == "--dir") {
            arguments.directory = value;
        } else if (word == "--address") {
            arguments.address = value;
        } else if (word == "--port") {
            // Runs the value through the config parser as a tiny ini text, so that --port and
            // port= in the file obey the same check. Only the port is taken from the result; the
            // token_file in it is a filler.
            const auto parsed = parseServiceConfig("[serve]\ntoken_file=x\nport=" + value);
            if (std::holds_alternative<std::string>(parsed)) {
                *error = "--port " + value + ": a port is 1 to 65535 (0: any free port)";
                return std::nullopt;
            }
            arguments.port = std::get<ServiceConfig>(parsed).port;
        } else if (word == "--family") {
            arguments.family = familyFromName(value);
            if (!arguments.family) {
                *error = "--family " + value + ": zantor, telvo, orvel, sivra or quavin";
                return std::nullopt;
            }
        } else {
            *error = "unknown option " + word;
            return std::nullopt;
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    const std::optional<Arguments> arguments = parseArguments(argc, argv, &error);
    if (!arguments) {
        std::cerr << "pondus-serve: " << error << "\n" << kUsage;
        return kExitUsage;
    }
    // The driver reads ./pondus.ini: the service works in the folder that holds it.
    std::error_code entered;
    // Must come before anything is opened by a relative path: with "-C shop" the plain
    // "pondus.ini" below is shop/pondus.ini. The error_code overload reports a failure here
    // instead of throwing.
    std::filesystem::current_path(arguments->directory, entered);
    if (entered) {
        logLine("cannot enter " + arguments->directory + ": " + entered.message());
        return kExitFailed;
    }
    // Binary mode hands the parser the file's bytes as they are, with no newline translation on
    // Windows.
    std::ifstream file("pondus.ini", std::ios::binary);
    if (!file) {
        logLine("cannot read " + arguments->directory +
                "/pondus.ini: it holds the port ([config] com_port=...) and the service's "
                "settings ([serve]); see pondus.ini.example");
        return kExitFailed;
    }
    const auto parsed = parseServiceConfig(std::string(std::istreambuf_iterator<char>(file), {}));
    if (const auto *message = std::get_if<std::string>(&parsed)) {
        logLine(arguments->directory + "/pondus.ini: " + *message);
        return kExitFailed;
    }
    ServiceConfig config = std::get<ServiceConfig>(parsed);
    // Applied after the file, so the command line wins. The test is for presence, not value:
    // "--port 0" still replaces the file's port.
    if (arguments->address) config.address = *arguments->address;
    if (arguments->port) config.port = *arguments->port;
    if (arguments->family) config.family = *arguments->family;

    // Every stream and connection the settings allow, and what the service holds besides them
    // (the listening socket, the port, the log, the wake-ups): beyond the limit, accept fails
    // and nobody, the status page included, gets in.
    const DescriptorRoom room = makeDescriptorRoom(
        static_cast<size_t>(config.maxStreams + kOtherConnections) + kOwnDescriptors);
    // With max_streams=256 the request was for 256 + 512 + 64 = 832 descriptors. Too few ends the
    // start here, before the board or the socket is touched; a note that comes with enough room is
    // only logged.
    if (!room.enough) {
        logLine("max_streams=" + std::to_string(config.maxStreams) + ": " + room.note);
        return kExitFailed;
    }
    if (!room.note.empty()) logLine(room.note);

    // Loaded before the driver starts, so a bad token file ends the program with no port opened.
    auto token = BearerToken::load(config.tokenFile);
    if (const auto *message = std::get_if<std::string>(&token)) {
        logLine(*message);
        return kExitFailed;
    }

    // Before any thread starts: the requests to stop go to one thread of ours (see
    // platform/stop_requests.h).
    StopRequests stopRequests;

    HubSettings hubSettings;
    hubSettings.family = familyName(config.family);
    hubSettings.unit = config.unit;
    hubSettings.staleAfter = std::chrono::milliseconds(config.staleMs);
    // Declared before the driver, which is started on its window, and the service, which gets a
    // reference to it: locals are destroyed in reverse order, so the hub outlives both.
    ScaleHub hub(hubSettings);
    DriverSession driver(config.family);
    if (!driver.start(hub.window(), &error)) {
        logLine(error);
        return kExitFailed;
    }
    logLine(std::string(familyName(config.family)) + " board on " + driver.portName());

    HttpService service(
        hub, driver,
        ServiceOptions{AccessPolicy(config.address, config.allowedHosts, config.allowedOrigins),
                       std::get<BearerToken>(std::move(token)), config.maxStreams,
                       std::chrono::milliseconds(config.ackTimeoutMs), config.logRequests});
    std::string problem;
    // Binding comes before the stopper thread exists, so the failure return below leaves no
    // joinable thread behind, whose destructor would terminate the process. The returned port is
    // the real one, also when the setting was 0, and is the one logged.
    const int port = service.bind(config.address, config.port, &problem);
    if (port < 0) {
        logLine("cannot listen on " + config.address + " port " + std::to_string(config.port) +
                ": " + problem + " (another program on that port? [serve] port=)");
        return kExitFailed;
    }
    const std::string shownAddress =
        config.address.find(':') != std::string::npos ? "[" + config.address + "]" : config.address;
    logLine("listening on http://" + shownAddress + ":" + std::to_string(port) + "/");

    // A thread of its own, because run() keeps the main thread busy until stop() is called. It
    // logs only when a request came, but stops the service either way.
    std::thread stopper([&] {
        if (const std::optional<std::string> request = stopRequests.wait()) {
            logLine("stopping (" + *request + ")");
        }
        // The service first: a running command keeps the receive path until the board has
        // answered it; the driver stops after run() has returned.
        service.stop();
    });
    const bool served = service.run();
    if (!served) {
        logLine("the server stopped listening");
        // The stopper waits for a request that will not come.
        stopRequests.cancel();
    }
    // The thread uses service and stopRequests by reference, so it has to end before they go out
    // of scope. The join also puts driver.stop() after both run() and service.stop() have
    // returned.
    stopper.join();
    driver.stop();
    logLine("stopped");
    return served ? 0 : kExitFailed;
}
