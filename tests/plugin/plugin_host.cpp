/*
 * Runs the plugin inside the test process as an LV2 host would, through lilv: it finds and
 * instantiates the plugin, connects its ports to the host's own buffers and runs it one cycle at a
 * time. Between cycles a test sets control values and appends events to an input sequence that
 * stays open; cycle() lets the plugin read both, delivers the worker's answers and starts an empty
 * sequence. Work the plugin schedules goes through a request queue to a worker thread, and answers
 * return through a second queue, both under one mutex. settle() waits for that work, so that the
 * next cycle delivers its answers.
 */
#include "plugin_host.h"

#include "support/allocation_count.h"

#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quorvane::test {
namespace {

constexpr const char* plugin_uri = "https://quorvane.org/lv2/quorvane";
constexpr std::size_t atom_buffer_bytes = 1 << 16;

}  // namespace

// The queue does no locking itself; its callers hold work_mutex_. When it is full, or the message
// is larger than a slot, the push is refused and the queue stays as it was.
bool PluginHost::Queue::push(std::uint32_t size, const void* data) {
    if (count == capacity || size > Message{}.data.size()) return false;
    // The slots form a ring: with first at capacity - 1 and one message held, the next goes into
    // slot 0.
    Message& m = items[(first + count) % capacity];
    m.size = size;
    std::memcpy(m.data.data(), data, size);
    ++count;
    return true;
}

bool PluginHost::Queue::pop(Message& out) {
    if (count == 0) return false;
    out = items[first];
    first = (first + 1) % capacity;
    --count;
    return true;
}

LV2_URID PluginHost::map_uri(LV2_URID_Map_Handle handle, const char* uri) {
    auto& host = *static_cast<PluginHost*>(handle);
    std::lock_guard lock(host.map_mutex_);
    // Ids count up from 1, since LV2 keeps 0 for "no id". A URI seen before adds nothing and gets
    // its first id back, so id n always belongs to uris_[n - 1].
    const auto [it, added] = host.ids_.emplace(uri, static_cast<LV2_URID>(host.uris_.size() + 1));
    if (added) host.uris_.push_back(uri);
    return it->second;
}

const char* PluginHost::unmap_uri(LV2_URID_Map_Handle handle, LV2_URID urid) {
    auto& host = *static_cast<PluginHost*>(handle);
    std::lock_guard lock(host.map_mutex_);
    return urid >= 1 && urid <= host.uris_.size() ? host.uris_[urid - 1].c_str() : nullptr;
}

