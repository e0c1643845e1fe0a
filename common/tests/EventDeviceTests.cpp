#include "common/DeviceHelper.h"
#include "common/EventDevice.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Common::DeviceHelper;
using Common::DeviceItemInfo;
using Common::EventDevice;
namespace Result = Base::Result;

namespace {

// Generous: a hang fails the test, slowness never does.
constexpr auto kHangLimit = std::chrono::seconds(60);

// Runs work on a thread of its own. A thread that has not finished by the
// limit is left running (it blocks on a device that is then never freed), so
// the test reports the hang instead of blocking the run.
class Worker {
public:
    explicit Worker(std::function<void()> work)
    {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
        finished_ = task->get_future();
        std::thread([task] { (*task)(); }).detach();
    }

    bool FinishesInTime() { return finished_.wait_for(kHangLimit) == std::future_status::ready; }

private:
    std::future<void> finished_;
};

constexpr std::uint32_t kExtractionMask =
    EventDevice::RequestCreate | EventDevice::RequestClose | EventDevice::RequestWrite;

} // namespace

TEST(EventDevice, ProducerAndConsumerExchangeRequestsThroughTheTable)
{
    // Kept alive past a hang: a blocked thread must not wait on freed events.
    auto* device = new EventDevice;
    const DeviceHelper producer(*device->GetCallbackTable());

    struct ProducerSaw {
        std::uint32_t createHandle = 0;
        Base::ResultWord createResult = 0;
        std::uint32_t written = 0;
        Base::ResultWord writeResult = 0;
        Base::ResultWord readResult = 0;
        std::uint32_t readCount = 0;
        std::uint64_t seekPosition = 0;
        DeviceItemInfo info;
        Base::ResultWord closeResult = 0;
    } saw;

    Worker plugin([&] {
        const std::uint32_t item = 7;
        saw.createResult = producer.Create(L"docs\\a.txt", 0, &saw.createHandle, &item);
        saw.writeResult = producer.Write(saw.createHandle, "hello", 5, &saw.written);
        char buffer[16] = {};
        saw.readCount = 0xDEAD;
        saw.readResult = producer.Read(saw.createHandle, buffer, sizeof buffer, &saw.readCount);
        producer.Seek(saw.createHandle, 1234, Common::DeviceSeekBegin, &saw.seekPosition);
        producer.GetItemInfo(saw.createHandle, &saw.info);
        saw.closeResult = producer.Close(saw.createHandle);
        producer.Close(0xFFFFFFFF);  // end of the entries
    });

    std::vector<std::uint32_t> codes;
    std::vector<std::uint32_t> closed;
    std::string data;
    Worker engine([&] {
        for (;;) {
            const std::uint32_t code = device->NextRequest(kExtractionMask);
            codes.push_back(code);
            if (auto* create = device->GetCreateRequest()) {
                EXPECT_STREQ(create->name, L"docs\\a.txt");
                EXPECT_EQ(create->folderFlag, 0u);
                EXPECT_EQ(create->item, 7u);
                create->handle = 42;
            } else if (auto* write = device->GetWriteRequest()) {
                EXPECT_EQ(write->handle, 42u);
                data.append(static_cast<const char*>(write->data), write->count);
                write->done = write->count;
            } else if (auto* close = device->GetCloseRequest()) {
                closed.push_back(close->handle);
                if (close->handle == 0xFFFFFFFF)
                    break;
            } else {
                ADD_FAILURE() << "request " << code << " outside the mask was handed out";
                break;
            }
        }
        device->NextRequest(0);
    });

    ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung";
    ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung";

    EXPECT_EQ(codes, (std::vector<std::uint32_t>{2, 16, 4, 4}));
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{42, 0xFFFFFFFF}));
    EXPECT_EQ(data, "hello");
    EXPECT_EQ(saw.createResult, Result::Success);
    EXPECT_EQ(saw.createHandle, 42u);
    EXPECT_EQ(saw.writeResult, Result::Success);
    EXPECT_EQ(saw.written, 5u);
    EXPECT_EQ(saw.closeResult, Result::Success);
    // Outside the mask the device completed the requests with their presets.
    EXPECT_EQ(saw.readResult, Result::Success);
    EXPECT_EQ(saw.readCount, 16u);
    EXPECT_EQ(saw.seekPosition, 1234u);
    EXPECT_EQ(saw.info.mask, 0xFFFFFFFFu);
    EXPECT_EQ(saw.info.attributes, 0x90u);
    EXPECT_EQ(saw.info.creationTime, 0);
    EXPECT_EQ(saw.info.lastAccessTime, 0);
    delete device;
}

