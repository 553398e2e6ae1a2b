// The plugin's C entry points: lv2_descriptor and the callbacks it names. Nothing thrown crosses
// them; run() and the worker's response run on the audio thread and neither allocate nor lock
// while the host is live.
#include "atom_events.h"
#include "instance.h"
#include "plugin_state.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace quorvane::lv2 {

// The callback given to the maker captures this, so an Instance has to stay at one address for its
// whole life; instantiate makes it with new and cleanup deletes it there. The logger it writes
// through is set up in the body below, after the maker is built.
Instance::Instance(std::int64_t rate_, LV2_URID_Map& map_, LV2_Worker_Schedule* schedule_,
                   LV2_Log_Log* log)
    : map(map_),
      schedule(schedule_),
      uris(map_uris(map_)),
      rate(rate_),
      maker(rate_,
            [this](const std::string& line) { lv2_log_error(&logger, "%s\n", line.c_str()); }),
      player(rate_) {
    // A host without the log feature gives a null log here; the logger then writes to stderr.
    lv2_log_logger_init(&logger, &map, log);
    lv2_atom_forge_init(&forge, &map);
}

namespace {

Instance& of(LV2_Handle handle) { return *static_cast<Instance*>(handle); }

// Whether takes are made in the cycle that asks for them: in freewheel (an export), where nothing
// may depend on when a worker finishes, and for a host without a worker (an offline one).
bool in_cycle(const Instance& in) {
    // A null schedule decides first. An unconnected freewheel port counts as off, and a toggle
    // port as on from 0.5 up.
    const auto* port = static_cast<const float*>(in.ports[freewheel_port]);
    return !in.schedule || (port && *port >= 0.5f);
}

// The take made here, to play from this very frame.
void serve_now(Instance& in) {
    // run() is noexcept, so an exception let out here would end the host. If serve throws before
    // it reaches the newest serial, unserved() stays true and the next in-cycle run tries again.
    try {
        in.maker.serve(in.requests, in.cancel, in.player);
    } catch (const std::exception& e) {
        lv2_log_error(&in.logger, "%s\n", e.what());
    }
}

// Whether a take asked for is not with the player yet.
bool unserved(const Instance& in) { return in.maker.served_serial() < in.last_serial; }

// Numbers the request in scratch and puts it in the ring. With last_serial at 4 the request
// carries 5; last_serial becomes 5 only once the push succeeds, so a full ring leaves it at 4 and
// the next request tries 5 again. Callers fill in the kind and its data first.
void ask(Instance& in, bool sync) {
    in.scratch.serial = in.last_serial + 1;
    if (!in.requests.push(in.scratch)) return;  // full: the ports are asked again next cycle
    // unserved() compares against this, so it must count only requests that really are in the
    // ring. The cancel below likewise comes after the push: a full ring stops no preparation.
    in.last_serial = in.scratch.serial;
    // A preparation under way is for an older request.
    in.cancel.store(true, std::memory_order_relaxed);
    // In sync mode run_instance serves the request itself. The schedule may be null then, so this
    // return has to come before it is used.
    if (sync) return;
    const WorkMessage wake{WorkMessage::Kind::serve};
    in.schedule->schedule_work(in.schedule->handle, sizeof wake, &wake);
}

// Copies the ports from first_key_port on into scratch and asks for a take when one differs from
// the last accepted request, or when ask_ports is set, as it is at the start. The repeat and
// freewheel ports are copied too but cause no request by themselves, since they change how a take
// is played or made and not the take.
void ask_ports(Instance& in, bool sync) {
    bool changed = in.ask_ports.load(std::memory_order_relaxed);
    for (std::size_t p = first_key_port; p < port_count; ++p) {
        const auto* port = static_cast<const float*>(in.ports[p]);
        // An unconnected port counts as standing at its default in the port table.
        const float value = port ? *port : static_cast<float>(port_table()[p].default_value);
        if (p != repeat_loop_port && p != freewheel_port && value != in.asked_ports[p])
            changed = true;
        in.scratch.ports[p] = value;
    }
    if (!changed) return;
    in.scratch.kind = Request::Kind::ports;
    // ask() returns nothing, so a changed serial is the sign that the ring took the request. When
    // it did not, ask_ports stays set and asked_ports keeps the older values, so the next cycle
    // asks again.
    const std::uint64_t before = in.last_serial;
    ask(in, sync);
    const bool asked = in.last_serial != before;
    in.ask_ports.store(!asked, std::memory_order_relaxed);
    if (asked) in.asked_ports = in.scratch.ports;
}

// Asks for the file at a path the host sent. run_instance calls ask_ports before it reads events,
// so scratch.ports already holds this cycle's port values when the load request is pushed.
void ask_load(Instance& in, const LV2_Atom* value, bool sync) {
    const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    // The body may come without a terminator, so the search for one stops at the atom's size. One
    // character of the capacity is always left over; the length travels in path_length, as no
    // terminator is copied.
    const std::size_t length =
        std::min<std::size_t>(strnlen(text, value->size), Request::path_capacity - 1);
    in.scratch.kind = Request::Kind::load;
    in.scratch.path_length = static_cast<std::uint32_t>(length);
    std::memcpy(in.scratch.path, text, length);
    // Kept whether or not the ring takes the request: tell_path answers with the path last asked
    // for, not with what has been loaded.
    std::memcpy(in.loaded_path.data(), text, length);
    in.loaded_path_length = static_cast<std::uint32_t>(length);
    ask(in, sync);
}

// The patch file's path as the host asked for it, for a host that asks what it is.
void tell_path(Instance& in, std::int64_t frame) {
    // Without a notify port, run_instance has given the forge no buffer for this cycle.
    if (!in.ports[notify_out_port]) return;
    LV2_Atom_Forge& f = in.forge;
    LV2_Atom_Forge_Frame object;
    // A zero return means the buffer has no room for the event's time stamp, and the answer is
    // dropped.
    if (!lv2_atom_forge_frame_time(&f, frame)) return;
    lv2_atom_forge_object(&f, &object, 0, in.uris.patch_set);
    lv2_atom_forge_key(&f, in.uris.patch_property);
    lv2_atom_forge_urid(&f, in.uris.patch_file);
    lv2_atom_forge_key(&f, in.uris.patch_value);
    lv2_atom_forge_path(&f, in.loaded_path.data(), in.loaded_path_length);
    lv2_atom_forge_pop(&f, &object);
}

// Reads a number of whichever type the host chose to send. A missing atom or one of another type
// gives nothing, and read_event then leaves that part of the transport as it was.
std::optional<double> number(const Uris& u, const LV2_Atom* atom) {
    if (!atom) return std::nullopt;
    if (atom->type == u.atom_long)
        return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    if (atom->type == u.atom_int) return reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    if (atom->type == u.atom_float) return reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    if (atom->type == u.atom_double) return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    return std::nullopt;
}

// Acts on one event from the control port: a transport position, a new patch file, or a question
// about the present one. Other objects are passed over. Blank objects are accepted beside plain
// ones because older hosts still send that type.
void read_event(Instance& in, const LV2_Atom_Event& ev, bool sync) {
    const Uris& u = in.uris;
    if (ev.body.type != u.atom_object && ev.body.type != u.atom_blank) return;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev.body);
    if (object->body.otype == u.time_position) {
        const LV2_Atom* frame = nullptr;
        const LV2_Atom* speed = nullptr;
        // The lookup leaves a pointer alone when its key is absent, which is why both start as
        // null. The final 0 ends the argument list.
        lv2_atom_object_get(object, u.time_frame, &frame, u.time_speed, &speed, 0);
        if (const std::optional<double> f = number(u, frame))
            in.transport.frame = static_cast<std::int64_t>(*f);
        // Any speed but zero counts as rolling, so -1 does as well as 1.
        if (const std::optional<double> s = number(u, speed)) in.transport.rolling = *s != 0;
    } else if (object->body.otype == u.patch_set) {
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, u.patch_property, &property, u.patch_value, &value, 0);
        if (property && property->type == u.atom_urid &&
            reinterpret_cast<const LV2_Atom_URID*>(property)->body == u.patch_file && value &&
            (value->type == u.atom_path || value->type == u.atom_string))
            ask_load(in, value, sync);
    } else if (object->body.otype == u.patch_get) {
        // Every get is answered with the path; whether it names a property is not looked at.
        tell_path(in, ev.time.frames);
    }
}

