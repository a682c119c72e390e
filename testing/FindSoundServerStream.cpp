/*
 * Looks through the whole report for exact matches of rate, channels and format; among several the
 * highest index wins, in whatever order they are listed.
 */
#include "testing/FindSoundServerStream.h"

const SoundServerStream* FindSoundServerStream(const SoundServerReport& report, double rate,
                                               int channels, const std::string& format) {
    const SoundServerStream* found = nullptr;
    for (const SoundServerStream& stream : report.streams) {
        if (stream.rate == rate && stream.channels == channels && stream.format == format &&
            (!found || stream.index > found->index)) {
            found = &stream;
        }
    }
    return found;
}