TEST(EventDevice, ConsumerAnswersReachTheProducer)
{
    auto* device = new EventDevice;
    const DeviceHelper producer(*device->GetCallbackTable());
    Base::ResultWord createResult = 0;
    std::uint32_t handle = 0;
    Base::ResultWord writeResult = 0;
    std::uint32_t written = 0;

    Worker plugin([&] {
        const std::uint32_t item = 1;
        createResult = producer.Create(L"locked.txt", 0, &handle, &item);
        writeResult = producer.Write(handle, "abcd", 4, &written);
        producer.Close(0xFFFFFFFF);
    });
    Worker engine([&] {
        device->NextRequest(kExtractionMask);
        device->GetCreateRequest()->result = Result::AccessDenied;
        device->GetCreateRequest()->handle = 5;
        device->NextRequest(kExtractionMask);
        device->GetWriteRequest()->done = 3;  // a short write, as a full disk gives
        device->GetWriteRequest()->result = Result::DiskFull;
        device->NextRequest(kExtractionMask);
        device->NextRequest(0);
    });
    ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung";
    ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung";
    EXPECT_EQ(createResult, Result::AccessDenied);
    EXPECT_EQ(handle, 5u);
    EXPECT_EQ(writeResult, Result::DiskFull);
    EXPECT_EQ(written, 3u);
    delete device;
}

TEST(EventDevice, StoppedDeviceAnswersAtOnce)
{
    auto* device = new EventDevice;
    ASSERT_EQ(device->NextRequest(0), 0u);
    EXPECT_TRUE(device->IsStopped());

    struct Answers {
        Base::ResultWord open = 1, create = 1, write = 0, read = 0, seek = 0, close = 0;
        std::uint32_t openHandle = 0, createHandle = 1, written = 0, readCount = 0;
        std::uint64_t position = 0;
    } got;
    Worker plugin([&] {
        const DeviceHelper producer(*device->GetCallbackTable());
        const std::uint32_t item = 3;
        char buffer[8];
        got.open = producer.Open(0, 1, &got.openHandle);
        got.create = producer.Create(L"x", 0, &got.createHandle, &item);
        got.write = producer.Write(0, "abc", 3, &got.written);
        got.read = producer.Read(0, buffer, 8, &got.readCount);
        got.seek = producer.Seek(0, 99, 0, &got.position);
        got.close = producer.Close(0);
    });
    ASSERT_TRUE(plugin.FinishesInTime()) << "a producer waited on a stopped device";
    EXPECT_EQ(got.open, 0u);
    EXPECT_EQ(got.openHandle, 0xFFFFFFFFu);
    EXPECT_EQ(got.create, 0u);
    EXPECT_EQ(got.createHandle, 0u);
    EXPECT_EQ(got.write, Result::Success);
    EXPECT_EQ(got.written, 3u);
    EXPECT_EQ(got.read, Result::Success);
    EXPECT_EQ(got.readCount, 8u);
    EXPECT_EQ(got.seek, Result::Success);
    EXPECT_EQ(got.position, 99u);
    EXPECT_EQ(got.close, Result::Success);
    // The consumer does not wait either.
    EXPECT_EQ(device->NextRequest(kExtractionMask), 0u);
    delete device;
}

TEST(EventDevice, StopReleasesAProducerWaitingOnARequestNotTakenYet)
{
    // Whether the open is posted before or after the stop, the producer is
    // released and sees the stopped answer, never a made-up handle.
    for (int round = 0; round < 20; ++round) {
        auto* device = new EventDevice;
        Base::ResultWord result = 1;
        std::uint32_t handle = 0;
        Worker plugin([&] {
            result = DeviceHelper(*device->GetCallbackTable()).Open(2, 1, &handle);
        });
        if (round % 2)
            std::this_thread::yield();
        device->NextRequest(0);
        ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung in round " << round;
        EXPECT_EQ(result, 0u) << "round " << round;
        EXPECT_EQ(handle, 0xFFFFFFFFu) << "round " << round;
        delete device;
    }
}

