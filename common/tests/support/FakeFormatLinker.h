/*
 * Plays a format module inside the test process, using handles drawn from a counter and looked up
 * in a map. Create and Clone both go through Make, which fills an information record from the
 * chosen row and leaves the reference count at zero; the Release that brings the count back to
 * zero erases the entry. Tests steer the answers through public flags and read the counters
 * afterwards. Whatever has to outlast the linker goes into an optional FakeModuleLog that the test
 * owns.
 */
#pragma once

// A format module living inside the test program: each instance is a table
// row with its own reference count, and every call is counted, so tests can
// check exactly which linker calls an operation made.

#include "common/FormatInfo.h"
#include "common/FormatLinker.h"
#include "common/FormatObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Common::Testing {

// Describes one row the linker offers. The setters return the object itself so calls can be
// chained, as in FakeFormat(L"A").Answer(1).Detection(2). The linker keeps its own copy of the
// rows, so set everything before constructing it.
struct FakeFormat {
    FakeFormat(std::wstring formatName, std::wstring extensionList = L"x;", std::int32_t formatKind = 0,
               std::uint32_t formatOrder = Common::Variant::kDefaultOrder)
        : name(std::move(formatName)), extensions(std::move(extensionList)), kind(formatKind), order(formatOrder)
    {
    }
    FakeFormat& Answer(Base::ResultWord answer) { checkAnswer = answer; return *this; }
    FakeFormat& Detection(std::uint32_t value) { detection = value; return *this; }
    FakeFormat& Template(std::wstring text) { volumeTemplate = std::move(text); return *this; }
    FakeFormat& FailCreate() { createFails = true; return *this; }

    std::wstring name;
    std::wstring extensions = L"x;";
    std::int32_t kind = 0;
    std::uint32_t order = Common::Variant::kDefaultOrder;
    // Zero leaves the detection field of the information record unset, just as an empty
    // volumeTemplate leaves out the template.
    std::uint32_t detection = 0;
    std::wstring volumeTemplate;
    Base::ResultWord checkAnswer = 0x2000E00;
    bool createFails = false;
};

struct CheckHeaderCall {
    std::wstring name;
    std::uint32_t firstTry;
    std::uint32_t window;
};

// Shared by the linkers of one test, which the collection may delete.
struct FakeModuleLog {
    std::vector<CheckHeaderCall> checks;
    std::vector<std::uint32_t> codePages;
    // Summed over the linkers sharing the log, so zero means that each of them had lost its last
    // instance before it was deleted.
    long instancesAliveAtLinkerDeletion = 0;
    int linkersDeleted = 0;
};

// The log may be null; otherwise it must outlive the linker, whose destructor still writes to it.
class FakeFormatLinker : public Common::Format::LinkerIntf {
public:
    explicit FakeFormatLinker(std::vector<FakeFormat> formats = {FakeFormat(L"Fake")}, FakeModuleLog* log = nullptr)
        : formats_(std::move(formats)), log_(log)
    {
        collection_.SetCount(static_cast<std::uint32_t>(formats_.size()));
    }

    ~FakeFormatLinker() override
    {
        if (!log_)
            return;
        log_->instancesAliveAtLinkerDeletion += LiveInstances();
        ++log_->linkersDeleted;
    }