LV2_Worker_Status PluginHost::schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                       const void* data) {
    auto& host = *static_cast<PluginHost*>(handle);
    std::lock_guard lock(host.work_mutex_);
    // The bytes are copied into the queue, so the plugin may reuse its own buffer as soon as this
    // returns. A refused push is reported to the plugin as lack of space.
    if (!host.requests_.push(size, data)) return LV2_WORKER_ERR_NO_SPACE;
    host.work_wake_.notify_one();
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status PluginHost::respond(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                      const void* data) {
    // The plugin calls this from within work(), on the worker thread. The answer only waits here;
    // cycle() passes it on from the thread that runs the plugin.
    auto& host = *static_cast<PluginHost*>(handle);
    std::lock_guard lock(host.work_mutex_);
    return host.responses_.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

int PluginHost::log_vprintf(LV2_Log_Handle handle, LV2_URID, const char* fmt, va_list ap) {
    auto& host = *static_cast<PluginHost*>(handle);
    char line[2048];
    // A message longer than 2047 characters is cut to fit, while n still gives its full length.
    const int n = std::vsnprintf(line, sizeof line, fmt, ap);
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::lock_guard lock(host.log_mutex_);
    host.log_lines_.push_back(text);
    return n;
}

int PluginHost::log_printf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = log_vprintf(handle, type, fmt, ap);
    va_end(ap);
    return n;
}

PluginHost::PluginHost(double rate, bool with_worker)
    : rate_(rate),
      with_worker_(with_worker),
      left_(max_frames),
      right_(max_frames),
      control_in_(atom_buffer_bytes),
      notify_out_(atom_buffer_bytes) {
    // lilv reads LV2_PATH when it loads the world, so the variable has to be set before that.
    setenv("LV2_PATH", QUORVANE_LV2_DIR ":/usr/lib/lv2", 1);
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    LilvNode* uri = lilv_new_uri(world_, plugin_uri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    if (!plugin_) throw std::runtime_error("the plugin is not on LV2_PATH");

    feature_list_.push_back({LV2_URID__map, &map_});
    feature_list_.push_back({LV2_URID__unmap, &unmap_});
    feature_list_.push_back({LV2_LOG__log, &log_});
    if (with_worker) feature_list_.push_back({LV2_WORKER__schedule, &schedule_});
    // The addresses are taken once the list is complete, so no later push_back can move an entry
    // already pointed to. LV2 wants the array to end with a null pointer.
    for (const LV2_Feature& f : feature_list_) features_.push_back(&f);
    features_.push_back(nullptr);

    instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
    if (!instance_) throw std::runtime_error("the plugin did not instantiate");
    worker_ = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

    LilvNode* control_class = lilv_new_uri(world_, LV2_CORE__ControlPort);
    LilvNode* audio_class = lilv_new_uri(world_, LV2_CORE__AudioPort);
    LilvNode* atom_class = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    LilvNode* input_class = lilv_new_uri(world_, LV2_CORE__InputPort);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    // Sized once for every port, because the plugin keeps the addresses connected below; resizing
    // it later could leave the plugin with stale ones.
    controls_.assign(ports, 0.0f);
    bool left_done = false;
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        symbols_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = i;
        if (lilv_port_is_a(plugin_, port, control_class)) {
            LilvNode* def = nullptr;
            lilv_port_get_range(plugin_, port, &def, nullptr, nullptr);
            // A control starts at the default the plugin declares, or at 0 if it declares none.
            controls_[i] = def ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
            lilv_instance_connect_port(instance_, i, &controls_[i]);
        } else if (lilv_port_is_a(plugin_, port, audio_class)) {
            (left_done ? right_port_ : left_port_) = i;
            // The audio ports are told apart by order alone: the first by index is the left, the
            // next one the right.
            left_done = true;
        } else if (lilv_port_is_a(plugin_, port, atom_class)) {
            if (lilv_port_is_a(plugin_, port, input_class)) {
                control_port_ = i;
                lilv_instance_connect_port(instance_, i, control_in_.data());
            } else {
                notify_port_ = i;
                lilv_instance_connect_port(instance_, i, notify_out_.data());
            }
        }
    }
    lilv_instance_connect_port(instance_, left_port_, left_.data());
    lilv_instance_connect_port(instance_, right_port_, right_.data());
    lilv_node_free(control_class);
    lilv_node_free(audio_class);
    lilv_node_free(atom_class);
    lilv_node_free(input_class);

    lv2_atom_forge_init(&forge_, &map_);
    lv2_atom_forge_set_buffer(&forge_, control_in_.data(), control_in_.size());
    // The sequence is left open. The forge updates its size with each event written, so it can be
    // read at any time without being closed first.
    lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
    if (!worker_) throw std::runtime_error("the plugin has no worker interface");
    // The thread uses worker_ and instance_, so it starts only once both are known to exist.
    if (with_worker) worker_thread_ = std::thread([this] { work_loop(); });
    lilv_instance_activate(instance_);
}

PluginHost::~PluginHost() {
    // The thread is joined before the instance is freed, since work() may still be running in it.
    // Requests not yet begun are dropped.
    if (worker_thread_.joinable()) {
        {
            std::lock_guard lock(work_mutex_);
            quit_ = true;
            work_wake_.notify_one();
        }
        worker_thread_.join();
    }
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
    lilv_world_free(world_);
}

void PluginHost::work_loop() {
    std::unique_lock lock(work_mutex_);
    for (;;) {
        work_wake_.wait(lock, [&] { return quit_ || requests_.count > 0; });
        if (quit_) return;
        Message m;
        requests_.pop(m);
        // Set before the lock is released: the queue may now be empty though its last message is
        // still being worked on, and settle() must not return yet.
        working_ = true;
        lock.unlock();
        // Called without the lock, because respond() takes the same mutex, and so that schedule()
        // need not wait for the work to finish.
        worker_->work(lilv_instance_get_handle(instance_), respond, this, m.size, m.data.data());
        lock.lock();
        working_ = false;
        work_idle_.notify_all();
    }
}

// Answers may still be queued when this returns; they reach the plugin in the next cycle().
// Without a worker thread nothing is ever requested and it returns at once.
void PluginHost::settle() {
    std::unique_lock lock(work_mutex_);
    work_idle_.wait(lock, [&] { return requests_.count == 0 && !working_; });
}

// The reference is to the very float the plugin's port is connected to, so a value written here is
// what the next cycle reads.
float& PluginHost::control(std::string_view symbol) {
    const auto it = symbols_.find(symbol);
    if (it == symbols_.end()) throw std::runtime_error("no port " + std::string(symbol));
    return controls_[it->second];
}

// Appends a transport event at frame `at` of the next cycle. Events are stored in the order of the
// calls, and a sequence must run forward in time, so calls to this and load() go in ascending
// `at`.
void PluginHost::position(std::int64_t frame, double speed, std::uint32_t at) {
    const LV2_URID position = map_.map(this, LV2_TIME__Position);
    const LV2_URID frame_key = map_.map(this, LV2_TIME__frame);
    const LV2_URID speed_key = map_.map(this, LV2_TIME__speed);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, at);
    lv2_atom_forge_object(&forge_, &object, 0, position);
    lv2_atom_forge_key(&forge_, frame_key);
    lv2_atom_forge_long(&forge_, frame);
    lv2_atom_forge_key(&forge_, speed_key);
    lv2_atom_forge_float(&forge_, static_cast<float>(speed));
    lv2_atom_forge_pop(&forge_, &object);
}