TEST(EventDevice, ConsumerStoppingMidwayLetsTheProducerRunToItsEnd)
{
    auto* device = new EventDevice;
    std::vector<Base::ResultWord> results;
    std::uint32_t firstHandle = 0;
    Worker plugin([&] {
        const DeviceHelper producer(*device->GetCallbackTable());
        for (std::uint32_t item = 0; item < 5; ++item) {
            std::uint32_t handle = 0xAAAA;
            results.push_back(producer.Create(L"entry", 0, &handle, &item));
            if (item == 0)
                firstHandle = handle;
            results.push_back(producer.Write(handle, "data", 4, nullptr));
            results.push_back(producer.Close(handle));
        }
    });
    Worker engine([&] {
        ASSERT_EQ(device->NextRequest(kExtractionMask), EventDevice::RequestCreate);
        device->GetCreateRequest()->handle = 11;
        device->NextRequest(0);  // the user cancelled
    });
    ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung";
    ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung after the stop";
    ASSERT_EQ(results.size(), 15u);
    // The create that was handed out keeps the consumer's answer.
    EXPECT_EQ(results[0], Result::Success);
    EXPECT_EQ(firstHandle, 11u);
    // Later creates fail, writes and closes pass.
    for (std::size_t i = 3; i < results.size(); i += 3) {
        EXPECT_EQ(results[i], 0u) << "create " << i / 3;
        EXPECT_EQ(results[i + 1], Result::Success);
        EXPECT_EQ(results[i + 2], Result::Success);
    }
    delete device;
}

TEST(EventDevice, ConsumerSeesTheProducerThreadEndWithoutItsFinalClose)
{
    // A plug-in thread that ends (or dies) half-way must not leave the engine
    // thread waiting for a request that never comes.
    auto* device = new EventDevice;
    std::thread plugin([device] {
        const DeviceHelper producer(*device->GetCallbackTable());
        std::uint32_t handle = 0;
        const std::uint32_t item = 0;
        producer.Create(L"entry", 0, &handle, &item);
        producer.Write(handle, "data", 4, nullptr);
        // ... and the thread ends here, without closing the entry.
    });
    std::uint32_t codes[3] = {};
    Worker engine([&] {
        for (std::uint32_t& code : codes)
            code = device->NextRequest(kExtractionMask);
    });
    ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung after the producer thread ended";
    plugin.join();
    EXPECT_EQ(codes[0], EventDevice::RequestCreate);
    EXPECT_EQ(codes[1], EventDevice::RequestWrite);
    EXPECT_EQ(codes[2], 0u);
    EXPECT_EQ(device->GetEndAnswer(), EventDevice::ProducerEnded);
    EXPECT_FALSE(Base::IsSuccess(device->GetEndAnswer()));
    EXPECT_TRUE(device->IsStopped());
    EXPECT_EQ(device->NextRequest(kExtractionMask), 0u);
    delete device;
}

TEST(EventDevice, StopFromEitherSideReleasesTheOther)
{
    // The producer's stop releases a consumer already waiting, before any
    // request and after one; later producer calls answer at once.
    for (const bool afterRequest : {false, true}) {
        SCOPED_TRACE(afterRequest);
        auto* device = new EventDevice;
        std::promise<void> taken;
        std::uint32_t last = 99;
        Worker engine([&] {
            if (afterRequest) {
                EXPECT_EQ(device->NextRequest(kExtractionMask), EventDevice::RequestWrite);
                taken.set_value();
            }
            last = device->NextRequest(kExtractionMask);
        });
        Worker plugin([&] {
            const DeviceHelper producer(*device->GetCallbackTable());
            if (afterRequest) {
                EXPECT_EQ(producer.Write(1, "data", 4, nullptr), Result::Success);
            }
            device->StopProducing();
            std::uint32_t handle = 0;
            EXPECT_EQ(producer.Open(0, 1, &handle), 0u);
        });
        if (afterRequest) {
            ASSERT_EQ(taken.get_future().wait_for(kHangLimit), std::future_status::ready);
        }
        ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung after the producer's stop";
        ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung";
        EXPECT_EQ(last, 0u);
        EXPECT_EQ(device->GetEndAnswer(), Result::Cancelled);
        delete device;
    }
    // The consumer's own stop leaves a plain success as the end answer.
    EventDevice device;
    EXPECT_EQ(device.NextRequest(0), 0u);
    EXPECT_EQ(device.GetEndAnswer(), Result::Success);
}

