/*
 * Turns command-line words into a SimOptions, or into one error text when something is refused.
 * parseOptions builds a table from option name to a setter that refers into the result; its loop
 * splits off a name, finds the value and lets the setter check and store it. Checks that compare
 * several options run after the loop, so the order of options on the command line does not matter
 * to them. helpText returns the usage text and shares no data with the parser.
 */
#include "sim_options.h"

#include "civil_time.h"
#include "faults.h"
#include "wiring_faults.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace kv::sim {

namespace {

// from_chars takes no leading blank or plus sign, and the comparison of end refuses trailing
// characters, so " 12" and "12x" both give nullopt. An empty string is refused too, since no digit
// is found. The range is checked on the long long, before a caller narrows the number to its
// field.
std::optional<long long> integer(const std::string& s, long long lo, long long hi) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// "a,b,c": up to `most` whole numbers, each lo..hi.
std::optional<std::vector<int>> integerList(const std::string& s, std::size_t most, long long lo,
                                            long long hi) {
    std::vector<int> out;
    std::size_t from = 0;
    // from may equal the size, which is how a trailing comma is caught: "1," leaves from at 2, the
    // rest is empty and the list is refused. For "1,2" the last round sets comma to the size 3 and
    // from to 4, which ends the loop. An empty string fails in the first round, so a returned list
    // has at least one element.
    while (from <= s.size()) {
        const std::size_t comma = std::min(s.find(',', from), s.size());
        const auto n = integer(s.substr(from, comma - from), lo, hi);
        // The length is tested before push_back: exactly `most` numbers pass, and one more refuses
        // the whole list instead of cutting it off.
        if (!n || out.size() == most) return std::nullopt;
        out.push_back(static_cast<int>(*n));
        from = comma + 1;
    }
    return out;
}

} // namespace