// Takes the player has let go of are freed off the audio thread: by the worker, or here in an
// export.
void hand_back_let_go(Instance& in, bool sync) {
    // Both numbers are running counts. With let_go at 3 and released at 2 there is something to
    // free; released moves to 3 only when the release was done here or the worker accepted the
    // message. A refused message is therefore tried again at end_run or in the next cycle.
    const std::uint64_t let_go = in.player.let_go();
    if (let_go == in.released) return;
    if (sync) {
        in.player.release();
        in.released = let_go;
        return;
    }
    const WorkMessage release{WorkMessage::Kind::release};
    if (in.schedule->schedule_work(in.schedule->handle, sizeof release, &release) ==
        LV2_WORKER_SUCCESS)
        in.released = let_go;
}

}  // namespace

// Plays the cycle in pieces cut at the control events, so each event takes effect at its own
// frame. With 256 frames and events at 64, 64 and 100, the pieces are 0 to 64, 64 to 100 and 100
// to 256. In sync mode a request is served before the next piece plays, so an export does not
// depend on a worker's timing.
void run_instance(Instance& in, std::uint32_t frames) {
    const bool sync = in_cycle(in);
    if (auto* notify = static_cast<LV2_Atom_Sequence*>(in.ports[notify_out_port])) {
        // On entry the host has put the buffer's capacity in atom.size, so it must be read before
        // a sequence header is written over it.
        lv2_atom_forge_set_buffer(&in.forge, reinterpret_cast<std::uint8_t*>(notify),
                                  notify->atom.size);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&in.forge, &sequence, 0);
    }
    ask_ports(in, sync);
    // Served before the first frame is played, so that an export begins with the take its ports
    // ask for.
    if (sync && unserved(in)) serve_now(in);

    auto* left = static_cast<float*>(in.ports[audio_left_port]);
    auto* right = static_cast<float*>(in.ports[audio_right_port]);
    const auto* repeat_port = static_cast<const float*>(in.ports[repeat_loop_port]);
    const bool repeat = repeat_port && *repeat_port >= 0.5f;
    std::uint32_t done = 0;
    const auto play_to = [&](std::uint32_t end) {
        // Two events at one frame, or one stamped earlier than the last, leave nothing to play
        // between them.
        if (end <= done) return;
        in.player.play(left + done, right + done, end - done, in.transport, repeat);
        done = end;
    };
    if (const void* control = in.ports[control_in_port]) {
        for_each_event(control, in.event_room, [&](const LV2_Atom_Event& ev) {
            // An event stamped outside the cycle is moved to its nearest edge: 300 in a cycle of
            // 256 frames acts after the last frame, -5 before the first.
            const auto at = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(ev.time.frames, 0, static_cast<std::int64_t>(frames)));
            // The frames before the event must be played first, with the transport as it stood
            // until then.
            play_to(at);
            read_event(in, ev, sync);
            if (sync && unserved(in)) serve_now(in);
        });
    }
    play_to(frames);
    hand_back_let_go(in, sync);
}

