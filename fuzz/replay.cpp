// SPDX-License-Identifier: GPL-3.0-or-later
// A fuzz target's entry point without libFuzzer: replays every seed, then mutates the seeds for a
// few seconds with a fixed random seed, so CI catches a crash on known and nearby inputs.
// With --case-ms, a case that takes longer fails: it is written to slow-case.bin and the run aborts.
// Usage: TARGET [--seconds N] [--max-len N] [--seed N] [--case-ms N] FILE|DIR...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Targets that need set-up (an application object, warmed caches) define it, as for libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double caseMs = 0; // 0: no limit

void run(const Bytes &input)
{
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(input.data(), input.size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (caseMs > 0 && ms > caseMs) {
        std::ofstream("slow-case.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(input.data()), std::streamsize(input.size()));
        std::fprintf(stderr, "a case of %zu bytes took %.1f ms, more than %.0f (kept in slow-case.bin)\n", input.size(),
            ms, caseMs);
        std::abort();
    }
}

// Byte flips, insertions, deletions, repeats and splices: enough to walk off the seeds' paths.
Bytes mutate(Bytes input, const std::vector<Bytes> &seeds, std::mt19937_64 &rng, size_t maxLen)
{
    static const char *const tokens[] = { "[", "]", "{", "}", "\"", ",", ":", "\\u0000", "\\ud800", "null", "1e308",
        "-0", "9007199254740993", "[00:01.00]", "<00:01.00>", "\n", "\xF0\x9F\x8E\xA4", "\xC3" };
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t n = input.size();
        const size_t at = n ? rng() % (n + 1) : 0;
        switch (rng() % 6) {
        case 0:
            if (n)
                input[at % n] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: {
            const std::string t = tokens[rng() % std::size(tokens)];
            input.insert(input.begin() + long(at), t.begin(), t.end());
            break;
        }
        case 2:
            if (n) {
                const size_t len = 1 + rng() % std::min<size_t>(n - at % n, 16);
                input.erase(input.begin() + long(at % n), input.begin() + long(at % n + len));
            }
            break;
        case 3:
            if (n) {
                // Repeat a slice many times: deep nesting, long lines, many keys.
                const size_t from = rng() % n;
                const size_t len = 1 + rng() % std::min<size_t>(n - from, 8);
                const Bytes slice(input.begin() + long(from), input.begin() + long(from + len));
                const size_t times = 1 + rng() % 2000;
                for (size_t i = 0; i < times && input.size() < maxLen; ++i)
                    input.insert(input.begin() + long(from), slice.begin(), slice.end());
            }
            break;
        case 4: {
            const Bytes &other = seeds[rng() % seeds.size()];
            if (!other.empty()) {
                const size_t from = rng() % other.size();
                input.insert(input.begin() + long(at), other.begin() + long(from), other.end());
            }
            break;
        }
        default:
            if (n)
                input[at % n] = uint8_t(rng());
            break;
        }
    }
    if (input.size() > maxLen)
        input.resize(maxLen);
    return input;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    double seconds = 0;
    size_t maxLen = 1 << 16;
    uint64_t seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--max-len" && i + 1 < argc)
            maxLen = size_t(std::atoll(argv[++i]));
        else if (arg == "--case-ms" && i + 1 < argc)
            caseMs = std::atof(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = uint64_t(std::atoll(argv[++i]));
        else if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(readFile(entry.path()));
        } else {
            seeds.push_back(readFile(arg));
        }
    }
    for (const Bytes &input : seeds)
        run(input);
    if (seeds.empty())
        seeds.emplace_back();
    std::mt19937_64 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        run(mutate(seeds[rng() % seeds.size()], seeds, rng, maxLen));
        ++runs;
    }
    std::printf("%zu seeds, %ld mutations\n", seeds.size(), runs);
    return 0;
}
