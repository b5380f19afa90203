#include "platform/output_watcher.h"

namespace pondus::cli {

// A console or a pipe tells of its closed reader only when a write fails, which the monitor
// checks after each line.
struct OutputWatcher::State {};

OutputWatcher::OutputWatcher(std::function<void()>) : state_(std::make_unique<State>()) {}

OutputWatcher::~OutputWatcher() = default;

}  // namespace pondus::cli
