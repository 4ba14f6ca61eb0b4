// The nine reads of a poll pass, back to back, by a plain libmodbus master:
// what the line itself costs without the tool's silences and reply polling.
//   bench_libmodbus_pass DEVICE PASSES [LABEL]
// DEVICE is a serial device (RTU at 19200 8N1) or tcp://HOST:PORT (Modbus
// TCP); LABEL (default libmodbus) starts the printed keys.
#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_libmodbus_pass DEVICE PASSES [LABEL]\n");
        return 2;
    }
    const std::string device = argv[1];
    const char* label = argc > 3 ? argv[3] : "libmodbus";
    modbus_t* ctx = nullptr;
    if (device.rfind("tcp://", 0) == 0) {
        const std::string at = device.substr(6);
        const auto colon = at.rfind(':');
        ctx = modbus_new_tcp(at.substr(0, colon).c_str(), std::atoi(at.c_str() + colon + 1));
    } else {
        ctx = modbus_new_rtu(argv[1], 19200, 'N', 8, 1);
    }
    if (!ctx || modbus_set_slave(ctx, 15) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        return 1;
    }
    struct Read {
        bool input;
        int start, count;
    };
    const Read reads[] = {{false, 4096, 100}, {false, 4196, 50}, {true, 4096, 20},
                          {true, 4224, 90},   {true, 4480, 22},  {true, 4222, 2},
                          {true, 4308, 30},   {false, 4129, 2},  {false, 17554, 2}};
    std::vector<double> passes;
    std::uint16_t regs[128];
    const int n = std::atoi(argv[2]);
    for (int p = 0; p < n; ++p) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Read& r : reads) {
            const int got = r.input ? modbus_read_input_registers(ctx, r.start, r.count, regs)
                                    : modbus_read_registers(ctx, r.start, r.count, regs);
            if (got != r.count) {
                std::fprintf(stderr, "read %d: %s\n", r.start, modbus_strerror(errno));
                return 1;
            }
        }
        passes.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(passes.begin(), passes.end());
    std::printf("%s_passes %d\n%s_pass_median_ms %.3f\n", label, n, label,
                passes[passes.size() / 2]);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
