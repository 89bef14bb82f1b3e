#include "engine_core.h"

#include <chrono>

namespace engine {

// While idle the worker keeps the current profile in step with the foreground window; a new
// job or the stop request wakes it at once.
void worker_main(std::shared_ptr<Run> run) {
    constexpr auto kIdlePause = std::chrono::milliseconds(50);
    while (!run->stop_request.load()) {
        engine_job* job = pop_job(*run);
        if (!job) {
            follow_foreground(*run);
            std::unique_lock<std::mutex> g(run->queue_lock);
            run->queue_changed.wait_for(g, kIdlePause,
                                        [&] { return run->head || run->stop_request.load(); });
            continue;
        }
        execute_job(*run, *job);
        free_job(job);
    }
}

void execute_job(Run&, const engine_job&) {}

} // namespace engine