TEST(EventDevice, RequestPostedBeforeTheConsumerAsksIsHandedOut)
{
    // The pause only makes it likely that the create is already pending when
    // the consumer first asks; the outcome must be the same either way.
    auto* device = new EventDevice;
    std::uint32_t handle = 0;
    Worker plugin([&] {
        const std::uint32_t item = 4;
        DeviceHelper(*device->GetCallbackTable()).Create(L"first", 0, &handle, &item);
    });
    ::Sleep(100);
    std::uint32_t code = 0;
    Worker engine([&] {
        code = device->NextRequest(kExtractionMask);
        if (auto* create = device->GetCreateRequest())
            create->handle = 9;
        device->NextRequest(0);
    });
    ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung";
    ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung";
    EXPECT_EQ(code, EventDevice::RequestCreate);
    EXPECT_EQ(handle, 9u);
    delete device;
}

namespace {

// One round of the random exchange below: what the producer asks, in order,
// how its side ends, and after how many handed-out requests the consumer
// stops (past the last one it never does).
struct ExchangePlan
{
    struct Call
    {
        std::uint32_t code = 0;
        std::uint32_t count = 0; // bytes of a write or a read
    };
    enum class End { FinalClose, ProducerStop, ThreadEnds };

    std::vector<Call> calls;
    End end = End::FinalClose;
    std::size_t consumerStop = 0;

    std::size_t HandedOutCount() const
    {
        std::size_t count = 0;
        for (const Call& call : calls)
            count += (call.code & kExtractionMask) ? 1 : 0;
        return count + (end == End::FinalClose ? 1 : 0);
    }
};

ExchangePlan MakePlan(std::mt19937& random)
{
    ExchangePlan plan;
    const std::uint32_t codes[] = {EventDevice::RequestCreate, EventDevice::RequestWrite, EventDevice::RequestWrite,
                                   EventDevice::RequestWrite,  EventDevice::RequestClose, EventDevice::RequestRead,
                                   EventDevice::RequestSeek};
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) {
        ExchangePlan::Call call{codes[random() % std::size(codes)], 0};
        // Mostly small chunks, now and then one of up to 256 KiB.
        call.count = random() % 8 == 0 ? random() % (256u << 10) + 1 : random() % 64;
        plan.calls.push_back(call);
    }
    plan.end = static_cast<ExchangePlan::End>(random() % 3);
    // The device watches the thread of the first call: a thread that makes
    // none and ends is not seen.
    if (plan.calls.empty() && plan.end == ExchangePlan::End::ThreadEnds)
        plan.end = ExchangePlan::End::ProducerStop;
    // A consumer that stops does so holding a request, so that its stop
    // comes first whatever the producer's end is.
    const std::size_t handedOut = plan.HandedOutCount();
    plan.consumerStop = handedOut && random() % 2 ? random() % handedOut : handedOut + 1;
    return plan;
}

// One thread that runs the jobs it is given, one at a time.
class TurnThread
{
public:
    TurnThread() : thread_([this] { Loop(); }) {}
    ~TurnThread()
    {
        Run(nullptr);
        thread_.join();
    }

    // Hands a job over; an empty one ends the thread.
    void Run(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        pending_ = true;
        changed_.notify_all();
    }

    // Waits until the job handed over is done.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
    }

private:
    void Loop()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            std::function<void()> job = std::move(job_);
            lock.unlock();
            if (!job)
                return;
            job();
            lock.lock();
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool pending_ = false;
    std::thread thread_;
};

