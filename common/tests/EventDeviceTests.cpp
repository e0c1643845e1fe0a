#include "common/DeviceHelper.h"
#include "common/EventDevice.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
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
