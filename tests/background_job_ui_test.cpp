// The worker owner: deliveries come in order on the window's thread, nothing of a
// stopped, restarted or destroyed job arrives afterwards, Wait runs what is
// pending at once, and an exception that leaves a body reaches the error box.
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "window/background_job.h"
#include "window/message_box.h"

namespace {

// Spins without serving events, so that deliveries stay queued.
void Until(const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

class BackgroundJobTest : public QObject {
    Q_OBJECT

    std::vector<std::string> got;
    std::vector<QString> boxes;

    // Records `word` on the window's thread.
    BackgroundJob::Delivery Say(std::string word) {
        return [this, word, window = std::this_thread::get_id()] {
            got.push_back(std::this_thread::get_id() == window ? word : word + " on the worker");
        };
    }

private slots:
    void init() {
        got.clear();
        boxes.clear();
        tarnwell::ui::SetMessageBoxHook(
            [this](QMessageBox::Icon, const QString&, const QString& text) { boxes.push_back(text); });
    }

    void deliveriesComeInOrderEndLast() {
        QObject receiver;
        BackgroundJob job(&receiver);
        job.Start([this, a = Say("a"), b = Say("b"), end = Say("end")](BackgroundJob::Channel& channel) {
            channel.Post(a);
            channel.Post(b);
            return end;
        });
        QVERIFY(job.Active());
        QTRY_VERIFY(!job.Active());
        QCOMPARE(got, (std::vector<std::string>{"a", "b", "end"}));
    }

    // Once Stop, a newer Start or the destructor has returned, nothing the old body
    // sent arrives: neither what was queued nor what it sends while winding down.
    void nothingArrivesAfterStop_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("stop") << 0;
        QTest::newRow("newer start") << 1;
        QTest::newRow("destroyed") << 2;
    }
    void nothingArrivesAfterStop() {
        QFETCH(int, how);
        QObject receiver;
        auto job = std::make_unique<BackgroundJob>(&receiver);
        std::atomic<bool> posted{false};
        job->Start([&, queued = Say("queued"), late = Say("late"), end = Say("end")](BackgroundJob::Channel& channel) {
            channel.Post(queued);
            posted = true;
            while (channel.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            channel.Post(late);
            return end;
        });
        Until(posted);
        if (how == 0) job->Stop();
        if (how == 1) job->Start([end = Say("new end")](BackgroundJob::Channel&) { return end; });
        if (how == 2) job.reset();
        if (job && how == 0) QVERIFY(!job->Active());
        QTest::qWait(20);
        QCOMPARE(got, how == 1 ? std::vector<std::string>{"new end"} : std::vector<std::string>{});
    }

    // RequestStop only asks: what the body sends as it winds down still comes.
    void requestStopKeepsDeliveries() {
        QObject receiver;
        BackgroundJob job(&receiver);
        job.Start([after = Say("after"), end = Say("end")](BackgroundJob::Channel& channel) {
            while (channel.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            channel.Post(after);
            return end;
        });
        job.RequestStop();
        QTRY_VERIFY(!job.Active());
        QCOMPARE(got, (std::vector<std::string>{"after", "end"}));
    }

    // Wait runs what is pending at once, in order, and nothing runs twice.
    void waitRunsPendingAtOnce() {
        QObject receiver;
        BackgroundJob job(&receiver);
        job.Start([a = Say("a"), end = Say("end")](BackgroundJob::Channel& channel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            channel.Post(a);
            return end;
        });
        job.Wait();
        QVERIFY(!job.Active());
        QCOMPARE(got, (std::vector<std::string>{"a", "end"}));
        QTest::qWait(20);
        QCOMPARE(got.size(), size_t(2));
        job.Wait();  // nothing under way: returns at once
    }

    void exceptionReachesTheErrorBox() {
        QObject receiver;
        BackgroundJob job(&receiver);
        job.Start([a = Say("a")](BackgroundJob::Channel& channel) -> BackgroundJob::Delivery {
            channel.Post(a);
            throw tarnwell::Error("The disk went away");
        });
        QTRY_VERIFY(!job.Active());
        QCOMPARE(got, std::vector<std::string>{"a"});
        QCOMPARE(boxes, std::vector<QString>{"The disk went away."});
    }
};

QTEST_MAIN(BackgroundJobTest)
#include "background_job_ui_test.moc"