namespace {

// Null means the feature is absent or carries no data; instantiate treats both alike.
const void* features_find(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        // Some hosts list an entry without a URI.
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    }
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(
        const_cast<void*>(features_find(features, LV2_URID__map)));
    auto* schedule = static_cast<LV2_Worker_Schedule*>(
        const_cast<void*>(features_find(features, LV2_WORKER__schedule)));
    auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(features_find(features, LV2_LOG__log)));
    // Written as a negation so that a rate that is not a number is refused too.
    if (!map || !(rate >= 1)) return nullptr;
    try {
        port_table();  // made here, not in the first cycle
        return new Instance(std::llround(rate), *map, schedule, log);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Only the pointer is kept, and run_instance reads through it anew in each cycle. A port number
// past the table is ignored.
void connect_port(LV2_Handle handle, std::uint32_t port, void* data) {
    if (port < port_count) of(handle).ports[port] = data;
}

// Only the transport starts afresh. The takes, the loaded path and the ports last asked for
// outlive a deactivation.
void activate(LV2_Handle handle) { of(handle).transport = Transport{}; }

void run(LV2_Handle handle, std::uint32_t frames) noexcept { run_instance(of(handle), frames); }

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete &of(handle); }

// Runs off the audio thread, except where a host calls it directly while rendering offline. A
// serve message makes the take asked for; either kind then frees what the player has let go.
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respond_handle, std::uint32_t size,
                       const void* data) noexcept {
    if (size != sizeof(WorkMessage)) return LV2_WORKER_ERR_UNKNOWN;
    WorkMessage message;
    // Copied out, since the host need not hand the message over at an address aligned for it.
    std::memcpy(&message, data, sizeof message);
    Instance& in = of(handle);
    try {
        if (message.kind == WorkMessage::Kind::serve)
            in.maker.serve(in.requests, in.cancel, in.player);
        in.player.release();
    } catch (const std::exception& e) {
        lv2_log_error(&in.logger, "%s\n", e.what());
    }
    // The audio thread hears of it in work_response: nothing there to do, the take is offered.
    const WorkMessage done{WorkMessage::Kind::done};
    respond(respond_handle, sizeof done, &done);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status work_response(LV2_Handle, std::uint32_t, const void*) noexcept {
    return LV2_WORKER_SUCCESS;
}

// The host calls this once the cycle's worker responses are delivered, which gives a release
// message refused during run() a second chance in the same cycle.
LV2_Worker_Status end_run(LV2_Handle handle) noexcept {
    Instance& in = of(handle);
    hand_back_let_go(in, in_cycle(in));
    return LV2_WORKER_SUCCESS;
}

// The host keeps the returned pointer, so the table has to be static.
const void* extension_data(const char* uri) {
    static const LV2_Worker_Interface worker{work, work_response, end_run};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state_interface();
    return nullptr;
}

// The fields follow the order of LV2_Descriptor. data() serves as a C string because plugin_uri
// views a whole literal.
const LV2_Descriptor descriptor{
    plugin_uri.data(), instantiate, connect_port, activate, run, deactivate, cleanup,
    extension_data,
};

}  // namespace
}  // namespace quorvane::lv2

// A host counts up from 0 until it gets null, so this library offers one plugin.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &quorvane::lv2::descriptor : nullptr;
}
