// Seeded fuzzing of the entry reader and the number text: random and
// mutated entry lines, and singles of random bit patterns.
//
//     entry_fuzz [--runs N] [--seconds S] [--seed K]
//
// runs N lines and N singles (default 100000), or as many as fit in S
// seconds; prints what it ran. A broken property aborts with the input.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/entry_fuzz.h"

namespace {

// Pieces that a line is built from: the characters the reader gives a
// meaning to, numbers near the edges of both kinds, and some noise.
const std::vector<std::string> kPieces = {
    "0", "1", "7", "9", "12", "32767", "32768", "-32768", "-32769", "32767.5", "-32768.5", "2.5", "3.5",
    ".5", ".", "-", "+", "E", "e", "D", "d", "E+", "E-", "e38", "E39", "e-45", "e-46", "D99", "E99999999999",
    "3.4028235", "3.4028234e38", "1.17549435E-38", "1.4E-45", "00000", "99999999", ",", ",,", " ", "  ", "\t",
    "\n", "\r", "x", "abc", "\x7f", "\x80", "\xff", "1 2", "1\t2", "0.000000000000000000000000000000001",
};

std::string random_line(std::mt19937_64& rng)
{
    std::string line;
    switch (rng() % 3) {
    case 0:  // pieces
        for (int i = static_cast<int>(rng() % 12); i > 0; --i)
            line += kPieces[rng() % kPieces.size()];
        break;
    case 1: {  // characters of numbers, up to 300 of them
        static const char kAlphabet[] = "0123456789 .,+-eEdD\t\n";
        for (int i = static_cast<int>(rng() % 300); i > 0; --i)
            line += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        break;
    }
    default:  // any bytes
        for (int i = static_cast<int>(rng() % 40); i > 0; --i)
            line += static_cast<char>(rng() % 256);
        break;
    }
    return line;
}

// A number text, or one of the lines above, with a few edits.
std::string mutated_line(std::mt19937_64& rng, float v)
{
    std::string line = rng() % 2 ? number_text(v) : random_line(rng);
    for (int edits = static_cast<int>(rng() % 4); edits > 0; --edits) {
        const size_t at = line.empty() ? 0 : rng() % (line.size() + 1);
        const std::string piece = kPieces[rng() % kPieces.size()];
        switch (rng() % 3) {
        case 0:
            line.insert(at, piece);
            break;
        case 1:
            if (at < line.size())
                line.erase(at, 1 + rng() % 3);
            break;
        default:
            if (at < line.size())
                line[at] = piece[0];
            break;
        }
    }
    return line;
}

float random_single(std::mt19937_64& rng)
{
    uint32_t bits = static_cast<uint32_t>(rng());
    switch (rng() % 4) {
    case 0:  // subnormal or zero
        bits &= 0x807fffffu;
        break;
    case 1:  // a whole number of 16 bits
        return static_cast<float>(static_cast<int16_t>(bits));
    case 2:  // near a power of ten, where seven digits carry over
        return std::nextafter(std::pow(10.0f, static_cast<float>(static_cast<int>(bits % 77) - 38)),
                              bits & 0x100 ? 0.0f : INFINITY);
    default:  // any bit pattern: NaNs and infinities included
        break;
    }
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::vector<ValueKind> random_kinds(std::mt19937_64& rng)
{
    std::vector<ValueKind> kinds(1 + rng() % 4);
    for (ValueKind& k : kinds)
        k = rng() % 2 ? ValueKind::Whole : ValueKind::Real;
    return kinds;
}

}  // namespace

int main(int argc, char** argv)
{
    long runs = 100000;
    double seconds = 0;
    unsigned long long seed = 20261221;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: entry_fuzz [--runs N] [--seconds S] [--seed K]\n");
            return 2;
        }
    }
    // Fixed singles first: the edges of the number text.
    for (float v : {0.0f, -0.0f, 1.0f, 1.9999999f, 9999999.5f, 1e7f, 0.0000001f, 0.00000015f,
                    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), INFINITY, -INFINITY,
                    NAN})
        fuzz::check_number_text(v);

    std::mt19937_64 rng(seed);
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (; seconds > 0 || done < runs; ++done) {
        if (seconds > 0 && done % 1024 == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        const float v = random_single(rng);
        fuzz::check_number_text(v);
        fuzz::check_entry_line(mutated_line(rng, v), random_kinds(rng));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("entry_fuzz: seed %llu, %ld lines and %ld singles in %.2f s, no property broken\n", seed, done, done,
                took);
    return 0;
}
