// kv4870-meter-sim: the simulated KV-4870 meter. See --help.
#include "line_emulator.h"
#include "meter_model.h"
#include "sim_options.h"

#include "civil_time.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

// Parses the options, builds the first meter and any further ones on the same line, and runs the
// emulator until it is told to stop. The exit status is 2 for bad options, 1 when the line cannot
// be started, and 0 after the help text or a normal end.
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
    // Blocked, the signals wait to be read from the descriptor; unblocked, their default action
    // would end the process at once.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    // A write to a closed connection then fails with an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC);

    MeterModel meter(options->meter, {monotonicNs() / 1'000'000, localNowSeconds()});
    LineOptions line = options->line;
    line.stopFd = stopFd;
    LineEmulator emulator(meter, line);
    // --addresses: the other meters of the line.
    std::vector<std::unique_ptr<MeterModel>> others;
    for (std::size_t i = 0; i < options->moreAddresses.size(); ++i) {
        MeterConfig config = options->meter;
        config.address = options->moreAddresses[i];
        // Adding 1000 keeps leading zeros: address 16 gives "1016" and so the serial ending "016".
        const std::string tail = std::to_string(1000 + config.address).substr(1);
        config.serial =
            config.serial.substr(0, config.serial.size() >= 3 ? config.serial.size() - 3 : 0) +
            tail;
        // The first extra meter gets twice the configured ratio, the next three times, so their
        // currents differ.
        config.ctRatio = options->meter.ctRatio * static_cast<int>(i + 2);
        others.push_back(std::make_unique<MeterModel>(
            config, MeterInstant{monotonicNs() / 1'000'000, localNowSeconds()}));
        emulator.addMeter(*others.back());
    }
    if (!emulator.start(error)) {
        std::fprintf(stderr, "kv4870-meter-sim: %s\n", error.c_str());
        return 1;
    }
    emulator.run();
    close(stopFd);
    return 0;
}
