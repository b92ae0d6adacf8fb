// The askpass program that git runs for credentials of the service: git passes its prompt as the
// only argument ("Username for 'https://...': " or "Password for 'https://...': ") and reads the
// answer from our standard output. The answers come from this program's own environment
// (WRGAPUN, WRGAPPW), which the host sets for each git child; they never appear on a command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 1;
    }
    const char* variable = nullptr;
    if (std::strncmp(argv[1], "Username", 8) == 0) {
        variable = "WRGAPUN";
    } else if (std::strncmp(argv[1], "Password", 8) == 0) {
        variable = "WRGAPPW";
    } else {
        return 1;
    }
    const char* value = std::getenv(variable);
    if (!value) {
        return 1;
    }
    std::fputs(value, stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
