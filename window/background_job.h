#pragma once
// BackgroundJob: the one owner of work that runs beside the window (the scan, the
// clean, the Trash measure). It runs one body at a time on a thread of its own and
// brings what the body sends to the window's thread.
//
// Who holds one: the Files page (the walk), the Clean page (the clean) and the
// window (the Trash measure). The pages reach the window only through their hosts
// (FilesPageHost, CleanPageHost); a close stops all three jobs, waiting for each,
// before the close sequence runs.
//
// Threads
// - The constructor, Start, RequestStop, Stop, Wait, Active and the destructor run
//   on the window's thread: the thread of the receiver given to the constructor.
// - The body runs on the worker thread. It reads only what it was given (copies, or
//   data nothing else touches until it ends: see the lent rows below) and reaches
//   the window only through its Channel: running() to test, Post() to send.
// - Deliveries (what the body posts, then the end delivery it returns) run on the
//   window's thread, in the order sent, one per pass of the event loop; Wait runs
//   the pending ones at once.
//
// When deliveries can no longer arrive
// - Once Stop, a newer Start or the destructor has returned: what the earlier body
//   had sent and what it still sends are dropped, its end delivery included.
// - Once the end delivery has run: the body has returned and its thread is joined.
// - RequestStop only asks: the body winds down at its next test of running(), and
//   its deliveries, the end one included, still arrive.
//
// Stop and Wait
// - Stop clears running(), waits until the body has returned and drops all it sent
//   that has not run. Afterwards Active() is false and nothing of that body runs.
// - Wait waits until the body has returned (without asking it to stop), then runs
//   what is still pending, in order, the end delivery last. Afterwards Active() is
//   false. Not from inside a delivery of the same job.
//
// Lifetimes
// - The receiver outlives the job; the job outlives its body, so a delivery may use
//   the receiver and the job's owner freely. An owner that is destroyed while its
//   job runs destroys the job, which is Stop: the destructor waits for the body
//   however long its current step takes (a body that never tests running() runs to
//   its end) and nothing it sent runs afterwards. A body that reads its owner's
//   members by reference needs the job declared after them, so that it has ended
//   before they go; the bodies here read only copies.
// - An exception that leaves the body ends the job all the same: its text goes to
//   the program's error box (ShowError) as the end delivery.
//
// The rows the clean borrows (FoundFilesModel::Lend and Restore)
// - Clean Now! takes every row of the found-files model on the window's thread
//   (Lend) into a FoundRows that the Clean page and the clean's body share. From
//   then until the body has returned, only the worker touches them. Meanwhile the
//   model keeps its length but shows no text, takes no tick, and ignores Append and
//   Clear; Scan Now! is refused.
// - They go back on the window's thread, once, by Restore: in the clean's end
//   delivery, or, when the clean is stopped (the window closing), by the Clean page
//   right after Stop has returned, the worker gone. The rows disposed of are gone;
//   the rest keep their order, ticks and marks.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class BackgroundJob {
public:
    using Delivery = std::function<void()>;

    // What the body holds on the worker thread.
    class Channel {
    public:
        // Cleared by RequestStop and Stop; the body tests it where it may end early.
        const std::atomic<bool>& running() const;
        // Sends `delivery` to the window's thread. Never blocks; dropped once the job
        // has been stopped or started again.
        void Post(Delivery delivery) const;

    private:
        friend class BackgroundJob;
        struct Shared;
        Channel(std::shared_ptr<Shared> shared, uint64_t generation)
            : shared_(std::move(shared)), generation_(generation) {}
        std::shared_ptr<Shared> shared_;
        uint64_t generation_;
    };
    // Runs on the worker thread; returns the delivery that ends the job (may be empty).
    using Body = std::function<Delivery(Channel& channel)>;

    // Deliveries run on `receiver`'s thread.
    explicit BackgroundJob(QObject* receiver);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Stops the job that runs (as Stop does), then runs `body` on a new worker thread.
    void Start(Body body);
    // From Start until the end delivery runs, or until Stop.
    bool Active() const { return active_; }
    void RequestStop();
    void Stop();
    void Wait();

private:
    void Ended();

    std::shared_ptr<Channel::Shared> shared_;
    std::thread thread_;
    bool active_ = false;
};