// Sends the path as a patch:Set message, the LV2 way to set a property that is not a control port.
// The plugin sees it in the next cycle.
void PluginHost::load(const std::string& path, std::uint32_t at) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, at);
    lv2_atom_forge_object(&forge_, &object, 0, map_.map(this, LV2_PATCH__Set));
    lv2_atom_forge_key(&forge_, map_.map(this, LV2_PATCH__property));
    lv2_atom_forge_urid(&forge_, map_.map(this, "https://quorvane.org/lv2/quorvane#patch_file"));
    lv2_atom_forge_key(&forge_, map_.map(this, LV2_PATCH__value));
    lv2_atom_forge_path(&forge_, path.c_str(), static_cast<std::uint32_t>(path.size()));
    lv2_atom_forge_pop(&forge_, &object);
}

void PluginHost::cycle(std::uint32_t frames, std::vector<float>& left, std::vector<float>& right) {
    if (frames > max_frames) throw std::runtime_error("cycle too long");
    auto* notify = reinterpret_cast<LV2_Atom*>(notify_out_.data());
    notify->type = 0;
    // An output atom port tells the plugin its room through the size field: 65536 bytes less the 8
    // of the header, 65528. The plugin may overwrite it, so it is set anew each cycle.
    notify->size = static_cast<std::uint32_t>(notify_out_.size() - sizeof(LV2_Atom));
    // Answers are moved to the stack first, so the lock is not held while the plugin handles them;
    // a work_response() that schedules more work would otherwise block on the same mutex.
    std::array<Message, Queue::capacity> answers;
    std::size_t answer_count = 0;
    {
        // Counting and timing cover just what a host does in its audio thread: the run, the
        // answers and end_run. The appends to left and right, which may allocate, come after this
        // scope.
        std::optional<CountAllocations> count;
        if (count_allocations) count.emplace();
        const auto started = std::chrono::steady_clock::now();
        lilv_instance_run(instance_, frames);
        {
            std::lock_guard lock(work_mutex_);
            while (responses_.pop(answers[answer_count])) ++answer_count;
        }
        for (std::size_t i = 0; i < answer_count; ++i)
            worker_->work_response(lilv_instance_get_handle(instance_), answers[i].size,
                                   answers[i].data.data());
        if (with_worker_ && worker_->end_run)
            worker_->end_run(lilv_instance_get_handle(instance_));
        last_cycle_time = std::chrono::steady_clock::now() - started;
    }
    left.insert(left.end(), left_.begin(), left_.begin() + frames);
    right.insert(right.end(), right_.begin(), right_.begin() + frames);
    // Setting the buffer again also forgets the open sequence, so events already delivered are not
    // sent twice.
    lv2_atom_forge_set_buffer(&forge_, control_in_.data(), control_in_.size());
    lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
}

namespace {

const void* port_value(const char* symbol, void* user_data, std::uint32_t* size,
                       std::uint32_t* type) {
    auto& host = *static_cast<PluginHost*>(user_data);
    *size = sizeof(float);
    *type = host.float_type();
    // lilv calls this from C code, which an exception must not cross, so an unknown symbol is
    // answered with null and size 0.
    try {
        return &host.control(symbol);
    } catch (const std::exception&) {
        *size = 0;
        return nullptr;
    }
}

void set_port_value(const char* symbol, void* user_data, const void* value, std::uint32_t size,
                    std::uint32_t) {
    auto& host = *static_cast<PluginHost*>(user_data);
    // A value that is not the size of a float is ignored, and the control keeps what it had.
    if (size == sizeof(float)) std::memcpy(&host.control(symbol), value, sizeof(float));
}

}  // namespace

LV2_URID PluginHost::float_type() { return map_.map(this, LV2_ATOM__Float); }

std::string PluginHost::save_state() {
    LilvState* state = lilv_state_new_from_instance(
        plugin_, instance_, &map_, nullptr, nullptr, nullptr, nullptr, port_value, this,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    // lilv needs a URI to write a state as text, and a fixed one will do here. If no text comes
    // back, the result is an empty string.
    char* text = lilv_state_to_string(world_, &map_, &unmap_, state, "urn:quorvane:test-state",
                                      nullptr);
    std::string out(text ? text : "");
    lilv_free(text);
    lilv_state_free(state);
    return out;
}

void PluginHost::restore_state(const std::string& text) {
    LilvState* state = lilv_state_new_from_string(world_, &map_, text.c_str());
    if (!state) throw std::runtime_error("the state text did not read");
    // Restores both halves of the state: port values go through set_port_value into controls_, the
    // rest to the plugin's own restore.
    lilv_state_restore(state, instance_, set_port_value, this, 0, features_.data());
    lilv_state_free(state);
}

std::vector<std::string> PluginHost::log_lines() const {
    // The plugin may log from the worker thread too, so a copy is made under the lock.
    std::lock_guard lock(log_mutex_);
    return log_lines_;
}

}  // namespace quorvane::test
