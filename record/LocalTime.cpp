/*
 * Breaks a moment down into local calendar fields; a failure travels up as an empty optional,
 * which LocalTimeSeconds turns into -1.
 */
#include "record/LocalTime.h"

std::optional<std::tm> LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return std::nullopt;
    return LocalTimeAt(now);
}

std::optional<std::tm> LocalTimeAt(std::time_t when) {
    std::tm parts{};
    if (localtime_r(&when, &parts) == nullptr) return std::nullopt;
    return parts;
}

int LocalTimeSeconds() {
    const std::optional<std::tm> now = LocalTimeNow();
    return now ? now->tm_sec : -1;
}
