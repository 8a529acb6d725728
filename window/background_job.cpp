#include "window/background_job.h"

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "window/message_box.h"

// What the job and its body's channel share; it outlives both, since queued
// calls still on their way hold it too.
struct BackgroundJob::Channel::Shared {
    explicit Shared(QObject* r) : receiver(r) {}

    // Runs the oldest pending delivery; false when there is none.
    bool RunOldest() {
        Delivery next;
        {
            std::lock_guard lock(mutex);
            if (pending.empty()) return false;
            next = std::move(pending.front());
            pending.pop_front();
        }
        next();
        return true;
    }

    QObject* const receiver;
    std::atomic<bool> running{false};
    std::mutex mutex;
    uint64_t generation = 0;       // raised by Stop: a body of an older one sends into nothing
    std::deque<Delivery> pending;  // all of the current generation, oldest first
};

const std::atomic<bool>& BackgroundJob::Channel::running() const { return shared_->running; }

void BackgroundJob::Channel::Post(Delivery delivery) const {
    {
        std::lock_guard lock(shared_->mutex);
        if (generation_ != shared_->generation) return;
        shared_->pending.push_back(std::move(delivery));
    }
    // One queued call per delivery, each running the oldest: the window serves its
    // other events between two of them. A call that finds nothing (dropped, or run
    // by Wait) does nothing. The receiver is alive: Stop waits for this body.
    QMetaObject::invokeMethod(
        shared_->receiver, [shared = shared_] { shared->RunOldest(); }, Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(QObject* receiver) : shared_(std::make_shared<Channel::Shared>(receiver)) {}

BackgroundJob::~BackgroundJob() { Stop(); }

void BackgroundJob::Start(Body body) {
    Stop();
    uint64_t generation;
    {
        std::lock_guard lock(shared_->mutex);
        generation = shared_->generation;
    }
    shared_->running = true;
    thread_ = std::thread([this, channel = Channel(shared_, generation), body = std::move(body)]() mutable {
        Delivery end;
        try {
            end = body(channel);
        } catch (const std::exception& e) {
            end = [text = std::string(e.what())] { tarnwell::ui::ShowError(text); };
        } catch (...) {
            end = [] { tarnwell::ui::ShowError(QStringLiteral("Unexpected error")); };
        }
        // `this` is used only if the job is neither stopped nor destroyed by then.
        channel.Post([this, end = std::move(end)] {
            Ended();
            if (end) end();
        });
    });
    active_ = true;
}

void BackgroundJob::Ended() {
    if (thread_.joinable()) thread_.join();  // it has sent its last and is returning
    active_ = false;
}

void BackgroundJob::RequestStop() { shared_->running = false; }

void BackgroundJob::Stop() {
    std::deque<Delivery> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        dropped.swap(shared_->pending);
    }
    shared_->running = false;
    if (thread_.joinable()) thread_.join();
    active_ = false;
}

void BackgroundJob::Wait() {
    if (thread_.joinable()) thread_.join();
    while (active_ && shared_->RunOldest()) {
    }
}
