// The work space's conversion, repair and repair-conversion jobs.

#include "engine/Converter.h"
#include "engine/Repairer.h"
#include "engine/WorkSpace.h"

#include <memory>
#include <new>

namespace srnd {

namespace {

// Builds, prepares and runs one job; a job that could not be prepared leaves
// the target to be closed here, so no failure leaves a handle open.
template <class Job>
ResultWord RunJob(JobRecord& record, Common::DeviceHelper& output, std::uint32_t outputHandle)
{
    std::unique_ptr<Job> worker(new (std::nothrow) Job);
    ResultWord result = worker ? worker->Prepare(record) : Base::Result::OutOfMemory;
    if (worker && IsSuccess(result))
        return worker->Run();
    output.Close(outputHandle);
    return result;
}

}  // namespace

ResultWord WorkSpace::Convert(JobRecord& job)
{
    jobKind = kJobConvert;
    ResultWord result;
    if (job.jobArchive.IsSolid())
        result = RunJob<SolidConverter>(job, outputDevice, outputHandle);
    else
        result = RunJob<NormalConverter>(job, outputDevice, outputHandle);
    inputDevice.Close(inputHandle);
    EndPhase(kPhaseConvert, result);
    jobKind = kJobNone;
    return result;
}

ResultWord WorkSpace::RepairConvert(JobRecord& job)
{
    jobKind = kJobConvert;
    ResultWord result;
    if (job.jobArchive.IsSolid())
        result = RunJob<SolidConverter>(job, outputDevice, outputHandle);
    else
        result = RunJob<RepairConverter>(job, outputDevice, outputHandle);
    inputDevice.Close(inputHandle);
    EndPhase(kPhaseConvert, result);
    jobKind = kJobNone;
    return result;
}

ResultWord WorkSpace::Repair(JobRecord& job)
{
    jobKind = kJobRepair;
    inputItem = 0;
    inputDevice.SetTable(archiveTable);
    ResultWord result = inputDevice.Open(inputItem, Common::DeviceOpenRead, &inputHandle);
    if (IsSuccess(result)) {
        result = RunJob<Repairer>(job, outputDevice, outputHandle);
        inputDevice.Close(inputHandle);
    } else {
        outputDevice.Close(outputHandle);
    }
    EndPhase(kPhaseModify, result);
    jobKind = kJobNone;
    return result;
}

}  // namespace srnd