// What a consumer answers for the i-th request it was handed.
std::uint32_t ConsumerHandle(std::size_t i)
{
    return 1000 + static_cast<std::uint32_t>(i);
}
std::uint32_t ConsumerDone(std::uint32_t count)
{
    return count / 2;
}

std::uint32_t Sum(const std::uint8_t* data, std::uint32_t count)
{
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        sum = sum * 31 + data[i];
    return sum;
}

} // namespace

TEST(EventDevice, RandomExchangesHandEveryRequestOverAndEndWithoutAHang)
{
    // Requests of every size meet a consumer that stops at any point, a
    // producer that stops or whose thread simply ends: whatever the order
    // the two threads run in, each request is handed out exactly once, in
    // order, answered by the consumer or with the stopped answer, and
    // neither side is left waiting. The outcome of each round is fixed by
    // its plan alone. The rounds run on one worker of their own, which
    // keeps all they use: a hang fails the test and frees nothing in use.
    Worker rounds([] {
        TurnThread sharedProducer;
        std::mt19937 random(20261218);
        std::vector<std::uint8_t> source(256u << 10);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint8_t>(random());

        for (int round = 0; round < 1000 && !testing::Test::HasFailure(); ++round) {
            const ExchangePlan plan = MakePlan(random);
            auto* device = new EventDevice;
            const std::size_t handedOut = plan.HandedOutCount();
            const bool consumerStops = plan.consumerStop <= handedOut;

            struct Answer
            {
                Base::ResultWord result = 0;
                std::uint32_t output = 0;
            };
            std::vector<Answer> answers(plan.calls.size());
            auto produce = [&] {
                const DeviceHelper helper(*device->GetCallbackTable());
                std::vector<std::uint8_t> readInto(256u << 10);
                for (std::size_t i = 0; i < plan.calls.size(); ++i) {
                    const ExchangePlan::Call& call = plan.calls[i];
                    Answer& answer = answers[i];
                    const std::uint32_t item = static_cast<std::uint32_t>(i);
                    std::uint64_t position = 0;
                    switch (call.code) {
                    case EventDevice::RequestCreate:
                        answer.result = helper.Create(L"entry", 0, &answer.output, &item);
                        break;
                    case EventDevice::RequestWrite:
                        answer.result = helper.Write(item, source.data(), call.count, &answer.output);
                        break;
                    case EventDevice::RequestClose:
                        answer.result = helper.Close(item);
                        break;
                    case EventDevice::RequestRead:
                        answer.result = helper.Read(item, readInto.data(), call.count, &answer.output);
                        break;
                    default:
                        answer.result = helper.Seek(item, call.count, 0, &position);
                        answer.output = static_cast<std::uint32_t>(position);
                        break;
                    }
                }
                if (plan.end == ExchangePlan::End::FinalClose)
                    helper.Close(0xFFFFFFFF);
                else if (plan.end == ExchangePlan::End::ProducerStop)
                    device->StopProducing();
            };
            // A producer whose thread must end gets a thread of its own; the
            // others take turns on one (a thread's start is slow under Wine).
            std::thread ownThread;
            if (plan.end == ExchangePlan::End::ThreadEnds)
                ownThread = std::thread(produce);
            else
                sharedProducer.Run(produce);

            // What the consumer was handed: the call's index in the plan (the
            // final close counts as the one past the last) and the data's sum.
            std::vector<std::pair<std::size_t, std::uint32_t>> seen;
            std::uint32_t last = 99;
            [&] {
                std::size_t expected = 0; // the plan's next call in the mask
                for (;;) {
                    if (seen.size() == plan.consumerStop) {
                        last = device->NextRequest(0);
                        return;
                    }
                    last = device->NextRequest(kExtractionMask);
                    if (last == 0)
                        return;
                    while (expected < plan.calls.size() && !(plan.calls[expected].code & kExtractionMask))
                        ++expected;
                    std::uint32_t sum = 0;
                    if (auto* create = device->GetCreateRequest()) {
                        create->handle = ConsumerHandle(seen.size());
                    } else if (auto* write = device->GetWriteRequest()) {
                        sum = Sum(static_cast<const std::uint8_t*>(write->data), write->count);
                        write->done = ConsumerDone(write->count);
                    } else if (auto* close = device->GetCloseRequest()) {
                        if (close->handle == 0xFFFFFFFF) {
                            seen.emplace_back(plan.calls.size(), 0);
                            last = device->NextRequest(0);
                            return;
                        }
                    }
                    seen.emplace_back(expected++, sum);
                }
            }();
            if (ownThread.joinable())
                ownThread.join();
            else
                sharedProducer.Wait();

            // Handed out: the masked calls in order, up to the consumer's stop.
            std::vector<std::size_t> maskedCalls;
            for (std::size_t i = 0; i < plan.calls.size(); ++i)
                if (plan.calls[i].code & kExtractionMask)
                    maskedCalls.push_back(i);
            if (plan.end == ExchangePlan::End::FinalClose)
                maskedCalls.push_back(plan.calls.size());
            const std::size_t taken = consumerStops ? plan.consumerStop : handedOut;
            ASSERT_EQ(seen.size(), taken) << "round " << round;
            for (std::size_t k = 0; k < taken; ++k) {
                ASSERT_EQ(seen[k].first, maskedCalls[k]) << "round " << round << ", request " << k;
                const std::size_t call = seen[k].first;
                if (call < plan.calls.size() && plan.calls[call].code == EventDevice::RequestWrite) {
                    ASSERT_EQ(seen[k].second, Sum(source.data(), plan.calls[call].count)) << "round " << round;
                }
            }

            // Answered: by the consumer up to its stop, after it as a stopped device answers.
            std::size_t k = 0;
            for (std::size_t i = 0; i < plan.calls.size(); ++i) {
                const ExchangePlan::Call& call = plan.calls[i];
                const Answer& answer = answers[i];
                const bool masked = (call.code & kExtractionMask) != 0;
                const bool answeredByConsumer = masked && k < taken;
                if (masked)
                    ++k;
                SCOPED_TRACE(testing::Message() << "round " << round << ", call " << i);
                switch (call.code) {
                case EventDevice::RequestCreate:
                    EXPECT_EQ(answer.result, answeredByConsumer ? Result::Success : 0u);
                    EXPECT_EQ(answer.output, answeredByConsumer ? ConsumerHandle(k - 1) : 0u);
                    break;
                case EventDevice::RequestWrite: {
                    // The producer's helper calls a short write a failure.
                    const std::uint32_t done = answeredByConsumer ? ConsumerDone(call.count) : call.count;
                    EXPECT_EQ(answer.result, done == call.count ? Result::Success : Result::WriteFailure);
                    EXPECT_EQ(answer.output, done);
                    break;
                }
                case EventDevice::RequestClose:
                    EXPECT_EQ(answer.result, Result::Success);
                    break;
                default:
                    EXPECT_EQ(answer.result, Result::Success);
                    EXPECT_EQ(answer.output, call.count); // the presets: all read, the distance reached
                    break;
                }
            }

            // How it ended, as the side that ended it says.
            EXPECT_EQ(last, 0u) << "round " << round;
            EXPECT_TRUE(device->IsStopped()) << "round " << round;
            const Base::ResultWord endAnswer =
                consumerStops || plan.end == ExchangePlan::End::FinalClose ? Result::Success
                : plan.end == ExchangePlan::End::ProducerStop              ? Result::Cancelled
                                                                           : EventDevice::ProducerEnded;
            ASSERT_EQ(device->GetEndAnswer(), endAnswer) << "round " << round;
            delete device;
        }
    });
    ASSERT_TRUE(rounds.FinishesInTime()) << "a producer or a consumer hung";
}

