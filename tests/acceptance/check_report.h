#pragma once
// What the checker prints: findings as it goes, problems marked so that they stand out, and a
// count of problems that decides the verdict.

#include <cstdarg>
#include <cstdio>

class CheckReport {
public:
    __attribute__((format(printf, 2, 3))) void Note(const char* format, ...) {
        va_list args;
        va_start(args, format);
        Print("  ", format, args);
        va_end(args);
    }

    __attribute__((format(printf, 2, 3))) void Problem(const char* format, ...) {
        va_list args;
        va_start(args, format);
        Print("  PROBLEM: ", format, args);
        va_end(args);
        ++m_problems;
    }

    void Section(const char* title) { std::printf("%s\n", title); }
    int Problems() const { return m_problems; }

private:
    void Print(const char* prefix, const char* format, va_list args) {
        std::printf("%s", prefix);
        std::vprintf(format, args);
        std::printf("\n");
    }

    int m_problems = 0;
};
