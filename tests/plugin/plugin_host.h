#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::test {

// A host for the plugin through lilv, as a DAW runs it: the bundle found on LV2_PATH, the URID
// map, a log that keeps each line, and (unless left out, as an offline host leaves it) a worker
// with a thread of its own whose answers reach the plugin after its cycle. Ports and the atom
// input are the host's buffers; nothing on the cycle's own path allocates.
class PluginHost {
public:
    explicit PluginHost(double rate, bool with_worker = true);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The control port of that symbol.
    float& control(std::string_view symbol);

    // Events for the next cycle, at frame `at` of it: the transport's position, the patch file.
    void position(std::int64_t frame, double speed, std::uint32_t at = 0);
    void load(const std::string& path, std::uint32_t at = 0);

    // One cycle of `frames` frames (up to max_frames): run, then the worker's answers and
    // end_run, as a host's audio thread does. The outputs are appended to left and right.
    void cycle(std::uint32_t frames, std::vector<float>& left, std::vector<float>& right);
    static constexpr std::uint32_t max_frames = 8192;

    // Waits until the worker has nothing left to do (not a time: until its queue is empty and
    // what it was doing is answered).
    void settle();

    // The plugin's state with the port values, as a session saves it, and back into this
    // instance (which must not be running a cycle).
    std::string save_state();
    void restore_state(const std::string& text);

    std::vector<std::string> log_lines() const;
    double rate() const { return rate_; }
    LV2_URID float_type();

    // Whether the plugin's calls on the audio thread count their allocations.
    bool count_allocations = false;
    // How long the plugin's calls of the last cycle took (run, the worker's answers, end_run).
    std::chrono::nanoseconds last_cycle_time{};

private:
    struct Message {
        std::uint32_t size = 0;
        std::array<std::byte, 64> data{};
    };
    struct Queue {
        static constexpr std::size_t capacity = 256;
        std::array<Message, capacity> items;
        std::size_t first = 0, count = 0;
        bool push(std::uint32_t size, const void* data);
        bool pop(Message& out);
    };

    static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmap_uri(LV2_URID_Map_Handle handle, LV2_URID urid);
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                      const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                     const void* data);
    static int log_printf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...);
    static int log_vprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap);
    void work_loop();

    double rate_;
    bool with_worker_;
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;

    mutable std::mutex map_mutex_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{this, map_uri};
    LV2_URID_Unmap unmap_{this, unmap_uri};
    LV2_Worker_Schedule schedule_{this, schedule};
    LV2_Log_Log log_{this, log_printf, log_vprintf};
    std::vector<LV2_Feature> feature_list_;
    std::vector<const LV2_Feature*> features_;

    std::vector<float> controls_;
    std::map<std::string, std::uint32_t, std::less<>> symbols_;
    std::vector<float> left_, right_;
    std::vector<std::uint8_t> control_in_, notify_out_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    std::uint32_t control_port_ = 0, notify_port_ = 0, left_port_ = 0, right_port_ = 0;

    std::mutex work_mutex_;
    std::condition_variable work_wake_, work_idle_;
    Queue requests_, responses_;
    bool working_ = false;
    bool quit_ = false;
    std::thread worker_thread_;

    mutable std::mutex log_mutex_;
    std::vector<std::string> log_lines_;
};

}  // namespace quorvane::test
