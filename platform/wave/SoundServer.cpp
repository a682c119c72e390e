// One query is one connection on a main loop of its own, driven here by hand so that every wait
// is bounded by the deadline. The three requests (server, sinks, sink inputs) go out together and
// are joined once all have answered: one round trip after the connection.

#include "platform/wave/SoundServer.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// libpulse counts in whole microseconds: 25000 becomes 0.025 s.
double Seconds(pa_usec_t usec) { return static_cast<double>(usec) / 1e6; }

// libpulse leaves optional strings null, and a std::string must not be built from a null pointer;
// such a field becomes empty instead.
std::string Text(const char* text) { return text ? text : ""; }

// A missing list and a key that is not in it both come back as an empty string, so callers test
// only for empty.
std::string Property(const pa_proplist* properties, const char* key) {
    return properties ? Text(pa_proplist_gets(properties, key)) : "";
}

// Copies everything out, because libpulse's info and the strings it points to last only as long as
// the callback that receives them.
SoundServerSink SinkOf(const pa_sink_info& info) {
    SoundServerSink sink;
    sink.name = Text(info.name);
    sink.description = Text(info.description);
    sink.rate = info.sample_spec.rate;
    sink.channels = info.sample_spec.channels;
    sink.format = Text(pa_sample_format_to_string(info.sample_spec.format));
    sink.latencySeconds = Seconds(info.latency);
    sink.configuredLatencySeconds = Seconds(info.configured_latency);
    return sink;
}

// What the callbacks gather during one query. It lives on QuerySoundServer's stack and libpulse
// holds its address as user data, so it must outlive the context. The callbacks run on the calling
// thread while libpulse is being driven, so nothing here needs a lock.
struct Query {
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    int pending = 0;  // requests not answered in full yet
    bool failed = false;
    std::string error;
    std::string processId = std::to_string(getpid());
    std::string host;
    SoundServerReport report;
    std::string defaultSinkName;
    std::map<uint32_t, SoundServerSink> sinks;
    std::vector<std::pair<uint32_t, SoundServerStream>> streams;  // with the sink's index
};

// A stream is ours when its client runs as this process on this machine; a server elsewhere
// sees other machines' processes too.
bool IsOurs(const Query& query, const pa_proplist* properties) {
    // Property lists hold text, hence the process id kept as a string. A client that gives no id
    // yields an empty string, which never matches.
    if (Property(properties, PA_PROP_APPLICATION_PROCESS_ID) != query.processId) return false;
    std::string host = Property(properties, PA_PROP_APPLICATION_PROCESS_HOST);
    // An unknown host name on either side does not rule the stream out; the process id alone
    // decides then.
    return host.empty() || query.host.empty() || host == query.host;
}

// Keeps the first failure, so a later one cannot overwrite its message. It leaves `pending` alone:
// the wait in Ask watches `failed` separately.
void Fail(Query& query, pa_context* context) {
    if (query.failed) return;
    query.failed = true;
    query.error = std::string("asking the sound server failed: ") + pa_strerror(pa_context_errno(context));
}

void OnState(pa_context* context, void* data) { static_cast<Query*>(data)->state = pa_context_get_state(context); }

void OnServer(pa_context* context, const pa_server_info* info, void* data) {
    auto& query = *static_cast<Query*>(data);
    if (!info) return Fail(query, context);
    query.report.serverName = Text(info->server_name);
    query.report.serverVersion = Text(info->server_version);
    query.defaultSinkName = Text(info->default_sink_name);
    --query.pending;
}

void OnSink(pa_context* context, const pa_sink_info* info, int last, void* data) {
    auto& query = *static_cast<Query*>(data);
    // A list arrives as one call per item with `last` at 0, then a closing call with `last`
    // positive and no info; negative means an error. Both checks must come before `info` is
    // touched.
    if (last < 0) return Fail(query, context);
    if (last) {
        --query.pending;
        return;
    }
    // Keyed by the server's index, since a sink input refers to its sink by that number alone.
    query.sinks[info->index] = SinkOf(*info);
}

void OnSinkInput(pa_context* context, const pa_sink_input_info* info, int last, void* data) {
    auto& query = *static_cast<Query*>(data);
    if (last < 0) return Fail(query, context);
    if (last) {
        --query.pending;
        return;
    }
    if (!IsOurs(query, info->proplist)) return;
    SoundServerStream stream;
    stream.index = info->index;
    stream.mediaName = Property(info->proplist, PA_PROP_MEDIA_NAME);
    // A stream without a media name property goes by the sink input's own name.
    if (stream.mediaName.empty()) stream.mediaName = Text(info->name);
    stream.rate = info->sample_spec.rate;
    stream.channels = info->sample_spec.channels;
    stream.format = Text(pa_sample_format_to_string(info->sample_spec.format));
    stream.bufferLatencySeconds = Seconds(info->buffer_usec);
    stream.sinkLatencySeconds = Seconds(info->sink_usec);
    stream.corked = info->corked != 0;
    // The sink is kept as an index for now, so this does not depend on the sink list having
    // arrived first; Join resolves it.
    query.streams.emplace_back(info->sink, std::move(stream));
}

