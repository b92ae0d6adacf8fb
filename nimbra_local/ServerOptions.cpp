/*
 * Turns the command line into ServerOptions. Parse() goes through the arguments once, stops at the
 * first bad one with a message in error, and then fills in the paths that were not given. A
 * request for help succeeds without the closing checks, so a caller must look at help before using
 * the other options.
 */
#include "nimbra_local/ServerOptions.h"

namespace nimbra {

namespace {

// Accepts plain digits only, so signs and spaces are refused. The limit of 12 characters keeps
// std::stoll within its range, so it cannot throw. value is written even if the range test then
// fails: "70000" against 65535 sets it and returns false.
bool wholeNumber(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoll(text);
    return value >= low && value <= high;
}

} // namespace

const char* ServerOptions::Usage()
{
    return "usage: nimbra-local --state DIR [--reset] [--fixture FILE] [--port N] [--port-file FILE]\n"
           "                    [--cert FILE --key FILE] [--session-lifetime SECONDS]\n"
           "                    [--header-deadline SECONDS] [--unfinished-expiry SECONDS]\n";
}

bool ServerOptions::Parse(const std::vector<std::string>& args, const std::string& programDir,
                          ServerOptions& options, std::string& error)
{
    // Starts from the defaults, so nothing from earlier use of the object remains.
    options = ServerOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // Whatever follows is taken: "--state --reset" names a directory "--reset". A repeated
        // option overwrites the earlier value.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string text;
        int64_t number = 0;
        if (arg == "--help" || arg == "-h") {
            // The loop goes on after this, so "--help" followed by an unknown argument still
            // fails.
            options.help = true;
        } else if (arg == "--reset") {
            options.reset = true;
        } else if (arg == "--state") {
            if (!value(options.stateDir)) {
                return false;
            }
        } else if (arg == "--fixture") {
            if (!value(options.fixture)) {
                return false;
            }
        } else if (arg == "--port-file") {
            if (!value(options.portFile)) {
                return false;
            }
        } else if (arg == "--cert") {
            if (!value(options.certFile)) {
                return false;
            }
        } else if (arg == "--key") {
            if (!value(options.keyFile)) {
                return false;
            }
        } else if (arg == "--port") {
            if (!value(text)) {
                return false;
            }
            if (!wholeNumber(text, 0, 65535, number)) {
                error = "--port takes a number from 0 to 65535";
                return false;
            }
            // The range check above makes the narrowing to int lossless.
            options.port = static_cast<int>(number);
        } else if (arg == "--session-lifetime") {
            if (!value(text)) {
                return false;
            }
            // The upper limit is 400 days, or 34560000 seconds.
            if (!wholeNumber(text, 1, 400LL * 24 * 3600, number)) {
                error = "--session-lifetime takes seconds from 1";
                return false;
            }
            options.sessionLifetime = number;
        } else if (arg == "--header-deadline") {
            if (!value(text)) {
                return false;
            }
            if (!wholeNumber(text, 1, 3600, number)) {
                error = "--header-deadline takes seconds from 1 to 3600";
                return false;
            }
            options.headerDeadline = static_cast<int>(number);
        } else if (arg == "--unfinished-expiry") {
            if (!value(text)) {
                return false;
            }
            if (!wholeNumber(text, 1, 400LL * 24 * 3600, number)) {
                error = "--unfinished-expiry takes seconds from 1";
                return false;
            }
            options.unfinishedExpiry = number;
        } else {
            error = "unknown argument " + arg;
            return false;
        }
    }
    if (options.help) {
        return true;
    }
    if (options.stateDir.empty()) {
        error = "--state is needed";
        return false;
    }
    // Filled in only after the loop, since --state may come after other options: "/tmp/s" gives
    // "/tmp/s/port".
    if (options.portFile.empty()) {
        options.portFile = options.stateDir + "/port";
    }
    // The two differ in emptiness exactly when one of them is missing. Past this test, looking at
    // certFile alone tells whether the pair was given.
    if (options.certFile.empty() != options.keyFile.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    if (options.certFile.empty()) {
        options.certFile = programDir + "/nimbra-local.crt";
        options.keyFile = programDir + "/nimbra-local.key";
    }
    return true;
}

} // namespace nimbra
