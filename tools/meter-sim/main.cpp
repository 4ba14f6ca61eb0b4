// kv4870-meter-sim: the simulated KV-4870 meter. See --help.
#include "line_emulator.h"
#include "meter_model.h"
#include "sim_options.h"

#include "civil_time.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace kv::sim;
    std::string error;
    const auto options = parseOptions({argv + 1, argv + argc}, error);
    if (!options) {
        std::fprintf(stderr, "kv4870-meter-sim: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM end the loop like "quit", so the link is removed.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC);

    MeterModel meter(options->meter, {monotonicNs() / 1'000'000, localNowSeconds()});
    LineOptions line = options->line;
    line.stopFd = stopFd;
    LineEmulator emulator(meter, line);
    if (!emulator.start(error)) {
        std::fprintf(stderr, "kv4870-meter-sim: %s\n", error.c_str());
        return 1;
    }
    emulator.run();
    close(stopFd);
    return 0;
}