// Runs the loop until done() holds; false when the deadline comes first or the loop breaks.
template <typename Done>
bool RunUntil(pa_mainloop* loop, Clock::time_point deadline, Done done) {
    // The condition is tested before the clock, so an answer already in counts even when the
    // deadline has just passed.
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        // This must come before the poll: libpulse takes a negative timeout as a wait without end.
        if (left.count() <= 0) return false;
        // The timeout is an int of microseconds, which ends at about 2147 s. A longer wait is cut
        // to that and the loop goes round again.
        int timeout = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
        if (pa_mainloop_prepare(loop, timeout) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

// Only words for the error messages; the connection itself leaves the choice of server to
// libpulse. The leading space lets the result be empty without leaving a gap in the sentence.
std::string WhichServer() {
    const char* server = std::getenv("PULSE_SERVER");
    return server && *server ? std::string(" at ") + server : std::string();
}

std::string NoAnswerWithin(double seconds) {
    char text[96];
    std::snprintf(text, sizeof text, "the sound server%s did not answer within %.1f s", WhichServer().c_str(), seconds);
    return text;
}

bool Connect(Query& query, pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
             double timeLimitSeconds) {
    // Must be set before connecting. The state starts as unconnected, which PA_CONTEXT_IS_GOOD
    // rejects, so if the move to connecting went unrecorded the wait below would end at once as a
    // failure.
    pa_context_set_state_callback(context, &OnState, &query);
    bool started = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    if (started) {
        bool settled = RunUntil(loop, deadline,
                                [&] { return query.state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(query.state); });
        if (!settled) {
            query.error = NoAnswerWithin(timeLimitSeconds);
            return false;
        }
    }
    // A settled wait may also mean that the context failed, so readiness is checked again here.
    if (started && query.state == PA_CONTEXT_READY) return true;
    query.error = "cannot reach the sound server" + WhichServer() + ": " + pa_strerror(pa_context_errno(context));
    return false;
}

bool Ask(Query& query, pa_mainloop* loop, pa_context* context, Clock::time_point deadline, double timeLimitSeconds) {
    // All three are sent before the loop runs again. No callback can therefore lower `pending`
    // before the loop below has counted its request.
    pa_operation* operations[] = {
        pa_context_get_server_info(context, &OnServer, &query),
        pa_context_get_sink_info_list(context, &OnSink, &query),
        pa_context_get_sink_input_info_list(context, &OnSinkInput, &query),
    };
    for (pa_operation* operation : operations) {
        if (operation) {
            ++query.pending;
        } else {
            // A null operation means the request could not even be sent. The wait is then skipped,
            // but the operations that did start are still released below.
            Fail(query, context);
        }
    }
    bool settled = query.failed || RunUntil(loop, deadline, [&] {
                       return query.pending == 0 || query.failed || !PA_CONTEXT_IS_GOOD(query.state);
                   });
    for (pa_operation* operation : operations) {
        if (!operation) continue;
        // After a timeout or a failure some requests may still be running. Cancelling keeps their
        // callbacks from being called later; the unref only gives up our reference.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) { pa_operation_cancel(operation); }
        pa_operation_unref(operation);
    }
    if (!settled) {
        query.error = NoAnswerWithin(timeLimitSeconds);
        return false;
    }
    // A connection that breaks during the wait ends it without any request having reported an
    // error, so the failure is recorded here.
    if (!query.failed && !PA_CONTEXT_IS_GOOD(query.state)) Fail(query, context);
    return !query.failed;
}

// Runs only after every request was answered in full, when the sink map is complete.
void Join(Query& query) {
    SoundServerReport& report = query.report;
    for (const auto& [index, sink] : query.sinks) {
        // The server names its default sink but gives no index, so it is matched by name. Without
        // a match the report's default sink keeps its empty name.
        if (sink.name == query.defaultSinkName) report.defaultSink = sink;
    }
    for (auto& [sinkIndex, stream] : query.streams) {
        auto sink = query.sinks.find(sinkIndex);
        // A stream whose sink is not in the list is still reported, with an empty sink.
        if (sink != query.sinks.end()) stream.sink = sink->second;
        report.streams.push_back(std::move(stream));
    }
    report.answered = true;
}

}  // namespace

SoundServerReport QuerySoundServer(double timeLimitSeconds) {
    // One deadline covers connecting and asking together: with a limit of 2.0 s, a connection that
    // takes 1.5 s leaves 0.5 s for the answers.
    Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeLimitSeconds));
    Query query;
    char host[256] = {};
    // On failure the host stays empty and IsOurs goes by the process id alone.
    if (pa_get_host_name(host, sizeof host)) query.host = host;

    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = loop ? pa_context_new(pa_mainloop_get_api(loop), "Sonivex") : nullptr;
    if (!context) {
        if (loop) pa_mainloop_free(loop);
        query.report.error = "libpulse does not start";
        return query.report;
    }
    if (Connect(query, loop, context, deadline, timeLimitSeconds) &&
        Ask(query, loop, context, deadline, timeLimitSeconds)) {
        Join(query);
    }
    // Disconnecting changes the state once more; clearing the callback first keeps OnState out of
    // the teardown. The context goes before the loop, because it uses the loop's API until it is
    // released.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    if (!query.report.answered) query.report.error = query.error;
    return query.report;
}

// The result points into `report.streams`, so it is valid only while that report lives and its
// list is unchanged.
const SoundServerStream* FindSoundServerStream(const SoundServerReport& report, double rate, int channels,
                                               const std::string& format) {
    const SoundServerStream* found = nullptr;
    for (const SoundServerStream& stream : report.streams) {
        // Comparing rates exactly works because the server's are whole numbers, which a double
        // holds exactly. Of several matches the highest index wins: 15 over 12.
        if (stream.rate == rate && stream.channels == channels && stream.format == format &&
            (!found || stream.index > found->index)) {
            found = &stream;
        }
    }
    return found;
}