    long LiveInstances() const { return static_cast<long>(instances_.size()); }
    // Zero stands for an unknown or erased handle as well as for a new instance nobody has
    // referenced yet. Using find keeps the question from adding an entry.
    long References(InstanceHandle instance) const
    {
        const auto found = instances_.find(instance);
        return found == instances_.end() ? 0 : found->second.references;
    }

    Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t formatIndex) override
    {
        // Counted before the checks, so refused attempts show up too.
        ++createCalls;
        // The range test comes first and guards the row lookup. On refusal the caller's handle is
        // left as it was.
        if (formatIndex >= formats_.size() || formats_[formatIndex].createFails)
            return 0x200;
        *instance = Make(formatIndex);
        return 1;
    }
    std::uint32_t AddRef(InstanceHandle instance) override
    {
        ++addRefCalls;
        // at() throws std::out_of_range for a handle already erased, so a use after the last
        // release fails loudly instead of creating an empty entry.
        return static_cast<std::uint32_t>(++instances_.at(instance).references);
    }
    std::uint32_t Release(InstanceHandle instance) override
    {
        ++releaseCalls;
        // Copied out first, because erasing the entry destroys the counter.
        const long count = --instances_.at(instance).references;
        if (count == 0)
            instances_.erase(instance);
        return static_cast<std::uint32_t>(count);
    }
    Base::ResultWord Clone(InstanceHandle instance, InstanceHandle* clone) override
    {
        ++cloneCalls;
        // Unlike the other calls that look up an instance, an unknown handle gives an error code
        // here and no exception.
        if (cloneFails || !instances_.count(instance))
            return 0x200;
        *clone = Make(instances_.at(instance).index);
        return 1;
    }
    // The arguments are only logged; the answer depends on the row alone.
    Base::ResultWord CheckHeader(InstanceHandle instance, const DeviceCallbackTable*, std::uint32_t firstTry,
                                 std::uint32_t window) override
    {
        const FakeFormat& format = formats_[instances_.at(instance).index];
        if (log_)
            log_->checks.push_back({format.name, firstTry, window});
        return format.checkAnswer;
    }
    // The record and the answer are controlled separately, so a test can combine a successful
    // answer with a null record.
    Base::ResultWord QueryCollectionInfo(RawHandle* record) override
    {
        *record = nullCollection ? nullptr : collection_.GetRaw();
        return collectionAnswer;
    }
    Base::ResultWord QueryInfo(InstanceHandle instance, RawHandle* record) override
    {
        ++queryInfoCalls;
        *record = nullInfo ? nullptr : instances_.at(instance).info.GetRaw();
        return 1;
    }
    Base::ResultWord SetCodePage(InstanceHandle, std::uint32_t codePage) override
    {
        if (log_)
            log_->codePages.push_back(codePage);
        return 1;
    }
    Base::ResultWord OpenArchive(InstanceHandle, RawHandle archive, Common::Format::OpenBlock* block) override
    {
        // Only the pointers are remembered, for comparison; what they point to still belongs to
        // the caller.
        openedArchive = archive;
        openedBlock = block;
        return 1;
    }
    // From here on the calls give a fixed 256 and leave no trace in the counters or the log.
    Base::ResultWord GetMBForDetect(InstanceHandle, std::uint32_t) override { return 256; }
    Base::ResultWord CloseArchive(InstanceHandle) override { return 256; }
    Base::ResultWord ReStoreArchive(InstanceHandle) override { return 256; }
    Base::ResultWord SeekRealDataOffset(InstanceHandle, std::uint32_t) override { return 256; }
    Base::ResultWord ReadHeader(InstanceHandle, std::uint32_t, std::uint32_t) override { return 256; }
    Base::ResultWord WriteHeader(InstanceHandle, std::uint32_t, std::uint32_t) override { return 256; }
    Base::ResultWord GetAvailReadSpaceInfo(InstanceHandle, std::uint64_t, std::uint64_t*) override { return 256; }
    Base::ResultWord GetAvailWriteSpaceInfo(InstanceHandle, Common::Format::WriteSpaceAnswer*) override
    {
        return 256;
    }
    Base::ResultWord RequestNewDisk(InstanceHandle, std::uint32_t) override { return 256; }
    Base::ResultWord RequestOpenDisk(InstanceHandle, std::uint32_t) override { return 256; }
    Base::ResultWord ScanArchiveInfo(InstanceHandle) override { return 256; }
    Base::ResultWord ExtractFilesTo(InstanceHandle, std::uint32_t) override { return 256; }
    Base::ResultWord CompressFrom(InstanceHandle, std::uint32_t) override { return 256; }
    Base::ResultWord TestArchive(InstanceHandle) override { return 256; }
    Base::ResultWord AsyncExtract(InstanceHandle, const DeviceCallbackTable*) override { return 256; }
    Base::ResultWord EndAsyncExtract(InstanceHandle) override { return 256; }

    int createCalls = 0;
    int addRefCalls = 0;
    int releaseCalls = 0;
    int cloneCalls = 0;
    int queryInfoCalls = 0;
    // Covers the five counters above. Header checks, code page changes, archive opening and
    // collection queries do not add to it.
    int Calls() const { return createCalls + addRefCalls + releaseCalls + cloneCalls + queryInfoCalls; }

    Base::ResultWord collectionAnswer = 1;
    bool nullCollection = false;
    bool cloneFails = false;
    bool nullInfo = false;
    RawHandle openedArchive = nullptr;
    Common::Format::OpenBlock* openedBlock = nullptr;

private:
    struct Instance {
        std::uint32_t index = 0;
        long references = 0;
        Common::Helper::FormatInfo info;
    };

    // Expects an index within formats_; Create checks it, and Clone takes it from an existing
    // instance.
    InstanceHandle Make(std::uint32_t index)
    {
        // Handles run 0x1000, 0x1001 and so on and are not reused, so a stale one cannot match a
        // later instance.
        const InstanceHandle handle = nextHandle_++;
        Instance& instance = instances_[handle];
        instance.index = index;
        const FakeFormat& format = formats_[index];
        instance.info.SetString(Common::Helper::FormatInfo::kName, format.name.c_str());
        instance.info.SetString(Common::Helper::FormatInfo::kExtensions, format.extensions.c_str());
        instance.info.SetInt(Common::Helper::FormatInfo::kKind, format.kind);
        instance.info.SetOrder(Common::Helper::FormatInfo::kOrder, format.order);
        if (format.detection)
            instance.info.SetUInt(Common::Helper::FormatInfo::kDetection, format.detection);
        if (!format.volumeTemplate.empty())
            instance.info.SetString(Common::Helper::FormatInfo::kVolumeNameTemplate, format.volumeTemplate.c_str());
        return handle;
    }

    std::vector<FakeFormat> formats_;
    FakeModuleLog* log_;
    Common::Helper::FormatCollectionInfo collection_;
    std::map<InstanceHandle, Instance> instances_;
    InstanceHandle nextHandle_ = 0x1000;
};

}  // namespace Common::Testing