TEST(EventDevice, ServedRequestsRunOnTheProducersThreadInOrderUntilTheServeStops)
{
    auto* device = new EventDevice;
    std::vector<std::uint32_t> served;
    std::vector<DWORD> servingThreads;
    device->ServeOnProducerThread(EventDevice::RequestCreate | EventDevice::RequestClose, [&](std::uint32_t code) {
        served.push_back(code);
        servingThreads.push_back(::GetCurrentThreadId());
        if (EventDevice::CreateRequest* create = device->GetCreateRequest()) {
            if (create->item == 2)
                return false;  // the consumer's stop, as NextRequest(0)
            create->result = Result::AccessDenied;
            create->handle = 5;
        }
        if (EventDevice::CloseRequest* close = device->GetCloseRequest())
            close->result = close->handle == 5 ? Result::DiskFull : Result::Success;
        return true;
    });
    struct ProducerSaw {
        DWORD thread = 0;
        Base::ResultWord create1 = 0, write = 0, close = 0, create2 = 0, create3 = 1;
        std::uint32_t handle1 = 0, written = 0, handle3 = 1;
    } saw;
    Worker plugin([&] {
        saw.thread = ::GetCurrentThreadId();
        const DeviceHelper producer(*device->GetCallbackTable());
        std::uint32_t item = 1;
        saw.create1 = producer.Create(L"a", 0, &saw.handle1, &item);
        saw.write = producer.Write(saw.handle1, "abcd", 4, &saw.written);
        saw.close = producer.Close(saw.handle1);
        item = 2;
        std::uint32_t handle2 = 0;
        saw.create2 = producer.Create(L"b", 0, &handle2, &item);
        item = 3;
        saw.create3 = producer.Create(L"c", 0, &saw.handle3, &item);
    });
    std::uint32_t waited = 1;
    Worker engine([&] { waited = device->WaitWhileServing(); });
    ASSERT_TRUE(engine.FinishesInTime()) << "consumer hung";
    ASSERT_TRUE(plugin.FinishesInTime()) << "producer hung";
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(device->GetEndAnswer(), Result::Success);
    // The write is outside the mask: its presets answer it, unserved.
    EXPECT_EQ(served, (std::vector<std::uint32_t>{EventDevice::RequestCreate, EventDevice::RequestClose,
                                                   EventDevice::RequestCreate}));
    for (const DWORD thread : servingThreads)
        EXPECT_EQ(thread, saw.thread);
    EXPECT_EQ(saw.create1, Result::AccessDenied);
    EXPECT_EQ(saw.handle1, 5u);
    EXPECT_EQ(saw.write, Result::Success);
    EXPECT_EQ(saw.written, 4u);
    EXPECT_EQ(saw.close, Result::DiskFull);
    // The create that stopped the device keeps its presets; the next is refused.
    EXPECT_EQ(saw.create2, Result::Success);
    EXPECT_EQ(saw.create3, 0u);
    EXPECT_EQ(saw.handle3, 0u);
    EXPECT_TRUE(device->IsStopped());
    delete device;
}

