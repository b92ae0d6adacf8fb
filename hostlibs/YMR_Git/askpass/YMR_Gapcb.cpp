// The program that hands git the service's credentials, in two roles. As git's credential helper
// ("get", "store" or "erase" as its argument, the request's attributes on standard input) it
// answers "get" with both the user name and the password at once, so git never has to put the
// user name, which carries the session token, into an askpass prompt where any local user could
// read it from the process list; "store" and "erase" keep nothing. As git's askpass program (git's
// prompt as the only argument: "Username for 'https://...': " or "Password for
// 'https://user@...': ") it answers one prompt; git falls back to it only when the helper gave
// nothing. The answers come from this program's own environment (WRGAPUN, WRGAPPW), which the host
// sets for each git child; they never appear on a command line.
//
// WRGAPORIGIN names the one origin ("scheme://host:port") that the git command was started for.
// A prompt for any other origin (git followed a redirect, or a remote names another host) gets no
// answer, and neither does a prompt when no origin is named; nor, in either role, a request whose
// URL names a user other than WRGAPUN.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// "scheme://host:port" of a URL (user information and path dropped, the scheme's default port made
// explicit); empty when the text is no http or https URL.
std::string origin(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos) {
        return std::string();
    }
    const std::string scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") {
        return std::string();
    }
    std::string authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    const size_t close = authority.rfind(']');
    const size_t portColon = authority.rfind(':');
    std::string host = authority;
    std::string port = scheme == "https" ? "443" : "80";
    if (portColon != std::string::npos && (close == std::string::npos || portColon > close)) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
            return std::string();
        }
    }
    if (host.empty()) {
        return std::string();
    }
    return scheme + "://" + lower(host) + ":" + port;
}

// The URL between the first and the last single quote of git's prompt.
std::string promptUrl(const char* prompt)
{
    const std::string text(prompt);
    const size_t first = text.find('\'');
    const size_t last = text.rfind('\'');
    if (first == std::string::npos || last <= first) {
        return std::string();
    }
    return text.substr(first + 1, last - first - 1);
}

// The user a URL names before its host; false when it names none.
bool urlUser(const std::string& url, std::string& user)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos) {
        return false;
    }
    std::string authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    if (at == std::string::npos) {
        return false;
    }
    user = authority.substr(0, at);
    return true;
}

// A value git's credential protocol can carry: one line, no NUL.
bool oneLine(const char* value)
{
    return value && std::strchr(value, '\n') == nullptr;
}

// The credential helper's "get": the request names the protocol and the host (with its port);
// credentials are given only for the allowed origin, and not when the URL names another user.
int answerGet()
{
    std::string protocol;
    std::string host;
    std::string user;
    bool userGiven = false;
    for (std::string line; std::getline(std::cin, line) && !line.empty();) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "protocol") {
            protocol = value;
        } else if (key == "host") {
            host = value;
        } else if (key == "username") {
            user = value;
            userGiven = true;
        }
    }
    const char* allowed = std::getenv("WRGAPORIGIN");
    const std::string asked =
        protocol.empty() || host.empty() ? std::string() : origin(protocol + "://" + host);
    if (!allowed || asked.empty() || asked != origin(allowed)) {
        std::fputs("The service's credentials are not given to this address.\n", stderr);
        return 0;
    }
    const char* name = std::getenv("WRGAPUN");
    const char* password = std::getenv("WRGAPPW");
    if (!oneLine(name) || !oneLine(password) || (userGiven && user != name)) {
        return 0;
    }
    std::printf("username=%s\npassword=%s\n", name, password);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 1;
    }
    if (std::strcmp(argv[1], "get") == 0) {
        return answerGet();
    }
    if (std::strcmp(argv[1], "store") == 0 || std::strcmp(argv[1], "erase") == 0) {
        // Nothing is kept: the host hands the credentials to every git child afresh.
        for (std::string line; std::getline(std::cin, line) && !line.empty();) {
        }
        return 0;
    }
    const char* variable = nullptr;
    if (std::strncmp(argv[1], "Username", 8) == 0) {
        variable = "WRGAPUN";
    } else if (std::strncmp(argv[1], "Password", 8) == 0) {
        variable = "WRGAPPW";
    } else {
        return 1;
    }
    const char* allowed = std::getenv("WRGAPORIGIN");
    const std::string asked = origin(promptUrl(argv[1]));
    if (!allowed || asked.empty() || asked != origin(allowed)) {
        std::fputs("The service's credentials are not given to this address.\n", stderr);
        return 1;
    }
    const char* value = std::getenv(variable);
    if (!value) {
        return 1;
    }
    // As in the helper role: the password goes with our own user name only, never with another
    // user that the remote's URL names (git asks for it once the helper has refused).
    std::string user;
    const char* name = std::getenv("WRGAPUN");
    if (std::strcmp(variable, "WRGAPPW") == 0 && urlUser(promptUrl(argv[1]), user) &&
        (!name || user != name)) {
        std::fputs("The service's credentials are not given for another user.\n", stderr);
        return 1;
    }
    std::fputs(value, stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