// Returns nullopt at the first problem, with its text in error; what was stored before that goes
// away with the local o. A repeated option runs its setter again, so for a plain number or text
// the last value counts, whereas fault lines add up and a second network option is refused.
std::optional<SimOptions> parseOptions(const std::vector<std::string>& args, std::string& error) {
    SimOptions o;
    // These record that an option was given at all, which its value cannot tell: a value equal to
    // the default is still an explicit choice.
    bool maxGiven[2] = {false, false};
    bool sequenceGiven = false;
    using Setter = std::function<bool(const std::string&)>;
    // Makes a setter for a number field of the type it is handed. The cast checks nothing, so
    // lo..hi must lie within that type. A refused value leaves the field untouched.
    const auto intInto = [](auto& field, long long lo, long long hi) -> Setter {
        return [&field, lo, hi](const std::string& v) {
            const auto n = integer(v, lo, hi);
            if (n) field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
            return n.has_value();
        };
    };
    // An empty text is refused because the checks after the loop take an empty link or device to
    // mean that the option was not given.
    const auto text = [](std::string& field) -> Setter {
        return [&field](const std::string& v) {
            field = v;
            return !v.empty();
        };
    };
    // Fault options are rewritten as control lines: "--fault-every 3" becomes "every 3". Each line
    // is tried on a temporary FaultPlan just to learn whether it is accepted, then kept as text in
    // the order given. The plan's own error text is dropped in favour of the general "bad value"
    // message.
    const auto faultLine = [&o](std::string prefix) -> Setter {
        return [&o, prefix](const std::string& v) {
            std::string line = prefix + v, ignored;
            if (!FaultPlan().apply(line, ignored)) return false;
            o.line.faultLines.push_back(line);
            return true;
        };
    };
    // Notes that the capacity was given, even if it is 0, so that the step after the loop does not
    // overwrite it with the number of stored intervals.
    const auto lpMax = [&](int g) -> Setter {
        return [&, g](const std::string& v) {
            maxGiven[g] = true;
            return intInto(o.meter.lpMax[g], 0, 65535)(v);
        };
    };
    // An accepted list replaces the field's earlier content as a whole, defaults included; nothing
    // is appended or merged.
    const auto listInto = [](std::vector<int>& field, std::size_t most, long long lo,
                             long long hi) -> Setter {
        return [&field, most, lo, hi](const std::string& v) {
            const auto list = integerList(v, most, lo, hi);
            if (list) field = *list;
            return list.has_value();
        };
    };
    const auto lpSetup = [&](int g) -> Setter {
        return [&o, g](const std::string& v) {
            // 60 is the widest limit a position needs, so the list is read with 1..60 first and
            // each position is then tested by itself: the data counter against the group's
            // channels, the interval against six lengths, the channel codes against 14.
            // "6,5,1,2,3" reads as data counter 6, interval 5 and codes 1, 2, 3; fewer codes than
            // the data counter says are accepted.
            const auto list = integerList(v, 2 + MeterModel::kChannels[g], 1, 60);
            if (!list || list->size() < 2 || (*list)[0] > MeterModel::kChannels[g]) return false;
            // Codes start at index 2. A list of just a data counter and an interval has none and
            // passes.
            for (std::size_t i = 2; i < list->size(); ++i)
                if ((*list)[i] > 14) return false;
            const int iv = (*list)[1];
            if (iv != 1 && iv != 5 && iv != 10 && iv != 15 && iv != 30 && iv != 60) return false;
            o.meter.lpSetup[g] = *list;
            return true;
        };
    };
    // One network option is allowed in total. The first one moves network away from None, so --tcp
    // after --rtu-tcp, or the same option twice, is a bad value.
    const auto network = [&o](Network kind) -> Setter {
        return [&o, kind](const std::string& v) {
            const auto at = parseTcpEndpoint(v);
            if (!at || o.line.network != Network::None) return false;
            o.line.network = kind;
            o.line.listen = *at;
            return true;
        };
    };
    // The setters refer to o, maxGiven, sequenceGiven and the helper lambdas above, all local to
    // this call. The table must therefore not outlive the call and is built anew each time.
    const std::map<std::string, Setter> valued{
        {"--ct-ratio", intInto(o.meter.ctRatio, 1, 65535)},
        {"--pt-ratio", intInto(o.meter.ptRatio1Tenths, 1, 65535)},
        {"--pt-ratio2",
         [&](const std::string& v) {
             // strtof stops at the first character it cannot use, so end must reach the end of the
             // text: "1.5x" is refused. The test for an empty text is needed because there end
             // equals both start and end. A number too large for a float becomes infinite and
             // fails isfinite.
             char* end = nullptr;
             const float f = std::strtof(v.c_str(), &end);
             // Stored before it is checked, as in several setters below. That works because a
             // false return makes parseOptions discard the whole of o.
             o.meter.ptRatio2 = f;
             return !v.empty() && end == v.c_str() + v.size() && std::isfinite(f) && f > 0.0f;
         }},
        {"--wiring-setting", intInto(o.meter.wiringSetting, 0, 5)},
        {"--scroll-time", intInto(o.meter.scrollTime, 1, 60)},
        {"--display-items",
         [&](const std::string& v) {
             // The accepted codes have a gap that a single lo..hi cannot express, so the list is
             // read with 0..141 and the middle is cut out afterwards: 12 and 101 pass, 13 and 100
             // do not.
             if (!listInto(o.meter.displayItems, 50, 0, 141)(v)) return false;
             for (int c : o.meter.displayItems)
                 if (c > 12 && c < 101) return false;
             return true;
         }},
        {"--lp1-setup", lpSetup(0)},
        {"--lp2-setup", lpSetup(1)},
        {"--ignore-writes", listInto(o.meter.ignoredWrites, 64, 4096, 17555)},
        {"--link", text(o.line.link)},
        {"--device", text(o.line.device)},
        {"--address", intInto(o.meter.address, 1, 247)},
        {"--addresses",
         [&](const std::string& v) {
             // Read into a local list because the result is split: "15,16,20" sets the first
             // meter's address to 15 and leaves 16 and 20, in that order, in moreAddresses.
             std::vector<int> list;
             if (!listInto(list, 247, 1, 247)(v) || list.empty()) return false;
             // Each address is compared with those before it, since a request on the shared line
             // must name one meter. With at most 247 entries the nested loop costs little.
             for (std::size_t i = 0; i < list.size(); ++i)
                 for (std::size_t j = 0; j < i; ++j)
                     if (list[i] == list[j]) return false;
             o.meter.address = list[0];
             o.moreAddresses.assign(list.begin() + 1, list.end());
             return true;
         }},
        {"--baud",
         [&](const std::string& v) {
             // A text that is no number in range becomes 0, which the return then refuses along
             // with every rate other than the two that the baud rate register can express.
             const auto n = integer(v, 0, 1'000'000);
             o.meter.baud = n ? static_cast<int>(*n) : 0;
             return o.meter.baud == 9600 || o.meter.baud == 19200;
         }},
        {"--stop-bits", intInto(o.meter.stopBits, 1, 2)},
        {"--serial",
         [&](const std::string& v) {
             // An empty serial passes, unlike an empty link or device. The limit of 16 is what the
             // serial text's 8 input registers hold at two characters each.
             o.meter.serial = v;
             return v.size() <= 16;
         }},
        {"--wiring", intInto(o.meter.detectedWiring, 0, 255)},
        {"--reported-wiring",
         [&](const std::string& v) {
             // Writes the same field as --wiring, so the later of the two options decides the
             // code, while the flag stays set in either order.
             o.meter.wiringAlwaysReported = true;
             return intInto(o.meter.detectedWiring, 0, 255)(v);
         }},
        {"--angle-convention",
         [&](const std::string& v) {
             // Any word but "clockwise" stores false; the return then accepts just the two
             // spellings, so a misspelt word is reported and not taken as the default.
             o.meter.habits.clockwiseAngles = v == "clockwise";
             return v == "clockwise" || v == "counter-clockwise";
         }},
        {"--kva-sum",
         [&](const std::string& v) {
             o.meter.habits.arithmeticKva = v == "arithmetic";
             return v == "arithmetic" || v == "vector";
         }},
        {"--phase-sequence",
         [&](const std::string& v) {
             // Without this note, a reverse-sequence wiring fault would set the sequence to 2
             // after the loop and override the number given here, whichever option came first.
             sequenceGiven = true;
             return intInto(o.meter.phaseSequence, 0, 255)(v);
         }},
        {"--wiring-fault",
         [&](const std::string& v) { return addWiringFault(o.meter.wiringFaults, v); }},
        {"--clock-offset", intInto(o.meter.clockOffsetSeconds, -3'000'000'000LL, 3'000'000'000LL)},
        {"--lp1-intervals", intInto(o.meter.lpIntervals[0], 0, 65535)},
        {"--lp2-intervals", intInto(o.meter.lpIntervals[1], 0, 65535)},
        {"--lp1-max", lpMax(0)},
        {"--lp2-max", lpMax(1)},
        {"--lp-record-ms", intInto(o.meter.lpRecordMs, 0, 86'400'000)},
        {"--lp-base",
         [&](const std::string& v) {
             const auto t = parseCivil(v);
             if (t) o.meter.lpBaseLocalSeconds = *t;
             return t && *t >= 946684800 && *t < 946684800 + 256LL * 365 * 86400; // 2000..2255
         }},
        {"--turnaround-ms", intInto(o.line.turnaroundMs, 0, 60'000)},
        {"--tcp", network(Network::ModbusTcp)},
        {"--rtu-tcp", network(Network::RtuOverTcp)},
        {"--idle-close",
         [&](const std::string& v) {
             // Given in seconds and kept in milliseconds. The limit of one day gives 86,400,000,
             // which fits an int. 0 is refused, so a positive idleCloseMs shows further down that
             // the option was used.
             const auto n = integer(v, 1, 86'400);
             if (n) o.line.idleCloseMs = static_cast<int>(*n * 1000);
             return n.has_value();
         }},
        {"--gateway-delay-ms", intInto(o.line.gatewayDelayMs, 0, 60'000)},
        {"--wire-log", text(o.line.wireLog)},
        {"--control", text(o.line.control)},
        {"--fault", faultLine("fault ")},
        {"--fault-every", faultLine("every ")},
        {"--fault-probability", faultLine("probability ")},
    };

    // i also moves on inside the body, when an option takes the next argument as its value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // The first '=' splits, so --link=a=b gives the value "a=b". "--serial=" gives an empty
        // value, which differs from no value: the next argument is not taken for it.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Help does not end the parsing. A bad option after it still gives an error and the
        // closing checks still run, so help is set in the result only if the rest is valid.
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        // Options that take no value are handled before the lookup, because the table holds just
        // those that need one. The conditional expression chooses which of the two fields is
        // cleared.
        if (name == "--no-pacing" || name == "--any-line-settings") {
            (name == "--no-pacing" ? o.line.pacing : o.line.checkPortSettings) = false;
            continue;
        }
        const auto it = valued.find(name);
        if (it == valued.end()) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        // The next argument is taken as it stands, even if it begins with a dash; "--clock-offset
        // -3600" depends on that.
        if (!value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        // A setter answers only yes or no, so the message names the option and repeats the value
        // as typed.
        if (!it->second(*value)) {
            error = "bad value for " + name + ": " + *value;
            return std::nullopt;
        }
    }
    // This must wait for the last argument, as --lp1-max may stand before --lp1-intervals. With
    // --lp1-intervals 100 alone the capacity becomes 100; with --lp1-max 50 added, 50 is below 100
    // and the options are refused. Equal numbers pass and describe a group that starts full.
    for (int g = 0; g < 2; ++g)
        if (!maxGiven[g])
            o.meter.lpMax[g] = o.meter.lpIntervals[g];
        else if (o.meter.lpMax[g] < o.meter.lpIntervals[g]) {
            // g counts from 0 but the option names count from 1.
            error = "--lp" + std::to_string(g + 1) + "-max is below the stored intervals";
            return std::nullopt;
        }
    // The meter reports the sequence it measures, unless told otherwise.
    if (o.meter.wiringFaults.reverseSequence && !sequenceGiven) o.meter.phaseSequence = 2;
    // With --device there is no pseudo-terminal, so a link would have nothing to point at.
    if (!o.line.link.empty() && !o.line.device.empty()) {
        error = "--link and --device exclude each other";
        return std::nullopt;
    }
    if (o.line.network != Network::None && (!o.line.link.empty() || !o.line.device.empty())) {
        error = "--tcp and --rtu-tcp exclude --link and --device";
        return std::nullopt;
    }
    // Goes by the values, as nothing records whether the options were given: "--gateway-delay-ms
    // 0" passes without a network.
    if (o.line.network == Network::None && (o.line.idleCloseMs > 0 || o.line.gatewayDelayMs > 0)) {
        error = "--idle-close and --gateway-delay-ms need --tcp or --rtu-tcp";
        return std::nullopt;
    }
    return o;
}

// The defaults and ranges below are plain text, not taken from SimOptions or the option table. A
// change to a limit or default there has to be repeated here by hand.
std::string helpText() {
    // A raw string is returned exactly as laid out, line breaks and indentation included. It ends
    // at the first closing parenthesis directly followed by a double quote, so new help text must
    // not contain that pair.
    return R"(Usage: kv4870-meter-sim [options]

A simulated Tarvix KV-4870 power meter, a Modbus RTU slave. It answers on a
pseudo-terminal that it creates (the slave's path is printed on stdout, one
line, again each time the device comes back after vanishing) or on a serial
device. Framing and CRC come from libmodbus.

Line:
  --link PATH            make a symbolic link PATH to the pseudo-terminal's slave;
                         removed on exit (SIGINT and SIGTERM included)
  --device DEV           answer on the serial device DEV instead (its UART paces)
  --address N            slave address, 1..247 (default 15)
  --addresses A,B,...    several meters on the one line, each at its address
                         with its own serial (ending in the address) and CT
                         ratio (the first's times its place in the list)
  --baud B               9600 or 19200 (default 19200); 8 data bits, no parity
  --stop-bits S          1 or 2 (default 1)
  --turnaround-ms MS     from the end of a request to the start of its reply (default 5)
  --no-pacing            put replies on the pty at once instead of at the baud rate
  --any-line-settings    also answer a tool whose port is at another speed or has
                         parity (by default such frames are not understood)
  --wire-log FILE        one line per frame: "<monotonic ms> rx|tx <hex bytes>";
                         rx is from the tool, tx to it; "<ms> -- <note>" lines say
                         what else happened (faults, ignored frames, line changes)
  --control FIFO         read control lines from FIFO (made if missing)

Behind an Ethernet gateway (instead of a pseudo-terminal):
  --tcp [HOST:]PORT      a Modbus TCP gateway: MBAP frames, the unit id is the
                         meter's address; HOST defaults to 127.0.0.1, PORT 0
                         picks a free port. The address is printed on stdout
                         ("tcp://127.0.0.1:5020"), one line.
  --rtu-tcp [HOST:]PORT  a transparent gateway: RTU frames with their CRC over TCP
                         ("rtu+tcp://127.0.0.1:5020")
  --idle-close S         close a connection that has been idle for S seconds
  --gateway-delay-ms MS  added before every reply (the gateway's own latency)
  One connection at a time: a new one replaces the last. No pacing at the baud
  rate and no check of the tool's line settings on a network.

Faults (also as control lines, see below):
  --fault KIND[:ARG]     silence | corrupt | foreign | truncate | late[:MS] |
                         exception[:CODE] | noise | vanish[:MS] | reset | none
  --fault-every N        strike every N-th request (default: every request)
  --fault-probability "P [seed S]"
                         strike each request with probability P (seeded, default 1)

  silence    no reply; the request was lost and the meter does not act on it
  corrupt    one byte in the middle of the reply changed: a bad CRC
  foreign    the reply comes from the next address (16 for 15), good CRC
  truncate   only the first half of the reply
  late MS    the reply MS ms later than usual (default 2100)
  exception  an exception reply, code CODE (default 6, busy); no action taken
  noise      a good reply, then 3 to 8 random bytes shortly after it
  vanish MS  the pty is closed (the tool's port fails, the link disappears)
             and a new one appears after MS ms (default 3000) on the same
             --link; the request is lost (on a network: the connection and
             the listening socket close, and listen again after MS ms)
  reset      on a network, the first half of the reply and then the
             connection reset; on a line, the same as truncate
  The meter acts on every request it answers, also when the reply is damaged.

Control lines (--control FIFO, e.g. echo "fault late 2100" > FIFO):
  fault KIND [ARG]       as above; "fault none" stops faults
  always | once          every request | the next request only
  every N                every N-th request from now on
  probability P [seed S] each request with probability P
  quit                   end the simulator

Meter:
  --serial TEXT          serial number text, up to 16 characters (default
                         KV4870SN00012345), input registers 4108..4115
  --wiring N             the wiring code the meter measures, reported in input
                         4292 while the wiring setting (4100) is 0 Auto (default 5,
                         3P4W); any other setting 1..5 is reported as it is
  --reported-wiring N    the meter reports wiring code N in input 4292 whatever
                         its wiring setting (a meter that detects its wiring)
  --phase-sequence N     input 4293: 1 ABC (default), 2 CBA
  --angle-convention C   counter-clockwise (default, as below) or clockwise: the
                         angles are mirrored, with sequence ABC the voltage of b
                         at 120 and a lagging current at a larger angle than its
                         voltage; kvar stays positive lagging
  --kva-sum S            vector (default): total kVA = sqrt(kW^2 + kvar^2) of
                         the totals; arithmetic: the phases' kVA added up (the
                         total PF is total kW / total kVA either way)
  --clock-offset S       the meter clock runs S seconds ahead of the PC's local
                         clock; a clock write (4131..4137) sets the offset anew
  --ct-ratio N           CT ratio at start, holding 4130 (default 1)
  --pt-ratio T           PT ratio 1 at start in tenths, holding 4129 (default 10)
  --pt-ratio2 X          PT ratio 2 at start, a float in 17554/17555 (default 1)
  --wiring-setting N     the wiring setting at start, holding 4100: 0 Auto (default)
                         .. 5 3P4W
  --scroll-time S        display scroll time at start, holding 4176 (default 5)
  --display-items LIST   item codes of display positions 1, 2, ... at start,
                         comma-separated, 0 for the positions after the list
                         (default 3,4,101,102,103,105,106,107,109,110,111,116,
                         120,124,128,135)
  --lp1-setup LIST, --lp2-setup LIST
                         a group's block at start: data counter, interval,
                         channel codes..., comma-separated (e.g. 6,5,1,2,3)
  --ignore-writes LIST   holding registers whose writes the meter answers but
                         does not take (a locked setting), comma-separated
  --wiring-fault F       a wiring fault of the installation (repeatable); the
                         angles, powers, power factors and energies follow it:
    ct-reversed:P        the CT of phase P (A, B or C) mounted the wrong way
                         round: its current turns by 180 degrees, its power and
                         PF change sign, its energy counts as received
    swap-currents:PQ     the currents of phases P and Q on each other's inputs
    missing-voltage:P    the voltage of phase P not connected: 0 V, angle 0,
                         no power on that phase (its current is still measured)
    reverse-sequence     the supply rotates C-B-A: the voltage angles of b and c
                         swap and input 4293 reads 2 (unless --phase-sequence)
    rotate-currents:D    every current angle turned by D degrees (-359..359),
                         as when the CTs sit one phase along (120 or 240)

Load profile:
  --lp1-intervals N      intervals stored in group 1 at start (default 240)
  --lp2-intervals N      the same for group 2 (default 96)
  --lp1-max N, --lp2-max N
                         capacity (default: the stored intervals), up to 65535
  --lp-record-ms MS      after a clear, one more valid interval each MS ms of
                         real time, up to the capacity (default 1000; 0 stops)
  --lp-base "YYYY-MM-DD HH:MM:SS"
                         time stamp of interval 1 (default 2011-01-27 00:00:00)

  Interval n of group g (1 or 2) is stamped base + (n - 1) * the group's interval
  and channel c (1..data counter) holds
      value = 100 * c + 10 * g + (n mod 160) / 16
  e.g. group 1, interval 17, channel 3: 310 + 17/16 = 311.0625. Every value is a
  multiple of 1/16 below 1300, exact as a float and exact with four decimals.
  The begin counts (4500/4501) are the calendar days the valid intervals touch.
  Group 1 starts with data counter 8, interval 15 min, channels 1..12; group 2
  with data counter 4, interval 60 min, channels 7 9 11 12 1 2 3 4. Writing a new
  data counter or interval, or 51 to 4147 / 4162, clears the group; recording
  then starts again at interval 1. The interval pointer 4173 picks the record
  that the window at input 8192 (group 1) / 8448 (group 2) starts with; each
  record is 2 * data counter + 3 registers; records past the valid count are 0.

Live values swing slowly around 230 V, 5 A and PF 0.95 lagging at 50 Hz; the
voltages are scaled by PT ratio 1 (4129, tenths) and the currents by the CT ratio
(4130). Angles are degrees, 0 to 360, counter-clockwise from the voltage of phase
a: with sequence ABC the voltage of b is at 240 and that of c at 120, and a
lagging current stands at a smaller angle than its voltage. Per phase, with phi
= angle V - angle I: kVA = V * A / 1000, kW = kVA cos phi, kvar = kVA sin phi
(positive lagging), PF = cos phi (1 without voltage or current). Energies count in steps of 1/4096 kWh; the three phases add up to the
totals exactly. Writing 85 to 4114 clears them. A new address, baud rate (4097:
1 = 9600, 2 = 19200) or stop bits (4098) take effect after the reply. Values out
of range get exception 3, registers that cannot be written exception 2.
)";
}

} // namespace kv::sim