TEST(EventDevice, ServingEndsWhenTheProducerThreadEndsOrTheServeThrows)
{
    struct Case {
        const char* name;
        bool throws;
    };
    for (const Case& test : {Case{"thread ends", false}, Case{"serve throws", true}}) {
        auto* device = new EventDevice;
        int served = 0;
        device->ServeOnProducerThread(EventDevice::RequestCreate, [&](std::uint32_t) -> bool {
            ++served;
            if (test.throws)
                throw std::runtime_error("serving failed");
            return true;
        });
        Base::ResultWord laterCreate = 1;
        std::thread plugin([&] {
            const DeviceHelper producer(*device->GetCallbackTable());
            std::uint32_t handle = 0;
            const std::uint32_t item = 0;
            producer.Create(L"entry", 0, &handle, &item);
            laterCreate = producer.Create(L"next", 0, &handle, &item);
            // ... and the thread ends here, with no final close.
        });
        bool rethrown = false;
        Worker engine([&] {
            try {
                device->WaitWhileServing();
            } catch (const std::runtime_error&) {
                rethrown = true;
            }
        });
        ASSERT_TRUE(engine.FinishesInTime()) << test.name << ": consumer hung";
        plugin.join();
        EXPECT_EQ(rethrown, test.throws) << test.name;
        EXPECT_EQ(served, test.throws ? 1 : 2) << test.name;
        // A failed serve stops the device: the producer's next create is refused.
        EXPECT_EQ(laterCreate, test.throws ? 0u : Result::Success) << test.name;
        if (!test.throws) {
            EXPECT_EQ(device->GetEndAnswer(), EventDevice::ProducerEnded);
        }
        EXPECT_TRUE(device->IsStopped()) << test.name;
        delete device;
    }
}
