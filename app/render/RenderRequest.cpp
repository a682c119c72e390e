/*
 * Turns the positional arguments into a RenderRequest, or into one line saying why they are
 * refused. ParseRenderRequest() goes by the kind; the parsers for pip, sweep and tone check the
 * argument count before they index further, then hand the numbers to ParseIndex() and
 * ParseSeconds(). An empty text means success throughout, and the first error found is the one
 * returned. After an error the request may be partly filled, so it is usable only when the text is
 * empty.
 */
#include "app/render/RenderRequest.h"

#include <cmath>

namespace {

// The user's text inside an error line, kept on that one line.
QString Quoted(const QString& text) {
    QString shown = text;
    // A line break in the argument would split the error, so each control character is shown as a
    // question mark.
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = u'?';
    return u'\'' + shown + u'\'';
}

QString ParseIndex(const QString& text, const char* name, int highest, int& value) {
    bool ok = false;
    // With base 10 fixed, "0x10" is refused and "010" means ten. The value is overwritten even
    // when the text is refused.
    value = text.toInt(&ok, 10);
    if (!ok || value < 0 || value > highest)
        return QStringLiteral("%1 must be a whole number from 0 to %2, not %3")
            .arg(name)
            .arg(highest)
            .arg(Quoted(text));
    return {};
}

// SECONDS as a whole number of samples: above 0 and at most `longest` seconds.
QString ParseSeconds(const QString& text, double longest, const QString& limitName, int& samples) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || !(seconds > 0.0) || seconds > longest)
        return QStringLiteral("SECONDS must be a number above 0 and at most %1 (%2), not %3")
            .arg(longest)
            .arg(limitName, Quoted(text));
    // Decimal inputs such as 0.009 land a hair below a whole count once multiplied; a millionth of
    // a sample of slack keeps them exact without adding a sample anywhere else.
    const double count = std::floor(seconds * kSampleRate + 1e-6);
    // 0.00001 s is 0.96 of a sample, which floors to 0 and would leave nothing to write.
    if (count < 1.0) return QStringLiteral("SECONDS %1 is shorter than one sample (1/96000 s)").arg(Quoted(text));
    // Fits an int: the longest tone, 600 s, is 57,600,000 samples.
    samples = static_cast<int>(count);
    return {};
}

QString CountError(const QString& kind, const char* form) {
    return QStringLiteral("%1 takes %2; see --help").arg(kind, QString::fromLatin1(form));
}

QString ParsePip(const QStringList& a, RenderRequest& r) {
    // The kind itself is a[0], so three arguments make a size of 4.
    if (a.size() != 4) return CountError(a[0], "FREQ_INDEX DUR_INDEX OUT.wav");
    QString error = ParseIndex(a[1], "FREQ_INDEX", kGridSize - 1, r.freqIndex);
    // Checked only when FREQ_INDEX passed, so that its message is not overwritten.
    if (error.isEmpty()) error = ParseIndex(a[2], "DUR_INDEX", kGridSize - 1, r.durIndex);
    r.outPath = a[3];
    return error;
}

QString ParseSweep(const QStringList& a, RenderRequest& r) {
    if (a.size() != 4) return CountError(a[0], "rising|falling SECONDS OUT.wav");
    if (a[1] == u"rising") {
        r.sweep = kRisingSweep;
    } else if (a[1] == u"falling") {
        r.sweep = kFallingSweep;
    } else {
        return QStringLiteral("the sweep is rising or falling, not %1").arg(Quoted(a[1]));
    }
    r.outPath = a[3];
    // The sweep must be chosen first, since its own duration is the limit: 90 s passes for rising
    // (120 s) but not for falling (60 s).
    return ParseSeconds(a[2], r.sweep.seconds, QStringLiteral("the duration of the %1 sweep").arg(a[1]), r.samples);
}

QString ParseTone(const QStringList& a, RenderRequest& r) {
    if (a.size() != 5) return CountError(a[0], "NOTE CENT SECONDS OUT.wav");
    QString error = ParseIndex(a[1], "NOTE", 132, r.note);
    if (error.isEmpty()) error = ParseIndex(a[2], "CENT", 200, r.cent);
    if (error.isEmpty()) error = ParseSeconds(a[3], kMaxToneSeconds, QStringLiteral("the longest tone"), r.samples);
    r.outPath = a[4];
    return error;
}

}  // namespace

QString ParseRenderRequest(const QStringList& arguments, RenderRequest& request) {
    // Must come before arguments[0], which an empty list does not have.
    if (arguments.isEmpty()) return QStringLiteral("no kind given (pip, sweep, tone or grid); see --help");
    const QString& kind = arguments[0];
    if (kind == u"pip") {
        request.kind = RenderKind::Pip;
        return ParsePip(arguments, request);
    }
    if (kind == u"sweep") {
        request.kind = RenderKind::Sweep;
        return ParseSweep(arguments, request);
    }
    if (kind == u"tone") {
        request.kind = RenderKind::Tone;
        return ParseTone(arguments, request);
    }
    if (kind == u"grid") {
        request.kind = RenderKind::Grid;
        return arguments.size() == 1 ? QString() : CountError(kind, "no arguments");
    }
    return QStringLiteral("unknown kind %1 (pip, sweep, tone or grid)").arg(Quoted(kind));
}
