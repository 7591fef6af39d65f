// Writes a deterministic comma-separated file of about the requested size for the benchmark.
//
//   padwright_bench_gen KIND MEGABYTES FILE
//   KIND: short (10 short columns), wide (60 columns), long (4 long columns), quoted (standard CSV:
//         10 columns, a third of them quoted with commas and doubled quotes inside, some UTF-8 text,
//         CR LF record ends), typed (10 columns: columns 2, 5 and 8 amounts with up to two decimals,
//         some negative, column 9 an ISO date, the rest short text; for typed layouts)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15ull;

std::uint32_t next()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state);
}

void field(std::string& line, unsigned minLength, unsigned maxLength)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-";
    const unsigned length = minLength + next() % (maxLength - minLength + 1);
    for (unsigned i = 0; i < length; ++i)
        line += letters[next() % (sizeof letters - 1)];
}

// A quoted field: words, some of them UTF-8, with commas and doubled quotes between them.
void quotedField(std::string& line)
{
    static const char* const words[] = {"Lee",
                                        "Ann",
                                        "Main St",
                                        "caf\xC3\xA9",
                                        "M\xC3\xBCller",
                                        "Z\xC3\xBCrich",
                                        "\xE6\x9D\xB1\xE4\xBA\xAC",
                                        "Apt 4",
                                        "\"\"B\"\"",
                                        "north",
                                        "e\xCC\x81t\xC3\xA9"};
    line += '"';
    const unsigned count = 1 + next() % 4;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0)
            line += next() % 2 ? ", " : " ";
        line += words[next() % (sizeof words / sizeof *words)];
    }
    line += '"';
}

// An amount: up to seven digits, up to two decimals, a third of them negative.
void amount(std::string& line)
{
    if (next() % 3 == 0)
        line += '-';
    line += std::to_string(next() % 10'000'000);
    if (const unsigned decimals = next() % 3; decimals > 0) {
        line += '.';
        line += std::to_string(next() % 10);
        if (decimals > 1)
            line += std::to_string(next() % 10);
    }
}

// A real date from 1970 to 2068, as YYYY-MM-DD.
void isoDate(std::string& line)
{
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1970 + next() % 99, 1 + next() % 12, 1 + next() % 28);
    line += date;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s short|wide|long|quoted|typed MEGABYTES FILE\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::uint64_t size = std::strtoull(argv[2], nullptr, 10) * 1000 * 1000;
    unsigned columns = 10, minLength = 1, maxLength = 12;
    if (kind == "wide") {
        columns = 60;
        minLength = 1;
        maxLength = 8;
    } else if (kind == "long") {
        columns = 4;
        minLength = 40;
        maxLength = 400;
    } else if (kind != "short" && kind != "quoted" && kind != "typed") {
        std::fprintf(stderr, "unknown kind '%s'\n", argv[1]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    std::uint64_t written = 0;
    std::string line;
    while (written < size) {
        line.clear();
        if (kind == "quoted") {
            for (unsigned c = 0; c < columns; ++c) {
                if (c > 0)
                    line += ',';
                if (c % 3 == 1)
                    quotedField(line);
                else
                    field(line, minLength, maxLength);
            }
            line += "\r\n";
        } else if (kind == "typed") {
            for (unsigned c = 0; c < columns; ++c) {
                if (c > 0)
                    line += ',';
                if (c == 2 || c == 5 || c == 8)
                    amount(line);
                else if (c == 9)
                    isoDate(line);
                else
                    field(line, 1, 12);
            }
            line += '\n';
        } else {
            for (unsigned c = 0; c < columns; ++c) {
                if (c > 0)
                    line += next() % 4 == 0 ? ", " : ",";
                field(line, minLength, maxLength);
            }
            line += '\n';
        }
        std::fwrite(line.data(), 1, line.size(), file);
        written += line.size();
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
