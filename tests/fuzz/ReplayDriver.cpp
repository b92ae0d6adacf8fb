// Runs a fuzz target without libFuzzer: every file of the seed folder (in name order), then a
// fixed number of inputs mutated from the seeds with a fixed random seed, so that a run is
// repeatable (--seed picks another sequence). When the target aborts, the input that did it is
// printed in hex first.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const std::vector<uint8_t>* g_current = nullptr;

// Only async-signal-safe calls: the input goes to stderr as hex before the abort goes on.
void printCurrentInput(int)
{
    static const char digits[] = "0123456789abcdef";
    const char head[] = "fuzz: this input failed (hex):\n";
    ssize_t ignored = ::write(2, head, sizeof(head) - 1);
    if (g_current) {
        for (const uint8_t byte : *g_current) {
            const char pair[2] = {digits[byte >> 4], digits[byte & 15]};
            ignored = ::write(2, pair, 2);
        }
    }
    ignored = ::write(2, "\n", 1);
    (void)ignored;
}

void run(const std::vector<uint8_t>& input)
{
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

std::vector<uint8_t> mutate(std::vector<uint8_t> input, std::mt19937& rng)
{
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        const uint32_t kind = rng() % 5;
        const size_t at = input.empty() ? 0 : rng() % input.size();
        switch (kind) {
        case 0: // flip a byte
            if (!input.empty())
                input[at] = static_cast<uint8_t>(rng());
            break;
        case 1: // insert a byte
            input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
            break;
        case 2: // erase a run
            if (!input.empty())
                input.erase(input.begin() + static_cast<long>(at),
                            input.begin() + static_cast<long>(std::min(input.size(), at + 1 + rng() % 8)));
            break;
        case 3: // duplicate a run
            if (!input.empty()) {
                const size_t len = std::min(input.size() - at, size_t(1 + rng() % 16));
                std::vector<uint8_t> run(input.begin() + static_cast<long>(at),
                                         input.begin() + static_cast<long>(at + len));
                input.insert(input.begin() + static_cast<long>(at), run.begin(), run.end());
            }
            break;
        default: // truncate
            input.resize(at);
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER [--mutations N] [--seed N]\n", argv[0]);
        return 2;
    }
    long mutations = 0;
    unsigned long randomSeed = 20261213;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--mutations") == 0) {
            mutations = std::strtol(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            randomSeed = std::strtoul(argv[i + 1], nullptr, 10);
        }
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (seeds.empty()) {
        seeds.emplace_back();
    }
    std::signal(SIGABRT, printCurrentInput);
    for (const auto& seed : seeds) {
        run(seed);
    }
    std::mt19937 rng(static_cast<std::mt19937::result_type>(randomSeed));
    for (long i = 0; i < mutations; ++i) {
        run(mutate(seeds[rng() % seeds.size()], rng));
    }
    std::printf("%zu seeds, %ld mutated inputs: no crash\n", seeds.size(), mutations);
    return 0;
}
