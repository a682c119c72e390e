#include "record/LocalTime.h"

std::optional<std::tm> LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &parts) == nullptr) return std::nullopt;
    return parts;
}

int LocalTimeSeconds() {
    const std::optional<std::tm> now = LocalTimeNow();
    return now ? now->tm_sec : -1;
}
